// The dialog offers only the compressors that can code the stream's frame
// size; the others stay listed, greyed, with the reason.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QStandardItemModel>
#include <QWidget>
#include <map>
#include <string>

#include "DialogControls.h"
#include "DialogDriver.h"
#include "ScratchStream.h"
#include "platform/win/WindowHandle.h"

namespace dialogtest {
namespace {

constexpr UINT kWriterFlags = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;
const char* const kBy4 = "needs a width and height divisible by 4";
const char* const kEven = "needs an even width and height";

QComboBox& CompressorBox(QDialog& d) {
    return Control<QComboBox>(d, "compressor");
}

bool EntryEnabled(QComboBox& box, int index) {
    const auto* model = qobject_cast<QStandardItemModel*>(box.model());
    return model->item(index)->isEnabled();
}

struct SizeCase {
    int width;
    int height;
    std::map<std::string, const char*> refused;  // four-character code -> reason; others offered
};

class DialogFrameSizeTest : public testing::TestWithParam<SizeCase> {};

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
        dialog.reject();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DialogFrameSizeTest,
    testing::Values(
        SizeCase{350, 262, {{"CRAM", kBy4}, {"cvid", kBy4}}}, SizeCase{384, 288, {}},
        // Motion JPEG codes odd sizes exactly (4:4:4); the 4:2:0 codecs cannot.
        SizeCase{37, 23, {{"H264", kEven}, {"XVID", kEven}, {"CRAM", kBy4}, {"cvid", kBy4}}}),
    [](const testing::TestParamInfo<SizeCase>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

class DialogFrameSizeChoiceTest : public testing::Test {
  protected:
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
            WaitUntilActive(dialog);
            QComboBox& box = CompressorBox(dialog);
            box.setFocus();
            Press(dialog, Qt::Key_End);
            EXPECT_TRUE(EntryEnabled(box, box.currentIndex())) << box.currentText().toStdString();
            Press(dialog, Qt::Key_Down);
            EXPECT_TRUE(EntryEnabled(box, box.currentIndex())) << box.currentText().toStdString();
            box.setCurrentIndex(cinepak_);
            EXPECT_NE(box.currentIndex(), cinepak_);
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
    EXPECT_EQ(record.fccHandler, avi::AvailableCompressors().front().handler);
    EXPECT_EQ(record.dwQuality, 5000u);

    // At a size it takes, the same record opens on it.
    ScratchStream fitting(384, 288);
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

}  // namespace
}  // namespace dialogtest
