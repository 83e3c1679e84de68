// The designer frame's file, store and base-report commands: where "Speichern" writes, the
// discard question, the dialogs, base reports and embedded fonts, with their messages.

#include "DesignerFrameTestSupport.h"

#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Objects/Model.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace velReport;
using namespace velReport::FrameTesting;

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so the searches
// in the tests fail instead of reading something stale.
std::string FileTextOf(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Helpers on top of the shared fixture. A test pushes a path into Answers before a command that
// opens a file dialog, and reads Requests to see what the dialog was asked for. With nothing
// pushed, the dialog counts as cancelled.
class DesignerFrameFiles : public DesignerFrameTest {
protected:
    // A report file of its own title.
    std::string WriteReport(const std::string& AName, const std::string& ATitle)
    {
        // The report is built and saved through the storage alone, so the frame's current report,
        // file name and modified mark stay as they were.
        auto report = TvrReport::CreateDefault();
        report->SetTitle(ATitle);
        const std::string fileName = Path(AName);
        TvrReportStorage::SaveToFile(*report, fileName);
        return fileName;
    }
    // Appends "+" to the title so that later checks can recognise the changed report in a file or
    // the status line, as with "B+", and sets the modified mark that makes a command ask before
    // discarding.
    void Change()
    {
        Frame->Report()->SetTitle(Frame->Report()->Title() + "+");
        Frame->SetModified(true);
    }
    // Clicks a button of the open discard question. The failing ASSERT leaves only this helper,
    // not the calling test.
    void Answer(QMessageBox::StandardButton AButton)
    {
        QMessageBox* box = Frame->DiscardQuestion();
        ASSERT_NE(box, nullptr);
        box->button(AButton)->click();
        // No event loop runs between the steps of a test, so deferred deletions are carried out
        // here; otherwise the answered box could linger into the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(DesignerFrameFiles, SavingAReportOpenedFromAFileNeverOverwritesTheStoredReportLoadedBefore)
{
    Start();
    Frame->Report()->SetTitle("A");
    Frame->SaveToStore("A");
    // A copy of the stored text, taken before anything else happens, so the check at the end
    // notices any change to the entry.
    const std::string storedA = Store->Reports.at("A");
    Frame->LoadFromStore("A");
    EXPECT_EQ(LastLog(), "Geladen: A");
    EXPECT_EQ(Frame->StoreName(), "A");

    const std::string fileB = WriteReport("B.vrp", "B");
    Answers.push_back(fileB);
    Frame->OpenCommand();
    EXPECT_EQ(Frame->Report()->Title(), "B");
    // Opening a file has to drop the store name. If "A" stayed set, the following save could go to
    // the store and replace report A with the content of B.
    EXPECT_EQ(Frame->StoreName(), "");
    Change();
    Frame->SaveCommand();
    EXPECT_EQ(Frame->ErrorBox(), nullptr);
    EXPECT_EQ(LastLog(), "Gespeichert: " + fileB);
    // The quotes belong to the search text: it matches the complete title B+ as a JSON string, not
    // a longer title that merely contains it.
    EXPECT_NE(FileTextOf(fileB).find("\"B+\""), std::string::npos) << "B.vrp is written";
    EXPECT_EQ(Store->Reports.at("A"), storedA) << "the stored report A is unchanged";
    // One entry also rules out that the save added B to the store under another name.
    EXPECT_EQ(Store->Reports.size(), 1u);
}

TEST_F(DesignerFrameFiles, NewAsksBeforeDiscardingChangesAndNoKeepsEverything)
{
    Start();
    Change();
    // The pointer identifies the report object itself; after "No" the frame must still hold this
    // one, not an equal copy.
    TvrReport* before = Frame->Report();
    Frame->NewCommand();
    QMessageBox* box = Frame->DiscardQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Der Bericht hat ungespeicherte Änderungen. Verwerfen?");
    // "No" is the default button, so pressing Enter keeps the changes.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    // The question does not block: NewCommand returns while the box is still open, and the report
    // is replaced only once the answer arrives. That is what lets the test look at the box and
    // click it.
    EXPECT_EQ(Frame->Report(), before) << "the call returns before the answer";
    Answer(QMessageBox::No);
    EXPECT_EQ(Frame->Report(), before);
    EXPECT_TRUE(Frame->Modified());

    Frame->NewCommand();
    Answer(QMessageBox::Yes);
    EXPECT_NE(Frame->Report(), before);
    EXPECT_FALSE(Frame->Modified());
    EXPECT_EQ(Frame->Report()->PageCount(), 1);
    EXPECT_TRUE(HasLogStartingWith("Neuer Bericht angelegt (Id {"));
    // The prefix checked above ends in "{" while this line adds only the id, so the id carries its
    // own braces.
    EXPECT_EQ(LastLog(), "Neuer Bericht angelegt (Id " + Frame->Report()->Id() + ").");
}

TEST_F(DesignerFrameFiles, ACancelledOpenDialogAsksNothing)
{
    Start();
    Change();
    // Nothing was pushed into Answers, so the dialog returns no file. Although the report has
    // changes, no question appears: the path is asked for first, and discarding matters only once
    // there is a file to load.
    Frame->OpenCommand();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Kind, dfkOpen);
    EXPECT_EQ(Requests[0].Filter, "velReport-Berichte (*.vrp)|*.vrp|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(Requests[0].DefaultExtension, "vrp");
    EXPECT_EQ(Frame->DiscardQuestion(), nullptr);
}

TEST_F(DesignerFrameFiles, ABrokenFileKeepsTheReportAndIsLogged)
{
    Start();
    TvrReport* before = Frame->Report();
    // Well-formed JSON with a foreign format name, so the failure comes from the content and not
    // from the syntax.
    std::ofstream(Path("kaputt.vrp")) << "{\"format\": \"etwas anderes\"}";
    Answers.push_back(Path("kaputt.vrp"));
    Frame->OpenCommand();
    // The old report is given up only after the new one has been read, so a failure leaves the
    // same object in place.
    EXPECT_EQ(Frame->Report(), before);
    EXPECT_TRUE(HasLogStartingWith("Öffnen fehlgeschlagen: ")) << LastLog();
    // The command turns the error into a log line for the user, whereas the direct call passes it
    // on to its caller.
    EXPECT_THROW(Frame->LoadFromFile(Path("kaputt.vrp")), std::exception) << "the host's call raises";
}

TEST_F(DesignerFrameFiles, SaveWithoutANameOpensTheSaveDialogAndTheStatusShowsTheNewName)
{
    Start();
    Change();
    Answers.push_back(Path("neu.vrp"));
    Frame->SaveCommand();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Kind, dfkSave);
    EXPECT_TRUE(Requests[0].Save);
    EXPECT_EQ(Requests[0].Filter, "velReport-Berichte (*.vrp)|*.vrp");
    // The status shows the bare file name without its folder, and no " *", because saving cleared
    // the modified mark.
    EXPECT_EQ(Status(), "neu.vrp  \u00B7  Neuer Bericht+  \u00B7  Zoom 100 %");
    EXPECT_EQ(LastLog(), "Gespeichert: " + Path("neu.vrp"));
    EXPECT_TRUE(std::filesystem::exists(Path("neu.vrp")));
    Frame->SaveCommand();
    // The count is still one: the second save reuses the name chosen in the first.
    EXPECT_EQ(Requests.size(), 1u) << "with a file name no dialog";
}

TEST_F(DesignerFrameFiles, ASaveErrorShowsInAMessageBoxAndReachesTheHostsCaller)
{
    Start();
    // A plain file stands where the path needs a folder. Saving below it fails whatever rights the
    // user running the test has, which removing write permission would not ensure for root.
    std::ofstream(Path("datei")) << "x";
    const std::string blocked = Path("datei") + "/bericht.vrp";
    Answers.push_back(blocked);
    Frame->SaveAsCommand();
    // The command returns with the message box still open, so it can be read and then closed here.
    ASSERT_NE(Frame->ErrorBox(), nullptr);
    EXPECT_FALSE(Frame->ErrorBox()->text().isEmpty());
    Frame->ErrorBox()->close();
    EXPECT_THROW(Frame->SaveToFile(blocked), std::exception);
}

TEST_F(DesignerFrameFiles, TheStoreNeedsAStoreAndNamesAStoredReport)
{
    Start();
    // The exception is caught by hand because the exact message matters; ADD_FAILURE covers the
    // case that nothing is thrown.
    try {
        Frame->LoadFromStore("fehlt");
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& AError) {
        EXPECT_EQ(std::string(AError.what()), "Bericht \"fehlt\" ist nicht gespeichert.");
    }
    // The store is set on the storage class, not on the frame, so removing it takes effect for the
    // running frame at once. The missing store is then reported in place of a missing report.
    TvrReportStorage::SetStore(nullptr);
    try {
        Frame->LoadFromStore("A");
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& AError) {
        EXPECT_EQ(std::string(AError.what()), "Es ist keine Berichtsablage gesetzt.");
    }
}

TEST_F(DesignerFrameFiles, ReportsFromABaseAreDerivedRefreshedAndDetachedWithTheirMessages)
{
    Start();
    // Without a base both calls only log a line and raise nothing.
    Frame->RefreshFromBase();
    EXPECT_EQ(LastLog(), "Dieser Bericht hat keinen Basisbericht.");
    Frame->DetachFromBase();
    EXPECT_EQ(LastLog(), "Dieser Bericht hat keinen Basisbericht.");

    const std::string base = WriteReport("Basis.vrp", "Basis");
    // Gives the frame a store name which the derived report must not inherit; otherwise its first
    // save would replace "Vorher".
    Frame->SaveToStore("Vorher");
    Answers.push_back(base);
    Frame->NewFromBaseCommand();
    EXPECT_EQ(Frame->Report()->Title(), "Neuer Bericht (aus Basis)");
    EXPECT_EQ(LastLog(), "Neuer Bericht aus Basisbericht " + base + ". Geerbte Elemente sind mit \u21E7 markiert.");
    EXPECT_TRUE(Frame->Modified());
    EXPECT_EQ(Frame->StoreName(), "") << "a derived report is not the stored one";

    // While a store is set the model reads base reports from it, by the name the derived
    // report holds.
    Store->Reports[Frame->Report()->BaseFile] = FileTextOf(base);
    // A changed report keeps its mark; a saved one gets none.
    Frame->SaveToStore("Abgeleitet");
    Change();
    // Proves that there is an undo step before the refresh; without it the later check for an
    // empty history would say nothing.
    ASSERT_TRUE(Frame->CanUndo());
    Frame->RefreshBaseCommand();
    EXPECT_EQ(LastLog(), "Vom Basisbericht aktualisiert: Basis.vrp");
    EXPECT_TRUE(Frame->Modified());
    EXPECT_NE(Status().find(" *"), std::string::npos);
    EXPECT_EQ(Frame->StoreName(), "Abgeleitet");
    EXPECT_FALSE(Frame->CanUndo()) << "the history starts again";
    // The frame still has the store name "Abgeleitet", so this saves without a dialog and clears
    // the mark. The refresh that follows must not set it again.
    Frame->SaveCommand();
    Frame->RefreshFromBase();
    EXPECT_FALSE(Frame->Modified());
    EXPECT_EQ(Status().find(" *"), std::string::npos);

    // With its entry gone the base can no longer be read, so the refresh fails and is logged.
    // Detaching still works afterwards, because the report already holds its inherited elements
    // and needs no access to the base.
    Store->Reports.erase(Frame->Report()->BaseFile);
    Frame->RefreshBaseCommand();
    EXPECT_TRUE(HasLogStartingWith("Aktualisieren fehlgeschlagen: ")) << LastLog();
    Frame->DetachFromBase();
    EXPECT_EQ(LastLog(), "Vom Basisbericht gelöst: Basis.vrp. Alle Elemente gehören jetzt diesem Bericht.");
    EXPECT_TRUE(Frame->Report()->BaseFile.empty());
    EXPECT_TRUE(Frame->Modified());

    Answers.push_back(Path("fehlt.vrp"));
    Frame->NewFromBaseCommand();
    // Detaching left the report modified, so the discard question comes first. The missing base is
    // reported only after "Yes".
    Answer(QMessageBox::Yes);
    EXPECT_TRUE(HasLogStartingWith("Basisbericht nicht lesbar: ")) << LastLog();
}

TEST_F(DesignerFrameFiles, EmbeddedFontsAreReportedInWholeKilobytesAndReplacedByFileName)
{
    const std::string fonts = Path("fonts");
    // The script writes two fonts with the same file name in different folders and with different
    // family names. Its error output is dropped, since a failure only skips the test.
    const std::string command =
        "/usr/bin/python3 " + std::string(VELMORA_TEST_DATA_DIR) + "/Designer/data/designer_fonts.py " + fonts + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "python3-fonttools could not write the fonts";
    Start();
    // The size is chosen to show the rounding: 2047 / 1024 is just under 2, and the message must
    // say 1 KB. A font of another size would make that check meaningless.
    ASSERT_EQ(std::filesystem::file_size(fonts + "/alpha/Gleich.ttf"), 2047u);
    Answers.push_back(fonts + "/alpha/Gleich.ttf");
    Frame->EmbedFontCommand();
    ASSERT_EQ(Requests.back().Kind, dfkFont);
    EXPECT_EQ(Requests.back().Filter, "Schriftdateien (*.ttf;*.otf;*.ttc)|*.ttf;*.otf;*.ttc");
    EXPECT_EQ(LastLog(), "Schrift \"VrFrameAlpha\" (Gleich.ttf, 1 KB) in den Bericht eingebettet.");
    EXPECT_TRUE(Frame->Modified());

    EXPECT_EQ(Frame->EmbedFontFile(fonts + "/beta/Gleich.ttf"), "VrFrameBeta");
    // The count stays at one because the file name identifies an embedded font: the second
    // Gleich.ttf takes the place of the first, although its family differs.
    EXPECT_EQ(Frame->Report()->EmbeddedFontCount(), 1);
    EXPECT_EQ(Frame->Report()->EmbeddedFont(0).Family, "VrFrameBeta");
    // The inspector's list must offer the new family as soon as the font is embedded, without the
    // report being loaded again.
    const std::vector<std::string>& families = Frame->InspectorFrame()->Inspector().FontFamilies;
    EXPECT_NE(std::find(families.begin(), families.end(), "VrFrameBeta"), families.end());

    std::ofstream(Path("keine.ttf")) << "keine Schrift";
    Answers.push_back(Path("keine.ttf"));
    Frame->EmbedFontCommand();
    ASSERT_TRUE(HasLogStartingWith("Schrift nicht eingebettet: ")) << LastLog();
    // The status line carries the same reason as the log, only without the prefix.
    EXPECT_EQ("Schrift nicht eingebettet: " + Status(), LastLog());
}

TEST_F(DesignerFrameFiles, EveryReaderNoteIsLoggedAfterTheLoadedLine)
{
    Start();
    auto report = TvrReport::CreateDefault();
    // The named object is a landmark: its name is searched for in the saved text to find a place
    // inside the band's list of objects.
    report->GetPage(0)->GetBand(0)->AddObject<TvrTextObject>("vorhanden");
    std::string text = TvrReportStorage::SaveToString(*report);
    // An object of a type nobody registered, twice: two notes.
    const std::string known = "\"name\": \"vorhanden\"";
    ASSERT_NE(text.find(known), std::string::npos);
    // Searching backwards from the name finds the opening brace of that object. Inserting there
    // puts the new objects in front of it in the same list, and the trailing comma keeps the JSON
    // valid.
    const size_t object = text.rfind('{', text.find(known));
    text.insert(object, "{\"type\": \"Zauberstab\", \"name\": \"z1\"}, {\"type\": \"Zauberstab\", \"name\": \"z2\"}, ");
    std::ofstream(Path("notiz.vrp")) << text;
    Frame->LoadFromFile(Path("notiz.vrp"));
    const std::vector<std::string> lines = Logged();
    // Checked with ASSERT because the indexes below subtract from an unsigned size, which would
    // wrap around with fewer lines.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Geladen: " + Path("notiz.vrp"));
    EXPECT_EQ(lines[lines.size() - 2].rfind("Hinweis: Objekt \"z1\"", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines[lines.size() - 1].rfind("Hinweis: Objekt \"z2\"", 0), 0u) << lines[lines.size() - 1];
}

TEST_F(DesignerFrameFiles, AReportAttachedBeforeTheStartReachesThePanels)
{
    auto report = TvrReport::CreateDefault();
    report->SetTitle("Vorher angehängt");
    // Ownership moves into the frame on the next line, so the raw pointer is kept for the
    // comparisons.
    TvrReport* early = report.get();
    // Attached before Start, the report must be taken over as it is. Start may not replace it with
    // a new default report, which the missing "Neuer Bericht angelegt" line confirms.
    Frame->AttachReport(std::move(report));
    Start();
    EXPECT_EQ(Frame->Report(), early);
    EXPECT_EQ(Frame->Surface().Report(), early);
    EXPECT_FALSE(HasLogStartingWith("Neuer Bericht angelegt"));
    EXPECT_EQ(Status(), "Unbenannt  \u00B7  Vorher angehängt  \u00B7  Zoom 100 %");
    Change();
    // The undo history must follow the early report too, not only one that was attached after the
    // panels existed.
    EXPECT_TRUE(Frame->CanUndo());
}

TEST(DesignerQtFilter, PairsBecomeQtFiltersWithBlankSeparatedPatterns)
{
    // The input alternates label and pattern, separated by "|", and Qt wants one entry per pair,
    // joined by ";;". A label that already ends in its patterns does not get them twice, while
    // "XML-Rechnungen" has (*.xml) added. A label without a pattern gives no entry, so the result
    // is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"velReport-Berichte (*.vrp)|*.vrp|Alle Dateien (*.*)|*.*", "velReport-Berichte (*.vrp);;Alle Dateien (*.*)"},
        // Qt reads the patterns between the parentheses, separated by blanks.
        {"Schriftdateien (*.ttf;*.otf;*.ttc)|*.ttf;*.otf;*.ttc", "Schriftdateien (*.ttf *.otf *.ttc)"},
        {"XML-Rechnungen|*.xml", "XML-Rechnungen (*.xml)"},
        {"ohne Muster", ""},
        {"", ""},
    };
    for (const auto& [filter, qt] : cases)
        EXPECT_EQ(VrDesignerQtFilter(filter), qt) << filter;
}
