// The arguments that open the window rather than run the command line:
// Qt's own options for a program with windows (-style fusion, -platform xcb,
// -reverse, -qwindowgeometry 640x480+10+10, ...), which the application
// object takes, and --reset-settings, which forgets the choices the window
// kept from earlier runs. Anything else is the command line's.
#pragma once

// Whether the arguments after the program's name are only such options
// (none at all included).
bool StartsWindow(int argc, const char* const* argv);

// Whether --reset-settings is among them.
bool AsksToResetSettings(int argc, const char* const* argv);
