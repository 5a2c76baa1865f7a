// The dialog's controls as values: what the dialog shows when it opens on a
// record, and the record OK makes of its controls, must be what
// ControlsOfRecord and RecordOfControls say, since callers without a person
// choose through those and must get the records the dialog gives.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "DialogControls.h"
#include "DialogDriver.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"

namespace {

using avi::AvailableCompressors;
using avi::MakeFourCc;
using avifile::SaveOptionsControls;
using dialogtest::Control;
using dialogtest::EarlierChoice;
using dialogtest::ZeroRecord;

// Reads the dialog's current settings back in the field order of SaveOptionsControls; the
// compressor is the FourCC stored as the selected item's data, not its visible text.
SaveOptionsControls ShownControls(QDialog& dialog) {
    auto& compressor = Control<QComboBox>(dialog, "compressor");
    return {compressor.currentData().toUInt(),
            Control<QSlider>(dialog, "quality").value(),
            Control<QCheckBox>(dialog, "keyFrames").isChecked(),
            Control<QSpinBox>(dialog, "keyFrameEvery").value(),
            Control<QCheckBox>(dialog, "dataRate").isChecked(),
            Control<QSpinBox>(dialog, "kilobytesPerSecond").value()};
}

void SetControls(QDialog& dialog, const SaveOptionsControls& controls) {
    auto& compressor = Control<QComboBox>(dialog, "compressor");
    // findData gives -1 for a handler the list lacks, and setCurrentIndex(-1) leaves the box with
    // no selection, which ShownControls then reads back as handler 0.
    compressor.setCurrentIndex(compressor.findData(QVariant::fromValue<uint>(controls.handler)));
    Control<QSlider>(dialog, "quality").setValue(controls.quality);
    Control<QCheckBox>(dialog, "keyFrames").setChecked(controls.keyFrames);
    Control<QSpinBox>(dialog, "keyFrameEvery").setValue(controls.keyFrameEvery);
    Control<QCheckBox>(dialog, "dataRate").setChecked(controls.dataRate);
    Control<QSpinBox>(dialog, "kilobytesPerSecond").setValue(controls.kilobytesPerSecond);
}

// Text forms make a failed EXPECT_EQ print every field of both sides; the bools print as 0 or 1.
std::string Describe(const SaveOptionsControls& c) {
    return avi::FourCcText(c.handler) + " quality " + std::to_string(c.quality) + " key " +
           std::to_string(c.keyFrames) + "/" + std::to_string(c.keyFrameEvery) + " rate " +
           std::to_string(c.dataRate) + "/" + std::to_string(c.kilobytesPerSecond);
}

// Lists the codec state bytes one by one, so two records match only if their state buffers hold
// the same bytes, wherever those buffers are.
std::string Describe(const AVICOMPRESSOPTIONS& r) {
    std::string state;
    const auto* bytes = static_cast<const BYTE*>(r.lpParms);
    for (DWORD i = 0; i < r.cbParms; ++i) {
        state += std::to_string(bytes[i]) + ",";
    }
    return avi::FourCcText(r.fccType) + " " + avi::FourCcText(r.fccHandler) + " key " +
           std::to_string(r.dwKeyFrameEvery) + " quality " + std::to_string(r.dwQuality) +
           " bytes/s " + std::to_string(r.dwBytesPerSecond) + " flags " +
           std::to_string(r.dwFlags) + " state " + state;
}

// Out of the controls' ranges, with a handler this build does not have.
AVICOMPRESSOPTIONS StrangeRecord() {
    AVICOMPRESSOPTIONS record = EarlierChoice();
    record.fccHandler = MakeFourCc("zzzz");
    record.dwQuality = 20000;
    record.dwKeyFrameEvery = 123456;
    // This still fits a DWORD, but it comes to 3906250 whole kilobytes per second (4000000000 /
    // 1024).
    record.dwBytesPerSecond = 4000000000u;
    record.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
    return record;
}

using Change = std::function<void(SaveOptionsControls&)>;

// One row of the table: the record the dialog opens on, the flags passed to it, and the edit made
// to the controls before OK.
struct Case {
    const char* name;
    AVICOMPRESSOPTIONS (*record)();
    UINT flags;
    Change change;
};

void Untouched(SaveOptionsControls&) {}

void EverythingChanged(SaveOptionsControls& c) {
    // Index 1 needs at least two compressors, so this case relies on the build offering more than
    // one.
    c.handler = AvailableCompressors()[1].handler;
    c.quality = 3300;
    c.keyFrames = !c.keyFrames;
    c.keyFrameEvery = 7;
    c.dataRate = !c.dataRate;
    c.kilobytesPerSecond = 512;
}

void OnlyTheCompressor(SaveOptionsControls& c) {
    // Switches only the compressor and leaves every other control as the record showed it.
    c.handler = AvailableCompressors().front().handler;
}

// Ticks both rows even when the flags hide one, so the mapping has to ignore the values in a
// hidden row.
void BothRowsChecked(SaveOptionsControls& c) {
    c.keyFrames = true;
    c.keyFrameEvery = 9999;
    c.dataRate = true;
    c.kilobytesPerSecond = 1;
}

constexpr UINT kBothRows = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;

// Each name becomes the test's suffix, so names must stay unique and hold only letters, digits and
// underscores.
const Case kCases[] = {
    {"ZeroRecordUntouched", ZeroRecord, kBothRows, Untouched},
    {"ZeroRecordChanged", ZeroRecord, kBothRows, EverythingChanged},
    {"EarlierChoiceUntouched", EarlierChoice, kBothRows, Untouched},
    {"EarlierChoiceOtherCompressor", EarlierChoice, kBothRows, OnlyTheCompressor},
    {"EarlierChoiceChanged", EarlierChoice, kBothRows, EverythingChanged},
    {"EarlierChoiceRowsHidden", EarlierChoice, 0, EverythingChanged},
    {"EarlierChoiceKeyFrameRowOnly", EarlierChoice, ICMF_CHOOSE_KEYFRAME, BothRowsChecked},
    {"EarlierChoiceDataRateRowOnly", EarlierChoice, ICMF_CHOOSE_DATARATE, BothRowsChecked},
    {"StrangeRecordUntouched", StrangeRecord, kBothRows, Untouched},
    {"StrangeRecordChanged", StrangeRecord, kBothRows, BothRowsChecked},
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SaveOptionsControlsTest : public testing::TestWithParam<Case> {};

TEST_P(SaveOptionsControlsTest, DialogAndMappingAgree) {
    const Case& c = GetParam();
    // opened stays untouched for the mapping call at the end, while record is the copy the dialog
    // writes into.
    const AVICOMPRESSOPTIONS opened = c.record();
    AVICOMPRESSOPTIONS record = opened;
    const SaveOptionsControls shownExpected = avifile::ControlsOfRecord(opened);
    SaveOptionsControls chosen = shownExpected;
    c.change(chosen);
    // ran becomes true only if the callback ran, so the asserts after the call cannot pass on a
    // dialog that never showed.
    bool ran = false;
    const INT_PTR result = dialogtest::RunDialog(
        nullptr, c.flags, record,
        [&](QDialog& dialog) {
            // The first check compares what the dialog opened with; the second proves SetControls
            // reached every control, so a mismatch at the end lies in the mapping rather than in
            // how the widgets were driven.
            EXPECT_EQ(Describe(ShownControls(dialog)), Describe(shownExpected));
            SetControls(dialog, chosen);
            EXPECT_EQ(Describe(ShownControls(dialog)), Describe(chosen));
            dialog.accept();
        },
        &ran);
    ASSERT_TRUE(ran);
    ASSERT_EQ(result, 1);
    // The record the dialog wrote must equal the one RecordOfControls builds from the same opened
    // record, flags and controls, state bytes included.
    EXPECT_EQ(Describe(record), Describe(avifile::RecordOfControls(opened, c.flags, chosen)));
}

INSTANTIATE_TEST_SUITE_P(Records, SaveOptionsControlsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
