// The toolkit's error objects: every error carries a message text.
#pragma once

#include <stdexcept>
#include <string>

// Base of all errors that the application raises and shows.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A 32-bit result of checked arithmetic that does not fit its type.
class EIntOverflow : public Exception {
  public:
    EIntOverflow() : Exception("Integer overflow") {}
};

// A value converted to a type that cannot hold it.
class ERangeError : public Exception {
  public:
    ERangeError() : Exception("Range check error") {}
};
