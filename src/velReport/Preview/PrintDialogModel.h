#pragma once

// The logic of the print dialog, without a window: the printer list from the registered
// back-end, the paper-source boxes (a stored source the printer lacks stays as an entry of
// its own), duplex and grey scale offered as the printer can and remembered across a printer
// without them, copies, collation and page range, and the settings the dialog answers with.
// The window (PrintDialog.h) shows this state and reports the user's edits back.

#include "velReport/Printing/Print.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velReport {

// The report suite's user-visible texts by key with their German fallback; the program
// routes them through its language catalogue.
void VrSetReportTextLookup(std::function<std::string(std::string_view, std::string_view)> ALookup);
std::string VrReportText(std::string_view AKey, std::string_view AFallback);

// The dialog's answer: whether "Drucken" was pressed, the settings and the store flag.
using TvrPrintDialogDone = std::function<void(bool AAccepted, const TvrPrintSettings& ASettings, bool AStoreDefaults)>;

class TvrPrintDialogModel {
public:
    // Stores the back-end and the settings and loads the printers; their errors pass.
    void Setup(std::shared_ptr<IvrPrintBackend> ABackend, const TvrPrintSettings& ASettings, int APageCount);

    // The user chose another printer: duplex and grey scale are remembered for the next one
    // that can offer them.
    void ChangePrinter(int AIndex);
    void SetRangePages(bool APages);
    // Selects the entry of a source box whose text equals AText ignoring case.
    bool SelectSource(bool AFirst, const std::string& AText);
    // Checks the range; false with the message in Info when "von" is past "bis".
    bool Accept();
    TvrPrintSettings Settings() const;

    // What the window shows and the user edits.
    std::vector<std::string> PrinterEntries;
    int PrinterIndex = -1;
    std::vector<std::string> FirstEntries, FirstValues;
    int FirstIndex = -1;
    std::vector<std::string> OtherEntries, OtherValues;
    int OtherIndex = -1;
    std::vector<std::string> DuplexEntries;
    int DuplexIndex = 0;
    bool DuplexEnabled = false;
    int Copies = 1;
    bool Collate = true;
    bool Monochrome = false;
    bool MonochromeEnabled = false;
    bool RangePages = false;
    int FromPage = 1;
    int ToPage = 1;
    int PageMax = 1;
    bool StoreDefaults = false;
    bool OkEnabled = false;
    std::string Info;

    const TvrPrinterInfo& PrinterDetails() const { return FInfo; }

private:
    void LoadPrinters();
    void ShowPrinterInfo();
    void FillSources(bool AFirst, const std::string& AStored);

    std::shared_ptr<IvrPrintBackend> FBackend;
    std::vector<TvrPrinterInfo> FPrinters;
    TvrPrinterInfo FInfo;
    TvrPrintSettings FInitial;
};

} // namespace velReport
