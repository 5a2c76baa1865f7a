// Drives the real compression-options dialog from inside its own modal loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/avifile/SaveOptions.h"

namespace dialogtest {

using Script = std::function<void(QDialog& dialog)>;

// Runs script on the next modal dialog to show (one other than the modal
// dialog showing now), from inside its modal loop. A script that fails
// half-way leaves the dialog open; it is then cancelled so the test ends
// instead of waiting for a person. *scriptRan turns true once it has run.
inline void OnNextDialog(Script script, bool* scriptRan = nullptr) {
    QWidget* before = QApplication::activeModalWidget();
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, before, waited, scriptRan, script = std::move(script)] {
                         auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                         if (dialog == nullptr || dialog == before) {
                             if (++*waited > 300) {
                                 ADD_FAILURE() << "no modal dialog showed";
                                 poll->deleteLater();
                                 poll->stop();
                             }
                             return;
                         }
                         poll->stop();
                         poll->deleteLater();
                         if (scriptRan != nullptr) {
                             *scriptRan = true;
                         }
                         script(*dialog);
                         if (dialog->isVisible()) {
                             ADD_FAILURE() << "the script left the dialog open";
                             dialog->reject();
                         }
                     });
    poll->start();
}

// Calls AVISaveOptions for one record (and stream, whose frame size decides
// which compressors are offered) and runs script on the dialog once it is up.
inline INT_PTR RunDialogFor(HWND owner, UINT flags, PAVISTREAM stream, AVICOMPRESSOPTIONS& record,
                            Script script, bool* scriptRan = nullptr) {
    OnNextDialog(std::move(script), scriptRan);
    AVICOMPRESSOPTIONS* options[] = {&record, nullptr};
    PAVISTREAM streams[] = {stream, nullptr};
    return AVISaveOptions(owner, flags, 1, streams, options);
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
