/*
 * Expands picture arguments into a PictureList: plain names stay as given, folders give their
 * picture-suffixed files, and absent names shaped as number patterns give a numbered run of files.
 * AddArguments collects each run of plain names and hands it to AddSorted before any folder or
 * pattern, so each group keeps its place among the arguments. Lists, from a file or standard
 * input, are read in chunks and split at newlines or NUL bytes. Failures are thrown as
 * InputFailure: Usage for what was asked wrongly, Unreadable with the system's words.
 * KeepStandardStreamsOpen records in a flag whether standard input was closed, and AddListFile
 * reads that flag.
 */
#include "PictureInputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PictureSorting.h"
#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"

namespace {

// The first pattern number tried when none is given, and the last.
constexpr std::int64_t kFirstProbed = 0;
// Without a start number, AddPattern looks for the first existing file numbered 0 through 4; with
// one, only that number is tried.
constexpr std::int64_t kLastProbed = 4;

// Must be called right after the failing call, before another call can change errno.
QString SystemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool Exists(const QByteArray& name) {
    struct stat status {};
    return stat(name.constData(), &status) == 0;
}

// A name that cannot be examined, missing or forbidden, counts as not a folder.
bool IsFolder(const QByteArray& name) {
    struct stat status {};
    return stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

// The longest name the system takes, its terminating NUL left out.
constexpr qsizetype kLongestName = PATH_MAX - 1;

// Set when descriptor 0 was closed at start; '-' as a list is then refused, rather than read from
// /dev/null as an empty list.
bool standardInputClosed = false;

// Splits what stream holds into names at separator, streaming: only the
// name being read is held besides the list. No file name holds a NUL byte:
// in a list of lines, one means a list made for --null. Either fault, and a
// name longer than the system takes, is refused as soon as it is read, so
// that an endless list (a device of zeros, a pipe) ends at once.
void AddNamesOf(std::FILE* stream, const QString& listName, char separator, PictureList& pictures) {
    QByteArray name;
    // Counts separators seen, blank entries included, so with newlines it is the line number of
    // the name being read.
    std::size_t line = 1;
    const auto refuse = [&](const QString& why) {
        throw InputFailure{InputFailure::Kind::Usage,
                           QStringLiteral("list '%1' ").arg(listName) + why};
    };
    const auto finishName = [&] {
        // A CRLF list's lines end in CR, which is dropped here; with NUL separators a CR stays
        // part of the name.
        if (separator == '\n' && name.endsWith('\r')) {
            name.chop(1);
        }
        // Blank lines, and the empty tail after a final separator, add nothing.
        if (!name.isEmpty()) {
            pictures.AddName(name);
        }
        name.clear();
        ++line;
    };
    char buffer[65536];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        const char* at = buffer;
        const char* const end = buffer + read;
        // A NUL anywhere in a chunk refuses the list before any name of that chunk is added.
        if (separator != '\0' && std::memchr(buffer, '\0', read) != nullptr) {
            refuse(QStringLiteral("holds NUL bytes: give --null for names that end with one"));
        }
        while (at < end) {
            // Each pass takes the text up to the next separator, or the chunk's rest; a name split
            // across two chunks keeps growing until a later chunk ends it.
            const char* found = static_cast<const char*>(std::memchr(at, separator, end - at));
            const char* const stop = found != nullptr ? found : end;
            name.append(at, stop - at);
            // With a PATH_MAX of 4096 the limit is 4095 bytes plus one for a CR, so a name is
            // refused as soon as it reaches 4097 bytes, even from an endless stream.
            if (name.size() > kLongestName + 1) {  // + 1: a CR before the line's end
                refuse(QStringLiteral("holds a name (number %1) longer than the %2 bytes the "
                                      "system takes for one")
                           .arg(line)
                           .arg(kLongestName));
            }
            if (found != nullptr) {
                finishName();
            }
            at = found != nullptr ? found + 1 : end;
        }
    }
    // Adds a last name that has no separator after it.
    finishName();
}

// Adds the names in the order rules give, counting what a time order found.
void AddSorted(PictureList& pictures, std::vector<QByteArray> names, const InputRules& rules) {
    // Counts accumulate across calls, so one SortCount behind rules.sorted totals every group; a
    // null pointer means nobody wants them.
    SortCount count;
    SortNames(names, rules.order, count);
    if (rules.sorted != nullptr) {
        rules.sorted->pictures += count.pictures;
        rules.sorted->withCaptureTime += count.withCaptureTime;
    }
    for (const QByteArray& name : names) {
        pictures.AddName(name);
    }
}

void AddFolder(PictureList& pictures, const QString& argument, const QByteArray& folderBytes,
               const InputRules& rules) {
    // The folder is closed on any way out of the function, a throw included.
    const std::unique_ptr<DIR, FolderCloser> folder(opendir(folderBytes.constData()));
    if (!folder) {
        throw InputFailure{
            InputFailure::Kind::Unreadable,
            QStringLiteral("cannot read folder '%1': %2").arg(argument, SystemReason())};
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = readdir(folder.get())) {
        const QByteArrayView name(entry->d_name);
        // The leading dot skips hidden entries as well as '.' and '..'; subfolders are never
        // entered.
        if (!name.startsWith('.') && HasPictureSuffix(name)) {
            names.emplace_back(name.toByteArray());
        }
    }
    // readdir gives entries in no set order; sorting the bare names naturally makes the list
    // repeatable before AddSorted applies the chosen order.
    std::sort(names.begin(), names.end(), NaturalLess);
    // A folder given as 'shots/' gets no second slash: 'shots/a.png', not 'shots//a.png'.
    const QByteArray prefix = folderBytes.endsWith('/') ? folderBytes : folderBytes + '/';
    for (QByteArray& name : names) {
        name.prepend(prefix);
    }
    AddSorted(pictures, std::move(names), rules);
}

// The numbers of the files in the pattern's folder that the pattern names,
// in order; none when its number lies in a folder's name, or the folder
// cannot be read.
std::vector<std::int64_t> NumbersPresent(const QByteArray& pattern) {
    const PatternParts parts = SplitPattern(pattern);
    if (parts.after.contains('/')) {
        return {};
    }
    const qsizetype slash = parts.before.lastIndexOf('/');
    // For a before part of 'shots/img', folderPart is 'shots/' and start 'img'; with no slash,
    // lastIndexOf gives -1, folderPart is empty and '.' is opened.
    const QByteArray folderPart = parts.before.left(slash + 1);
    const QByteArray start = parts.before.mid(slash + 1);
    const std::unique_ptr<DIR, FolderCloser> folder(
        opendir(folderPart.isEmpty() ? "." : folderPart.constData()));
    std::vector<std::int64_t> numbers;
    const std::string text = pattern.toStdString();
    // A folder that could not be opened leaves folder null, and no numbers are found.
    while (folder) {
        const dirent* entry = readdir(folder.get());
        if (entry == nullptr) {
            break;
        }
        const QByteArrayView name(entry->d_name);
        // The strict comparison demands at least one character between start and after, where the
        // number must be.
        if (name.size() <= start.size() + parts.after.size() || !name.startsWith(start) ||
            !name.endsWith(parts.after)) {
            continue;
        }
        const QByteArrayView digits =
            name.sliced(start.size(), name.size() - start.size() - parts.after.size());
        bool isNumber = false;
        // trimmed lets padding spaces through; the comparison with PatternName then keeps only
        // names the pattern itself would produce for that number.
        const std::int64_t number = digits.trimmed().toLongLong(&isNumber);
        if (isNumber && PatternName(text, number) == folderPart + name.toByteArray()) {
            numbers.push_back(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// What to say of a pattern that names no file from where it was tried:
// the number to start from instead, the first after a start number given,
// else the first there is.
QString NothingFound(const QString& argument, const QString& tried,
                     std::optional<std::int64_t> startNumber,
                     const std::vector<std::int64_t>& present) {
    QString message =
        QStringLiteral("no picture given by '%1': no file numbered %2").arg(argument, tried);
    // Example with present numbers 3 and 8: start 5 finds 8, said as the next number; start 9
    // wraps to 3, said as the first; no start number offers 3 as the first.
    auto next = present.begin();
    if (startNumber) {
        next = std::lower_bound(present.begin(), present.end(), *startNumber);
        next = next == present.end() ? present.begin() : next;
    }
    // With no matching file at all, the message ends at the missing number.
    if (next != present.end()) {
        message += QStringLiteral(" (the %1 number there is %2: give --start-number %2)")
                       .arg(startNumber && *next > *startNumber ? QStringLiteral("next")
                                                                : QStringLiteral("first"))
                       .arg(*next);
    }
    return message;
}

// The pictures of a pattern: from the first number on, up to the first one
// missing.
void AddPattern(PictureList& pictures, const QString& argument, const QByteArray& pattern,
                const InputRules& rules) {
    const std::string text = pattern.toStdString();
    std::int64_t first = rules.startNumber.value_or(kFirstProbed);
    const std::int64_t lastTried = rules.startNumber.value_or(kLastProbed);
    // Example without a start number, files 2, 3, 4 and 6 present: first stops at 2, count reaches
    // 3, and the note below says that 6 follows the missing number 5.
    while (first < lastTried && !Exists(PatternName(text, first))) {
        ++first;
    }
    std::int64_t count = 0;
    while (Exists(PatternName(text, first + count))) {
        ++count;
    }
    // Only the message's text: the start number, or the probed range 0 to 4.
    const QString tried = rules.startNumber
                              ? QStringLiteral("%1").arg(first)
                              : QStringLiteral("%1 to %2").arg(kFirstProbed).arg(kLastProbed);
    if (count == 0) {
        throw InputFailure{
            InputFailure::Kind::Usage,
            NothingFound(argument, tried, rules.startNumber, NumbersPresent(pattern))};
    }
    if (rules.note) {
        QString note = QStringLiteral("'%1': %2 %3, numbered %4 to %5")
                           .arg(argument, QString::number(count),
                                count == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"),
                                QString::number(first), QString::number(first + count - 1));
        const std::int64_t gap = first + count;
        const std::vector<std::int64_t> present = NumbersPresent(pattern);
        // upper_bound, since gap itself is known to be missing.
        const auto after = std::upper_bound(present.begin(), present.end(), gap);
        if (after != present.end()) {
            const auto more = present.end() - after;
            note += QStringLiteral(
                        "; %1 more %2 the missing number %3, from %4 on "
                        "(--start-number %4 starts there)")
                        .arg(more)
                        .arg(more == 1 ? QStringLiteral("follows") : QStringLiteral("follow"))
                        .arg(gap)
                        .arg(*after);
        }
        rules.note(note);
    }
    // In Name order the run is kept as the pattern with its range, not as separate names; any
    // other order needs every name in order to sort them.
    if (rules.order == PictureOrder::Name) {
        pictures.AddPattern(pattern, first, count);
        return;
    }
    std::vector<QByteArray> names;
    for (std::int64_t i = 0; i < count; ++i) {
        names.push_back(PatternName(text, first + i));
    }
    AddSorted(pictures, std::move(names), rules);
}

}  // namespace

void AddListFile(PictureList& pictures, const QString& listName, const InputRules& rules) {
    const char separator = rules.nulSeparated ? '\0' : '\n';
    if (listName == QStringLiteral("-")) {
        if (standardInputClosed) {
            throw InputFailure{InputFailure::Kind::Unreadable,
                               QStringLiteral("cannot read the list on standard input: it is "
                                              "closed")};
        }
        AddNamesOf(stdin, listName, separator, pictures);
        // fread's zero return ends reading both at end of file and on error; ferror tells the two
        // apart.
        if (std::ferror(stdin)) {
            throw InputFailure{InputFailure::Kind::Unreadable,
                               QStringLiteral("cannot read the list on standard "
                                              "input: %1")
                                   .arg(SystemReason())};
        }
        return;
    }
    const QByteArray bytes = BytesOfName(listName);
    std::unique_ptr<std::FILE, FileCloser> file;
    // A folder is never opened: errno is set so that the shared failure below reports it as a
    // folder.
    if (IsFolder(bytes)) {
        errno = EISDIR;  // fopen would open it, and reading would fail
    } else {
        file.reset(std::fopen(bytes.constData(), "rb"));
    }
    if (file) {
        AddNamesOf(file.get(), listName, separator, pictures);
    }
    // One throw covers both failing to open and failing while reading; names read before a read
    // error are already in pictures.
    if (!file || std::ferror(file.get())) {
        throw InputFailure{
            InputFailure::Kind::Unreadable,
            QStringLiteral("cannot read list '%1': %2").arg(listName, SystemReason())};
    }
}

void AddArgument(PictureList& pictures, const QString& argument, const InputRules& rules) {
    AddArguments(pictures, {argument}, rules);
}

void AddArguments(PictureList& pictures, const QStringList& arguments, const InputRules& rules) {
    std::vector<QByteArray> names;  // the run of plain names so far
    for (const QString& argument : arguments) {
        const QByteArray bytes = BytesOfName(argument);
        const bool folder = IsFolder(bytes);
        // A name that exists is always taken as a plain name even if it looks like a pattern; only
        // a missing one is tried as a pattern.
        const bool pattern = !folder && !Exists(bytes) && IsNumberPattern(bytes);
        if (!folder && !pattern) {
            // Plain names are not checked here: a missing name that is no pattern is passed on as
            // a picture name.
            names.push_back(bytes);
            continue;
        }
        // std::exchange empties the run, so each run is sorted alone and placed before the folder
        // or pattern that ended it: 'a.png dir b.png' gives a.png, then dir's pictures, then
        // b.png.
        AddSorted(pictures, std::exchange(names, {}), rules);
        if (folder) {
            AddFolder(pictures, argument, bytes, rules);
        } else {
            AddPattern(pictures, argument, bytes, rules);
        }
    }
    // The run after the last folder or pattern, which may be empty.
    AddSorted(pictures, std::move(names), rules);
}

void KeepStandardStreamsOpen() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // Only a descriptor that fcntl reports closed with EBADF is filled; an open one, or any
        // other error, is left alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        standardInputClosed = standardInputClosed || fd == STDIN_FILENO;
        // Holds the number, so that no later descriptor (Qt's own) takes it.
        const int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, normally the closed one itself; otherwise dup2
        // moves the file there and the spare is closed. If open fails, the number stays free.
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}
