/*
 * Carries print settings from a report to a job and back, plans the sides to print and passes jobs
 * to the current back-end. Two pieces of state are shared by the process: the back-end slot, read
 * and replaced under one mutex, and an atomic count of running jobs. VrPrint works on its own
 * reference to the back-end, so replacing the back-end does not disturb a job already under way.
 * VrPlanPrintPages touches no shared state and depends on its arguments alone.
 */
#include "velReport/Printing/Print.h"
#include "velReport/Printing/Cups.h"

#include "velReport/Document/Report.h"
#include "velReport/Rendering/DisplayList.h"

#include "Core/Utf8.h"

#include <atomic>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace velReport {

namespace {

// Indexed by the value of TvrDuplex, so the order here must follow the enum; VrDuplexKey and
// VrTryParseDuplex both rely on it.
const char* const kPrintDuplexKeys[] = {"none", "longEdge", "shortEdge"};

bool PrintTextEqualsIgnoreCase(const std::string& A, const std::string& B)
{
    return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

// A static inside a function is built on first use, so the lock also works for calls made while
// other globals are still being initialised.
std::mutex& PrintBackendLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<IvrPrintBackend>& PrintBackendSlot()
{
    // CUPS is the back-end from the start; another one (or none) may take its place.
    static std::shared_ptr<IvrPrintBackend> backend = std::make_shared<TvrCupsPrintBackend>();
    return backend;
}

} // namespace

std::string VrDuplexKey(TvrDuplex ADuplex)
{
    // The clamp keeps a value outside the enum from reading past the table: 7 gives "shortEdge",
    // -1 gives "none".
    return kPrintDuplexKeys[std::clamp(static_cast<int>(ADuplex), 0, 2)];
}

bool VrTryParseDuplex(const std::string& AText, TvrDuplex& ADuplex)
{
    for (int i = 0; i < 3; ++i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AText, kPrintDuplexKeys[i])) {
            ADuplex = static_cast<TvrDuplex>(i);
            return true;
        }
    // ADuplex stays as it was when no key matches, so the caller has to choose its own fallback.
    return false;
}

// Goes source by source, testing the name and then the id, so an earlier tray matching by id wins
// over a later one matching by name.
int TvrPrinterInfo::FindSource(const std::string& AText) const
{
    for (size_t i = 0; i < Sources.size(); ++i)
        if (PrintTextEqualsIgnoreCase(Sources[i].Name, AText) || PrintTextEqualsIgnoreCase(Sources[i].Id, AText))
            return static_cast<int>(i);
    return -1;
}

std::string TvrPrinterInfo::SourceId(const std::string& AText) const
{
    if (AText.empty())
        return {};
    const int index = FindSource(AText);
    return index < 0 ? std::string() : Sources[static_cast<size_t>(index)].Id;
}

TvrPrintSettings VrPrintSettingsFromReport(const TvrReport* AReport)
{
    TvrPrintSettings settings = TvrPrintSettings::Default();
    if (AReport == nullptr)
        return settings;
    settings.PrinterName = AReport->PrinterName;
    settings.SourceFirst = AReport->PaperSourceFirst;
    settings.SourceOther = AReport->PaperSourceOther;
    // An unknown or empty key in the report ends up as single-sided printing.
    if (!VrTryParseDuplex(AReport->PrintDuplex, settings.Duplex))
        settings.Duplex = dxNone;
    if (AReport->PrintCopies > 1)
        settings.Copies = AReport->PrintCopies;
    settings.JobName = AReport->Title();
    return settings;
}

void VrStorePrintSettings(TvrReport& AReport, const TvrPrintSettings& ASettings)
{
    AReport.PrinterName = ASettings.PrinterName;
    AReport.PaperSourceFirst = ASettings.SourceFirst;
    AReport.PaperSourceOther = ASettings.SourceOther;
    AReport.PrintDuplex = VrDuplexKey(ASettings.Duplex);
    // The report keeps 1 to 999 copies; more would not read back from its file.
    AReport.PrintCopies = std::clamp(ASettings.Copies, 1, 999);
    // Signalled last, when all the properties above already hold their new values.
    AReport.Changed();
}

void VrSetPrintBackend(std::shared_ptr<IvrPrintBackend> ABackend)
{
    std::lock_guard guard(PrintBackendLock());
    PrintBackendSlot() = std::move(ABackend);
}

std::shared_ptr<IvrPrintBackend> VrPrintBackend()
{
    // The returned pointer is copied while the lock is held; after that the caller's reference
    // keeps the back-end alive even if another one is set.
    std::lock_guard guard(PrintBackendLock());
    return PrintBackendSlot();
}

namespace {

std::atomic<int>& PrintJobCount()
{
    static std::atomic<int> count { 0 };
    return count;
}

}

void VrPrintJobBegun() { ++PrintJobCount(); }

void VrPrintJobEnded() { --PrintJobCount(); }

int VrRunningPrintJobs() { return PrintJobCount().load(); }

void VrPrint(const TvrRenderedReport& AReport, const TvrPrintSettings& ASettings)
{
    // Print runs without the lock, so a long job does not block VrSetPrintBackend.
    const std::shared_ptr<IvrPrintBackend> backend = VrPrintBackend();
    if (!backend)
        throw EvrPrintError("Drucken wird auf dieser Plattform nicht unterstützt.");
    backend->Print(AReport, ASettings);
}

std::vector<TvrPlannedPage> VrPlanPrintPages(int APageCount, const TvrPrintSettings& ASettings)
{
    if (APageCount <= 0)
        throw EvrPrintError("Keine Seiten zum Drucken.");
    const int from = ASettings.FromPage > 0 ? ASettings.FromPage : 1;
    // An end of 0 or past the last page means the last page. With 5 pages, 2 to 9 prints 2 to 5,
    // while a start of 6 leaves nothing and throws below.
    const int to = ASettings.ToPage > 0 && ASettings.ToPage <= APageCount ? ASettings.ToPage : APageCount;
    if (to < from) {
        char message[96];
        std::snprintf(message, sizeof message, "Seitenbereich %d\u2013%d ist leer.", ASettings.FromPage, ASettings.ToPage);
        throw EvrPrintError(message);
    }
    const int copies = ASettings.Copies > 0 ? ASettings.Copies : 1;
    if (copies >= 1000)
        throw EvrPrintError("Höchstens 999 Kopien.");
    const std::string& otherSource = ASettings.SourceOther.empty() ? ASettings.SourceFirst : ASettings.SourceOther;
    const bool duplex = ASettings.Duplex != dxNone;
    const int count = to - from + 1;

    std::vector<TvrPlannedPage> plan;
    // An upper bound, with room for a blank back to each page, so that adding sides does not
    // reallocate.
    plan.reserve(static_cast<size_t>(copies) * static_cast<size_t>(count + 1) * (duplex ? 2 : 1));
    // ASide counts the sides within one copy from 0. In duplex, sides 0 and 1 share sheet 0 and
    // take the first source, sides 2 and 3 are sheet 1 and take the other one; odd sides are
    // backs.
    auto add = [&](int APageIndex, int ASide, int ACopy) {
        TvrPlannedPage side;
        side.PageIndex = APageIndex;
        const int sheet = duplex ? ASide / 2 : ASide;
        side.FirstOfSheet = !(duplex && ASide % 2 == 1);
        side.Source = sheet == 0 ? ASettings.SourceFirst : otherSource;
        side.Copy = ACopy;
        plan.push_back(std::move(side));
    };
    // A single copy comes here even without collation, so its duplex pages still share sheets.
    if (ASettings.Collate || copies == 1) {
        for (int copy = 1; copy <= copies; ++copy) {
            int side = 0;
            for (int page = from; page <= to; ++page)
                add(page - 1, side++, copy);
            // Fills the last back so that the next copy starts on a fresh sheet. Three pages in
            // two duplex copies give 0, 1, 2, -1, 0, 1, 2; nothing follows the last copy.
            if (duplex && count % 2 == 1 && copy < copies)
                add(-1, side, copy);
        }
    } else {
        for (int page = from; page <= to; ++page) {
            const int position = page - from;
            for (int copy = 1; copy <= copies; ++copy) {
                if (!duplex) {
                    add(page - 1, position, copy);
                } else {
                    // Each copy of a page gets a sheet of its own, as the next copy of the same
                    // page would otherwise land on its back. Two pages in two copies give 0, -1,
                    // 0, -1, 1, -1, 1, -1. Doubling the position keeps all copies of the first
                    // page on the first source.
                    add(page - 1, 2 * position, copy);
                    add(-1, 2 * position + 1, copy);
                }
            }
        }
    }
    return plan;
}

} // namespace velReport
