// Counts the allocations of the whole process between two points. Linking
// AllocationCounter.cpp replaces the program's global operator new and
// delete (and, outside AddressSanitizer builds, malloc and its relatives),
// so it belongs in a program of its own (a test or a benchmark).
//
//   AllocationWindow window;
//   DoWork();
//   EXPECT_EQ(window.Count(), 0);
#pragma once

namespace testsupport {

// Whether malloc, calloc, realloc and the aligned variants are counted too;
// false in AddressSanitizer builds, whose runtime provides them.
bool CountsCAllocations();

// Which threads a window counts the allocations of.
enum class CountedThreads {
    All,   // the whole process
    This,  // the thread that made the window alone: for code that hands work
           // to threads of a library's own, which allocate at moments no
           // window on the calling thread can pin down
};

// Counts from its construction; one window at a time.
class AllocationWindow {
  public:
    explicit AllocationWindow(CountedThreads threads = CountedThreads::All);
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    // Every allocation counted so far.
    long Count() const;
    // Those of the operator new family alone: C++ code's own, never a C
    // library's such as libavcodec.
    long NewCount() const;
};

}  // namespace testsupport
