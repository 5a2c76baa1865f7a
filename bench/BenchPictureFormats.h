// The BMP pictures of the command-line benchmarks again as PNG or JPEG
// files, for the rows that read those formats.
#pragma once

#include <string>

// Writes pictures first .. first + count - 1 of from (00000.bmp, ...) as
// to/00000.png or to/00000.jpg, the same numbers. format is "png" or
// "jpg"; JPEG at a fixed quality of 90. An 8-bit picture with the grey
// ramp as its colours becomes a grey file (one channel), as a grey
// photograph is stored; any other picture becomes 24-bit colour. Raises
// std::runtime_error naming the file that failed.
void ConvertBmpPictures(const std::string& format, const std::string& from, int first, int count,
                        const std::string& to);
