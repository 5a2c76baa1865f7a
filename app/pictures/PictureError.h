// Why a picture cannot be taken: a message that names the picture.
#pragma once

#include <string>

#include "platform/vcl/Exceptions.h"

class PictureError : public Exception {
  public:
    enum class Kind {
        Unreadable,  // missing, damaged, cut short, or in a format not read
        TooLarge,    // larger than any frame the tool writes
    };
    PictureError(Kind kind, const std::string& message) : Exception(message), kind_(kind) {}
    Kind GetKind() const { return kind_; }

  private:
    Kind kind_;
};
