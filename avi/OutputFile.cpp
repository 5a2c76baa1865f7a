#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "Error.h"
#include "OutputTarget.h"
#include "UnfinishedNames.h"

namespace avi {
namespace {

constexpr std::size_t kBufferCapacity = 64 * 1024;
constexpr int kNameAttempts = 100;
// Written data is handed to the disk in steps of this size while the file
// grows, so that the sync at completion finds little left to do.
constexpr std::uint64_t kWriteBackStep = 8 * 1024 * 1024;

// Writes all size bytes, through interrupted and short writes: at the file
// offset at when one is given, else at the current position.
void WriteFully(int descriptor, const void* data, std::size_t size, std::optional<std::uint64_t> at,
                const std::string& name) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = at ? pwrite(descriptor, bytes, size, static_cast<off_t>(*at))
                                   : ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error(ErrorKind::FileWrite, SystemMessage("Cannot write " + name, errno));
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        if (at) {
            *at += static_cast<std::uint64_t>(written);
        }
    }
}

[[noreturn]] void FailWrite(const std::string& what, int error) {
    throw Error(ErrorKind::FileWrite, SystemMessage(what, error));
}

int OpenFolder(const std::string& name, const std::filesystem::path& folder) {
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 && errno == EACCES) {
        // A folder one may write to but not list still takes the file; only
        // the folder's sync is lost.
        descriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        FailOpen(name, SystemMessage("cannot open its folder", errno));
    }
    return descriptor;
}

// Mode 0666 like any new file: the umask (and a folder's default ACL)
// decide the permissions of a new name.
int CreateUnnamed(int folder) {
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool UnnamedFilesUnsupported(int error) {
    // EISDIR: kernels before O_TMPFILE see only its O_DIRECTORY part.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int CreateNamed(const std::string& name, int folder, std::string& temporaryName) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = NewHiddenName();
        const int descriptor =
            openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            MarkInUse(descriptor);
            temporaryName = candidate;
            return descriptor;
        }
        if (errno != EEXIST) {
            FailOpen(name, SystemMessage("cannot create a file in its folder", errno));
        }
    }
    FailOpen(name, "no free temporary name in its folder");
}

// Gives an unnamed file a name in folder; returns 0 or the reason.
int LinkUnnamed(int descriptor, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    const int error = errno;
    if (error == EEXIST) {
        return error;
    }
    // Without /proc the descriptor itself can be linked, by a process
    // allowed to (CAP_DAC_READ_SEARCH).
    if (linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    return error == ENOENT ? errno : error;
}

}  // namespace

void FileDescriptor::Close() noexcept {
    if (value_ >= 0) {
        close(value_);
        value_ = -1;
    }
}

OutputFile::OutputFile(std::string finalName, UnfinishedFile kind)
    : finalName_(std::move(finalName)) {
    if (finalName_.empty()) {
        FailOpen("''", "the name is empty");
    }
    const Target target = ResolveTarget(finalName_);
    CheckTarget(finalName_, target);
    const std::filesystem::path folder =
        target.path.has_parent_path() ? target.path.parent_path() : std::filesystem::path(".");
    targetBase_ = target.path.filename().string();
    folder_.Reset(OpenFolder(finalName_, folder));

    // What an earlier write that was killed left under a hidden name goes.
    RemoveAbandonedHiddenFiles(folder_.Get());
    if (kind == UnfinishedFile::Unnamed) {
        descriptor_.Reset(CreateUnnamed(folder_.Get()));
        if (!descriptor_ && !UnnamedFilesUnsupported(errno)) {
            FailOpen(finalName_, SystemMessage("cannot create a file in its folder", errno));
        }
        if (descriptor_) {
            // Covers the moment at completion when it has a hidden name too.
            MarkInUse(descriptor_.Get());
        }
    }
    if (!descriptor_) {
        descriptor_.Reset(CreateNamed(finalName_, folder_.Get(), temporaryName_));
        NoteHiddenName(folder_.Get(), temporaryName_);
    }
    buffer_.reserve(kBufferCapacity);
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (buffer_.size() + size > kBufferCapacity) {
        Flush();
    }
    if (size >= kBufferCapacity) {
        WriteAll(data, size);
    } else {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
    }
    position_ += size;
}

void OutputFile::WriteChunk(const void* header, std::size_t headerSize, const void* payload,
                            std::size_t payloadSize, bool padByte) {
    static constexpr std::uint8_t kZero = 0;
    const std::size_t total = headerSize + payloadSize + (padByte ? 1 : 0);
    if (buffer_.size() + total <= kBufferCapacity) {
        Write(header, headerSize);
        Write(payload, payloadSize);
        if (padByte) {
            Write(&kZero, 1);
        }
        return;
    }
    if (!descriptor_) {
        throw Error(ErrorKind::FileWrite, "Cannot write " + finalName_ + ": the file is closed");
    }
    // writev only reads through these pointers.
    std::array<iovec, 4> parts{{{buffer_.data(), buffer_.size()},
                                {const_cast<void*>(header), headerSize},
                                {const_cast<void*>(payload), payloadSize},
                                {const_cast<std::uint8_t*>(&kZero), padByte ? 1u : 0u}}};
    std::size_t remaining = buffer_.size() + total;
    iovec* next = parts.data();
    int count = static_cast<int>(parts.size());
    while (remaining > 0) {
        const ssize_t written = writev(descriptor_.Get(), next, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailWrite("Cannot write " + finalName_, errno);
        }
        remaining -= static_cast<std::size_t>(written);
        auto done = static_cast<std::size_t>(written);
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    buffer_.clear();
    position_ += total;
    StartWriteBack(position_);
}

void OutputFile::Patch(std::uint64_t offset, const void* data, std::size_t size) {
    Flush();
    if (!descriptor_) {
        throw Error(ErrorKind::FileWrite, "Cannot write " + finalName_ + ": the file is closed");
    }
    WriteFully(descriptor_.Get(), data, size, offset, finalName_);
}

void OutputFile::Complete() {
    Flush();
    if (!descriptor_) {
        throw Error(ErrorKind::FileWrite, "Cannot complete " + finalName_ + ": the file is closed");
    }
    if (fsync(descriptor_.Get()) != 0) {
        FailWrite("Cannot sync " + finalName_, errno);
    }
    TakeOverEarlierFile();
    NameTheFile();
    // The sync above has reported every write error there was; the file is
    // now in place whatever closing it says.
    descriptor_.Close();
    // Makes the new name survive a crash; a folder opened without read
    // access cannot be synced, and the name is in place all the same.
    fsync(folder_.Get());
    folder_.Close();
}

void OutputFile::Discard() noexcept {
    // An unnamed file, and its disk space, go with the last descriptor.
    descriptor_.Close();
    if (!temporaryName_.empty() && folder_) {
        unlinkat(folder_.Get(), temporaryName_.c_str(), 0);
        ForgetHiddenName(folder_.Get(), temporaryName_);
    }
    temporaryName_.clear();
    folder_.Close();
    buffer_.clear();
}

// An earlier file keeps what its owner set up: its permission bits and,
// where this process may give them away, its owner and group. A new name
// keeps the permissions the file was created with.
void OutputFile::TakeOverEarlierFile() {
    struct stat earlier {};
    if (fstatat(folder_.Get(), targetBase_.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (S_ISDIR(earlier.st_mode)) {
        throw Error(ErrorKind::FileWrite, "Cannot replace " + finalName_ + ": it is a folder");
    }
    if (!S_ISREG(earlier.st_mode)) {
        throw Error(ErrorKind::FileWrite,
                    "Cannot replace " + finalName_ + ": it is not a regular file");
    }
    const int descriptor = descriptor_.Get();
    // The owner before the mode, since a change of owner clears set-id
    // bits. Failing that, a group the process belongs to.
    if (fchown(descriptor, earlier.st_uid, earlier.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), earlier.st_gid) != 0) {
        // Owner and group stay the process's own.
    }
    // Only the permission bits: set-id and sticky bits mean nothing on a
    // video file and must not come to a file of another owner.
    if (fchmod(descriptor, earlier.st_mode & 0777) != 0) {
        FailWrite("Cannot set the permissions of " + finalName_, errno);
    }
}

void OutputFile::NameTheFile() {
    const int folder = folder_.Get();
    if (!temporaryName_.empty()) {
        if (renameat(folder, temporaryName_.c_str(), folder, targetBase_.c_str()) != 0) {
            FailWrite("Cannot rename to " + finalName_, errno);
        }
        ForgetHiddenName(folder, temporaryName_);
        temporaryName_.clear();
        return;
    }
    // A new name is linked in directly: the file appears complete or not at
    // all, and no other name is ever seen in the folder.
    const int descriptor = descriptor_.Get();
    int error = LinkUnnamed(descriptor, folder, targetBase_);
    if (error == 0) {
        return;
    }
    if (error != EEXIST) {
        FailWrite("Cannot name " + finalName_, error);
    }
    // An earlier file is replaced in one step by a rename over it, which
    // needs a name to rename from.
    std::string temporary;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        temporary = NewHiddenName();
        error = LinkUnnamed(descriptor, folder, temporary);
    }
    if (error != 0) {
        FailWrite("Cannot name " + finalName_, error);
    }
    NoteHiddenName(folder, temporary);
    if (renameat(folder, temporary.c_str(), folder, targetBase_.c_str()) != 0) {
        error = errno;
        unlinkat(folder, temporary.c_str(), 0);
        ForgetHiddenName(folder, temporary);
        FailWrite("Cannot rename to " + finalName_, error);
    }
    ForgetHiddenName(folder, temporary);
}

void OutputFile::Flush() {
    if (!buffer_.empty()) {
        WriteAll(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void OutputFile::WriteAll(const void* data, std::size_t size) {
    if (!descriptor_) {
        throw Error(ErrorKind::FileWrite, "Cannot write " + finalName_ + ": the file is closed");
    }
    WriteFully(descriptor_.Get(), data, size, std::nullopt, finalName_);
    // position_ counts the buffered bytes, which lie past the file's end.
    StartWriteBack(position_ - buffer_.size() + size);
}

void OutputFile::StartWriteBack(std::uint64_t writtenEnd) {
#if defined(__linux__)
    if (writtenEnd - writeBackStart_ < kWriteBackStep) {
        return;
    }
    // Only starts the write-out and does not wait for it. A failure here is
    // reported by the sync at completion, so it is not checked.
    sync_file_range(descriptor_.Get(), static_cast<off64_t>(writeBackStart_),
                    static_cast<off64_t>(writtenEnd - writeBackStart_), SYNC_FILE_RANGE_WRITE);
    writeBackStart_ = writtenEnd;
#else
    (void)writtenEnd;
#endif
}

void RemoveOwnHiddenFiles() noexcept {
    RemoveOwnHiddenNames();
}

}  // namespace avi
