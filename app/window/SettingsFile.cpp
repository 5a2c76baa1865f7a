/*
 * Reads and saves the settings file with POSIX calls, reporting each failure as readable text
 * (empty on success). TargetOf first resolves the name, through any links, to a regular file or a
 * free name, and refuses anything else. ReadSettingsFile then reads at most kLargestSettingsFile
 * bytes. SaveSettingsFile writes a new, uniquely named file beside the target, syncs and closes
 * it, and renames it over the target, so the old contents stay until the rename.
 */
#include "SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "app/names/LocalNames.h"

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one descriptor and closes it on destruction; Close sets fd to -1 so the destructor does not
// close it a second time.
struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // The close's own error: a delayed write error shows only there.
    int Close() {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }
    int fd;
};

// What a file of this mode is, for a warning; empty for a regular file.
QString KindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISCHR(mode)) {
        return QStringLiteral("a character device");
    }
    if (S_ISBLK(mode)) {
        return QStringLiteral("a block device");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    return QStringLiteral("not a regular file");
}

// For example, a link to a folder gives "a link to a folder, not a regular file".
QString NotRegular(mode_t mode, bool throughLink) {
    return (throughLink ? QStringLiteral("a link to ") : QStringLiteral("")) + KindOf(mode) +
           QStringLiteral(", not a regular file");
}

// The regular file a name stands for: itself, or the file its links lead
// to; an error text when there is none.
struct Target {
    QByteArray path;  // empty: none yet (the name is free)
    struct stat status {};
    bool exists = false;
    QString problem;
};

// lstat comes first: ENOENT means a free name (path set, exists false). A link is resolved with
// realpath and the resolved path is kept, so a save replaces the file the link leads to and leaves
// the link in place.
Target TargetOf(const QByteArray& name) {
    Target target;
    struct stat own {};
    if (::lstat(name.constData(), &own) != 0) {
        if (errno == ENOENT) {
            target.path = name;
            return target;
        }
        target.problem = QStringLiteral("cannot be looked at: ") + SystemReason(errno);
        return target;
    }
    if (!S_ISLNK(own.st_mode)) {
        if (!S_ISREG(own.st_mode)) {
            target.problem = NotRegular(own.st_mode, false);
            return target;
        }
        target = {name, own, true, {}};
        return target;
    }
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(name.constData(), nullptr), &std::free);
    struct stat led {};
    if (!resolved || ::stat(resolved.get(), &led) != 0) {
        target.problem = errno == ENOENT ? QStringLiteral("a link that leads to no file")
                                         : QStringLiteral("a link that cannot be followed: ") +
                                               SystemReason(errno);
        return target;
    }
    if (!S_ISREG(led.st_mode)) {
        target.problem = NotRegular(led.st_mode, true);
        return target;
    }
    target = {QByteArray(resolved.get()), led, true, {}};
    return target;
}

// Loops over partial writes and retries EINTR; a write of zero bytes is given errno EIO so the
// caller still has a reason to show.
bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += written;
    }
    return true;
}

// A new file beside path, with a name no other file has.
int CreateBeside(const QByteArray& path, QByteArray& made) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash + 1);
    std::random_device seed;
    std::mt19937 random(seed());
    // Up to 100 names are tried; O_EXCL makes an existing name fail with EEXIST, and another
    // random base-36 name is then drawn. Any other error returns -1 at once with errno set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = folder + ".aviwriter-settings-" + QByteArray::number(random(), 36) + ".part";
        const int fd =
            ::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

SettingsBytes ReadSettingsFile(const QString& path) {
    const Target target = TargetOf(BytesOfName(path));
    if (!target.problem.isEmpty()) {
        return {{}, target.problem};
    }
    // A free name is no error: empty bytes and an empty problem.
    if (!target.exists) {
        return {};
    }
    // O_NONBLOCK: should the name have become a FIFO since it was looked
    // at, the open does not wait for a writer; fstat then refuses it.
    Descriptor file(
        ::open(target.path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
        return {{}, QStringLiteral("cannot be read: ") + SystemReason(errno)};
    }
    if (!S_ISREG(status.st_mode)) {
        return {{}, NotRegular(status.st_mode, false)};
    }
    const QString tooLarge = QStringLiteral("larger than the %1 KB a settings file may hold")
                                 .arg(kLargestSettingsFile / 1024);
    if (status.st_size > kLargestSettingsFile) {
        return {{}, tooLarge};
    }
    // One byte more than the limit, so a file that grew past the limit after fstat fills the
    // buffer and is caught below.
    QByteArray bytes(kLargestSettingsFile + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::read(file.fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {{}, QStringLiteral("cannot be read: ") + SystemReason(errno)};
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    if (done > kLargestSettingsFile) {
        return {{}, tooLarge};  // it grew since fstat
    }
    bytes.truncate(done);
    return {bytes, {}};
}

QString SaveSettingsFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = BytesOfName(path);
    const Target target = TargetOf(name);
    if (!target.problem.isEmpty()) {
        return target.problem;
    }
    if (!target.exists) {
        // The result is not checked: if the folder cannot be made, CreateBeside fails and its
        // errno becomes the reason.
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    QByteArray made;
    Descriptor file(CreateBeside(target.path, made));
    if (file.fd < 0) {
        return QStringLiteral("cannot be saved: ") + SystemReason(errno);
    }
    // Only the permission bits (07777) are copied, not the file-type bits.
    if (target.exists) {
        // The file keeps its permissions and, where this process may, its owner.
        ::fchmod(file.fd, target.status.st_mode & 07777);
        if (::fchown(file.fd, target.status.st_uid, target.status.st_gid) != 0) {
            // Another user's file becomes this user's, as any editor's save does.
        }
    }
    // The steps short-circuit, so errno comes from the first one that fails. fsync runs before the
    // rename, so the data is on disk before the name points to it. Close is checked because a
    // delayed write error shows up only there.
    const bool written = WriteAll(file.fd, bytes) && ::fsync(file.fd) == 0 && file.Close() == 0 &&
                         ::rename(made.constData(), target.path.constData()) == 0;
    if (!written) {
        // errno is saved first because unlink may change it.
        const int error = errno;
        ::unlink(made.constData());
        return QStringLiteral("cannot be saved: ") + SystemReason(error);
    }
    return {};
}
