// The toolkit's pointer list: an ordered list of non-owning references.
#pragma once

#include <vector>

#include "platform/vcl/Exceptions.h"

// An ordered list of pointers that it neither owns nor deletes. Add appends and returns the new
// index. Items and operator[] raise Exception naming the index when it lies outside 0 to Count() -
// 1.
template <typename T>
class TList {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    T* Items(int index) const {
        if (index < 0 || index >= Count()) {
            throw Exception("List index out of bounds (" + std::to_string(index) + ")");
        }
        return items_[static_cast<std::size_t>(index)];
    }
    T* operator[](int index) const { return Items(index); }
    int Add(T* item) {
        items_.push_back(item);
        return Count() - 1;
    }
    void Clear() { items_.clear(); }

  private:
    std::vector<T*> items_;
};
