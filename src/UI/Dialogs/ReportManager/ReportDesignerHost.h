#pragma once

// What the report manager asks of the report designer it embeds: the report store, the
// host's data source, loading and saving the selected template by store name, the
// preview, printing with the print dialog and the PDF export. Errors of every operation
// reach the caller unchanged. Main thread only.

#include <memory>
#include <string>

class QWidget;

namespace velReport {
class IvrDataSource;
class IvrReportStore;
}

namespace Velmora::UI {

class IVelReportDesignerHost {
public:
    virtual ~IVelReportDesignerHost() = default;

    // The control the dialog places beside its template list (the host keeps owning it
    // until the dialog takes it into its layout).
    virtual QWidget* DesignerWidget() = 0;
    // The name the designer keeps its window layout under.
    virtual void SetLayoutProfile(const std::string& AProfile) = 0;
    // The folder the designer keeps its layout files in; taken when its frame is built.
    virtual void SetLayoutFolder(const std::string& AFolder) = 0;
    virtual void ShowDesigner() = 0;
    // The process-wide store of the report storage's store operations.
    virtual void SetReportStore(std::shared_ptr<velReport::IvrReportStore> AStore) = 0;
    virtual void RegisterDataSource(std::shared_ptr<velReport::IvrDataSource> ASource) = 0;
    virtual void UnregisterDataSource(const std::string& AName) = 0;
    virtual void LoadFromStore(const std::string& AName) = 0;
    virtual void SaveToStore(const std::string& AName) = 0;
    virtual void ShowPreview() = 0;
    virtual void Print() = 0;
    virtual void ExportPdf(const std::string& AFileName) = 0;
};

}
