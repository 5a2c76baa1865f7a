// Files and folders for tests: a scratch folder that cleans up after itself,
// and whole-file reads and writes for comparing what a test left on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix = "test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Names in the folder, sorted: shows leftover temporary files.
    std::vector<std::string> Names() const;

  private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

}  // namespace testsupport
