// Focus and keys in the main window.
#include <QApplication>
#include <QtTest/QTest>
#include <vector>

#include "WindowFixture.h"

namespace {

// Once the window is active, the file name edit has the focus with all its text selected.
TEST_F(WindowTest, OnActivationTheFileNameHasTheFocusSelectedWhole) {
    ShowActive();
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_EQ(form->Edit1->selectedText(), "C:\\Test.AVI");
    EXPECT_EQ(form->Edit1->Text(), "C:\\Test.AVI");
}

// Only the checked radio button takes part in the Tab cycle, which runs Edit1, Button1,
// RadioButton3, Edit1.
TEST_F(WindowTest, TabVisitsFileNameButtonAndTheSelectedRadioButton) {
    ShowActive();
    form->RadioButton3->SetChecked(true);
    const std::vector<QWidget*> cycle{form->Button1, form->RadioButton3, form->Edit1,
                                      form->Button1};
    for (QWidget* expected : cycle) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    // Shift+Tab from the button goes back to the edit, and the whole text is selected again.
    QTest::keyClick(form->Button1, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_EQ(form->Edit1->selectedText(), "C:\\Test.AVI");  // entered by keyboard
}

// Arrows from the button move into the radio buttons and check each one, switching the preview.
// Down from RadioButton3 reaches the edit, and Left or Up from the button return to it.
TEST_F(WindowTest, ArrowKeysOnButtonsWalkAllFiveAndSwitchTheSet) {
    ShowActive();
    form->Button1->setFocus();
    struct Step {
        Qt::Key key;
        QWidget* focus;
        int preview;  // preset the preview holds afterwards
    };
    const std::vector<Step> steps{
        {Qt::Key_Right, form->RadioButton1, 0}, {Qt::Key_Down, form->RadioButton2, 3},
        {Qt::Key_Right, form->RadioButton3, 0}, {Qt::Key_Down, form->Edit1, 0},
        {Qt::Key_Down, form->Edit1, 0},  // inside the edit box arrows move the cursor
        {Qt::Key_Tab, form->Button1, 0},        {Qt::Key_Left, form->Edit1, 0},
        {Qt::Key_Tab, form->Button1, 0},        {Qt::Key_Up, form->Edit1, 0},
    };
    for (const Step& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        SCOPED_TRACE(step.focus->objectName().toStdString());
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
        // Only the preview's width is compared against the expected preset.
        EXPECT_EQ(Preview().Width(), Preset(step.preview).Width());
    }
    EXPECT_TRUE(form->RadioButton3->Checked());
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowTest, AltWChoosesTheGreyscaleSet) {
    ShowActive();
    // Alt+W follows the accelerator in "B&W Images", even though the focus starts in the edit.
    QTest::keyClick(form->Edit1, Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(form->RadioButton2->Checked());
    EXPECT_FALSE(form->RadioButton1->Checked());
    EXPECT_EQ(QApplication::focusWidget(), form->RadioButton2);
    // The greyscale preview is 384 by 288 at 8 bits per pixel.
    EXPECT_EQ(Preview().Width(), 384);
    EXPECT_EQ(Preview().Height(), 288);
    EXPECT_EQ(Preview().PixelFormat(), TPixelFormat::pf8bit);
    // No other caption carries an accelerator.
    for (Qt::Key key : {Qt::Key_C, Qt::Key_A, Qt::Key_I, Qt::Key_V}) {
        // Alt with any other letter must leave the greyscale choice in place.
        QTest::keyClick(form->RadioButton2, key, Qt::AltModifier);
        EXPECT_TRUE(form->RadioButton2->Checked()) << key;
    }
}

}  // namespace
