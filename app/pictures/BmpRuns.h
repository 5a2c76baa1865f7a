// The pixel runs of run-length encoded BMP files (BI_RLE8, BI_RLE4).
#pragma once

#include <cstdint>
#include <span>

class ByteCursor;

// Decodes the runs from runs' position on into rows: bottom-up DIB rows of
// width pixels at bitCount 8 or 4, padded to 4 bytes. Strict: every run and
// every move stays inside the picture, and the runs end with the
// end-of-bitmap mark before the data do (EndsEarly otherwise). Pixels that
// no run sets keep the value rows has (zero when new). With rows empty, only
// checks the runs.
void DecodeBmpRuns(ByteCursor& runs, int width, int height, int bitCount,
                   std::span<std::uint8_t> rows);
