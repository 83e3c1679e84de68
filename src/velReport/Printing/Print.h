#pragma once

// The platform-neutral side of printing: the settings the print dialog edits and a report
// keeps as its defaults, printers and their paper sources, the back-end interface with the
// one registered back-end, and the page plan that turns a page count and the settings into
// the sides to print (copies, collation, range, blank backs for duplex, source per sheet).

#include "velReport/Objects/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace velReport {

class TvrReport;
class TvrRenderedReport;

class EvrPrintError : public EvrError {
public:
    using EvrError::EvrError;
};

enum TvrDuplex { dxNone, dxLongEdge, dxShortEdge };

// "none", "longEdge", "shortEdge".
std::string VrDuplexKey(TvrDuplex ADuplex);
// The three keys in any case.
bool VrTryParseDuplex(const std::string& AText, TvrDuplex& ADuplex);

struct TvrPaperSource {
    std::string Id;    // the platform's name of the tray
    std::string Name;  // shown to the user
};

struct TvrPrinterInfo {
    std::string Name;
    std::string DisplayName;
    bool IsDefault = false;
    std::vector<TvrPaperSource> Sources;
    bool SupportsDuplex = false;
    bool SupportsColor = false;

    // The first source whose name or id equals AText ignoring case; -1 when none.
    int FindSource(const std::string& AText) const;
    // That source's id; empty for an empty text or no match.
    std::string SourceId(const std::string& AText) const;
};

struct TvrPrintSettings {
    std::string PrinterName;  // empty: the default printer
    int Copies = 1;
    bool Collate = true;
    TvrDuplex Duplex = dxNone;
    int FromPage = 0;  // 1-based; 0: from the first page
    int ToPage = 0;    // 0: to the last page
    std::string SourceFirst;  // empty: the printer's setting
    std::string SourceOther;  // empty: as SourceFirst
    bool Monochrome = false;
    std::string JobName;
    std::string OutputFile;  // the job's PDF goes to this file instead of a printer
    int Dpi = 0;             // 0: automatic

    static TvrPrintSettings Default() { return {}; }
};

struct TvrPlannedPage {
    int PageIndex = -1;  // 0-based page, -1 for a blank side
    std::string Source;  // empty: the printer's setting
    int Copy = 1;
    bool FirstOfSheet = true;  // false only for the back of a duplex sheet
};

class IvrPrintBackend {
public:
    virtual ~IvrPrintBackend() = default;
    virtual std::string Name() const = 0;
    virtual std::vector<TvrPrinterInfo> Printers() = 0;
    virtual std::string DefaultPrinter() = 0;
    // An empty name means the default printer.
    virtual TvrPrinterInfo PrinterInfo(const std::string& APrinterName) = 0;
    // Failures throw EvrPrintError.
    virtual void Print(const TvrRenderedReport& AReport, const TvrPrintSettings& ASettings) = 0;
};

// The defaults, then the report's printer, sources, duplex, copies above 1 and its title as
// the job name.
TvrPrintSettings VrPrintSettingsFromReport(const TvrReport* AReport);
// Printer, sources, duplex and copies (1 when not positive, at most 999) into the report's
// print properties, then the report's change signal. Range, grey scale, job name, output
// file and resolution stay out.
void VrStorePrintSettings(TvrReport& AReport, const TvrPrintSettings& ASettings);

void VrSetPrintBackend(std::shared_ptr<IvrPrintBackend> ABackend);
std::shared_ptr<IvrPrintBackend> VrPrintBackend();
// Throws EvrPrintError without a registered back-end.
void VrPrint(const TvrRenderedReport& AReport, const TvrPrintSettings& ASettings);

// The print jobs running away from the window's thread, counted so that the program's
// shutdown waits for them: one is begun as its thread starts and ended once that thread
// has finished.
void VrPrintJobBegun();
void VrPrintJobEnded();
int VrRunningPrintJobs();

std::vector<TvrPlannedPage> VrPlanPrintPages(int APageCount, const TvrPrintSettings& ASettings);

} // namespace velReport
