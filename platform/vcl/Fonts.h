// Font families by the names a form description uses.
#pragma once

#include <QString>

// family when the system has it; else a file known to provide it, registered
// with the application; else the closest stand-in that is always present.
QString AvailableFontFamily(const QString& family);
