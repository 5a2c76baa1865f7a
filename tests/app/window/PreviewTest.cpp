// The six presets and the one preview bitmap they are copied into.
#include <QtTest/QTest>
#include <vector>

#include "WindowFixture.h"
#include "tests/vcl/QtPrinters.h"

namespace {

// Holds everything ExpectSame compares between two bitmaps: the dimensions, the pixel format, the
// colour table and the pixels as a QImage.
struct PresetSnapshot {
    int width;
    int height;
    TPixelFormat format;
    std::vector<RGBQUAD> colours;
    QImage pixels;
};

// Reads the bitmap when it is called, so the tests take both snapshots right after the step they
// check.
PresetSnapshot Snapshot(TBitmap& bitmap) {
    return {bitmap.Width(), bitmap.Height(), bitmap.PixelFormat(), bitmap.ColorTable(),
            ImageOfBitmap(bitmap)};
}

// Compares all four bytes of each entry, including rgbReserved. The size check comes first, so the
// three-iterator std::equal never reads past the end of b. Two empty tables count as the same.
bool SameColours(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](RGBQUAD p, RGBQUAD q) {
               return p.rgbRed == q.rgbRed && p.rgbGreen == q.rgbGreen && p.rgbBlue == q.rgbBlue &&
                      p.rgbReserved == q.rgbReserved;
           });
}

// The checks are non-fatal, so one mismatch still reports the others. The caller's SCOPED_TRACE
// names the preset or button involved.
void ExpectSame(const PresetSnapshot& actual, const PresetSnapshot& expected) {
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.format, expected.format);
    EXPECT_TRUE(SameColours(actual.colours, expected.colours));
    EXPECT_TRUE(actual.pixels == expected.pixels);
}

// Only an exact 256-entry ramp passes: entry i must have blue, green and red all equal to i and
// reserved equal to 0, so entry 128 must be (128, 128, 128, 0). Any other size, empty included,
// gives false.
bool IsGreyRamp(const std::vector<RGBQUAD>& table) {
    if (table.size() != 256) {
        return false;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const RGBQUAD& entry = table[i];
        if (entry.rgbBlue != i || entry.rgbGreen != i || entry.rgbRed != i ||
            entry.rgbReserved != 0) {
            return false;
        }
    }
    return true;
}

// Indices 0 to 2 must be 350 x 262 at 24 bits with no grey ramp. Indices 3 to 5 must be 384 x 288
// at 8 bits with a ramp. For example, index 3 gives colour false, so the test expects 384, 288,
// pf8bit and a ramp.
TEST_F(WindowTest, PresetsHaveTheirSizesAndFormats) {
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        TBitmap& preset = Preset(index);
        const bool colour = index < 3;
        EXPECT_EQ(preset.Width(), colour ? 350 : 384);
        EXPECT_EQ(preset.Height(), colour ? 262 : 288);
        EXPECT_EQ(preset.PixelFormat(), colour ? TPixelFormat::pf24bit : TPixelFormat::pf8bit);
        EXPECT_EQ(IsGreyRamp(preset.ColorTable()), !colour);
    }
}

TEST_F(WindowTest, AtFirstAppearanceThePreviewShowsTheFirstColourPreset) {
    ExpectSame(Snapshot(Preview()), Snapshot(Preset(0)));
    EXPECT_EQ(Preview().PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Preview().Width(), 350);
    EXPECT_EQ(Preview().Height(), 262);

    // The grab is 281 x 234, not the bitmap's size, so the picture is drawn scaled. Each preset is
    // stretched to the grab's size before the mean difference is taken. Any other preset must
    // score above 4 * own + 10, so if own is 2.0, every other preset must be above 18.0.
    ShowActive();
    const QImage shown = form->TargetImage->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(281, 234));
    // Scaled the same way, the picture matches closely; any other preset is far off.
    const double own = MeanDifference(shown, Stretched(Preset(0), shown.size()));
    EXPECT_LT(own, 4.0);
    for (int other = 1; other < 6; ++other) {
        EXPECT_GT(MeanDifference(shown, Stretched(Preset(other), shown.size())), 4 * own + 10)
            << other;
    }
}

TEST_F(WindowTest, ChoosingASetShowsItsFirstPresetInTheSameBitmap) {
    // Pairs a pointer to a TForm1 radio-button member with the preset expected after clicking it.
    // (*form).*step.button picks that member out of the live form. RadioButton2 leads to preset 3,
    // and RadioButton1 and RadioButton3 lead to preset 0.
    struct Step {
        TRadioButton* TForm1::*button;
        int preset;
    };
    const std::vector<Step> steps{
        {&TForm1::RadioButton2, 3}, {&TForm1::RadioButton3, 0}, {&TForm1::RadioButton2, 3},
        {&TForm1::RadioButton1, 0}, {&TForm1::RadioButton3, 0},
    };
    ShowActive();
    TBitmap* const preview = &Preview();
    for (const Step& step : steps) {
        TRadioButton* button = (*form).*step.button;
        SCOPED_TRACE(button->objectName().toStdString());
        QTest::mouseClick(button, Qt::LeftButton, {}, {8, 8});
        EXPECT_TRUE(button->Checked());
        // The same TBitmap address before and after each click shows that a load copies into the
        // existing preview rather than replacing it.
        EXPECT_EQ(&Preview(), preview);
        ExpectSame(Snapshot(Preview()), Snapshot(Preset(step.preset)));
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, AReferenceTakenBeforeALoadIsStillThePreviewAfterIt) {
    // The pointer is taken before any load. It must still be the picture's graphic after each
    // load, including two loads of preset 4 in a row.
    TBitmap* held = form->TargetImage->Picture().Bitmap();
    for (int index : {3, 5, 1, 4, 4}) {  // the same preset twice in a row too
        form->LoadNextPicture(index);
        EXPECT_EQ(form->TargetImage->Picture().Graphic(), held);
        ExpectSame(Snapshot(*held), Snapshot(Preset(index)));
    }
}

TEST_F(WindowTest, ClickingTheSelectedRadioButtonLoadsNothing) {
    ShowActive();
    // Loads preset 2 directly, so the preview differs from the colour set's first preset. This
    // lets the test notice a reload caused by clicking RadioButton1.
    form->LoadNextPicture(2);  // where a write of the colour set leaves the preview
    const QImage before = form->TargetImage->grab().toImage();
    QTest::mouseClick(form->RadioButton1, Qt::LeftButton, {}, {8, 8});
    ExpectSame(Snapshot(Preview()), Snapshot(Preset(2)));
    // The widget's pixels must also be unchanged, not only the bitmap.
    EXPECT_TRUE(form->TargetImage->grab().toImage() == before);
    // A different button does load, showing preset 0.
    QTest::mouseClick(form->RadioButton3, Qt::LeftButton, {}, {8, 8});
    ExpectSame(Snapshot(Preview()), Snapshot(Preset(0)));
}

// Records each preset and the grab of its on-screen ImageN. Names start at Image1, hence index +
// 1. Ten rounds of all six loads and set switches follow, and afterwards each preset and its
// display must be unchanged, which shows a load only reads from the presets.
TEST_F(WindowTest, PresetsStayAsTheyWereAfterManyLoads) {
    std::vector<PresetSnapshot> before;
    std::vector<QImage> shownBefore;
    for (int index = 0; index < 6; ++index) {
        before.push_back(Snapshot(Preset(index)));
        shownBefore.push_back(
            qobject_cast<TImage*>(form->FindComponent(QString("Image%1").arg(index + 1)))
                ->grab()
                .toImage());
    }
    for (int round = 0; round < 10; ++round) {
        for (int index = 0; index < 6; ++index) {
            form->LoadNextPicture(index);
        }
        form->RadioButton2->SetChecked(true);
        form->RadioButton1->SetChecked(true);
    }
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        ExpectSame(Snapshot(Preset(index)), before[static_cast<std::size_t>(index)]);
        const QImage shown =
            qobject_cast<TImage*>(form->FindComponent(QString("Image%1").arg(index + 1)))
                ->grab()
                .toImage();
        EXPECT_TRUE(shown == shownBefore[static_cast<std::size_t>(index)]);
    }
}

TEST_F(WindowTest, ErrorInARadioButtonHandlerIsShownAndTheWindowStaysUsable) {
    ShowActive();
    // Under the new name the lookup of Image4 fails. The RadioButton2 handler then reports exactly
    // one error, captioned with the application's title, and the preview keeps preset 0.
    form->Image4->setObjectName("Missing");
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton, {}, {8, 8});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, Application->Title());
    EXPECT_EQ(errors[0].second, "No preset picture Image4.");
    ExpectSame(Snapshot(Preview()), Snapshot(Preset(0)));  // the load never happened

    form->Image4->setObjectName("Image4");
    // After the failed click, RadioButton3 is clicked before RadioButton2, so that RadioButton2
    // becomes a change of selection again. It then loads preset 3 without a new error.
    QTest::mouseClick(form->RadioButton3, Qt::LeftButton, {}, {8, 8});
    QTest::mouseClick(form->RadioButton2, Qt::LeftButton, {}, {8, 8});
    EXPECT_EQ(errors.size(), 1u);
    ExpectSame(Snapshot(Preview()), Snapshot(Preset(3)));
}

TEST_F(WindowTest, FailedFirstLoadEndsFormCreateBeforeTheCaption) {
    // Starts with RadioButton2 checked and Image1 renamed. The single error, the unchanged "Form1"
    // caption and RadioButton1 ending up checked show that FormCreate checks RadioButton1 before
    // the load that fails and stops before it sets the caption.
    form->RadioButton2->SetChecked(true);
    form->SetCaption("Form1");
    form->Image1->setObjectName("Missing");
    RunEventHandler([this](TObject* sender) { form->FormCreate(sender); }, form.get());
    EXPECT_EQ(errors, std::vector<Shown>({{Application->Title(), "No preset picture Image1."}}));
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_TRUE(form->RadioButton1->Checked());
}

}  // namespace
