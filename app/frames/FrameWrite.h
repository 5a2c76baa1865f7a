// The one frame path, for the window and the command line alike: every
// picture checked before the output is touched, the pictures decoded and
// fitted ahead on several threads (PictureReader), each loaded in turn into
// the source bitmap that the writer module draws into its frame, the
// progress shown by the face of whoever asked, and one stop rule between
// frames and while a picture is still being decoded: a termination signal,
// or the face saying stop. Whatever ends the write early, its unfinished
// file is dropped at once and an earlier file of that name stays.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Clock.h"
#include "FrameChoices.h"
#include "WriteFace.h"
#include "app/inputs/PictureList.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinTypes.h"

struct FrameJob {
    QString output;                               // the file, as the person named it
    std::shared_ptr<const PictureList> pictures;  // at least one
    std::uint32_t rate = 25;                      // frames per second as rate / scale
    std::uint32_t scale = 1;
    // The fit, the soundtrack, ...: what the person chose beyond the
    // pictures. A soundtrack's length rule may end the frames early
    // (AviSoundLength::Shortest).
    FrameChoices choices;
    // Why the compressor the open will choose cannot take frames of this
    // size, when it is known beforehand; empty: it can. Asked before the
    // file is touched. (The window's dialog only offers compressors that
    // can.)
    std::function<QString(QSize frame)> frameSizeRefusal;
    const Clock* clock = &SteadyClock();
};

struct WrittenFile {
    int frames = 0;                      // fewer than the pictures when the soundtrack ended first
    QString soundSummary;                // what was done with the soundtrack; empty without one
    std::optional<std::uint64_t> bytes;  // unset when the file's size cannot be read
    Clock::Duration took{};
};

// Writes the job's pictures, one per frame, through the writer module, from
// source (the window's preview bitmap, or the command line's own); owner
// owns the compression dialog (nullptr: the chooser installed answers).
// Bitmaps holds source afterwards. Raises WriteFailure, WriteCancelled or
// Interrupted.
WrittenFile WriteFrames(const FrameJob& job, TBitmap& source, HWND owner, WriteFace& face);
