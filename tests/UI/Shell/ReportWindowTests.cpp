// The report window without the main window: it offers the templates of the item's kind
// only, the kind's standard one first (written into the folder when missing, an edited
// one left as it is), shows the chosen template over the item's source, and follows the
// program's language.

#include "UI/Shell/ReportWindow.h"

#include "ProgramRun.h"
#include "../ViewsTestSupport.h"
#include "Application/Reporting/PrintData.h"
#include "Infrastructure/Shell/ReportStore.h"
#include "UI/Views/UiLocalization.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Storage/ReportStorage.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::Application::TBrimvaleReportKind;

// Checks the report window against real template files in a temporary folder. A store writes
// templates there, Configure receives the folder, the item's kind and its data, and the window's
// template names, combo box and shown report are then read back. The second Configure call reuses
// the same window for another kind, whose template does not exist yet. The other test builds a new
// window for each language, because the language is chosen before construction.
TEST(ReportWindow, OffersTheKindsTemplatesStandardFirstAndShowsTheChosenOne)
{
    ViewsTest::EnsureWidgetApplication();
    const std::string folder = ShellTesting::MakeTempFolder("reportwindow") + "/Reports";
    {
        const Infrastructure::TBrimvaleReportStore store(folder);
        // An edited standard template stays; another mail template and a calendar one.
        std::unique_ptr<velReport::TvrReport> edited = Application::CreateStandardReport(TBrimvaleReportKind::prkMail);
        // The changed title marks the file: had Configure written the standard template over it,
        // the title read back below would be another.
        edited->SetTitle("Bearbeitet");
        store.WriteReport("mail--standard", velReport::TvrReportStorage::SaveToString(*edited));
        store.WriteReport("mail--auszug", Application::StandardReportText("mail"));
        // Must not appear in the mail list, which shows that templates are picked by the kind in
        // front of the double hyphen.
        store.WriteReport("calendar--wochenplan", Application::StandardReportText("calendar"));
    }
    Domain::TMailMessage message;
    message.Subject = "Quartalszahlen";
    TVelReportWindow window(nullptr);
    window.Configure(folder, TBrimvaleReportKind::prkMail, Application::CreateMailReportData(message));
    EXPECT_EQ(window.TemplateNames(), (std::vector<std::string> { "mail--standard", "mail--auszug" }));
    ASSERT_EQ(window.TemplateBox()->count(), 2);
    // The box shows captions, not file names: the standard template gets a fixed word, and the
    // others show what follows the double hyphen, so "mail--auszug" becomes "auszug".
    EXPECT_EQ(window.TemplateBox()->itemText(0), QStringLiteral("Standard"));
    EXPECT_EQ(window.TemplateBox()->itemText(1), QStringLiteral("auszug"));
    ASSERT_NE(window.ShownReport(), nullptr);
    EXPECT_EQ(window.ShownReport()->Title(), "Bearbeitet");
    EXPECT_TRUE(window.ShownReport()->HasDataSource("Brimvale"));
    EXPECT_TRUE(window.Preview()->Controller().Status().Print);

    // Changing the index signals at once, so the shown report is already the new one when the call
    // returns.
    window.TemplateBox()->setCurrentIndex(1);
    ASSERT_NE(window.ShownReport(), nullptr);
    // The second template was written from the unedited standard text, so a title of "Bearbeitet"
    // here would mean that the first report is still shown.
    EXPECT_NE(window.ShownReport()->Title(), "Bearbeitet");
    // Each loaded report needs the item's source again; the one given to the first report does not
    // carry over by itself.
    EXPECT_TRUE(window.ShownReport()->HasDataSource("Brimvale"));

    // A kind without a template of its own gets its standard one written.
    window.Configure(folder, TBrimvaleReportKind::prkContact, Application::CreateContactReportData(Domain::TContact {}));
    EXPECT_EQ(window.TemplateNames(), (std::vector<std::string> { "contact--standard" }));
    EXPECT_TRUE(std::filesystem::exists(folder + "/contact--standard.vrp"));
    // The folder is the "Reports" subfolder of the temporary one, so its parent is what has to be
    // removed.
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}

TEST(ReportWindow, ItsTextsFollowTheProgramsLanguage)
{
    ViewsTest::EnsureWidgetApplication();
    const std::string folder = ShellTesting::MakeTempFolder("reportwindow-texts") + "/Reports";
    const std::pair<const char*, const char*> titles[] = { { "de", "Berichte und Drucken" }, { "en", "Reports and printing" } };
    for (const auto& [tag, title] : titles) {
        SCOPED_TRACE(tag);
        // Comes before the window is built, so that texts set in the constructor and texts set by
        // Configure are both in the language under test.
        InitializeLocalization("Languages", tag);
        TVelReportWindow window(nullptr);
        window.Configure(folder, TBrimvaleReportKind::prkNote, Application::CreateNoteReportData(Domain::TNote {}));
        EXPECT_EQ(window.windowTitle().toStdString(), title);
        // The controls are found by object name, so renaming one in the window breaks this test
        // even if its text is right.
        EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("CloseButton"))->text().toStdString(),
            std::string(tag) == "de" ? "Schließen" : "Close");
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("TemplatesLabel"))->text().toStdString(),
            std::string(tag) == "de" ? "Vorlagen:" : "Templates:");
    }
    // Ends the localization the loop left on English, so later tests in this process do not start
    // with it.
    FinalizeLocalization();
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}
