// SIGTERM, SIGINT and SIGHUP end the tool the way closing its window does:
// every event loop is left (a dialog or message box that is up closes as if
// cancelled), an unfinished write is discarded on the way out of main, the
// earlier file stays, and the process ends with status 0. Once the event
// loop has ended the earlier handlers are back, so a second signal during
// the rest of the shut-down ends the process at once.
#pragma once

#include <memory>

#include "app/frames/LastResort.h"
#include "app/frames/TerminationSignals.h"

class QSocketNotifier;

class QuitOnTerminationSignals {
  public:
    // Needs the application object: the quit goes through its event loop.
    QuitOnTerminationSignals();
    ~QuitOnTerminationSignals();
    QuitOnTerminationSignals(const QuitOnTerminationSignals&) = delete;
    QuitOnTerminationSignals& operator=(const QuitOnTerminationSignals&) = delete;

    // Whether a signal has asked to end: an event loop started after it
    // (the window's, once a start-up error box has closed) must not run.
    bool Asked() const { return asked_; }

  private:
    void Quit();

    bool asked_ = false;
    TerminationSignals signals_;
    // Ends the program when a signal finds the window busy for too long.
    LastResort lastResort_{LastResort::Ending::StatusZero};
    std::unique_ptr<QSocketNotifier> notifier_;
};
