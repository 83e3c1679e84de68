/*
 * Puts a report template on a design surface and previews, prints and exports it through the
 * report engine. The template and the list of data sources are held here, while the surface only
 * borrows the template and has to be given another pointer before that template is freed. Loading
 * replaces the template and registers the kept sources with it; preview and print work on a copy,
 * the export on the template itself. Until a template is loaded, saving, preview, print and export
 * do nothing.
 */
#include "UI/Dialogs/ReportManager/ReportEngineDesigner.h"

#include "UI/Views/UiLocalization.h"
#include "velReport/Data/DataSources.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Export/PdfExport.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Preview/FrameModel.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"
#include "velReport/Storage/ReportStorage.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Velmora::UI {

namespace {

// The preview window: it owns the copy of the template its frame shows, and lets the
// frame go first.
class TReportManagerPreviewWindow : public QDialog {
public:
    TReportManagerPreviewWindow(std::unique_ptr<velReport::TvrReport> AReport, QWidget* AParent)
        : QDialog(AParent)
        , FReport(std::move(AReport))
    {
        setObjectName(QStringLiteral("ReportPreviewWindow"));
        // Closing the window deletes it, and the designer's QPointer to it turns null with that.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QString::fromStdString(LocalizedText("reportManager.preview.caption", "Berichtsvorschau")));
        resize(1000, 760);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        FFrame = new velReport::TvrPreviewFrame(this);
        layout->addWidget(FFrame);
        FFrame->SetReport(FReport.get());
    }
    // The frame has only a plain pointer to the report. Members are destroyed before the QDialog
    // base deletes its child widgets, so without this line the frame would outlive the report it
    // shows.
    ~TReportManagerPreviewWindow() override { delete FFrame; }

    velReport::TvrPreviewFrame* Frame() const { return FFrame; }

private:
    std::unique_ptr<velReport::TvrReport> FReport;
    velReport::TvrPreviewFrame* FFrame = nullptr;
};

// Shifts the UTC milliseconds by the local offset, given in seconds, and turns them into days with
// the time of day as the fraction. At UTC+1, 1970-01-01 12:00 UTC becomes 46800000 ms, about
// 0.5417 days, and so 25569.5417.
double ReportManagerLocalNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const double local = static_cast<double>(now.toMSecsSinceEpoch()) + now.offsetFromUtc() * 1000.0;
    return local / 86400000.0 + 25569.0;
}

}

TVelReportEngineDesigner::TVelReportEngineDesigner() = default;

TVelReportEngineDesigner::~TVelReportEngineDesigner()
{
    // The surface may outlive this object inside its window; it must not keep the report.
    if (FSurface)
        FSurface->Surface().SetReport(nullptr);
    delete FPreview.data();
}

QWidget* TVelReportEngineDesigner::DesignerWidget()
{
    // Built on first request, and again if its window has deleted it; a template loaded earlier
    // then appears on the new surface.
    if (!FSurface) {
        FSurface = new velReport::TvrSurfaceFrame;
        FSurface->setObjectName(QStringLiteral("ReportDesigner"));
        FSurface->Surface().SetReport(FReport.get());
    }
    return FSurface.data();
}

void TVelReportEngineDesigner::ShowDesigner()
{
    DesignerWidget()->setVisible(true);
}

void TVelReportEngineDesigner::SetReportStore(std::shared_ptr<velReport::IvrReportStore> AStore)
{
    velReport::TvrReportStorage::SetStore(std::move(AStore));
}

void TVelReportEngineDesigner::RegisterDataSource(std::shared_ptr<velReport::IvrDataSource> ASource)
{
    if (!ASource)
        return;
    const std::string name = ASource->GetName();
    // Keeps names unique in the list: a source with a known name replaces the earlier one.
    std::erase_if(FSources, [&name](const auto& AKnown) { return AKnown->GetName() == name; });
    FSources.push_back(ASource);
    if (FReport)
        FReport->RegisterDataSource(ASource);
}

void TVelReportEngineDesigner::UnregisterDataSource(const std::string& AName)
{
    std::erase_if(FSources, [&AName](const auto& AKnown) { return AKnown->GetName() == AName; });
    if (FReport)
        FReport->UnregisterDataSource(AName);
}

void TVelReportEngineDesigner::LoadFromStore(const std::string& AName)
{
    // If loading throws, nothing has been changed yet and the current template stays in use.
    std::unique_ptr<velReport::TvrReport> report = velReport::TvrReportStorage::LoadFromStore(AName);
    for (const auto& source : FSources)
        report->RegisterDataSource(source);
    // The surface has to let go of the old template before the move below frees it. Moving the
    // unique_ptr leaves the new report at its address, so the pointer given here stays good.
    if (FSurface)
        FSurface->Surface().SetReport(report.get());
    FReport = std::move(report);
}

void TVelReportEngineDesigner::SaveToStore(const std::string& AName)
{
    if (FReport)
        velReport::TvrReportStorage::SaveToStore(*FReport, AName);
}

// Copies by writing the template to text and reading it back, then adds the sources, which both
// reports share. FReport must not be null; OpenPreview checks that.
std::unique_ptr<velReport::TvrReport> TVelReportEngineDesigner::CopyOfReport() const
{
    std::unique_ptr<velReport::TvrReport> copy
        = velReport::TvrReportStorage::LoadFromString(velReport::TvrReportStorage::SaveToString(*FReport));
    for (const auto& source : FSources)
        copy->RegisterDataSource(source);
    return copy;
}

QDialog* TVelReportEngineDesigner::OpenPreview()
{
    if (!FReport)
        return nullptr;
    // At most one preview exists at a time; deleting a null pointer does nothing when none is
    // open.
    delete FPreview.data();
    auto* window = new TReportManagerPreviewWindow(CopyOfReport(), FSurface ? FSurface->window() : nullptr);
    FPreview = window;
    window->setWindowModality(Qt::WindowModal);
    window->show();
    window->Frame()->Controller().Refresh();
    return window;
}

void TVelReportEngineDesigner::ShowPreview()
{
    OpenPreview();
}

void TVelReportEngineDesigner::Print()
{
    // The cast holds because OpenPreview returns either null or this window class. Printing thus
    // replaces a preview that is already open.
    if (auto* window = static_cast<TReportManagerPreviewWindow*>(OpenPreview()))
        window->Frame()->Controller().PrintWithDialog();
}

void TVelReportEngineDesigner::ExportPdf(const std::string& AFileName)
{
    if (!FReport)
        return;
    std::unique_ptr<velReport::TvrRenderedReport> pages
        = velReport::TvrRenderEngine::Render(FReport.get(), ReportManagerLocalNow(), velReport::VrReportTextMeasurer());
    velReport::VrExportPdfFile(*pages, AFileName, velReport::TvrPdfExportOptions::Default(), nullptr);
}

}
