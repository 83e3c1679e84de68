// The report kinds and their standard report.

#include "Application/Reporting/StandardReports.h"

#include "velReport/Storage/ReportStorage.h"

#include <cctype>

namespace Velmora::Application {

using namespace velReport;

namespace {

// Key is the lower-case start of the names a kind's reports carry; Caption is the German word used
// in the report's title and description.
struct StdReportKindInfo {
    const char* Key;
    const char* Caption;
};

// Indexed by the enumerator's integer value, so the rows must keep the order of
// TBrimvaleReportKind: prkTask is 3 and picks {"task", "Aufgabe"}. A new kind needs its row at the
// same position, or StdReportInfo returns a wrong row or reads past the end.
const StdReportKindInfo StdReportKinds[] = {
    {"mail", "E-Mail"}, {"calendar", "Kalender"}, {"contact", "Kontakt"}, {"task", "Aufgabe"}, {"note", "Notiz"}};

const StdReportKindInfo& StdReportInfo(TBrimvaleReportKind AKind) { return StdReportKinds[static_cast<int>(AKind)]; }

// SetProperty is given its values as text here, so the converted length is printed as a number.
std::string StdReportMm(double AMm) { return std::to_string(VrMmToLength(AMm)); }

bool StdReportAsciiStartsWith(std::string_view AText, std::string_view APrefix)
{
    if (AText.size() < APrefix.size())
        return false;
    // The casts matter: std::tolower is undefined for negative values, which bytes of UTF-8
    // letters have where char is signed.
    for (size_t i = 0; i < APrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(AText[i])) != std::tolower(static_cast<unsigned char>(APrefix[i])))
            return false;
    return true;
}

// A text object with its bounds in millimetres and its settings as storage texts.
TvrTextObject* StdReportText(TvrBand& ABand, const std::string& AName, double ALeft, double ATop, double AWidth,
                             double AHeight, const std::string& AText,
                             std::initializer_list<std::pair<const char*, const char*>> ASettings)
{
    auto* object = ABand.AddObject<TvrTextObject>(AName);
    object->SetBounds(VrMmToLength(ALeft), VrMmToLength(ATop), VrMmToLength(AWidth), VrMmToLength(AHeight));
    object->SetProperty("text", AText);
    for (const auto& [key, value] : ASettings)
        object->SetProperty(key, value);
    return object;
}

// A box of height zero gives a horizontal line. AWidth is already a report length while ATop is in
// millimetres, so only ATop is converted.
void StdReportLine(TvrBand& ABand, const std::string& AName, double ATop, TvrLength AWidth)
{
    auto* line = ABand.AddObject<TvrLineObject>(AName);
    line->SetBounds(0, VrMmToLength(ATop), AWidth, 0);
    line->SetProperty("color", "#FFD7E2EE");
}

}

std::string ReportKindKey(TBrimvaleReportKind AKind) { return StdReportInfo(AKind).Key; }

std::string ReportKindCaption(TBrimvaleReportKind AKind) { return StdReportInfo(AKind).Caption; }

std::string StandardReportName(TBrimvaleReportKind AKind) { return ReportKindKey(AKind) + "--standard"; }

bool IsReportOfKind(std::string_view AReportName, TBrimvaleReportKind AKind)
{
    // With the "--" in the prefix, a longer first word does not count: "mail--standard" is a mail
    // report, "mailing--standard" is not.
    return StdReportAsciiStartsWith(AReportName, ReportKindKey(AKind) + "--");
}

std::string ReportDisplayName(std::string_view AReportName)
{
    size_t at = AReportName.find("--");
    if (at == std::string_view::npos)
        return std::string(AReportName);
    // Copied because the hyphens are replaced in place: "task--my-list" becomes "my list".
    std::string name(AReportName.substr(at + 2));
    for (char& ch : name)
        if (ch == '-')
            ch = ' ';
    // The length test turns the prefix test into a comparison of the whole word: "STANDARD" is
    // shown as "Standard", while "standard 2" stays as it is.
    if (name.size() == 8 && StdReportAsciiStartsWith(name, "standard"))
        return "Standard";
    return name;
}

std::unique_ptr<TvrReport> CreateStandardReport(TBrimvaleReportKind AKind)
{
    const std::string caption = ReportKindCaption(AKind);
    auto report = std::make_unique<TvrReport>();
    report->BeginUpdate();
    report->SetTitle(caption + " – Standard");
    report->Author = "Velmora";
    report->Description = "Bearbeitbare Velmora-Standardvorlage für " + caption + ".";

    TvrPage* page = report->AddPage("seite_1");
    page->SetProperty("paper", "a4");
    page->SetProperty("orientation", "portrait");
    page->SetProperty("marginLeft", StdReportMm(16));
    page->SetProperty("marginTop", StdReportMm(15));
    page->SetProperty("marginRight", StdReportMm(16));
    page->SetProperty("marginBottom", StdReportMm(14));
    // Read only after paper, orientation and margins are set, because the width follows from them:
    // 210 mm less two margins of 16 mm leaves 178 mm. StdReportText takes millimetres, hence the
    // second form.
    const TvrLength content = page->ContentWidth();
    const double contentMm = content / 1000.0;

    TvrBand* header = page->AddBand(bkPageHeader, VrMmToLength(10), "seitenkopf");
    StdReportText(*header, "brimvale", 0, 0, 80, 6, "Velmora",
                  {{"fontSize", "10"}, {"bold", "true"}, {"color", "#FF1264A3"}});
    StdReportLine(*header, "kopf_linie", 8, content);

    // On 297 mm of paper, margins of 15 and 14 mm, the 10 mm header and the 9 mm footer leave 249
    // mm, so the 238 mm band fits on one page before anything grows.
    TvrBand* body = page->AddBand(bkMasterData, VrMmToLength(238), "inhalt");
    body->SetProperty("dataSource", "Brimvale");
    body->SetProperty("allowSplit", "true");
    StdReportText(*body, "titel", 0, 2, contentMm, 12, "[Brimvale.Title]",
                  {{"fontSize", "18"}, {"bold", "true"}, {"color", "#FF14263B"}, {"wordWrap", "true"},
                   {"canGrow", "true"}});
    // Shares its row with the date: at 178 mm it is 136 mm wide and the date starts at 138, a gap
    // of 2 mm.
    StdReportText(*body, "untertitel", 0, 17, contentMm - 42, 8, "[Brimvale.Subtitle]",
                  {{"fontSize", "10"}, {"color", "#FF5B7391"}, {"wordWrap", "true"}, {"canGrow", "true"}});
    StdReportText(*body, "datum", contentMm - 40, 17, 40, 8, "[Brimvale.DateText]",
                  {{"fontSize", "9"}, {"align", "right"}, {"color", "#FF5B7391"}});
    StdReportText(*body, "details", 0, 29, contentMm, 30, "[Brimvale.Details]",
                  {{"fontSize", "10"}, {"wordWrap", "true"}, {"canGrow", "true"}, {"canShrink", "true"}});
    // Count() - 1 is the object added last, the details text, so this line must stay directly
    // behind that call.
    body->GetObject(body->Count() - 1)->SetProperty("paddingBottom", StdReportMm(3));
    StdReportText(*body, "text", 0, 64, contentMm, 165, "[Brimvale.Body]",
                  {{"fontSize", "10"}, {"wordWrap", "true"}, {"canGrow", "true"}, {"canShrink", "true"}});

    TvrBand* footer = page->AddBand(bkPageFooter, VrMmToLength(9), "seitenfuss");
    StdReportLine(*footer, "fuss_linie", 0, content);
    StdReportText(*footer, "seitenzahl", contentMm - 60, 2, 60, 5, "Seite [Page] von [TotalPages]",
                  {{"fontSize", "8"}, {"align", "right"}, {"color", "#FF5B7391"}});
    report->EndUpdate();
    return report;
}

// Compares the key exactly, so "Mail" yields an empty text although IsReportOfKind ignores case.
std::string StandardReportText(const std::string& AKindKey)
{
    for (TBrimvaleReportKind kind : AllReportKinds)
        if (ReportKindKey(kind) == AKindKey)
            return TvrReportStorage::SaveToString(*CreateStandardReport(kind));
    return {};
}

}
