// The frames of a write the window has opened, with a progress dialog for
// the long ones: it appears once a write has taken about half a second and
// frames remain (the presets' few frames finish before that and look as
// they always did), says how many frames are done of how many and about how
// long the rest takes, and has a Cancel button. Between frames the window
// gets its events, so it repaints; the user's input waits until the dialog,
// which is modal, is up. A cancel, a window closed, or SIGTERM, SIGINT or
// SIGHUP ends the write before the next frame; its unfinished file is
// dropped at once and an earlier file of that name stays.
#pragma once

#include <functional>

class QWidget;

enum class FramesEnd {
    Saved,        // every frame written and the file completed
    NotSaved,     // the file could not be completed: the writer says why
    Cancelled,    // the user's own choice: nothing to explain
    Interrupted,  // a termination signal: the program is ending
};

// Writes frames 0 to count - 1 after loading each with load(index), then
// closes the writer. A frame the writer refuses raises, as AddAviFrame does.
FramesEnd WriteFramesWithProgress(QWidget& owner, int count, const std::function<void(int)>& load);
