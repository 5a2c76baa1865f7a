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
#include <vector>

#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"

namespace {

// The first pattern number tried when none is given, and the last.
constexpr std::int64_t kFirstProbed = 0;
constexpr std::int64_t kLastProbed = 4;

QString SystemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool Exists(const QByteArray& name) {
    struct stat status {};
    return stat(name.constData(), &status) == 0;
}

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

bool standardInputClosed = false;

// Splits what stream holds into names at separator, streaming: only the
// name being read is held besides the list. No file name holds a NUL byte:
// in a list of lines, one means a list made for --null. Either fault, and a
// name longer than the system takes, is refused as soon as it is read, so
// that an endless list (a device of zeros, a pipe) ends at once.
void AddNamesOf(std::FILE* stream, const QString& listName, char separator, PictureList& pictures) {
    QByteArray name;
    std::size_t line = 1;
    const auto refuse = [&](const QString& why) {
        throw InputFailure{InputFailure::Kind::Usage,
                           QStringLiteral("list '%1' ").arg(listName) + why};
    };
    const auto finishName = [&] {
        if (separator == '\n' && name.endsWith('\r')) {
            name.chop(1);
        }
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
        if (separator != '\0' && std::memchr(buffer, '\0', read) != nullptr) {
            refuse(QStringLiteral("holds NUL bytes: give --null for names that end with one"));
        }
        while (at < end) {
            const char* found = static_cast<const char*>(std::memchr(at, separator, end - at));
            const char* const stop = found != nullptr ? found : end;
            name.append(at, stop - at);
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
    finishName();
}

void AddFolder(PictureList& pictures, const QString& argument, const QByteArray& folderBytes) {
    const std::unique_ptr<DIR, FolderCloser> folder(opendir(folderBytes.constData()));
    if (!folder) {
        throw InputFailure{
            InputFailure::Kind::Unreadable,
            QStringLiteral("cannot read folder '%1': %2").arg(argument, SystemReason())};
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = readdir(folder.get())) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith('.') && HasPictureSuffix(name)) {
            names.emplace_back(name.toByteArray());
        }
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    const QByteArray prefix = folderBytes.endsWith('/') ? folderBytes : folderBytes + '/';
    for (const QByteArray& name : names) {
        pictures.AddName(prefix + name);
    }
}

// The pictures of a pattern: from the first number on, up to the first one
// missing.
void AddPattern(PictureList& pictures, const QString& argument, const QByteArray& pattern,
                const InputRules& rules) {
    const std::string text = pattern.toStdString();
    std::int64_t first = rules.startNumber.value_or(kFirstProbed);
    const std::int64_t lastTried = rules.startNumber.value_or(kLastProbed);
    while (first < lastTried && !Exists(PatternName(text, first))) {
        ++first;
    }
    std::int64_t count = 0;
    while (Exists(PatternName(text, first + count))) {
        ++count;
    }
    const QString tried = rules.startNumber
                              ? QStringLiteral("%1").arg(first)
                              : QStringLiteral("%1 to %2").arg(kFirstProbed).arg(kLastProbed);
    if (count == 0) {
        throw InputFailure{
            InputFailure::Kind::Usage,
            QStringLiteral("no picture given by '%1': no file numbered %2").arg(argument, tried)};
    }
    if (rules.note) {
        rules.note(QStringLiteral("'%1': %2 %3, numbered %4 to %5")
                       .arg(argument, QString::number(count),
                            count == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"),
                            QString::number(first), QString::number(first + count - 1)));
    }
    pictures.AddPattern(pattern, first, count);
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
    if (IsFolder(bytes)) {
        errno = EISDIR;  // fopen would open it, and reading would fail
    } else {
        file.reset(std::fopen(bytes.constData(), "rb"));
    }
    if (file) {
        AddNamesOf(file.get(), listName, separator, pictures);
    }
    if (!file || std::ferror(file.get())) {
        throw InputFailure{
            InputFailure::Kind::Unreadable,
            QStringLiteral("cannot read list '%1': %2").arg(listName, SystemReason())};
    }
}

void AddArgument(PictureList& pictures, const QString& argument, const InputRules& rules) {
    const QByteArray bytes = BytesOfName(argument);
    if (IsFolder(bytes)) {
        AddFolder(pictures, argument, bytes);
    } else if (!Exists(bytes) && IsNumberPattern(bytes)) {
        AddPattern(pictures, argument, bytes, rules);
    } else {
        pictures.AddName(bytes);
    }
}

void KeepStandardStreamsOpen() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        standardInputClosed = standardInputClosed || fd == STDIN_FILENO;
        // Holds the number, so that no later descriptor (Qt's own) takes it.
        const int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}
