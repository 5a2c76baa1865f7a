// The arguments that open the window rather than run the command line:
// Qt's own options for a program with windows (-style fusion, -platform xcb,
// -reverse, -qwindowgeometry 640x480+10+10, ...), which the application
// object takes, and --reset-settings, which forgets the choices the window
// kept from earlier runs; and pictures or folders of them without any
// option of the command line (a file manager's "Open with"), which the
// window then takes as the user's own pictures. Anything else is the
// command line's: a name that does not exist is its to refuse.
#pragma once

// Whether the arguments after the program's name are only such options
// (none at all included).
bool StartsWindow(int argc, const char* const* argv);

// A name that exists in the file system and does not look like an option.
bool IsPictureName(const char* argument);

// Whether --reset-settings is among them.
bool AsksToResetSettings(int argc, const char* const* argv);
