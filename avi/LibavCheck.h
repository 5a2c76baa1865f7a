// Internal to the core: libav's negative results turned into Error, with
// libav's own text for the reason.
#pragma once

#include <string>

#include "Error.h"

namespace avi {

// libav's text for an error code ("Invalid argument").
std::string LibavMessage(int error);

[[noreturn]] void FailWithLibav(ErrorKind kind, const std::string& what, int error);

// Takes a plain text so that a call that succeeds builds no string: the
// frame path makes several calls per frame.
inline void CheckLibav(int result, ErrorKind kind, const char* what) {
    if (result < 0) {
        FailWithLibav(kind, what, result);
    }
}

}  // namespace avi
