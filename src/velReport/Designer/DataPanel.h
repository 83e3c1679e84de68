#pragma once

// The data panel's logic without a window: the tree of what a report can draw on (its data
// sources with their fields, its parameters, the built-in variables and a few function
// templates), each entry with the bracketed expression a text object needs to show it, and
// adding and removing CSV files as data sources. TvrDataFrame (DataFrame.h) is the thin
// view over it.
//
// Filling resolves every source (an SQL source runs its query, a CSV source reads its
// file). Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

class TvrReport;

struct TvrDataNode {
    std::string Caption;
    std::string Tag;   // the expression to insert; empty for roots and sources
    std::string Hint;  // the data source the entry belongs to
    bool Expanded = false;
    std::vector<TvrDataNode> Children;
};

// Unchanged when it starts with an ASCII letter, "_" or a byte above 127 and holds only
// those and ASCII digits; else, the empty name too, in backquotes.
std::string VrQuoteDataName(const std::string& AName);
// A data source's name for a CSV file: its name without folder and extension, other
// characters than ASCII letters, digits, "_" and bytes above 127 as "_", "Daten_" before
// a name that is empty or starts with a digit.
std::string VrCsvSourceName(const std::string& AFileName);

std::vector<TvrDataNode> VrDataTree(const TvrReport* AReport, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

class TvrDataPanel {
public:
    void SetLocalizationCatalog(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog) { FCatalog = ACatalog; }
    // Shows the report's data (also the way to refresh).
    void Fill(TvrReport* AReport);
    TvrReport* Report() const { return FReport; }
    const std::vector<TvrDataNode>& Tree() const { return FTree; }

    // Reads the file as a CSV source (its errors pass to the caller) and adds it to the
    // report under VrCsvSourceName, replacing a source of that name; the name, empty
    // without a report.
    std::string AddCsvFile(const std::string& AFileName);
    // AddCsvFile with the error logged as "CSV nicht lesbar: " and the report unchanged.
    bool AddCsvFileLogged(const std::string& AFileName);
    // Whether the source is one of the report's CSV sources (the remove button).
    bool IsCsvSource(const std::string& ASource) const;
    bool RemoveCsvSource(const std::string& ASource);
    // The insert: raises OnInsertExpression for a non-empty tag.
    bool Insert(const std::string& ATag) const;

    std::function<void(const std::string& AExpression)> OnInsertExpression;
    std::function<void()> OnChanged;
    std::function<void(const std::string& AText)> OnLog;
    // The tree was filled again.
    std::function<void()> OnFilled;

private:
    void Log(const std::string& AText) const;

    const Velmora::Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
    TvrReport* FReport = nullptr;
    std::vector<TvrDataNode> FTree;
};

} // namespace velReport
