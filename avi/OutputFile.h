// A file written under a temporary name beside its final name and put in
// place only when it is complete, so that a failed or abandoned write never
// leaves a half file under the name or damages an earlier file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace avi {

class OutputFile {
  public:
    // Fails (Error of kind FileOpen) when the name cannot be written:
    // empty, a folder, a file without write permission, or a folder where no
    // file can be created.
    explicit OutputFile(std::string finalName);
    ~OutputFile();  // removes the temporary file unless Complete() succeeded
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

    // Flushes, syncs and renames the temporary file over the final name.
    void Complete();
    // Removes the temporary file; never fails.
    void Discard() noexcept;

    const std::string& TemporaryName() const { return temporaryName_; }

  private:
    void Flush();
    void WriteAll(const void* data, std::size_t size);

    std::string finalName_;
    std::string temporaryName_;
    int descriptor_ = -1;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace avi
