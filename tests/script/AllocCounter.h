#pragma once
// Counts C++ heap allocations (operator new) made on any thread between Start and Stop.
namespace QovTest::AllocCounter {
void Start();
long Stop();
}  // namespace QovTest::AllocCounter
