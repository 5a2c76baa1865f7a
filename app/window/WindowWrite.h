// One write from the window: the pictures on the frame path into the file
// named in the edit box, through the preview's bitmap, with the window's
// face (its progress dialog).
#pragma once

#include <QString>
#include <memory>

#include "app/frames/Clock.h"
#include "app/frames/FrameChoices.h"
#include "app/inputs/PictureList.h"
#include "app/inputs/Presets.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinTypes.h"

class QWidget;

struct WindowWriteEnd {
    enum class How {
        Saved,
        NotSaved,       // failed, with its reason, or cancelled, without one
        ProgramEnding,  // a termination signal: nobody is there to read a box
    };
    How how;
    QString reason;  // as shown: bytes of names that are no text escaped
};

// The presets of a set as pictures to write, as the command line's --set
// has them.
std::shared_ptr<const PictureList> PresetPictures(PresetSet set);

// Writes pictures into output (the name as typed) from preview, which shows
// each frame as it is written, as choices say; window owns the compression
// dialog and the progress dialog.
WindowWriteEnd WriteFromWindow(QWidget& window, HWND owner, TBitmap& preview,
                               std::shared_ptr<const PictureList> pictures,
                               const FrameChoices& choices, const QString& output,
                               const Clock& clock);
