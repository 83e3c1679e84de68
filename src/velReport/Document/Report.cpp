// The report document: lifecycle and change notification, identity, pages, element names,
// the report-level property rows and the render copy.

#include "velReport/Document/Report.h"
#include "velReport/Document/OwnedList.h"

#include "Core/Exceptions.h"
#include "Core/Guid.h"
#include "Core/Utf8.h"

#include <openssl/rand.h>

#include <array>
#include <cmath>

namespace velReport {

namespace {

// Name numbers of up to 18 digits are counted; longer ones never fit a counter, so a
// counter always has room to grow by one.
constexpr size_t VrReportMaxCountedDigits = 18;

// Checks shape only: 38 characters are 32 hex digits, 4 hyphens and 2 braces. Either letter case
// passes, and the version and variant digits are not looked at.
bool VrReportIsGuidText(std::string_view AText)
{
    if (AText.size() != 38 || AText.front() != '{' || AText.back() != '}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        // With the opening brace at index 0, hyphens at 9, 14, 19 and 24 give groups of 8, 4, 4, 4
        // and 12 digits. The length test has already run, so indexes 1 to 36 exist.
        bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? AText[i] != '-' : !Velmora::Core::IsHexDigit(AText[i]))
            return false;
    }
    return true;
}

// Copies by way of the property rows, so each value passes through the target's own SetProperty.
// Name and kind are left out because the target band already got both from AddBand; read-only rows
// cannot be set.
void VrReportCopyElementProperties(const TvrElement& ASource, TvrElement& ATarget)
{
    TvrPropertyList rows;
    ASource.GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (row.Kind != pkReadOnly && row.Kind != pkName && row.Key != "kind")
            ATarget.SetProperty(row.Key, row.Value);
}

}

std::string VrNewGuidText()
{
    std::array<uint8_t, 16> bytes {};
    // RAND_bytes reports success with 1 only. Going on after a failure would build the id from
    // bytes that are not random, so two reports could end up with the same one.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw EvrError("Keine Zufallszahlen für eine neue Report-Id verfügbar.");
    // The third GUID group is stored low byte first, so its leading digit sits in byte 7, not byte
    // 6. Example: 0xAB becomes 0x4B, and the group's text starts with 4.
    bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);  // version 4 (D3 little-endian)
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
    return Velmora::Core::TGuid::FromBytesLittleEndian(bytes).ToBracedUpperString();
}

// ---- Lifecycle -------------------------------------------------------------------------

TvrReport::TvrReport()
    : FId(VrNewGuidText()),
      FCreatedUtc(VrNowUtcText()),
      FModifiedUtc(FCreatedUtc)
{
}

// The order matters. The listener goes first so that freeing pages cannot call it. The name index
// holds plain pointers to elements, so it is emptied before they are freed. Clearing the pages
// here also frees them while the other members still exist; left to member destruction, FNames
// would be gone before FPages, being declared after it.
TvrReport::~TvrReport()
{
    OnChange = nullptr;
    FNames.Clear();
    FPages.clear();
}

std::unique_ptr<TvrReport> TvrReport::CreateDefault()
{
    auto report = std::make_unique<TvrReport>();
    report->BeginUpdate();
    TvrPage* page = report->AddPage();
    // A new page is 210 mm wide with 15 mm margins, so the content width is 180 mm. The rule below
    // the header and the page number box are laid out from it.
    TvrLength content = page->ContentWidth();

    TvrBand* title = page->AddBand(bkReportTitle, VrMmToLength(22));
    auto* heading = title->AddObject<TvrTextObject>();
    heading->SetBounds(0, VrMmToLength(4), VrMmToLength(120), VrMmToLength(10));
    heading->SetText("Neuer Bericht");
    heading->FontSize = 18;
    heading->Bold = true;

    TvrBand* header = page->AddBand(bkPageHeader, VrMmToLength(10));
    auto* rule = header->AddObject<TvrLineObject>();
    rule->SetBounds(0, VrMmToLength(9), content, 0);

    TvrBand* data = page->AddBand(bkMasterData, VrMmToLength(7));
    auto* row = data->AddObject<TvrTextObject>();
    row->SetBounds(0, VrMmToLength(1), VrMmToLength(80), VrMmToLength(5));
    row->SetText("Datenzeile");

    TvrBand* footer = page->AddBand(bkPageFooter, VrMmToLength(10));
    auto* pageNumber = footer->AddObject<TvrTextObject>();
    // The left edge is the content width less the box's own width: 180 - 60 = 120 mm, so the
    // right-aligned text ends at the right margin.
    pageNumber->SetBounds(content - VrMmToLength(60), VrMmToLength(3), VrMmToLength(60), VrMmToLength(5));
    pageNumber->SetText("Seite [Page] von [TotalPages]");
    pageNumber->Align = haRight;
    report->EndUpdate();
    return report;
}

void TvrReport::Clear()
{
    // The index goes before the pages because it points into them. With the counters gone too,
    // generated names start again at number 1.
    FNames.Clear();
    FPages.clear();
    FCounters.clear();
    Changed();
}

void TvrReport::BeginUpdate() { ++FUpdateCount; }

// Batches nest: two BeginUpdate calls followed by two EndUpdate calls count 2, 1, 0 and notify
// once, at the end. That notification comes even if nothing was changed in between. A call without
// an open batch is ignored, so the count cannot go negative.
void TvrReport::EndUpdate()
{
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

// Leaves the modified stamp alone; only Touch and the identity methods move it on an existing
// report.
void TvrReport::Changed()
{
    if (FUpdateCount <= 0 && OnChange)
        OnChange(*this);
}

void TvrReport::Touch() { FModifiedUtc = VrNowUtcText(); }

void TvrReport::SetTitle(const std::string& ATitle)
{
    FTitle = ATitle;
    Changed();
}

// ---- Identity --------------------------------------------------------------------------

void TvrReport::SetIdentity(const std::string& AId, const std::string& ACreated, const std::string& AModified)
{
    // The id is checked before anything is stored, so a refused id leaves the identity as it was.
    // The two stamps are judged separately: one can be taken while the other keeps its old value.
    // The listener is not told.
    if (!VrReportIsGuidText(AId))
        throw EvrFormatError("Ungültige Report-Id \"" + AId + "\" (GUID erwartet).");
    // Upper case matches the form VrNewGuidText produces, so ids can be compared as plain text.
    FId = Velmora::Core::AsciiUpperCase(AId);
    if (VrIsUtcTimestamp(ACreated))
        FCreatedUtc = ACreated;
    if (VrIsUtcTimestamp(AModified))
        FModifiedUtc = AModified;
}

void TvrReport::NewIdentity()
{
    FId = VrNewGuidText();
    FCreatedUtc = VrNowUtcText();
    FModifiedUtc = FCreatedUtc;
}

// ---- Pages -----------------------------------------------------------------------------

TvrPage* TvrReport::AddPage(const std::string& AName)
{
    auto page = std::make_unique<TvrPage>();
    // Naming comes before the page joins the list: a refused name throws here, the local pointer
    // frees the page, and the list stays unchanged.
    AttachElement(*page, AName);
    FPages.push_back(std::move(page));
    Changed();
    return FPages.back().get();
}

// Takes over paper, size, orientation and margins only, not bands or watermark. Without a template
// the page keeps its defaults. The batch turns the work into one notification, sent when the page
// has its final values.
TvrPage* TvrReport::AddPageLike(const TvrPage* ATemplate)
{
    BeginUpdate();
    TvrPage* page = nullptr;
    try {
        page = AddPage();
        if (ATemplate != nullptr) {
            // Direct copies: the template's values already fit together.
            page->FWidth = ATemplate->FWidth;
            page->FHeight = ATemplate->FHeight;
            page->FPaper = ATemplate->FPaper;
            page->FOrientation = ATemplate->FOrientation;
            page->MarginLeft = ATemplate->MarginLeft;
            page->MarginTop = ATemplate->MarginTop;
            page->MarginRight = ATemplate->MarginRight;
            page->MarginBottom = ATemplate->MarginBottom;
        }
    } catch (...) {
        // Without this the count would stay raised after an exception and the report would never
        // notify again.
        EndUpdate();
        throw;
    }
    EndUpdate();
    return page;
}

// Must run while the page is still alive, since it reads the names of its objects and bands.
// Skipping it would leave the index pointing at freed elements and their names taken.
void TvrReport::ForgetPageElements(const TvrPage& APage)
{
    for (int b = 0; b < APage.Count(); ++b) {
        const TvrBand* band = APage.GetBand(b);
        for (int o = 0; o < band->Count(); ++o)
            DetachElement(*band->GetObject(o));
        DetachElement(*band);
    }
    DetachElement(APage);
}

void TvrReport::RemovePage(TvrPage* APage)
{
    int index = IndexOf(APage);
    if (index < 0)
        return;
    ForgetPageElements(*APage);
    FPages.erase(FPages.begin() + index);
    Changed();
}

int TvrReport::IndexOf(const TvrPage* APage) const { return VrIndexOfOwned(FPages, APage); }

bool TvrReport::MovePage(TvrPage* APage, int ADelta)
{
    int index = IndexOf(APage);
    if (index < 0)
        return false;
    // The sum is formed in 64 bits because index plus a large delta could overflow an int. A
    // target outside the list is refused, not clamped: with 3 pages, moving index 2 by 1 gives 3
    // and returns false. A delta of 0 succeeds and still notifies.
    int64_t target = static_cast<int64_t>(index) + ADelta;
    if (target < 0 || target >= PageCount())
        return false;
    VrMoveOwned(FPages, static_cast<size_t>(index), static_cast<size_t>(target));
    Changed();
    return true;
}

TvrPage* TvrReport::GetPage(int AIndex) const
{
    if (AIndex < 0 || AIndex >= PageCount())
        throw Velmora::Core::EArgumentOutOfRangeException("Seitenindex außerhalb des Bereichs: " +
                                                          std::to_string(AIndex));
    return FPages[static_cast<size_t>(AIndex)].get();
}

// ---- Names -----------------------------------------------------------------------------

void TvrReport::NoteName(const std::string& AName)
{
    size_t underscore = AName.rfind('_');
    if (underscore == std::string::npos || underscore == 0)
        return;
    std::string_view digits = std::string_view(AName).substr(underscore + 1);
    if (digits.empty() || digits.size() > VrReportMaxCountedDigits)
        return;
    int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return;
        number = number * 10 + (c - '0');
    }
    // A new key starts at the number found; an existing counter only ever rises, so noting
    // "text_3" after "text_12" changes nothing.
    auto [entry, added] = FCounters.try_emplace(AName.substr(0, underscore), number);
    if (!added && entry->second < number)
        entry->second = number;
}

// Counters do not fall when an element is removed, so after "text_3" is deleted the next name is
// "text_4". The name is not reserved here: the caller has to enter it in the index, as
// AttachElement does.
std::string TvrReport::NewName(const std::string& ATypeKey)
{
    int64_t& counter = FCounters[ATypeKey];
    for (;;) {
        ++counter;
        std::string name = ATypeKey + "_" + std::to_string(counter);
        // The counter alone is not enough, since names with more than 18 digits are not counted.
        // Taken names are skipped until a free one turns up.
        if (FNames.Find(name) == nullptr)
            return name;
    }
}

TvrElement* TvrReport::FindElement(const std::string& AName) const
{
    return FNames.Find(AName);
}

// All checks come before the first change, so a refused name leaves counters and index untouched.
// The index keeps only the address of the element, which therefore has to be detached before it is
// freed.
void TvrReport::AttachElement(TvrElement& AElement, const std::string& AName)
{
    std::string name = AName;
    if (name.empty())
        name = NewName(AElement.TypeKey());
    else {
        if (!VrIsValidElementName(name))
            throw EvrError("Ungültiger Schlüssel \"" + name +
                           "\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
        if (FNames.Find(name) != nullptr)
            throw EvrError("Der Schlüssel \"" + name + "\" ist im Report bereits vergeben.");
        NoteName(name);
    }
    FNames.Insert(name, &AElement);
    AElement.Attach(this, name);
}

void TvrReport::DetachElement(const TvrElement& AElement)
{
    FNames.Erase(AElement.Name(), &AElement);
}

void TvrReport::RenameElement(TvrElement& AElement, const std::string& ANewName)
{
    if (ANewName == AElement.Name())
        return;
    if (!VrIsValidElementName(ANewName))
        throw EvrError("Ungültiger Name \"" + ANewName + "\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
    // Finding the element itself under the new name is no conflict; only another holder is.
    TvrElement* holder = FNames.Find(ANewName);
    if (holder != nullptr && holder != &AElement)
        throw EvrError("Der Name \"" + ANewName + "\" ist im Report bereits vergeben.");
    NoteName(ANewName);
    // The old entry is removed by the element's current name, so this has to happen before
    // AssignName replaces that name. In the other order the old name would stay in the index.
    DetachElement(AElement);
    // An element not bound to this report gets its new name without entering this report's index.
    if (AElement.Report() == this)
        FNames.Insert(ANewName, &AElement);
    AElement.AssignName(ANewName);
    Changed();
}

// ---- Report-level properties -----------------------------------------------------------

void TvrReport::GetProperties(TvrPropertyList& AList) const
{
    AList.push_back(TvrProperty::CreateText("Allgemein", "title", "Titel", FTitle));
    AList.push_back(TvrProperty::CreateText("Allgemein", "author", "Autor", Author));
    AList.push_back(TvrProperty::CreateText("Allgemein", "description", "Beschreibung", Description));
    std::string base = "(keiner)";
    if (!BaseFile.empty()) {
        // Shows the file name without its folders: "a/b/base" appears as "base".
        size_t slash = BaseFile.find_last_of('/');
        base = slash == std::string::npos ? BaseFile : BaseFile.substr(slash + 1);
    }
    AList.push_back(TvrProperty::Create("Allgemein", "baseReport", "Basisbericht", base));
    AList.push_back(TvrProperty::Create("Info", "id", "Id", FId));
    AList.push_back(TvrProperty::Create("Info", "createdUtc", "Angelegt (UTC)", FCreatedUtc));
    AList.push_back(TvrProperty::Create("Info", "modifiedUtc", "Geändert (UTC)", FModifiedUtc));
    AList.push_back(TvrProperty::Create("Info", "pages", "Seiten", std::to_string(FPages.size())));
    std::string fonts;
    for (const auto& font : FFonts)
        fonts += (fonts.empty() ? "" : ", ") + font->Family;
    AList.push_back(
        TvrProperty::Create("Info", "embeddedFonts", "Eingebettete Schriften", fonts.empty() ? "(keine)" : fonts));
    AList.push_back(TvrProperty::CreateText("Druck", "printerName", "Drucker", PrinterName));
    AList.push_back(TvrProperty::CreateText("Druck", "paperSourceFirst", "Fach erstes Blatt", PaperSourceFirst));
    AList.push_back(TvrProperty::CreateText("Druck", "paperSourceOther", "Fach Folgeblätter", PaperSourceOther));
    AList.push_back(TvrProperty::CreateEnum("Druck", "duplex", "Duplex", PrintDuplex, {"none", "longEdge", "shortEdge"},
                                            {"Einseitig", "Beidseitig, lange Kante", "Beidseitig, kurze Kante"}));
    AList.push_back(TvrProperty::CreateNumber("Druck", "copies", "Kopien", PrintCopies, 1, 999, ""));
    std::string parameters = Parameters.empty() ? std::string() : VrParametersToJson(Parameters);
    // Display text for the row: no parameter gives a fixed note, one gives its name, several give
    // their number. The row's value beside it is the JSON text, or empty when there are none.
    std::string parameterDisplay = Parameters.empty()       ? std::string("(keine)")
                                   : Parameters.size() == 1 ? Parameters.front().Name
                                                            : std::to_string(Parameters.size()) + " Parameter";
    AList.push_back(TvrProperty::CreateDialog("Parameter", "parameters", "Parameter", parameters, parameterDisplay));
    std::string script = "(keines – Fenster „Skript“)";
    if (!Script.empty()) {
        // Lines are newlines plus one, so "a\nb" counts 2 and "a\n" does as well. The row carries
        // this summary and not the script, so it cannot be fed back through SetProperty, which
        // takes the full text.
        size_t lines = 1;
        for (char c : Script)
            lines += c == '\n' ? 1 : 0;
        script = std::to_string(lines) + " Zeilen – Fenster „Skript“";
    }
    AList.push_back(TvrProperty::Create("Ereignisse", "script", "Skript", script));
}

// Builds all rows for each call, so reading several values is cheaper with one GetProperties. An
// unknown key gives the same empty text as a property without a value.
std::string TvrReport::GetPropertyValue(const std::string& AKey) const
{
    TvrPropertyList rows;
    GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (row.Key == AKey)
            return row.Value;
    return "";
}

// Returns false for a key it does not handle, which includes display rows such as "id" and
// "pages", and then does not notify. Values that need parsing are checked before the field is
// written, so an exception leaves the old value in place.
bool TvrReport::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "title") {
        // SetTitle notifies by itself; falling through to the end would tell the listener twice.
        SetTitle(AValue);
        return true;
    }
    if (AKey == "author")
        Author = AValue;
    else if (AKey == "description")
        Description = AValue;
    else if (AKey == "script")
        Script = AValue;
    else if (AKey == "parameters")
        Parameters = VrParametersFromJson(AValue);
    else if (AKey == "printerName")
        PrinterName = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "paperSourceFirst")
        PaperSourceFirst = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "paperSourceOther")
        PaperSourceOther = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "duplex") {
        // Case is ignored on input but the listed spelling is stored: "LONGEDGE" becomes
        // "longEdge", matching the keys GetProperties offers.
        std::string duplex;
        for (const char* key : {"none", "longEdge", "shortEdge"})
            if (Velmora::Core::AsciiEqualsIgnoreCase(AValue, key))
                duplex = key;
        if (duplex.empty())
            throw EvrError("Duplex: unbekannter Wert \"" + AValue + "\".");
        PrintDuplex = duplex;
    } else if (AKey == "copies") {
        double copies = VrParseNumber(AValue, "Kopien");
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        // The floor test rejects fractions such as 2.5. Both run before the cast, which is
        // undefined for values an int32_t cannot hold.
        if (!(copies >= 1 && copies <= 999) || copies != std::floor(copies))
            throw EvrError("Kopien: ganze Zahl von 1 bis 999 erwartet.");
        PrintCopies = static_cast<int32_t>(copies);
    } else
        return false;
    Changed();
    return true;
}

// ---- Render copy -----------------------------------------------------------------------

std::unique_ptr<TvrReport> TvrReport::CreateRenderCopy() const
{
    auto copy = std::make_unique<TvrReport>();
    copy->BeginUpdate();
    // The copy keeps the id and, further down, both time stamps of the original, replacing those
    // its constructor made.
    copy->FId = FId;
    copy->FTitle = FTitle;
    copy->Author = Author;
    copy->Description = Description;
    copy->Script = Script;
    copy->PrinterName = PrinterName;
    copy->PrintDuplex = PrintDuplex;
    copy->PrintCopies = PrintCopies;
    copy->PaperSourceFirst = PaperSourceFirst;
    copy->PaperSourceOther = PaperSourceOther;
    copy->FCreatedUtc = FCreatedUtc;
    copy->FModifiedUtc = FModifiedUtc;
    copy->Parameters = Parameters;
    copy->FParameterValues = FParameterValues;
    // These maps hold shared pointers, so the copy works with the same source and connection
    // objects as the original. Fonts are owned singly and are duplicated below.
    copy->FDataSources = FDataSources;
    copy->FConnections = FConnections;
    copy->FSqlSources = FSqlSources;
    for (const std::string& name : CsvSourceNames())
        copy->AddCsvSource(name, CsvSourceFile(name));
    for (const auto& font : FFonts)
        copy->FFonts.push_back(std::make_unique<TvrEmbeddedFont>(*font));
    for (const auto& page : FPages) {
        // Passing the existing names keeps them equal in both reports, so lookups by name work
        // alike, and it brings the copy's counters up to those numbers.
        TvrPage* target = copy->AddPage(page->Name());
        // Margins are checked against the current size, so the real ones can only be set once the
        // size is right. Zeroing them first keeps the 15 mm defaults from meeting a page too small
        // for them, such as one 20 mm wide.
        target->SetMargins(0, 0, 0, 0);
        target->SetSize(page->Width(), page->Height());
        target->SetMargins(page->MarginLeft, page->MarginTop, page->MarginRight, page->MarginBottom);
        // The size alone cannot tell a custom page whose size matches a paper, nor the
        // orientation of a square page: both are taken as the page has them.
        target->FPaper = page->FPaper;
        target->FOrientation = page->FOrientation;
        for (const std::string& key : page->StoredExtKeys())
            target->SetProperty(key, page->GetPropertyValue(key));
        for (int b = 0; b < page->Count(); ++b) {
            const TvrBand* band = page->GetBand(b);
            // AddBand puts a band behind the last one whose kind is not later, so adding them in
            // source order keeps the order within each kind.
            TvrBand* targetBand = target->AddBand(band->Kind(), band->Height(), band->Name());
            VrReportCopyElementProperties(*band, *targetBand);
            for (int o = 0; o < band->Count(); ++o) {
                const TvrObject* object = band->GetObject(o);
                TvrObject* targetObject = targetBand->AddObject(object->NewOfSameClass(), object->Name());
                targetObject->AssignProperties(*object);
            }
        }
    }
    // Closes the batch directly instead of through EndUpdate, so no notification is raised; later
    // changes to the copy are no longer held back.
    copy->FUpdateCount = 0;
    return copy;
}

}
