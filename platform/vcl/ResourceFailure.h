// Internal to the picture objects: a bitmap layer call that failed, raised
// as the toolkit's "Out of system resources" with the layer's own reason.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Exceptions.h"

[[noreturn]] inline void RaiseOutOfResources() {
    throw Exception("Out of system resources (" + gdi::LastErrorText() + ")");
}
