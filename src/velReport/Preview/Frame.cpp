/*
 * Builds the preview widget and connects tool bar, page view and controller. Clicks for
 * navigation, zoom and printing go to FController, which reaches the view through FPages; the
 * callbacks OnStatusChanged and OnPageChanged lead back to UpdateStatus, which copies the
 * controller's status onto the buttons. Exports first ask FChooser for a file name, and an empty
 * answer ends them. Print jobs run on their own thread and finish on the application's event loop.
 * UpdateStatus finds the buttons by name, so they must exist before it first runs.
 */
#include "velReport/Preview/Frame.h"
#include "velReport/Printing/Print.h"

#include "velReport/Document/Report.h"
#include "velReport/Preview/PrintDialog.h"

#include "velToolBar/Bar.h"
#include "velToolBar/ToolButton.h"

#include <QApplication>
#include <QFileDialog>
#include <QThread>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velReport {

namespace {

std::string FrameText(std::string_view AKey, std::string_view AFallback)
{
    return VrReportText(AKey, AFallback);
}

} // namespace

// Qt reads the patterns from the parentheses, so the part after the bar is needed only when the
// description has none: "Tabelle|*.csv" becomes "Tabelle (*.csv)". Text without a bar passes
// unchanged.
QString VrQtFileFilter(const std::string& AFilter)
{
    const size_t bar = AFilter.find('|');
    if (bar == std::string::npos)
        return QString::fromStdString(AFilter);
    const std::string description = AFilter.substr(0, bar), pattern = AFilter.substr(bar + 1);
    if (description.find('(') != std::string::npos)
        return QString::fromStdString(description);
    return QString::fromStdString(description + " (" + pattern + ")");
}

TvrPreviewFrame::TvrPreviewFrame(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("TvrPreviewFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FToolBar = new velToolBar::TvelToolBar(this);
    FToolBar->setObjectName(QStringLiteral("tbPreview"));
    FToolBar->SetCaption(FrameText("report.preview.toolbar", "Vorschau"));
    FToolBar->SetShowGrip(false);
    // A band lays its buttons into the height it is given: one button and a margin.
    FToolBar->setFixedHeight(static_cast<int>(FToolBar->ToolBarTheme().ButtonSize()) + 8);
    layout->addWidget(FToolBar);

    FPageBox = new QScrollArea(this);
    FPageBox->setObjectName(QStringLiteral("PageBox"));
    FPageBox->setFrameShape(QFrame::NoFrame);
    // Created without a parent; setWidget hands it to the scroll area, which then owns and deletes
    // it.
    FView = new TvrPreviewView;
    FPageBox->setWidget(FView);
    layout->addWidget(FPageBox, 1);

    // FController is declared after FPages and so is destroyed before it. Both go before the
    // QWidget base deletes the child widgets, so the view outlives the two objects built on it.
    FPages = std::make_unique<TvrPreviewViewPages>(*FView);
    FController = std::make_unique<TvrPreviewController>(*FPages);
    FController->OnStatusChanged = [this] { UpdateStatus(); };
    FView->OnPageChanged = [this] { UpdateStatus(); };
    // window() is asked when the dialog opens, so the dialog gets the top-level window that holds
    // the frame at that moment.
    FController->OpenPrintDialog = [this](const TvrPrintSettings& ASettings, int APages, TvrPrintDialogDone ADone) {
        TvrPrintDialog::Execute(ASettings, APages, std::move(ADone), window());
    };
    // Rastering and sending a job takes seconds: it runs on a thread of its own and reports
    // back through the application's event loop.
    // The program's shutdown waits until every such thread has finished (VrRunningPrintJobs).
    FController->PrintRunner = [](std::function<void()> AWork, std::function<void()> ADone) {
        QThread* thread = QThread::create(std::move(AWork));
        // Connected before the start, so a short job cannot finish unnoticed. With qApp as context
        // the lambda runs in the application's thread, and as it does not capture the frame
        // itself, the connection outlasts it. The thread object has no parent, hence deleteLater.
        QObject::connect(thread, &QThread::finished, qApp, [thread, ADone] {
            VrPrintJobEnded();
            ADone();
            thread->deleteLater();
        });
        // Registered before the start, so the thread never runs without its job being counted.
        VrPrintJobBegun();
        thread->start();
    };
    // The default chooser, which SetSaveFileChooser replaces. Cancelling and an empty selection
    // both give the empty text that the export methods take as a cancel.
    FChooser = [this](const std::string& AFilter, const std::string& AExtension, const std::string& AProposal) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(VrQtFileFilter(AFilter));
        dialog.setDefaultSuffix(QString::fromStdString(AExtension));
        dialog.selectFile(QString::fromStdString(AProposal));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front().toStdString()
                                                                                       : std::string();
    };

    // AName becomes both the Qt object name and the key in FButtons that Button and UpdateStatus
    // look up, so a rename must reach those places too. SetShowCaption is called only for a
    // non-empty starting caption; UpdateStatus later changes just the text, which is why the page
    // and zoom displays start with one.
    auto add = [this](const char* AName, const char* AGlyph, std::string_view AHintKey, std::string_view AHint, std::function<void()> AClick,
                   velToolBar::TvelToolButtonStyle AStyle = velToolBar::tbsButton, const std::string& ACaption = {}) {
        velToolBar::TvelToolButton* button = FToolBar->AddButton(AGlyph, FrameText(AHintKey, AHint), std::move(AClick), AStyle, ACaption);
        button->setObjectName(QString::fromLatin1(AName));
        if (!ACaption.empty())
            button->SetShowCaption(true);
        FButtons[AName] = button;
        return button;
    };
    add("btnRefresh", "M19 12a7 7 0 1 1 -2.05 -4.95 M19 4v4h-4", "report.preview.refresh", "Aktualisieren", [this] { FController->Refresh(); });
    FToolBar->AddSeparator();
    add("btnFirst", "M7 6v12 M17 6l-6 6l6 6", "report.preview.first", "Erste Seite", [this] { FController->FirstPage(); });
    add("btnPrior", "M15 6l-6 6l6 6", "report.preview.prior", "Vorherige Seite", [this] { FController->PriorPage(); });
    // No glyph and no click handler: this button is a display that UpdateStatus fills.
    add("btnPageInfo", "", "report.preview.current", "Aktuelle Seite", nullptr, velToolBar::tbsButton,
        FrameText("report.preview.noPages", "Keine Seiten"));
    add("btnNext", "M9 6l6 6l-6 6", "report.preview.next", "Nächste Seite", [this] { FController->NextPage(); });
    add("btnLast", "M17 6v12 M7 6l6 6l-6 6", "report.preview.last", "Letzte Seite", [this] { FController->LastPage(); });
    FToolBar->AddSeparator();
    add("btnZoomOut", "M4 10a6 6 0 1 0 12 0a6 6 0 1 0 -12 0 M14.5 14.5L20 20 M7 10h6", "report.preview.zoomOut", "Verkleinern",
        [this] { FController->ZoomOut(); });
    add("btnZoomInfo", "", "report.preview.original", "Originalgröße", [this] { FController->ZoomOriginal(); }, velToolBar::tbsButton, "100 %");
    add("btnZoomIn", "M4 10a6 6 0 1 0 12 0a6 6 0 1 0 -12 0 M14.5 14.5L20 20 M7 10h6 M10 7v6", "report.preview.zoomIn", "Vergrößern",
        [this] { FController->ZoomIn(); });
    // UpdateStatus sets the down state of this button and of btnWholePage from the controller's
    // status, so both follow the zoom mode the controller reports and not just the last click.
    add("btnPageWidth", "M3 6h18v12H3z M6 12h12 M6 12l2 -2 M6 12l2 2 M18 12l-2 -2 M18 12l-2 2", "report.preview.pageWidth", "Seitenbreite",
        [this] { FController->SetZoomMode(pzmPageWidth); }, velToolBar::tbsCheck);
    add("btnWholePage", "M7 3h10v18H7z", "report.preview.wholePage", "Ganze Seite", [this] { FController->SetZoomMode(pzmWholePage); },
        velToolBar::tbsCheck);
    FToolBar->AddSeparator();
    add("btnPrint", "M7 9V4h10v5 M5 9h14v7H5z M7 14h10v6H7z", "report.preview.print", "Drucken …", [this] { FController->PrintWithDialog(); });
    add("btnPdf", "M6 3h8l4 4v14H6z M14 3v4h4 M9 13h6 M9 17h6", "report.preview.pdf", "Als PDF exportieren …", [this] { ExportPdfWithDialog(); },
        velToolBar::tbsButton, "PDF");

    FExportMenu = new QMenu(this);
    FExportMenu->setObjectName(QStringLiteral("ExportMenu"));
    // The format is captured by value, because the loop variable is gone when an action fires. The
    // PDF entry here ends in ExportAfterRefresh, while btnPdf ends in ExportShownPdf.
    for (TvrExportFormat format : {efPdf, efHtml, efRtf, efCsv, efXlsx, efPng, efJpeg})
        FExportMenu->addAction(QString::fromStdString(VrExportFormatText(format) + " …"), this, [this, format] { ExportWithDialog(format); });
    velToolBar::TvelToolButton* exportButton = add("btnExport", "M12 3v12 M7 10l5 5l5 -5 M5 19h14", "report.preview.exportHint",
        "In weitere Formate exportieren", nullptr, velToolBar::tbsMenu, "Export");
    exportButton->SetDropdownMenu(FExportMenu);

    // Must stay behind the last add: a status change raised here runs UpdateStatus, which needs
    // the buttons. The call after it fills them even if no change was reported.
    FController->SetZoomMode(pzmPageWidth);
    UpdateStatus();
}

TvrPreviewFrame::~TvrPreviewFrame()
{
    // The view lives until the base class deletes the children, when FButtons and FController are
    // already gone. Without these resets a late page or status change would run UpdateStatus on
    // destroyed members.
    FView->OnPageChanged = nullptr;
    FController->OnStatusChanged = nullptr;
}

velToolBar::TvelToolButton* TvrPreviewFrame::Button(const std::string& AName) const
{
    // find answers an unknown name with null and leaves the map as it is, whereas operator[] would
    // add an entry.
    const auto it = FButtons.find(AName);
    return it == FButtons.end() ? nullptr : it->second;
}

void TvrPreviewFrame::SetBackground(TvrColor AColor)
{
    FView->SetBackground(AColor);
}

void TvrPreviewFrame::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The view takes its new size first, so the status read afterwards belongs to that size.
    FView->UpdateSize();
    UpdateStatus();
}

void TvrPreviewFrame::UpdateStatus()
{
    // One status is read and used for all the buttons. The names must be ones that the constructor
    // added, because operator[] gives a null pointer for any other.
    const TvrPreviewStatus status = FController->Status();
    FButtons["btnPageInfo"]->SetCaption(status.PageInfo);
    FButtons["btnZoomInfo"]->SetCaption(status.ZoomInfo);
    FButtons["btnFirst"]->setEnabled(status.First);
    FButtons["btnPrior"]->setEnabled(status.Prior);
    FButtons["btnNext"]->setEnabled(status.Next);
    FButtons["btnLast"]->setEnabled(status.Last);
    FButtons["btnPrint"]->setEnabled(status.Print);
    FButtons["btnPdf"]->setEnabled(status.Pdf);
    FButtons["btnPageWidth"]->SetDown(status.PageWidth);
    FButtons["btnWholePage"]->SetDown(status.WholePage);
    // Comes last because new captions can change the width that the buttons need.
    FToolBar->ArrangeContent();
}

void TvrPreviewFrame::ExportWithDialog(TvrExportFormat AFormat)
{
    // The extension must begin with its dot, which the filter keeps and substr(1) drops. For the
    // caption "CSV" and ".csv" the filter is "CSV (*.csv)|*.csv" and the default extension "csv".
    const std::string extension = VrExportFormatExtension(AFormat);
    const std::string caption = VrExportFormatText(AFormat);
    const std::string filter = caption + " (*" + extension + ")|*" + extension;
    const std::string chosen = FChooser ? FChooser(filter, extension.substr(1), FController->ProposedName() + extension) : std::string();
    if (!chosen.empty())
        FController->ExportAfterRefresh(AFormat, chosen);
}

void TvrPreviewFrame::ExportPdfWithDialog()
{
    // The proposed name is built from the report's title, so without a report there is nothing to
    // ask and the chooser is not opened.
    if (FController->Report() == nullptr)
        return;
    const std::string filter = FrameText("report.preview.pdfFilter", "PDF-Dokumente (*.pdf)|*.pdf");
    const std::string chosen = FChooser ? FChooser(filter, "pdf", FController->Report()->Title() + ".pdf") : std::string();
    if (!chosen.empty())
        FController->ExportShownPdf(chosen);
}

} // namespace velReport
