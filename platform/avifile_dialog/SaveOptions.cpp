#include "SaveOptions.h"

#include <QApplication>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "SaveOptionsDialog.h"
#include "platform/win/WindowHandle.h"

namespace avifile {
namespace {

// Installed by the command line, which answers the dialog from its options
// (app/CommandLineWrite.cpp), and by tests and benchmarks; empty means the
// real dialog. Touched from the GUI thread only, like the dialog itself.
CompressorChooser& InstalledChooser() {
    static CompressorChooser chooser;
    return chooser;
}

bool ArgumentsUsable(int streamCount, AVICOMPRESSOPTIONS** options) {
    if (streamCount < 1 || options == nullptr) {
        return false;
    }
    for (int i = 0; i < streamCount; ++i) {
        if (options[i] == nullptr) {
            return false;
        }
    }
    return true;
}

// The frames of the stream the choice is for, as far as it describes them.
std::optional<StreamFrames> FramesOf(PAVISTREAM stream) {
    AVISTREAMINFOA info{};
    if (stream == nullptr || AVIStreamInfoA(stream, &info, sizeof info) != AVIERR_OK) {
        return std::nullopt;
    }
    const QSize size(info.rcFrame.right - info.rcFrame.left,
                     info.rcFrame.bottom - info.rcFrame.top);
    if (size.isEmpty()) {
        return std::nullopt;
    }
    return StreamFrames{size, info.dwRate, info.dwScale};
}

// Runs the dialog on a copy of the record; the copy is the choice when the
// user confirms.
bool ChooseInDialog(QWidget* owner, UINT flags, PAVISTREAM stream, AVICOMPRESSOPTIONS& choice) {
    SaveOptionsDialog dialog(flags, choice, FramesOf(stream), owner);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    choice = dialog.ChosenOptions();
    return true;
}

INT_PTR ShowDialogs(HWND window, UINT flags, int streamCount, PAVISTREAM* streams,
                    AVICOMPRESSOPTIONS** options) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return 0;  // no widgets without a QApplication
    }
    QWidget* owner = WidgetOfHandle(window);
    if (window != nullptr && owner == nullptr) {
        return 0;  // the owner is gone; a dialog now would belong to nothing
    }
    // One dialog per stream, in turn. The records change only once every
    // dialog has been confirmed, so a cancel part-way leaves them all as they were.
    std::vector<AVICOMPRESSOPTIONS> choices;
    for (int i = 0; i < streamCount; ++i) {
        choices.push_back(*options[i]);
        const PAVISTREAM stream = streams != nullptr ? streams[i] : nullptr;
        if (!ChooseInDialog(owner, flags, stream, choices.back())) {
            return 0;
        }
    }
    for (int i = 0; i < streamCount; ++i) {
        *options[i] = choices[static_cast<std::size_t>(i)];
    }
    return 1;
}

INT_PTR AskChooser(const CompressorChooser& chooser, HWND window, UINT flags, int streamCount,
                   AVICOMPRESSOPTIONS** options) {
    for (int i = 0; i < streamCount; ++i) {
        const INT_PTR result = chooser(window, flags, *options[i]);
        if (result != 1) {
            return result;
        }
    }
    return 1;
}

}  // namespace

void SetCompressorChooser(CompressorChooser chooser) {
    InstalledChooser() = std::move(chooser);
}

}  // namespace avifile

INT_PTR AVISaveOptions(HWND window, UINT flags, int streamCount, PAVISTREAM* streams,
                       AVICOMPRESSOPTIONS** options) {
    if (!avifile::ArgumentsUsable(streamCount, options)) {
        return 0;
    }
    try {
        // A copy, so that a chooser may install another one while it runs.
        const avifile::CompressorChooser chooser = avifile::InstalledChooser();
        if (chooser) {
            return avifile::AskChooser(chooser, window, flags, streamCount, options);
        }
        return avifile::ShowDialogs(window, flags, streamCount, streams, options);
    } catch (const std::bad_alloc&) {
        avifile::SetLastErrorText("Out of memory");
        return AVIERR_MEMORY;
    } catch (const std::exception& error) {
        // Not a choice the user made: the caller reports it as a failure.
        avifile::SetLastErrorText(error.what());
        return AVIERR_ERROR;
    } catch (...) {
        avifile::SetLastErrorText("An unknown error");
        return AVIERR_ERROR;
    }
}
