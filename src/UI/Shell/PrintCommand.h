#pragma once

// The File view's "Berichte" command without a window: the selected item of the active
// module becomes the one-row data source its print templates read, and the report manager
// ("Berichte und Drucken") opens on the report folder beside the profile database with that
// kind and source.

#include "Application/Reporting/StandardReports.h"
#include "Domain/MailEntities.h"
#include "Domain/PimEntities.h"
#include "UI/Shell/ViewPreferences.h"

#include <functional>
#include <memory>
#include <string>

namespace velReport {
class TvrMemoryDataSource;
}

namespace Velmora::UI {

class IVelPrintCommandHost {
public:
    virtual ~IVelPrintCommandHost() = default;
    virtual TVelmoraModule ActiveModule() = 0;
    virtual bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) = 0;
    virtual bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) = 0;
    virtual bool TryGetSelectedContact(Domain::TContact& AContact) = 0;
    virtual bool TryGetSelectedTask(Domain::TMailTask& ATask) = 0;
    virtual bool TryGetSelectedNote(Domain::TNote& ANote) = 0;
    virtual std::string ProfileDatabasePath() = 0;
    // Configures the report manager (made on the first call with the main window as its
    // owner, the same one afterwards) with the report folder, the kind whose templates it
    // offers and the item they print, then shows it modally and returns when it is closed.
    // An error while it is configured propagates and shows nothing.
    virtual void OpenReportManager(const std::string& AReportFolder, Application::TBrimvaleReportKind AKind,
        std::shared_ptr<velReport::TvrMemoryDataSource> AData)
        = 0;
    virtual void Status(const std::string& AText) = 0;
};

// The folder "Reports" in the folder of the profile database file.
std::string ReportFolderFor(const std::string& AProfileDatabaseFile);

class TVelPrintCommand {
public:
    explicit TVelPrintCommand(IVelPrintCommandHost& AHost)
        : FHost(AHost)
    {
    }

    void BackstagePrintButtonClick();

private:
    IVelPrintCommandHost& FHost;
};

}
