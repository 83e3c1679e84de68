#pragma once

// The main window's side of the File view's file commands (FileCommands.h): the two file
// dialogs and the folder picker, the main context's stores and file service, the workers
// with contexts of their own, the selections and the report manager the print command
// opens, and the backstage pages "Öffnen und exportieren", "Speichern unter", "Anlagen" and
// "Drucken". The first page shows the running import's progress and its cancel button.

#include "UI/Shell/FileCommands.h"
#include "UI/Shell/PrintCommand.h"

#include <QtCore/QStringList>
#include <QtWidgets/QFileDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::UI {

class TVelmoraMainForm;
class TVelWorkerJob;

class TVelWindowFileHost final : public IVelFileCommandHost, public IVelPrintCommandHost {
public:
    explicit TVelWindowFileHost(TVelmoraMainForm& AForm);
    ~TVelWindowFileHost() override;

    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) override;
    Core::TEntityId CurrentAccountId() override;
    Core::TEntityId CurrentFolderId() override;
    bool ChooseOpenFile(const TVelFileDialogRequest& ARequest, std::string& AFile) override;
    bool ChooseSaveFile(const TVelFileDialogRequest& ARequest, std::string& AFile) override;
    bool ChooseFolder(const std::string& ATitle, std::string& AFolder) override;
    Application::IMessageFileService& Files() override;
    std::vector<Domain::TMailAttachment> Attachments(const Core::TEntityId& AMessageId) override;
    void ExportFolderCsv(const Core::TEntityId& AFolderId, const std::string& AFile) override;
    void ExportEml(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage, const std::string& AFile) override;
    void ExportHtml(const Domain::TMailMessage& AMessage, const std::string& AFile) override;
    void ImportCalendar(const std::string& AFile) override;
    std::vector<Domain::TMailAccount> Accounts() override;
    std::vector<std::string> OpenStoreFiles() override;
    void RefreshMessageList() override;
    void RefreshCalendar() override;
    void Status(const std::string& AText) override;
    int StartFileWorker(TVelFileWorkerBody ABody, std::function<void(const std::string& AError)> ADone,
        TVelFileWorkerProgress AProgress) override;
    bool CancelFileWorker(int ATicket) override;
    // Shows or hides the import page's progress bar and cancel button.
    void ImportStateChanged(bool ARunning, int32_t APosition, int32_t ATotal) override;
    bool ShuttingDown() override;
    void CopyAttachment(const std::string& ASource, const std::string& ATarget) override;
    bool FileExists(const std::string& APath) override;
    TVelmoraModule ActiveModule() override;
    bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) override;
    bool TryGetSelectedContact(Domain::TContact& AContact) override;
    bool TryGetSelectedTask(Domain::TMailTask& ATask) override;
    bool TryGetSelectedNote(Domain::TNote& ANote) override;
    std::string ProfileDatabasePath() override;
    // The main window's report manager (ReportManagerDialog), shown through the window's
    // FOpenModal when a test set it.
    void OpenReportManager(const std::string& AReportFolder, Application::TBrimvaleReportKind AKind,
        std::shared_ptr<velReport::TvrMemoryDataSource> AData) override;

    // Whether a worker still runs (the shutdown waits for them).
    bool WorkersRunning() const;
    // Waits for every worker and frees it; pending completions are dropped.
    void ReleaseWorkers();

    // Tests answer the dialogs: the request, the file or folder chosen; false cancels.
    std::function<bool(const TVelFileDialogRequest&, std::string&)> FOpenFileDialog;
    std::function<bool(const TVelFileDialogRequest&, std::string&)> FSaveFileDialog;
    std::function<bool(const std::string&, std::string&)> FFolderDialog;
    // Tests put a worker context of their own in place of the profile's (the file service,
    // say, that fails).
    std::function<std::unique_ptr<IVelFileWorkerContext>(const std::string& ADatabaseFile)> FWorkerContextFactory;

private:
    TVelmoraMainForm& FForm;
    std::unique_ptr<Application::IMessageFileService> FFiles;
    std::vector<std::unique_ptr<TVelWorkerJob>> FWorkers;
    // The running workers by ticket.
    std::map<int, TVelWorkerJob*> FWorkerTickets;
    int FNextTicket = 0;
};

// The window's open and save dialog for a request: a name the request refuses
// (RefusedFileName) is not taken; the reason goes to Refused (a message box over the
// dialog unless a test sets it) and the dialog stays open with the name.
class TVelFileDialog final : public QFileDialog {
public:
    TVelFileDialog(QWidget* AParent, const TVelFileDialogRequest& ARequest, bool ASave);
    void accept() override;

    std::function<void(const std::string& AText)> Refused;

private:
    TVelFileDialogRequest FRequest;
};

// "Beschreibung|Muster" pairs as Qt's name filters ("Beschreibung (*.a *.b)").
QStringList QtNameFilters(const std::string& AFilter);

}
