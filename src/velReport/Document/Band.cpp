// Bands: the kind with the settings it allows, the printing options and the band's objects.

#include "velReport/Document/Report.h"
#include "velReport/Document/OwnedList.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace velReport {

namespace {

// Holds a band's settings and owns its objects. The kind decides which settings exist: the same
// small predicates choose what GetProperties lists, what SetProperty accepts and most of what
// SetKind resets, so a new kind-bound setting has to be wired into these places together. Objects
// live in an ordered list of unique pointers and are also attached to the report under a name,
// which is why AddObject and DuplicateObject refuse to work on a band without a report. FPage
// links back to the page, which re-sorts its bands when a kind changes.
constexpr TvrLength VrMinBandHeight = 2000;

// Governs two settings, keepTogether and condition, which appear and are accepted together.
bool VrBandKindHasGroupSettings(TvrBandKind AKind) { return AKind == bkGroupHeader; }
bool VrBandKindKeepsWithData(TvrBandKind AKind) { return AKind == bkGroupHeader || AKind == bkDetailHeader; }
bool VrBandKindAllowsSplit(TvrBandKind AKind) { return AKind != bkPageHeader && AKind != bkPageFooter; }

std::string VrBandTrimmed(const std::string& AValue) { return Velmora::Core::TrimCopy(AValue); }

}

TvrBand::~TvrBand() = default;

// SetKind asks this after storing a new kind and drops StartNewPage where the answer is no.
bool TvrBand::CanStartNewPage() const
{
    return FKind != bkReportTitle && FKind != bkPageHeader && FKind != bkPageFooter;
}

// True also stands for the column settings, filter and sort: they are offered, accepted and reset
// together with the data source.
bool TvrBand::HasDataSource() const { return FKind == bkMasterData || FKind == bkDetailData; }

bool TvrBand::HasParentBand() const
{
    return FKind == bkDetailHeader || FKind == bkDetailData || FKind == bkDetailFooter;
}

// The cast gives null when Report() is null or no TvrReport, so callers test the result before
// using it.
TvrReport* TvrBand::OwnerReport() const { return dynamic_cast<TvrReport*>(Report()); }

std::string TvrBand::DisplayText() const
{
    std::string text = VrBandKindCaption(FKind) + " (" + Name() + ")";
    // The data source wins over the group condition, so at most one suffix is added. A band named
    // B1 with source Orders reads as its kind caption followed by "(B1) · Orders".
    if (!DataSource.empty())
        text += " · " + DataSource;
    else if (!Condition.empty())
        text += " · " + Condition;
    return text;
}

std::vector<std::string> TvrBand::StoredExtKeys() const { return {"sort", "columns", "columnWidth", "columnGap"}; }

void TvrBand::GetProperties(TvrPropertyList& AList) const
{
    TvrElement::GetProperties(AList);
    std::vector<std::string> keys, captions;
    // Walks the enum by value from the first to the last kind. This needs the kinds to be
    // contiguous, and a kind added after bkReportSummary would be missing from the choice.
    for (unsigned kind = bkReportTitle; kind <= bkReportSummary; ++kind) {
        keys.push_back(VrBandKindKey(static_cast<TvrBandKind>(kind)));
        captions.push_back(VrBandKindCaption(static_cast<TvrBandKind>(kind)));
    }
    AList.push_back(TvrProperty::CreateEnum("Allgemein", "kind", "Bandart", VrBandKindKey(FKind), keys, captions));
    AList.push_back(TvrProperty::CreateBool("Allgemein", "visible", "Sichtbar", Visible));
    AList.push_back(TvrProperty::CreateLength("Position", "height", "Höhe", FHeight, VrMinBandHeight, VrMaxLength));

    TvrReport* report = OwnerReport();
    if (HasDataSource()) {
        // The empty key is a real choice, a band without a source that is put out once, so the
        // list has an entry even without a report.
        std::vector<std::string> sourceKeys {""}, sourceCaptions {"(keine – einmal ausgeben)"};
        if (report != nullptr)
            for (const std::string& name : report->DataSourceNames()) {
                sourceKeys.push_back(name);
                sourceCaptions.push_back(name);
            }
        // A stored source the report cannot offer still gets an option. Without it the current
        // value would match no key, and the reader could not see which source is missing.
        if (!DataSource.empty() && (report == nullptr || !report->HasDataSource(DataSource))) {
            sourceKeys.push_back(DataSource);
            sourceCaptions.push_back(DataSource + " (nicht verfügbar)");
        }
        TvrProperty row =
            TvrProperty::CreateEnum("Daten", "dataSource", "Datenquelle", DataSource, sourceKeys, sourceCaptions);
        // The last option of the key names it: an unavailable source also listed by name
        // shows as unavailable.
        for (size_t i = sourceKeys.size(); i-- > 0;)
            if (sourceKeys[i] == DataSource) {
                row.Display = sourceCaptions[i];
                break;
            }
        AList.push_back(std::move(row));
        AList.push_back(TvrProperty::CreateExpression("Daten", "filter",
                                                      FKind == bkDetailData ? "Verknüpfung" : "Filter", Filter));
        AList.push_back(TvrProperty::CreateExpression("Daten", "sort", "Sortierung", Sort));
        AList.push_back(TvrProperty::CreateNumber("Spalten", "columns", "Anzahl", Columns, 1, 50, ""));
        AList.push_back(
            TvrProperty::CreateLength("Spalten", "columnWidth", "Breite (0 = automatisch)", ColumnWidth, 0, VrMaxLength));
        AList.push_back(TvrProperty::CreateLength("Spalten", "columnGap", "Abstand", ColumnGap, 0, VrMaxLength));
    }
    // A detail data band may belong to a master or another detail data band, while a detail header
    // or footer can only enclose a detail data band. The flag switches candidates, captions and
    // the text of the empty choice.
    if (HasParentBand()) {
        bool detailData = FKind == bkDetailData;
        std::vector<std::string> parentKeys {""};
        std::vector<std::string> parentCaptions {detailData ? "(treibendes Datenband)" : "(erstes Detailband)"};
        if (FPage != nullptr)
            for (int i = 0; i < FPage->Count(); ++i) {
                const TvrBand* other = FPage->GetBand(i);
                // The band itself is left out, so a detail data band is not offered as its own
                // parent.
                if (other == this)
                    continue;
                bool fits = detailData ? other->Kind() == bkMasterData || other->Kind() == bkDetailData
                                       : other->Kind() == bkDetailData;
                if (fits) {
                    parentKeys.push_back(other->Name());
                    parentCaptions.push_back(other->DisplayText());
                }
            }
        // Catches a parent name that no fitting band carries. That includes a band that still
        // exists but whose kind no longer fits, since only fitting names were collected above.
        if (!ParentBand.empty() && std::find(parentKeys.begin(), parentKeys.end(), ParentBand) == parentKeys.end()) {
            parentKeys.push_back(ParentBand);
            parentCaptions.push_back(ParentBand + " (fehlt)");
        }
        TvrProperty row = TvrProperty::CreateEnum("Daten", "parentBand", detailData ? "Gehört zu" : "Umschließt",
                                                  ParentBand, parentKeys, parentCaptions);
        // Searching from the end lets the last option of a key name it, as for the data source.
        // With no parent set the search normally runs down to index 0 and shows the text of the
        // empty choice.
        for (size_t i = parentKeys.size(); i-- > 0;)
            if (parentKeys[i] == ParentBand) {
                row.Display = parentCaptions[i];
                break;
            }
        AList.push_back(std::move(row));
    }
    if (VrBandKindHasGroupSettings(FKind))
        AList.push_back(TvrProperty::CreateBool("Verhalten", "keepTogether", "Gruppe zusammenhalten", KeepTogether));
    if (VrBandKindKeepsWithData(FKind))
        AList.push_back(
            TvrProperty::CreateBool("Verhalten", "keepWithData", "Nicht allein am Seitenende", KeepWithData));
    if (VrBandKindHasGroupSettings(FKind))
        AList.push_back(TvrProperty::CreateExpression("Daten", "condition", "Gruppieren nach", Condition));
    if (CanStartNewPage())
        AList.push_back(TvrProperty::CreateBool("Verhalten", "startNewPage", "Neue Seite davor", StartNewPage));
    if (VrBandKindAllowsSplit(FKind))
        AList.push_back(TvrProperty::CreateBool("Verhalten", "allowSplit", "Teilen erlaubt", AllowSplit));
    AList.push_back(TvrProperty::CreateEvent("Ereignisse", "onBeforePrint", "Vor der Ausgabe", OnBeforePrint));
    AList.push_back(TvrProperty::CreateEvent("Ereignisse", "onAfterPrint", "Nach der Ausgabe", OnAfterPrint));
    AList.push_back(TvrProperty::Create("Info", "objects", "Objekte", std::to_string(FObjects.size())));
}

// A key that the current kind does not allow matches no branch and falls through to
// TvrElement::SetProperty, whose result is returned. The kind must therefore be set before the
// settings that depend on it: "columns" is taken here on a master data band, but not on a page
// header.
bool TvrBand::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "kind") {
        TvrBandKind kind = bkMasterData;
        if (!VrTryParseBandKind(AValue, kind))
            throw EvrError("Bandart: unbekannter Wert \"" + AValue + "\".");
        // SetKind notifies by itself when the kind really changes, hence the return before the
        // shared Changed() below.
        SetKind(kind);
        return true;
    }
    bool data = HasDataSource();
    if (data && AKey == "dataSource")
        DataSource = VrBandTrimmed(AValue);
    else if (data && AKey == "filter")
        Filter = VrBandTrimmed(AValue);
    else if (data && AKey == "sort")
        Sort = VrBandTrimmed(AValue);
    else if (data && AKey == "columns") {
        double value = VrParseNumber(AValue, "Spalten");
        // The negated range test also refuses NaN, for which both comparisons are false. The floor
        // test refuses fractions such as 2.5, and only then is the cast to an integer exact.
        if (!(value >= 1 && value <= 50) || value != std::floor(value))
            throw EvrError("Spalten: erlaubt sind 1 bis 50.");
        Columns = static_cast<int32_t>(value);
    } else if (data && AKey == "columnWidth")
        ColumnWidth = VrCheckLengthRange(VrParseLength(AValue, "Spaltenbreite"), 0, VrMaxLength, "Spaltenbreite");
    else if (data && AKey == "columnGap")
        ColumnGap = VrCheckLengthRange(VrParseLength(AValue, "Spaltenabstand"), 0, VrMaxLength, "Spaltenabstand");
    else if (HasParentBand() && AKey == "parentBand")
        ParentBand = VrBandTrimmed(AValue);
    else if (VrBandKindHasGroupSettings(FKind) && AKey == "keepTogether")
        KeepTogether = VrParseBool(AValue, "Gruppe zusammenhalten");
    else if (VrBandKindKeepsWithData(FKind) && AKey == "keepWithData")
        KeepWithData = VrParseBool(AValue, "Nicht allein am Seitenende");
    else if (VrBandKindAllowsSplit(FKind) && AKey == "allowSplit")
        AllowSplit = VrParseBool(AValue, "Teilen erlaubt");
    else if (VrBandKindHasGroupSettings(FKind) && AKey == "condition")
        Condition = VrBandTrimmed(AValue);
    else if (AKey == "visible")
        Visible = VrParseBool(AValue, "Sichtbar");
    else if (AKey == "height")
        FHeight = VrCheckLengthRange(VrParseLength(AValue, "Bandhöhe"), VrMinBandHeight, VrMaxLength, "Bandhöhe");
    else if (CanStartNewPage() && AKey == "startNewPage")
        StartNewPage = VrParseBool(AValue, "Neue Seite davor");
    else if (AKey == "onBeforePrint")
        OnBeforePrint = VrCheckRoutineName(AValue, "Vor der Ausgabe");
    else if (AKey == "onAfterPrint")
        OnAfterPrint = VrCheckRoutineName(AValue, "Nach der Ausgabe");
    else
        return TvrElement::SetProperty(AKey, AValue);
    // Reached only after one of the branches above stored a value; keys handed to the base class
    // have already returned.
    Changed();
    return true;
}

// Too small a height is raised, not refused: 500 becomes 2000.
void TvrBand::SetHeight(TvrLength AValue)
{
    FHeight = std::max(AValue, VrMinBandHeight);
    Changed();
}

// Settings the new kind does not have are reset, and switching back does not restore them: a group
// header turned into a page header and back has lost its condition.
void TvrBand::SetKind(TvrBandKind AKind)
{
    if (AKind == FKind)
        return;
    // Stored before anything else because the predicates below read FKind and must answer for the
    // new kind.
    FKind = AKind;
    if (!CanStartNewPage())
        StartNewPage = false;
    if (!HasDataSource()) {
        DataSource.clear();
        Filter.clear();
        Sort.clear();
        Columns = 1;
        ColumnWidth = 0;
        ColumnGap = 0;
    }
    if (!HasParentBand())
        ParentBand.clear();
    if (!VrBandKindHasGroupSettings(FKind)) {
        KeepTogether = false;
        Condition.clear();
    }
    if (!VrBandKindAllowsSplit(FKind))
        AllowSplit = false;
    // The page orders its bands by kind, so this has to follow the change of FKind. A band not yet
    // placed on a page has no FPage and needs no sorting.
    if (FPage != nullptr)
        FPage->ResortBand(this);
    Changed();
}

// The band keeps ownership; the pointer is good until the object is removed or the band destroyed.
TvrObject* TvrBand::GetObject(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw Velmora::Core::EArgumentOutOfRangeException("Objektindex außerhalb des Bereichs: " +
                                                          std::to_string(AIndex));
    return FObjects[static_cast<size_t>(AIndex)].get();
}

// Takes ownership and appends the object at the end of the list. The band itself must already be
// attached to a report, and a null object is refused before it is touched.
TvrObject* TvrBand::AddObject(std::unique_ptr<TvrObject> AObject, const std::string& AName)
{
    TvrReport* report = OwnerReport();
    if (report == nullptr)
        throw EvrError("Das Band gehört zu keinem Report.");
    if (!AObject)
        throw Velmora::Core::EArgumentNilException("AObject");
    // Sized before it belongs to the report, so that adding notifies once.
    AObject->SetBounds(0, 0, 40000, 6000);
    report->AttachElement(*AObject, AName);
    AObject->SetBandLink(this);
    FObjects.push_back(std::move(AObject));
    Changed();
    return FObjects.back().get();
}

void TvrBand::RemoveObject(TvrObject* AObject)
{
    int index = IndexOf(AObject);
    if (index < 0)
        return;
    // Must come before the erase, which destroys the object. Afterwards the caller's AObject
    // points to nothing usable.
    if (TvrReport* report = OwnerReport())
        report->DetachElement(*AObject);
    FObjects.erase(FObjects.begin() + index);
    Changed();
}

// Compares addresses, not names, and gives -1 for an object of another band; removing and moving
// rely on that to ignore strangers.
int TvrBand::IndexOf(const TvrObject* AObject) const { return VrIndexOfOwned(FObjects, AObject); }

bool TvrBand::MoveObject(TvrObject* AObject, int ADelta)
{
    int index = IndexOf(AObject);
    if (index < 0)
        return false;
    // Added in 64 bits so that a very large ADelta cannot overflow before the range test.
    int64_t target = static_cast<int64_t>(index) + ADelta;
    if (target < 0 || target >= Count())
        return false;
    // The objects between shift by one place: in A B C D, moving A by 2 gives B C A D. An ADelta
    // of 0 leaves the order alone but still notifies and returns true.
    VrMoveOwned(FObjects, static_cast<size_t>(index), static_cast<size_t>(target));
    Changed();
    return true;
}

TvrObject* TvrBand::DuplicateObject(TvrObject* AObject, TvrLength AOffset)
{
    TvrReport* report = OwnerReport();
    if (report == nullptr)
        throw EvrError("Das Band gehört zu keinem Report.");
    if (AObject == nullptr)
        throw Velmora::Core::EArgumentNilException("AObject");
    // The copy goes to the end of this band and gets no name from here; its default bounds are
    // replaced below.
    TvrObject* copy = AddObject(AObject->NewOfSameClass(), "");
    report->BeginUpdate();
    // BeginUpdate needs its EndUpdate on both ways out, so the handler closes the update before
    // passing the exception on.
    try {
        copy->AssignProperties(*AObject);
        // Set after the properties, so the shifted position stands whatever AssignProperties
        // copied. A source at left 10000 with an offset of 2000 gives a copy at 12000.
        copy->SetBounds(AObject->Left() + AOffset, AObject->Top() + AOffset, AObject->Width(), AObject->Height());
    } catch (...) {
        report->EndUpdate();
        throw;
    }
    report->EndUpdate();
    return copy;
}

}
