// Writing assistance: the translator address, the phrase table, the spell checker against
// hunspell on the same text (German and English dictionaries), reading aloud through
// espeak-ng in retrieval mode, and the compose window's review commands with their status
// texts; the translator address reaches a stub xdg-open. Last, one message goes through the
// window's commands to the stored draft.

#include "../Shell/ShellStoreFixture.h"
#include "../../Infrastructure/Net/TestPeers.h"

#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "Infrastructure/Assist/WritingAssist.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;
namespace AssistPeers = Velmora::Infrastructure::Testing;

namespace {

TEST(WritingAssistTranslator, AddressTargetAndEncoding)
{
    using Infrastructure::WebTranslatorAddress;
    EXPECT_EQ(WebTranslatorAddress("translate.test", "a+b c", "de"), "https://translate.test/translator#auto/de/a%2Bb%20c");
    const std::vector<std::pair<std::string, std::string>> targets {
        { "de-CH", "de" }, { " EN-gb ", "en" }, { "fr", "fr" }, { "es-MX", "es" }, { "it", "it" }, { "mk", "en" }, { "", "en" },
    };
    for (const auto& [tag, target] : targets)
        EXPECT_EQ(WebTranslatorAddress("t.test", "x", tag), "https://t.test/translator#auto/" + target + "/x") << tag;
    EXPECT_EQ(WebTranslatorAddress("t.test", "Grüße & ~_.-", "de"), "https://t.test/translator#auto/de/Gr%C3%BC%C3%9Fe%20%26%20~_.-");
    // A long text is cut at a whole character, the address under 128 KiB.
    std::string longText;
    for (int i = 0; i < 30000; ++i)
        longText += "ü";
    const std::string address = WebTranslatorAddress("t.test", longText, "de");
    EXPECT_LT(address.size(), 128u * 1024u);
    EXPECT_GT(address.size(), 128u * 1024u - 6u);
    EXPECT_TRUE(address.ends_with("%C3%BC")) << address.substr(address.size() - 10);
    EXPECT_EQ(Infrastructure::ReduceLanguageTag(" de-AT "), "de");
}

TEST(WritingAssistPhrases, TheLanguagesListsEndingsAndCompletions)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases {
        { "Mit freundlichen   ", "de", " Grüßen" },
        { "Mit freundlichen   ", "en", "" },
        { "Thank you", "en-US", " for your message." },
        { "Viele Grüße und VIELEN DANK\r\n", "de-CH", " für Ihre Nachricht." },
        { "ich freue mich", "mk", " auf Ihre Rückmeldung." },
        { "Merci", "fr", " pour votre message." },
        { "Un cordial", "es", " saludo" },
        { "Cordiali", "it", " saluti" },
        { "kind", "en", " regards" },
        { "Hallo", "de", "" },
    };
    for (const auto& [text, tag, completion] : cases)
        EXPECT_EQ(Infrastructure::PredictPhraseCompletion(text, tag), completion) << text << " " << tag;
}

// The misspelt words hunspell -a reports for the text, one line of input.
std::set<std::string> HunspellMisspelt(const std::string& ADictionary, const std::string& AText)
{
    std::string output;
    AssistPeers::RunProgram({ "hunspell", "-d", ADictionary, "-a" }, &output, AText + "\n");
    std::set<std::string> words;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && (line[0] == '&' || line[0] == '#')) {
            std::istringstream parts(line.substr(2));
            std::string word;
            parts >> word;
            words.insert(word);
        }
    return words;
}

TEST(WritingAssistSpelling, FindsWhatHunspellFindsWithUtf16Positions)
{
    if (!AssistPeers::ProgramExists("hunspell"))
        GTEST_SKIP() << "hunspell is not installed";
    Infrastructure::TSpellChecker checker;
    ASSERT_TRUE(checker.IsLanguageSupported("de-DE"));
    ASSERT_TRUE(checker.IsLanguageSupported("en_US"));
    EXPECT_FALSE(checker.IsLanguageSupported("xx-XX"));
    const std::vector<std::pair<std::string, std::string>> texts {
        { "de_DE", "Das ist ein Tesst mit zwei Fehlerrn und einem Haus am Meer." },
        { "en_US", "This sentance has a mistake and anothr one, but the house is fine." },
        // Addresses and links are no words to correct.
        { "de_DE", "Schreib an demo@localhost oder an https://example.test/neue-pfade?x=1 wegen dem Grundrss und Fehlerr hier" },
        { "en_US", "Write to demo@localhost or see https://example.test/new-pathz?x=1 about the floor plam and anothr one" },
    };
    for (const auto& [dictionary, text] : texts) {
        const QString unicode = QString::fromStdString(text);
        std::set<std::string> found;
        for (const Infrastructure::TSpellingFinding& finding : checker.Check(dictionary, unicode.toStdU16String()))
            found.insert(unicode.mid(finding.Start, finding.Length).toStdString());
        EXPECT_EQ(found, HunspellMisspelt(dictionary, text)) << text;
        EXPECT_EQ(found.size(), 2u) << text;
    }
    // After an emoji (two UTF-16 units) the word starts at unit 3; the first suggestion comes along.
    const QString emoji = QString::fromUtf8("😀 Fehlerr");
    const auto findings = checker.Check("de-DE", emoji.toStdU16String());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Start, 3);
    EXPECT_EQ(findings[0].Length, 7);
    EXPECT_FALSE(findings[0].Suggestion.empty());
    EXPECT_TRUE(checker.Check("xx-XX", emoji.toStdU16String()).empty());
}

// A spell checker that has no dictionary at all.
class TAssistNoDictionaries final : public Infrastructure::TSpellChecker {
public:
    bool IsLanguageSupported(const std::string&) override { return false; }
};

class ComposeAssistForm : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Ines";
        account.EmailAddress = "ines@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        context.FAccountRepository->EnsureStandardFolders(account.Id);
        GAssistAccount = account.Id;
    }
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        FForm = std::make_unique<TVelComposeForm>();
        FForm->FRestorePlacementOnShow = false;
        FForm->FInterfaceLanguage = [this] { return FLanguage; };
        FForm->FSystemLanguage = "de-DE";
        FForm->Bind(FContext.get());
        FForm->BeginNew(GAssistAccount);
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
    }
    void TearDown() override
    {
        FForm->Session().ClearDirty();
        FForm.reset();
        Infrastructure::SetSpeechRetrievalForTesting({});
        TShellStoreTest::TearDown();
    }
    void Plain(const QString& AText)
    {
        if (!FForm->PlainTextMode())
            FForm->RibbonButton("PlainTextFormatButton")->Click();
        FForm->BodyEditor()->AssignText(AText);
        FForm->BodyEditor()->SetSelection(0, 0);
    }
    QString Status() const { return FForm->StatusText(); }

    static inline Core::TEntityId GAssistAccount;
    std::unique_ptr<TVelComposeForm> FForm;
    std::string FLanguage = "de";
};

TEST_F(ComposeAssistForm, SpellingAsksPerWordAndAppliesTheAnswersLastFirstAsOneUndoStep)
{
    Plain(QStringLiteral("😀 Fehlerr und Tesst hier"));
    std::vector<std::string> prompts;
    std::vector<std::string> answers;
    bool cancelSecond = false;
    FForm->FPromptText = [&](const std::string& ATitle, const std::string& APrompt, std::string& AValue) {
        EXPECT_EQ(ATitle, "Rechtschreibprüfung");
        prompts.push_back(APrompt + " [" + AValue + "]");
        if (cancelSecond && prompts.size() == 2)
            return false;
        AValue = answers[prompts.size() - 1];
        return true;
    };
    // The first answer cleared, the second confirmed.
    answers = { "", "Test" };
    FForm->SpellingButtonClick();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_TRUE(prompts[0].starts_with("„Fehlerr“ ersetzen (leer lassen zum Überspringen):")) << prompts[0];
    EXPECT_TRUE(prompts[1].starts_with("„Tesst“ ersetzen")) << prompts[1];
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("😀 Fehlerr und Test hier"));
    EXPECT_EQ(Status(), QStringLiteral("1 Korrektur(en) übernommen."));
    EXPECT_TRUE(FForm->Session().DraftDirty());

    // Both confirmed: the word after the emoji is replaced in place, and one undo takes both back.
    Plain(QStringLiteral("😀 Fehlerr und Tesst hier"));
    prompts.clear();
    answers = { "Fehler", "Test" };
    FForm->SpellingButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("😀 Fehler und Test hier"));
    EXPECT_EQ(Status(), QStringLiteral("2 Korrektur(en) übernommen."));
    FForm->UndoButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("😀 Fehlerr und Tesst hier"));

    // A cancelled prompt ends the check: nothing replaced, no status.
    prompts.clear();
    cancelSecond = true;
    FForm->StopReadAloudButtonClick();
    const QString before = Status();
    FForm->SpellingButtonClick();
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("😀 Fehlerr und Tesst hier"));
    EXPECT_EQ(Status(), before);

    // The HTML body: the replacement lands on the word's document range.
    FForm->RibbonButton("HtmlFormatButton")->Click();
    FForm->LoadBodyHtml(QStringLiteral("<p>Ein <b>Tesst</b> hier</p>"));
    prompts.clear();
    cancelSecond = false;
    answers = { "Test" };
    FForm->SpellingButtonClick();
    EXPECT_EQ(FForm->BodyDocumentText().trimmed(), QStringLiteral("Ein Test hier"));
    EXPECT_EQ(Status(), QStringLiteral("1 Korrektur(en) übernommen."));

    // Nothing wrong, an empty body, and no dictionary for any language.
    FForm->LoadBodyHtml(QStringLiteral("<p>Ein Haus</p>"));
    FForm->SpellingButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Keine Rechtschreibfehler gefunden."));
    FForm->LoadBodyHtml(QStringLiteral("<p></p>"));
    FForm->SpellingButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Keine Rechtschreibfehler gefunden."));
    FForm->LoadBodyHtml(QStringLiteral("<p>Tesst</p>"));
    FForm->FSpellChecker = std::make_shared<TAssistNoDictionaries>();
    FForm->SpellingButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Für diese Sprache ist keine Rechtschreibprüfung installiert."));
}

TEST_F(ComposeAssistForm, TheSpellingLanguageFollowsTheInterfaceThenTheSystem)
{
    FLanguage = "en";
    EXPECT_EQ(FForm->DefaultSpellCheckLanguage(), "en-US");
    FLanguage = "it";
    EXPECT_EQ(FForm->DefaultSpellCheckLanguage(), "it-IT");
    FLanguage = "mk";
    EXPECT_EQ(FForm->DefaultSpellCheckLanguage(), "de-DE");
    FForm->FSystemLanguage = "xx";
    EXPECT_EQ(FForm->DefaultSpellCheckLanguage(), "en-US");
}

TEST_F(ComposeAssistForm, ReadingAloudSynthesisesTheBodyRestartsAndStops)
{
    std::atomic<long> samples { 0 };
    Infrastructure::SetSpeechRetrievalForTesting([&](int ASamples) { samples += ASamples; });
    FForm->LoadBodyHtml(QStringLiteral("<p>Hallo Welt. Dies ist ein zweiter Satz zum Vorlesen.</p>"));
    FForm->ReadAloudButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Der ausgewählte Text wird vorgelesen."));
    Infrastructure::SynchronizeSpeechForTesting();
    const long whole = samples.exchange(0);
    ASSERT_GT(whole, 0);
    // A selection of only spaces reads the whole body too; a word reads less.
    ASSERT_TRUE(FForm->BodyHtmlEditor()->SelectDocumentTextRange(5, 1));
    FForm->ReadAloudButtonClick();
    Infrastructure::SynchronizeSpeechForTesting();
    // (The engine's output varies by a few samples between runs of the same text.)
    EXPECT_NEAR(static_cast<double>(samples.exchange(0)), static_cast<double>(whole), whole / 50.0);
    ASSERT_TRUE(FForm->BodyHtmlEditor()->SelectDocumentTextRange(0, 5));
    FForm->ReadAloudButtonClick();
    Infrastructure::SynchronizeSpeechForTesting();
    const long word = samples.exchange(0);
    EXPECT_GT(word, 0);
    EXPECT_LT(word, whole);
    // A second read cuts off the first: at most both, at least the second. Each of the two
    // readings may differ from the one measured by as much as the engine's runs differ
    // (the first one often ends before the second click, so both are heard whole).
    FForm->BodyHtmlEditor()->SelectDocumentTextRange(0, 0);
    FForm->LoadBodyHtml(QStringLiteral("<p>Hallo Welt. Dies ist ein zweiter Satz zum Vorlesen.</p>"));
    FForm->ReadAloudButtonClick();
    FForm->ReadAloudButtonClick();
    Infrastructure::SynchronizeSpeechForTesting();
    const long twice = samples.exchange(0);
    const long runSpread = whole / 50;
    EXPECT_GE(twice, whole - runSpread);
    EXPECT_LE(twice, 2 * (whole + runSpread));
    // Stopping ends the callbacks.
    FForm->ReadAloudButtonClick();
    FForm->StopReadAloudButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Vorlesen wurde beendet."));
    const long atStop = samples.load();
    Infrastructure::SynchronizeSpeechForTesting();
    EXPECT_EQ(samples.load(), atStop);
    // Nothing to read.
    FForm->LoadBodyHtml(QStringLiteral("<p> </p>"));
    FForm->ReadAloudButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Vorlesen ist nicht verfügbar oder es wurde kein Text gefunden."));
}

TEST_F(ComposeAssistForm, TranslationPredictionAndDictationReportInTheStatusBar)
{
    AssistPeers::TTempFolder folder;
    const std::string record = folder.File("opened.txt");
    const std::string stub = folder.File("xdg-open");
    AssistPeers::WriteFile(stub, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\nexit 0\n");
    chmod(stub.c_str(), 0700);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.Path() + ":" + oldPath).c_str(), 1);
    FForm->FTranslatorHost = "translate.test";
    Plain(QStringLiteral("a+b c"));
    FForm->TranslateButtonClick();
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(Status(), QStringLiteral("Der ausgewählte Text wurde zur Übersetzung im Browser geöffnet."));
    EXPECT_EQ(AssistPeers::ReadFile(record), "https://translate.test/translator#auto/de/a%2Bb%20c");
    Plain(QStringLiteral("   "));
    FForm->TranslateButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Übersetzen ist nicht verfügbar oder es wurde kein Text gefunden."));

    Plain(QStringLiteral("Mit freundlichen   "));
    FForm->BodyEditor()->SetSelection(19, 0);
    FForm->TextPredictionButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("Mit freundlichen    Grüßen"));
    EXPECT_EQ(Status(), QStringLiteral("Der lokale Textvorschlag wurde eingefügt."));
    FLanguage = "en";
    Plain(QStringLiteral("Mit freundlichen   "));
    FForm->TextPredictionButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("Mit freundlichen   "));
    EXPECT_EQ(Status(), QStringLiteral("Für die aktuelle Textstelle liegt kein lokaler Vorschlag vor."));
    FForm->RibbonButton("HtmlFormatButton")->Click();
    FForm->LoadBodyHtml(QStringLiteral("<p>Thank you</p>"));
    FForm->BodyHtmlEditor()->SelectDocumentTextRange(8, 1);
    FForm->BodyHtmlEditor()->SelectDocumentTextRange(9, 0);
    FForm->TextPredictionButtonClick();
    EXPECT_TRUE(FForm->BodyDocumentText().contains(QStringLiteral("for your message."))) << FForm->BodyDocumentText().toStdString();

    FForm->DictationButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Spracheingabe ist auf diesem System nicht verfügbar."));
}

// One message through the window: formatted, a table and a picture put in, a word replaced,
// the spelling checked with the German dictionary, saved; the stored draft holds all of it
// and the picture as its inline attachment.
TEST_F(ComposeAssistForm, FormattedTablePictureReplacedAndCheckedTheDraftHoldsTheResult)
{
    AssistPeers::TTempFolder folder;
    const std::string picture = folder.File("Lageplan.png");
    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
    FForm->SubjectEdit()->setText(QStringLiteral("Lageplan"));
    FForm->LoadBodyHtml(QStringLiteral("<p>Das Format der Form</p><p>Ein Tesst hier</p>"));

    // Italic over the whole body.
    FForm->BodyHtmlEditor()->SelectAll();
    FForm->RibbonButton("ItalicButton")->Click();
    // A 2 × 2 table behind the first paragraph, through the menu and its picker.
    QTest::mouseClick(FForm->BodyHtmlEditor()->Viewport()->Canvas(), Qt::LeftButton, {}, QPoint(300, 24));
    auto* table = FForm->RibbonButton("TableButton");
    table->ExecuteCommandFrom(table, true);
    velRibbon::TVelRibbonButton* insertTable = FForm->TableMenuItem("InsertTableButton");
    ASSERT_NE(insertTable, nullptr);
    ASSERT_TRUE(insertTable->isEnabled());
    insertTable->ExecuteCommandFrom(insertTable, true);
    ASSERT_TRUE(FForm->TableSizePicker()->ExecuteSize(2, 2));
    // The picture at the caret, in the table's first cell.
    ASSERT_TRUE(FForm->BodyHtmlEditor()->CanInsertImage());
    FForm->FChooseImageFiles = [&] { return std::vector<std::string> { picture }; };
    FForm->PictureButtonClick();
    ASSERT_EQ(FForm->Session().Attachments().size(), 1u);
    // "Form" becomes "Art" everywhere.
    FForm->ShowFindBar(true);
    FForm->SearchEdit()->setText(QStringLiteral("Form"));
    FForm->ReplaceEdit()->setText(QStringLiteral("Art"));
    FForm->ReplaceAllButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("2 Vorkommen wurden ersetzt."));
    FForm->HideFindBar();
    // The spelling: "Tesst" is corrected, every other word the dictionary asks about is kept.
    std::vector<std::string> asked;
    FForm->FPromptText = [&](const std::string&, const std::string& APrompt, std::string& AValue) {
        asked.push_back(APrompt);
        AValue = APrompt.find("„Tesst“") != std::string::npos ? "Test" : "";
        return true;
    };
    FForm->SpellingButtonClick();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(Status(), QStringLiteral("1 Korrektur(en) übernommen."));

    FForm->SaveDraftButton()->Click();
    EXPECT_EQ(Status(), QStringLiteral("Entwurf gespeichert"));
    Domain::TMailMessage stored;
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(FForm->Session().Message().Id, stored));
    EXPECT_EQ(stored.Subject, "Lageplan");
    const std::string& html = stored.BodyHtml;
    for (const char* expected : { "font-style:italic", "<table", "Das Artat der Art", "Ein Test hier" })
        EXPECT_NE(html.find(expected), std::string::npos) << expected << " in " << html;
    EXPECT_EQ(html.find("Tesst"), std::string::npos) << html;
    EXPECT_EQ(html.find("Form"), std::string::npos) << html;
    const std::vector<Domain::TMailAttachment> attachments = FContext->FMailRepository->GetAttachments(stored.Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_TRUE(attachments[0].IsInline);
    EXPECT_EQ(attachments[0].FileName, "Lageplan.png");
    EXPECT_NE(html.find("cid:" + attachments[0].ContentId), std::string::npos) << html;
    // The picture sits in the table.
    const size_t tableAt = html.find("<table"), imageAt = html.find("<img"), tableEnd = html.find("</table>");
    EXPECT_TRUE(tableAt < imageAt && imageAt < tableEnd) << html;
}

}
