// Drives the real compression-options dialog from inside its own modal loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/avifile_dialog/SaveOptions.h"

namespace dialogtest {

using Script = std::function<void(QDialog& dialog)>;

// Runs script on the next modal dialog to show (one other than the modal
// dialog showing when it was made), from inside that dialog's modal loop. A
// script that fails half-way leaves the dialog open; it is then cancelled so
// the test ends instead of waiting for a person. The watch ends with this
// object, so a dialog that never showed leaves nothing behind to fire inside
// a later test.
class NextDialog {
  public:
    explicit NextDialog(Script script) : script_(std::move(script)) {
        before_ = QApplication::activeModalWidget();
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start();
    }
    NextDialog(const NextDialog&) = delete;
    NextDialog& operator=(const NextDialog&) = delete;

    bool Ran() const { return ran_; }

  private:
    void Poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == before_) {
            return;
        }
        poll_.stop();
        ran_ = true;
        script_(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the script left the dialog open";
            dialog->reject();
        }
    }

    Script script_;
    QWidget* before_ = nullptr;
    QTimer poll_;
    bool ran_ = false;
};

// Calls AVISaveOptions for one record (and stream, whose frame size decides
// which compressors are offered), runs script on the dialog once it is up,
// and returns what AVISaveOptions returned. A call that returns without the
// script having run (no dialog ever showed) fails the test: assertions
// inside a script prove nothing unless it ran.
inline INT_PTR RunDialogFor(HWND owner, UINT flags, PAVISTREAM stream, AVICOMPRESSOPTIONS& record,
                            Script script, bool* scriptRan = nullptr) {
    const NextDialog next(std::move(script));
    AVICOMPRESSOPTIONS* options[] = {&record, nullptr};
    PAVISTREAM streams[] = {stream, nullptr};
    const INT_PTR result = AVISaveOptions(owner, flags, 1, streams, options);
    if (!next.Ran()) {
        ADD_FAILURE() << "AVISaveOptions returned " << result << " without showing the dialog";
    }
    if (scriptRan != nullptr) {
        *scriptRan = next.Ran();
    }
    return result;
}

inline INT_PTR RunDialog(HWND owner, UINT flags, AVICOMPRESSOPTIONS& record, Script script,
                         bool* scriptRan = nullptr) {
    return RunDialogFor(owner, flags, nullptr, record, std::move(script), scriptRan);
}

// Fails the test, and closes the dialog, if a dialog (other than allowed)
// shows while it lives: for calls that must return without asking anyone,
// and for keys that must not open another dialog.
class FailIfDialogAppears {
  public:
    explicit FailIfDialogAppears(QWidget* allowed = nullptr) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [allowed] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal != allowed) {
                ADD_FAILURE() << "a dialog was shown";
                modal->close();
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

}  // namespace dialogtest
