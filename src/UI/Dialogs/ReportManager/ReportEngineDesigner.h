#pragma once

// The report manager's designer until the embeddable designer control takes its place:
// the selected template on the design surface, loaded from and saved to the report store,
// with the host's data sources; the preview window (with its print button) over a copy of
// the template, printing through the preview's print dialog, and the PDF export of the
// template rendered with the program's text measurer.
//
// Main thread only.

#include "UI/Dialogs/ReportManager/ReportDesignerHost.h"

#include <QtCore/QPointer>

#include <memory>
#include <string>
#include <vector>

class QDialog;

namespace velReport {
class TvrReport;
class TvrSurfaceFrame;
}

namespace Velmora::UI {

class TVelReportEngineDesigner : public IVelReportDesignerHost {
public:
    TVelReportEngineDesigner();
    ~TVelReportEngineDesigner() override;

    QWidget* DesignerWidget() override;
    void SetLayoutProfile(const std::string& AProfile) override { FLayoutProfile = AProfile; }
    void ShowDesigner() override;
    void SetReportStore(std::shared_ptr<velReport::IvrReportStore> AStore) override;
    void RegisterDataSource(std::shared_ptr<velReport::IvrDataSource> ASource) override;
    void UnregisterDataSource(const std::string& AName) override;
    void LoadFromStore(const std::string& AName) override;
    void SaveToStore(const std::string& AName) override;
    void ShowPreview() override;
    void Print() override;
    void ExportPdf(const std::string& AFileName) override;

    // The template being edited, or null before the first load.
    velReport::TvrReport* Report() const { return FReport.get(); }
    const std::string& LayoutProfile() const { return FLayoutProfile; }
    // The preview window while it is open.
    QDialog* PreviewWindow() const { return FPreview.data(); }

private:
    // A copy of the template with the data sources, for the preview's own use.
    std::unique_ptr<velReport::TvrReport> CopyOfReport() const;
    QDialog* OpenPreview();

    QPointer<velReport::TvrSurfaceFrame> FSurface;
    std::unique_ptr<velReport::TvrReport> FReport;
    std::vector<std::shared_ptr<velReport::IvrDataSource>> FSources;
    std::string FLayoutProfile;
    QPointer<QDialog> FPreview;
};

}
