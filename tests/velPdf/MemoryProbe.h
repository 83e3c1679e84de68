#pragma once

// A memory probe for the cost tests: the test program replaces the global operator new
// and delete with versions that keep the bytes currently held and their peak, so a test
// can show how much a call held at most, with no clock involved.

#include <cstddef>

namespace velPdf::Test {

// The peak of the bytes held through operator new, above what was held when the probe
// was made, while the probe lives (all threads together).
class TMemoryProbe {
public:
    TMemoryProbe();
    size_t Peak() const;

private:
    size_t FBase;
};

}
