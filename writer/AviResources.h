// Owners for the AVI library's handles and for one use of the library, so
// that every exit path of the writer gives back exactly what it took.
#pragma once

#include <memory>

#include "platform/avifile/AviFile.h"

struct AviStreamReleaser {
    void operator()(PAVISTREAM stream) const noexcept { AVIStreamRelease(stream); }
};
using AviStreamHandle = std::unique_ptr<AviStreamObject, AviStreamReleaser>;

// The file being written. Completing it and abandoning it are different
// endings: only Complete() may put a file under the caller's name, and only
// Complete() reports whether that worked.
class AviFileHandle {
  public:
    AviFileHandle() = default;
    AviFileHandle(const AviFileHandle&) = delete;
    AviFileHandle& operator=(const AviFileHandle&) = delete;
    ~AviFileHandle() { Discard(); }

    PAVIFILE Get() const noexcept { return file_; }
    explicit operator bool() const noexcept { return file_ != nullptr; }

    // For the library to store a newly opened file; abandons any file held.
    PAVIFILE* Receive() noexcept {
        Discard();
        return &file_;
    }

    // Gives back the reference; its last release completes the file.
    HRESULT Complete() noexcept {
        if (file_ == nullptr) {
            return AVIERR_OK;
        }
        PAVIFILE file = file_;
        file_ = nullptr;
        return AVIFileRelease(file);
    }

    // Drops the unfinished file at once and for good; the reference stays
    // held until Complete() or Discard() gives it back.
    void GiveUp() noexcept {
        if (file_ != nullptr) {
            AVIFileDiscard(file_);
        }
    }

    // Gives back the reference so that the file is removed, never completed.
    void Discard() noexcept {
        GiveUp();
        Complete();
    }

  private:
    PAVIFILE file_ = nullptr;
};

// One AVIFileInit, paired with one AVIFileExit.
class AviLibraryUse {
  public:
    AviLibraryUse() = default;
    AviLibraryUse(const AviLibraryUse&) = delete;
    AviLibraryUse& operator=(const AviLibraryUse&) = delete;
    ~AviLibraryUse() { End(); }

    void Begin() {
        End();
        AVIFileInit();
        held_ = true;
    }
    void End() noexcept {
        if (held_) {
            held_ = false;
            AVIFileExit();
        }
    }

  private:
    bool held_ = false;
};
