// Drives the real compression-options dialog from inside its own modal loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

#include "platform/avifile/SaveOptions.h"

namespace dialogtest {

using Script = std::function<void(QDialog& dialog)>;

// Calls AVISaveOptions for one record and, once the dialog is up, runs
// script on it; returns what AVISaveOptions returned. A call that returns
// without the script having run (no dialog ever showed) fails the test:
// assertions inside a script prove nothing unless it ran. A script that
// fails half-way leaves the dialog open; it is then cancelled so the test
// ends instead of waiting for a person.
inline INT_PTR RunDialog(HWND owner, UINT flags, AVICOMPRESSOPTIONS& record, Script script,
                         bool* scriptRan = nullptr) {
    bool ran = false;
    // Owned here, so that a call that never showed a dialog leaves no timer
    // behind to fire inside a later test.
    QTimer driver;
    driver.setSingleShot(true);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no modal dialog is showing";
            return;
        }
        ran = true;
        script(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the script left the dialog open";
            dialog->reject();
        }
    });
    driver.start(0);
    AVICOMPRESSOPTIONS* options[] = {&record, nullptr};
    PAVISTREAM streams[] = {nullptr, nullptr};
    const INT_PTR result = AVISaveOptions(owner, flags, 1, streams, options);
    if (!ran) {
        ADD_FAILURE() << "AVISaveOptions returned " << result << " without showing the dialog";
    }
    if (scriptRan != nullptr) {
        *scriptRan = ran;
    }
    return result;
}

// Fails the test, and closes the dialog, if a dialog shows while it lives:
// for calls that must return without asking anyone.
class FailIfDialogAppears {
  public:
    FailIfDialogAppears() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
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
