// The write command: the chosen set of presets, one per frame, into the AVI
// file named in the edit box, fed to the writer through the preview bitmap.
#include <QFile>

#include "Main.h"
#include "platform/vcl/Dialogs.h"
#include "writer/AviWriter_Single_Compressed.h"

void TForm1::WriteImagesToAvi() {
    const PresetRange set = RangeOf(ChosenSet());

    // Loaded before the open: the open takes the frame size from it.
    LoadNextPicture(set.first);
    Bitmaps.Clear();
    Bitmaps.Add(TargetImage->Picture().Bitmap());

    // The name exactly as typed, in the encoding file names use here.
    const std::string fileName = QFile::encodeName(Edit1->text()).toStdString();

    bool saved = false;
    if (OpenAviWriter(Handle(), fileName)) {
        // A refused frame raises out of the command and the application
        // shows it; a full disk has had its space back by then, and what
        // the writer still holds goes at its next open or at the end.
        for (int i = 0; i < set.count; ++i) {
            LoadNextPicture(set.first + i);
            AddAviFrame(i);
        }
        saved = CloseAviWriter();
    }
    ShowMessage(saved ? QStringLiteral("File successfully saved to disk")
                      : QStringLiteral("File Save terminated with error"));
}
