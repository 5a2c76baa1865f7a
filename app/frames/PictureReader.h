// Pictures decoded ahead of the write, on a thread of their own: while the
// encoder works on one frame, the next few pictures are read and decoded,
// each fitted to the frame. A bounded queue keeps memory to a few frames.
#pragma once

#include <QSize>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "app/inputs/PictureList.h"
#include "app/pictures/DecodedPicture.h"
#include "app/pictures/FrameFit.h"

class PictureReader {
  public:
    // Decodes pictures from first on, up to ahead of them waiting at a time.
    PictureReader(const PictureList& pictures, std::size_t first, QSize frame, FrameFit fit,
                  std::size_t ahead);
    // Stops the thread after the picture it is decoding, if any.
    ~PictureReader();
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // The next picture in order, once it is decoded; what its decode raised
    // (a PictureError naming it), raised here, on the caller's thread.
    DecodedPicture Next();

  private:
    struct Decoded {
        std::optional<DecodedPicture> picture;
        std::exception_ptr failure;
    };
    void Run();

    const PictureList& pictures_;
    std::size_t next_;
    const QSize frame_;
    const FrameFit fit_;
    const std::size_t ahead_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Decoded> ready_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything it uses is made
};
