// The BITMAPINFO of the rows a decoder makes: a 40-byte header and the
// colour table, as DecodedPicture takes them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"

// height is negative for rows that come top row first. Rows are padded to
// 4 bytes.
std::vector<std::uint8_t> DibInfo(int width, int height, int bitCount,
                                  const std::vector<RGBQUAD>& colours);

// The bytes of one row of width pixels of bitCount, padded to 4 bytes.
std::size_t DibStride(int width, int bitCount);

// 256 grey levels, black to white.
std::vector<RGBQUAD> GreyLevels();
