// The report manager over a real report folder: the standard reports ensured once per
// folder, new, duplicate, rename and delete with the store names they make, the kind
// switch, what is available without a data source, store errors shown without changing the
// list, with a designer that records what it is asked; the dialog's texts, its keyboard
// road and, with its own designer, the PDF export read back by qpdf and pdftotext.

#include "UI/Dialogs/ReportManager/ReportDesignerControl.h"
#include "UI/Dialogs/ReportManager/ReportManager.h"
#include "UI/Dialogs/ReportManager/ReportManagerDialog.h"

#include "Application/Reporting/PrintData.h"
#include "Infrastructure/Shell/ReportStore.h"
#include "velReport/Components/ReportDesigner.h"
#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/MainFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Storage/ReportStorage.h"
#include "UI/Views/UiLocalization.h"

#include "../../Shell/ProgramRun.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Application::TBrimvaleReportKind;
namespace fs = std::filesystem;

namespace {

// Records every operation; throws for the operation named in FailOn.
class TRecordingReportDesigner : public IVelReportDesignerHost {
public:
    // The list stays with the caller and must outlive the recorder. The tests therefore declare it
    // before the fixture's designer member or before the dialog that takes the recorder over.
    explicit TRecordingReportDesigner(std::vector<std::string>& ACalls)
        : FCalls(ACalls)
    {
    }
    QWidget* DesignerWidget() override
    {
        // The widget is made on the first request and returned again after that, so constructing a
        // recorder needs no QApplication.
        if (!FWidget) {
            FWidget = new QWidget;
            // Without a focus policy Tab does not stop on this widget, so the keyboard test can
            // expect the step from the Entfernen button straight to the save button.
            FWidget->setFocusPolicy(Qt::NoFocus);
        }
        return FWidget;
    }
    void SetLayoutProfile(const std::string& AProfile) override { Record("Profile:" + AProfile); }
    void SetLayoutFolder(const std::string& AFolder) override { Record("LayoutFolder:" + AFolder); }
    void ShowDesigner() override { Record("ShowDesigner"); }
    void SetReportStore(std::shared_ptr<velReport::IvrReportStore> AStore) override
    {
        // Recording comes first, so a failure requested for this call would leave the global store
        // untouched.
        Record("SetReportStore");
        // The store is really installed, because tests load reports by name through
        // TvrReportStorage. It is static state that outlives the recorder, which is why both
        // fixtures reset it when they are destroyed.
        velReport::TvrReportStorage::SetStore(std::move(AStore));
    }
    void RegisterDataSource(std::shared_ptr<velReport::IvrDataSource> ASource) override { Record("Register:" + ASource->GetName()); }
    void UnregisterDataSource(const std::string& AName) override { Record("Unregister:" + AName); }
    void LoadFromStore(const std::string& AName) override { Record("Load:" + AName); }
    void SaveToStore(const std::string& AName) override { Record("Save:" + AName); }
    void ShowPreview() override { Record("Preview"); }
    void Print() override { Record("Print"); }
    void ExportPdf(const std::string& AFileName) override { Record("ExportPdf:" + AFileName); }

    // The text must equal the whole recorded call including its argument, such as
    // "Load:mail--standard". While it is empty no call fails.
    std::string FailOn;

private:
    // The call is appended before the throw, so a failing call still appears in the list.
    void Record(const std::string& ACall)
    {
        FCalls.push_back(ACall);
        if (!FailOn.empty() && ACall == FailOn)
            throw std::runtime_error("Der Designer kann " + ACall + " nicht ausführen.");
    }
    std::vector<std::string>& FCalls;
    QWidget* FWidget = nullptr;
};

// The report folder "Reports" of a throw-away profile folder (which gets the designer's
// "Layouts" beside it).
std::string ReportManagerTestFolder(const char* AName)
{
    // Process id and test name keep parallel runs and different tests apart. For id 4711 and a
    // test named Foo the folder is velreportmanager-4711-Foo below the system's temporary folder.
    const fs::path profile = fs::temp_directory_path() / ("velreportmanager-" + std::to_string(getpid()) + "-" + AName);
    // Process ids are reused, so remains of an earlier run may lie here. Removing a path that does
    // not exist is no error.
    fs::remove_all(profile);
    // Just the path is returned. Creating the Reports folder is left to the code under test.
    return (profile / "Reports").string();
}

struct TReportManagerToolRun {
    // The value -1 remains when the pipe cannot be opened, and it is also set when the command
    // ends without a normal exit.
    int ExitCode = -1;
    std::string Output;
};

// Runs a command line (arguments quoted by the caller) and collects its standard output.
TReportManagerToolRun ReportManagerRunTool(const std::string& ACommand)
{
    TReportManagerToolRun run;
    // Standard error joins standard output, so the complaints of a tool end up in the failure
    // message. The line runs through the shell, which is why callers put paths in quotes.
    FILE* pipe = popen((ACommand + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t read = 0;
    // Reading until fread returns 0 empties the pipe before pclose waits for the command, which
    // could otherwise block on a full pipe. Appending by length also keeps zero bytes.
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Output.append(buffer, read);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code itself. A command the shell cannot find
    // gives 127, so a missing tool fails the tests that expect 0.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::shared_ptr<velReport::IvrDataSource> ReportManagerNoteSource()
{
    Domain::TNote note;
    // The PDF test searches the exported text for this subject, and its umlaut also exercises the
    // character encoding on that way.
    note.Subject = "Berichtsvorlagen prüfen";
    note.Body = "Synthetischer Inhalt für den Velmora-Dialogtest.";
    return Application::CreateNoteReportData(note);
}

class ReportManager : public ::testing::Test {
protected:
    // Members are built in the order of their declaration: the call list, the designer that refers
    // to it, then the manager. Services() runs while the later members do not exist yet, which
    // works because its handlers just capture this and touch those members when they are called.
    ReportManager()
        : FDesigner(FCalls)
        , FManager(FDesigner, Services())
    {
        // The path is assigned in the body because FFolder is constructed after the manager.
        // GoogleTest creates the fixture anew for each test, so the current test is already known
        // here.
        FFolder = ReportManagerTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    ~ReportManager() override
    {
        // The static store is dropped before its folder is deleted, so the next test does not
        // inherit a store of this one.
        velReport::TvrReportStorage::SetStore(nullptr);
        // The parent is the throw-away profile folder, so the layouts folder and any sibling
        // folders a test made go as well.
        fs::remove_all(fs::path(FFolder).parent_path());
    }
    TVelReportManagerServices Services()
    {
        TVelReportManagerServices services;
        // FAnswerYes is read when the question comes, so a test can change its answer between two
        // clicks. Title and text are joined with a bar so that one comparison covers both.
        services.Confirm = [this](const std::string& ATitle, const std::string& AText) {
            FQuestions.push_back(ATitle + "|" + AText);
            return FAnswerYes;
        };
        services.ShowError = [this](const std::string& ATitle, const std::string& AText) { FErrors.push_back(ATitle + "|" + AText); };
        // Until a test sets FChosenFile, the chooser returns an empty name, which counts as a
        // cancelled question.
        services.ChoosePdfFile = [this](const std::string& AProposed) {
            FProposed.push_back(AProposed);
            return FChosenFile;
        };
        return services;
    }
    // The folder must exist, because directory_iterator throws otherwise, so call this after
    // Configure.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFolder))
            names.push_back(entry.path().filename().string());
        // The order of a directory iteration is unspecified. Sorting makes the result comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Selects the store name in the list as the user would.
    void SelectTemplate(const std::string& AName)
    {
        const auto& names = FManager.TemplateNames();
        const auto found = std::find(names.begin(), names.end(), AName);
        // A failed ASSERT leaves just this helper and not the test that called it. It does keep
        // the end iterator from being turned into an index.
        ASSERT_NE(found, names.end()) << AName;
        // The manager works with the position in its list, not with the name. In the list
        // "mail--eigener-bericht", "mail--standard" the second name becomes index 1.
        FManager.TemplateSelected(static_cast<int>(found - names.begin()));
    }

    // It must stay declared before FDesigner, which holds a reference to it from construction on.
    std::vector<std::string> FCalls;
    TRecordingReportDesigner FDesigner;
    TVelReportManager FManager;
    std::string FFolder;
    std::vector<std::string> FQuestions;
    std::vector<std::string> FErrors;
    std::vector<std::string> FProposed;
    bool FAnswerYes = false;
    std::string FChosenFile;
};

}

TEST_F(ReportManager, AnEmptyFolderGetsTheFiveStandardReportsAndTheMailStandardIsSelected)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    // Reports of all five kinds are written although just the mail kind was asked for. The names
    // are in alphabetical order because Files() sorts them.
    EXPECT_EQ(Files(), (std::vector<std::string> { "calendar--standard.vrp", "contact--standard.vrp", "mail--standard.vrp",
                           "note--standard.vrp", "task--standard.vrp" }));
    // Each is a report the report suite reads.
    for (const char* name : { "mail--standard", "calendar--standard", "contact--standard", "task--standard", "note--standard" })
        EXPECT_NE(velReport::TvrReportStorage::LoadFromStore(name), nullptr) << name;
    // The list is limited to the current kind, so the other four files stay out of it.
    EXPECT_EQ(FManager.TemplateNames(), std::vector<std::string> { "mail--standard" });
    EXPECT_EQ(FManager.TemplateDisplayNames(), std::vector<std::string> { "Standard" });
    EXPECT_EQ(FManager.SelectedTemplateName(), "mail--standard");
    EXPECT_EQ(FManager.NameText(), "Standard");
    EXPECT_EQ(FManager.Subtitle(), "E-Mail gestalten, ansehen, als PDF speichern oder drucken");
    const TVelReportManagerButtons buttons = FManager.Buttons();
    EXPECT_TRUE(buttons.Save);
    EXPECT_TRUE(buttons.Duplicate);
    // A standard report can be saved and duplicated, but its name is fixed and it cannot be
    // removed. That keeps at least one report per kind in the list.
    EXPECT_FALSE(buttons.Rename);
    EXPECT_FALSE(buttons.Delete);
    EXPECT_FALSE(buttons.NameEdit);
    // Without a data source there is nothing to preview, print or export.
    EXPECT_FALSE(buttons.Preview);
    EXPECT_FALSE(buttons.Print);
    EXPECT_FALSE(buttons.ExportPdf);
    // The designer's layout lies beside the report folder.
    EXPECT_EQ(FCalls, (std::vector<std::string> { "LayoutFolder:" + (fs::path(FFolder).parent_path() / "Layouts").string(),
                           "SetReportStore", "Load:mail--standard" }));
}

TEST_F(ReportManager, ConfiguringAgainOnTheSameFolderKeepsTheStoreAndRewritesNothing)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    // The address is kept to tell the same store object from a newly made one.
    const Infrastructure::TBrimvaleReportStore* store = FManager.StoreObject();
    // Old file times, so that a rewrite would show.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    std::map<std::string, fs::file_time_type> times;
    for (const std::string& file : Files()) {
        fs::last_write_time(fs::path(FFolder) / file, old);
        // The time is read back rather than taken from old, since a file system may store it with
        // less precision than the clock gives.
        times[file] = fs::last_write_time(fs::path(FFolder) / file);
    }
    // Spelled with a trailing separator and through "." the folder is the same one.
    for (const std::string& spelling : { FFolder + "/", fs::path(FFolder).parent_path().string() + "/./" + fs::path(FFolder).filename().string() }) {
        SCOPED_TRACE(spelling);
        // With the list emptied, a repeated LayoutFolder or SetReportStore call would stand beside
        // the single load expected below.
        FCalls.clear();
        // The kind changes together with the spelling, which shows that another kind on the same
        // folder needs a new load but no new store.
        FManager.Configure(spelling, TBrimvaleReportKind::prkTask, nullptr);
        EXPECT_EQ(FManager.StoreObject(), store);
        EXPECT_EQ(FCalls, std::vector<std::string> { "Load:task--standard" });
        for (const auto& [file, time] : times)
            EXPECT_EQ(fs::last_write_time(fs::path(FFolder) / file), time) << file;
    }
    // Letter case makes another folder here: the store moves there and ensures its reports;
    // the first folder stays as it was.
    const std::string upper
        = (fs::path(FFolder).parent_path() / QString::fromStdString(fs::path(FFolder).filename().string()).toUpper().toStdString())
              .string();
    // The last path component goes from Reports to REPORTS in the same profile folder, and this
    // makes sure that the conversion really produced another path.
    ASSERT_NE(upper, FFolder);
    FManager.Configure(upper, TBrimvaleReportKind::prkMail, nullptr);
    EXPECT_NE(FManager.StoreObject(), store);
    EXPECT_TRUE(fs::exists(fs::path(upper) / "mail--standard.vrp"));
    for (const auto& [file, time] : times)
        EXPECT_EQ(fs::last_write_time(fs::path(FFolder) / file), time) << file;
    fs::remove_all(upper);
}

TEST_F(ReportManager, NewTwiceAndDuplicateNameTheirReportsFromTheCaption)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    FManager.NewButtonClick();
    // The store name consists of the kind, two hyphens and the caption in lower case with hyphens
    // for blanks.
    EXPECT_EQ(FManager.SelectedTemplateName(), "mail--eigener-bericht");
    FManager.NewButtonClick();
    // The first report has no number, so the second one with the same caption gets 2.
    EXPECT_EQ(FManager.SelectedTemplateName(), "mail--eigener-bericht-2");
    // The way back from the store name drops "mail--" and turns hyphens into blanks. Capitals are
    // not restored, so the display text stays in lower case.
    EXPECT_EQ(FManager.NameText(), "eigener bericht 2");
    EXPECT_TRUE(FManager.Buttons().Rename);
    EXPECT_TRUE(FManager.Buttons().Delete);
    // A new report is the kind's standard report, readable by the report suite.
    auto report = velReport::TvrReportStorage::LoadFromStore("mail--eigener-bericht-2");
    ASSERT_NE(report, nullptr);

    // Duplicating works on the selected report, so the selection has to go back to the standard
    // one first.
    SelectTemplate("mail--standard");
    EXPECT_EQ(FManager.NameText(), "Standard");
    FManager.DuplicateButtonClick();
    EXPECT_EQ(FManager.SelectedTemplateName(), "mail--standard-kopie");
    std::string copy, original;
    // The texts are read straight from the store, so the comparison covers the stored bytes and
    // not what a loaded report would make of them.
    ASSERT_TRUE(FManager.StoreObject()->ReadReport("mail--standard-kopie", copy));
    ASSERT_TRUE(FManager.StoreObject()->ReadReport("mail--standard", original));
    EXPECT_EQ(copy, original);
    EXPECT_EQ(FManager.TemplateNames(),
        (std::vector<std::string> { "mail--eigener-bericht", "mail--eigener-bericht-2", "mail--standard", "mail--standard-kopie" }));
    EXPECT_TRUE(FErrors.empty());
}

TEST_F(ReportManager, RenamingKeepsAnUnchangedNameAndNumbersATakenOne)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    FManager.NewButtonClick();
    FManager.NewButtonClick();
    // The cases below build on this selection, so the test stops here if it is wrong.
    ASSERT_EQ(FManager.SelectedTemplateName(), "mail--eigener-bericht-2");
    struct TCase {
        const char* Text;
        const char* Selected;
    };
    // The cases run on one manager, each from the selection the one before it left. For the third,
    // "eigener-bericht" belongs to the other report and "eigener-bericht-2" to the selected one
    // itself, so the name becomes number 3. The last case renames that report again and keeps its
    // umlauts.
    const TCase cases[] = {
        // The same display text in other letters and blanks around it: nothing happens.
        { "  EIGENER BERICHT 2 ", "mail--eigener-bericht-2" },
        // Blank: nothing.
        { "   ", "mail--eigener-bericht-2" },
        // The slug of an existing report: the next free number.
        { "Eigener Bericht", "mail--eigener-bericht-3" },
        { "Rechnungsdruck für März", "mail--rechnungsdruck-für-märz" },
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Text);
        FManager.SetNameText(entry.Text);
        FManager.RenameButtonClick();
        EXPECT_EQ(FManager.SelectedTemplateName(), entry.Selected);
        EXPECT_TRUE(fs::exists(fs::path(FFolder) / (std::string(entry.Selected) + ".vrp")));
    }
    // Three renamings attempts left no file behind under an old name: number 2 became number 3 and
    // then the Rechnungsdruck report.
    EXPECT_EQ(FManager.TemplateNames(),
        (std::vector<std::string> { "mail--eigener-bericht", "mail--rechnungsdruck-für-märz", "mail--standard" }));
    EXPECT_TRUE(FErrors.empty());
}

TEST_F(ReportManager, AStoreErrorIsShownAndTheListStaysAsItWas)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    FManager.NewButtonClick();
    // Name list and selection are copied before the failing step, so later changes in the manager
    // cannot alter what is compared.
    const std::vector<std::string> before = FManager.TemplateNames();
    const std::string selected = FManager.SelectedTemplateName();
    // A name longer than a file name may be: the store refuses the rename.
    FManager.SetNameText(std::string(300, 'x'));
    // With 300 characters the name exceeds the 255 bytes that the usual Linux file systems allow
    // for one name.
    FManager.RenameButtonClick();
    ASSERT_EQ(FErrors.size(), 1u);
    // The first seven characters are the title "Fehler" and the separating bar. The rest is the
    // store's own message, so it is not compared.
    EXPECT_EQ(FErrors[0].substr(0, 7), "Fehler|");
    EXPECT_EQ(FManager.TemplateNames(), before);
    EXPECT_EQ(FManager.SelectedTemplateName(), selected);
    EXPECT_TRUE(fs::exists(fs::path(FFolder) / (selected + ".vrp")));

    // A designer error on loading is shown the same way.
    FDesigner.FailOn = "Load:mail--standard";
    // The failure was switched on after Configure, whose own load of the same report had to
    // succeed. Selecting the report loads it again and meets the exception.
    SelectTemplate("mail--standard");
    ASSERT_EQ(FErrors.size(), 2u);
    // The text of the exception reaches the user unchanged, with just the title put in front.
    EXPECT_EQ(FErrors[1], "Fehler|Der Designer kann Load:mail--standard nicht ausführen.");
}

TEST_F(ReportManager, RemovingAsksWithTheNameAndOnlyYesDeletes)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    // The standard report is never removed, not even asked about.
    FManager.DeleteButtonClick();
    // The click method itself must refuse the standard report, since the test calls it directly
    // and no disabled button stands in the way.
    EXPECT_TRUE(FQuestions.empty());
    FManager.NewButtonClick();
    FAnswerYes = false;
    FManager.DeleteButtonClick();
    ASSERT_EQ(FQuestions.size(), 1u);
    // The question quotes the display name "eigener bericht" and not the store name with its
    // prefix and hyphens.
    EXPECT_EQ(FQuestions[0], "Bericht löschen|Möchten Sie die Berichtsvorlage \"eigener bericht\" wirklich löschen?");
    EXPECT_TRUE(fs::exists(fs::path(FFolder) / "mail--eigener-bericht.vrp"));
    EXPECT_EQ(FManager.SelectedTemplateName(), "mail--eigener-bericht");
    FAnswerYes = true;
    FManager.DeleteButtonClick();
    EXPECT_FALSE(fs::exists(fs::path(FFolder) / "mail--eigener-bericht.vrp"));
    // After the removal the selection must move to a report that still exists, here the standard
    // one.
    EXPECT_EQ(FManager.SelectedTemplateName(), "mail--standard");
    EXPECT_EQ(FManager.TemplateNames(), std::vector<std::string> { "mail--standard" });
}

TEST_F(ReportManager, TheDataSourceIsSwappedAndUnlocksPreviewPrintAndPdf)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkNote, ReportManagerNoteSource());
    // The next two checks read element 0 and start a range at begin() + 1, so the list must not be
    // empty.
    ASSERT_FALSE(FCalls.empty());
    // rfind with start position 0 can match just at the beginning, which makes this a test for the
    // prefix.
    EXPECT_EQ(FCalls[0].rfind("LayoutFolder:", 0), 0u);
    // The source is registered once before the report is loaded and once more after it, and both
    // calls are part of the expected order.
    EXPECT_EQ(std::vector<std::string>(FCalls.begin() + 1, FCalls.end()),
        (std::vector<std::string> { "SetReportStore", "Register:Brimvale", "Load:note--standard", "Register:Brimvale" }));
    TVelReportManagerButtons buttons = FManager.Buttons();
    EXPECT_TRUE(buttons.Preview && buttons.Print && buttons.ExportPdf);
    FCalls.clear();
    FManager.PreviewButtonClick();
    FManager.PrintButtonClick();
    FManager.SaveButtonClick();
    // A cancelled save question exports nothing.
    FManager.ExportPdfButtonClick();
    // No file appears at this path, because the recording designer just notes the export.
    FChosenFile = "/tmp/notiz.pdf";
    FManager.ExportPdfButtonClick();
    // Both clicks asked for a file name, yet the call list below holds a single export, the one
    // whose question was answered.
    EXPECT_EQ(FProposed, (std::vector<std::string> { "Notiz.pdf", "Notiz.pdf" }));
    EXPECT_EQ(FCalls, (std::vector<std::string> { "Preview", "Print", "Save:note--standard", "ExportPdf:/tmp/notiz.pdf" }));

    // Configured without one: the old one leaves the designer, and the commands are off.
    FCalls.clear();
    FManager.Configure(FFolder, TBrimvaleReportKind::prkNote, nullptr);
    // On the same folder the store is kept, so neither LayoutFolder nor SetReportStore appears.
    // The old source goes before the report is loaded again.
    EXPECT_EQ(FCalls, (std::vector<std::string> { "Unregister:Brimvale", "Load:note--standard" }));
    buttons = FManager.Buttons();
    EXPECT_FALSE(buttons.Preview || buttons.Print || buttons.ExportPdf);
    FCalls.clear();
    FManager.PreviewButtonClick();
    FManager.PrintButtonClick();
    FManager.ExportPdfButtonClick();
    // The three click methods check for a data source themselves, so a call that bypasses the
    // disabled buttons does nothing either.
    EXPECT_TRUE(FCalls.empty());
    // Editing still works.
    FManager.NewButtonClick();
    EXPECT_EQ(FManager.SelectedTemplateName(), "note--eigener-bericht");
}

TEST_F(ReportManager, SwitchingTheKindListsOnlyItsReports)
{
    FManager.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    FManager.NewButtonClick();
    // The number is the position in the kind box: mail 0, calendar 1, contact 2, task 3 and note
    // 4.
    FManager.KindChanged(3);
    EXPECT_EQ(FManager.Kind(), TBrimvaleReportKind::prkTask);
    EXPECT_EQ(FManager.TemplateNames(), std::vector<std::string> { "task--standard" });
    EXPECT_EQ(FManager.SelectedTemplateName(), "task--standard");
    EXPECT_EQ(FManager.Subtitle(), "Aufgabe gestalten, ansehen, als PDF speichern oder drucken");
    FManager.NewButtonClick();
    FManager.KindChanged(0);
    // The task report made a moment ago does not show up here, while the mail report from before
    // the switch is still listed.
    EXPECT_EQ(FManager.TemplateNames(), (std::vector<std::string> { "mail--eigener-bericht", "mail--standard" }));
    // The standard report is selected although "mail--eigener-bericht" stands before it in the
    // list, so a switch does not simply take the first row.
    EXPECT_EQ(FManager.SelectedTemplateName(), "mail--standard");
    // Out of range: ignored.
    FManager.KindChanged(5);
    // Valid positions run from 0 to 4, so 5 and -1 are the nearest invalid ones on either side.
    FManager.KindChanged(-1);
    EXPECT_EQ(FManager.Kind(), TBrimvaleReportKind::prkMail);
}

namespace {

class ReportManagerWindow : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, in time for the dialogs the
    // tests construct.
    static void SetUpTestSuite() { ShellTesting::EnsureApplication(); }
    ReportManagerWindow()
    {
        FFolder = ReportManagerTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // The locals of a test body are gone by now, including its dialog. A real designer writes its
    // layout files as the dialog goes, so the folder has to exist until then.
    ~ReportManagerWindow() override
    {
        velReport::TvrReportStorage::SetStore(nullptr);
        fs::remove_all(fs::path(FFolder).parent_path());
    }
    std::string FFolder;
};

}

TEST_F(ReportManagerWindow, CaptionsAndHintsAreThoseOfTheForm)
{
    std::vector<std::string> calls;
    // The dialog takes ownership of the recorder. The list it writes to is declared earlier and
    // therefore destroyed later.
    TVelReportManagerDialog dialog(nullptr, std::make_unique<TRecordingReportDesigner>(calls));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Berichte und Drucken"));
    EXPECT_EQ(dialog.minimumSize(), QSize(1050, 700));
    EXPECT_EQ(dialog.size(), QSize(1400, 860));
    EXPECT_EQ(dialog.HeaderTitle->text(), QStringLiteral("Berichte und Drucken"));
    EXPECT_EQ(dialog.HeaderSubtitle->text(), QStringLiteral("Vorlagen gestalten, ansehen, als PDF speichern oder drucken"));
    struct TRow {
        const char* Name;
        const char* Text;
        const char* Hint;
    };
    const TRow rows[] = {
        { "SaveButton", "Vorlage speichern", "Änderungen an der ausgewählten Vorlage speichern" },
        { "CloseButton", "Schließen", "Berichtsverwaltung schließen" },
        { "ExportPdfButton", "PDF speichern", "Bericht als PDF-Datei speichern" },
        { "PrintButton", "Drucken", "Bericht mit dem Systemdruckdialog drucken" },
        { "PreviewButton", "Vorschau", "Bericht in der Druckvorschau öffnen" },
        { "NewButton", "Neu", "Neue Berichtsvorlage anlegen" },
        { "DuplicateButton", "Duplizieren", "Ausgewählte Berichtsvorlage duplizieren" },
        { "RenameButton", "Umbenennen", "Ausgewählte Berichtsvorlage umbenennen" },
        { "DeleteButton", "Entfernen", "Ausgewählte Berichtsvorlage entfernen" },
    };
    for (const TRow& row : rows) {
        // Buttons are looked up by object name, so renaming an object breaks this test even if its
        // caption stays.
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(row.Name));
        ASSERT_NE(button, nullptr) << row.Name;
        EXPECT_EQ(button->text().toStdString(), row.Text);
        EXPECT_EQ(button->toolTip().toStdString(), row.Hint);
    }
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>> {
             { "KindLabel", "Bereich" }, { "TemplatesLabel", "Vorlagen" }, { "TemplateNameLabel", "Name der Vorlage" } })
        EXPECT_EQ(dialog.findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString(), text);
    EXPECT_EQ(dialog.KindCombo->toolTip(), QStringLiteral("Bereich für die Berichtsvorlagen auswählen"));
    EXPECT_EQ(dialog.TemplateNameEdit->toolTip(), QStringLiteral("Name der ausgewählten Berichtsvorlage"));
    QStringList kinds;
    // The order matters as much as the texts, because the manager receives the position in this
    // box as the kind.
    for (int i = 0; i < dialog.KindCombo->count(); ++i)
        kinds << dialog.KindCombo->itemText(i);
    EXPECT_EQ(kinds, QStringList({ "E-Mail", "Kalender", "Kontakt", "Aufgabe", "Notiz" }));
    EXPECT_EQ(dialog.KindCombo->currentIndex(), 0);
    // Construction sets the layout profile and nothing else. Store, layout folder and report come
    // with Configure.
    EXPECT_EQ(calls, std::vector<std::string> { "Profile:brimvale-report-designer" });
    // Before Configure nothing is there to work on.
    EXPECT_FALSE(dialog.NewButton->isEnabled());
    EXPECT_FALSE(dialog.SaveButton->isEnabled());
}

TEST_F(ReportManagerWindow, TheKeyboardReachesEveryControlAndEnterPressesTheFocusedButton)
{
    std::vector<std::string> calls;
    TVelReportManagerDialog dialog(nullptr, std::make_unique<TRecordingReportDesigner>(calls));
    // The source is a note although the kind is mail. It is there to enable preview, print and PDF
    // export, since Tab skips disabled buttons.
    dialog.Configure(FFolder, TBrimvaleReportKind::prkMail, ReportManagerNoteSource());
    dialog.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks need this wait.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(&dialog));
    // ShowDesigner comes last, when the dialog is shown, after Configure has passed on store,
    // source and report.
    EXPECT_EQ(calls.back(), "ShowDesigner");
    // A report of one's own, so that the name field and every button are on.
    dialog.NewButton->setFocus();
    QTest::keyClick(dialog.NewButton, Qt::Key_Return);
    ASSERT_EQ(dialog.Manager().SelectedTemplateName(), "mail--eigener-bericht");
    ASSERT_EQ(dialog.TemplateList->count(), 2);
    EXPECT_EQ(dialog.TemplateList->currentItem()->text(), QStringLiteral("eigener bericht"));
    EXPECT_EQ(dialog.TemplateNameEdit->text(), QStringLiteral("eigener bericht"));

    dialog.KindCombo->setFocus();
    // The twelve stops form a closed ring that starts and ends at the kind box. The recorder's
    // widget takes no focus and so is missing between the buttons of the pane and those of the
    // bottom bar.
    const std::vector<QWidget*> expected = { dialog.TemplateList, dialog.TemplateNameEdit, dialog.NewButton, dialog.DuplicateButton,
        dialog.RenameButton, dialog.DeleteButton, dialog.SaveButton, dialog.PreviewButton, dialog.PrintButton, dialog.ExportPdfButton,
        dialog.CloseButton, dialog.KindCombo };
    for (QWidget* next : expected) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // The key goes to whatever has the focus at that moment, so one wrong stop also shifts the
        // stops after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString() << " instead of "
                                                     << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }

    // Typing a name and renaming by keyboard.
    dialog.TemplateNameEdit->setFocus();
    // With the old text selected, typing replaces it instead of adding to "eigener bericht".
    dialog.TemplateNameEdit->selectAll();
    QTest::keyClicks(dialog.TemplateNameEdit, "Kurzfassung");
    // Enter in the name field presses no button.
    QTest::keyClick(dialog.TemplateNameEdit, Qt::Key_Return);
    // A QDialog usually passes Return on to its default button. The unchanged name shows that
    // nothing was renamed that way.
    EXPECT_EQ(dialog.Manager().SelectedTemplateName(), "mail--eigener-bericht");
    dialog.RenameButton->setFocus();
    // Key_Enter is the key of the number pad, while Key_Return was used above. A focused button
    // has to accept both.
    QTest::keyClick(dialog.RenameButton, Qt::Key_Enter);
    EXPECT_EQ(dialog.Manager().SelectedTemplateName(), "mail--kurzfassung");
    EXPECT_EQ(dialog.TemplateList->currentItem()->text(), QStringLiteral("kurzfassung"));

    // Selecting the standard report with the arrow keys turns rename and delete off.
    dialog.TemplateList->setFocus();
    // The list is in alphabetical order with "kurzfassung" in row 0 and the standard report in row
    // 1, so a single Down reaches it.
    QTest::keyClick(dialog.TemplateList, Qt::Key_Down);
    EXPECT_EQ(dialog.Manager().SelectedTemplateName(), "mail--standard");
    EXPECT_FALSE(dialog.RenameButton->isEnabled());
    EXPECT_FALSE(dialog.DeleteButton->isEnabled());
    EXPECT_FALSE(dialog.TemplateNameEdit->isEnabled());
    // The kind box by keyboard.
    dialog.KindCombo->setFocus();
    QTest::keyClick(dialog.KindCombo, Qt::Key_Down);
    EXPECT_EQ(dialog.Manager().Kind(), TBrimvaleReportKind::prkCalendar);
    EXPECT_EQ(dialog.HeaderSubtitle->text(), QStringLiteral("Kalender gestalten, ansehen, als PDF speichern oder drucken"));
    EXPECT_EQ(dialog.TemplateList->count(), 1);

    // Remove asks through the dialog's prompt; Close closes with the close result.
    dialog.KindCombo->setCurrentIndex(0);
    // Changing the kind selects the standard report, which cannot be removed. Row 0 is the renamed
    // report.
    dialog.TemplateList->setCurrentRow(0);
    std::string asked;
    dialog.ConfirmPrompt = [&asked](const std::string& ATitle, const std::string& AText) {
        asked = ATitle + "|" + AText;
        return true;
    };
    dialog.DeleteButton->setFocus();
    QTest::keyClick(dialog.DeleteButton, Qt::Key_Return);
    EXPECT_EQ(asked, "Bericht löschen|Möchten Sie die Berichtsvorlage \"kurzfassung\" wirklich löschen?");
    EXPECT_EQ(dialog.TemplateList->count(), 1);
    dialog.CloseButton->setFocus();
    QTest::keyClick(dialog.CloseButton, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    // The Close button ends the dialog as rejected; no accepted result exists for a caller to act
    // on here.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ReportManagerWindow, AStoreErrorGoesToTheErrorPromptWithTheListUnchanged)
{
    std::vector<std::string> calls;
    TVelReportManagerDialog dialog(nullptr, std::make_unique<TRecordingReportDesigner>(calls));
    std::vector<std::string> errors;
    dialog.ErrorPrompt = [&errors](const std::string& ATitle, const std::string& AText) { errors.push_back(ATitle + "|" + AText); };
    dialog.Configure(FFolder, TBrimvaleReportKind::prkMail, nullptr);
    dialog.NewButton->click();
    dialog.TemplateNameEdit->setText(QString(300, QLatin1Char('y')));
    // setText emits textChanged but not textEdited. One typed key adds the signal that a user's
    // edit would give and makes the name 301 characters long.
    QTest::keyClicks(dialog.TemplateNameEdit, "y");
    dialog.RenameButton->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(0, 7), "Fehler|");
    ASSERT_EQ(dialog.TemplateList->count(), 2);
    EXPECT_EQ(dialog.TemplateList->item(0)->text(), QStringLiteral("eigener bericht"));
    // Row 0 is the new report, so the failed renaming left the selection on it too.
    EXPECT_EQ(dialog.TemplateList->currentRow(), 0);
}

// The dialog with the report designer control: the note's standard report in the
// designer, exported as PDF, shown in the designer's preview; the designer's window layout
// is written beside the report folder when the dialog goes.
TEST_F(ReportManagerWindow, PdfExportOfTheNoteWritesAFileQpdfAcceptsWithTheSubjectInIt)
{
    const fs::path layouts = fs::path(FFolder).parent_path() / "Layouts";
    {
        // The dialog lives in an inner block, so that it is destroyed before the layout files are
        // checked at the end.
        TVelReportManagerDialog dialog;
        dialog.Configure(FFolder, TBrimvaleReportKind::prkNote, ReportManagerNoteSource());
        // Designer() gives the interface. The cast reaches the real control behind it and shows
        // that the default constructor did not pick some other host.
        auto* designer = dynamic_cast<TVelReportDesignerControl*>(&dialog.Designer());
        ASSERT_NE(designer, nullptr);
        velReport::TvelReportDesigner* control = designer->Control();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->objectName(), QStringLiteral("ReportDesigner"));
        EXPECT_EQ(control->LayoutProfile(), "brimvale-report-designer");
        EXPECT_TRUE(control->UseHostStyle());
        EXPECT_TRUE(dialog.Splitter->isAncestorOf(control));
        dialog.show();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&dialog));
        // The designer's window is checked after the dialog is exposed, and the checks that follow
        // dereference its report.
        ASSERT_TRUE(control->IsDesignerCreated());
        ASSERT_NE(control->Report(), nullptr);
        EXPECT_TRUE(control->Report()->HasDataSource("Brimvale"));

        // The output folder lies in the profile folder beside Reports, so the fixture removes it
        // with everything else.
        const std::string pdf = (fs::path(FFolder).parent_path() / "ausgabe" / "Notiz.pdf").string();
        fs::create_directories(fs::path(pdf).parent_path());
        std::string proposed;
        dialog.PdfFileChooser = [&](const std::string& AProposed) {
            proposed = AProposed;
            return pdf;
        };
        std::vector<std::string> errors;
        dialog.ErrorPrompt = [&errors](const std::string&, const std::string& AText) { errors.push_back(AText); };
        ASSERT_TRUE(dialog.ExportPdfButton->isEnabled());
        dialog.ExportPdfButton->click();
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(proposed, "Notiz.pdf");
        ASSERT_TRUE(fs::exists(pdf));
        // qpdf exits with 0 if it finds neither errors nor warnings, so a file that merely needs
        // repair fails as well.
        const TReportManagerToolRun check = ReportManagerRunTool("qpdf --check '" + pdf + "'");
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        // The final hyphen sends the text to standard output, where the helper collects it. UTF-8
        // is requested so that the ü matches the bytes of the literal below.
        const TReportManagerToolRun text = ReportManagerRunTool("pdftotext -enc UTF-8 '" + pdf + "' -");
        EXPECT_EQ(text.ExitCode, 0);
        EXPECT_NE(text.Output.find("Berichtsvorlagen prüfen"), std::string::npos) << text.Output;

        // "Vorschau" brings the designer's preview panel forward.
        dialog.PreviewButton->click();
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
        EXPECT_TRUE(control->DesignerFrame()->IsPreviewActive());
        // No layout file exists while the dialog is alive. Together with the checks after the
        // block this ties the writing to the dialog's end.
        EXPECT_FALSE(fs::exists(layouts / "brimvale-report-designer.json"));
    }
    EXPECT_TRUE(fs::exists(layouts / "brimvale-report-designer.json"));
    EXPECT_TRUE(fs::exists(layouts / "brimvale-report-designer.toolbars.v3.json"));
}

// With the real designer between them, Tab still walks from the template pane through the
// designer's controls to the bottom bar and round to the kind box.
TEST_F(ReportManagerWindow, TabLeadsThroughTheDesignerToTheBottomBar)
{
    TVelReportManagerDialog dialog;
    dialog.Configure(FFolder, TBrimvaleReportKind::prkMail, ReportManagerNoteSource());
    dialog.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(&dialog));
    // The walk starts at Duplizieren because the standard report is selected, which leaves the
    // rename and delete buttons disabled and out of the Tab order.
    dialog.DuplicateButton->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), dialog.DuplicateButton);
    // A cast to a reference throws std::bad_cast on a wrong type, so no null check is needed.
    QWidget* designer = dynamic_cast<TVelReportDesignerControl&>(dialog.Designer()).Control();
    bool throughDesigner = false;
    std::vector<QWidget*> reached;
    // The limit of 400 steps ends the loop if the focus gets caught inside the designer. The kind
    // box would then be missing from the list and the comparison would fail.
    for (int i = 0; i < 400 && QApplication::focusWidget() != dialog.KindCombo; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        throughDesigner = throughDesigner || designer->isAncestorOf(focus);
        // Stops inside the designer are just noted as having happened. The expected list thus
        // holds however many controls the designer has.
        if (!designer->isAncestorOf(focus))
            reached.push_back(focus);
    }
    EXPECT_TRUE(throughDesigner);
    EXPECT_EQ(reached, (std::vector<QWidget*> { dialog.SaveButton, dialog.PreviewButton, dialog.PrintButton, dialog.ExportPdfButton,
                           dialog.CloseButton, dialog.KindCombo }));
}

// The program's language reaches the embedded designer: its dialogs (here the formula
// editor of the template in the designer) speak English in the English program.
TEST_F(ReportManagerWindow, InTheEnglishProgramTheDesignersDialogsAreEnglish)
{
    struct TCase {
        const char* Tag;
        const char* Title;
        const char* Cancel;
    };
    // "Betreff" is the same in both titles because the test passes it in as the name to edit. The
    // words around it come from the catalogue.
    const TCase cases[] = { { "de", "Formel-Assistent – Betreff", "Abbrechen" }, { "en", "Formula assistant – Betreff", "Cancel" } };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Tag);
        // The language is set before the dialog is built, so the embedded designer is created
        // under it.
        InitializeLocalization("Languages", item.Tag);
        TVelReportManagerDialog dialog;
        dialog.Configure(FFolder, TBrimvaleReportKind::prkMail, ReportManagerNoteSource());
        velReport::TvelReportDesigner* control = dynamic_cast<TVelReportDesignerControl&>(dialog.Designer()).Control();
        ASSERT_NE(control->Report(), nullptr);
        bool done = false;
        // Edit returns while the form is still open and reports the end through the callback,
        // which lets the test read the texts and press the button.
        velReport::TvrFormulaForm* form
            = velReport::TvrFormulaForm::Edit(control->Report(), "Betreff", "", [&done](bool, const std::string&) { done = true; });
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle().toStdString(), item.Title);
        EXPECT_EQ(form->CancelButton()->text().toStdString(), item.Cancel);
        form->CancelButton()->click();
        // Cancelling must also call the callback, since a caller would otherwise wait for an
        // answer that does not come.
        EXPECT_TRUE(done);
    }
    // The language is global state, so it is taken down before other tests run.
    FinalizeLocalization();
    // No catalogue left behind for the designer to read.
    EXPECT_EQ(velReport::TvrDialogForm::Catalog(), nullptr);
}

TEST_F(ReportManagerWindow, TheMainWindowsDialogIsMadeOnceAndLivesInTheProfilesReportFolder)
{
    // The last part of the profile's path is replaced by Reports, so the reports lie beside the
    // database file.
    EXPECT_EQ(ReportManagerFolder("/home/anna/.local/share/Velmora/profile.db"), "/home/anna/.local/share/Velmora/Reports");
    QWidget owner;
    TVelReportManagerDialog* first = ReportManagerDialog(&owner);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), &owner);
    // The second call hands back the existing dialog, so its state survives between two openings.
    EXPECT_EQ(ReportManagerDialog(&owner), first);
    // The release comes while the owner still lives. As the Qt parent the owner would delete the
    // dialog in its own destructor.
    ReleaseReportManagerDialog();
    TVelReportManagerDialog* second = ReportManagerDialog(&owner);
    // Just a valid pointer is required, not a different address, because the allocator may reuse
    // the memory of the released dialog.
    EXPECT_NE(second, nullptr);
    ReleaseReportManagerDialog();
}
