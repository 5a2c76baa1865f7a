// The bytes of one picture, opened once: a file of the file system read
// with small positioned reads, never whole, or an embedded preset held in
// memory. Every check and the decode of one picture go through one object,
// so they all see the same file.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class QIODevice;
struct PictureFile;

class PictureBytes {
  public:
    // Raises PictureFault with the system's reason (a missing file, a
    // folder, a FIFO or device, which are not pictures).
    explicit PictureBytes(const PictureFile& picture);
    // Bytes held in memory (a preset's, or a fuzzer's).
    explicit PictureBytes(QByteArray bytes);
    ~PictureBytes();
    PictureBytes(const PictureBytes&) = delete;
    PictureBytes& operator=(const PictureBytes&) = delete;

    std::uint64_t Size() const { return size_; }

    // Reads into from offset on; fewer bytes only at the end of the data.
    // Raises PictureFault when the system cannot read.
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

    // A device reading the same bytes from their start, for Qt's readers.
    std::unique_ptr<QIODevice> Device() const;

  private:
    int descriptor_ = -1;  // a file's, or -1 for bytes in memory
    QByteArray memory_;
    std::uint64_t size_ = 0;
};
