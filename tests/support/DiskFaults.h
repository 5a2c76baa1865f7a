// Disk faults and what they leave, for tests of the output file: a disk that
// fills up, the free space on it, and the descriptors a process still holds
// into a folder (an unfinished file without a name shows only there).
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>

namespace testsupport {

// Lowers the soft limit on the size of files this process writes: a write
// beyond it fails with EFBIG (its signal ignored) the way a full disk fails
// it. The hard limit stays, so the old soft limit is restored at the end.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t savedHandler_ = SIG_DFL;
};

// Mounts a tmpfs of bytes bytes at folder, in a mount namespace of the
// calling process alone: it needs no clean-up and vanishes with the process.
// Call it in a child process. False where the process may not mount.
bool MountSmallDisk(const std::filesystem::path& folder, std::uint64_t bytes);

// Whether the file system of folder can make a file without a name
// (O_TMPFILE). Where it cannot, an unfinished output file is a hidden named
// one all the same, and tests expect that.
bool CanHoldUnnamedFiles(const std::filesystem::path& folder);

// Bytes an unprivileged file could still take on the file system of folder.
std::uint64_t FreeBytes(const std::filesystem::path& folder);

// How many of this process's descriptors refer to folder or to a file in
// it, named or not.
int DescriptorsInto(const std::filesystem::path& folder);

// The size of the largest file in folder that this process holds open,
// named or not: how much of an unfinished file has reached the disk.
std::uint64_t LargestOpenFileIn(const std::filesystem::path& folder);

}  // namespace testsupport
