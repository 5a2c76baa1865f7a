// The "Frame Choices" dialog by keyboard alone: every control reached by its
// accelerator and by Tab in the order it shows, Return accepting and Escape
// cancelling, the controls showing the choices they opened on and giving
// them back, and the file and colour dialogs behind its buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <map>
#include <string>
#include <vector>

#include "ModalScript.h"
#include "SameFrameChoices.h"
#include "app/window/FrameChoicesDialog.h"

namespace apptest {
namespace {

class FrameChoicesDialogTest : public ::testing::Test {
  protected:
    void Open(const FrameChoices& choices) {
        dialog_ = std::make_unique<FrameChoicesDialog>(choices, nullptr);
        dialog_->show();
        dialog_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : dialog_.get(), key, modifiers);
    }
    void Alt(Qt::Key key) { Press(key, Qt::AltModifier); }
    // Alt+key on a button clicks it as a person's click would, once its
    // pressed look has shown: waits until it has been clicked.
    void AltClick(Qt::Key key, const char* button) {
        bool clicked = false;
        const QMetaObject::Connection seen = QObject::connect(
            &Find<QAbstractButton>(button), &QAbstractButton::clicked, [&] { clicked = true; });
        Alt(key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; })) << button << " was not clicked";
        QObject::disconnect(seen);
    }
    template <typename Control>
    Control& Find(const char* name) {
        auto* control = dialog_->findChild<Control*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    QString FocusName() const {
        QWidget* focus = QApplication::focusWidget();
        if (auto* button = qobject_cast<QPushButton*>(focus);
            button != nullptr && button->objectName().isEmpty()) {
            return button->text().remove(u'&');  // a standard button
        }
        return focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
    }
    QPushButton& Ok() { return *Find<QDialogButtonBox>("buttons").button(QDialogButtonBox::Ok); }

    std::unique_ptr<FrameChoicesDialog> dialog_;
};

struct Shown {
    const char* name;
    FrameChoices (*choices)();
};

void PrintTo(const Shown& c, std::ostream* out) {
    *out << c.name;
}

class FrameChoicesShownTest : public FrameChoicesDialogTest,
                              public ::testing::WithParamInterface<Shown> {};

TEST_P(FrameChoicesShownTest, TheControlsShowTheChoicesAndGiveThemBack) {
    const FrameChoices choices = GetParam().choices();
    const FrameChoicesDialog dialog(choices, nullptr);
    EXPECT_TRUE(SameChoices(dialog.Chosen(), choices));
}

INSTANTIATE_TEST_SUITE_P(Choices, FrameChoicesShownTest,
                         ::testing::Values(Shown{"Defaults", [] { return FrameChoices{}; }},
                                           Shown{"EveryField", EveryFieldChosen},
                                           Shown{"WidthAlone",
                                                 [] {
                                                     FrameChoices c;
                                                     c.size = QSize(1280, 0);
                                                     c.fit = FrameFit::Scale;
                                                     c.order = PictureOrder::Exif;
                                                     return c;
                                                 }},
                                           Shown{"HeightAlone",
                                                 [] {
                                                     FrameChoices c;
                                                     c.size = QSize(0, 720);
                                                     c.background = qRgb(255, 255, 255);
                                                     c.sound.OffsetSeconds = 3.5;
                                                     return c;
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

// With every control enabled, Tab walks them as they show, top to bottom,
// then the buttons left to right, and comes back to the first.
TEST_F(FrameChoicesDialogTest, TabVisitsEveryControlInTheOrderItShows) {
    Open(EveryFieldChosen());
    std::vector<QString> order{QStringLiteral("sizeKind")};
    for (int i = 0; i < 19; ++i) {
        Press(Qt::Key_Tab);
        order.push_back(FocusName());
    }
    QStringList seen(order.begin(), order.end());
    EXPECT_EQ(seen.join(u' ').toStdString(),
              "sizeKind frameWidth frameHeight fit timed secondsPerPicture coloured pickColour "
              "colourName autoRotate order soundFile chooseSoundFile coding soundLength "
              "soundOffset Restore Defaults OK Cancel sizeKind");
}

// Each accelerator is the dialog's only one of its letter, and reaches its
// control: a check box is toggled as well.
TEST_F(FrameChoicesDialogTest, EveryAcceleratorReachesItsControl) {
    Open(EveryFieldChosen());
    std::map<QChar, QString> letters;
    for (QWidget* w : dialog_->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
        }
        const qsizetype mark = text.indexOf(u'&');
        if (mark >= 0 && mark + 1 < text.size()) {
            const QChar letter = text[mark + 1].toLower();
            EXPECT_TRUE(letters.emplace(letter, text).second)
                << "Alt+" << QString(letter).toStdString() << ": " << text.toStdString() << " and "
                << letters[letter].toStdString();
        }
    }
    struct Reach {
        Qt::Key key;
        const char* focus;
    };
    for (const Reach& reach :
         {Reach{Qt::Key_Z, "sizeKind"}, Reach{Qt::Key_I, "fit"}, Reach{Qt::Key_O, "order"},
          Reach{Qt::Key_S, "soundFile"}, Reach{Qt::Key_C, "coding"},
          Reach{Qt::Key_L, "soundLength"}, Reach{Qt::Key_E, "soundOffset"}}) {
        Alt(reach.key);
        EXPECT_EQ(FocusName().toStdString(), reach.focus);
    }
    for (const Reach& reach : {Reach{Qt::Key_F, "timed"}, Reach{Qt::Key_B, "coloured"},
                               Reach{Qt::Key_T, "autoRotate"}}) {
        auto& box = Find<QCheckBox>(reach.focus);
        const bool was = box.isChecked();
        AltClick(reach.key, reach.focus);
        EXPECT_EQ(FocusName().toStdString(), reach.focus);
        EXPECT_NE(box.isChecked(), was) << reach.focus;
    }
}

struct Ending {
    const char* name;
    Qt::Key reach;  // with Alt: where the focus goes first
    int tabs;       // Tab presses after that
    Qt::Key key;
    int result;
};

void PrintTo(const Ending& c, std::ostream* out) {
    *out << c.name;
}

class FrameChoicesEndingTest : public FrameChoicesDialogTest,
                               public ::testing::WithParamInterface<Ending> {};

// Return presses the focused push button, and OK from anywhere else.
TEST_P(FrameChoicesEndingTest, ReturnAcceptsAndEscapeCancels) {
    const Ending& c = GetParam();
    Open(EveryFieldChosen());
    Alt(c.reach);
    for (int i = 0; i < c.tabs; ++i) {
        Press(Qt::Key_Tab);
    }
    Press(c.key);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FrameChoicesEndingTest,
    ::testing::Values(Ending{"ReturnInANumber", Qt::Key_E, 0, Qt::Key_Return, QDialog::Accepted},
                      Ending{"ReturnInTheFileName", Qt::Key_S, 0, Qt::Key_Enter, QDialog::Accepted},
                      Ending{"ReturnOnCancel", Qt::Key_E, 3, Qt::Key_Return, QDialog::Rejected},
                      Ending{"EscapeInAList", Qt::Key_Z, 0, Qt::Key_Escape, QDialog::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

// A size of the user's own scales the pictures into it, as the command
// line's --size does, unless the user chose the fit.
TEST_F(FrameChoicesDialogTest, ChoosingASizeScalesThePicturesUnlessAFitWasChosen) {
    Open(FrameChoices{});
    Alt(Qt::Key_Z);
    Press(Qt::Key_Down);
    EXPECT_EQ(dialog_->Chosen().size, QSize(640, 480));
    EXPECT_EQ(dialog_->Chosen().fit, FrameFit::Scale);

    Open(FrameChoices{});
    Alt(Qt::Key_I);
    Press(Qt::Key_Down);  // pad
    Alt(Qt::Key_Z);
    Press(Qt::Key_End);  // the height alone
    Press(Qt::Key_Tab);  // past the greyed width to the height
    EXPECT_EQ(FocusName().toStdString(), "frameHeight");
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("720"));
    EXPECT_EQ(dialog_->Chosen().size, QSize(0, 720));
    EXPECT_EQ(dialog_->Chosen().fit, FrameFit::Pad);
}

TEST_F(FrameChoicesDialogTest, ABackgroundIsANameOrHexAndOkWaitsForOneThatReads) {
    Open(FrameChoices{});
    AltClick(Qt::Key_B, "coloured");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName().toStdString(), "colourName");
    struct Typed {
        const char* text;
        bool reads;
        QRgb colour;
    };
    for (const Typed& typed :
         {Typed{"sunset", false, 0}, Typed{"#ff8000", true, 0xff8000}, Typed{"#ff80", false, 0},
          Typed{"teal", true, 0x008080}, Typed{"#80ff8000", false, 0},
          Typed{"transparent", false, 0}, Typed{"#abc", true, 0xaabbcc}}) {
        Press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(typed.text));
        EXPECT_EQ(Ok().isEnabled(), typed.reads) << typed.text;
        if (typed.reads) {
            ASSERT_TRUE(dialog_->Chosen().background.has_value());
            EXPECT_EQ(*dialog_->Chosen().background & 0xffffff, typed.colour) << typed.text;
        }
    }
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("sunset"));
    AltClick(Qt::Key_B, "coloured");  // no background: what is typed there no longer counts
    EXPECT_TRUE(Ok().isEnabled());
    EXPECT_FALSE(dialog_->Chosen().background.has_value());
}

TEST_F(FrameChoicesDialogTest, PickOpensTheColourDialogOnTheColourShown) {
    FrameChoices choices;
    choices.background = qRgb(0x12, 0x34, 0x56);
    Open(choices);
    QColor opened;
    ModalScript script({[&](QDialog& window) {
        auto* colours = qobject_cast<QColorDialog*>(&window);
        ASSERT_NE(colours, nullptr) << window.windowTitle().toStdString();
        opened = colours->currentColor();
        colours->setCurrentColor(QColor(0x33, 0x66, 0x99));
        colours->accept();
    }});
    // Space clicks the focused button as it is let go; Alt+K would click it
    // a moment later, with this dialog still the one showing.
    Find<QPushButton>("pickColour").setFocus();
    Press(Qt::Key_Space);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(opened.name().toStdString(), "#123456");
    EXPECT_EQ(Find<QLineEdit>("colourName").text().toStdString(), "#336699");
    EXPECT_EQ(*dialog_->Chosen().background & 0xffffff, 0x336699u);
}

// The soundtrack's settings count only with a sound file, and are greyed
// until one is named.
TEST_F(FrameChoicesDialogTest, ChooseOpensTheFileDialogForTheSoundFile) {
    const QTemporaryDir folder;
    const QString sound = folder.filePath(QStringLiteral("song.wav"));
    QFile(sound).open(QIODevice::WriteOnly);
    Open(FrameChoices{});
    EXPECT_FALSE(Find<QComboBox>("coding").isEnabled());
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    ModalScript script({[&](QDialog& window) {
        auto* files = qobject_cast<QFileDialog*>(&window);
        ASSERT_NE(files, nullptr) << window.windowTitle().toStdString();
        mode = files->fileMode();
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(sound);
        QTest::keyClick(name, Qt::Key_Return);
    }});
    Alt(Qt::Key_S);
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName().toStdString(), "chooseSoundFile");
    Press(Qt::Key_Space);

    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].caption.toStdString(), "Choose the soundtrack");
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(dialog_->Chosen().sound.FileName, sound.toStdString());
    EXPECT_TRUE(Find<QComboBox>("coding").isEnabled());
    // Where the keys go once the dialog is active again.
    EXPECT_EQ(dialog_->focusWidget(), &Find<QLineEdit>("soundFile"));
}

TEST_F(FrameChoicesDialogTest, RestoreDefaultsShowsTheDefaultsAndStaysOpen) {
    Open(EveryFieldChosen());
    bool clicked = false;
    QObject::connect(Find<QDialogButtonBox>("buttons").button(QDialogButtonBox::RestoreDefaults),
                     &QPushButton::clicked, [&] { clicked = true; });
    Alt(Qt::Key_R);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked; }));
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(SameChoices(dialog_->Chosen(), FrameChoices{}));
    // The fit follows a size again once the defaults are back.
    Alt(Qt::Key_Z);
    Press(Qt::Key_Down);
    EXPECT_EQ(dialog_->Chosen().fit, FrameFit::Scale);
}

}  // namespace
}  // namespace apptest
