/*
 * Turns a back-end's printers and a set of print settings into plain lists, indexes and flags that
 * a window can show, and turns the edited state back into settings. Setup() keeps the given
 * settings in FInitial and loads the printers; ShowPrinterInfo() then fills the tray, duplex and
 * grey scale state from what the selected printer can do. FInitial is the memory between printers:
 * ChangePrinter() writes the current choices into it before the next printer's abilities are
 * applied. The texts come from one shared lookup behind a mutex.
 */
#include "velReport/Preview/PrintDialogModel.h"

#include <QString>

#include <algorithm>
#include <mutex>

namespace velReport {

namespace {

std::mutex& ReportTextLock()
{
    static std::mutex lock;
    return lock;
}

std::function<std::string(std::string_view, std::string_view)>& ReportTextSlot()
{
    static std::function<std::string(std::string_view, std::string_view)> lookup;
    return lookup;
}

// Compares as Unicode through QString, so umlauts also match in either case, which a byte
// comparison of the UTF-8 text would miss.
bool PrintDialogSameText(const std::string& A, const std::string& B)
{
    return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

// The catalogue's "%s" and "%d" filled in order.
std::string PrintDialogFormat(const std::string& AFormat, const std::string& AText, size_t ANumber)
{
    std::string out;
    for (size_t i = 0; i < AFormat.size(); ++i) {
        // Inserted text goes straight to out and is not scanned again, so a percent sign inside
        // AText stays as it is. "%s · %d Papierfächer" with "A" and 2 gives "A · 2 Papierfächer".
        if (AFormat[i] == '%' && i + 1 < AFormat.size() && (AFormat[i + 1] == 's' || AFormat[i + 1] == 'd')) {
            out += AFormat[i + 1] == 's' ? AText : std::to_string(ANumber);
            ++i;
        } else {
            out += AFormat[i];
        }
    }
    return out;
}

} // namespace

void VrSetReportTextLookup(std::function<std::string(std::string_view, std::string_view)> ALookup)
{
    std::lock_guard guard(ReportTextLock());
    ReportTextSlot() = std::move(ALookup);
}

std::string VrReportText(std::string_view AKey, std::string_view AFallback)
{
    std::function<std::string(std::string_view, std::string_view)> lookup;
    {
        // Only the copy is made under the lock; the call follows after its release, so a lookup
        // that itself calls VrSetReportTextLookup() does not deadlock.
        std::lock_guard guard(ReportTextLock());
        lookup = ReportTextSlot();
    }
    return lookup ? lookup(AKey, AFallback) : std::string(AFallback);
}

void TvrPrintDialogModel::Setup(std::shared_ptr<IvrPrintBackend> ABackend, const TvrPrintSettings& ASettings, int APageCount)
{
    FBackend = std::move(ABackend);
    FInitial = ASettings;
    DuplexEntries = {VrReportText("report.print.simplex", "Einseitig"), VrReportText("report.print.longEdge", "Beidseitig, lange Kante"),
        VrReportText("report.print.shortEdge", "Beidseitig, kurze Kante")};
    Copies = std::clamp(ASettings.Copies > 0 ? ASettings.Copies : 1, 1, 999);
    Collate = ASettings.Collate;
    Monochrome = ASettings.Monochrome;
    // At least 1, so the clamps below have a valid range even for an empty report. With 10 pages,
    // a stored range of 0 to 15 becomes 1 to 10.
    PageMax = std::max(APageCount, 1);
    FromPage = std::clamp(ASettings.FromPage > 0 ? ASettings.FromPage : 1, 1, PageMax);
    ToPage = std::clamp(ASettings.ToPage > 0 ? ASettings.ToPage : PageMax, 1, PageMax);
    // Judged by the stored values, since FromPage and ToPage already hold defaults here; 0 in both
    // means all pages.
    RangePages = ASettings.FromPage > 0 || ASettings.ToPage > 0;
    LoadPrinters();
}

void TvrPrintDialogModel::LoadPrinters()
{
    FPrinters = FBackend ? FBackend->Printers() : std::vector<TvrPrinterInfo>();
    PrinterEntries.clear();
    for (const TvrPrinterInfo& printer : FPrinters)
        PrinterEntries.push_back(printer.IsDefault ? printer.Name + " " + VrReportText("report.print.defaultMark", "(Standard)") : printer.Name);
    const std::string wanted = !FInitial.PrinterName.empty() ? FInitial.PrinterName : (FBackend ? FBackend->DefaultPrinter() : std::string());
    PrinterIndex = -1;
    // There is no break, so among names that differ only in case the last one wins.
    for (size_t i = 0; i < FPrinters.size(); ++i)
        if (PrintDialogSameText(FPrinters[i].Name, wanted))
            PrinterIndex = static_cast<int>(i);
    if (PrinterIndex < 0 && !FPrinters.empty())
        PrinterIndex = 0;
    ShowPrinterInfo();
}

void TvrPrintDialogModel::ShowPrinterInfo()
{
    FInfo = {};
    Info.clear();
    if (PrinterIndex < 0 || PrinterIndex >= static_cast<int>(FPrinters.size())) {
        Info = VrReportText("report.print.noPrinter", "Kein Drucker gefunden.");
    } else {
        // A printer that cannot be queried puts its error into Info and then counts as one without
        // trays, duplex or colour; OK stays enabled because a printer is still selected.
        try {
            FInfo = FBackend->PrinterInfo(FPrinters[static_cast<size_t>(PrinterIndex)].Name);
            Info = PrintDialogFormat(VrReportText("report.print.infoLine", "%s · %d Papierfächer"), FBackend->Name(), FInfo.Sources.size());
        } catch (const std::exception& error) {
            Info = error.what();
            FInfo = {};
        }
    }
    FillSources(true, FInitial.SourceFirst);
    FillSources(false, FInitial.SourceOther);
    DuplexEnabled = FInfo.SupportsDuplex;
    DuplexIndex = DuplexEnabled ? std::clamp(static_cast<int>(FInitial.Duplex), 0, 2) : 0;
    MonochromeEnabled = FInfo.SupportsColor;
    OkEnabled = PrinterIndex >= 0;
}

void TvrPrintDialogModel::FillSources(bool AFirst, const std::string& AStored)
{
    std::vector<std::string>& entries = AFirst ? FirstEntries : OtherEntries;
    std::vector<std::string>& values = AFirst ? FirstValues : OtherValues;
    int& index = AFirst ? FirstIndex : OtherIndex;
    entries = {AFirst ? VrReportText("report.print.sourceAuto", "Automatisch (Druckereinstellung)")
                      : VrReportText("report.print.sourceAsFirst", "Wie erstes Blatt")};
    // Entries and values run in parallel. The empty value at index 0 belongs to the fixed first
    // entry, so Settings() returns an empty source for it.
    values = {std::string()};
    for (const TvrPaperSource& source : FInfo.Sources) {
        entries.push_back(source.Name);
        values.push_back(source.Name);
    }
    index = 0;
    if (AStored.empty())
        return;
    int found = -1;
    // The stored text may be a tray's name or its id. The + 1 skips the fixed first entry: source
    // 0 is index 1.
    for (size_t i = 0; i < FInfo.Sources.size(); ++i)
        if (PrintDialogSameText(FInfo.Sources[i].Name, AStored) || PrintDialogSameText(FInfo.Sources[i].Id, AStored))
            found = static_cast<int>(i) + 1;
    if (found < 0) {
        // A stored source survives a printer that lacks it.
        entries.push_back(AStored + " " + VrReportText("report.print.sourceMissing", "(bei diesem Drucker nicht vorhanden)"));
        values.push_back(AStored);
        found = static_cast<int>(entries.size()) - 1;
    }
    index = found;
}

void TvrPrintDialogModel::ChangePrinter(int AIndex)
{
    // Read before FInitial is overwritten: Settings() answers dxNone and no grey scale for a
    // printer without them, which would lose the choice. Long edge picked on one printer thus
    // survives a second one without duplex and is selected again on a third that has it.
    const TvrDuplex duplex = DuplexEnabled && DuplexIndex >= 0 ? static_cast<TvrDuplex>(DuplexIndex) : FInitial.Duplex;
    const bool monochrome = MonochromeEnabled ? Monochrome : FInitial.Monochrome;
    PrinterIndex = AIndex;
    // The value lists still belong to the old printer here, so its chosen tray is carried over by
    // name and FillSources() looks for it at the new one.
    FInitial = Settings();
    FInitial.Duplex = duplex;
    FInitial.Monochrome = monochrome;
    ShowPrinterInfo();
}

void TvrPrintDialogModel::SetRangePages(bool APages)
{
    RangePages = APages;
}

bool TvrPrintDialogModel::SelectSource(bool AFirst, const std::string& AText)
{
    const std::vector<std::string>& entries = AFirst ? FirstEntries : OtherEntries;
    // Compares the displayed texts, including any added remark, and takes the first match; without
    // one the selection stays as it was.
    for (size_t i = 0; i < entries.size(); ++i)
        if (PrintDialogSameText(entries[i], AText)) {
            (AFirst ? FirstIndex : OtherIndex) = static_cast<int>(i);
            return true;
        }
    return false;
}

bool TvrPrintDialogModel::Accept()
{
    if (RangePages && FromPage > ToPage) {
        Info = VrReportText("report.print.rangeReversed", "Seitenbereich: \"von\" ist größer als \"bis\".");
        return false;
    }
    return true;
}

TvrPrintSettings TvrPrintDialogModel::Settings() const
{
    // Starts from FInitial so that fields the model does not edit, such as JobName and OutputFile,
    // pass through unchanged.
    TvrPrintSettings settings = FInitial;
    settings.PrinterName = PrinterIndex >= 0 && PrinterIndex < static_cast<int>(FPrinters.size()) ? FPrinters[static_cast<size_t>(PrinterIndex)].Name
                                                                                                   : std::string();
    auto valueOf = [](const std::vector<std::string>& AValues, int AIndex) {
        return AIndex >= 0 && AIndex < static_cast<int>(AValues.size()) ? AValues[static_cast<size_t>(AIndex)] : std::string();
    };
    settings.SourceFirst = valueOf(FirstValues, FirstIndex);
    settings.SourceOther = valueOf(OtherValues, OtherIndex);
    settings.Duplex = DuplexEnabled && DuplexIndex >= 0 ? static_cast<TvrDuplex>(std::clamp(DuplexIndex, 0, 2)) : dxNone;
    settings.Copies = Copies;
    settings.Collate = Collate;
    settings.Monochrome = MonochromeEnabled && Monochrome;
    settings.FromPage = RangePages ? FromPage : 0;
    settings.ToPage = RangePages ? ToPage : 0;
    return settings;
}

} // namespace velReport
