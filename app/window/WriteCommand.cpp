// The write command: the chosen set of presets, or the user's own pictures,
// one per frame, into the AVI file named in the edit box, fed to the writer
// through the preview bitmap.
#include <QFile>
#include <QScopedValueRollback>

#include "FramesWithProgress.h"
#include "Main.h"
#include "ResultBox.h"
#include "app/inputs/OwnPictures.h"
#include "app/names/LocalNames.h"
#include "writer/AviWriter_Single_Compressed.h"

void TForm1::WriteImagesToAvi() {
    // Between two frames the window takes its events: a second press that
    // slipped through then must not start a write inside this one.
    if (writing_) {
        return;
    }
    const QScopedValueRollback<bool> busy(writing_, true);
    if (!ownPictures_.empty()) {
        // Checked again: the files may have changed since they were chosen.
        // The first picture fixes the frame size; later ones of another size
        // are drawn at its top-left corner.
        CheckOwnPictures(ownPictures_);
        ShowOwnPicture(0);
        WriteFrames(OwnPictureCount(), [this](int i) {
            if (i > 0) {
                ShowOwnPicture(i);
            }
        });
        return;
    }
    const PresetRange set = RangeOf(ChosenSet());
    // Loaded before the open: the open takes the frame size from it.
    LoadNextPicture(set.first);
    WriteFrames(set.count, [this, &set](int i) { LoadNextPicture(set.first + i); });
}

void TForm1::WriteFrames(int count, const std::function<void(int)>& load) {
    Bitmaps.Clear();
    Bitmaps.Add(TargetImage->Picture().Bitmap());

    // The name exactly as typed, in the encoding file names use here.
    const std::string fileName = QFile::encodeName(Edit1->text()).toStdString();

    FramesEnd end = FramesEnd::NotSaved;
    if (OpenAviWriter(Handle(), fileName)) {
        // A refused frame raises out of the command and the application
        // shows it; a full disk has had its space back by then, and what
        // the writer still holds goes at its next open or at the end.
        end = WriteFramesWithProgress(*this, count, load);
    }
    if (end == FramesEnd::Interrupted) {
        return;  // the program is ending: no one is there to read a box
    }
    KeepSettings();
    // A cancel has no reason, and the writer has none to give.
    ShowWriteResult(end == FramesEnd::Saved, ShownName(NameFromBytes(AviWriterFailureReason())));
}
