#pragma once

// The logic of the preview frame, without a window: it binds a report, asks for its
// parameters once per refresh (a late answer after rebinding is ignored), renders into the
// pages it shows, exports them in every format, prints them through the print dialog, and
// says what the tool bar shows. Every status and error line goes to OnLog.

#include "velReport/Export/Formats.h"
#include "velReport/Export/PdfExport.h"
#include "velReport/Preview/PrintDialogModel.h"
#include "velReport/Preview/View.h"

#include <functional>
#include <memory>
#include <string>

namespace velReport {

class TvrReport;

// The format's caption in the program's language ("PDF", "Bild (JPEG)", ...).
std::string VrExportFormatText(TvrExportFormat AFormat);

// What the frame's logic needs of the preview view.
class IvrPreviewPages {
public:
    virtual ~IvrPreviewPages() = default;
    // Takes the pages over and keeps the current page where it still exists.
    virtual void SetPages(std::unique_ptr<TvrRenderedReport> APages) = 0;
    virtual void Clear() = 0;
    virtual TvrRenderedReport* Pages() const = 0;
    virtual int PageCount() const = 0;
    virtual int CurrentPage() const = 0;
    virtual void GoToPage(int APage) = 0;
    virtual float EffectiveZoom() const = 0;
    virtual void SetZoom(float AZoom) = 0;
    virtual TvrPreviewZoomMode ZoomMode() const = 0;
    virtual void SetZoomMode(TvrPreviewZoomMode AMode) = 0;
};

// The preview view as the frame's pages.
class TvrPreviewViewPages : public IvrPreviewPages {
public:
    explicit TvrPreviewViewPages(TvrPreviewView& AView)
        : FView(AView)
    {
    }
    void SetPages(std::unique_ptr<TvrRenderedReport> APages) override { FView.SetPages(APages.release(), true); }
    void Clear() override { FView.Clear(); }
    TvrRenderedReport* Pages() const override { return FView.Pages(); }
    int PageCount() const override { return FView.PageCount(); }
    int CurrentPage() const override { return FView.CurrentPage(); }
    void GoToPage(int APage) override { FView.GoToPage(APage); }
    float EffectiveZoom() const override { return FView.EffectiveZoom(); }
    void SetZoom(float AZoom) override { FView.SetZoom(AZoom); }
    TvrPreviewZoomMode ZoomMode() const override { return FView.ZoomMode(); }
    void SetZoomMode(TvrPreviewZoomMode AMode) override { FView.SetZoomMode(AMode); }

private:
    TvrPreviewView& FView;
};

struct TvrPreviewStatus {
    std::string PageInfo;
    std::string ZoomInfo;
    bool First = false, Prior = false, Next = false, Last = false;
    bool Print = false, Pdf = false;
    bool PageWidth = false, WholePage = false;
};

// Asks for the report's parameter values and later calls ADone(true) after storing them,
// or ADone(false) when the user cancels.
using TvrAskParameters = std::function<void(TvrReport& AReport, std::function<void(bool)> ADone)>;
// Opens the print dialog without waiting; the program form is TvrPrintDialog::Execute.
using TvrOpenPrintDialog = std::function<void(const TvrPrintSettings& ASettings, int APageCount, TvrPrintDialogDone ADone)>;

// Runs AWork away from the caller and then ADone on the caller's thread. The frame runs print
// jobs on a thread of their own; without a runner both run at once on the caller's.
using TvrPrintRunner = std::function<void(std::function<void()> AWork, std::function<void()> ADone)>;

class TvrPreviewController {
public:
    explicit TvrPreviewController(IvrPreviewPages& APages);

    // Binding does not render; an open parameter question is abandoned.
    void SetReport(TvrReport* AReport);
    TvrReport* Report() const { return FReport; }

    // Asks for parameters when the report has some and a handler is set, then renders and
    // runs AThen when pages resulted.
    void Refresh(std::function<void()> AThen = {});
    void RenderNow();
    bool Asking() const { return FAsking; }

    // These let errors reach the caller.
    void ExportTo(TvrExportFormat AFormat, const std::string& AFileName);
    void ExportPdf(const std::string& AFileName);
    void ExportPdf(const std::string& AFileName, const TvrPdfExportOptions& AOptions);
    // The menu's road: a fresh render (asking first), then the export; errors are logged.
    void ExportAfterRefresh(TvrExportFormat AFormat, const std::string& AFileName);
    // The PDF button's road: the pages shown, errors logged.
    void ExportShownPdf(const std::string& AFileName);
    // The name a save dialog proposes: the report's title, else "Bericht".
    std::string ProposedName() const;

    void PrintWithDialog();
    // Prints a copy of the pages shown through the runner; the line comes when it is done.
    void PrintWith(const TvrPrintSettings& ASettings);

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void ZoomIn();
    void ZoomOut();
    void ZoomOriginal();
    void SetZoomMode(TvrPreviewZoomMode AMode);

    TvrPreviewStatus Status() const;

    std::function<void(const std::string&)> OnLog;
    TvrAskParameters OnAskParameters;
    TvrOpenPrintDialog OpenPrintDialog;
    TvrPrintRunner PrintRunner;
    // After every change of pages, page, zoom or mode.
    std::function<void()> OnStatusChanged;

private:
    void Log(const std::string& AText) const;
    void StatusChanged() const;
    TvrRenderedReport& PagesForExport();

    IvrPreviewPages& FPages;
    TvrReport* FReport = nullptr;
    bool FAsking = false;
    int FAskSerial = 0;
    // Cleared when the controller goes, so that a late answer finds nobody.
    std::shared_ptr<TvrPreviewController*> FAlive;
};

} // namespace velReport
