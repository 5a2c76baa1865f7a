// The frame choices in the window: the dialog reached without moving any of
// the window's controls (Ctrl+Shift+F, from the name field that has the
// focus, or the preview's context menu); OK applies, Cancel keeps; the note
// over the user's own pictures says whether choices apply to them.
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <tuple>

#include "SameFrameChoices.h"
#include "WriteCommandFixture.h"

namespace apptest {
namespace {

class FrameChoicesTest : public WriteCommandTest {
  protected:
    QLabel* Note() const {
        return form->TargetImage->findChild<QLabel*>(QStringLiteral("OwnPicturesNote"));
    }
    QString SavedPreset(int index, const std::string& name) {
        const QString path = QString::fromStdString(PathOf(name));
        EXPECT_TRUE(ImageOfBitmap(Preset(index)).save(path, "PNG"));
        return path;
    }
    // The preview holds preset index's pixels, whatever its pixel format.
    bool Shows(int index) const {
        const QImage shown = ImageOfBitmap(Preview());
        const QImage preset = ImageOfBitmap(Preset(index));
        return shown.size() == preset.size() && MeanDifference(shown, preset) == 0;
    }
    // The pictures' names in the order the window will write them.
    std::string Order() const {
        std::string names;
        for (std::size_t i = 0; i < form->OwnPictures()->Size(); ++i) {
            names += QFileInfo(form->OwnPictures()->At(i).path).fileName().toStdString() + ' ';
        }
        return names;
    }
};

// Records the dialog and leaves it with Escape.
Step SeeAndCancel(QDialog*& seen) {
    return [&seen](QDialog& window) {
        seen = &window;
        PressKey(Qt::Key_Escape)(window);
    };
}

TEST_F(FrameChoicesTest, CtrlShiftFOpensTheDialogFromTheNameField) {
    ASSERT_EQ(QApplication::focusWidget(), form->Edit1);
    QDialog* dialog = nullptr;
    ModalScript script({SeeAndCancel(dialog)});
    QTest::keyClick(form->Edit1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);

    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].caption.toStdString(), "Frame Choices");
    EXPECT_EQ(script.Seen()[0].owner, form.get());
    EXPECT_NE(script.Seen()[0].modality, Qt::NonModal);
    EXPECT_EQ(form->Edit1->text().toStdString(), "C:\\Test.AVI") << "the field took the keys";
}

// The menu of the preview, and of the note lying over it, offers the dialog.
TEST_F(FrameChoicesTest, ThePreviewsContextMenuOpensTheDialog) {
    form->ChooseOwnPictures({SavedPreset(1, "a.png")});
    ASSERT_TRUE(Note()->isVisible());
    for (QWidget* target :
         {static_cast<QWidget*>(form->TargetImage), static_cast<QWidget*>(Note())}) {
        SCOPED_TRACE(target->objectName().toStdString());
        QStringList offered;
        // The menu runs its own loop; a timer picks its first entry by keyboard.
        QTimer menuWatch;
        QObject::connect(&menuWatch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            menuWatch.stop();
            for (const QAction* action : menu->actions()) {
                offered.append(action->text());
            }
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        menuWatch.start(10);
        QDialog* dialog = nullptr;
        ModalScript script({SeeAndCancel(dialog)});
        const QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);

        EXPECT_EQ(offered.join(u'|').toStdString(), "Frame choices...");
        ASSERT_EQ(script.Seen().size(), 1u);
        EXPECT_EQ(script.Seen()[0].caption.toStdString(), "Frame Choices");
    }
}

struct Leaving {
    const char* name;
    Qt::Key key;
    bool applies;
};

void PrintTo(const Leaving& c, std::ostream* out) {
    *out << c.name;
}

class FrameChoicesLeavingTest : public FrameChoicesTest,
                                public ::testing::WithParamInterface<Leaving> {};

TEST_P(FrameChoicesLeavingTest, OkAppliesWhatTheDialogShowsAndCancelKeepsWhatWas) {
    const Leaving& c = GetParam();
    FrameChoices before;
    before.order = PictureOrder::Time;
    form->SetOwnPictureChoices(before);
    ModalScript script({[&](QDialog& window) {
        QTest::keyClick(window.focusWidget(), Qt::Key_I, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // pad
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("song.wav"));
        QTest::keyClick(QApplication::focusWidget(), c.key);
    }});
    QTest::keyClick(form->Edit1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(script.Seen().size(), 1u);

    FrameChoices expected = before;
    if (c.applies) {
        expected.fit = FrameFit::Pad;
        expected.sound.FileName = "song.wav";
    }
    EXPECT_TRUE(SameChoices(form->OwnPictureChoices(), expected));
}

INSTANTIATE_TEST_SUITE_P(Keys, FrameChoicesLeavingTest,
                         ::testing::Values(Leaving{"Return", Qt::Key_Return, true},
                                           Leaving{"Escape", Qt::Key_Escape, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pictures already chosen follow a new order at once, and the preview
// shows the new first one; back to the name's order they are as dropped.
TEST_F(FrameChoicesTest, ANewOrderOrdersTheChosenPicturesAgain) {
    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0));
    QStringList dropped;
    for (const auto& [index, name, minutes] :
         {std::tuple{0, "a.png", 20}, std::tuple{3, "b.png", 10}, std::tuple{5, "c.png", 30}}) {
        dropped.append(SavedPreset(index, name));
        QFile file(dropped.back());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(noon.addSecs(60 * minutes), QFileDevice::FileModificationTime));
    }
    form->ChooseOwnPictures({dropped[2], dropped[0], dropped[1]});
    EXPECT_EQ(Order(), "c.png a.png b.png ");

    FrameChoices byTime;
    byTime.order = PictureOrder::Time;
    form->SetOwnPictureChoices(byTime);
    EXPECT_EQ(Order(), "b.png a.png c.png ");
    EXPECT_TRUE(Shows(3));

    form->SetOwnPictureChoices(FrameChoices{});
    EXPECT_EQ(Order(), "c.png a.png b.png ");
    EXPECT_TRUE(Shows(5));
}

TEST_F(FrameChoicesTest, TheNoteSaysWhetherChoicesApplyToThePictures) {
    form->ChooseOwnPictures({SavedPreset(1, "a.png"), SavedPreset(2, "b.png")});
    EXPECT_EQ(Note()->text().toStdString(), "2 pictures of your own (frame choices: Ctrl+Shift+F)");
    FrameChoices padded;
    padded.fit = FrameFit::Pad;
    form->SetOwnPictureChoices(padded);
    EXPECT_EQ(Note()->text().toStdString(),
              "2 pictures of your own, with your frame choices (Ctrl+Shift+F)");
    form->SetOwnPictureChoices(FrameChoices{});
    EXPECT_EQ(Note()->text().toStdString(), "2 pictures of your own (frame choices: Ctrl+Shift+F)");
}

}  // namespace
}  // namespace apptest
