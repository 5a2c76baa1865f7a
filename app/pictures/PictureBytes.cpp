/*
 * Gives one picture's bytes through a single object: either a file opened once and read by
 * position with pread, or bytes held in a QByteArray. ReadAt serves the format checks, and Device
 * hands the same bytes to Qt's readers. The descriptor stays open for the object's whole life.
 */
#include "PictureBytes.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <cstring>
#include <string>

#include "PictureFault.h"
#include "PictureFile.h"

namespace {

[[noreturn]] void SystemFault(int error) {
    throw PictureFault{PictureError::Kind::Unreadable, std::strerror(error)};
}

}  // namespace

PictureBytes::PictureBytes(const PictureFile& picture) {
    // Embedded pictures are read whole through QFile into memory, after which the object behaves
    // as the in-memory constructor's does.
    if (picture.Embedded()) {
        QFile file(picture.path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw PictureFault{PictureError::Kind::Unreadable, file.errorString().toStdString()};
        }
        memory_ = file.readAll();
        size_ = static_cast<std::uint64_t>(memory_.size());
        return;
    }
    // Not blocking: opening a FIFO for reading would wait for a writer.
    descriptor_ = open(picture.localPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor_ < 0) {
        SystemFault(errno);
    }
    // The size and kind come from the opened descriptor, so they describe the same file that every
    // later read sees.
    struct stat status {};
    if (fstat(descriptor_, &status) != 0) {
        // errno is saved before close, because close may overwrite it.
        const int error = errno;
        close(descriptor_);
        SystemFault(error);
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor_);
        if (S_ISDIR(status.st_mode)) {
            SystemFault(EISDIR);
        }
        throw PictureFault{PictureError::Kind::Unreadable, "it is not a regular file"};
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

PictureBytes::PictureBytes(QByteArray bytes)
    : memory_(std::move(bytes)), size_(static_cast<std::uint64_t>(memory_.size())) {}

PictureBytes::~PictureBytes() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

std::size_t PictureBytes::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (offset >= size_) {
        return 0;
    }
    if (descriptor_ < 0) {
        const std::size_t count = std::min<std::uint64_t>(into.size(), size_ - offset);
        std::memcpy(into.data(), memory_.constData() + offset, count);
        return count;
    }
    // pread is repeated until into is full or the file ends, since one call may return fewer
    // bytes; a read cut short by a signal is retried.
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = pread(descriptor_, into.data() + done, into.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            SystemFault(errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::unique_ptr<QIODevice> PictureBytes::Device() const {
    if (descriptor_ < 0) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(memory_);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    // Qt reads from the descriptor's own position, which positioned reads
    // leave where it was.
    if (lseek(descriptor_, 0, SEEK_SET) != 0) {
        SystemFault(errno);
    }
    auto file = std::make_unique<QFile>();
    // DontCloseHandle leaves the descriptor to this object's destructor, so the device must not be
    // used after the object is gone.
    if (!file->open(descriptor_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        throw PictureFault{PictureError::Kind::Unreadable, file->errorString().toStdString()};
    }
    return file;
}
