// 32-bit arithmetic that refuses to wrap: a result that does not fit raises
// EIntOverflow, a value converted to a type that cannot hold it raises
// ERangeError.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/vcl/Exceptions.h"

namespace checked {

inline std::uint32_t Add(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t sum = std::uint64_t{a} + b;
    if (sum > std::numeric_limits<std::uint32_t>::max()) {
        throw EIntOverflow();
    }
    return static_cast<std::uint32_t>(sum);
}

inline std::uint32_t Subtract(std::uint32_t a, std::uint32_t b) {
    if (b > a) {
        throw EIntOverflow();
    }
    return a - b;
}

inline std::uint32_t Multiply(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t product = std::uint64_t{a} * b;
    if (product > std::numeric_limits<std::uint32_t>::max()) {
        throw EIntOverflow();
    }
    return static_cast<std::uint32_t>(product);
}

// The most negative value has no positive counterpart.
inline std::int32_t Abs(std::int32_t value) {
    if (value == std::numeric_limits<std::int32_t>::min()) {
        throw EIntOverflow();
    }
    return value < 0 ? -value : value;
}

inline std::uint32_t ToUnsigned(std::int32_t value) {
    if (value < 0) {
        throw ERangeError();
    }
    return static_cast<std::uint32_t>(value);
}

inline std::int32_t ToSigned(std::uint32_t value) {
    if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ERangeError();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace checked
