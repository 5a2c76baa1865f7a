// Slice, strip and thread counts chosen from the frame size alone, so that
// an encoder whose stream depends on them writes the same bytes on every
// machine, whatever number of threads runs it (CompressorRecipe::countFor,
// ::sizedOptions).
#pragma once

namespace avi {

// FFV1 version 3: about one slice per 256 x 256 pixels, at least 4 and at
// most about 32, as a grid the encoder takes. 0 for frames that no grid
// fits (one pixel wide or high).
int Ffv1SliceCount(int width, int height);

// MPEG-4 Part 2: one slice per six macroblock rows, at most 16.
int Mpeg4SliceCount(int width, int height);

// x264: one frame thread per two macroblock rows, at most 16, and fewer
// for frames larger than 3840 x 2160 (every thread holds frames of its own).
int X264ThreadCount(int width, int height);

// Cinepak: the fewest strips (at most 32) whose largest possible size stays
// under 64 KB, which readers that take a strip's size as 16 bits need.
int CinepakStripCount(int width, int height);

}  // namespace avi
