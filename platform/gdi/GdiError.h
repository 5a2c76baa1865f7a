// The bitmap layer's internal failure. Raised anywhere behind the entry
// points and turned into the entry point's failure result (0, FALSE or a
// null handle) exactly once, where the call came in.
#pragma once

#include <stdexcept>
#include <string>

namespace gdi {

class GdiError : public std::runtime_error {
  public:
    explicit GdiError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace gdi
