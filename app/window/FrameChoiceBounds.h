// What the window's frame choices may hold, for the dialog that edits them
// and the settings file that keeps them: as far as the command line's
// options go.
#pragma once

#include "app/pictures/PictureCheck.h"

// A frame side, 1 to this.
inline constexpr int kLargestFrameSide = kLargestPictureSide;

// A picture shown for at most a day; the soundtrack moved by at most a day
// either way: more is a typing error.
inline constexpr double kLongestSecondsPerPicture = 86400;
inline constexpr double kLongestSoundOffset = 86400;
