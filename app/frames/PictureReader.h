// Pictures decoded ahead of the write, on several threads: while the writer
// works on one frame, the next few pictures are read, decoded and fitted to
// the frame, each on whichever worker is free. They are handed over in
// order; a fixed number of them is in flight at a time (decoding, or
// decoded and waiting), so memory stays a few frames whatever the length of
// the list.
#pragma once

#include <QColor>
#include <QSize>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/inputs/PictureList.h"
#include "app/pictures/DecodedPicture.h"
#include "app/pictures/FrameFit.h"

class PictureReader {
  public:
    struct Limits {
        std::size_t workers;  // threads that decode
        std::size_t ahead;    // pictures in flight at most, at least one
    };
    // For frames of frameBytes on a machine with cores processors: a worker
    // per processor, up to 8, and pictures in flight whose pixels take
    // about 256 MB at most, never fewer than two or more than the workers
    // and two.
    static Limits LimitsFor(std::size_t frameBytes, unsigned cores);

    // How a picture is decoded: DecodePicture, unless a test says otherwise.
    using Decoder = std::function<DecodedPicture(const PictureFile& picture)>;

    // How the decoded pictures are made frames. Every picture whose size is
    // not the frame's is fitted to it, the first by FitFirstToFrame, the
    // others by FitToFrame.
    struct Fitting {
        // The frame size from the first picture's size as decoded, called
        // on a worker (so it must be safe on any thread); empty: that size,
        // and the first picture is never fitted.
        std::function<QSize(QSize first)> frameOf;
        FrameFit fit = FrameFit::Crop;
        QRgb surround = qRgb(0, 0, 0);  // around a padded or scaled picture
    };

    // Decodes the pictures in order and fits them. Raises
    // std::system_error when not even one worker can be started.
    PictureReader(std::shared_ptr<const PictureList> pictures, Fitting fitting, Limits limits,
                  Decoder decode = {});
    // Stops the workers after the pictures they are decoding and waits for
    // them, unless the reader was abandoned.
    ~PictureReader();
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // The next picture in order, once it is decoded. While it waits, it
    // calls whileWaiting every 50 ms or so, which may raise to stop waiting
    // (the write is stopped). What the picture's decode raised (a
    // PictureError naming it) is raised here, on the caller's thread, at
    // the picture's place: the pictures before it are handed over first.
    DecodedPicture Next(const std::function<void()>& whileWaiting = {});

    // The program is ending (a termination signal): the workers are left
    // to finish the picture each is decoding on their own, and the reader
    // goes without waiting for them.
    void Abandon();

    // Whether workers of an abandoned reader may still be decoding: the
    // program then ends without running its static destructors under them.
    static bool AbandonedWorkersRunning();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> workers_;
    bool abandoned_ = false;
};
