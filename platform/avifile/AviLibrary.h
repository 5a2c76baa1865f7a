// The library's tables of live objects, the lookup of the handles callers
// pass in, and the one place where failures become result codes and the
// last error's text. Internal to the AVI library.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "AviObjects.h"
#include "avi/Error.h"

// Handles are keys, so a value the library did not hand out (or has
// released) is refused.
struct Library {
    std::mutex mutex;
    // The thread that holds the mutex, so that a call made from inside a
    // call that has not returned on the same thread is told apart.
    std::atomic<std::thread::id> owner{};
    int users = 0;
    std::map<AviFileObject*, std::unique_ptr<AviFileObject>> files;
    std::map<AviStreamObject*, std::unique_ptr<AviStreamObject>> streams;
    std::uint64_t riffSizeLimit = avi::kDefaultRiffSizeLimit;
    avi::UnfinishedFile unfinishedFiles = avi::UnfinishedFile::Unnamed;
    std::string lastError;
};

// Made on first use and never destroyed: whenever a holder of a handle lets
// go, even while the process is ending, the tables are still there. An
// unfinished file left in them at the end has no name, or the name its
// holder removes.
Library& TheLibrary();

// A refusal of the entry points' own, already in the platform's terms.
class ResultError : public std::runtime_error {
  public:
    ResultError(HRESULT code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    HRESULT Code() const { return code_; }

  private:
    HRESULT code_;
};

[[noreturn]] void Refuse(HRESULT code, const std::string& message);

// The message is a literal so that the frame path builds no text when the
// check passes; messages with details use Refuse.
inline void Require(bool condition, HRESULT code, const char* message) {
    if (!condition) {
        Refuse(code, message);
    }
}

HRESULT ResultCodeOf(avi::ErrorKind kind);

// What the exception being handled means to a caller: its result code and
// its text. Call only inside a catch block.
struct Failure {
    HRESULT code;
    std::string message;
};
Failure CurrentFailure();

// Records the exception being handled as the library's last error and
// returns its result code. Call only inside a catch block.
HRESULT RecordCurrentFailure(Library& library);

// The library lock. A call made while this thread already holds it (from
// inside a call that has not returned: exit() or a handler that runs the
// program's teardown in the middle of a frame) must not wait for itself
// forever: the lock is then not taken, Held() is false, and the call fails
// at once. Whatever it would have given back goes with the process.
class LibraryLock {
  public:
    explicit LibraryLock(Library& library);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    bool Held() const { return held_; }

  private:
    Library& library_;
    bool held_ = false;
};

// Runs body under the library lock and turns what it throws into a result
// code.
template <typename Body>
HRESULT Guarded(Body&& body) {
    Library& library = TheLibrary();
    const LibraryLock lock(library);
    if (!lock.Held()) {
        return AVIERR_ERROR;
    }
    try {
        body(library);
        return AVIERR_OK;
    } catch (...) {
        return RecordCurrentFailure(library);
    }
}

AviFileObject& FileOf(Library& library, PAVIFILE handle);
AviStreamObject& StreamOf(Library& library, PAVISTREAM handle);
