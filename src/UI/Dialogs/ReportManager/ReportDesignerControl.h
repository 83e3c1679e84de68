#pragma once

// The report manager's designer: the embeddable report designer control, with the host
// style on, so that its panels take the colours of the program's style and follow a
// switch between the light and the dark one. The control's operations and their errors
// pass through unchanged.
//
// Main thread only.

#include "UI/Dialogs/ReportManager/ReportDesignerHost.h"

#include <QtCore/QPointer>

namespace velReport {
class TvelReportDesigner;
}

namespace Velmora::UI {

class TVelReportDesignerControl final : public IVelReportDesignerHost {
public:
    TVelReportDesignerControl();
    // Frees the control unless a window took it in (the window frees it then).
    ~TVelReportDesignerControl() override;
    TVelReportDesignerControl(const TVelReportDesignerControl&) = delete;
    TVelReportDesignerControl& operator=(const TVelReportDesignerControl&) = delete;

    QWidget* DesignerWidget() override;
    void SetLayoutProfile(const std::string& AProfile) override;
    void SetLayoutFolder(const std::string& AFolder) override;
    void ShowDesigner() override;
    void SetReportStore(std::shared_ptr<velReport::IvrReportStore> AStore) override;
    void RegisterDataSource(std::shared_ptr<velReport::IvrDataSource> ASource) override;
    void UnregisterDataSource(const std::string& AName) override;
    void LoadFromStore(const std::string& AName) override;
    void SaveToStore(const std::string& AName) override;
    void ShowPreview() override;
    void Print() override;
    void ExportPdf(const std::string& AFileName) override;

    // The control, null once its window freed it.
    velReport::TvelReportDesigner* Control() const { return FControl.data(); }

private:
    velReport::TvelReportDesigner& Designer();

    QPointer<velReport::TvelReportDesigner> FControl;
};

}
