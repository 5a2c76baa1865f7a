#include "PictureReader.h"

#include <pthread.h>

#include <csignal>
#include <utility>

#include "app/pictures/PictureDecode.h"

PictureReader::PictureReader(const PictureList& pictures, std::size_t first, QSize frame,
                             FrameFit fit, std::size_t ahead)
    : pictures_(pictures),
      next_(first),
      frame_(frame),
      fit_(fit),
      ahead_(ahead < 1 ? 1 : ahead),
      thread_([this] { Run(); }) {}

PictureReader::~PictureReader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

DecodedPicture PictureReader::Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Decoded decoded = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    if (decoded.failure) {
        std::rethrow_exception(decoded.failure);
    }
    return std::move(*decoded.picture);
}

void PictureReader::Run() {
    // Termination signals belong to the thread that writes: it polls for
    // them between frames, and no read here is cut short by one.
    sigset_t termination;
    sigemptyset(&termination);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&termination, signal);
    }
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);

    for (; next_ < pictures_.Size(); ++next_) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || ready_.size() < ahead_; });
            if (stopping_) {
                return;
            }
        }
        Decoded decoded;
        try {
            decoded.picture = FitToFrame(DecodePicture(pictures_.At(next_)), frame_, fit_);
        } catch (...) {
            decoded.failure = std::current_exception();
        }
        const bool failed = static_cast<bool>(decoded.failure);
        {
            const std::lock_guard lock(mutex_);
            ready_.push_back(std::move(decoded));
        }
        changed_.notify_all();
        if (failed) {
            return;  // the write ends at this picture
        }
    }
}
