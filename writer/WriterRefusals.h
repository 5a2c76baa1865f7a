// The refusals the writer's open and frames raise inside the module: each
// carries the caller's fixed text, and what the log and
// AviWriterFailureReason tell.
#pragma once

#include <string>

#include "platform/avifile/AviFile.h"
#include "platform/vcl/Exceptions.h"

namespace writer_refusals {

// A step of the open that the library refused: the caller's error carries
// the fixed text, the log our words and the library's reason.
class LibraryRefusal : public Exception {
  public:
    LibraryRefusal(const std::string& text, const std::string& what)
        : Exception(text), step_(what), reason_(avifile::LastErrorText()) {}
    const std::string& Step() const { return step_; }      // our words
    const std::string& Reason() const { return reason_; }  // the library's

  private:
    std::string step_;
    std::string reason_;
};

// The caller's error whenever no compressor was chosen, whether the user
// cancelled or the choice failed; only the log tells the two apart.
constexpr const char* kNoCompressorChosen = "User aborted Compression Selection";

class CompressorChoiceCancelled : public Exception {
  public:
    CompressorChoiceCancelled() : Exception(kNoCompressorChosen) {}
};

// The soundtrack's sound file refused before the output is touched.
class SoundRefusal : public Exception {
  public:
    explicit SoundRefusal(const std::string& reason)
        : Exception("Failed to use the soundtrack: " + reason), reason_(reason) {}
    const std::string& Reason() const { return reason_; }

  private:
    std::string reason_;
};

inline void RequireAccepted(HRESULT result, const std::string& text, const char* what) {
    if (result != AVIERR_OK) {
        throw LibraryRefusal(text, what);
    }
}

// The caller's text for a frame the library refused.
inline std::string FrameErrorText(HRESULT result) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(result));
    return std::string("Failed to add frame to AVI. Err=") + digits;
}

}  // namespace writer_refusals
