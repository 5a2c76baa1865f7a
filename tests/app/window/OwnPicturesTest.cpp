// The user's own pictures in the window: dropped files and folders become
// the frames, checked before anything is written; a preset set chosen again
// replaces them.
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "WriteCommandFixture.h"
#include "app/inputs/OwnPictures.h"

namespace apptest {
namespace {

using testsupport::AviProbe;

// Adds helpers for making picture files from the presets, dropping them onto the window and
// checking a write made from them.
class OwnPicturesTest : public WriteCommandTest {
  protected:
    // Preset index saved as a PNG file of that name in the test's folder.
    QString SavePreset(int index, const std::string& name) {
        const std::string path = PathOf(name);
        // The preset at index is the control named Image plus one, so index 2 reads "Image3"; its
        // Picture property is loaded as an image path and saved as PNG whatever the given name's
        // suffix.
        auto* control = form->FindComponent(QStringLiteral("Image%1").arg(index + 1));
        EXPECT_TRUE(QImage(control->property("Picture").toString())
                        .save(QString::fromStdString(path), "PNG"));
        return QString::fromStdString(path);
    }

    // Drags names onto the window and drops them there, as a file manager does.
    bool Drop(const QStringList& names) {
        // Like a file manager: the enter event goes first, and when the window refuses it no drop
        // is sent and false is returned; true means the drop itself was accepted.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& name : names) {
            urls.append(QUrl::fromLocalFile(name));
        }
        data.setUrls(urls);
        const QPoint centre = form->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        return drop.isAccepted();
    }

    // May be null, so the tests check it before reading its text.
    QLabel* Note() const {
        return form->TargetImage->findChild<QLabel*>(QStringLiteral("OwnPicturesNote"));
    }
    bool NoSetChosen() const {
        return !form->RadioButton1->isChecked() && !form->RadioButton2->isChecked() &&
               !form->RadioButton3->isChecked();
    }
    // Writes with FFV1, which gives the frames back exactly, and expects presets.
    void ExpectWritten(const std::string& path, const std::vector<int>& presets) {
        // Exactly two windows are expected, the compression dialog and the result box; then each
        // decoded frame must match, byte for byte, preset presets[i] at 350 by 262.
        TypeFileName(QString::fromStdString(path));
        const auto seen = PressWrite(
            {ChooseCompressor(QStringLiteral("FFV1 Lossless")), PressKey(Qt::Key_Return)});
        ASSERT_EQ(seen.size(), 2u) << Describe(seen);
        ASSERT_EQ(seen[1].text.toStdString(), "File successfully saved to disk");
        const auto frames = AviProbe(path).DecodeFrames();
        ASSERT_EQ(frames.size(), presets.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(DifferingBytes(frames[i], PresetFrame(*form, presets[i], 350, 262)), 0)
                << "frame " << i;
        }
    }
};

// Preset 2 goes in as b.png and preset 0 as a.png, dropped in that order, so the frames must come
// out as presets 2 then 0, not sorted by name.
TEST_F(OwnPicturesTest, DroppedPicturesAreWrittenInTheOrderDropped) {
    const QString second = SavePreset(2, "b.png");
    const QString first = SavePreset(0, "a.png");

    ASSERT_TRUE(Drop({second, first}));

    EXPECT_EQ(form->OwnPictureCount(), 2);
    EXPECT_TRUE(NoSetChosen());
    ASSERT_NE(Note(), nullptr);
    EXPECT_TRUE(Note()->isVisible());
    EXPECT_EQ(Note()->text().toStdString(), "2 pictures of your own (frame choices: Ctrl+Shift+F)");
    EXPECT_TRUE(PreviewShows(2)) << "the preview shows the first picture dropped";
    ExpectWritten(PathOf("own.avi"), {2, 0});
}

// Natural order reads frame1, frame2, frame10, so the frames are presets 2, 1, 0; a plain byte
// order would put frame10 before frame2.
TEST_F(OwnPicturesTest, ADroppedFolderGivesItsPicturesInNaturalOrder) {
    QDir(QString::fromStdString(folder_.string())).mkdir(QStringLiteral("frames"));
    SavePreset(0, "frames/frame10.png");
    SavePreset(1, "frames/frame2.png");
    SavePreset(2, "frames/frame1.png");
    ASSERT_TRUE(Drop({QString::fromStdString(PathOf("frames"))}));
    EXPECT_EQ(form->OwnPictureCount(), 3);
    ExpectWritten(PathOf("folder.avi"), {2, 1, 0});
}

// notes.png has a picture's name but text content; the box names it in single quotes, and the
// whole drop is refused, so even the good picture is not taken and the first set stays chosen.
TEST_F(OwnPicturesTest, ANonPictureIsRefusedByNameAndChangesNothing) {
    const QString picture = SavePreset(0, "a.png");
    const std::string notes = PathOf("notes.png");
    WriteWholeFile(notes, "not a picture at all");

    ModalScript script({PressKey(Qt::Key_Return)});
    Drop({picture, QString::fromStdString(notes)});

    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_NE(script.Seen()[0].text.toStdString().find("'" + notes + "'"), std::string::npos)
        << script.Seen()[0].text.toStdString();
    EXPECT_EQ(form->OwnPictureCount(), 0);
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(PreviewShows(0));
}

// Clicking the second preset set empties the own pictures and hides the note.
TEST_F(OwnPicturesTest, ChoosingAPresetSetAgainReplacesThem) {
    ASSERT_TRUE(Drop({SavePreset(2, "a.png")}));
    Click(form->RadioButton2);
    EXPECT_EQ(form->OwnPictureCount(), 0);
    EXPECT_FALSE(Note()->isVisible());
    EXPECT_TRUE(PreviewShows(3));
}

// Ctrl+O on the window opens a dialog for several existing files; the picture's path is typed into
// its name field and confirmed with Enter.
TEST_F(OwnPicturesTest, CtrlOOpensTheDialogForSeveralPictures) {
    const QString picture = SavePreset(1, "a.png");
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    ModalScript script({[&](QDialog& window) {
        auto* dialog = qobject_cast<QFileDialog*>(&window);
        ASSERT_NE(dialog, nullptr) << window.windowTitle().toStdString();
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameField, nullptr);
        nameField->setText(picture);
        QTest::keyClick(nameField, Qt::Key_Return);
    }});
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);

    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].caption.toStdString(), "Open your own pictures");
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.png")) &&
                filters[0].contains(QStringLiteral("*.jpg")))
        << filters[0].toStdString();
    EXPECT_EQ(form->OwnPictureCount(), 1);
    EXPECT_TRUE(PreviewShows(1));
}

// The window orders a folder as the command line does, by the same code:
// numbers by value, the rest byte by byte (so capitals first, as in the C
// locale); names that are no pictures' stay out.
TEST_F(OwnPicturesTest, AFolderIsOrderedAsTheCommandLineOrdersIt) {
    // Empty files are enough here, as the list is built from names; notes.txt must be left out.
    // Traced: "Frame2.png" comes first because 'F' sorts before 'a'; then a.png; then frame1,
    // frame02b (number 2, then "b") and frame10, by the numbers' values.
    QDir(QString::fromStdString(folder_.string())).mkdir(QStringLiteral("mixed"));
    for (const char* name :
         {"frame10.png", "Frame2.png", "frame1.png", "frame02b.png", "a.png", "notes.txt"}) {
        WriteWholeFile(PathOf(std::string("mixed/") + name), "");
    }
    const PictureList pictures = OwnPicturesOf({QString::fromStdString(PathOf("mixed"))});
    QStringList names;
    for (std::size_t i = 0; i < pictures.Size(); ++i) {
        names.append(QFileInfo(pictures.At(i).path).fileName());
    }
    EXPECT_EQ(names.join(u' ').toStdString(),
              "Frame2.png a.png frame1.png frame02b.png frame10.png");
}

}  // namespace
}  // namespace apptest
