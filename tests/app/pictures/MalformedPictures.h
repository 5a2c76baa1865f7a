// Pictures that must be refused, made by the tests themselves: every sample
// kind cut short at three points, headers that lie about the size, colour
// tables and pixel data past the end, broken runs, and sparse files of
// gigabytes that hold almost nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturetest {

struct Malformed {
    std::string name{};       // a test name
    std::string extension{};  // the file's, as a user would name it
    std::string bytes{};
    std::uint64_t sparseSize = 0;  // when not 0, the file is extended to it with a hole
    bool tooLarge = false;         // refused for its size: a usage error
    std::string reason{};          // the message's end, after "cannot read picture 'NAME': "
};

std::vector<Malformed> MalformedPictures();

// Writes the picture's file (bytes, then the hole up to sparseSize).
void WriteMalformed(const std::string& path, const Malformed& picture);

}  // namespace picturetest
