// The element base: name and type rows, renaming through the report, and the base values
// that tell an element taken over from a base report what the user changed.

#include "velReport/Objects/Model.h"

#include "Core/Utf8.h"

namespace velReport {

namespace {

// The name and read-only rows stay out of the base values, so a rename is never reported as an
// override.
bool VrIsSettableRow(const TvrProperty& ARow) { return ARow.Kind != pkReadOnly && ARow.Kind != pkName; }

}

void TvrElement::GetProperties(TvrPropertyList& AList) const
{
    AList.push_back(TvrProperty::CreateName("Allgemein", "name", "Name", FName));
    AList.push_back(TvrProperty::Create("Allgemein", "type", "Typ", TypeCaption()));
}

bool TvrElement::SetProperty(const std::string& AKey, const std::string& AValue)
{
    // False tells the caller that the key was not handled here; "type" ends up here as well, since
    // it is only shown.
    if (AKey != "name")
        return false;
    if (FReport == nullptr)
        throw EvrError("Das Element gehört zu keinem Report.");
    std::string name = Velmora::Core::TrimCopy(AValue);
    // Compared after trimming, so entering an inherited element's own name with blanks around it
    // is accepted.
    if (IsInherited() && name != FName)
        throw EvrError("\"" + FName +
                       "\" ist aus dem Basisbericht geerbt: der Name verbindet es mit dem Basisbericht und kann "
                       "nicht geändert werden.");
    FReport->RenameElement(*this, name);
    return true;
}

bool TvrElement::SetPropertyInteractive(const std::string& AKey, const std::string& AValue)
{
    return SetProperty(AKey, AValue);
}

std::string TvrElement::DisplayText() const { return FName; }

std::vector<std::string> TvrElement::StoredExtKeys() const { return {}; }

// Builds the whole row list for each query. An unknown key gives "", the same as a row whose value
// is empty.
std::string TvrElement::GetPropertyValue(const std::string& AKey) const
{
    TvrPropertyList rows;
    GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (row.Key == AKey)
            return row.Value;
    return "";
}

void TvrElement::Attach(TvrElementHost* AReport, const std::string& AName)
{
    FReport = AReport;
    FName = AName;
}

void TvrElement::Changed()
{
    if (FReport != nullptr)
        FReport->Changed();
}

// Takes a snapshot of the current row texts, so the base settings must be in place before the
// call. The map is filled first and moved in last: if GetProperties throws, the earlier base
// values remain.
void TvrElement::MarkInherited()
{
    auto values = std::make_unique<std::map<std::string, std::string>>();
    TvrPropertyList rows;
    GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (VrIsSettableRow(row))
            (*values)[row.Key] = row.Value;
    FBaseValues = std::move(values);
}

void TvrElement::ClearInheritance() { FBaseValues.reset(); }

// The result separates "no base value" from a base value that is an empty text; AValue is "" in
// both cases.
bool TvrElement::BaseValue(const std::string& AKey, std::string& AValue) const
{
    AValue.clear();
    if (!FBaseValues)
        return false;
    auto found = FBaseValues->find(AKey);
    if (found == FBaseValues->end())
        return false;
    AValue = found->second;
    return true;
}

bool TvrElement::IsOverridden(const std::string& AKey) const
{
    std::string base;
    return BaseValue(AKey, base) && GetPropertyValue(AKey) != base;
}

void TvrElement::GetOverrides(TvrKeyValueList& AList) const
{
    AList.clear();
    if (!FBaseValues)
        return;
    TvrPropertyList rows;
    GetProperties(rows);
    for (const TvrProperty& row : rows) {
        if (!VrIsSettableRow(row))
            continue;
        auto found = FBaseValues->find(row.Key);
        // A row without a base value is listed too, although IsOverridden returns false for its
        // key.
        if (found == FBaseValues->end() || found->second != row.Value)
            AList.emplace_back(row.Key, row.Value);
    }
}

// The stored text goes back through the virtual SetProperty, so each settable row must show its
// value in a form that SetProperty reads.
bool TvrElement::ResetToBase(const std::string& AKey)
{
    std::string base;
    if (!BaseValue(AKey, base))
        return false;
    return SetProperty(AKey, base);
}

}
