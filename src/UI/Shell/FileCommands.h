#pragma once

// The File view's open, export, backup, save and attachment commands without a window:
// the host shows the file dialogs, hands out the main context's stores and file service,
// runs the import and folder-export workers and shows the status texts. Imports and the
// Outlook data file export run on a worker with a context of their own; one import and
// one such export at a time. An import reports its progress item by item and stops at
// the next item when it is cancelled; what it stored until then stays. Every other
// command runs while the user waits.

#include "Application/MessageFiles.h"
#include "Domain/MailEntities.h"

#include <functional>
#include <string>
#include <vector>

namespace Velmora::UI {

// A file dialog's settings: the filter as "Beschreibung|Muster" pairs joined by "|", the
// default extension (without the point) and the proposed file name. A name ending in one
// of RefusedExtensions (lower case, with the point; compared in any case) is refused in
// the dialog with RefusedText, and the dialog stays open with it.
struct TVelFileDialogRequest {
    std::string Title;
    std::string Filter;
    std::string DefaultExtension;
    std::string FileName;
    std::vector<std::string> RefusedExtensions = {};
    std::string RefusedText = {};
};

enum TVelFileDialogPurpose : uint8_t {
    fdpImportMail, fdpImportCalendar, fdpExportMessage, fdpExportFolder, fdpBackup, fdpSaveHtml, fdpSaveText
};

// The settings of each command's dialog; ATemplateExport (the message export offers .oft)
// and AOutlookExport (the folder export offers .pst) are the file service's answers.
TVelFileDialogRequest FileDialogFor(TVelFileDialogPurpose APurpose, bool ATemplateExport, bool AOutlookExport);
// The filter's pairs, in order.
std::vector<std::pair<std::string, std::string>> FileFilterPairs(const std::string& AFilter);
// The extension with its point, in lower case ASCII; empty when the name has none.
std::string LowerFileExtension(const std::string& AFileName);
// The request's RefusedText when AFileName ends in one of its refused extensions, else empty.
std::string RefusedFileName(const TVelFileDialogRequest& ARequest, const std::string& AFileName);
// The name part of an attachment's file name (after the last "/" or "\"); an empty name,
// "." or ".." becomes the attachment's id.
std::string AttachmentSaveName(const std::string& AFileName, const std::string& AId);
// AName in AFolder, or the first of "name (2).ext", "name (3).ext", ... that AExists
// does not report.
std::string FreeSavePath(const std::string& AFolder, const std::string& AName, const std::function<bool(const std::string&)>& AExists);

// What a worker gets: the file exchange over the mail store of the worker's own context.
class IVelFileWorkerContext {
public:
    virtual ~IVelFileWorkerContext() = default;
    virtual std::string AttachmentRoot(const Core::TEntityId& AAccountId) = 0;
    virtual void ImportEml(const std::string& AFile, const std::string& AAttachmentRoot, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId)
        = 0;
    virtual Application::TOutlookImportResult ImportOutlook(const std::string& AFile, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot, const Application::TMailProgressCallback& AProgress,
        const std::function<bool()>& ACancelled)
        = 0;
    virtual Application::TOutlookExportResult ExportPst(
        const std::string& AFile, const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId)
        = 0;
};

// What a worker's body is given besides its context: its progress (queued to the main
// thread, where the host hands the latest report to the command) and whether it was
// cancelled. Both may be called from the worker's thread.
struct TVelFileWorkerSignals {
    Application::TMailProgressCallback Progress;
    std::function<bool()> Cancelled;
};

using TVelFileWorkerBody = std::function<void(IVelFileWorkerContext&, const TVelFileWorkerSignals&)>;
using TVelFileWorkerProgress = std::function<void(const std::string& AText, int32_t APosition, int32_t ATotal)>;

class IVelFileCommandHost {
public:
    virtual ~IVelFileCommandHost() = default;
    virtual bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) = 0;
    virtual Core::TEntityId CurrentAccountId() = 0;
    virtual Core::TEntityId CurrentFolderId() = 0;
    // False when cancelled.
    virtual bool ChooseOpenFile(const TVelFileDialogRequest& ARequest, std::string& AFile) = 0;
    virtual bool ChooseSaveFile(const TVelFileDialogRequest& ARequest, std::string& AFile) = 0;
    virtual bool ChooseFolder(const std::string& ATitle, std::string& AFolder) = 0;
    // The main context's file service, and the calls of it that take the main context's stores.
    virtual Application::IMessageFileService& Files() = 0;
    virtual std::vector<Domain::TMailAttachment> Attachments(const Core::TEntityId& AMessageId) = 0;
    // The folder's messages as list records (no bodies), newest first, snoozed ones left out.
    // The folder's messages as the CSV table (IMessageFileService::ExportFolderToCsv).
    virtual void ExportFolderCsv(const Core::TEntityId& AFolderId, const std::string& AFile) = 0;
    virtual void ExportEml(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage, const std::string& AFile) = 0;
    virtual void ExportHtml(const Domain::TMailMessage& AMessage, const std::string& AFile) = 0;
    virtual void ImportCalendar(const std::string& AFile) = 0;
    virtual std::vector<Domain::TMailAccount> Accounts() = 0;
    // Every database file the program holds open (the profile, the mailbox stores).
    virtual std::vector<std::string> OpenStoreFiles() = 0;
    virtual void RefreshMessageList() = 0;
    virtual void RefreshCalendar() = 0;
    virtual void Status(const std::string& AText) = 0;
    // Runs ABody on a worker of lowered priority with a context of its own, then ADone on
    // the main thread with the error text (empty on success) unless the program shuts
    // down first. The body's progress reaches AProgress (may be empty) on the main thread,
    // never after ADone. Returns the worker's ticket.
    virtual int StartFileWorker(TVelFileWorkerBody ABody, std::function<void(const std::string& AError)> ADone,
        TVelFileWorkerProgress AProgress)
        = 0;
    // Asks the worker of that ticket to stop; false when it does not run (any more).
    virtual bool CancelFileWorker(int ATicket) = 0;
    // The import page shows whether an import runs, with its position among its items.
    virtual void ImportStateChanged(bool ARunning, int32_t APosition, int32_t ATotal) = 0;
    virtual bool ShuttingDown() = 0;
    // Copies an attachment's local file; raises on failure.
    virtual void CopyAttachment(const std::string& ASource, const std::string& ATarget) = 0;
    virtual bool FileExists(const std::string& APath) = 0;
};

class TVelFileCommands {
public:
    explicit TVelFileCommands(IVelFileCommandHost& AHost)
        : FHost(AHost)
    {
    }

    void BackstageImportEmlButtonClick();
    void BackstageImportCalendarButtonClick();
    void BackstageExportEmlButtonClick();
    void BackstageExportFolderButtonClick();
    void BackstageBackupButtonClick();
    void BackstageSaveHtmlButtonClick();
    void BackstageSaveTextButtonClick();
    void BackstageSaveAttachmentsButtonClick();
    // Stops the running import after the item it is at.
    void BackstageCancelImportButtonClick();

    bool ImportRunning() const { return FImportRunning; }
    bool ExportRunning() const { return FExportRunning; }

private:
    void SaveMessageAs(bool AHtml);
    IVelFileCommandHost& FHost;
    bool FImportRunning = false;
    bool FExportRunning = false;
    int FImportTicket = 0;
};

}
