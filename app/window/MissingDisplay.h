// The window started where there is no display to show it on (no X server
// or Wayland compositor, or one that cannot be reached): Qt would print its
// platform plugin's diagnostics and abort. While an object of this class
// lives, that ends the program instead with one line that says so and how
// to work without a display, and exit status 1.
#pragma once

#include <QtGlobal>

class ExitWhenNoDisplay {
  public:
    ExitWhenNoDisplay();
    ~ExitWhenNoDisplay();  // Qt's messages go their usual way again
    ExitWhenNoDisplay(const ExitWhenNoDisplay&) = delete;
    ExitWhenNoDisplay& operator=(const ExitWhenNoDisplay&) = delete;

  private:
    QtMessageHandler previous_;
};
