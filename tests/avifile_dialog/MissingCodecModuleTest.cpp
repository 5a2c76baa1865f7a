// A program whose codec module cannot be loaded: the dialog opens with an
// empty list that says why, and only Cancel can be pressed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "DialogControls.h"
#include "DialogDriver.h"
#include "avi/Compressors.h"

namespace {

using dialogtest::Control;
using dialogtest::RunDialog;
using dialogtest::StandardButton;

// The phrase must show up both in the library's own explanation and in the list's placeholder
// text, so this one string checks that the reason reaches the dialog unchanged.
constexpr char kReason[] = "the codec module libaviwriter-codecs.so could not be loaded";

TEST(MissingCodecModule, TheListIsEmptyAndSaysWhy) {
    // With the module missing, no compressor is offered; the streamed text prints the library's
    // whole explanation if the search for the phrase fails.
    EXPECT_TRUE(avi::AvailableCompressors().empty());
    EXPECT_NE(avi::CompressorsUnavailable().find(kReason), std::string::npos)
        << avi::CompressorsUnavailable();
}

TEST(MissingCodecModule, DialogOffersNothingButCancel) {
    AVICOMPRESSOPTIONS record = dialogtest::ZeroRecord();
    const INT_PTR result = RunDialog(
        nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, record, [](QDialog& dialog) {
            const QComboBox& list = Control<QComboBox>(dialog, "compressor");
            EXPECT_EQ(list.count(), 0);
            EXPECT_TRUE(list.placeholderText().startsWith("No compressors: "));
            EXPECT_TRUE(list.placeholderText().contains(kReason))
                << list.placeholderText().toStdString();
            // With nothing to choose, OK, Configure and About stay disabled, so Cancel is the only
            // button left.
            EXPECT_FALSE(StandardButton(dialog, QDialogButtonBox::Ok).isEnabled());
            EXPECT_FALSE(Control<QPushButton>(dialog, "configure").isEnabled());
            EXPECT_FALSE(Control<QPushButton>(dialog, "about").isEnabled());
            QTest::keyClick(&dialog, Qt::Key_Return);  // the greyed OK takes no Return
            // The dialog is still visible, so Return did not accept it.
            EXPECT_TRUE(dialog.isVisible());
            QTest::mouseClick(&StandardButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
        });
    // Leaving through Cancel makes the dialog return 0.
    EXPECT_EQ(result, 0);
}

}  // namespace
