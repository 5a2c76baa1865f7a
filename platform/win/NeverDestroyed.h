// A value made on first use and never destroyed, for the tables behind the
// platform's handles. Handles are held by objects of every lifetime,
// module-level ones among them, and the process may end by exit() in the
// middle of a write: whenever such a holder lets go, even while the process
// is ending, the table must still be there. What is left in it at the end
// dies with the process.
//
//   Table& TheTable() {
//       static NeverDestroyed<Table> table;
//       return table.Get();
//   }
#pragma once

#include <utility>

template <typename T>
class NeverDestroyed {
  public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) : value_(std::forward<Args>(args)...) {}
    // Leaves the value alone: a union member is destroyed only when asked.
    ~NeverDestroyed() {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() { return value_; }

  private:
    union {
        T value_;
    };
};
