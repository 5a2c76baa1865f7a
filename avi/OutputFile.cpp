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
#include <random>

#include "Error.h"

namespace avi {
namespace {

constexpr std::size_t kBufferCapacity = 64 * 1024;

std::string SystemMessage(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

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

[[noreturn]] void FailOpen(const std::string& name, const std::string& reason) {
    throw Error(ErrorKind::FileOpen, "Cannot create " + name + ": " + reason);
}

void CheckFinalName(const std::string& name) {
    if (name.empty()) {
        FailOpen("''", "the name is empty");
    }
    struct stat status {};
    if (stat(name.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            FailOpen(name, "it is a folder");
        }
        if (access(name.c_str(), W_OK) != 0) {
            FailOpen(name, SystemMessage("the file is not writable", errno));
        }
    }
}

// Created with mode 0666 and O_EXCL like any new file, so the process umask
// (and a folder's default ACL) decide the final permissions, not mkstemp's
// fixed 0600.
int CreateTemporary(const std::filesystem::path& finalPath, std::string& temporaryName) {
    const std::filesystem::path folder =
        finalPath.has_parent_path() ? finalPath.parent_path() : std::filesystem::path(".");
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of +.
        std::string name = ".";
        name.append(finalPath.filename().string());
        name.append(".");
        name.append(std::to_string(random() % 1000000000u));
        name.append(".part");
        const std::string candidate = (folder / name).string();
        const int descriptor =
            open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            temporaryName = candidate;
            return descriptor;
        }
        if (errno != EEXIST) {
            FailOpen(finalPath.string(),
                     SystemMessage("cannot create a file in its folder", errno));
        }
    }
    FailOpen(finalPath.string(), "no free temporary name in its folder");
}

void SyncFolder(const std::filesystem::path& finalPath) {
    const std::filesystem::path folder =
        finalPath.has_parent_path() ? finalPath.parent_path() : std::filesystem::path(".");
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        // The rename is already visible; this only makes it survive a crash.
        fsync(descriptor);
        close(descriptor);
    }
}

}  // namespace

OutputFile::OutputFile(std::string finalName) : finalName_(std::move(finalName)) {
    CheckFinalName(finalName_);
    descriptor_ = CreateTemporary(std::filesystem::path(finalName_), temporaryName_);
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
    if (descriptor_ < 0) {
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
        const ssize_t written = writev(descriptor_, next, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error(ErrorKind::FileWrite, SystemMessage("Cannot write " + finalName_, errno));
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
}

void OutputFile::Patch(std::uint64_t offset, const void* data, std::size_t size) {
    Flush();
    WriteFully(descriptor_, data, size, offset, finalName_);
}

void OutputFile::Complete() {
    Flush();
    if (fsync(descriptor_) != 0) {
        throw Error(ErrorKind::FileWrite, SystemMessage("Cannot sync " + finalName_, errno));
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) {
        throw Error(ErrorKind::FileWrite, SystemMessage("Cannot close " + finalName_, errno));
    }
    if (rename(temporaryName_.c_str(), finalName_.c_str()) != 0) {
        throw Error(ErrorKind::FileWrite, SystemMessage("Cannot rename to " + finalName_, errno));
    }
    temporaryName_.clear();
    SyncFolder(std::filesystem::path(finalName_));
}

void OutputFile::Discard() noexcept {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporaryName_.empty()) {
        unlink(temporaryName_.c_str());
        temporaryName_.clear();
    }
    buffer_.clear();
}

void OutputFile::Flush() {
    if (!buffer_.empty()) {
        WriteAll(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void OutputFile::WriteAll(const void* data, std::size_t size) {
    if (descriptor_ < 0) {
        throw Error(ErrorKind::FileWrite, "Cannot write " + finalName_ + ": the file is closed");
    }
    WriteFully(descriptor_, data, size, std::nullopt, finalName_);
}

}  // namespace avi
