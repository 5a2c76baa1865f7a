// The command line's options for how pictures become frames: --fit,
// --size, --background, --no-auto-rotate, --sort, --seconds-per-picture
// and the soundtrack's, read into the frame path's record of choices.
#pragma once

#include "Arguments.h"
#include "app/frames/FrameChoices.h"

// Raises UsageError naming the value that cannot be taken.
FrameChoices ReadFrameChoices(const Arguments& arguments);

// --sort's order (name, time or exif; name when not given).
PictureOrder ReadPictureOrder(const Arguments& arguments);
