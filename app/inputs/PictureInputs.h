// The pictures a command line names, gathered into one list in the order
// given: plain file names, numbered patterns (f%05d.png), folders and list
// files of names (one a line, or NUL-separated as find -print0 writes them).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "PictureList.h"
#include "PictureOrder.h"
#include "PictureSorting.h"
#include "app/pictures/NaturalOrder.h"

// Why the inputs give no usable list.
struct InputFailure {
    enum class Kind {
        Unreadable,  // a list or a folder that cannot be read
        Usage,       // the arguments name no picture there is
    };
    Kind kind;
    QString message;
};

struct InputRules {
    // A pattern's first number; unset: the first of 0 to 4 that exists.
    std::optional<std::int64_t> startNumber;
    bool nulSeparated = false;  // list files separate names with NUL bytes
    // How a folder's, a pattern's and a run of names' pictures are ordered.
    PictureOrder order = PictureOrder::Name;
    // Where the time orders add up what they sorted; unset: nowhere.
    SortCount* sorted = nullptr;
    // Told what each pattern found; unset: nobody is told.
    std::function<void(const QString&)> note;
};

// Adds the names of a list file ("-": standard input). Blank lines are
// skipped and a carriage return before a line's end is dropped; with
// nulSeparated, only empty names are skipped. The names are not checked,
// but a NUL byte in a list of lines and a name longer than the system takes
// are refused as soon as they are read.
void AddListFile(PictureList& pictures, const QString& listName, const InputRules& rules);

// Call first thing: a standard stream the program was started without is
// held open on /dev/null, so that no descriptor the program opens later
// takes its number; --list - then says that standard input is closed.
void KeepStandardStreamsOpen();

// Adds what one argument names: a file that exists as it is named; a
// folder's pictures (HasPictureSuffix) in natural order, f2 before f10; a
// pattern's run of numbered files, up to the first number missing, with a
// note of how many it found and of the numbered files after the gap, if
// any. Anything else goes in as a name, to be refused by the picture
// check. A folder's and a pattern's pictures are then ordered as
// rules.order says. A pattern that finds nothing is refused, naming the
// first number its folder holds.
void AddArgument(PictureList& pictures, const QString& argument, const InputRules& rules);

// Adds each argument as AddArgument does; names one after another that are
// neither folders nor patterns are ordered together as rules.order says.
void AddArguments(PictureList& pictures, const QStringList& arguments, const InputRules& rules);
