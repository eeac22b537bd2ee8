#pragma once
// AllocationCounter: counts C++ heap allocations (operator new) for tests that check a steady
// state allocates nothing. AllocationCounter.cpp replaces the global allocation functions, so
// it is listed in the sources of exactly the test executables that count (never in the
// support library, where it would replace them for every test).
//
//   const long before = QovTest::AllocCounter::ThreadAllocations();   // the calling thread only
//   ...
//   EXPECT_EQ(QovTest::AllocCounter::ThreadAllocations() - before, 0);
//
//   QovTest::AllocCounter::Start(); ...; long n = QovTest::AllocCounter::Stop();   // every thread
namespace QovTest::AllocCounter {
// Allocations made by the calling thread since it started.
long ThreadAllocations();
// Counts allocations on every thread between Start and Stop.
void Start();
long Stop();
}  // namespace QovTest::AllocCounter
