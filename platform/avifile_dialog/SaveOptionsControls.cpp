/*
 * Maps between the Video Compression dialog's control values and an AVICOMPRESSOPTIONS record in
 * both directions. ControlsOfRecordAsIs reads a record and fills in defaults when it has never
 * been through the dialog. ControlsOfRecord also maps an unknown handler to the first listed
 * compressor. RecordOfControls writes the controls back over the opened record, touching only the
 * rows the flags name, and sets AVICOMPRESSF_VALID, which the next opening reads as a record that
 * holds a choice. Clamping on both sides keeps each value within its control's range.
 */
#include "SaveOptionsControls.h"

#include <algorithm>

#include "avi/CodecOptions.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"

namespace avifile {
namespace {

// For a record that holds no choice yet.
constexpr int kDefaultQuality = static_cast<int>(avi::kDefaultQuality);
constexpr int kDefaultKeyFrameEvery = static_cast<int>(avi::kDefaultKeyFrameEvery);
// Shown when the record carries no data rate, that is when dwBytesPerSecond is 0.
constexpr int kDefaultKilobytesPerSecond = 1000;

// Clamping is done in DWORD so a recorded value above INT_MAX reaches high instead of first
// wrapping negative; low and high must be non-negative.
int ClampToRange(DWORD value, int low, int high) {
    return static_cast<int>(
        std::clamp<DWORD>(value, static_cast<DWORD>(low), static_cast<DWORD>(high)));
}

// Rounds to the nearest kilobyte: 1536 bytes gives (1536 + 512) / 1024 = 2, 1535 gives 1, and
// anything under 512 bytes is raised to 1.
int KilobytesOf(DWORD bytesPerSecond) {
    return ClampToRange((bytesPerSecond + kBytesPerKilobyte / 2) / kBytesPerKilobyte, 1,
                        kMaxKilobytesPerSecond);
}

// Handler 0 and handlers this build lacks show as Full Frames, the first
// entry; with no entries at all the handler stays as recorded.
FOURCC ListedHandler(FOURCC handler) {
    const auto& compressors = avi::AvailableCompressors();
    return compressors.empty() || avi::FindCompressor(handler) != nullptr
               ? handler
               : compressors.front().handler;
}

// A compressor with no options gets an empty state; otherwise its default choices are encoded as
// the record's state.
void SetDefaultCompressorState(AVICOMPRESSOPTIONS& record) {
    if (avi::CodecOptionsOf(record.fccHandler).empty()) {
        SetCompressorState(record, nullptr, 0);
    } else {
        const avi::CodecState state =
            avi::CodecStateOf(record.fccHandler, avi::DefaultCodecChoices(record.fccHandler));
        SetCompressorState(record, state.data(), state.size());
    }
}

void SetFlag(DWORD& flags, DWORD flag, bool on) {
    flags = on ? (flags | flag) : (flags & ~flag);
}

}  // namespace

SaveOptionsControls ControlsOfRecord(const AVICOMPRESSOPTIONS& record) {
    SaveOptionsControls controls = ControlsOfRecordAsIs(record);
    controls.handler = ListedHandler(record.fccHandler);
    return controls;
}

SaveOptionsControls ControlsOfRecordAsIs(const AVICOMPRESSOPTIONS& record) {
    // A record without the valid flag has never been through the dialog.
    const bool holdsChoice = (record.dwFlags & AVICOMPRESSF_VALID) != 0;
    SaveOptionsControls controls;
    controls.handler = record.fccHandler;
    // A valid record shows its quality even when it is 0, while an unused record with 0 gets
    // kDefaultQuality; an unused record with a non-zero quality keeps it.
    const bool useRecordedQuality = holdsChoice || record.dwQuality != 0;
    controls.quality =
        useRecordedQuality ? ClampToRange(record.dwQuality, 0, kMaxSliderQuality) : kDefaultQuality;
    // A record that never went through the dialog opens with key frames checked, whatever its
    // flags say.
    controls.keyFrames = (record.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0 || !holdsChoice;
    // An interval of 0 means unset and shows the default; anything else is clamped, so 20000 shows
    // as 9999.
    controls.keyFrameEvery = record.dwKeyFrameEvery != 0
                                 ? ClampToRange(record.dwKeyFrameEvery, 1, kMaxKeyFrameEvery)
                                 : kDefaultKeyFrameEvery;
    controls.dataRate = (record.dwFlags & AVICOMPRESSF_DATARATE) != 0;
    controls.kilobytesPerSecond = record.dwBytesPerSecond != 0
                                      ? KilobytesOf(record.dwBytesPerSecond)
                                      : kDefaultKilobytesPerSecond;
    return controls;
}

AVICOMPRESSOPTIONS RecordOfControls(const AVICOMPRESSOPTIONS& opened, UINT flags,
                                    const SaveOptionsControls& controls) {
    AVICOMPRESSOPTIONS chosen = opened;
    // The chosen record is always a video record, whatever type the opened one held.
    chosen.fccType = avi::MakeFourCc("vids");
    chosen.fccHandler = controls.handler;
    if (chosen.fccHandler != opened.fccHandler) {
        // The compressor's own settings belonged to the one chosen before;
        // the new one starts from its defaults.
        SetDefaultCompressorState(chosen);
    }
    chosen.dwQuality = static_cast<DWORD>(std::clamp(controls.quality, 0, kMaxSliderQuality));
    // A row the caller did not ask for keeps the opened record's flag and value, since the user
    // could not see it.
    if ((flags & ICMF_CHOOSE_KEYFRAME) != 0) {
        SetFlag(chosen.dwFlags, AVICOMPRESSF_KEYFRAMES, controls.keyFrames);
        chosen.dwKeyFrameEvery =
            static_cast<DWORD>(std::clamp(controls.keyFrameEvery, 1, kMaxKeyFrameEvery));
    }
    if ((flags & ICMF_CHOOSE_DATARATE) != 0) {
        SetFlag(chosen.dwFlags, AVICOMPRESSF_DATARATE, controls.dataRate);
        const int kilobytes = std::clamp(controls.kilobytesPerSecond, 1, kMaxKilobytesPerSecond);
        // Kilobytes are a rounded view of the record: an untouched value keeps its exact bytes.
        const bool rateUnchanged =
            opened.dwBytesPerSecond != 0 && kilobytes == KilobytesOf(opened.dwBytesPerSecond);
        if (!rateUnchanged) {
            chosen.dwBytesPerSecond = static_cast<DWORD>(kilobytes) * kBytesPerKilobyte;
        }
    }
    // Marks the record as holding a choice, so reopening it reads its quality and key frame flag
    // as they stand rather than as defaults.
    chosen.dwFlags |= AVICOMPRESSF_VALID;
    return chosen;
}

}  // namespace avifile
