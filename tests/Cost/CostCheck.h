#pragma once

// The cost check of every entry point that reads outside input: each entry runs a few
// shapes of hostile input (a unit repeated, nested, widened, left unterminated at the
// end, a name repeated) at 0, N, 2N and 4N bytes, and the whole process's count of
// instructions (valgrind's callgrind) and its peak of live heap bytes (CountingHeap)
// must grow in proportion to the bytes: each doubling of the shape costs at most 2.5
// times the one before, in both, and the heap stays under the entry's bound per byte.
//
// CostEntries.cpp holds the table: one entry per fuzz target (named "Fuzz.<stem>") and
// per road users take; a shape of an entry is a line there.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CostCheck {

// The generic kinds of hostile shape, named in the table and in every figure.
enum TShapeKind { skRepeat, skNest, skWiden, skLong, skUnterminated, skNames };

const char* ShapeKindName(TShapeKind AKind);

// Head + Unit x n + Middle + Close x n + Between + Third x n + Tail, where n is chosen
// so that the units hold about the asked bytes. A "#" in a unit stands for the unit's
// number (distinct names), a "{#u32}" for the number as four bytes, little-endian
// (distinct names of a fixed length in binary formats); empty Close and Third repeat
// Unit alone. "@" in Head stands for the bytes of the first run (a literal's announced
// length); for binary headers, "{@count16be}" for n and "{@size32be}" for the whole
// input's bytes, both big-endian.
struct TShape {
    TShapeKind Kind;
    std::string Name;
    std::string Head;
    std::string Unit;
    std::string Middle;
    std::string Close;
    std::string Tail;
    std::string Between = {};
    std::string Third = {};
};

struct TEntry {
    std::string Name;
    std::function<void(std::string_view)> Run;
    std::vector<TShape> Shapes;
    // N: the bytes of a shape's units at the first size (times VELMORA_COST_SCALE, by
    // hand).
    size_t Bytes = 4096;
    // The bound on the peak of live heap bytes per byte of input (at 4N, above the run
    // of the shape without units).
    double HeapPerByte = 64;
    // When set, what the entry reads is made from the shape's text before the run and
    // outside its figures (a file of a binary format written from its description); the
    // bytes of the figures are then those it makes.
    std::function<std::string(std::string_view)> Prepare = {};
};

// Every entry, in the table's order.
const std::vector<TEntry>& Entries();

// A shape known to fail, until its mend lands: the check reports it and does not fail;
// it fails once the shape passes, so that the line is taken out.
struct TKnownFault {
    const char* Entry;
    const char* Shape; // ShapeId
    const char* Why;
};
const std::vector<TKnownFault>& KnownFaults();

// "kind.name": how figures and known faults name a shape.
std::string ShapeId(const TShape& AShape);

// The input of AShape with about ABytes bytes of units (0: the frame alone).
std::string ShapeInput(const TShape& AShape, size_t ABytes);

// The fuzz target's entry function by its stem, null when the program has none.
using TFuzzEntry = int (*)(const unsigned char*, size_t);
TFuzzEntry FuzzTarget(std::string_view AStem);

}
