// What --help prints: the forms the program takes, every option with its
// value and what it does, the picture arguments, and how pictures, sizes,
// files and exit statuses go.
#pragma once

#include <QString>

QString HelpText();
