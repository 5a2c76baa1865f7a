#include "PictureReader.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/pictures/PictureDecode.h"

namespace {

constexpr std::size_t kMostWorkers = 8;
constexpr std::size_t kPixelsAhead = std::size_t{256} << 20;
constexpr auto kWaitStep = std::chrono::milliseconds(50);

std::atomic<int> abandonedWorkers{0};

// Termination signals belong to the thread that writes: it looks for them
// between frames and while it waits, and no decode here is cut short by one.
void BlockTerminationSignals() {
    sigset_t termination;
    sigemptyset(&termination);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&termination, signal);
    }
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
}

}  // namespace

struct PictureReader::Shared {
    struct Decoded {
        std::optional<DecodedPicture> picture;
        std::exception_ptr failure;
    };

    Shared(std::shared_ptr<const PictureList> list, Fitting howToFit, std::size_t inFlight,
           Decoder decoder)
        : pictures(std::move(list)),
          decode(decoder ? std::move(decoder) : Decoder([](const PictureFile& picture) {
              return DecodePicture(picture);
          })),
          fitting(std::move(howToFit)),
          places(inFlight) {}

    // A picture may start once the one as many places before it is taken.
    bool MayStart() const {
        return nextToStart < pictures->Size() && nextToStart < nextToTake + places.size() &&
               !failedAt;
    }
    // After a failure every picture before it has started already.
    bool NothingToStart() const { return stopping || nextToStart >= pictures->Size() || failedAt; }

    void Work();
    Decoded DecodeAndFit(std::size_t index);
    // The frame size, once the first picture has given it; none when the
    // reader stops first.
    std::optional<QSize> FrameSize();

    const std::shared_ptr<const PictureList> pictures;
    const Decoder decode;
    const Fitting fitting;
    std::optional<QSize> frame;  // from the first picture on; guarded

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Decoded>> places;  // picture i in slot i % size
    std::size_t nextToStart = 0;
    std::size_t nextToTake = 0;
    std::optional<std::size_t> failedAt;  // no picture after it starts
    bool stopping = false;
    std::size_t liveWorkers = 0;
    bool abandoned = false;  // the reader went without waiting for the workers
};

void PictureReader::Shared::Work() {
    BlockTerminationSignals();
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return NothingToStart() || MayStart(); });
        if (NothingToStart()) {
            --liveWorkers;
            if (abandoned) {
                --abandonedWorkers;
            }
            return;
        }
        const std::size_t index = nextToStart++;
        lock.unlock();
        Decoded decoded = DecodeAndFit(index);
        lock.lock();
        if (decoded.failure) {
            failedAt = std::min(failedAt.value_or(index), index);
        }
        places[index % places.size()] = std::move(decoded);
        changed.notify_all();
    }
}

PictureReader::Shared::Decoded PictureReader::Shared::DecodeAndFit(std::size_t index) {
    Decoded decoded;
    try {
        DecodedPicture picture = decode(pictures->At(index));
        if (index == 0) {
            const QSize size(picture.Width(), picture.Height());
            const QSize frameSize = fitting.frameOf ? fitting.frameOf(size) : size;
            {
                const std::lock_guard lock(mutex);
                frame = frameSize;
            }
            changed.notify_all();
            decoded.picture =
                FitFirstToFrame(std::move(picture), frameSize, fitting.fit, fitting.surround);
        } else if (const std::optional<QSize> size = FrameSize()) {
            decoded.picture = FitToFrame(std::move(picture), *size, fitting.fit, fitting.surround);
        } else {
            // The first picture failed, or the reader stopped: nobody takes this one.
            throw std::runtime_error("no frame size");
        }
    } catch (...) {
        decoded.failure = std::current_exception();
    }
    return decoded;
}

std::optional<QSize> PictureReader::Shared::FrameSize() {
    std::unique_lock lock(mutex);
    // Only a failure of the first picture means that no frame size comes.
    changed.wait(lock, [&] { return frame || stopping || failedAt == std::size_t{0}; });
    return frame;
}

PictureReader::Limits PictureReader::LimitsFor(std::size_t frameBytes, unsigned cores) {
    const std::size_t workers = std::clamp<std::size_t>(cores, 1, kMostWorkers);
    const std::size_t byMemory = kPixelsAhead / std::max<std::size_t>(frameBytes, 1);
    return {workers, std::clamp<std::size_t>(byMemory, 2, workers + 2)};
}

PictureReader::PictureReader(std::shared_ptr<const PictureList> pictures, Fitting fitting,
                             Limits limits, Decoder decode)
    : shared_(std::make_shared<Shared>(std::move(pictures), std::move(fitting),
                                       std::max<std::size_t>(limits.ahead, 1), std::move(decode))) {
    const std::size_t count = std::clamp<std::size_t>(
        limits.workers, 1, std::max<std::size_t>(shared_->pictures->Size(), 1));
    try {
        for (std::size_t i = 0; i < count; ++i) {
            {
                const std::lock_guard lock(shared_->mutex);
                ++shared_->liveWorkers;
            }
            try {
                workers_.emplace_back([shared = shared_] { shared->Work(); });
            } catch (...) {
                const std::lock_guard lock(shared_->mutex);
                --shared_->liveWorkers;
                throw;
            }
        }
    } catch (const std::system_error&) {
        // Fewer workers decode all the same; with none, nothing can.
        if (workers_.empty()) {
            throw;
        }
    }
}

PictureReader::~PictureReader() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    for (std::thread& worker : workers_) {
        if (!abandoned_) {
            worker.join();
            continue;
        }
        // The worker keeps what it uses alive; it is counted until it ends.
        worker.detach();
    }
}

DecodedPicture PictureReader::Next(const std::function<void()>& whileWaiting) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->nextToTake >= shared_->pictures->Size()) {
        throw std::logic_error("PictureReader::Next: every picture was taken");
    }
    std::optional<Shared::Decoded>& slot =
        shared_->places[shared_->nextToTake % shared_->places.size()];
    while (!slot) {
        if (shared_->changed.wait_for(lock, kWaitStep) == std::cv_status::timeout && whileWaiting) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    Shared::Decoded decoded = std::move(*slot);
    slot.reset();
    ++shared_->nextToTake;
    lock.unlock();
    shared_->changed.notify_all();
    if (decoded.failure) {
        std::rethrow_exception(decoded.failure);
    }
    return std::move(*decoded.picture);
}

void PictureReader::Abandon() {
    const std::lock_guard lock(shared_->mutex);
    if (!abandoned_) {
        abandoned_ = true;
        shared_->abandoned = true;
        abandonedWorkers += static_cast<int>(shared_->liveWorkers);
    }
}

bool PictureReader::AbandonedWorkersRunning() {
    return abandonedWorkers.load() > 0;
}
