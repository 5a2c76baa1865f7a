// How the pictures of a write become its frames, beyond the pictures
// themselves: what the command line's options say, or the window's frame
// choices, for the user's own pictures. The defaults are what a write was
// before any of them existed: the first picture's size, one frame a
// picture, each later picture of another size drawn at the frame's
// top-left corner, no soundtrack.
#pragma once

#include "app/pictures/FrameFit.h"
#include "writer/AviWriter_Single_Compressed.h"

struct FrameChoices {
    FrameFit fit = FrameFit::Crop;  // for pictures of another size than the frame
    AviSoundtrack sound;            // none without a file name
};
