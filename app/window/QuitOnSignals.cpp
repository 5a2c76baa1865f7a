#include "QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

QuitOnTerminationSignals::QuitOnTerminationSignals() {
    if (signals_.WakeDescriptor() < 0) {
        return;  // without a pipe nothing wakes the loop; Pending() still tells
    }
    notifier_ = std::make_unique<QSocketNotifier>(signals_.WakeDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Quit(); });
}

QuitOnTerminationSignals::~QuitOnTerminationSignals() = default;

void QuitOnTerminationSignals::Quit() {
    signals_.ClearWakeups();
    TerminationSignals::Noticed();
    asked_ = true;
    // exit() rather than quit(): it leaves the nested loops of a dialog or a
    // message box too, and no window can refuse it.
    QCoreApplication::exit(0);
}
