#pragma once

// The print back-end on CUPS: printers, trays, duplex and colour from the print server, and
// jobs sent as PDF documents whose pages are the planned sides rastered one at a time. It is
// the registered back-end from the start until another one (or none) is set.

#include "velReport/Printing/Print.h"

class QIODevice;

namespace velReport {

class TvrCupsPrintBackend : public IvrPrintBackend {
public:
    std::string Name() const override { return "CUPS"; }
    std::vector<TvrPrinterInfo> Printers() override;
    std::string DefaultPrinter() override;
    TvrPrinterInfo PrinterInfo(const std::string& APrinterName) override;
    void Print(const TvrRenderedReport& AReport, const TvrPrintSettings& ASettings) override;
};

// ADpi, or the printer's default (at most 300) when ADpi is not positive, limited to 72..600.
// APrinterDefault 0 stands for an unknown default.
int VrPrintRasterDpi(int ADpi, int APrinterDefault);

// The sides as PDF pages of each page's own size, each page one RGB image of ADpi deflated
// row by row straight to the device; a blank side is an empty page of the size of the side
// before it. False when the device fails.
bool VrWritePrintPdf(const TvrRenderedReport& AReport, const std::vector<TvrPlannedPage>& ASides, int ADpi, QIODevice& ADevice);

} // namespace velReport
