// The write command: the chosen set of presets, or the user's own pictures,
// one per frame, on the frame path into the AVI file named in the edit box,
// fed to the writer through the preview bitmap.
#include <QScopedValueRollback>

#include "Main.h"
#include "ResultBox.h"
#include "WindowFace.h"
#include "app/frames/FrameWrite.h"
#include "app/frames/Interruption.h"
#include "app/frames/WriteFailure.h"
#include "app/names/LocalNames.h"

namespace {

std::shared_ptr<const PictureList> PresetPictures(PresetSet set) {
    auto pictures = std::make_shared<PictureList>();
    for (const QString& resource : PresetSetResources(set)) {
        pictures->AddEmbedded(resource);
    }
    return pictures;
}

}  // namespace

void TForm1::WriteImagesToAvi() {
    // Between two frames the window takes its events: a second press that
    // slipped through then must not start a write inside this one.
    if (writing_) {
        return;
    }
    const QScopedValueRollback<bool> busy(writing_, true);
    FrameJob job;
    // The pictures are checked again as they are written: the files may
    // have changed since they were chosen. The first picture fixes the
    // frame size; later ones of another size are drawn at its top-left
    // corner.
    job.pictures = ownPictures_ ? ownPictures_ : PresetPictures(ChosenSet());
    // The name exactly as typed.
    job.output = Edit1->text();
    job.clock = writeClock_;
    WindowFace face(*this, *writeClock_);
    bool saved = false;
    QString reason;
    try {
        WriteFrames(job, *TargetImage->Picture().Bitmap(), Handle(), face);
        saved = true;
    } catch (const Interrupted&) {
        return;  // the program is ending: no one is there to read a box
    } catch (const WriteFailure& failure) {
        reason = failure.reason;
    } catch (const WriteCancelled&) {
        // The person's own choice: no reason to give.
    }
    KeepSettings();
    ShowWriteResult(saved, ShownName(reason));
}
