// The terms-of-use dialog: the Markdown of the legal documents, the page of each document in
// both modes, the refused closes while acceptance is required, the acceptance record, the
// tabs and outside links, and the start's acceptance run through the main window.

#include "UI/Shell/LegalDialog.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "../ViewsTestSupport.h"
#include "Application/Legal/LegalDocuments.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace Velmora;
using namespace Velmora::UI;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

// Each case compares the whole HTML string, so a stray blank or line break between two blocks
// fails it too. The case name is streamed because the loop continues after a mismatch and several
// cases can fail in one run.
TEST(LegalMarkdown, TheSubsetOfTheLegalDocumentsBecomesHtml)
{
    struct TCase {
        const char* Name;
        const char* Markdown;
        const char* Html;
    };
    // LF, CRLF and a lone CR all end a line, and the lines of one paragraph are joined by a single
    // blank. A heading mark counts only in the first column: " #kein Titel" loses its blank and
    // stays a paragraph. A list, a rule or a heading ends the paragraph above it without an empty
    // line, while an indented line continues the list item before it.
    const TCase cases[] = {
        {"two paragraphs", "Erster Absatz.\n\nZweiter Absatz.", "<p>Erster Absatz.</p><p>Zweiter Absatz.</p>"},
        {"lines joined by a blank", "Eine Zeile\n  und die nächste\r\nund CR\rallein", "<p>Eine Zeile und die nächste und CR allein</p>"},
        {"headings", "# Titel\n## Teil\n### Punkt\n #kein Titel", "<h1>Titel</h1><h2>Teil</h2><h3>Punkt</h3><p>#kein Titel</p>"},
        {"ordered then unordered", "1. Eins\n2. Zwei\n- Punkt\n- Punkt 2",
            "<ol><li>Eins</li><li>Zwei</li></ol><ul><li>Punkt</li><li>Punkt 2</li></ul>"},
        {"continuation lines", "- Erster Punkt\n  geht weiter\n\tund weiter\nDanach ein Absatz",
            "<ul><li>Erster Punkt geht weiter und weiter</li></ul><p>Danach ein Absatz</p>"},
        {"a paragraph then a list", "Vorweg:\n1. Eins", "<p>Vorweg:</p><ol><li>Eins</li></ol>"},
        {"rule", "Oben\n---\nUnten", "<p>Oben</p><hr><p>Unten</p>"},
        {"two bold runs", "**Erstens** und **zweitens**", "<p><strong>Erstens</strong> und <strong>zweitens</strong></p>"},
        {"markup shown as text", "a < b & \"c\" > d", "<p>a &lt; b &amp; &quot;c&quot; &gt; d</p>"},
        {"a link takes the full stop", "Siehe https://velmora.example/agb.", "<p>Siehe <a href=\"https://velmora.example/agb.\">https://velmora.example/agb.</a></p>"},
        {"a link ends before <", "https://a.example<b>", "<p><a href=\"https://a.example\">https://a.example</a>&lt;b&gt;</p>"},
        {"bare https:// is no link", "nur https:// hier", "<p>nur https:// hier</p>"},
    };
    for (const TCase& item : cases)
        EXPECT_EQ(LegalMarkdownToHtml(item.Markdown), item.Html) << item.Name;
}

// The program folder of a test: the two documents in German and English and their versions.
class LegalDialogTest : public ::testing::Test {
protected:
    // The widget application comes first, because the tests create widgets. The German texts of
    // buttons and pages need the language set here, before a dialog exists.
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        InitializeLocalization("Languages", "de");
        const std::filesystem::path assets = std::filesystem::path(FProgram.Path()) / "Assets/Rechtliches/Velmora";
        std::filesystem::create_directories(assets / "de");
        std::filesystem::create_directories(assets / "en");
        // The versions are keyed by the German document names for both languages. The placeholder
        // "firma" fills {{firma}} in the text, so the licence page reads "Anbieter ist Velmora
        // GmbH."
        Peers::WriteFile((assets / "version.json").string(),
            R"({"documents":{"lizenzbedingungen":{"version":"2026-01"},"agb":{"version":"2026-02"}},"placeholders":{"firma":"Velmora GmbH"}})");
        Peers::WriteFile((assets / "de/lizenzbedingungen.md").string(),
            "# Lizenz- und Nutzungsbedingungen\n\nAnbieter ist {{firma}}.\n\n1. Nutzung\n2. **Haftung**\n\nKontakt: https://velmora.example/kontakt\n");
        Peers::WriteFile((assets / "de/agb.md").string(), "# AGB\n\n- Preise\n- Zahlung\n");
        // The English files carry English names, so finding a document takes a file name for each
        // language and not just another folder.
        Peers::WriteFile((assets / "en/license-terms.md").string(), "# Licence terms\n");
        Peers::WriteFile((assets / "en/terms-of-sale.md").string(), "# Terms of sale\n");
        FPlaces = {FProgram.Path(), FProgram.Path(), FData.Path()};
    }
    // The language outlives a single test, so the one that switches to English would otherwise
    // leave it set for the tests after it.
    void TearDown() override { InitializeLocalization("Languages", "de"); }

    // Runs the dialog's Execute, pressing the given button once it is up.
    bool ExecuteAndPress(TVelmoraLegalDialog& ADialog, bool ARequired, QPushButton* (TVelmoraLegalDialog::*AButton)() const)
    {
        // Execute blocks until the dialog ends, so the click has to be queued before the call; the
        // timer fires inside the dialog's own event loop. The button is looked up at that moment,
        // through the member pointer, and not when the timer is set.
        QTimer::singleShot(0, &ADialog, [&ADialog, AButton] { (ADialog.*AButton)()->click(); });
        return ADialog.Execute(ARequired, Application::vldLicenseTerms);
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own folders and
    // an acceptance recorded by one test is not seen by the next.
    Peers::TTempFolder FProgram;
    Peers::TTempFolder FData;
    Application::TLegalDocumentPlaces FPlaces;
};

TEST_F(LegalDialogTest, EachDocumentsPageInBothModesReadsAsExpected)
{
    const std::string expected = std::string(VELMORA_TEST_DATA_DIR) + "/Shell/legal/";
    // Two documents in two modes make four pages, each with its own file of expected HTML.
    const struct {
        bool Required;
        Application::TVelmoraLegalDocument Document;
        const char* File;
    } pages[] = {
        {true, Application::vldLicenseTerms, "licence-acceptance.html"},
        {false, Application::vldLicenseTerms, "licence-readonly.html"},
        {true, Application::vldTermsOfSale, "sales-acceptance.html"},
        {false, Application::vldTermsOfSale, "sales-readonly.html"},
    };
    for (const auto& page : pages) {
        // The page is built without a dialog from the versions and texts that SetUp writes. A
        // change to those texts, or to the page's markup, therefore needs the expected files
        // changed with it.
        const std::string html = LegalPageHtml(page.Required, page.Document, Application::LegalDocumentVersions(FPlaces),
            Application::LoadLegalDocument(FPlaces, page.Document, "de"));
        EXPECT_EQ(html, Peers::ReadFile(expected + page.File)) << page.File;
    }
}

TEST_F(LegalDialogTest, WithAcceptanceRequiredOnlyTheTwoButtonsCloseAndAcceptingIsRecorded)
{
    // Without a record acceptance is required. Checking this first gives the check after the
    // dialog its meaning: the answer has changed from true to false.
    ASSERT_TRUE(Application::IsLegalAcceptanceRequired(FPlaces));
    TVelmoraLegalDialog dialog;
    dialog.SetDocumentPlaces(FPlaces);
    bool closeRefused = false, escapeRefused = false;
    // The checks run while Execute is blocking. The two refusals are kept in variables and tested
    // after it returns.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(dialog.AcceptButton()->text(), QStringLiteral("Akzeptieren"));
        EXPECT_EQ(dialog.DeclineButton()->text(), QStringLiteral("Ablehnen"));
        EXPECT_TRUE(dialog.DeclineButton()->isVisible());
        // QWidget::close returns false when the close event is ignored; the visibility check adds
        // that the dialog was not hidden either.
        closeRefused = !dialog.close() && dialog.isVisible();
        // QDialog turns Escape into reject, which hides the dialog without a close event. Refusing
        // the close event alone would not stop it, so the key is tested separately.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        escapeRefused = dialog.isVisible();
        // This click has to come last: it ends the dialog, and with the other ways out refused
        // Execute would not return without it.
        dialog.AcceptButton()->click();
    });
    EXPECT_TRUE(dialog.Execute(true, Application::vldLicenseTerms));
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(escapeRefused);
    EXPECT_FALSE(Application::IsLegalAcceptanceRequired(FPlaces)) << "the acceptance is on record";
    const std::string record = Peers::ReadFile(Application::LegalAcceptanceIniPath(FPlaces));
    EXPECT_NE(record.find("de"), std::string::npos) << record;
}

TEST_F(LegalDialogTest, DecliningRecordsNothingAndReadingOnlyOffersTheCloseBox)
{
    TVelmoraLegalDialog dialog;
    dialog.SetDocumentPlaces(FPlaces);
    // The same dialog is executed three times in this test, so each Execute has to set up buttons,
    // window flags and result anew for its mode.
    EXPECT_FALSE(ExecuteAndPress(dialog, true, &TVelmoraLegalDialog::DeclineButton));
    EXPECT_TRUE(Application::IsLegalAcceptanceRequired(FPlaces));
    EXPECT_FALSE(std::filesystem::exists(Application::LegalAcceptanceIniPath(FPlaces)));

    bool closed = false;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(dialog.AcceptButton()->text(), QStringLiteral("Schließen"));
        EXPECT_FALSE(dialog.DeclineButton()->isVisible());
        // The line names the versions of both documents, whichever of them is shown.
        EXPECT_NE(dialog.PageHtml().find("Gültige Fassung: lizenzbedingungen=2026-01 · agb=2026-02"), std::string::npos);
        closed = dialog.close();
    });
    EXPECT_FALSE(dialog.Execute(false, Application::vldLicenseTerms));
    EXPECT_TRUE(closed);
    // When only reading, the "Schließen" button also makes Execute return true, while the close
    // box gives false. A true result therefore means acceptance only if acceptance was required.
    EXPECT_TRUE(ExecuteAndPress(dialog, false, &TVelmoraLegalDialog::AcceptButton));
    EXPECT_TRUE(Application::IsLegalAcceptanceRequired(FPlaces)) << "reading records nothing";
}

TEST_F(LegalDialogTest, TabsReplaceThePageAndOutsideLinksGoToTheDesktop)
{
    TVelmoraLegalDialog dialog;
    dialog.SetDocumentPlaces(FPlaces);
    std::vector<std::string> opened;
    // The hook takes the place of the desktop, so no browser or mail program starts and the
    // targets can be compared.
    dialog.FOpenExternal = [&opened](const std::string& ATarget) { opened.push_back(ATarget); };
    dialog.ShowDocument(Application::vldLicenseTerms);
    EXPECT_NE(dialog.PageHtml().find("Anbieter ist Velmora GmbH."), std::string::npos);
    // Link targets are matched without regard to case or surrounding blanks: " LEGAL:AGB " selects
    // the same tab as "legal:agb".
    dialog.LinkClicked(" LEGAL:AGB ");
    EXPECT_EQ(dialog.CurrentDocument(), Application::vldLicenseTerms) << "switched after the click, not within it";
    // The switch waits in the event queue. Without this call the dialog would still show the old
    // document in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.CurrentDocument(), Application::vldTermsOfSale);
    EXPECT_NE(dialog.PageHtml().find("<span>AGB</span>"), std::string::npos);
    EXPECT_NE(dialog.PageHtml().find("<li>Zahlung</li>"), std::string::npos);
    dialog.LinkClicked("legal:lizenzbedingungen");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.CurrentDocument(), Application::vldLicenseTerms);
    // Of these five targets only the https and the mailto address reach the hook. Plain http, file
    // and javascript targets are dropped without a call.
    for (const char* target : {"https://velmora.example/kontakt", "mailto:recht@velmora.example", "javascript:alert(1)", "file:///etc/passwd", "http://velmora.example"})
        dialog.LinkClicked(target);
    EXPECT_EQ(opened, (std::vector<std::string> {"https://velmora.example/kontakt", "mailto:recht@velmora.example"}));
}

TEST_F(LegalDialogTest, TheEnglishProgramShowsTheEnglishDocument)
{
    // The language is set before the dialog is created and the document shown; the heading
    // expected below occurs only in the English file.
    InitializeLocalization("Languages", "en");
    TVelmoraLegalDialog dialog;
    dialog.SetDocumentPlaces(FPlaces);
    dialog.ShowDocument(Application::vldTermsOfSale);
    EXPECT_NE(dialog.PageHtml().find("<h1>Terms of sale</h1>"), std::string::npos);
}

}
