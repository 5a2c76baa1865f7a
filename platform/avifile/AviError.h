// The library's internal error: a message for people and the result code
// that the entry point hands back to its caller.
#pragma once

#include <string>

#include "AviFile.h"
#include "platform/vcl/Exceptions.h"

namespace avifile {

class AviError : public Exception {
  public:
    AviError(HRESULT code, const std::string& message) : Exception(message), code_(code) {}
    HRESULT Code() const { return code_; }

  private:
    HRESULT code_;
};

}  // namespace avifile
