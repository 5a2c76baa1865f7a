/*
 * Drives SampleForm's controls the way a user and code would: radio buttons, Tab and arrow-key
 * focus, accelerators, edit selection on entry, and errors that leave handlers. The fixture swaps
 * Application's error box for a lambda that records caption and text in boxes, then passes an
 * empty function in TearDown so later tests get the standard box back. ShowActive shows and
 * activates a form and waits for activation before mouse and key events are sent.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>
#include <utility>
#include <vector>

#include "ModalBox.h"
#include "QtPrinters.h"
#include "SampleForm.h"
#include "platform/vcl/Exceptions.h"

namespace {

using Shown = std::pair<QString, QString>;  // caption, text

class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda captures this, which is why TearDown must clear it before the fixture and
        // boxes go away.
        Application->SetErrorBox([this](const QString& caption, const QString& text) {
            boxes.emplace_back(caption, text);
        });
    }
    void TearDown() override { Application->SetErrorBox({}); }

    static void ShowActive(QWidget& window) {
        window.show();
        window.activateWindow();
        // An ASSERT inside a helper returns only from the helper, not from the test that called
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    std::vector<Shown> boxes;
};

// Each call string is the button's name followed by the checked states of first, second and third
// after the change, so 100 means only first is selected.
TEST_F(ControlsTest, RadioButtonRunsOnClickOnceWhenSelectedByCode) {
    SampleForm form;
    form.first->SetChecked(true);
    form.first->SetChecked(true);  // already selected: nothing
    form.second->SetChecked(true);
    // The siblings are already cleared when the handler runs.
    EXPECT_EQ(form.calls, QStringList({"RadioButton1 100", "RadioButton2 010"}));
}

TEST_F(ControlsTest, RadioButtonRunsOnClickOnMouseSelectionOnly) {
    SampleForm form;
    ShowActive(form);
    // Clicks on the indicator: a radio button takes clicks only on its
    // indicator and caption, not on the rest of its rectangle.
    const QPoint indicator(8, 8);
    // (8, 8) lies on the indicator; each click there selects the button.
    QTest::mouseClick(form.second, Qt::LeftButton, {}, indicator);
    // Clicking the button that is already selected runs no handler, so only two calls are
    // recorded.
    QTest::mouseClick(form.second, Qt::LeftButton, {}, indicator);  // the selected one
    QTest::mouseClick(form.third, Qt::LeftButton, {}, indicator);
    EXPECT_EQ(form.calls, QStringList({"RadioButton2 010", "RadioButton3 001"}));
    EXPECT_TRUE(form.third->Checked());
}

// Tab order is edit, button, the selected radio button if there is one, then back to edit.
TEST_F(ControlsTest, OnlyTheSelectedRadioButtonIsATabStop) {
    SampleForm form;
    ShowActive(form);
    form.edit->setFocus();
    QTest::keyClick(form.edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.button);
    QTest::keyClick(form.button, Qt::Key_Tab);  // no radio button selected yet
    EXPECT_EQ(QApplication::focusWidget(), form.edit);

    form.second->SetChecked(true);
    // Cleared after the selection, so the empty check at the end shows that moving focus onto
    // second runs no handler.
    form.calls.clear();
    const std::vector<QWidget*> forward{form.button, form.second, form.edit};
    for (QWidget* expected : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    QTest::keyClick(form.edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.second);
    EXPECT_TRUE(form.calls.isEmpty());
}

// Arrow keys move through button, first, second, third and edit in order and wrap. Each radio
// button reached is selected unless it is already selected.
TEST_F(ControlsTest, ArrowKeysWalkAllControlsAndSelectRadioButtons) {
    SampleForm form;
    ShowActive(form);
    form.first->SetChecked(true);
    form.calls.clear();
    form.button->setFocus();

    struct Step {
        Qt::Key key;
        QWidget* focus;
    };
    const std::vector<Step> steps{
        {Qt::Key_Right, form.first},  // selected already: no handler
        {Qt::Key_Down, form.second},  // not a tab stop, reached all the same
        {Qt::Key_Right, form.third}, {Qt::Key_Down, form.edit},  // wraps
        {Qt::Key_Right, form.edit},                              // in the edit box the cursor moves
        {Qt::Key_Tab, form.button},  {Qt::Key_Left, form.edit}, {Qt::Key_Tab, form.button},
        {Qt::Key_Down, form.first},  {Qt::Key_Up, form.button},
    };
    for (const Step& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.focus)
            << step.focus->objectName().toStdString();
    }
    // The Down from button at the end reaches first after third had been selected, which records
    // the third call.
    EXPECT_EQ(form.calls,
              QStringList({"RadioButton2 010", "RadioButton3 001", "RadioButton1 100"}));
}

TEST_F(ControlsTest, AcceleratorFocusesAndSelectsItsRadioButton) {
    SampleForm form;
    ShowActive(form);
    form.first->SetChecked(true);
    form.edit->setFocus();
    form.calls.clear();
    // Alt+S is second's accelerator: it both focuses and selects second, running the handler once.
    QTest::keyClick(form.edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(form.second->Checked());
    EXPECT_EQ(QApplication::focusWidget(), form.second);
    EXPECT_EQ(form.calls, QStringList({"RadioButton2 010"}));
}

// Entering by Backtab or by code selects the whole text, while a mouse click leaves nothing
// selected. After Home and Right the cursor is at 1.
TEST_F(ControlsTest, EditSelectsItsTextWhenEnteredOtherThanByMouse) {
    SampleForm form;
    ShowActive(form);
    form.button->setFocus();
    QTest::keyClick(form.button, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), form.edit);
    EXPECT_EQ(form.edit->selectedText(), "some text");

    // Focus given by code, which Qt's own edit box does not select on.
    form.button->setFocus();
    form.edit->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(form.edit->selectedText(), "some text");

    form.button->setFocus();
    QTest::mouseClick(form.edit, Qt::LeftButton, {}, {20, 10});
    ASSERT_EQ(QApplication::focusWidget(), form.edit);
    EXPECT_EQ(form.edit->selectedText(), "");

    QTest::keyClick(form.edit, Qt::Key_Home);
    QTest::keyClick(form.edit, Qt::Key_Right);
    EXPECT_EQ(form.edit->cursorPosition(), 1);
}

TEST_F(ControlsTest, ButtonIsNeitherDefaultNorCancel) {
    SampleForm form;
    ShowActive(form);
    form.edit->setFocus();
    // None of Return, Enter or Escape in the edit presses the button; only Space on the focused
    // button does.
    QTest::keyClick(form.edit, Qt::Key_Return);
    QTest::keyClick(form.edit, Qt::Key_Enter);
    QTest::keyClick(form.edit, Qt::Key_Escape);
    EXPECT_TRUE(form.calls.isEmpty());
    form.button->setFocus();
    QTest::keyClick(form.button, Qt::Key_Space);
    EXPECT_EQ(form.calls, QStringList({"Button1"}));
}

TEST_F(ControlsTest, ErrorLeavingAHandlerIsShownAndTheFormRunsOn) {
    SampleForm form;
    ShowActive(form);
    form.buttonError = "Disk full";
    QTest::mouseClick(form.button, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    // A period is added to the message, and the caption is the application title.
    EXPECT_EQ(boxes[0], Shown(Application->Title(), "Disk full."));

    form.buttonError.clear();
    // After the error the form still handles clicks and selections, and no second box appears.
    QTest::mouseClick(form.button, Qt::LeftButton);
    form.third->SetChecked(true);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form.calls, QStringList({"Button1", "Button1", "RadioButton3 001"}));
}

TEST_F(ControlsTest, ErrorInOnCreateEndsItThereAndCreationGoesOn) {
    SampleDescription description;
    description.onCreate = [](SampleForm& form) {
        form.first->SetChecked(true);
        // The throw ends onCreate, so the caption stays empty. The selection made before it stands
        // and construction still finishes.
        throw Exception("Cannot load");
        form.SetCaption("not reached");
    };
    SampleForm form(description);
    EXPECT_EQ(boxes, std::vector<Shown>({{Application->Title(), "Cannot load."}}));
    EXPECT_TRUE(form.first->Checked());
    EXPECT_EQ(form.Caption(), "");
    EXPECT_EQ(form.calls, QStringList({"RadioButton1 100"}));
}

TEST_F(ControlsTest, ErrorOfAHandlerRunByCodeReachesTheCodeThatSelected) {
    SampleDescription description;
    description.onCreate = [](SampleForm& form) {
        form.radioError = "No picture";
        // Selecting by code inside onCreate runs the handler, and its error comes out of
        // SetChecked, ending onCreate. It is shown once, as the box records.
        form.second->SetChecked(true);  // its handler fails: OnCreate ends here
        form.SetCaption("not reached");
    };
    SampleForm form(description);
    EXPECT_EQ(boxes, std::vector<Shown>({{Application->Title(), "No picture."}}));
    EXPECT_TRUE(form.second->Checked());
    EXPECT_EQ(form.Caption(), "");

    // Outside creation, the handler's error reaches the caller of SetChecked instead of a box, and
    // the selection has already been made.
    EXPECT_THROW(form.first->SetChecked(true), Exception);
    EXPECT_TRUE(form.first->Checked());
    form.radioError.clear();
    form.third->SetChecked(true);  // nothing left over from the last error
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ControlsTest, FindComponentTakesTheFirstNameIgnoringCase) {
    SampleForm form;
    // A second edit named EDIT1 is added after form.edit, yet every spelling of Edit1 still finds
    // form.edit. A partial name or an empty name finds nothing.
    auto* later = new TEdit(&form);
    later->setObjectName("EDIT1");
    const std::vector<std::pair<QString, QObject*>> cases{
        {"Edit1", form.edit},   {"edit1", form.edit},         {"EDIT1", form.edit},
        {"label1", form.label}, {"radiobutton3", form.third}, {"Edit", nullptr},
        {"", nullptr},
    };
    for (const auto& [name, component] : cases) {
        EXPECT_EQ(form.FindComponent(name), component) << name.toStdString();
    }
}

TEST_F(ControlsTest, StandardErrorBoxShowsIconCaptionTextAndOneOkButton) {
    // An empty function puts back the standard error box, which this test inspects.
    Application->SetErrorBox({});
    bool seen = false;
    WhenModalShown([&seen](QWidget& widget) {
        auto* box = qobject_cast<QMessageBox*>(&widget);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowTitle(), Application->Title());
        EXPECT_EQ(box->text(), "Failed to add frame to AVI. Err=80044065.");
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_TRUE(box->isModal());
    });
    // The handler throws with a null sender; the box's text shows the message with a period added.
    RunEventHandler([](TObject*) { throw Exception("Failed to add frame to AVI. Err=80044065"); },
                    nullptr);
    EXPECT_TRUE(seen);
}

}  // namespace
