// The command line's write: the pictures, one per frame, on the frame path
// into one AVI file, with the compressor chosen through the dialog's seam
// instead of the dialog, and the terminal as its face.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "CompressorChoice.h"
#include "app/frames/Clock.h"
#include "app/frames/FrameChoices.h"
#include "app/inputs/PictureList.h"
#include "app/pictures/FrameFit.h"
#include "writer/AviWriter_Single_Compressed.h"

// The exit statuses of the command line.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitNotWritten = 1;  // reading, writing or completing failed
inline constexpr int kExitUsage = 2;       // the arguments ask for something impossible

struct WriteRequest {
    QString output;
    std::shared_ptr<const PictureList> pictures;  // at least one
    FrameChoices choices;                         // the fit, the soundtrack, ...
    DialogSettings settings;                      // with a compressor
    std::uint32_t rate = 25;                      // frames per second as rate / scale
    std::uint32_t scale = 1;
    bool quiet = false;     // nothing on stderr, not even errors
    bool overwrite = true;  // false: an existing file of the name is an error
    const Clock* clock = &SteadyClock();
};

// Writes the file and returns the exit status. Messages, if any, go to
// stderr, each on one line after the program's name. Nothing is written
// while a picture is missing or unreadable, or the compressor cannot take
// the first picture's size: an earlier file of the name stays as it was.
// A termination signal ends the process by that signal once the unfinished
// file is gone.
int WritePictures(const WriteRequest& request);

// Prints "name: message" on stderr.
void Complain(const QString& message);
