// The compose window's find-and-replace bar over both body editors, its keys, the plain
// text's own search and replace, the word count and the two insert commands.

#include "../Shell/ShellStoreFixture.h"

#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeText.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

#include <tuple>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

// Each row gives a text, a selection and the three search options, and expects the 0-based start
// of the match or -1. The rows cover the search from the selection, the wrap at both ends, and the
// cases that must find nothing.
TEST(ComposeTextSearch, FindsFromTheSelectionAndWrapsAround)
{
    struct TFindCase {
        QString Text, Search;
        int SelStart, SelLength;
        bool Forward, MatchCase, WholeWord;
        int Expected;
    };
    // "ab ab ab" has matches at 0, 3 and 6. Forward from the one at 0 gives 3, forward from the
    // one at 6 runs out and starts over at 0, and backward from 0 goes round to 6. With whole
    // words on, "form" skips the start of "format" and is found at 7, and "a" in "a_b" is no word
    // because the underscore counts as part of it.
    const std::vector<TFindCase> cases {
        // The only match, already selected, is found again from itself.
        { "ein Wort hier", "Wort", 4, 4, true, false, false, 4 },
        { "ein Wort hier", "Wort", 4, 4, false, false, false, 4 },
        { "ab ab ab", "ab", 0, 2, true, false, false, 3 },
        { "ab ab ab", "ab", 6, 2, true, false, false, 0 },   // wrapped
        { "ab ab ab", "ab", 3, 2, false, false, false, 0 },
        { "ab ab ab", "ab", 0, 2, false, false, false, 6 },  // wrapped backwards
        { "format form", "form", 0, 0, true, false, true, 7 },
        { "a_b", "a", 0, 0, true, false, true, -1 },
        { "strasse", "STRASSE", 0, 0, true, false, false, 0 },
        { "ärger", "ÄRGER", 0, 0, true, false, false, -1 },  // only A to Z fold
        { "Haus", "haus", 0, 0, true, true, false, -1 },
        { "kurz", "länger als", 0, 0, true, false, false, -1 },
    };
    for (const TFindCase& each : cases)
        EXPECT_EQ(FindComposeTextMatch(each.Text, each.Search, each.SelStart, each.SelLength, each.Forward, each.MatchCase, each.WholeWord),
            each.Expected)
            << each.Text.toStdString() << " / " << each.Search.toStdString();
}

// The scan goes on behind what it has just replaced. "aaaa" has matches at 0 and 2, so it becomes
// "bb". "aaa" with "a" replaced by "aa" stops after three replacements, which a search through its
// own output would not do. "aaa" with "aa" leaves a single "a" behind the first match, which gives
// "xa".
TEST(ComposeTextSearch, ReplaceAllNeverOverlapsNorSearchesAReplacement)
{
    // The columns are text, search, replacement, whole word, expected result and expected count.
    // Case is ignored throughout, so "Form" at the start is replaced as well.
    const std::vector<std::tuple<QString, QString, QString, bool, QString, int>> cases {
        { "aaaa", "aa", "b", false, "bb", 2 },
        { "aaa", "a", "aa", false, "aaaaaa", 3 },
        { "aaa", "aa", "x", false, "xa", 1 },
        { "Form format form", "form", "Art", true, "Art format Art", 2 },
        { "nichts", "x", "y", false, "nichts", 0 },
    };
    for (const auto& [text, search, replacement, wholeWord, expected, count] : cases) {
        // Starts at -1 so that the row without a match shows that the count is written as 0, not
        // merely left alone.
        int replaced = -1;
        EXPECT_EQ(ReplaceAllComposeText(text, search, replacement, false, wholeWord, replaced), expected) << text.toStdString();
        EXPECT_EQ(replaced, count) << text.toStdString();
    }
}

// A stretch in quotes counts as one word and an apostrophe inside a word opens none, so "it's a
// test" has three words. A quote left open runs to the end of the text. Characters are counted one
// by one, blanks and quotes included: "eins\r\nzwei" has 4 + 2 + 4 = 10.
TEST(ComposeWordCount, WordsBetweenSeparatorsAndQuotedStretches)
{
    const std::vector<std::tuple<QString, int, int>> cases {
        { "one  two", 2, 8 },
        { "it's a test", 3, 11 },
        { "geht's\tgut", 2, 10 },
        { "\"ein Satz\" zwei", 2, 15 },
        { "'so weit' und", 2, 13 },
        { "\"offen bis zum Ende", 1, 19 },
        { "eins\r\nzwei", 2, 10 },
        { "", 0, 0 },
        { " \t ", 0, 3 },
    };
    for (const auto& [text, words, characters] : cases) {
        const TComposeWordCount count = CountComposeWords(text);
        EXPECT_EQ(count.Words, words) << text.toStdString();
        EXPECT_EQ(count.Characters, characters) << text.toStdString();
    }
}

// The suite stores one account, and each case gets a shown compose window holding a new message of
// that account. The cases drive the window through its methods or through real key events and read
// the result from the editor and the status bar.
class ComposeFindForm : public TShellStoreTest {
protected:
    // The context lives only for this function. The account stays in the database file, where the
    // context that SetUp binds finds it, and its id is kept in a static because a new fixture
    // object is made for each case.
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
        GFindAccount = account.Id;
    }
    // The base fixture comes first because the form is bound to FContext. The clock is set before
    // the message is begun, and the window is made active because Qt gives keyboard focus only
    // inside the active window. A failed wait ends SetUp, and the case is then not run.
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FForm = std::make_unique<TVelComposeForm>();
        FForm->FRestorePlacementOnShow = false;
        // The lambda reads FNow at each call, so a case moves the window's clock by changing the
        // field.
        FForm->FNowMs = [this] { return FNow; };
        FForm->Bind(FContext.get());
        FForm->BeginNew(GFindAccount);
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
    }
    void TearDown() override
    {
        // The changed mark is cleared first, then the form goes before the base fixture's
        // teardown, since it was bound to the context and its clock points into this object.
        FForm->Session().ClearDirty();
        FForm.reset();
        TShellStoreTest::TearDown();
    }
    // Puts the window into plain-text mode, loads the text and sets the caret to 0, so that a
    // following search starts at the beginning. The button is clicked only when the mode is not on
    // yet, which lets a case call this several times.
    void Plain(const QString& AText)
    {
        if (!FForm->PlainTextMode())
            FForm->RibbonButton("PlainTextFormatButton")->Click();
        FForm->BodyEditor()->AssignText(AText);
        FForm->BodyEditor()->SetSelection(0, 0);
    }
    QString Status() const { return FForm->StatusText(); }
    void Key(QWidget* ATarget, int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) { QTest::keyClick(ATarget, Qt::Key(AKey), AModifiers); }

    static inline Core::TEntityId GFindAccount;
    std::unique_ptr<TVelComposeForm> FForm;
    // Milliseconds since the Unix epoch; the date test converts the same value to get the text it
    // expects.
    uint64_t FNow = 1'700'000'000'000;
};

TEST_F(ComposeFindForm, PlainTextFindAndReplaceReportInTheStatusBar)
{
    Plain(QStringLiteral("eins Wort zwei"));
    FForm->ShowFindBar(false);
    EXPECT_FALSE(FForm->FindInBody(true));
    EXPECT_EQ(Status(), QStringLiteral("Bitte geben Sie einen Suchtext ein."));
    FForm->SearchEdit()->setText(QStringLiteral("Wort"));
    // "Wort" starts at 5 and is 4 long. It is the only match and already selected, so the search
    // must come back to it and not report a failure.
    FForm->BodyEditor()->SetSelection(5, 4);
    EXPECT_TRUE(FForm->FindInBody(true));
    EXPECT_EQ(Status(), QStringLiteral("Suchtext wurde markiert."));
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 5);
    EXPECT_EQ(FForm->BodyEditor()->SelLength(), 4);
    FForm->SearchEdit()->setText(QStringLiteral("fehlt"));
    EXPECT_FALSE(FForm->FindInBody(true));
    EXPECT_EQ(Status(), QStringLiteral("Der Suchtext wurde nicht gefunden."));
    // A search that fails leaves the selection where the last match was.
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 5);

    // Replace one skips the selected match and replaces the next one.
    Plain(QStringLiteral("ab ab ab"));
    FForm->ShowFindBar(true);
    FForm->SearchEdit()->setText(QStringLiteral("ab"));
    FForm->ReplaceEdit()->setText(QStringLiteral("X"));
    FForm->BodyEditor()->SetSelection(0, 2);
    // Loading the text may have marked the draft as changed. Clearing the mark here makes the
    // later check prove that the replacement itself sets it.
    FForm->Session().ClearDirty();
    FForm->ReplaceOneButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("ab X ab"));
    EXPECT_EQ(Status(), QStringLiteral("Das nächste Vorkommen wurde ersetzt."));
    EXPECT_TRUE(FForm->Session().DraftDirty());
    // The match at 3 became "X", and the selection now covers the replacement: start 3, length 1.
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 3);
    EXPECT_EQ(FForm->BodyEditor()->SelLength(), 1);

    Plain(QStringLiteral("aaaa"));
    FForm->SearchEdit()->setText(QStringLiteral("aa"));
    FForm->ReplaceEdit()->setText(QStringLiteral("b"));
    FForm->ReplaceAllButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("bb"));
    EXPECT_EQ(Status(), QStringLiteral("2 Vorkommen wurden ersetzt."));
    Plain(QStringLiteral("aaa"));
    FForm->SearchEdit()->setText(QStringLiteral("a"));
    FForm->ReplaceEdit()->setText(QStringLiteral("aa"));
    FForm->ReplaceAllButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("aaaaaa"));
    EXPECT_EQ(Status(), QStringLiteral("3 Vorkommen wurden ersetzt."));
    // The text is "aaaaaa" by now. No match gives the same message as a failed search and not a
    // count of zero.
    FForm->SearchEdit()->setText(QStringLiteral("x"));
    FForm->ReplaceAllButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("Der Suchtext wurde nicht gefunden."));
}

// In "Das Format der Form" the whole-word search must pass over "Format". With the option off,
// both places are replaced, ignoring case, so "Format" turns into "Artat" and the count is 2.
TEST_F(ComposeFindForm, TheHtmlBodyFindsAndReplacesThroughTheEditor)
{
    FForm->LoadBodyHtml(QStringLiteral("<p>Das Format der Form</p>"));
    FForm->ShowFindBar(true);
    FForm->SearchEdit()->setText(QStringLiteral("form"));
    FForm->WholeWordCheckBox()->setChecked(true);
    EXPECT_TRUE(FForm->FindInBody(true));
    EXPECT_EQ(QString::fromStdString(FForm->BodyHtmlEditor()->Viewport()->GetSelectedText()), QStringLiteral("Form"));
    FForm->ReplaceEdit()->setText(QStringLiteral("Art"));
    FForm->WholeWordCheckBox()->setChecked(false);
    FForm->ReplaceAllButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("2 Vorkommen wurden ersetzt."));
    EXPECT_EQ(FForm->BodyDocumentText().trimmed(), QStringLiteral("Das Artat der Art"));
}

// What the bar takes over from the selection, and the keys of the window and the bar.
TEST_F(ComposeFindForm, TheBarTakesAShortOneLineSelectionAndAnswersItsKeys)
{
    // Offsets used below: "Zeile" at 6 and at 20, the line break at 11 and 12, the run of 300 x
    // from 26. The selection of 18 characters crosses the line break and the one of 300 is too
    // long, so both leave the search field empty.
    Plain(QStringLiteral("erste Zeile\r\nzweite Zeile ") + QString(300, QLatin1Char('x')));
    FForm->BodyEditor()->SetSelection(0, 18);
    FForm->ShowFindBar(false);
    EXPECT_EQ(FForm->SearchEdit()->text(), QString());
    FForm->BodyEditor()->SetSelection(26, 300);
    FForm->ShowFindBar(false);
    EXPECT_EQ(FForm->SearchEdit()->text(), QString());
    FForm->BodyEditor()->SetSelection(6, 5);
    FForm->ShowFindBar(false);
    EXPECT_EQ(FForm->SearchEdit()->text(), QStringLiteral("Zeile"));
    EXPECT_FALSE(FForm->ReplaceRow()->isVisible());
    // One row is 41 high and the replace row adds another 41, hence 82 below.
    EXPECT_EQ(FForm->SearchPanel()->height(), 41);
    // A search text already there stays.
    FForm->BodyEditor()->SetSelection(0, 5);
    FForm->ShowFindBar(true);
    EXPECT_EQ(FForm->SearchEdit()->text(), QStringLiteral("Zeile"));
    EXPECT_TRUE(FForm->ReplaceRow()->isVisible());
    EXPECT_EQ(FForm->SearchPanel()->height(), 82);

    // Enter finds forward, Shift+Enter backward, Escape closes the bar and keeps its texts.
    FForm->BodyEditor()->SetSelection(0, 0);
    Key(FForm->SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 6);
    Key(FForm->SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 20);
    Key(FForm->SearchEdit(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 6);
    // Ctrl+Enter is not one of the field's keys: the selection stays at 6.
    Key(FForm->SearchEdit(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 6);
    FForm->ReplaceEdit()->setText(QStringLiteral("Reihe"));
    // The match at 6 is selected, so Enter in the replace field changes the next one, at 20, and
    // the first line keeps its "Zeile".
    Key(FForm->ReplaceEdit(), Qt::Key_Return);
    EXPECT_TRUE(FForm->BodyEditor()->Text().startsWith(QStringLiteral("erste Zeile\r\nzweite Reihe"))) << FForm->BodyEditor()->Text().toStdString();
    Key(FForm->SearchEdit(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->SearchPanel()->isVisible());
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->SearchEdit()->text(), QStringLiteral("Zeile"));

    // The window's keys: F3 opens the closed bar, then finds; Ctrl+H opens the replace row;
    // Escape closes the bar first and the window only after it.
    EXPECT_TRUE(FForm->FormKeyDown(Qt::Key_F3, Qt::NoModifier));
    EXPECT_TRUE(FForm->SearchPanel()->isVisible());
    FForm->BodyEditor()->SetSelection(0, 0);
    EXPECT_TRUE(FForm->FormKeyDown(Qt::Key_F3, Qt::NoModifier));
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 6);
    // Only the "Zeile" at 6 is left after the replacement above, so searching backward wraps round
    // to the same place.
    EXPECT_TRUE(FForm->FormKeyDown(Qt::Key_F3, Qt::ShiftModifier));
    EXPECT_EQ(FForm->BodyEditor()->SelStart(), 6);
    EXPECT_TRUE(FForm->FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(FForm->SearchPanel()->isVisible());
    EXPECT_TRUE(FForm->FormKeyDown(Qt::Key_H, Qt::ControlModifier));
    EXPECT_TRUE(FForm->ReplaceRow()->isVisible());
    EXPECT_TRUE(FForm->FormKeyDown(Qt::Key_F, Qt::ControlModifier));
    EXPECT_FALSE(FForm->ReplaceRow()->isVisible());
    // Ctrl+F typed in the body reaches the window.
    FForm->HideFindBar();
    FForm->BodyHtmlEditor();
    Key(FForm->SearchEdit()->window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(FForm->SearchPanel()->isVisible());
}

TEST_F(ComposeFindForm, WordCountDateAndSymbolWorkOnEitherBody)
{
    // Both blanks between the words survive the HTML body's text and are counted: 3 + 2 + 3 = 8.
    FForm->LoadBodyHtml(QStringLiteral("<p>one  two</p>"));
    FForm->WordCountButtonClick();
    EXPECT_EQ(Status(), QStringLiteral("2 Wörter, 8 Zeichen"));
    FForm->LoadBodyHtml(QStringLiteral("<p>one two</p>"));
    // Selects "one", which the inserted date must replace and not merely precede.
    ASSERT_TRUE(FForm->BodyHtmlEditor()->SelectDocumentTextRange(0, 3)) << FForm->BodyDocumentText().toStdString();
    FForm->InsertDateTimeButtonClick();
    const QString date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(FNow)).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(FForm->BodyDocumentText().trimmed(), date + QStringLiteral(" two"));

    Plain(QStringLiteral("Preis: 5"));
    FForm->BodyEditor()->SetSelection(7, 0);
    std::string asked;
    // The prompt receives its proposal in AValue and returns the answer in the same variable, so
    // the proposal is recorded before it is overwritten. Returning false means cancelled and must
    // leave the text alone.
    FForm->FPromptText = [&](const std::string& ATitle, const std::string& APrompt, std::string& AValue) {
        asked = ATitle + "|" + APrompt + "|" + AValue;
        AValue = "≈ ";
        return true;
    };
    FForm->InsertSymbolButtonClick();
    EXPECT_EQ(asked, "Symbol einfügen|Symbol oder Zeichen:|€");
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("Preis: ≈ 5"));
    FForm->FPromptText = [](const std::string&, const std::string&, std::string&) { return false; };
    FForm->InsertSymbolButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("Preis: ≈ 5"));
    FForm->BodyEditor()->SetSelection(0, 5);
    FForm->InsertDateTimeButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), date + QStringLiteral(": ≈ 5"));
    FForm->WordCountButtonClick();
    // The text is now the date, the time with its colon, "≈" and "5": four words. The length is
    // taken from the editor itself.
    EXPECT_EQ(Status(), QStringLiteral("4 Wörter, %1 Zeichen").arg(FForm->BodyEditor()->Text().size()));
}

}
