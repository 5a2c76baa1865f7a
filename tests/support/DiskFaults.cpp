/*
 * Makes writes fail for lack of space and inspects what a writer leaves behind. WriteOnFullDisk
 * forks a child that mounts a small tmpfs over the folder in a private mount namespace, or sets a
 * file-size limit when it cannot mount. The child puts an earlier file at the target path and
 * calls the caller's open, writeFrame and finish until a frame is refused. It records what it
 * finds in a FullDiskOutcome in shared memory, which the parent returns and Faults turns into
 * sentences.
 */
#include "tests/support/DiskFaults.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace testsupport {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The soft limit is lowered but never above the hard limit. The hard limit itself is kept, so
    // the destructor can restore the saved soft limit.
    const rlimit lowered{std::min(bytes, saved_.rlim_max), saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lowered);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process;
    // the old handler is kept for the destructor.
    savedHandler_ = signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedHandler_);
}

bool MountSmallDisk(const std::filesystem::path& folder, std::uint64_t bytes) {
    // Moves the calling process into its own mount namespace. This needs privilege, and a refusal
    // is reported as false so the caller can fall back.
    if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Keeps the mount from reaching the namespace this one was copied from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const std::string options = "size=" + std::to_string(bytes);
    // Only folder is covered, with a capacity of bytes; files already in it are hidden while the
    // mount lasts.
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool CanHoldUnnamedFiles(const std::filesystem::path& folder) {
    // Checks for O_TMPFILE support by opening one unnamed file and closing it at once.
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    return true;
}

std::uint64_t FreeBytes(const std::filesystem::path& folder) {
    struct statvfs status {};
    if (statvfs(folder.c_str(), &status) != 0) {
        return 0;
    }
    // Counts the blocks free to unprivileged users times the fragment size. It returns 0 when
    // statvfs fails, which makes the folder look full.
    return std::uint64_t{status.f_bavail} * status.f_frsize;
}

namespace {

// Calls visit with each of this process's descriptors that refers to folder
// or to a file in it.
template <typename Visit>
void ForEachDescriptorInto(const std::filesystem::path& folder, Visit visit) {
    // canonical resolves links so the prefix can be compared with the resolved targets in
    // /proc/self/fd. It throws if folder does not exist.
    const std::string prefix = std::filesystem::canonical(folder).string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The character after the prefix must be '/' or absent, so for /tmp/a a descriptor into
        // /tmp/ab/x is not counted.
        if (!error && target.compare(0, prefix.size(), prefix) == 0 &&
            (target.size() == prefix.size() || target[prefix.size()] == '/')) {
            visit(entry.path());
        }
    }
}

}  // namespace

int DescriptorsInto(const std::filesystem::path& folder) {
    int count = 0;
    ForEachDescriptorInto(folder, [&](const std::filesystem::path&) { ++count; });
    return count;
}

std::uint64_t LargestOpenFileIn(const std::filesystem::path& folder) {
    std::uint64_t largest = 0;
    ForEachDescriptorInto(folder, [&](const std::filesystem::path& descriptor) {
        struct stat status {};
        if (stat(descriptor.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            largest = std::max(largest, static_cast<std::uint64_t>(status.st_size));
        }
    });
    return largest;
}

namespace {

const std::string kEarlierContent = "an earlier file the user wants to keep";

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

void WriteInChild(const std::filesystem::path& folder, std::uint64_t bytes, int maxFrames,
                  const FullDiskWrite& write, FullDiskOutcome& outcome) {
    signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a killed process
    // The mount namespace or the lowered limit ends with the child process, so the test runner's
    // own limits and mounts stay as they were.
    outcome.mounted = MountSmallDisk(folder, bytes);
    if (!outcome.mounted) {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const std::string path = (folder / "movie.avi").string();
    // The earlier file sits at the path the writer will use, so the outcome can tell whether a
    // failed write changed it.
    WriteWholeFile(path, kEarlierContent);
    const std::uint64_t freeBefore = FreeBytes(folder);
    outcome.opened = write.open(path);
    if (!outcome.opened) {
        return;
    }
    // The loop stops at the first refused frame or after maxFrames frames.
    for (int frame = 0; frame < maxFrames && !outcome.refused; ++frame) {
        outcome.refused = !write.writeFrame(frame);
    }
    // Only one name may remain, movie.avi; any extra or missing name counts as stray.
    outcome.strayNames = NamesIn(folder) != std::vector<std::string>{"movie.avi"};
    outcome.descriptorsLeft = DescriptorsInto(folder) != 0;
    // Space is compared only on the tmpfs; under the file-size limit this stays false.
    outcome.spaceHeld = outcome.mounted && FreeBytes(folder) < freeBefore;
    outcome.finishSucceeded = write.finish();
    outcome.earlierChanged = ReadWholeFile(path) != kEarlierContent;
}

// Memory the child writes its outcome into and the parent reads.
class SharedOutcome {
  public:
    SharedOutcome() {
        // MAP_SHARED anonymous memory stays shared across fork, so what the child writes is
        // visible to the parent after the wait. The outcome is constructed in place there.
        void* memory = mmap(nullptr, sizeof(FullDiskOutcome), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::runtime_error("cannot map memory to share with a child process");
        }
        outcome_ = new (memory) FullDiskOutcome();
    }
    ~SharedOutcome() { munmap(outcome_, sizeof(FullDiskOutcome)); }
    SharedOutcome(const SharedOutcome&) = delete;
    SharedOutcome& operator=(const SharedOutcome&) = delete;

    FullDiskOutcome& Get() { return *outcome_; }

  private:
    FullDiskOutcome* outcome_;
};

}  // namespace

std::vector<std::string> FullDiskOutcome::Faults() const {
    // Each row pairs a condition that marks a fault with its sentence. A write where no frame was
    // refused counts as a fault, because the disk was made small enough to fill.
    const struct {
        bool fault;
        const char* words;
    } checks[] = {
        {!opened, "the file could not be begun"},
        {opened && !refused, "no frame was refused"},
        {strayNames, "a name other than the earlier file was left"},
        {descriptorsLeft, "the unfinished file was still open"},
        {spaceHeld, "the disk space was not given back"},
        {finishSucceeded, "the finish reported success"},
        {earlierChanged, "the earlier file changed"},
    };
    std::vector<std::string> faults;
    for (const auto& check : checks) {
        if (check.fault) {
            faults.push_back(check.words);
        }
    }
    return faults;
}

FullDiskOutcome WriteOnFullDisk(const std::filesystem::path& folder, std::uint64_t bytes,
                                int maxFrames, const FullDiskWrite& write) {
    SharedOutcome shared;
    const int code = ExitCodeInChild([&] {
        WriteInChild(folder, bytes, maxFrames, write, shared.Get());
        return 0;
    });
    // Any nonzero code means the child did not complete: 99 if WriteInChild threw, or a negative
    // number if a signal ended it.
    if (code != 0) {
        throw std::runtime_error("the write on a full disk ended with " + std::to_string(code));
    }
    if (!shared.Get().mounted) {
        std::cout << "[ NOTE     ] no tmpfs could be mounted: a file-size limit stood in\n";
    }
    // The outcome is returned as a copy, made before the destructor unmaps the shared memory.
    return shared.Get();
}

}  // namespace testsupport
