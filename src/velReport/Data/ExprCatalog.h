#pragma once
// The fixed catalogue of what the expression language offers, as the formula editor shows
// it: functions, aggregates, operators and the variables a report run resolves, each with
// its German group, signature and description, the text it inserts and a working example.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velReport {

enum TvrCatalogKind : uint8_t { ckFunction, ckAggregate, ckOperator, ckVariable };

struct TvrCatalogEntry {
    TvrCatalogKind Kind = ckFunction;
    std::string Group;
    std::string Name;
    // The first "|" marks the caret and is removed on insertion.
    std::string Insert;
    std::string Signature;
    std::string Description;
    std::string Example;
};

// The one shared catalogue, built on the first call.
std::shared_ptr<const std::vector<TvrCatalogEntry>> VrExpressionCatalog();

// Inserting an entry's text into an expression: the selection [selStart, selStart +
// selLength) (byte offsets) is replaced by the insert without its first "|", and the caret
// (a byte offset) goes where the bar was, or after the inserted text.
struct TvrCatalogInsertion {
    std::string Text;
    size_t Caret = 0;
};
TvrCatalogInsertion VrInsertCatalogEntry(
    const std::string& expression, size_t selStart, size_t selLength, const TvrCatalogEntry& entry);

} // namespace velReport
