// The "Video Compression" dialog's controls as plain values, and the two
// mappings between them and the options record: what the controls show when
// the dialog opens on a record, and the record that OK makes of them. Both
// the dialog and callers that choose without a person (the command line,
// through avifile::SetCompressorChooser) go through these, so a choice made
// either way gives the same record.
#pragma once

#include "platform/avifile/AviFile.h"

namespace avifile {

struct SaveOptionsControls {
    FOURCC handler = 0;          // the compressor list's selection
    int quality = 0;             // the slider: 0..10000, one percent per 100
    bool keyFrames = false;      // "Key frame every" checked
    int keyFrameEvery = 0;       // its field, in frames: 1..kMaxKeyFrameEvery
    bool dataRate = false;       // "Data rate" checked
    int kilobytesPerSecond = 0;  // its field: 1..kMaxKilobytesPerSecond
};

inline constexpr int kMaxSliderQuality = 10000;
inline constexpr int kSliderStepsPerPercent = 100;
inline constexpr int kMaxKeyFrameEvery = 9999;
inline constexpr int kMaxKilobytesPerSecond = 999999;
inline constexpr DWORD kBytesPerKilobyte = 1024;  // the data-rate field's unit

// The slider position for a quality given in percent (0..100), as the
// dialog's arrow keys step it.
constexpr int SliderQualityOfPercent(int percent) {
    return percent * kSliderStepsPerPercent;
}

// What the controls show when the dialog opens on record. A record that
// never went through the dialog gets the defaults for what it does not say;
// a handler this build lacks shows as the list's first entry, Full Frames.
SaveOptionsControls ControlsOfRecord(const AVICOMPRESSOPTIONS& record);
// The same with the record's handler as it is, not looked up among the
// compressors (which loads them): for records checked later.
SaveOptionsControls ControlsOfRecordAsIs(const AVICOMPRESSOPTIONS& record);

// The record that OK writes back: opened, changed as the controls say.
// flags (ICMF_CHOOSE_KEYFRAME, ICMF_CHOOSE_DATARATE) tell which rows the
// dialog showed; a row it did not show leaves its part of the record alone.
AVICOMPRESSOPTIONS RecordOfControls(const AVICOMPRESSOPTIONS& opened, UINT flags,
                                    const SaveOptionsControls& controls);

}  // namespace avifile
