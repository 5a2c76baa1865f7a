// Disk faults and what they leave, for tests of the output file: a disk that
// fills up, the free space on it, the descriptors a process still holds
// into a folder (an unfinished file without a name shows only there), and a
// whole write that runs out of space, for every layer that writes.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// A write through one layer's calls, as steps the full disk interrupts.
struct FullDiskWrite {
    std::function<bool(const std::string& path)> open;  // true: the file was begun
    std::function<bool(int frame)> writeFrame;          // false: the frame was refused
    std::function<bool()> finish;                       // true: it reported success
};

// What the write left, looked at right after the refused frame (names,
// descriptors, space) and after the finish.
struct FullDiskOutcome {
    bool mounted = false;  // a real tmpfs; else a file-size limit stood in
    bool opened = false;
    bool refused = false;          // a frame was refused
    bool strayNames = false;       // a name beside the earlier file
    bool descriptorsLeft = false;  // the unfinished file still open
    bool spaceHeld = false;        // on a tmpfs: less free space than before the write
    bool finishSucceeded = false;
    bool earlierChanged = false;  // the earlier file of that name changed

    // What went wrong for a write that must fail on the full disk and leave
    // nothing of itself, in words; empty when nothing did.
    std::vector<std::string> Faults() const;
};

// Runs write in a child process on a disk of bytes bytes at folder (a tmpfs
// where the process may mount one, else a file-size limit), into
// folder/movie.avi, which holds an earlier file: open, up to maxFrames
// frames until one is refused, finish. A write that is not refused within
// maxFrames frames finishes normally.
FullDiskOutcome WriteOnFullDisk(const std::filesystem::path& folder, std::uint64_t bytes,
                                int maxFrames, const FullDiskWrite& write);

}  // namespace testsupport
