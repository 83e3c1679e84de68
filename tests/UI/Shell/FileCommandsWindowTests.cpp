// The File view's file commands through the main window on the encrypted profile, with
// scripted file dialogs: "Profil sichern" writes an encrypted copy the store opens with the
// profile's key (the sqlite3 tool cannot read it), a backup onto the open profile is
// refused and leaves it in place, the selected message is saved as HTML and text, and an
// .eml file is imported on the import worker into the folder shown at that moment, also
// after a failed import. "Berichte" opens the report manager on the report folder beside
// the profile with the selected message's mail templates in the report designer, whose PDF
// of the mail standard report holds the message's subject (read back by pdftotext), and
// in the contacts module without a selection it says what is missing and opens nothing.
// An Outlook .msg file takes the import road too, and the import page shows a running
// import's progress and cancels it.

#include "ShellStoreFixture.h"

#include "Infrastructure/Files/OutlookMsg.h"
#include "Infrastructure/Shell/ReportStore.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "velRibbon/Window/StatusBar.h"
#include "UI/Dialogs/ReportManager/ReportDesignerControl.h"
#include "UI/Dialogs/ReportManager/ReportManagerDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormFileCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velReport/Components/ReportDesigner.h"
#include "velReport/Data/DataSources.h"
#include "velReport/Document/Report.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include "TestDeadline.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Clicks the File view's tiles on a real main form and then reads back the status text, the files
// on disk, the repository and the recorded dialog requests. A test seeds its messages, calls
// Start, sets FAnswer to the file the next dialog returns and clicks. Exports are finished when
// the click returns, while imports go on in a worker whose result arrives when ProcessUntil runs
// the event loop. The worker context factory and FOpenModal are hooks a test may replace to make
// an import fail, hold it or look into a modal dialog.
class FileCommandsWindow : public TShellStoreTest {
protected:
    // A failed ASSERT in here leaves just this helper and not the calling test, as in the other
    // void helpers below. Tests that run through several languages call it again after resetting
    // FForm.
    void Start(const std::string& ALanguage = "de")
    {
        {
            // Load before Save keeps the settings other than the language. The file has to be
            // written before the form is made, because the form comes up in the language it finds
            // there.
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = ALanguage;
            preferences.Save();
        }
        FForm = std::make_unique<TVelmoraMainForm>();
        // The hooks are emptied before FormCreate, so a forced exit cannot end the test process
        // and no send and receive run starts from the form's creation.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // With the first synchronisation taken back and its timer stopped, nothing runs in the
        // background that could overwrite the status text or reload the lists the tests compare.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        // Records the request before it answers, so a cancelled dialog is counted too. An empty
        // FAnswer stands for Cancel and gives false; otherwise the same path is returned until the
        // test changes it.
        FForm->FFileCommandHost->FSaveFileDialog = [this](const TVelFileDialogRequest& ARequest, std::string& AFile) {
            FRequests.push_back(ARequest);
            AFile = FAnswer;
            return !FAnswer.empty();
        };
        // Has to follow the assignment above, since it takes over that handler. Open and save
        // dialogs therefore share FAnswer and FRequests.
        FForm->FFileCommandHost->FOpenFileDialog = FForm->FFileCommandHost->FSaveFileDialog;
        FForm->show();
        FForm->FWorkOffline = true;
        // The first list result has to be in before a test selects a folder; otherwise the initial
        // load could still be running while the test waits for its own.
        ASSERT_TRUE(ProcessUntil([&] { return Frame().AppliedListResults() >= 1; }));
    }
    void TearDown() override
    {
        // Tests that close the form themselves leave FForm null. The flag is the one the staged
        // shutdown sets at its end, so setting it by hand lets the form go without running the
        // stages. The form goes before the fixture's TearDown because it works on the fixture's
        // store.
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    // Valid only between Start and the reset of FForm, as it dereferences both pointers without a
    // check.
    TVelmoraFrame& Frame() { return *FForm->MailFrame(); }
    void Activate(TVelmoraModule AModule)
    {
        // A switch that is still scheduled, loading or waiting for its data is let finish first,
        // so that it cannot land after the module asked for here.
        ASSERT_TRUE(ProcessUntil([&] {
            return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
                && !FForm->FModuleSwitcher->FModuleDataPending;
        }));
        FForm->ActivateModule(AModule);
        // ActivateModule may return before the switch is done. The module in the ribbon's state is
        // taken as the sign that it has arrived.
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MainRibbon()->Presenter().StateInput().Module == AModule; }));
    }
    // The tile of the File view, clicked.
    void Click(const char* ATile)
    {
        auto* tile = FForm->findChild<velRibbon::TVelRibbonBackstageAction*>(QString::fromLatin1(ATile));
        ASSERT_NE(tile, nullptr) << ATile;
        // Checked by hand because the handler is called directly below, which would run the
        // command on a disabled tile as well.
        ASSERT_TRUE(tile->isEnabled()) << ATile;
        // Runs the command on the test's thread. Dialog hooks have been called and an import has
        // been started when it returns, but the end of that import is still outstanding.
        tile->OnClick(tile);
    }
    void ShowAndSelect(const Core::TEntityId& AFolder, const Core::TEntityId& AMessage)
    {
        Frame().SelectFolder(GAccount, AFolder);
        // The folder id alone is not enough: the list may still be scheduled or loading and show
        // older rows. The folder needs at least one message, or this wait runs into its deadline.
        ASSERT_TRUE(ProcessUntil([&] {
            return Frame().FolderId() == AFolder && !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled()
                && !Frame().Messages().empty();
        }));
        // The position in Messages() is used as the row index of the list, so the search has to
        // come after the wait above.
        for (size_t i = 0; i < Frame().Messages().size(); ++i)
            if (Frame().Messages()[i].Id == AMessage)
                Frame().MessageList()->SetSelectedIndex(static_cast<int>(i));
        ASSERT_TRUE(Frame().HasSelectedMessage());
    }
    static std::string FileBytes(const std::string& APath)
    {
        // Binary mode keeps CR LF and the byte order mark as written. A file that cannot be opened
        // gives an empty string, so a search in it fails the expectation and does not throw.
        std::ifstream in(APath, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    std::string Status() { return FForm->StatusText().toStdString(); }

    std::unique_ptr<TVelmoraMainForm> FForm;
    // Stays set between clicks: a second click without a new value works on the same file, which
    // the template test uses to import what it has just exported.
    std::string FAnswer;
    // Grows over the whole test, also across several Start calls, so tests that count requests per
    // round clear it themselves.
    std::vector<TVelFileDialogRequest> FRequests;
};

}

TEST_F(FileCommandsWindow, ProfilSichernWritesAnEncryptedCopyTheStoreOpensAndNeverReplacesTheOpenProfile)
{
    Start();
    // Nothing in this test creates the subfolder, so the backup has to make it. The same holds for
    // the target folders of the other exports below.
    const std::string target = GFolder + "/sicherung/profil-kopie.vmp";
    FAnswer = target;
    Click("BackstageBackupButton");
    EXPECT_EQ(Status(), "Das verschlüsselte Velmora-Profil wurde gesichert; Postfachspeicher bleiben im Datenordner.");
    ASSERT_EQ(FRequests.size(), 1u);
    EXPECT_EQ(FRequests[0].FileName, "velmora-profil-sicherung.vmp");
    // The length is given because the SQLite header is 15 characters and a closing NUL. Built
    // without it, the string would stop at 15 and differ from any 16 bytes read, even from a plain
    // database.
    EXPECT_NE(FileBytes(target).substr(0, 16), std::string("SQLite format 3\0", 16));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { QString::fromStdString(target), QStringLiteral("SELECT count(*) FROM accounts;") });
    // Also fails when the tool cannot be started, so a missing sqlite3 does not pass for a refused
    // file.
    ASSERT_TRUE(sqlite.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds()));
    EXPECT_NE(sqlite.exitCode(), 0);
    EXPECT_NE(sqlite.readAllStandardError().toStdString().find("not a database"), std::string::npos);
    {
        // Reading the account row shows that the copy holds the profile's data and is not merely a
        // file that opens. The block closes the copy before the next part goes on.
        Infrastructure::TVelmoraDatabase copy;
        copy.Open(target, false, Infrastructure::vwpBackground, FContext->FDatabaseKeys->ProfileKey(false));
        EXPECT_GE(copy.Connection().QueryInteger("SELECT count(*) FROM accounts WHERE id = '" + GAccount + "'"), 1);
    }

    // The open profile as the target: refused, the file the program writes to stays.
    struct stat before {};
    // The inode number identifies the file itself. Writing a new file and renaming it over the old
    // one would keep the path but change the inode, and the open connection would go on with a
    // file no longer reachable by name.
    ASSERT_EQ(::stat(DatabaseFile().c_str(), &before), 0);
    FAnswer = DatabaseFile();
    Click("BackstageBackupButton");
    EXPECT_EQ(Status(), "Datensicherung fehlgeschlagen: Die Sicherung darf keine geöffnete Speicherdatei des Programms ersetzen.");
    struct stat after {};
    ASSERT_EQ(::stat(DatabaseFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Reads through the program's own connection, which has to work on after the refusal.
    EXPECT_FALSE(FContext->FAccountRepository->GetAccounts().empty());

    // A cancelled dialog says nothing.
    FForm->StatusBar()->SetLeftText(QStringLiteral("·"));
    // The dot placed in the status bar is a text no command writes, so finding it again after the
    // click proves that the cancelled command left the status alone.
    FAnswer.clear();
    Click("BackstageBackupButton");
    EXPECT_EQ(Status(), "·");
}

TEST_F(FileCommandsWindow, TheSelectedMessageSavedAsHtmlAndText)
{
    // The six characters of a new id keep the folder name distinct from folders other tests create
    // in the store.
    const Core::TEntityId folder = CustomFolder("Speichern " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.Subject = "Angebot Speichern";
    message.BodyText = "Der Text des Angebots.";
    // Message() has already stored a row, which the import tests count on. Saving again under the
    // same id brings in the changed subject and body, and it has to happen before Start so that
    // the list loads them.
    FContext->FMailRepository->SaveMessage(message);
    Start();
    ShowAndSelect(folder, message.Id);
    FAnswer = GFolder + "/gespeichert/nachricht.html";
    Click("BackstageSaveHtmlButton");
    EXPECT_EQ(Status(), "Nachricht wurde als HTML gespeichert.");
    EXPECT_NE(FileBytes(FAnswer).find("Angebot Speichern"), std::string::npos);
    FAnswer = GFolder + "/gespeichert/nachricht.txt";
    Click("BackstageSaveTextButton");
    EXPECT_EQ(Status(), "Nachricht wurde als Text gespeichert.");
    EXPECT_NE(FileBytes(FAnswer).find("Der Text des Angebots."), std::string::npos);
    // One request per command, in click order. The suggested name of the text file is a fixed one
    // and does not come from the subject.
    ASSERT_EQ(FRequests.size(), 2u);
    EXPECT_EQ(FRequests[0].DefaultExtension, "html");
    EXPECT_EQ(FRequests[1].FileName, "Nachricht.txt");
}

TEST_F(FileCommandsWindow, AnEmlFileIsImportedOnTheWorkerAlsoAfterAFailedImport)
{
    const Core::TEntityId folder = CustomFolder("Import " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    // Gives ShowAndSelect the row it waits for, and is the first of the two messages counted at
    // the end: one present and one imported.
    const Domain::TMailMessage present = Message(folder);
    const std::string eml = GFolder + "/import.eml";
    std::ofstream(eml, std::ios::binary) << "From: Lea Berg <lea@example.test>\r\nTo: ines@example.test\r\nSubject: Importiert "
                                             "per Datei\r\nDate: Fri, 18 Dec 2026 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                                             "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo aus der Datei.\r\n";
    Start();
    ShowAndSelect(folder, present.Id);

    // A worker whose context cannot be made: its failure is the status, and it ends.
    auto factory = FForm->FFileCommandHost->FWorkerContextFactory;
    // The exception is thrown inside the worker's start and its text has to reach the status
    // behind the prefix "Import fehlgeschlagen: ". A throw that escaped the worker thread would
    // end the process.
    FForm->FFileCommandHost->FWorkerContextFactory = [](const std::string&) -> std::unique_ptr<IVelFileWorkerContext> {
        throw std::runtime_error("Kein Speicher verfügbar.");
    };
    FAnswer = eml;
    Click("BackstageImportEmlButton");
    ASSERT_TRUE(ProcessUntil([&] { return Status() != "Datei wird importiert …"; }));
    EXPECT_EQ(Status(), "Import fehlgeschlagen: Kein Speicher verfügbar.");
    // The failed import must be counted off again, because the next click on the same form has to
    // start a new one.
    EXPECT_FALSE(FForm->FFileCommands->ImportRunning());

    FForm->FFileCommandHost->FWorkerContextFactory = factory;
    Click("BackstageImportEmlButton");
    // This does not race with a quick worker: the completion reaches the form through the event
    // loop, which does not run between the click and this line.
    EXPECT_EQ(Status(), "Datei wird importiert …");
    ASSERT_TRUE(ProcessUntil([&] { return Status() != "Datei wird importiert …"; }));
    EXPECT_EQ(Status(), "E-Mail-Datei wurde importiert.");
    const auto messages = FContext->FMailRepository->GetMessages(folder, "");
    EXPECT_EQ(messages.size(), 2u);
    bool imported = false;
    for (const Domain::TMailMessage& message : messages)
        imported = imported || (message.Subject == "Importiert per Datei" && message.AccountId == GAccount);
    EXPECT_TRUE(imported);
    // The completion status may come before the worker has ended and the list has reloaded, so
    // both are waited for. Two rows in the frame show that the import also refreshed the open
    // folder.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FFileCommandHost->WorkersRunning() && Frame().Messages().size() == 2; }));
}

TEST_F(FileCommandsWindow, BerichteInTheContactsModuleWithoutASelectionOpensNoReportManager)
{
    for (const char* language : { "de", "en" }) {
        SCOPED_TRACE(language);
        Start(language);
        Activate(vmmContacts);
        int shown = 0;
        // The comma expression counts the call and returns 0 as the dialog's result. The counter
        // is captured by reference, so the form is reset further down before the counter's scope
        // ends.
        FForm->FOpenModal = [&shown](QDialog*) { return ++shown, 0; };
        Click("BackstagePrintButton");
        EXPECT_EQ(Status(), std::string(language) == "de"
                ? "Berichte konnten nicht geöffnet werden: Kein Kontakt zum Drucken ausgewählt."
                : "Reports could not be opened: No contact selected to print.");
        EXPECT_EQ(FForm->findChild<TVelReportManagerDialog*>(), nullptr);
        EXPECT_EQ(shown, 0);
        // The form and the localization go at the end of each round, so the next Start builds a
        // new form in the other language.
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
        FinalizeLocalization();
    }
}

TEST_F(FileCommandsWindow, BerichteWithASelectedMessageOpensTheReportManagerWhosePdfHoldsTheSubject)
{
    const Core::TEntityId folder = CustomFolder("Drucken " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.Subject = "Quartalsbericht zum Drucken";
    message.BodyText = "Die Zahlen des Quartals.";
    FContext->FMailRepository->SaveMessage(message);
    Start();
    ShowAndSelect(folder, message.Id);
    const std::string profile = DatabaseFile();
    // Cuts the file name off the profile's path and appends the folder: "/a/b/profil.vmp" gives
    // "/a/b/Reports".
    const std::string reports = profile.substr(0, profile.find_last_of('/')) + "/Reports";
    const std::string pdf = GFolder + "/ausgabe/Bericht.pdf";
    std::filesystem::create_directories(GFolder + "/ausgabe");

    // What the manager holds while it is shown; "PDF speichern" while it is open, then
    // closing it ends the command.
    struct TShownReportManager {
        // Compared between openings and asked for its parent after the hook has returned, so the
        // dialog has to live on between two openings.
        TVelReportManagerDialog* Dialog = nullptr;
        std::string Folder;
        std::vector<std::string> Names;
        std::string Selected;
        std::string Title;
        bool InDesigner = false;
        // Texts of error prompts raised during the export; an empty list is part of the expected
        // result.
        std::vector<std::string> Errors;
    };
    std::vector<TShownReportManager> shown;
    // Takes the place of the modal loop: the command has finished setting up the dialog when this
    // runs, and the returned 0 is the result it sees. The check is an EXPECT with a return after
    // it, because ASSERT cannot be used in a function that returns a value.
    FForm->FOpenModal = [&shown, &pdf](QDialog* ADialog) {
        auto* dialog = dynamic_cast<TVelReportManagerDialog*>(ADialog);
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr)
            return 0;
        TShownReportManager seen;
        seen.Dialog = dialog;
        // Without a store the folder stays empty, and the comparison with the report folder then
        // fails instead of a null pointer being followed.
        seen.Folder = dialog->Manager().StoreObject() ? dialog->Manager().StoreObject()->Directory() : std::string();
        seen.Names = dialog->Manager().TemplateNames();
        seen.Selected = dialog->Manager().SelectedTemplateName();
        // The cast goes through a pointer so that another kind of designer gives null; a cast of
        // the reference would throw.
        auto* designer = dynamic_cast<TVelReportDesignerControl*>(&dialog->Designer());
        velReport::TvelReportDesigner* control = designer != nullptr ? designer->Control() : nullptr;
        if (control != nullptr && control->Report() != nullptr) {
            // Shows that the designer is embedded in this dialog and does not float as a window of
            // its own.
            seen.InDesigner = dialog->isAncestorOf(control);
            // The name has to match the data source the command registers. If it is not found, or
            // is of another kind, Title stays empty and the subject check below fails.
            if (const auto source = std::dynamic_pointer_cast<velReport::TvrMemoryDataSource>(control->Report()->FindDataSource("Brimvale"))) {
                // Moves to the first row before column 0 is read; for the mail report that value
                // is the subject.
                source->First();
                seen.Title = source->GetValue(0).AsText();
            }
        }
        // Set again at each opening because the dialog is reused while the prompt writes into the
        // seen of the current call.
        dialog->ErrorPrompt = [&seen](const std::string&, const std::string& AText) { seen.Errors.push_back(AText); };
        dialog->PdfFileChooser = [&pdf](const std::string&) { return pdf; };
        // Removes the file of an earlier opening, so a PDF found afterwards comes from this
        // export.
        std::filesystem::remove(pdf);
        if (dialog->ExportPdfButton->isEnabled())
            dialog->ExportPdfButton->click();
        // The copy is taken after the click, so that errors raised during the export are in it.
        shown.push_back(seen);
        return 0;
    };
    Click("BackstagePrintButton");
    ASSERT_EQ(shown.size(), 1u);
    // Compared as paths and not as strings, so a doubled separator makes no difference.
    EXPECT_EQ(std::filesystem::path(shown[0].Folder), std::filesystem::path(reports));
    ASSERT_FALSE(shown[0].Names.empty());
    // rfind with start 0 looks at the beginning only: "mail--standard" gives 0, while a name with
    // another prefix gives npos. Templates of other modules must not be offered for a message.
    for (const std::string& name : shown[0].Names)
        EXPECT_EQ(name.rfind("mail--", 0), 0u) << name;
    EXPECT_EQ(shown[0].Selected, "mail--standard");
    EXPECT_TRUE(shown[0].InDesigner);
    EXPECT_EQ(shown[0].Title, "Quartalsbericht zum Drucken");
    EXPECT_TRUE(shown[0].Errors.empty()) << (shown[0].Errors.empty() ? "" : shown[0].Errors[0]);
    EXPECT_TRUE(std::filesystem::exists(reports + "/mail--standard.vrp"));
    EXPECT_EQ(Status(), "Berichtsvorlagen und Druck wurden geöffnet.");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    QProcess check;
    // qpdf ends with 0 only when it finds neither errors nor warnings, so a file that is merely
    // readable after repair fails here.
    check.start(QStringLiteral("qpdf"), { QStringLiteral("--check"), QString::fromStdString(pdf) });
    ASSERT_TRUE(check.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds()));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-enc"), QStringLiteral("UTF-8"), QString::fromStdString(pdf), QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds()));
    EXPECT_EQ(text.exitCode(), 0);
    // simplified() turns line breaks and runs of spaces into single spaces, so the subject is
    // found even when the page layout breaks it over two lines.
    const std::string words = QString::fromUtf8(text.readAllStandardOutput()).simplified().toStdString();
    EXPECT_NE(words.find("Quartalsbericht zum Drucken"), std::string::npos) << words;

    // The second time the same manager opens again, here from the message list's menu.
    ASSERT_TRUE(Frame().MessageContextMenuPopup());
    // Looked up by object name, which does not depend on the interface language. The enabled state
    // is checked before the trigger because a disabled action ignores it without a sign.
    QAction* quickPrint = nullptr;
    for (QAction* item : Frame().MessageContextMenu()->actions())
        if (item->objectName() == QLatin1String("QuickPrintMessageContextItem"))
            quickPrint = item;
    ASSERT_NE(quickPrint, nullptr);
    ASSERT_TRUE(quickPrint->isEnabled());
    quickPrint->trigger();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].Title, "Quartalsbericht zum Drucken");
    EXPECT_EQ(shown[1].Dialog, shown[0].Dialog);
    EXPECT_EQ(shown[1].Dialog->parentWidget(), FForm.get());

    // And by the keyboard: Return on the tile.
    auto* tile = FForm->findChild<velRibbon::TVelRibbonBackstageAction*>(QStringLiteral("BackstagePrintButton"));
    ASSERT_NE(tile, nullptr);
    // Goes through the tile's own key handling, which Click() leaves out by calling the handler
    // directly.
    QTest::keyClick(tile, Qt::Key_Return);
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(FileCommandsWindow, OrdnerExportierenWritesTheFoldersMessagesNewestFirstAsCsv)
{
    const Core::TEntityId folder = CustomFolder("Export " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage older = Message(folder);
    // Holds the column separator and quotation marks, the two characters that would break the row
    // if the value were not quoted. The line break in the preview below tests the same for rows.
    older.Subject = "Ältere; mit \"Zitat\"";
    older.FromName = "Lea Berg";
    older.FromAddress = "lea@example.test";
    older.Preview = "Zeile eins\r\nZeile zwei";
    older.BodyText = "Der ganze Text, der nicht in die Tabelle gehört.";
    older.ReceivedUtc = Core::TDateTime::Encode(2026, 3, 9, 10, 5);
    older.IsFlagged = true;
    FContext->FMailRepository->SaveMessage(older);
    // Saved after the older message but expected before it in the table, so neither the order of
    // saving nor an ascending sort would pass.
    Domain::TMailMessage newer = Message(folder);
    newer.Subject = "Neuere";
    newer.ReceivedUtc = Core::TDateTime::Encode(2026, 3, 10, 8, 0);
    newer.IsRead = true;
    FContext->FMailRepository->SaveMessage(newer);
    Start();
    ShowAndSelect(folder, newer.Id);
    FAnswer = GFolder + "/export/ordner.csv";
    Click("BackstageExportFolderButton");
    EXPECT_EQ(Status(), "Der aktuelle Ordner wurde als CSV exportiert.");
    ASSERT_EQ(FRequests.size(), 1u);
    EXPECT_EQ(FRequests[0].FileName, "Velmora-Ordner.csv");
    EXPECT_EQ(FRequests[0].Filter, "CSV-Dateien (*.csv)|*.csv");
    // The file starts with the UTF-8 byte order mark, the heading row is unquoted, and the values
    // are quoted with inner quotes doubled. The CR LF inside the preview becomes one space. The
    // recipient comes from the fixture's Message(), so changing that default changes this text.
    // The "I" after \xBF is no hex digit and therefore ends the escape.
    const std::string expected = "\xEF\xBB\xBFID;Konversation;Von;Absenderadresse;An;Betreff;Erhalten;Gelesen;Kennzeichnung;Vorschau\r\n\""
        + newer.Id + "\";\"" + newer.ConversationId + "\";\"\";\"\";\"ines@example.test\";\"Neuere\";\"2026-03-10T08:00:00.000Z\";"
        "\"True\";\"False\";\"\"\r\n\""
        + older.Id + "\";\"" + older.ConversationId + "\";\"Lea Berg\";\"lea@example.test\";\"ines@example.test\";"
        "\"Ältere; mit \"\"Zitat\"\"\";\"2026-03-09T10:05:00.000Z\";\"False\";\"True\";\"Zeile eins Zeile zwei\"\r\n";
    EXPECT_EQ(FileBytes(FAnswer), expected);
}

// The window placements are kept in the main window's data root while it lives; once it
// is gone, no later window writes into that folder (which may be gone as well).
TEST_F(FileCommandsWindow, TheWindowPlacementsFileGoesWithTheMainWindow)
{
    Start();
    EXPECT_EQ(WindowSettingsFile(), GFolder + "/root/velmora-ui.ini");
    FForm->FShutdownReadyToClose = true;
    FForm.reset();
    EXPECT_EQ(WindowSettingsFile(), "");
}

// The tile names the format the command writes: the table of the folder's messages, in
// the interface's language, and the save dialog offers that format.
TEST_F(FileCommandsWindow, TheOrdnerExportierenTileNamesTheCsvTableItWrites)
{
    const struct {
        const char* Language;
        const char* Description;
    } cases[] = {
        { "de", "Exportiert die Nachrichten des aktuellen Ordners als CSV-Tabelle." },
        { "fr", "Exporte les messages du dossier actuel sous forme de tableau CSV." },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Language);
        Start(each.Language);
        auto* tile = FForm->findChild<velRibbon::TVelRibbonBackstageAction*>(QStringLiteral("BackstageExportFolderButton"));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->Description().toStdString(), each.Description);
        // Guards against the tile promising message files where the command writes a table.
        EXPECT_FALSE(tile->Description().contains(QStringLiteral("EML")));
        // The empty answer cancels the dialog, so no file is written, yet the request is still
        // recorded and can be checked.
        FAnswer.clear();
        FRequests.clear();
        Click("BackstageExportFolderButton");
        ASSERT_EQ(FRequests.size(), 1u);
        EXPECT_EQ(FRequests[0].DefaultExtension, "csv");
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
        FinalizeLocalization();
    }
}

// The tile names what the command writes: the one selected message, as one file in the
// format the save dialog offers, in the interface's language.
TEST_F(FileCommandsWindow, TheNachrichtExportierenTileNamesTheOneMessageFileItWrites)
{
    // Folder and message are created once and shared by the four rounds; only the form is rebuilt
    // for each language.
    const Core::TEntityId folder = CustomFolder("Kachel " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.Subject = "Kachel Export";
    FContext->FMailRepository->SaveMessage(message);
    const struct {
        const char* Language;
        const char* Heading;
        const char* Description;
    } cases[] = {
        { "de", "Ausgewählte Nachricht exportieren", "Speichert die ausgewählte Nachricht als MSG- oder EML-Datei." },
        { "en", "Export the selected message", "Saves the selected message as an MSG or EML file." },
        { "fr", "Exporter le message sélectionné", "Enregistre le message sélectionné dans un fichier MSG ou EML." },
        { "mk", "Извези ја избраната порака", "Ја зачувува избраната порака како MSG или EML датотека." },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Language);
        Start(each.Language);
        auto* tile = FForm->findChild<velRibbon::TVelRibbonBackstageAction*>(QStringLiteral("BackstageExportEmlButton"));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->Heading().toStdString(), each.Heading);
        EXPECT_EQ(tile->Description().toStdString(), each.Description);
        ShowAndSelect(folder, message.Id);
        FRequests.clear();
        // A file per language, so a round cannot pass on the file of the round before. The .eml
        // ending of the answer selects the format.
        FAnswer = GFolder + "/kachel/" + each.Language + ".eml";
        Click("BackstageExportEmlButton");
        ASSERT_EQ(FRequests.size(), 1u);
        EXPECT_EQ(FRequests[0].DefaultExtension, "eml");
        EXPECT_NE(FRequests[0].Filter.find("*.msg"), std::string::npos);
        // The subject is plain ASCII and so stands readable in the header, without MIME encoding.
        EXPECT_NE(FileBytes(FAnswer).find("Kachel Export"), std::string::npos);
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
        FinalizeLocalization();
    }
}

namespace {

// An import worker's context whose import waits until the test lets it go.
struct TFileImportGate {
    // Guards both flags. The one condition variable serves both directions: the worker reports
    // Entered and the test reports Released.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Entered = false;
    bool Released = false;
};

// Answers the import of an .eml file, which is what the test clicks; the other methods return
// empty results. The worker owns the context, but the gate belongs to the test.
class TGatedImportContext final : public IVelFileWorkerContext {
public:
    explicit TGatedImportContext(TFileImportGate& AGate)
        : FGate(AGate)
    {
    }
    std::string AttachmentRoot(const Core::TEntityId&) override { return {}; }
    void ImportEml(const std::string&, const std::string&, const Core::TEntityId&, const Core::TEntityId&) override
    {
        // Entered is set under the lock before waiting, and wait() gives the lock up so the test
        // can take it. The predicate covers spurious wakeups and a release that came first. There
        // is no time limit, so the test has to release the gate before the shutdown can end.
        std::unique_lock<std::mutex> lock(FGate.Lock);
        FGate.Entered = true;
        FGate.Changed.notify_all();
        FGate.Changed.wait(lock, [this] { return FGate.Released; });
    }
    Application::TOutlookImportResult ImportOutlook(const std::string&, const Core::TEntityId&, const Core::TEntityId&, const std::string&,
        const Application::TMailProgressCallback&, const std::function<bool()>&) override
    {
        return {};
    }
    Application::TOutlookExportResult ExportPst(const std::string&, const Domain::TMailAccount&, const Core::TEntityId&) override { return {}; }

private:
    TFileImportGate& FGate;
};

}

TEST_F(FileCommandsWindow, TheShutdownWaitsForARunningImportWhoseCompletionThenChangesNothing)
{
    const std::string eml = GFolder + "/gesperrt.eml";
    std::ofstream(eml, std::ios::binary) << "Subject: Gesperrt\r\n\r\nText\r\n";
    Start();
    // Has to outlive the worker's stay in ImportEml, as the context holds only a reference to it.
    TFileImportGate gate;
    FForm->FFileCommandHost->FWorkerContextFactory = [&gate](const std::string&) -> std::unique_ptr<IVelFileWorkerContext> {
        return std::make_unique<TGatedImportContext>(gate);
    };
    FAnswer = eml;
    Click("BackstageImportEmlButton");
    {
        // Closing before the worker is inside the import would not test the waiting, so the test
        // first sees it enter.
        std::unique_lock<std::mutex> lock(gate.Lock);
        ASSERT_TRUE(gate.Changed.wait_for(lock, Velmora::TestWait::WaitDeadline(), [&gate] { return gate.Entered; }));
    }
    ASSERT_EQ(Status(), "Datei wird importiert …");
    // Closing only begins the shutdown; the form object stays and is asked for its state below.
    FForm->close();
    ASSERT_TRUE(FForm->FShuttingDown);
    // The file stage holds the shutdown while the import runs.
    for (int tick = 0; tick < 5; ++tick) {
        // The timer's handler is called by hand, so the stages advance without waiting for real
        // time. Five calls must all stop at the running import.
        FForm->ShutdownTimerTimer();
        EXPECT_FALSE(FForm->FShutdownReadyToClose);
    }
    {
        // Setting the flag under the lock keeps the worker from missing it between checking its
        // predicate and going to sleep.
        std::lock_guard<std::mutex> lock(gate.Lock);
        gate.Released = true;
        gate.Changed.notify_all();
    }
    ASSERT_TRUE(ProcessUntil([&] {
        // Both parts are needed: ProcessUntil delivers the events of the ending worker, and the
        // handler moves the shutdown on to its next stage.
        FForm->ShutdownTimerTimer();
        return FForm->FShutdownReadyToClose;
    }));
    // The completion came during the shutdown: no status, no reload, the import still counted.
    EXPECT_EQ(Status(), "Datei wird importiert …");
    EXPECT_TRUE(FForm->FFileCommands->ImportRunning());
}

// A .msg file goes the same road as an .eml file: the worker with its own context stores
// it with its attachment in the folder shown when the import started.
TEST_F(FileCommandsWindow, AnOutlookMessageFileIsImportedOnTheWorker)
{
    const Core::TEntityId folder = CustomFolder("Outlook " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    const Domain::TMailMessage present = Message(folder);
    Domain::TMailMessage source;
    // This message goes into the file only and is not saved in the repository, so finding its
    // subject in the folder later proves the import.
    source.Id = Core::NewEntityId();
    // The literal is split because "b" is a hex digit and would be read as part of the escape
    // \xBC. The body below is split before its "e" for the same reason.
    source.Subject = "Aus Outlook \xC3\xBC" "bernommen";
    source.FromName = "Lea Berg";
    source.FromAddress = "lea@example.test";
    source.ToAddresses = "ines@example.test";
    source.BodyText = "Hallo aus der MSG-Datei.";
    source.BodyHtml = "<p>Hallo aus der MSG-Datei, Gr\xC3\xBC\xC3\x9F" "e.</p>";
    source.ReceivedUtc = Core::TDateTime::Encode(2026, 12, 18, 8, 0, 0);
    const std::string content = GFolder + "/angebot.txt";
    std::ofstream(content, std::ios::binary) << "Preis: 100 EUR\n";
    Domain::TMailAttachment attachment;
    attachment.FileName = "angebot.txt";
    attachment.ContentType = "text/plain";
    attachment.LocalPath = content;
    const std::string msg = GFolder + "/import.msg";
    // The test's input is written by the program's own exporter, which takes the attachment's
    // content from LocalPath, so that file has to exist by now.
    Infrastructure::ExportMessageToMsg(source, {attachment}, msg);
    Start();
    ShowAndSelect(folder, present.Id);

    FAnswer = msg;
    Click("BackstageImportEmlButton");
    // Waits for the import's end and not for a changed status, since this kind of import may write
    // its progress into the status as well.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FFileCommands->ImportRunning(); }));
    EXPECT_EQ(Status(), "1 Nachricht(en) und 0 Ordner wurden importiert.");
    Domain::TMailMessage imported;
    // The list is used to find the id, and the message is then loaded in full for its body. If
    // nothing matches, imported keeps its empty id and the assertion below stops the test.
    for (const Domain::TMailMessage& message : FContext->FMailRepository->GetMessages(folder, ""))
        if (message.Subject == source.Subject)
            FContext->FMailRepository->TryGetMessage(message.Id, imported);
    ASSERT_FALSE(imported.Id.empty());
    EXPECT_EQ(imported.AccountId, GAccount);
    EXPECT_EQ(imported.FromAddress, "lea@example.test");
    EXPECT_EQ(imported.BodyHtml, source.BodyHtml);
    const auto attachments = FContext->FMailRepository->GetAttachments(imported.Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].FileName, "angebot.txt");
    // Goes through the attachment reader and not FileBytes, so the comparison does not depend on
    // how the store keeps the file on disk.
    const std::vector<uint8_t> bytes = Infrastructure::ReadAttachmentBytes(attachments[0].LocalPath);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Preis: 100 EUR\n");
    // The import page's progress is gone with the import.
    auto* panel = FForm->findChild<QWidget*>(QStringLiteral("BackstageImportProgressPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isHidden());
}

namespace {

// An import worker's context that reports its place among five items and then waits for
// the cancel, as an import of a data file checks it before each item.
class TCancelledImportContext final : public IVelFileWorkerContext {
public:
    std::string AttachmentRoot(const Core::TEntityId&) override { return {}; }
    void ImportEml(const std::string&, const std::string&, const Core::TEntityId&, const Core::TEntityId&) override {}
    // Items 0 and 1 are reported and counted. At item 2 the worker waits, sees the cancel and
    // returns before counting, so the result is 2 messages and 1 folder, the numbers the final
    // status shows.
    Application::TOutlookImportResult ImportOutlook(const std::string&, const Core::TEntityId&, const Core::TEntityId&, const std::string&,
        const Application::TMailProgressCallback& AProgress, const std::function<bool()>& ACancelled) override
    {
        Application::TOutlookImportResult result;
        result.FolderCount = 1;
        for (int32_t item = 0; item < 5; ++item) {
            if (item == 2) {
                // Waits on the worker until the window's cancel reaches it.
                const auto deadline = std::chrono::steady_clock::now() + Velmora::TestWait::WaitDeadline();
                while (!ACancelled() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (ACancelled()) {
                result.Cancelled = true;
                return result;
            }
            AProgress("Posteingang", item, 5);
            ++result.MessageCount;
        }
        return result;
    }
    Application::TOutlookExportResult ExportPst(const std::string&, const Domain::TMailAccount&, const Core::TEntityId&) override { return {}; }
};

}

TEST_F(FileCommandsWindow, TheImportPageShowsTheProgressAndCancelsTheImport)
{
    const std::string pst = GFolder + "/daten.pst";
    // The content does not matter, because the replaced context does not read it; the .pst ending
    // sends the file to ImportOutlook.
    std::ofstream(pst, std::ios::binary) << "x";
    Start();
    FForm->FFileCommandHost->FWorkerContextFactory = [](const std::string&) -> std::unique_ptr<IVelFileWorkerContext> {
        return std::make_unique<TCancelledImportContext>();
    };
    auto* panel = FForm->findChild<QWidget*>(QStringLiteral("BackstageImportProgressPanel"));
    auto* bar = FForm->findChild<QProgressBar*>(QStringLiteral("BackstageImportProgress"));
    auto* cancel = FForm->findChild<QPushButton*>(QStringLiteral("BackstageCancelImportButton"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(cancel->text().toStdString(), "Import abbrechen");

    FAnswer = pst;
    Click("BackstageImportEmlButton");
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(cancel->isEnabled());
    // Item 1 is the last one reported before the worker waits, so the bar rests at 1 of 5 and the
    // status can be compared without a race.
    ASSERT_TRUE(ProcessUntil([&] { return bar->maximum() == 5 && bar->value() == 1; }));
    EXPECT_EQ(Status(), "Datei wird importiert … (1 von 5)");

    cancel->click();
    // The click only asks for the cancel. The import is still running here, since its completion
    // needs the event loop that runs in the next line.
    EXPECT_EQ(Status(), "Der Import wird nach dem aktuellen Element abgebrochen …");
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FFileCommands->ImportRunning(); }));
    EXPECT_EQ(Status(), "Import abgebrochen: 2 Nachricht(en) und 1 Ordner wurden importiert.");
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(cancel->isEnabled());
    // With nothing running the command does nothing.
    FForm->FFileCommands->BackstageCancelImportButtonClick();
    EXPECT_EQ(Status(), "Import abgebrochen: 2 Nachricht(en) und 1 Ordner wurden importiert.");
}

// "Nachricht exportieren" offers the template beside the message file, and the template
// written is one the import reads back with the message's class.
TEST_F(FileCommandsWindow, TheSelectedMessageExportedAsTemplateAndImportedAgain)
{
    const Core::TEntityId folder = CustomFolder("Vorlage " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.Subject = "Vorlage Bestellung";
    message.NativeMessageClass = "IPM.Note.Bestellung";
    message.Priority = Domain::mpHigh;
    FContext->FMailRepository->SaveMessage(message);
    Start();
    ShowAndSelect(folder, message.Id);
    FRequests.clear();
    // The capital letters show that the format is chosen by the ending without regard to case.
    // FAnswer is left as it is, so the import below reads this very file.
    FAnswer = GFolder + "/vorlagen/bestellung.OFT";
    Click("BackstageExportEmlButton");
    ASSERT_EQ(FRequests.size(), 1u);
    EXPECT_EQ(FRequests[0].Filter, "Outlook-Nachrichten (*.msg)|*.msg|Outlook-Vorlagen (*.oft)|*.oft|Internetnachrichten (*.eml)|*.eml");
    EXPECT_EQ(Status(), "Nachricht wurde als OFT-Vorlage exportiert.");

    Click("BackstageImportEmlButton");
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FFileCommands->ImportRunning(); }));
    EXPECT_EQ(Status(), "1 Nachricht(en) und 0 Ordner wurden importiert.");
    int copies = 0;
    for (const Domain::TMailMessage& summary : FContext->FMailRepository->GetMessages(folder, "")) {
        Domain::TMailMessage stored;
        ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(summary.Id, stored));
        // The folder now holds the original and its copy with the same subject. The original is
        // left out by its id, so the class and priority are checked on the imported message.
        if (stored.Id == message.Id || stored.Subject != message.Subject)
            continue;
        ++copies;
        EXPECT_EQ(stored.NativeMessageClass, "IPM.Note.Bestellung");
        EXPECT_EQ(stored.Priority, Domain::mpHigh);
        EXPECT_EQ(stored.FromAddress, message.FromAddress);
    }
    EXPECT_EQ(copies, 1);
}

// A data file through the import page: its folders below the folder shown, its messages
// in them.
TEST_F(FileCommandsWindow, AnOutlookDataFileIsImportedWithItsFoldersOnTheWorker)
{
    const std::string spec = GFolder + "/archiv.json";
    // Describes one folder with two messages, the second with an attachment, for the script that
    // builds the data file.
    std::ofstream(spec, std::ios::binary)
        << R"({"store": "Altes Archiv", "folders": [{"name": "Posteingang", "messages": [{"subject": "Alt 1", "body": "Eins"},)"
           R"( {"subject": "Alt 2", "body": "Zwei", "attachments": [{"name": "a.txt", "mime": "text/plain", "data": "A"}]}]}]})";
    const std::string pst = GFolder + "/archiv.pst";
    // execute() returns the script's exit code, or a negative value when it crashes or cannot be
    // started, so comparing with 0 covers those cases too.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                  { QString::fromStdString(std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/Files/peers/make_pst.py"),
                      QString::fromStdString(spec), QString::fromStdString(pst) }),
        0);
    const Core::TEntityId folder = CustomFolder("Archiv " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    const Domain::TMailMessage present = Message(folder);
    Start();
    ShowAndSelect(folder, present.Id);
    FAnswer = pst;
    Click("BackstageImportEmlButton");
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FFileCommands->ImportRunning(); }));
    // The two folders are the archive's own, named after its store, and the "Posteingang" inside
    // it.
    EXPECT_EQ(Status(), "2 Nachricht(en) und 2 Ordner wurden importiert.");
    Core::TEntityId store;
    Core::TEntityId inbox;
    // Two passes, because the inner folder is recognised by the id of the outer one and the order
    // of the list is not relied on. Comparing the parent also keeps out folders of the same name
    // elsewhere in the account.
    for (const Domain::TMailFolder& f : FContext->FMailRepository->GetFolders(GAccount)) {
        if (f.DisplayName == "Altes Archiv" && f.ParentId == folder)
            store = f.Id;
    }
    ASSERT_FALSE(store.empty());
    for (const Domain::TMailFolder& f : FContext->FMailRepository->GetFolders(GAccount))
        if (f.DisplayName == "Posteingang" && f.ParentId == store)
            inbox = f.Id;
    ASSERT_FALSE(inbox.empty());
    std::vector<std::string> subjects;
    for (const Domain::TMailMessage& m : FContext->FMailRepository->GetMessages(inbox, ""))
        subjects.push_back(m.Subject);
    // Sorted so that the check does not depend on the order in which the repository returns the
    // messages.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string> { "Alt 1", "Alt 2" }));
    EXPECT_TRUE(FForm->findChild<QWidget*>(QStringLiteral("BackstageImportProgressPanel"))->isHidden());
}
