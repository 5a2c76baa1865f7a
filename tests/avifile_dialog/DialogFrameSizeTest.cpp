// The dialog offers only the compressors that can code the stream's frame
// size; the others stay listed, greyed, with the reason. The data-rate
// field states how low the chosen compressor can go at that size.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QWidget>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "DialogControls.h"
#include "DialogDriver.h"
#include "ScratchStream.h"
#include "avi/DataRateFloor.h"
#include "platform/win/WindowHandle.h"

namespace dialogtest {
namespace {

// Every dialog in this file is opened with these flags, so each one shows the key-frame and
// data-rate controls.
constexpr UINT kWriterFlags = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;
// The greyed entries' text is searched for these reasons with find, so an entry may show more than
// the reason alone.
const char* const kBy4 = "needs a width and height divisible by 4";
const char* const kEven = "needs an even width and height";

QComboBox& CompressorBox(QDialog& d) {
    return Control<QComboBox>(d, "compressor");
}

// Reads greying from the item's enabled flag, which relies on the box's model being a
// QStandardItemModel; any other model makes the cast yield null.
bool EntryEnabled(QComboBox& box, int index) {
    const auto* model = qobject_cast<QStandardItemModel*>(box.model());
    return model->item(index)->isEnabled();
}

struct SizeCase {
    int width;
    int height;
    // A code missing from refused must be offered under its plain display name.
    std::map<std::string, const char*> refused;  // four-character code -> reason; others offered
};

class DialogFrameSizeTest : public testing::TestWithParam<SizeCase> {};

// Entry i is matched against AvailableCompressors()[i], so the box must list every compressor in
// that same order, greyed or not.
TEST_P(DialogFrameSizeTest, GreysTheCompressorsThatCannotCodeTheStreamsSize) {
    const SizeCase& c = GetParam();
    ScratchStream stream(c.width, c.height);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    RunDialogFor(nullptr, kWriterFlags, stream.Stream(), record, [&](QDialog& dialog) {
        QComboBox& box = CompressorBox(dialog);
        const auto& compressors = avi::AvailableCompressors();
        ASSERT_EQ(box.count(), static_cast<int>(compressors.size()));
        for (int i = 0; i < box.count(); ++i) {
            const std::string tag =
                avi::FourCcText(compressors[static_cast<std::size_t>(i)].handler);
            SCOPED_TRACE(tag);
            const auto refused = c.refused.find(tag);
            const std::string text = box.itemText(i).toStdString();
            if (refused == c.refused.end()) {
                EXPECT_TRUE(EntryEnabled(box, i));
                EXPECT_EQ(text, compressors[static_cast<std::size_t>(i)].displayName);
            } else {
                EXPECT_FALSE(EntryEnabled(box, i));
                EXPECT_NE(text.find(refused->second), std::string::npos) << text;
            }
        }
        // Rejecting ends AVISaveOptions; a dialog left open would make NextDialog report a failure
        // and cancel it.
        dialog.reject();
    });
}

// 350 x 262 is even but 350/4 = 87.5, so only the divisible-by-4 codecs are refused; 384 x 288 (96
// x 72 in fours) refuses none; 37 x 23 is odd, so the even-size codecs are refused too.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DialogFrameSizeTest,
    testing::Values(
        SizeCase{350, 262, {{"CRAM", kBy4}, {"cvid", kBy4}}}, SizeCase{384, 288, {}},
        // Motion JPEG codes odd sizes exactly (4:4:4); the 4:2:0 codecs cannot.
        SizeCase{37, 23, {{"H264", kEven}, {"XVID", kEven}, {"CRAM", kBy4}, {"cvid", kBy4}}}),
    [](const testing::TestParamInfo<SizeCase>& info) {
        // Yields names such as "350x262", so a failing size is visible in the test name.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

class DialogFrameSizeChoiceTest : public testing::Test {
  protected:
    // cinepak_ keeps Cinepak's list index for the tests below, which use it to pick the greyed
    // entry directly.
    void SetUp() override {
        cinepak_ = IndexOfHandler("cvid");
        if (cinepak_ < 0) {
            GTEST_SKIP() << "this libavcodec has no Cinepak encoder";
        }
    }
    int cinepak_ = -1;
};

// Neither the keyboard nor a programmatic selection lands on a greyed entry.
TEST_F(DialogFrameSizeChoiceTest, GreyedEntriesCannotBeChosen) {
    ScratchStream stream(350, 262);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    const INT_PTR result =
        RunDialogFor(nullptr, kWriterFlags, stream.Stream(), record, [&](QDialog& dialog) {
            // The key presses below go to the focused widget, so they only reach the box once the
            // dialog is active and holds the focus.
            WaitUntilActive(dialog);
            QComboBox& box = CompressorBox(dialog);
            box.setFocus();
            // End and then Down try to push the selection onto the end of the list; the current
            // entry must still be an enabled one each time.
            Press(dialog, Qt::Key_End);
            EXPECT_TRUE(EntryEnabled(box, box.currentIndex())) << box.currentText().toStdString();
            Press(dialog, Qt::Key_Down);
            EXPECT_TRUE(EntryEnabled(box, box.currentIndex())) << box.currentText().toStdString();
            // Even a direct setCurrentIndex onto the greyed Cinepak entry must leave the selection
            // somewhere else.
            box.setCurrentIndex(cinepak_);
            EXPECT_NE(box.currentIndex(), cinepak_);
            // Return accepts, so the call returns 1 and the record gets the choice, which must be
            // neither of the codecs refused at this size.
            Press(dialog, Qt::Key_Return);
        });
    EXPECT_EQ(result, 1);
    EXPECT_NE(record.fccHandler, avi::MakeFourCc("cvid"));
    EXPECT_NE(record.fccHandler, avi::MakeFourCc("CRAM"));
}

// The previous choice that no longer fits: the dialog opens on the first
// offered compressor; the record keeps the old one until the user confirms.
TEST_F(DialogFrameSizeChoiceTest, ARecordedCompressorThatNoLongerFitsGivesWayOnlyOnOk) {
    ScratchStream stream(350, 262);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    record.fccType = avi::MakeFourCc("vids");
    record.fccHandler = avi::MakeFourCc("cvid");
    record.dwQuality = 5000;
    record.dwFlags = AVICOMPRESSF_VALID;
    // The byte copy lets the cancelled run be checked for leaving every field untouched, not only
    // the handler.
    const AVICOMPRESSOPTIONS before = record;

    EXPECT_EQ(RunDialogFor(nullptr, kWriterFlags, stream.Stream(), record,
                           [](QDialog& dialog) {
                               EXPECT_EQ(CompressorBox(dialog).currentIndex(), 0);
                               dialog.reject();
                           }),
              0);
    EXPECT_TRUE(SameBytes(record, before));

    EXPECT_EQ(RunDialogFor(nullptr, kWriterFlags, stream.Stream(), record,
                           [](QDialog& dialog) { dialog.accept(); }),
              1);
    // Accepting stores the entry the dialog opened on, index 0, and keeps the recorded quality.
    EXPECT_EQ(record.fccHandler, avi::AvailableCompressors().front().handler);
    EXPECT_EQ(record.dwQuality, 5000u);

    // At a size it takes, the same record opens on it.
    ScratchStream fitting(384, 288);
    // Starts again from before, because the accepted run above overwrote the handler.
    AVICOMPRESSOPTIONS again = before;
    RunDialogFor(nullptr, kWriterFlags, fitting.Stream(), again, [&](QDialog& dialog) {
        EXPECT_EQ(CompressorBox(dialog).currentIndex(), cinepak_);
        dialog.reject();
    });
}

// A caller that asks for every compressor gets them all, whatever the size.
TEST_F(DialogFrameSizeChoiceTest, TheAllCompressorsFlagOffersEveryEntry) {
    ScratchStream stream(350, 262);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    // With ICMF_CHOOSE_ALLCOMPRESSORS nothing is greyed, and selecting Cinepak at 350 x 262
    // sticks.
    RunDialogFor(nullptr, kWriterFlags | ICMF_CHOOSE_ALLCOMPRESSORS, stream.Stream(), record,
                 [&](QDialog& dialog) {
                     QComboBox& box = CompressorBox(dialog);
                     for (int i = 0; i < box.count(); ++i) {
                         EXPECT_TRUE(EntryEnabled(box, i)) << box.itemText(i).toStdString();
                     }
                     box.setCurrentIndex(cinepak_);
                     EXPECT_EQ(box.currentIndex(), cinepak_);
                     dialog.reject();
                 });
}

struct FloorCase {
    int width;
    int height;
    DWORD framesPerSecond;
};

// gtest calls PrintTo to describe a failing case's parameter in readable form.
void PrintTo(const FloorCase& c, std::ostream* out) {
    *out << c.width << " x " << c.height << " at " << c.framesPerSecond << " frames per second";
}

class DialogDataRateFloorTest : public testing::TestWithParam<FloorCase> {};

// The field's tooltip follows the chosen compressor, and is measured at the
// stream's frame size and rate; compressors that take no data rate state none.
TEST_P(DialogDataRateFloorTest, TheDataRateFieldStatesTheChosenCompressorsFloor) {
    const FloorCase& c = GetParam();
    ScratchStream stream(c.width, c.height, c.framesPerSecond);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    RunDialogFor(nullptr, kWriterFlags, stream.Stream(), record, [&](QDialog& dialog) {
        QComboBox& box = CompressorBox(dialog);
        const QSpinBox& field = Control<QSpinBox>(dialog, "kilobytesPerSecond");
        const auto& compressors = avi::AvailableCompressors();
        std::set<QString> stated;
        // Down the list and back up, so each compressor is chosen after
        // one with another floor.
        for (const int step : {1, -1}) {
            for (int n = 0; n < box.count(); ++n) {
                // step 1 walks 0 up to count-1; step -1 maps n to count-1-n, so with 5 entries n =
                // 0 gives index 4.
                const int i = step > 0 ? n : box.count() - 1 - n;
                const avi::CompressorInfo& info = compressors[static_cast<std::size_t>(i)];
                if (!EntryEnabled(box, i)) {
                    continue;
                }
                SCOPED_TRACE(info.displayName);
                box.setCurrentIndex(i);
                const std::uint32_t floor =
                    avi::DataRateFloor(info.handler, c.width, c.height, c.framesPerSecond, 1);
                // A compressor that takes no data rate must leave the tooltip empty, even right
                // after one that set it.
                if (!info.usesDataRate) {
                    EXPECT_EQ(field.toolTip(), QString());
                    continue;
                }
                ASSERT_GT(floor, 0u);
                // (floor + 1023) / 1024 rounds up to whole kilobytes: a floor of 1024 bytes gives
                // 1, and 1025 gives 2.
                const QString expected =
                    QStringLiteral("At least %1 KB/sec for this compressor at %2 x %3")
                        .arg((floor + 1023) / 1024)
                        .arg(c.width)
                        .arg(c.height);
                EXPECT_EQ(field.toolTip(), expected);
                // The set keeps only distinct tooltip texts, so its size counts the different
                // floors seen.
                stated.insert(field.toolTip());
            }
        }
        // With fewer than two different texts the test could not show that the tooltip changes
        // with the choice.
        EXPECT_GE(stated.size(), 2u) << "no two compressors with a data rate";
        dialog.reject();
    });
}

// The first two cases differ only in size and the last two only in frame rate, so both inputs to
// the floor are varied.
INSTANTIATE_TEST_SUITE_P(Streams, DialogDataRateFloorTest,
                         testing::Values(FloorCase{350, 262, 25}, FloorCase{384, 288, 25},
                                         FloorCase{384, 288, 50}),
                         [](const testing::TestParamInfo<FloorCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "at" +
                                    std::to_string(info.param.framesPerSecond);
                         });

// Without a stream the dialog knows no frame size, and states no floor.
TEST(DialogDataRateFloor, NoStreamNoFloor) {
    AVICOMPRESSOPTIONS record = ZeroRecord();
    // A null stream gives the dialog no frame size; every entry is chosen in turn and none may
    // state a floor.
    RunDialogFor(nullptr, kWriterFlags, nullptr, record, [&](QDialog& dialog) {
        QComboBox& box = CompressorBox(dialog);
        for (int i = 0; i < box.count(); ++i) {
            box.setCurrentIndex(i);
            EXPECT_EQ(Control<QSpinBox>(dialog, "kilobytesPerSecond").toolTip(), QString())
                << box.currentText().toStdString();
        }
        dialog.reject();
    });
}

}  // namespace
}  // namespace dialogtest
