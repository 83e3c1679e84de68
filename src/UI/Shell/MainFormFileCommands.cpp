/*
 * Connects the File view's commands with the main window: it shows the file dialogs, runs file
 * work in the background and builds the backstage pages. The commands reach the window through
 * TVelWindowFileHost, which answers questions about the selection and forwards short exports to
 * the file service. Long work goes through StartFileWorker, where the body gets a profile context
 * of its own and the outcome comes back as a text. The host owns the running jobs until their
 * completion or its own destruction. The pages are built from two tables, and their texts are
 * filled in separately by object name.
 */
#include "UI/Shell/MainFormFileCommands.h"

#include "Application/Contracts.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Files/MessageFileService.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/ReportManager/ReportManagerDialog.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ShellText.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velReport/Data/DataSources.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace Velmora::UI {

// Turns the program's filter text into Qt's form, in which patterns are separated by spaces. The
// pair "E-Mail (*.eml;*.msg)" and "*.eml;*.msg" becomes "E-Mail (*.eml *.msg)".
QStringList QtNameFilters(const std::string& AFilter)
{
    QStringList filters;
    for (const auto& [description, pattern] : FileFilterPairs(AFilter)) {
        // The last " (" is cut off only if the text also ends in a bracket. "Mail (alt) (*.eml)"
        // therefore keeps "Mail (alt)", and a description without brackets stays whole.
        QString name = QString::fromStdString(description);
        // The description names its patterns already; Qt reads them from the last brackets.
        if (const qsizetype open = name.lastIndexOf(QLatin1String(" ("));
            open >= 0 && name.endsWith(QLatin1Char(')')))
            name.truncate(open);
        QString patterns = QString::fromStdString(pattern);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << name + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

namespace {

// Gives a worker its own context on the profile database, so that the worker does not use the
// window's repositories from another thread. It is created by the factory inside the job and lives
// as long as the job's body runs.
class TVelProfileWorkerContext final : public IVelFileWorkerContext {
public:
    explicit TVelProfileWorkerContext(const std::string& ADatabaseFile)
        : FContext(ADatabaseFile, false, Infrastructure::vwpInteractive, nullptr)
        , FFiles(Infrastructure::CreateMessageFileService(FContext))
    {
    }
    std::string AttachmentRoot(const Core::TEntityId& AAccountId) override { return FContext.AttachmentRootForAccount(AAccountId); }
    void ImportEml(const std::string& AFile, const std::string& AAttachmentRoot, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId) override
    {
        FFiles->ImportEmlMessage(*FContext.FMailRepository, AFile, AAttachmentRoot, AAccountId, AFolderId);
    }
    Application::TOutlookImportResult ImportOutlook(const std::string& AFile, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot, const Application::TMailProgressCallback& AProgress,
        const std::function<bool()>& ACancelled) override
    {
        return FFiles->ImportOutlookFile(
            AFile, FContext.FMailRepository.get(), AAccountId, AFolderId, AAttachmentRoot, AProgress, ACancelled);
    }
    Application::TOutlookExportResult ExportPst(
        const std::string& AFile, const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId) override
    {
        return FFiles->ExportFolderToPst(AFile, FContext.FMailRepository.get(), AAccount, AFolderId, {});
    }

private:
    // The order of these two members matters: the file service is built from the context, so the
    // context must be constructed first and destroyed last.
    Infrastructure::TVelmoraContext FContext;
    std::unique_ptr<Application::IMessageFileService> FFiles;
};

// Runs the dialog modally and writes AFile only when a name was accepted. On cancel the caller's
// text stays as it was.
bool ShowFileDialog(QWidget* AParent, const TVelFileDialogRequest& ARequest, bool ASave, std::string& AFile)
{
    TVelFileDialog dialog(AParent, ARequest, ASave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    AFile = dialog.selectedFiles().front().toStdString();
    return true;
}

}

TVelFileDialog::TVelFileDialog(QWidget* AParent, const TVelFileDialogRequest& ARequest, bool ASave)
    : QFileDialog(AParent, QString::fromStdString(ARequest.Title))
    , FRequest(ARequest)
{
    setAcceptMode(ASave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(ASave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A desktop's own dialog closes before the program sees the name, so it could not
    // stay open with a refused one.
    if (!ARequest.RefusedExtensions.empty())
        setOption(QFileDialog::DontUseNativeDialog);
    setNameFilters(QtNameFilters(ARequest.Filter));
    // Qt adds this suffix to a name typed without one: with "eml", "bericht" becomes
    // "bericht.eml".
    setDefaultSuffix(QString::fromStdString(ARequest.DefaultExtension));
    setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // Set after the directory, so that a bare file name is preselected within the documents
    // folder.
    if (!ARequest.FileName.empty())
        selectFile(QString::fromStdString(ARequest.FileName));
}

// Sits between the dialog's button and its closing. The base accept, which closes the dialog, is
// reached only when the name is not refused; otherwise the reason is reported and the dialog stays
// open with the user's entry for correction.
void TVelFileDialog::accept()
{
    const QStringList files = selectedFiles();
    // A folder's name is the dialog's to open, whatever it ends in.
    const std::string refused = files.isEmpty() || QFileInfo(files.front()).isDir()
        ? std::string()
        : RefusedFileName(FRequest, files.front().toStdString());
    if (refused.empty()) {
        QFileDialog::accept();
        return;
    }
    // A Refused handler, if set, takes the place of the error prompt.
    if (Refused)
        Refused(refused);
    else
        PromptError(FRequest.Title, refused);
}

// The dialogs and the worker context are held as replaceable functions, with the real ones as
// defaults, so a caller can exchange them without touching the commands. The lambdas refer to the
// form itself, which therefore has to outlive the host.
TVelWindowFileHost::TVelWindowFileHost(TVelmoraMainForm& AForm)
    : FOpenFileDialog([&AForm](const TVelFileDialogRequest& ARequest, std::string& AFile) {
        return ShowFileDialog(&AForm, ARequest, false, AFile);
    })
    , FSaveFileDialog([&AForm](const TVelFileDialogRequest& ARequest, std::string& AFile) {
        return ShowFileDialog(&AForm, ARequest, true, AFile);
    })
    , FFolderDialog([&AForm](const std::string& ATitle, std::string& AFolder) {
        const QString folder = QFileDialog::getExistingDirectory(
            &AForm, QString::fromStdString(ATitle), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        if (folder.isEmpty())
            return false;
        AFolder = folder.toStdString();
        return true;
    })
    , FWorkerContextFactory([](const std::string& ADatabaseFile) -> std::unique_ptr<IVelFileWorkerContext> {
        return std::make_unique<TVelProfileWorkerContext>(ADatabaseFile);
    })
    , FForm(AForm)
{
}

// The completions of running jobs use this host, so they have to be finished or dropped before its
// members go.
TVelWindowFileHost::~TVelWindowFileHost() { ReleaseWorkers(); }

// False without a mail frame or a selection, so a command has to test the result before using
// AMessage.
bool TVelWindowFileHost::TryGetSelectedMessage(Domain::TMailMessage& AMessage)
{
    return FForm.MailFrame() != nullptr && FForm.MailFrame()->TryGetSelectedMessage(AMessage);
}

// Without a mail frame the id is a default-constructed one, and the folder id below behaves the
// same way.
Core::TEntityId TVelWindowFileHost::CurrentAccountId() { return FForm.MailFrame() ? FForm.MailFrame()->AccountId() : Core::TEntityId(); }

Core::TEntityId TVelWindowFileHost::CurrentFolderId() { return FForm.MailFrame() ? FForm.MailFrame()->FolderId() : Core::TEntityId(); }

bool TVelWindowFileHost::ChooseOpenFile(const TVelFileDialogRequest& ARequest, std::string& AFile) { return FOpenFileDialog(ARequest, AFile); }

bool TVelWindowFileHost::ChooseSaveFile(const TVelFileDialogRequest& ARequest, std::string& AFile) { return FSaveFileDialog(ARequest, AFile); }

bool TVelWindowFileHost::ChooseFolder(const std::string& ATitle, std::string& AFolder) { return FFolderDialog(ATitle, AFolder); }

// Created on first use over the window's own context and kept for later calls. Background jobs do
// not use this instance; their context builds its own.
Application::IMessageFileService& TVelWindowFileHost::Files()
{
    if (!FFiles)
        FFiles = Infrastructure::CreateMessageFileService(*FForm.FContext);
    return *FFiles;
}

std::vector<Domain::TMailAttachment> TVelWindowFileHost::Attachments(const Core::TEntityId& AMessageId)
{
    return FForm.FContext->FMailRepository->GetAttachments(AMessageId);
}

void TVelWindowFileHost::ExportFolderCsv(const Core::TEntityId& AFolderId, const std::string& AFile)
{
    // Row by row, with the exported columns alone: neither the bodies nor the rest of the
    // list records are read.
    Files().ExportFolderToCsv(*FForm.FContext->FMailRepository, AFolderId, AFile);
}

// Runs directly on the calling thread with the window's repositories, as do the HTML export and
// the calendar import. The window waits until the file is written.
void TVelWindowFileHost::ExportEml(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage, const std::string& AFile)
{
    Files().ExportMessageToEml(*FForm.FContext->FMailRepository, AAccount, AMessage, AFile);
}

void TVelWindowFileHost::ExportHtml(const Domain::TMailMessage& AMessage, const std::string& AFile)
{
    Files().ExportMessageToHtml(FForm.FContext->FMailRepository.get(), AMessage, AFile);
}

void TVelWindowFileHost::ImportCalendar(const std::string& AFile)
{
    Files().ImportICalendarFile(*FForm.FContext->FCalendarRepository, AFile);
}

std::vector<Domain::TMailAccount> TVelWindowFileHost::Accounts() { return FForm.FContext->FAccountRepository->GetAccounts(); }

// Lists the files the profile works with, so that a command can compare a chosen path against
// them: first the profile database, then one store for each account with a valid id. Two such
// accounts give three paths. Whether a store exists on disk is not checked here.
std::vector<std::string> TVelWindowFileHost::OpenStoreFiles()
{
    const std::string profile = TVelmoraMainForm::ProfileDatabaseFile();
    std::vector<std::string> files { profile };
    const Infrastructure::TVelmoraStorageLayout layout(profile);
    for (const Domain::TMailAccount& account : Accounts())
        if (Core::IsEntityId(account.Id))
            files.push_back(layout.StoreFile(account.Id));
    return files;
}

void TVelWindowFileHost::RefreshMessageList()
{
    if (FForm.MailFrame())
        FForm.MailFrame()->RequestMessageListLoad(1, true);
}

// A module without a frame, or with one of another type, makes the cast null and the refresh is
// left out.
void TVelWindowFileHost::RefreshCalendar()
{
    if (auto* calendar = dynamic_cast<TVelCalendarFrame*>(FForm.ModuleFrame(vmmCalendar)))
        calendar->Refresh();
}

void TVelWindowFileHost::Status(const std::string& AText) { FForm.SetStatusText(QString::fromStdString(AText)); }

namespace {

// The latest progress report of a worker, waiting for the main thread: one queued call
// at a time carries whatever is latest when it runs; none runs after the completion.
struct TFileWorkerProgressState {
    // Guards the three values below it. The two atomics are read and written without it.
    std::mutex Lock;
    std::string Text;
    int32_t Position = 0;
    int32_t Total = 0;
    // True from the moment a call is queued until that call starts to run.
    std::atomic<bool> Queued { false };
    // Set once by the completion and not cleared again, because each job has a state of its own.
    std::atomic<bool> Finished { false };
};

}

// Starts ABody on a thread of its own and returns the ticket that CancelFileWorker accepts. ADone
// receives an empty text on success and the failure's message otherwise. It is not called when the
// window is already shutting down.
int TVelWindowFileHost::StartFileWorker(
    TVelFileWorkerBody ABody, std::function<void(const std::string& AError)> ADone, TVelFileWorkerProgress AProgress)
{
    // Shared by the job's body, which writes it, and the completion, which reads it; shared
    // ownership keeps it alive for whichever ends last.
    auto error = std::make_shared<std::string>();
    auto progress = std::make_shared<TFileWorkerProgressState>();
    // The path and the factory are copied here on the calling thread, so the worker does not read
    // them from the host while it runs.
    const std::string file = TVelmoraMainForm::ProfileDatabaseFile();
    auto factory = FWorkerContextFactory;
    const int ticket = ++FNextTicket;
    QPointer<QObject> form(&FForm);
    // Without a progress callback from the caller, the Progress signal stays empty.
    TVelFileWorkerSignals workerSignals;
    if (AProgress)
        workerSignals.Progress = [progress, form, host = this, show = AProgress](
                                     const std::string& AText, int32_t APosition, int32_t ATotal) {
            {
                // All three values change under one lock, so the reader cannot combine the text of
                // one report with the position of another.
                std::lock_guard<std::mutex> guard(progress->Lock);
                progress->Text = AText;
                progress->Position = APosition;
                progress->Total = ATotal;
            }
            // Only the report that finds the flag clear queues a call. If 10, 20 and 30 arrive
            // before the main thread gets to it, the first queues and the others just overwrite
            // the values, so the window shows 30 once.
            if (progress->Queued.exchange(true) || form.isNull())
                return;
            QMetaObject::invokeMethod(
                form.data(),
                [progress, host, show] {
                    // Cleared before the values are read. A report arriving after this point
                    // queues a new call; clearing the flag at the end could swallow the last
                    // report, which would then not be shown.
                    progress->Queued.store(false);
                    // Nothing after the completion, nor while the window shuts down.
                    if (progress->Finished.load() || host->ShuttingDown())
                        return;
                    std::string text;
                    int32_t position = 0;
                    int32_t total = 0;
                    {
                        // The values are copied under the lock and shown after it is released, so
                        // a slow display does not hold up the worker.
                        std::lock_guard<std::mutex> guard(progress->Lock);
                        text = progress->Text;
                        position = progress->Position;
                        total = progress->Total;
                    }
                    show(text, position, total);
                },
                Qt::QueuedConnection);
        };
    auto job = std::make_unique<TVelWorkerJob>(
        &FForm,
        [factory, file, body = std::move(ABody), error, workerSignals](TVelWorkerJob& AJob) {
            // The captured signals are const inside this lambda, so a copy is made and given a
            // Cancelled function tied to this job. Cancelling is cooperative: the body has to ask
            // for it.
            TVelFileWorkerSignals own = workerSignals;
            own.Cancelled = [&AJob] { return AJob.Terminated(); };
            // Every failure becomes the completion's text, so the next command may start.
            try {
                // Opened within the try, so a profile that cannot be opened is reported through
                // the same text as a failing body. The context is destroyed at the end of the
                // block, before the job's function returns.
                std::unique_ptr<IVelFileWorkerContext> context = factory(file);
                body(*context, own);
            } catch (const std::exception& AError) {
                *error = AError.what();
            } catch (...) {
                *error = "?";
            }
        },
        [this, error, progress, ticket, done = std::move(ADone)](TVelWorkerJob* AThread) {
            // Set before everything else, so a progress call that is still queued finds it and
            // shows nothing over the final result.
            progress->Finished.store(true);
            // During shutdown the job stays in FWorkers and ADone is not called; ReleaseWorkers
            // clears the list later.
            if (FForm.FShuttingDown)
                return;
            // Freeing the worker frees this call's captures: what it needs is kept first.
            const std::string text = *error;
            const auto finished = done;
            // The ticket goes first, because the map holds a plain pointer to the job that is
            // destroyed a few lines on. A cancel with this ticket then returns false.
            FWorkerTickets.erase(ticket);
            for (auto it = FWorkers.begin(); it != FWorkers.end(); ++it)
                if (it->get() == AThread) {
                    (*it)->Wait();
                    (*it)->DropQueuedCalls();
                    // Destroys the job and invalidates the iterator, so the loop must not continue
                    // after it.
                    FWorkers.erase(it);
                    break;
                }
            // Called last and from the local copy. By now the job has left both containers, so
            // ADone may start another worker straight away.
            finished(text);
        });
    job->Start(QThread::LowPriority);
    // The plain pointer is taken here because the next line moves ownership into FWorkers and
    // leaves job null.
    FWorkerTickets[ticket] = job.get();
    FWorkers.push_back(std::move(job));
    return ticket;
}

// True means that a stop was requested, not that the work has ended: the body notices it through
// Cancelled and the completion still follows. An unknown ticket gives false, and so does a job
// that has finished but whose completion has not run yet.
bool TVelWindowFileHost::CancelFileWorker(int ATicket)
{
    const auto it = FWorkerTickets.find(ATicket);
    if (it == FWorkerTickets.end() || it->second->Finished())
        return false;
    it->second->Terminate();
    return true;
}

// Mirrors the import's state in the backstage. The widgets are looked up by object name on each
// call, and those not found are skipped, so the import does not depend on the page having been
// built.
void TVelWindowFileHost::ImportStateChanged(bool ARunning, int32_t APosition, int32_t ATotal)
{
    if (!FForm.FBackstage)
        return;
    if (auto* panel = FForm.FBackstage->findChild<QWidget*>(QStringLiteral("BackstageImportProgressPanel")))
        panel->setVisible(ARunning);
    if (auto* bar = FForm.FBackstage->findChild<QProgressBar*>(QStringLiteral("BackstageImportProgress"))) {
        // Without a count yet the bar only shows that something runs.
        bar->setRange(0, ATotal > 0 ? ATotal : 0);
        // The minimum matters because QProgressBar ignores a value outside its range: a position
        // of 12 out of 10 is shown as 10 instead of leaving the bar where it was.
        if (ATotal > 0)
            bar->setValue(std::min(APosition, ATotal));
    }
    if (auto* cancel = FForm.FBackstage->findChild<QPushButton*>(QStringLiteral("BackstageCancelImportButton")))
        cancel->setEnabled(ARunning);
}

bool TVelWindowFileHost::ShuttingDown() { return FForm.FShuttingDown; }

void TVelWindowFileHost::CopyAttachment(const std::string& ASource, const std::string& ATarget)
{
    Infrastructure::ExportAttachmentCopy(ASource, ATarget, false);
}

bool TVelWindowFileHost::FileExists(const std::string& APath) { return Infrastructure::StorageFiles::PathExists(APath); }

TVelmoraModule TVelWindowFileHost::ActiveModule() { return FForm.FActiveModule; }

// This and the three queries below ask the frame of their own module, whichever module is active.
// A frame that is missing or of another type gives false and leaves the output untouched.
bool TVelWindowFileHost::TryGetSelectedAppointment(Domain::TAppointment& AAppointment)
{
    auto* frame = dynamic_cast<TVelCalendarFrame*>(FForm.ModuleFrame(vmmCalendar));
    return frame != nullptr && frame->TryGetSelectedAppointment(AAppointment);
}

bool TVelWindowFileHost::TryGetSelectedContact(Domain::TContact& AContact)
{
    auto* frame = dynamic_cast<TVelContactsFrame*>(FForm.ModuleFrame(vmmContacts));
    return frame != nullptr && frame->TryGetSelectedContact(AContact);
}

bool TVelWindowFileHost::TryGetSelectedTask(Domain::TMailTask& ATask)
{
    auto* frame = dynamic_cast<TVelTasksFrame*>(FForm.ModuleFrame(vmmTasks));
    return frame != nullptr && frame->TryGetSelectedTask(ATask);
}

bool TVelWindowFileHost::TryGetSelectedNote(Domain::TNote& ANote)
{
    auto* frame = dynamic_cast<TVelNotesFrame*>(FForm.ModuleFrame(vmmNotes));
    return frame != nullptr && frame->TryGetSelectedNote(ANote);
}

std::string TVelWindowFileHost::ProfileDatabasePath() { return TVelmoraMainForm::ProfileDatabaseFile(); }

// Uses the report manager dialog obtained for this window and configures it before it opens. The
// data is handed over to the dialog. A set FOpenModal hook opens it in place of exec.
void TVelWindowFileHost::OpenReportManager(const std::string& AReportFolder, Application::TBrimvaleReportKind AKind,
    std::shared_ptr<velReport::TvrMemoryDataSource> AData)
{
    TVelReportManagerDialog* dialog = ReportManagerDialog(&FForm);
    dialog->Configure(AReportFolder, AKind, std::move(AData));
    if (FForm.FOpenModal)
        FForm.FOpenModal(dialog);
    else
        dialog->exec();
}

// Looks at the jobs themselves and not at the length of the list: a finished job stays in FWorkers
// until its completion runs, and it no longer counts as running.
bool TVelWindowFileHost::WorkersRunning() const
{
    for (const auto& worker : FWorkers)
        if (!worker->Finished())
            return true;
    return false;
}

// Blocks until each job's body has returned, then drops the calls it still has queued, so that no
// completion reaches the host afterwards. The tickets are cleared first because they point to the
// jobs destroyed at the end.
void TVelWindowFileHost::ReleaseWorkers()
{
    FWorkerTickets.clear();
    for (auto& worker : FWorkers) {
        worker->Wait();
        worker->DropQueuedCalls();
    }
    FWorkers.clear();
}

// The backstage pages

namespace {

// One row for each command tile. Section must equal a TFileSection name, and Name is both the
// widget's object name and part of its translation key. The three texts are the German defaults.
struct TFileTile {
    const char* Section;
    const char* Name;
    const char* Caption;
    const char* Heading;
    const char* Description;
    const char* Glyph;
    // Called on the form's TVelFileCommands object; null means that the tile runs the separate
    // print command.
    void (TVelFileCommands::*Command)();
};

// Rows appear on their page in this order. The EML import has to stay the first row of its
// section, because the progress panel is inserted at a fixed position below it. Two tiles may
// share a command, as the EML export does under export and save.
const TFileTile FileTiles[] = {
    { "BackstageOpenExportSection", "BackstageImportEmlButton", "E-Mail- oder Datendatei öffnen", "Nachrichten importieren",
        "Legt EML-Dateien als Nachrichten im aktuellen Ordner ab.", "folder_open", &TVelFileCommands::BackstageImportEmlButtonClick },
    { "BackstageOpenExportSection", "BackstageImportCalendarButton", "Kalender öffnen", "Kalender importieren",
        "Übernimmt Termine aus einer iCalendar-Datei (.ics) in den Kalender.", "calendar",
        &TVelFileCommands::BackstageImportCalendarButtonClick },
    { "BackstageOpenExportSection", "BackstageExportEmlButton", "Nachricht exportieren", "Ausgewählte Nachricht exportieren",
        "Speichert die ausgewählte Nachricht als MSG- oder EML-Datei.", "mail_arrow_up",
        &TVelFileCommands::BackstageExportEmlButtonClick },
    { "BackstageOpenExportSection", "BackstageExportFolderButton", "Ordner exportieren", "Aktuellen Ordner exportieren",
        "Exportiert die Nachrichten des aktuellen Ordners als CSV-Tabelle.", "folder_arrow_up",
        &TVelFileCommands::BackstageExportFolderButtonClick },
    { "BackstageOpenExportSection", "BackstageBackupButton", "Profil sichern", "Datensicherung",
        "Sichert alle Postfächer und Einstellungen in eine verschlüsselte Datei.", "database_arrow_up",
        &TVelFileCommands::BackstageBackupButtonClick },
    { "BackstageSaveSection", "BackstageSaveEmlButton", "E-Mail-Nachricht", "Als EML speichern",
        "Speichert die Nachricht vollständig mit Anlagen.", "mail", &TVelFileCommands::BackstageExportEmlButtonClick },
    { "BackstageSaveSection", "BackstageSaveHtmlButton", "HTML-Datei", "Als HTML speichern", "Speichert die Nachricht als Webseite.",
        "document", &TVelFileCommands::BackstageSaveHtmlButtonClick },
    { "BackstageSaveSection", "BackstageSaveTextButton", "Textdatei", "Als Text speichern",
        "Speichert den Text der Nachricht ohne Formatierung.", "document_text", &TVelFileCommands::BackstageSaveTextButtonClick },
    { "BackstageAttachmentsSection", "BackstageSaveAttachmentsButton", "Alle Anlagen speichern", "Anlagen speichern",
        "Speichert alle Anlagen der ausgewählten Nachricht in einem Ordner.", "attach",
        &TVelFileCommands::BackstageSaveAttachmentsButtonClick },
    // The print command is the window's own (TVelPrintCommand).
    { "BackstagePrintSection", "BackstagePrintButton", "Berichte", "Berichte und Drucken",
        "Druckt die ausgewählte Nachricht oder das ausgewählte Element.", "print", nullptr },
};

// Name links the page to its tiles and to later lookups. The German text serves both as the page's
// caption and as the title on it, each translated under its own key.
struct TFileSection {
    const char* Name;
    const char* Title;
    const char* German;
};

const TFileSection FileSections[] = {
    { "BackstageOpenExportSection", "BackstageOpenExportTitle", "Öffnen und exportieren" },
    { "BackstageSaveSection", "BackstageSaveTitle", "Speichern unter" },
    { "BackstageAttachmentsSection", "BackstageAttachmentsTitle", "Anlagen" },
    { "BackstagePrintSection", "BackstagePrintTitle", "Drucken" },
};

// A designed text of the File view's pages in the current language.
QString FileTileText(const char* AComponent, const char* AProperty, const char* AGerman)
{
    // Before the translations are loaded the German text is used as it is, so pages can be built
    // early and refreshed later.
    if (!LocalizationInitialized())
        return QString::fromUtf8(AGerman);
    // For the print tile's caption the key is "TVelmoraMainForm.BackstagePrintButton.Caption".
    const std::string key = std::string("TVelmoraMainForm.") + AComponent + "." + AProperty;
    const Core::TVelmoraLocalizationCatalog& catalog = LocalizationCatalog();
    // A result equal to the German text can mean a missing entry or an untranslated one, and the
    // two are treated alike: the second lookup uses "backstage.file." plus component and property.
    // German is the default there too, so a German interface ends up with the same text.
    const std::string shown = catalog.HasUiProperty(key) ? catalog.TranslateUiProperty(key, AGerman) : std::string(AGerman);
    // Some language tables hold the German text for a tile: the interface's own table has
    // the translation under a key of its own.
    if (shown == AGerman)
        return QString::fromStdString(LocalizedText(std::string("backstage.file.") + AComponent + "." + AProperty, AGerman));
    return QString::fromStdString(shown);
}

}

// The host comes first because both command objects are built on it.
void TVelmoraMainForm::CreateFileCommands()
{
    FFileCommandHost = std::make_unique<TVelWindowFileHost>(*this);
    FFileCommands = std::make_unique<TVelFileCommands>(*FFileCommandHost);
    FPrintCommand = std::make_unique<TVelPrintCommand>(*FFileCommandHost);
    // The context menus' quick print runs it under its handler's name.
    if (FMainRibbon)
        FMainRibbon->Presenter().Bind("BackstagePrintButtonClick", [this] {
            // Tested when the command is invoked and not when it is bound, since the binding stays
            // in place while the window shuts down.
            if (FPrintCommand && !FShuttingDown)
                FPrintCommand->BackstagePrintButtonClick();
        });
    TVelWindowFileHost* host = FFileCommandHost.get();
    // Lets the shutdown's FILE_OPERATION stage ask whether a worker is still running. The entry
    // holds a plain pointer, so it must not be called after the host is destroyed.
    FShutdownStageBusy["FILE_OPERATION"] = [host] { return host->WorkersRunning(); };
}

// Builds one page for each section and fills it with the tiles that name that section. The widgets
// get object names but no texts here; the refresh at the end finds them by those names and
// supplies the texts.
void TVelmoraMainForm::CreateBackstageFilePages()
{
    for (const TFileSection& section : FileSections) {
        auto* page = new velRibbon::TVelRibbonBackstageSection(FBackstage);
        page->setObjectName(QString::fromLatin1(section.Name));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(12);
        auto* title = new QLabel(page);
        title->setObjectName(QString::fromLatin1(section.Title));
        title->setFont(BrandFont(20, false));
        layout->addWidget(title);
        for (const TFileTile& tile : FileTiles) {
            // The string_view makes this a comparison of characters. Comparing the two const char
            // pointers directly would compare addresses.
            if (std::string_view(tile.Section) != section.Name)
                continue;
            auto* action = new velRibbon::TVelRibbonBackstageAction(page);
            action->setObjectName(QString::fromLatin1(tile.Name));
            action->SetGlyph(QString::fromLatin1(tile.Glyph));
            action->setMinimumSize(650, 86);
            action->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            layout->addWidget(action);
            const auto command = tile.Command;
            action->OnClick = [this, command](velRibbon::TVelRibbonBackstageAction*) {
                // Tested at each click, so the pages may be built before CreateFileCommands has
                // run; a click until then does nothing.
                if (!FFileCommands || !FPrintCommand)
                    return;
                // The backstage is closed before the command starts, so its dialogs appear over
                // the normal window. The call is a toggle and would open a backstage that is
                // already closed, hence the test.
                if (FBackstage->isVisible())
                    FMainRibbon->Ribbon()->ToggleBackstage();
                if (command == nullptr)
                    FPrintCommand->BackstagePrintButtonClick();
                else
                    (FFileCommands.get()->*command)();
            };
        }
        if (std::string_view(section.Name) == "BackstageOpenExportSection") {
            // The running import: its progress and the command that stops it, shown
            // while it runs.
            auto* panel = new QWidget(page);
            panel->setObjectName(QStringLiteral("BackstageImportProgressPanel"));
            auto* row = new QHBoxLayout(panel);
            row->setContentsMargins(0, 0, 0, 0);
            auto* bar = new QProgressBar(panel);
            bar->setObjectName(QStringLiteral("BackstageImportProgress"));
            bar->setMinimumWidth(400);
            row->addWidget(bar);
            auto* cancel = new QPushButton(panel);
            cancel->setObjectName(QStringLiteral("BackstageCancelImportButton"));
            // Starts disabled; ImportStateChanged enables it while an import runs and disables it
            // afterwards.
            cancel->setEnabled(false);
            connect(cancel, &QPushButton::clicked, this, [this] {
                if (FFileCommands && !FShuttingDown)
                    FFileCommands->BackstageCancelImportButtonClick();
            });
            row->addWidget(cancel);
            row->addStretch(1);
            // Hidden until an import reports its state. In the insertion below, position 0 is the
            // title and 1 the first tile, so 2 puts the panel directly beneath the import tile.
            panel->setVisible(false);
            // Below the import tile.
            layout->insertWidget(2, panel);
        }
        // The print page gets an extra label for its hint; the text comes from the refresh below.
        if (std::string_view(section.Name) == "BackstagePrintSection") {
            auto* info = new QLabel(page);
            info->setObjectName(QStringLiteral("BackstagePrintInfo"));
            info->setWordWrap(true);
            layout->addWidget(info);
        }
        layout->addStretch(1);
    }
    RefreshBackstageFileTexts();
}

// Sets the texts again in the current language on the existing widgets, so it can be repeated
// after a language change without rebuilding the pages. Pages and widgets that are not found are
// skipped.
void TVelmoraMainForm::RefreshBackstageFileTexts()
{
    if (!FBackstage)
        return;
    for (const TFileSection& section : FileSections) {
        auto* page = FBackstage->findChild<velRibbon::TVelRibbonBackstageSection*>(QString::fromLatin1(section.Name));
        if (page == nullptr)
            continue;
        // The caption and the title start from the same German text but have separate keys, so a
        // language may word them differently.
        page->SetCaption(FileTileText(section.Name, "Caption", section.German));
        if (auto* title = page->findChild<QLabel*>(QString::fromLatin1(section.Title)))
            title->setText(FileTileText(section.Title, "Text", section.German));
    }
    if (auto* cancel = FBackstage->findChild<QPushButton*>(QStringLiteral("BackstageCancelImportButton")))
        cancel->setText(QString::fromStdString(LocalizedText("backstage.import.cancel", "Import abbrechen")));
    if (auto* info = FBackstage->findChild<QLabel*>(QStringLiteral("BackstagePrintInfo")))
        info->setText(FileTileText("BackstagePrintInfo", "Text", "Wählen Sie ein Element aus, um es zu drucken."));
    // Tiles are looked up from the backstage itself and not from their page, which requires their
    // names to be unique across all sections.
    for (const TFileTile& tile : FileTiles) {
        auto* action = FBackstage->findChild<velRibbon::TVelRibbonBackstageAction*>(QString::fromLatin1(tile.Name));
        if (action == nullptr)
            continue;
        action->SetCaption(FileTileText(tile.Name, "Caption", tile.Caption));
        action->SetHeading(FileTileText(tile.Name, "Heading", tile.Heading));
        action->SetDescription(FileTileText(tile.Name, "Description", tile.Description));
    }
}

}
