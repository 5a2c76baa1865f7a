// How a write ends other than with its file: a failure with its reason, or
// a stop that the person chose (Interruption.h has the one a signal makes).
#pragma once

#include <QString>

struct WriteFailure {
    enum class Kind {
        NotWritten,  // a picture, the file or the compressor failed
        Usage,       // what was asked for cannot be done (a picture over the size limit)
    };
    enum class Subject {
        Picture,  // the reason names the picture and says it all
        File,     // the writer's reason: why the file could not be written
    };
    Kind kind;
    Subject subject;
    // The library's or the system's words, naming the file or the picture;
    // empty only when nothing is known beyond the failure itself.
    QString reason;
};

// Cancel, Escape, the window closed, the compression dialog cancelled: the
// person's own choice, with nothing to explain.
struct WriteCancelled {};
