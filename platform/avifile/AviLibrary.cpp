/*
 * Holds the single library instance, the handle lookups, and the lock that refuses to wait on
 * itself. It also turns thrown errors into result codes and messages: entry points throw through
 * Require or Refuse, Guarded catches, and CurrentFailure sorts the exception in flight from the
 * most specific type to the most general.
 */
#include "AviLibrary.h"

#include <new>

#include "platform/win/NeverDestroyed.h"

Library& TheLibrary() {
    static NeverDestroyed<Library> library;
    return library.Get();
}

void Refuse(HRESULT code, const std::string& message) {
    throw ResultError(code, message);
}

// TooLarge is reported as a write failure; a kind outside the switch falls through to
// AVIERR_ERROR.
HRESULT ResultCodeOf(avi::ErrorKind kind) {
    switch (kind) {
        case avi::ErrorKind::Unsupported:
            return AVIERR_UNSUPPORTED;
        case avi::ErrorKind::BadFormat:
            return AVIERR_BADFORMAT;
        case avi::ErrorKind::BadParameter:
            return AVIERR_BADPARAM;
        case avi::ErrorKind::OutOfMemory:
            return AVIERR_MEMORY;
        case avi::ErrorKind::FileOpen:
            return AVIERR_FILEOPEN;
        case avi::ErrorKind::FileWrite:
        case avi::ErrorKind::TooLarge:
            return AVIERR_FILEWRITE;
        case avi::ErrorKind::NoCompressor:
            return AVIERR_NOCOMPRESSOR;
        case avi::ErrorKind::CompressorFailed:
            return AVIERR_COMPRESSOR;
        case avi::ErrorKind::BadSound:
            return AVIERR_FILEREAD;
    }
    return AVIERR_ERROR;
}

// Rethrows the exception being handled in order to sort it. ResultError must be caught before
// std::exception, which it derives from, or its code would be lost.
Failure CurrentFailure() {
    try {
        throw;
    } catch (const ResultError& error) {
        return {error.Code(), error.what()};
    } catch (const avi::Error& error) {
        return {ResultCodeOf(error.Kind()), error.what()};
    } catch (const std::bad_alloc&) {
        return {AVIERR_MEMORY, "Out of memory"};
    } catch (const std::exception& error) {
        return {AVIERR_ERROR, error.what()};
    } catch (...) {
        return {AVIERR_ERROR, "An unknown failure"};
    }
}

// The message is moved into lastError, so it is what LastErrorText returns until the next failure.
HRESULT RecordCurrentFailure(Library& library) {
    Failure failure = CurrentFailure();
    library.lastError = std::move(failure.message);
    return failure.code;
}

AviFileObject& FileOf(Library& library, PAVIFILE handle) {
    const auto found = library.files.find(handle);
    Require(found != library.files.end(), AVIERR_BADHANDLE, "Not an AVI file handle");
    return *found->second;
}

AviStreamObject& StreamOf(Library& library, PAVISTREAM handle) {
    const auto found = library.streams.find(handle);
    Require(found != library.streams.end(), AVIERR_BADHANDLE, "Not an AVI stream handle");
    return *found->second;
}

LibraryLock::LibraryLock(Library& library) : library_(library) {
    // If this thread already holds the mutex through an outer call, it returns without locking and
    // with held_ false, so Guarded fails with AVIERR_ERROR instead of waiting on itself forever.
    if (library.owner.load() == std::this_thread::get_id()) {
        return;
    }
    library.mutex.lock();
    // owner is set only after the mutex is taken, so it names this thread only while this thread
    // holds the lock.
    library.owner.store(std::this_thread::get_id());
    held_ = true;
}

LibraryLock::~LibraryLock() {
    if (held_) {
        // owner is cleared before the unlock, so this thread's id is never left behind for a call
        // that does not hold the mutex.
        library_.owner.store(std::thread::id{});
        library_.mutex.unlock();
    }
}
