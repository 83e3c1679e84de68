// The File view's file commands without a window: a host that answers the dialogs from a
// script, a file service that records what it was asked (or fails), workers the test runs
// by hand, and real files in a temporary folder where a name must be free or a target
// must not be an open store.

#include "UI/Shell/FileCommands.h"
#include "UI/Shell/MainFormFileCommands.h"

#include "Core/Exceptions.h"

#include "../ViewsTestSupport.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// Stands in for the real file service. The operations that record themselves call Fail() first and
// then add one text to Calls, so a call that fails leaves no entry behind. Repositories are
// ignored, which is why the host below can pass null pointers for them.
class TRecordingFileService final : public Application::IMessageFileService {
public:
    Domain::TMailMessage ImportEmlMessage(Application::IMailRepository&, const std::string& AFileName, const std::string& ARoot,
        const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId) override
    {
        Fail();
        Calls.push_back("import eml " + AFileName + " root=" + ARoot + " account=" + AAccountId + " folder=" + AFolderId);
        return {};
    }
    Domain::TAppointment ImportICalendarFile(Application::ICalendarRepository&, const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("import ics " + AFileName);
        return {};
    }
    // The attachment root, the progress callback and the cancel test are dropped; file, account
    // and folder go into the recorded text. The result is whatever the test put into ImportResult
    // beforehand, so the counts in the status text can be chosen per import.
    Application::TOutlookImportResult ImportOutlookFile(const std::string& AFileName, Application::IMailRepository*,
        const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string&,
        const Application::TMailProgressCallback&, const std::function<bool()>&) override
    {
        Fail();
        Calls.push_back("import outlook " + AFileName + " account=" + AAccountId + " folder=" + AFolderId);
        return ImportResult;
    }
    void ExportMessageToEml(Application::IMailRepository&, const Domain::TMailAccount& AAccount, const Domain::TMailMessage&,
        const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("eml " + AFileName + " account=" + AAccount.Id);
    }
    void ExportMessageToMsg(const Domain::TMailMessage&, const std::vector<Domain::TMailAttachment>&, const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("msg " + AFileName);
    }
    void ExportOutlookTemplate(const Domain::TMailMessage&, const std::vector<Domain::TMailAttachment>&, const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("oft " + AFileName);
    }
    void ExportMessagesToCsv(const std::vector<Domain::TMailMessage>& AMessages, const std::string& AFileName) override
    {
        Fail();
        // The number of messages is recorded instead of their content. A folder with three
        // messages exported to /t/O.csv gives "csv /t/O.csv 3".
        Calls.push_back("csv " + AFileName + " " + std::to_string(AMessages.size()));
    }
    void ExportFolderToCsv(Application::IMailRepository&, const Core::TEntityId& AFolderId, const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("csv folder " + AFileName + " " + AFolderId);
    }
    Application::TOutlookExportResult ExportFolderToPst(const std::string& ATargetFile, Application::IMailRepository*,
        const Domain::TMailAccount&, const Core::TEntityId&, const Application::TMailProgressCallback&) override
    {
        Fail();
        Calls.push_back("pst " + ATargetFile);
        // The fixed counts reappear in the export's status text: 4 messages from 1 folder becomes
        // "4 Nachricht(en) aus 1 Ordner(n) wurden als PST exportiert."
        return { 4, 1 };
    }
    void ExportDatabaseCopy(const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("backup " + AFileName);
    }
    void ExportMessageToHtml(Application::IMailRepository*, const Domain::TMailMessage&, const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("html " + AFileName);
    }
    void ExportMessageToText(const Domain::TMailMessage&, const std::string& AFileName) override
    {
        Fail();
        Calls.push_back("text " + AFileName);
    }
    // Neither fails nor records, so a call to it would not show up in a comparison with Calls.
    void ExportAppointmentICalendar(const Domain::TAppointment&, const std::string&) override {}
    bool IsMsgExportAvailable() override { return true; }
    bool IsOutlookInstalled() override { return false; }
    bool IsOutlookExportAvailable() override { return OutlookExport; }

    // Throws one of two exception types with the same text, so a test can tell whether a command
    // treats the program's own exceptions and foreign ones alike. With both flags set the Core
    // exception wins, because it is thrown first.
    void Fail()
    {
        if (FailWithCore)
            throw Core::EInvalidOperation(FailureText);
        if (FailWithOther)
            throw std::logic_error(FailureText);
    }
    // One log in order of time for the service and the host. The host adds its copies and
    // refreshes here too, so a comparison with the whole vector also proves that the list was
    // refreshed after the import and not before.
    std::vector<std::string> Calls;
    Application::TOutlookImportResult ImportResult;
    bool FailWithCore = false;
    bool FailWithOther = false;
    std::string FailureText = "kaputt";
    // Whether the folder export offers PST files (on Linux it never does).
    bool OutlookExport = false;
};

// Plays both sides of a file command: the window that asks the user and shows status texts, and
// the context a worker body runs in. Both end in the same Service, so the work of a worker and of
// a direct command lands in one log.
class TScriptedFileHost final : public IVelFileCommandHost, public IVelFileWorkerContext {
public:
    // The message's account id must match an entry of AccountList, because the EML export looks up
    // the sender's account there. A test that empties the list gets the "account not found" status
    // instead of an export.
    TScriptedFileHost()
    {
        Message.Id = "m1";
        Message.AccountId = "account-1";
        Domain::TMailAccount account;
        account.Id = "account-1";
        AccountList.push_back(account);
    }
    // Without a message AMessage stays as the caller passed it, so the return value has to be
    // tested before it is used.
    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) override
    {
        if (HasMessage)
            AMessage = Message;
        return HasMessage;
    }
    Core::TEntityId CurrentAccountId() override { return Account; }
    Core::TEntityId CurrentFolderId() override { return Folder; }
    bool ChooseOpenFile(const TVelFileDialogRequest& ARequest, std::string& AFile) override
    {
        // Recorded before the answer is taken, so a cancelled dialog counts as shown too. An empty
        // Dialogs therefore proves that a command gave up before asking for a file.
        Dialogs.push_back(ARequest);
        return Answer(AFile);
    }
    bool ChooseSaveFile(const TVelFileDialogRequest& ARequest, std::string& AFile) override
    {
        Dialogs.push_back(ARequest);
        return Answer(AFile);
    }
    bool ChooseFolder(const std::string& ATitle, std::string& AFolder) override
    {
        // A folder choice has nothing but a title, so the other fields of the request stay empty.
        Dialogs.push_back({ ATitle, "", "", "" });
        return Answer(AFolder);
    }
    Application::IMessageFileService& Files() override { return Service; }
    std::vector<Domain::TMailAttachment> Attachments(const Core::TEntityId&) override { return AttachmentList; }
    // Three messages in folder-1, none elsewhere.
    void ExportFolderCsv(const Core::TEntityId& AFolderId, const std::string& AFile) override
    {
        // Builds default messages just for their count. The folder id decides between 3 and 0,
        // which lets a test read from the recorded number which folder the command passed.
        Service.ExportMessagesToCsv(std::vector<Domain::TMailMessage>(AFolderId == "folder-1" ? 3 : 0), AFile);
    }
    // Unlike the service's own EML export this text also names the message, so a test sees that
    // the selected message was passed on, not just its account.
    void ExportEml(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage, const std::string& AFile) override
    {
        Service.Fail();
        Service.Calls.push_back("eml " + AFile + " account=" + AAccount.Id + " message=" + AMessage.Id);
    }
    void ExportHtml(const Domain::TMailMessage&, const std::string& AFile) override { Service.ExportMessageToHtml(nullptr, Message, AFile); }
    void ImportCalendar(const std::string& AFile) override
    {
        Service.Fail();
        Service.Calls.push_back("import ics " + AFile);
    }
    std::vector<Domain::TMailAccount> Accounts() override { return AccountList; }
    std::vector<std::string> OpenStoreFiles() override { return StoreFiles; }
    // Written into the service's log rather than a list of its own, so that its place among the
    // file operations can be checked.
    void RefreshMessageList() override { Service.Calls.push_back("refresh list"); }
    void RefreshCalendar() override { Service.Calls.push_back("refresh calendar"); }
    void Status(const std::string& AText) override { Statuses.push_back(AText); }
    // Queues the worker and returns without running it. Until the test calls RunWorker() the
    // command counts as running, which is how a second import can be started in the middle of the
    // first. The returned number is the queue's length after adding, so it is at least 1.
    int StartFileWorker(TVelFileWorkerBody ABody, std::function<void(const std::string&)> ADone, TVelFileWorkerProgress) override
    {
        Workers.push_back({ std::move(ABody), std::move(ADone) });
        return static_cast<int>(Workers.size());
    }
    bool CancelFileWorker(int) override { return false; }
    void ImportStateChanged(bool ARunning, int32_t, int32_t) override { ImportStates.push_back(ARunning); }
    bool ShuttingDown() override { return false; }
    void CopyAttachment(const std::string& ASource, const std::string& ATarget) override
    {
        // A real copy without options, which throws if the target already exists. A save name that
        // is not free would thus fail here instead of replacing a file. Because the file is really
        // there afterwards, FileExists() sees it when the next name is looked for.
        std::filesystem::copy_file(ASource, ATarget);
        // File names without their folders, since the temporary folders are named differently on
        // every run.
        Service.Calls.push_back("copy " + std::filesystem::path(ASource).filename().string() + " -> "
            + std::filesystem::path(ATarget).filename().string());
    }
    // Asks the real file system, so the search for a free name meets the files a test has written
    // and those copied just before.
    bool FileExists(const std::string& APath) override { return std::filesystem::exists(APath); }

    // The worker's side: the same recording service.
    std::string AttachmentRoot(const Core::TEntityId& AAccountId) override { return "/roots/" + AAccountId; }
    // The root comes from AttachmentRoot() above, so account-7 shows up in the log as
    // root=/roots/account-7. This proves that the root belongs to the import's target account.
    void ImportEml(const std::string& AFile, const std::string& ARoot, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId) override
    {
        Service.Fail();
        Service.Calls.push_back("import eml " + AFile + " root=" + ARoot + " account=" + AAccountId + " folder=" + AFolderId);
    }
    Application::TOutlookImportResult ImportOutlook(const std::string& AFile, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId, const std::string& ARoot, const Application::TMailProgressCallback& AProgress,
        const std::function<bool()>& ACancelled) override
    {
        // Failures need no extra call to Fail() here, because the service's method starts with it.
        // Calling it here as well would change nothing but hide that.
        return Service.ImportOutlookFile(AFile, nullptr, AAccountId, AFolderId, ARoot, AProgress, ACancelled);
    }
    Application::TOutlookExportResult ExportPst(
        const std::string& AFile, const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId) override
    {
        return Service.ExportFolderToPst(AFile, nullptr, AAccount, AFolderId, {});
    }

    // Runs the oldest waiting worker as the window does: every failure becomes the text.
    void RunWorker()
    {
        // A failed ASSERT leaves this function only, not the test that called it, and it needs a
        // void return type. With an empty queue nothing is taken out and no completion is called.
        ASSERT_FALSE(Workers.empty());
        // The pair is moved out before its entry is removed, so body and completion stay valid,
        // and a completion that starts another worker can add it to the queue without disturbing
        // this one.
        auto [body, done] = std::move(Workers.front());
        Workers.pop_front();
        std::string error;
        try {
            // Runs on the test's own thread with this host as the context, so everything it
            // recorded can be checked as soon as RunWorker() returns.
            body(*this, TVelFileWorkerSignals {});
        } catch (const std::exception& AError) {
            error = AError.what();
        }
        // Called after success and failure alike; an empty text means success. Without this call
        // after a failure the command would go on believing that its worker is still running.
        done(error);
    }
    // Empty when there was no status yet, so a comparison fails with a readable message instead of
    // reading from an empty vector.
    std::string LastStatus() const { return Statuses.empty() ? std::string() : Statuses.back(); }

    TRecordingFileService Service;
    Domain::TMailMessage Message;
    bool HasMessage = true;
    std::vector<Domain::TMailAccount> AccountList;
    std::vector<Domain::TMailAttachment> AttachmentList;
    Core::TEntityId Account = "account-1";
    Core::TEntityId Folder = "folder-1";
    // Used up from the front, one per dialog. Tests assign the whole queue anew before a command,
    // which also discards an answer that an earlier, refused command did not take.
    std::deque<std::string> Answers;
    std::vector<TVelFileDialogRequest> Dialogs;
    std::vector<std::string> Statuses;
    // The files the program is said to have open. A backup must not be written onto any of them.
    std::vector<std::string> StoreFiles;
    std::vector<bool> ImportStates;
    std::deque<std::pair<TVelFileWorkerBody, std::function<void(const std::string&)>>> Workers;

private:
    // The next scripted answer; none or an empty one cancels.
    bool Answer(std::string& AFile)
    {
        // An empty queue and an empty string both cancel, but the empty string is used up while
        // doing so. With the answers { "", "/t/a" } the first dialog is cancelled and the second
        // returns /t/a. On cancelling, AFile keeps its old value.
        if (Answers.empty() || Answers.front().empty()) {
            if (!Answers.empty())
                Answers.pop_front();
            return false;
        }
        AFile = Answers.front();
        Answers.pop_front();
        return true;
    }
};

// Creates a new folder for one test, so that tests running side by side do not meet each other's
// files. The caller removes it at the end.
std::string FileTestFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-filecmd-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's writable buffer, and pattern
    // holds the real path afterwards. An empty result means that no folder was created; tests
    // check it before building paths from it.
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void WriteFileTestBytes(const std::string& APath, const std::string& ABytes)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The bytes are therefore on disk when the function returns. An existing file is
    // replaced.
    std::ofstream(APath, std::ios::binary) << ABytes;
}

}

// The expected texts are written out in full because the filter's order decides which type the
// dialog offers first. The second argument of FileDialogFor adds templates to the message export,
// the third adds PST files to the folder export.
TEST(FileCommandRules, DialogSettingsWithoutTheOutlookTypes)
{
    struct TCase {
        TVelFileDialogPurpose Purpose;
        const char* Filter;
        const char* Extension;
        const char* Name;
    };
    // The table holds for both flags off. The message export lists MSG first although its default
    // extension and suggested name are EML, so filter order and default must not be derived from
    // each other.
    const TCase cases[] = {
        { fdpImportMail,
            "E-Mail- und Outlook-Dateien (*.eml;*.msg;*.oft;*.pst)|*.eml;*.msg;*.oft;*.pst|Internetnachrichten (*.eml)|*.eml|"
            "Outlook-Nachrichten (*.msg)|*.msg|Outlook-Vorlagen (*.oft)|*.oft|Outlook-Datendateien (*.pst)|*.pst|Alle Dateien (*.*)|*.*",
            "eml", "" },
        { fdpImportCalendar, "Kalenderdateien (*.ics)|*.ics|Alle Dateien (*.*)|*.*", "ics", "" },
        { fdpExportMessage, "Outlook-Nachrichten (*.msg)|*.msg|Internetnachrichten (*.eml)|*.eml", "eml", "Nachricht.eml" },
        { fdpExportFolder, "CSV-Dateien (*.csv)|*.csv", "csv", "Velmora-Ordner.csv" },
        { fdpBackup, "Velmora-Profildateien (*.vmp)|*.vmp", "vmp", "velmora-profil-sicherung.vmp" },
        { fdpSaveHtml, "HTML-Dateien (*.html)|*.html", "html", "Nachricht.html" },
        { fdpSaveText, "Textdateien (*.txt)|*.txt", "txt", "Nachricht.txt" },
    };
    for (const TCase& c : cases) {
        const TVelFileDialogRequest request = FileDialogFor(c.Purpose, false, false);
        EXPECT_EQ(request.Filter, c.Filter) << c.Purpose;
        EXPECT_EQ(request.DefaultExtension, c.Extension) << c.Purpose;
        EXPECT_EQ(request.FileName, c.Name) << c.Purpose;
    }
    // With the second flag the template type goes between MSG and EML; the two others keep their
    // order.
    EXPECT_EQ(FileDialogFor(fdpExportMessage, true, false).Filter,
        "Outlook-Nachrichten (*.msg)|*.msg|Outlook-Vorlagen (*.oft)|*.oft|Internetnachrichten (*.eml)|*.eml");
    // With the third flag PST comes first and CSV stays available behind it.
    EXPECT_EQ(FileDialogFor(fdpExportFolder, false, true).Filter, "Outlook-Datendateien (*.pst)|*.pst|CSV-Dateien (*.csv)|*.csv");
    EXPECT_EQ(FileDialogFor(fdpBackup, false, false).Title, "Datei speichern unter");
    EXPECT_EQ(FileDialogFor(fdpImportMail, false, false).Title, "Datei importieren");

    // The dialog's filter alternates between a label and its pattern, while Qt wants one entry per
    // type with the patterns in parentheses, separated by spaces. So "Internetnachrichten
    // (*.eml)|*.eml" becomes one entry, and the semicolons inside the first label become spaces.
    EXPECT_EQ(QtNameFilters(FileDialogFor(fdpImportMail, false, false).Filter).join(QStringLiteral("|")).toStdString(),
        "E-Mail- und Outlook-Dateien (*.eml *.msg *.oft *.pst)|Internetnachrichten (*.eml)|Outlook-Nachrichten (*.msg)|"
        "Outlook-Vorlagen (*.oft)|Outlook-Datendateien (*.pst)|Alle Dateien (*.*)");

    // Just the last suffix counts, in lower case and with its dot: d.tar.GZ gives .gz. The dot in
    // /x.y/noext belongs to the folder and gives no extension.
    const std::pair<const char*, const char*> extensions[] = { { "/tmp/a.MSG", ".msg" }, { "b.Pst", ".pst" }, { "/x.y/noext", "" },
        { "c", "" }, { "d.tar.GZ", ".gz" } };
    for (const auto& [name, extension] : extensions)
        EXPECT_EQ(LowerFileExtension(name), extension) << name;

    // An attachment's name comes from the mail and must not lead out of the chosen folder, so what
    // follows the last slash or backslash is used. If that is empty, "." or "..", the id takes its
    // place: "../.." leaves "..", "x/" leaves nothing, and both become att-1.
    const std::pair<const char*, const char*> names[] = { { "a.pdf", "a.pdf" }, { "ordner/b.pdf", "b.pdf" },
        { "C:\\Users\\x\\c.pdf", "c.pdf" }, { "mix/ed\\d.pdf", "d.pdf" }, { "", "att-1" }, { ".", "att-1" }, { "..", "att-1" },
        { "../..", "att-1" }, { "x/", "att-1" } };
    for (const auto& [name, saved] : names)
        EXPECT_EQ(AttachmentSaveName(name, "att-1"), saved) << name;
}

TEST(FileCommands, AttachmentsGetFreeNamesAndInlineOrMissingOnesAreSkipped)
{
    const std::string folder = FileTestFolder();
    const std::string source = FileTestFolder();
    ASSERT_FALSE(folder.empty());
    // Occupies the plain name from the start, so the first saved attachment already has to move on
    // to "a (2).pdf".
    WriteFileTestBytes(folder + "/a.pdf", "schon da");
    WriteFileTestBytes(source + "/one", "1");
    WriteFileTestBytes(source + "/two", "2");
    WriteFileTestBytes(source + "/image", "png");
    TScriptedFileHost host;
    const auto attachment = [](const char* AId, const char* AName, const std::string& APath, bool AInline) {
        Domain::TMailAttachment item;
        item.Id = AId;
        item.FileName = AName;
        item.LocalPath = APath;
        item.IsInline = AInline;
        return item;
    };
    // Four cases in one list. The first meets the existing a.pdf and becomes (2). The second loses
    // its folder part, meets a.pdf and the (2) just copied, and becomes (3). The third is inline,
    // and the fourth points to a file that was never written, so both are skipped and the status
    // counts 2.
    host.AttachmentList = { attachment("1", "a.pdf", source + "/one", false), attachment("2", "Anhang/a.pdf", source + "/two", false),
        attachment("3", "bild.png", source + "/image", true), attachment("4", "weg.pdf", source + "/deleted", false) };
    host.Answers = { folder };
    TVelFileCommands commands(host);
    commands.BackstageSaveAttachmentsButtonClick();
    EXPECT_EQ(host.Dialogs.front().Title, "Ordner zum Speichern der Anlagen auswählen");
    EXPECT_EQ(host.Service.Calls, (std::vector<std::string> { "copy one -> a (2).pdf", "copy two -> a (3).pdf" }));
    EXPECT_EQ(host.LastStatus(), "2 Anlagen wurden gespeichert.");

    // Only a deleted and an inline one: nothing to save.
    host.AttachmentList = { attachment("3", "bild.png", source + "/image", true), attachment("4", "weg.pdf", source + "/deleted", false) };
    host.Answers = { folder };
    commands.BackstageSaveAttachmentsButtonClick();
    EXPECT_EQ(host.LastStatus(), "Die ausgewählte Nachricht enthält keine speicherbaren Anlagen.");
    // One without a usable name takes its id.
    host.AttachmentList = { attachment("att-9", "..", source + "/one", false) };
    host.Answers = { folder };
    commands.BackstageSaveAttachmentsButtonClick();
    EXPECT_TRUE(std::filesystem::exists(folder + "/att-9"));
    // One file has its own wording instead of a number in the plural sentence.
    EXPECT_EQ(host.LastStatus(), "Eine Anlage wurde gespeichert.");
    // A cancelled folder choice says nothing; no message says why.
    host.Statuses.clear();
    // The previous run used up the scripted folder, so this choice finds no answer and counts as
    // cancelled.
    commands.BackstageSaveAttachmentsButtonClick();
    EXPECT_TRUE(host.Statuses.empty());
    host.HasMessage = false;
    commands.BackstageSaveAttachmentsButtonClick();
    EXPECT_EQ(host.LastStatus(), "Zum Speichern von Anlagen muss eine Nachricht ausgewählt sein.");
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(source);
}

// Each row names the command, the file the dialog returns, the one operation it must lead to and
// the status text. The chosen file's extension decides on the format, not the filter: N.txt from
// the message export is still written as EML under that name.
TEST(FileCommands, ExportsDispatchOnTheExtensionInAnyCase)
{
    struct TCase {
        const char* Name;
        std::function<void(TVelFileCommands&)> Run;
        std::string File;
        std::string Call;
        std::string Status;
    };
    const std::vector<TCase> cases = {
        { "MSG in capitals", [](TVelFileCommands& C) { C.BackstageExportEmlButtonClick(); }, "/t/N.MSG", "msg /t/N.MSG",
            "Nachricht wurde als MSG exportiert." },
        { "OFT reaches the template export", [](TVelFileCommands& C) { C.BackstageExportEmlButtonClick(); }, "/t/N.oft", "oft /t/N.oft",
            "Nachricht wurde als OFT-Vorlage exportiert." },
        { "anything else is EML", [](TVelFileCommands& C) { C.BackstageExportEmlButtonClick(); }, "/t/N.txt",
            "eml /t/N.txt account=account-1 message=m1", "Nachricht wurde als EML exportiert." },
        { "CSV of the folder", [](TVelFileCommands& C) { C.BackstageExportFolderButtonClick(); }, "/t/O.csv", "csv /t/O.csv 3",
            "Der aktuelle Ordner wurde als CSV exportiert." },
        { "HTML", [](TVelFileCommands& C) { C.BackstageSaveHtmlButtonClick(); }, "/t/N.html", "html /t/N.html",
            "Nachricht wurde als HTML gespeichert." },
        { "text", [](TVelFileCommands& C) { C.BackstageSaveTextButtonClick(); }, "/t/N.txt", "text /t/N.txt",
            "Nachricht wurde als Text gespeichert." },
        { "calendar", [](TVelFileCommands& C) { C.BackstageImportCalendarButtonClick(); }, "/t/k.ics", "import ics /t/k.ics",
            "Kalenderdatei wurde importiert." },
    };
    for (const TCase& c : cases) {
        // A new host for every row, so the failure flag set at the end of one row does not reach
        // the next.
        TScriptedFileHost host;
        TVelFileCommands commands(host);
        host.Answers = { c.File };
        c.Run(commands);
        ASSERT_FALSE(host.Service.Calls.empty()) << c.Name;
        // Compares the first entry alone, so a refresh that follows the operation does not matter
        // here.
        EXPECT_EQ(host.Service.Calls.front(), c.Call) << c.Name;
        EXPECT_EQ(host.LastStatus(), c.Status) << c.Name;
        // Cancelled: no status text; failing: the command's failure text and the reason.
        host.Statuses.clear();
        // The empty answer cancels the dialog. Since the statuses were cleared before, any text at
        // all would be noticed.
        host.Answers = { "" };
        c.Run(commands);
        EXPECT_TRUE(host.Statuses.empty()) << c.Name;
        host.Service.FailWithCore = true;
        host.Answers = { c.File };
        c.Run(commands);
        // The beginning of the text differs from command to command, so the test looks for the
        // common part: the failure and the exception's own reason.
        EXPECT_NE(host.LastStatus().find("fehlgeschlagen: kaputt"), std::string::npos) << c.Name << ": " << host.LastStatus();
    }
    TScriptedFileHost host;
    TVelFileCommands commands(host);
    host.HasMessage = false;
    commands.BackstageExportEmlButtonClick();
    EXPECT_EQ(host.LastStatus(), "Keine Nachricht zum Exportieren ausgewählt.");
    commands.BackstageSaveHtmlButtonClick();
    EXPECT_EQ(host.LastStatus(), "Keine Nachricht zum Speichern ausgewählt.");
    host.HasMessage = true;
    host.AccountList.clear();
    commands.BackstageExportEmlButtonClick();
    EXPECT_EQ(host.LastStatus(), "Das Absenderkonto wurde nicht gefunden.");
    // Covers all three refusals above. The missing message and the missing account are noticed
    // before a dialog opens, so the user is not asked for a file name in vain.
    EXPECT_TRUE(host.Dialogs.empty());
}

TEST(FileCommands, ImportsRunOneAtATimeAndAnyFailureLetsTheNextStart)
{
    TScriptedFileHost host;
    // A file service that writes PST files, whose dialog offers them.
    host.Service.OutlookExport = true;
    TVelFileCommands commands(host);
    // Differs from the host's defaults, so the recorded account and folder prove that the command
    // asked the host for the current ones.
    host.Account = "account-7";
    host.AccountList.front().Id = "account-7";
    host.Folder = "folder-7";
    host.Answers = { "/in/a.eml" };
    commands.BackstageImportEmlButtonClick();
    EXPECT_EQ(host.LastStatus(), "Datei wird importiert …");
    // The folder shown when the import started is its target, whatever is shown later.
    host.Folder = "folder-8";
    host.Answers = { "/in/b.MSG" };
    commands.BackstageImportEmlButtonClick();
    EXPECT_EQ(host.LastStatus(), "Ein Dateiimport läuft bereits.");
    // The second import is turned away, not queued behind the first: one worker is still waiting.
    EXPECT_EQ(host.Workers.size(), 1u);
    // A CSV export runs meanwhile; a PST export does not.
    host.Answers = { "/out/o.csv" };
    commands.BackstageExportFolderButtonClick();
    EXPECT_EQ(host.LastStatus(), "Der aktuelle Ordner wurde als CSV exportiert.");
    // The capitals matter too: a PST name in any case has to be recognised as the export that
    // needs a worker, and that one waits for neither import nor export but is refused.
    host.Answers = { "/out/o.PST" };
    commands.BackstageExportFolderButtonClick();
    EXPECT_EQ(host.LastStatus(), "Ein Dateiimport oder -export läuft bereits.");
    host.RunWorker();
    // The CSV export ran first and saw folder-8, which has no messages, hence the 0. The import
    // kept folder-7 from its start. The refused PST export left no entry, and the refresh follows
    // the import.
    EXPECT_EQ(host.Service.Calls,
        (std::vector<std::string> { "csv /out/o.csv 0", "import eml /in/a.eml root=/roots/account-7 account=account-7 folder=folder-7",
            "refresh list" }));
    EXPECT_EQ(host.LastStatus(), "E-Mail-Datei wurde importiert.");

    // Failures of either kind come back as the text, and the next import starts.
    for (bool core : { true, false }) {
        host.Service.FailWithCore = core;
        host.Service.FailWithOther = !core;
        host.Answers = { "/in/c.msg" };
        commands.BackstageImportEmlButtonClick();
        host.RunWorker();
        EXPECT_EQ(host.LastStatus(), "Import fehlgeschlagen: kaputt") << core;
        // If the flag stayed set after a failure, the next import would be refused as already
        // running, both in the second round of this loop and below it.
        EXPECT_FALSE(commands.ImportRunning());
    }
    host.Service.FailWithCore = host.Service.FailWithOther = false;
    // Messages, folders, skipped items and the reason for skipping, in this order. With 0 skipped
    // the status ends after the folders; with 3, as in the next result, the count and the reason
    // are appended.
    host.Service.ImportResult = { 5, 2, 0, "" };
    host.Answers = { "/in/d.msg" };
    commands.BackstageImportEmlButtonClick();
    host.RunWorker();
    EXPECT_EQ(host.LastStatus(), "5 Nachricht(en) und 2 Ordner wurden importiert.");
    host.Service.ImportResult = { 5, 2, 3, "Verschlüsselt" };
    host.Answers = { "/in/e.pst" };
    commands.BackstageImportEmlButtonClick();
    host.RunWorker();
    EXPECT_EQ(host.LastStatus(), "5 Nachricht(en) und 2 Ordner wurden importiert; 3 Element(e) wurden übersprungen: Verschlüsselt");

    // A PST export goes to its worker; its failure is its own text.
    host.Answers = { "/out/f.Pst" };
    commands.BackstageExportFolderButtonClick();
    EXPECT_EQ(host.LastStatus(), "PST-Datei wird erstellt …");
    host.RunWorker();
    EXPECT_EQ(host.LastStatus(), "4 Nachricht(en) aus 1 Ordner(n) wurden als PST exportiert.");
    host.Service.FailWithCore = true;
    host.Answers = { "/out/g.pst" };
    commands.BackstageExportFolderButtonClick();
    host.RunWorker();
    EXPECT_EQ(host.LastStatus(), "PST-Export fehlgeschlagen: kaputt");
    // As with imports, a failed export must release its flag, or no further PST export could
    // start.
    EXPECT_FALSE(commands.ExportRunning());
}

// The same sentence is expected from the rule, from the command's status and from the dialog, so
// the user reads one explanation wherever the name is refused.
const char* const CsvOnlyPstRefusal
    = "Der Ordner wird hier nur als CSV-Tabelle exportiert, nicht als PST-Datei. Bitte wählen Sie einen Namen mit der Endung .csv.";

TEST(FileCommandRules, OnlyTheCsvOnlyFolderExportRefusesAPstName)
{
    const TVelFileDialogRequest csvOnly = FileDialogFor(fdpExportFolder, false, false);
    // What counts is the final extension in any case. Ordner.pst.csv ends in .csv, /out/pst has no
    // dot, the .pst in /out/a.pst/Ordner belongs to a folder, and .psts is a different extension;
    // all four are accepted.
    const std::pair<const char*, bool> names[] = { { "/out/Ordner.pst", true }, { "/out/Ordner.PST", true }, { "Ordner.Pst", true },
        { "/out/Ordner.csv", false }, { "/out/Ordner.pst.csv", false }, { "/out/pst", false }, { "/out/a.pst/Ordner", false },
        { "/out/Ordner.psts", false } };
    for (const auto& [name, refused] : names) {
        EXPECT_EQ(RefusedFileName(csvOnly, name), refused ? CsvOnlyPstRefusal : "") << name;
        // Where PST files are written, and in every other dialog, the name is taken.
        EXPECT_EQ(RefusedFileName(FileDialogFor(fdpExportFolder, false, true), name), "") << name;
        for (TVelFileDialogPurpose other : { fdpImportMail, fdpExportMessage, fdpBackup, fdpSaveText })
            EXPECT_EQ(RefusedFileName(FileDialogFor(other, true, false), name), "") << name << " " << other;
    }
}

// A PST name that still comes back from a CSV-only dialog starts no export that cannot run.
TEST(FileCommands, APstNameFromTheCsvOnlyFolderDialogIsRefusedWithoutAnExport)
{
    for (const char* name : { "/out/o.pst", "/out/o.PST" }) {
        TScriptedFileHost host;
        TVelFileCommands commands(host);
        host.Answers = { name };
        commands.BackstageExportFolderButtonClick();
        ASSERT_EQ(host.Dialogs.size(), 1u);
        // The request itself carries the refused extension, so the dialog can object while it is
        // still open. The command checks the returned name once more, and that second check is
        // what this scripted host, which accepts any name, brings out.
        EXPECT_EQ(host.Dialogs.front().RefusedExtensions, std::vector<std::string> { ".pst" });
        EXPECT_EQ(host.LastStatus(), CsvOnlyPstRefusal) << name;
        // No worker and no recorded call together rule out both a PST export and a CSV table
        // written under a PST name.
        EXPECT_TRUE(host.Workers.empty()) << name;
        EXPECT_TRUE(host.Service.Calls.empty()) << name;
        EXPECT_FALSE(commands.ExportRunning());
    }
}

// The window's dialog itself refuses the name and stays open with it; the reason is
// shown, in the interface language, and another name is then taken.
TEST(FileCommandsDialog, TheCsvOnlyFolderDialogRefusesAPstNameAndStaysOpenWithIt)
{
    ViewsTest::EnsureWidgetApplication();
    const std::string folder = FileTestFolder();
    ASSERT_FALSE(folder.empty());
    // Opens a dialog, types the name, presses Save and hands the dialog back for inspection. The
    // refusals are captured by reference, so the vector has to outlive the dialog; the callers
    // below declare it first.
    const auto run = [&](const TVelFileDialogRequest& ARequest, const char* AName, std::vector<std::string>& ARefusals) {
        auto dialog = std::make_unique<TVelFileDialog>(nullptr, ARequest, true);
        dialog->Refused = [&ARefusals](const std::string& AText) { ARefusals.push_back(AText); };
        dialog->setDirectory(QString::fromStdString(folder));
        dialog->show();
        // Both widgets are found by the object names Qt's own widget dialog gives them. A native
        // system dialog would have no such children.
        QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QDialogButtonBox* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        EXPECT_NE(edit, nullptr);
        EXPECT_NE(buttons, nullptr);
        // An ASSERT cannot be used in a function that returns a value, and the EXPECTs above let
        // it continue. This return keeps a missing widget from being dereferenced.
        if (edit == nullptr || buttons == nullptr)
            return dialog;
        edit->setText(QString::fromUtf8(AName));
        buttons->button(QDialogButtonBox::Save)->click();
        return dialog;
    };
    for (const char* name : { "Ordner.pst", "Ordner.PST", "Ordner.Pst" }) {
        std::vector<std::string> refusals;
        auto dialog = run(FileDialogFor(fdpExportFolder, false, false), name, refusals);
        // Refusing must neither close nor accept the dialog, and the typed name has to remain so
        // the user can correct the ending instead of starting again.
        EXPECT_TRUE(dialog->isVisible()) << name;
        EXPECT_NE(dialog->result(), QDialog::Accepted) << name;
        EXPECT_EQ(refusals, std::vector<std::string> { CsvOnlyPstRefusal }) << name;
        if (QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            EXPECT_EQ(edit->text().toStdString(), name);
        }
        // Then a CSV name closes it with that file.
        refusals.clear();
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Ordner.csv"));
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
        EXPECT_FALSE(dialog->isVisible()) << name;
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << name;
        EXPECT_TRUE(refusals.empty()) << name;
        // Guards the call to front() below, which needs at least one selected file.
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        EXPECT_EQ(dialog->selectedFiles().front().toStdString(), folder + "/Ordner.csv");
    }
    // Where PST files are written, the same name closes the dialog.
    std::vector<std::string> refusals;
    auto offering = run(FileDialogFor(fdpExportFolder, false, true), "Ordner.pst", refusals);
    EXPECT_EQ(offering->result(), QDialog::Accepted);
    EXPECT_TRUE(refusals.empty());

    // The reason in the interface language.
    refusals.clear();
    ASSERT_TRUE(ViewsTest::UseProgramLanguages("en"));
    auto english = run(FileDialogFor(fdpExportFolder, false, false), "Ordner.pst", refusals);
    // Back to the former language before the result is compared, so a failed comparison does not
    // leave the tests that follow running in English.
    ViewsTest::LeaveProgramLanguages();
    EXPECT_EQ(refusals, std::vector<std::string> {
        "The folder is exported here only as a CSV table, not as a PST file. Please choose a name ending in .csv." });
    std::filesystem::remove_all(folder);
}

TEST(FileCommands, ABackupOntoAnOpenStoreIsRefusedAndDeletesNothing)
{
    const std::string folder = FileTestFolder();
    WriteFileTestBytes(folder + "/profile.vmp", "profil");
    WriteFileTestBytes(folder + "/store.vms", "postfach");
    // A second name for the open profile. Comparing path texts would not recognise it, so this
    // target is refused only if links are resolved.
    std::filesystem::create_symlink(folder + "/profile.vmp", folder + "/verweis.vmp");
    TScriptedFileHost host;
    host.StoreFiles = { folder + "/profile.vmp", folder + "/store.vms" };
    TVelFileCommands commands(host);
    const std::string refused
        = "Datensicherung fehlgeschlagen: Die Sicherung darf keine geöffnete Speicherdatei des Programms ersetzen.";
    // Four ways to hit an open store: its own path, the link, a detour through the parent folder,
    // and the journal beside the profile. The journal is not listed in StoreFiles and does not
    // exist on disk, yet it must be refused because it belongs to an open store.
    const std::string targets[] = { folder + "/profile.vmp", folder + "/verweis.vmp", folder + "/../" +
            std::filesystem::path(folder).filename().string() + "/store.vms", folder + "/./profile.vmp-journal" };
    for (const std::string& target : targets) {
        host.Answers = { target };
        commands.BackstageBackupButtonClick();
        EXPECT_EQ(host.LastStatus(), refused) << target;
    }
    EXPECT_TRUE(host.Service.Calls.empty());
    std::ifstream profile(folder + "/profile.vmp");
    // The extra parentheses around the first argument keep the line from being read as the
    // declaration of a function.
    std::string kept((std::istreambuf_iterator<char>(profile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "profil");

    // A free name in the same folder is accepted, which shows that the refusal depends on the
    // target file and not on the folder the stores lie in.
    host.Answers = { folder + "/sicherung.vmp" };
    commands.BackstageBackupButtonClick();
    EXPECT_EQ(host.Service.Calls, (std::vector<std::string> { "backup " + folder + "/sicherung.vmp" }));
    EXPECT_EQ(host.LastStatus(), "Das verschlüsselte Velmora-Profil wurde gesichert; Postfachspeicher bleiben im Datenordner.");
    std::filesystem::remove_all(folder);
}
