/*
 * Builds a FrameJob from the window's pictures, choices, output name and clock, and runs
 * WriteFrames with a WindowFace as its progress face. Each way the write ends becomes a
 * WindowWriteEnd: Saved, NotSaved with a reason on failure, NotSaved without one on cancel, or
 * ProgramEnding on an interruption. Any other exception passes to the caller.
 */
#include "WindowWrite.h"

#include "WindowFace.h"
#include "app/frames/FrameWrite.h"
#include "app/frames/Interruption.h"
#include "app/frames/WriteFailure.h"
#include "app/names/LocalNames.h"

std::shared_ptr<const PictureList> PresetPictures(PresetSet set) {
    auto pictures = std::make_shared<PictureList>();
    for (const QString& resource : PresetSetResources(set)) {
        pictures->AddEmbedded(resource);
    }
    return pictures;
}

WindowWriteEnd WriteFromWindow(QWidget& window, HWND owner, TBitmap& preview,
                               std::shared_ptr<const PictureList> pictures,
                               const FrameChoices& choices, const QString& output,
                               const Clock& clock) {
    FrameJob job;
    job.pictures = std::move(pictures);
    job.choices = choices;
    job.output = output;
    job.clock = &clock;
    // The face lives only for this call, so its progress dialog is destroyed on every return path.
    WindowFace face(window, clock);
    try {
        WriteFrames(job, preview, owner, face);
        return {WindowWriteEnd::How::Saved, {}};
    } catch (const Interrupted&) {
        return {WindowWriteEnd::How::ProgramEnding, {}};
    } catch (const WriteFailure& failure) {
        // The reason passes through ShownName before it reaches the window.
        return {WindowWriteEnd::How::NotSaved, ShownName(failure.reason)};
    } catch (const WriteCancelled&) {
        // The person's own choice: no reason to give.
        return {WindowWriteEnd::How::NotSaved, {}};
    }
}
