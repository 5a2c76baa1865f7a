// Replaces the global allocation functions of this test program so that a
// test can count what a stretch of code allocates. Every operator new goes
// through here; so do malloc and its relatives, which is where libavcodec's
// and the bitmap layer's C allocations land, except under AddressSanitizer,
// whose runtime owns malloc: there only the operator new family is counted.
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC marks AddressSanitizer with __SANITIZE_ADDRESS__ and Clang with __has_feature. Either way,
// malloc is left to the sanitizer runtime.
#define WRITER_TEST_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WRITER_TEST_COUNTS_MALLOC 0
#endif
#endif
#ifndef WRITER_TEST_COUNTS_MALLOC
#define WRITER_TEST_COUNTS_MALLOC 1
#endif

namespace {

// Counted across threads unless a window asks for its own thread alone.
std::atomic<bool> counting{false};
std::atomic<bool> everyThread{true};
// This flag marks the thread that opened the window, which is the only thread counted when
// everyThread is false.
thread_local bool windowThread = false;
// This counter takes both C allocations and the operator new family.
std::atomic<long> allocations{0};
std::atomic<long> newAllocations{0};  // the operator new family alone

// Counting needs an open window and either all-thread mode or the window's own thread.
bool Counted() noexcept {
    return counting.load(std::memory_order_relaxed) &&
           (windowThread || everyThread.load(std::memory_order_relaxed));
}

// NoteNew bumps both counters, so NewCount never exceeds Count.
void NoteNew() noexcept {
    if (Counted()) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        newAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

#if WRITER_TEST_COUNTS_MALLOC

namespace {
void Note() noexcept {
    if (Counted()) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

// glibc's own entry points: the allocator behind the names replaced below.
extern "C" {
// The replacements forward to these functions rather than to malloc, because calling malloc from
// inside the replaced malloc would call itself.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

extern "C" void* malloc(std::size_t size) noexcept {
    Note();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    Note();
    return __libc_calloc(count, size);
}

// Every realloc call counts as one allocation, whether it grows, shrinks or starts from null.
extern "C" void* realloc(void* memory, std::size_t size) noexcept {
    Note();
    return __libc_realloc(memory, size);
}

// Frees are not counted; only allocations are.
extern "C" void free(void* memory) noexcept {
    __libc_free(memory);
}

// This returns 0 on success, or when a zero-size request yields null; otherwise it returns ENOMEM.
extern "C" int posix_memalign(void** memory, std::size_t alignment, std::size_t size) noexcept {
    Note();
    *memory = __libc_memalign(alignment, size);
    return *memory != nullptr || size == 0 ? 0 : ENOMEM;
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Note();
    return __libc_memalign(alignment, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) noexcept {
    Note();
    return __libc_memalign(alignment, size);
}

namespace {
// operator new goes through these functions rather than the replaced malloc, so one allocation is
// not counted twice, once by NoteNew and again by Note.
void* RawAllocate(std::size_t size) {
    return __libc_malloc(size);
}
void* RawAllocateAligned(std::size_t alignment, std::size_t size) {
    return __libc_memalign(alignment, size);
}
void RawFree(void* memory) {
    __libc_free(memory);
}
}  // namespace

#else

namespace {
void* RawAllocate(std::size_t size) {
    return std::malloc(size);
}
void* RawAllocateAligned(std::size_t alignment, std::size_t size) {
    // The size is rounded up to a multiple of the alignment for std::aligned_alloc. For alignment
    // 64 and size 100, this requests 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void RawFree(void* memory) {
    std::free(memory);
}
}  // namespace

#endif

namespace {

// The allocation is counted before the attempt, so a failed allocation still counts. A size of 0
// becomes 1 so that every new returns its own non-null pointer.
void* Allocate(std::size_t size) {
    NoteNew();
    void* memory = RawAllocate(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

// The arguments swap order here, because RawAllocateAligned takes alignment first.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    NoteNew();
    void* memory = RawAllocateAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
// The nothrow forms reuse Allocate and turn bad_alloc into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}

// Every delete form frees through RawFree and ignores size and alignment. Aligned and plain blocks
// come from the same allocator.
void operator delete(void* memory) noexcept {
    RawFree(memory);
}
void operator delete[](void* memory) noexcept {
    RawFree(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    RawFree(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    RawFree(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    RawFree(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    RawFree(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    RawFree(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    RawFree(memory);
}

namespace testsupport {

bool CountsCAllocations() {
    return WRITER_TEST_COUNTS_MALLOC != 0;
}

// The counters are zeroed and the thread settings stored before counting starts, so a window never
// sees an earlier window's numbers. The counters are shared globals, which is why only one window
// may be open.
AllocationWindow::AllocationWindow(CountedThreads threads) {
    allocations.store(0);
    newAllocations.store(0);
    everyThread.store(threads == CountedThreads::All);
    windowThread = true;
    counting.store(true);
}

// windowThread is cleared so that a later single-thread window opened elsewhere does not also
// count this thread.
AllocationWindow::~AllocationWindow() {
    counting.store(false);
    windowThread = false;
}

long AllocationWindow::Count() const {
    return allocations.load();
}

long AllocationWindow::NewCount() const {
    return newAllocations.load();
}

}  // namespace testsupport
