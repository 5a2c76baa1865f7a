// The write the command line's arguments ask for: the output, the pictures
// in the order given, how they fill the frame, the compressor with its
// settings and the frame rate, each value checked as it is read.
#pragma once

#include "Arguments.h"
#include "CommandLineWrite.h"

// Raises UsageError naming the value that cannot be taken; a list or a
// folder that cannot be read has the status of a picture that cannot.
WriteRequest ReadWriteRequest(const Arguments& arguments);
