// A file that appears under its final name only when it is complete, in one
// step, so that a failed or abandoned write never leaves a half file under
// the name, never damages an earlier file there, and leaves nothing else in
// the folder either.
//
// The unfinished file has no name at all where the file system allows it
// (O_TMPFILE): a crash, a kill or a power loss at any moment then leaves no
// trace. Elsewhere it is a hidden file with a short name beside the final
// one, removed as soon as the write is given up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace avi {

// Owns one file descriptor; closes it when it goes.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int value) : value_(value) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return value_; }
    explicit operator bool() const { return value_ >= 0; }
    // Closes now, when open.
    void Close() noexcept;
    // Closes what it held and takes value.
    void Reset(int value) noexcept {
        Close();
        value_ = value;
    }

  private:
    int value_ = -1;
};

enum class UnfinishedFile {
    Unnamed,  // no name until complete where the file system allows it, else Named
    Named,    // always a hidden file with a short name (what other file systems get)
};

class OutputFile {
  public:
    // A symbolic link is followed: the link stays and the file it leads to
    // is the one replaced (a dangling link gets its file). Fails (Error of
    // kind FileOpen) when the name cannot be written: empty, a folder, a
    // FIFO, device or socket, a file without write permission, a folder
    // where no file can be created, a loop of links.
    explicit OutputFile(std::string finalName, UnfinishedFile kind = UnfinishedFile::Unnamed);
    ~OutputFile();  // discards the file unless Complete() succeeded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::uint64_t Position() const { return position_; }

    // Appends through a small buffer; large blocks go straight to the file.
    void Write(const void* data, std::size_t size);
    // Appends a chunk header, a payload and a pad byte in one system call:
    // the path every frame takes.
    void WriteChunk(const void* header, std::size_t headerSize, const void* payload,
                    std::size_t payloadSize, bool padByte);
    // Overwrites bytes already written.
    void Patch(std::uint64_t offset, const void* data, std::size_t size);

    // Flushes and syncs the file, gives it the permission bits (and, where
    // the process may, the owner and group) of the earlier file it replaces,
    // puts it under the final name in one step and syncs the folder.
    void Complete();
    // Drops the unfinished file and gives its disk space back; never fails.
    // Writing afterwards fails.
    void Discard() noexcept;

  private:
    void Flush();
    void WriteAll(const void* data, std::size_t size);
    void StartWriteBack(std::uint64_t writtenEnd);
    void TakeOverEarlierFile();
    void NameTheFile();

    std::string finalName_;   // as given, for messages
    std::string targetBase_;  // its name in its folder, links followed
    FileDescriptor folder_;
    FileDescriptor descriptor_;
    std::string temporaryName_;  // of a Named file, in the same folder
    std::uint64_t position_ = 0;
    std::uint64_t writeBackStart_ = 0;  // of the data not yet handed to the disk
    std::vector<std::uint8_t> buffer_;
};

// Removes every hidden unfinished file this process has open, for a program
// that must end at once, whatever its threads are doing. Never fails.
void RemoveOwnHiddenFiles() noexcept;

}  // namespace avi
