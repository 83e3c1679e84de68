/*
 * Checks the built-in help topics and the parts that use them: the page builder, the dialog's
 * presenter, the dialog itself and the chat that answers from the topics. The presenter is tested
 * against a recording view, so its rules can be checked without a window; the dialog tests then
 * repeat the main path with real keys and clicks. Topic positions matter throughout, because rows
 * in the full list are compared as plain numbers. Tests that create the shared conversation free
 * it before they end, and those that load the program languages leave them again.
 */
#include "UI/Help/HelpDialog.h"
#include "UI/Help/HelpDialogPresenter.h"
#include "UI/Help/HelpProvider.h"
#include "UI/Help/HelpTopics.h"
#include "UI/Views/UiLocalization.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "velHelp/Conversation.h"

#include "../ViewsTestSupport.h"

#include <QtTest/QTest>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// A view that records what the presenter asks of it.
class THelpDialogFakeView : public IVelHelpDialogView {
public:
    void SetTopicTitles(const std::vector<std::string>& ATitles) override
    {
        Titles = ATitles;
        // New titles drop the selection, so a row seen after a search was chosen again by the
        // presenter.
        Row = -1;
    }
    // The fake only stores the row and does not report a change back. A page that follows a
    // selection was therefore loaded by the presenter itself, not through TopicsListChange.
    void SelectTopicRow(int ARow) override { Row = ARow; }
    int SelectedTopicRow() const override { return Row; }
    void LoadPage(const std::string& AHtml) override
    {
        Page = AHtml;
        // Counting the loads reveals a reload even when the new page is identical to the old one.
        ++Loads;
    }
    std::string SearchText() const override { return Search; }
    void FocusSearch() override { SearchFocused = true; }
    void CloseCancelled() override { Cancelled = true; }

    std::vector<std::string> Titles;
    int Row = -1;
    std::string Page;
    int Loads = 0;
    std::string Search;
    bool SearchFocused = false;
    bool Cancelled = false;
};

// Returns the text between the first h1 tags, or an empty string when the page has none. The 4 is
// the length of the opening tag: in "<h1>Hi</h1>" the closing tag is at 6, and 6 - 0 - 4 leaves
// the two letters.
std::string HelpPageHeading(const std::string& APage)
{
    const size_t start = APage.find("<h1>");
    return start == std::string::npos ? std::string() : APage.substr(start + 4, APage.find("</h1>") - start - 4);
}

}

TEST(HelpTopics, TheFourteenTopicsInTheirOrderWithGermanDefaults)
{
    // After this call the topics come out in German, whatever language an earlier test had chosen.
    FinalizeLocalization();
    const std::vector<TVelmoraHelpTopic> topics = BuiltInHelpTopics();
    std::vector<std::string> ids;
    for (const TVelmoraHelpTopic& topic : topics)
        ids.push_back(topic.Id);
    // Other tests depend on this order: calendar is row 8, tasks row 10 and shortcuts row 12.
    EXPECT_EQ(ids, (std::vector<std::string>{"start", "mail", "accounts", "imap", "microsoft365", "exchange",
                       "provider-limits", "synchronization", "calendar", "contacts", "tasks", "notes", "shortcuts", "privacy"}));
    EXPECT_EQ(topics[0].GroupName, "Erste Schritte");
    EXPECT_EQ(topics[0].Title, "Willkommen bei Velmora");
    EXPECT_EQ(topics[6].Title, "Was Velmora anbietet – und was nicht");
    EXPECT_EQ(topics[13].GroupName, "Einrichtung");
    // The phrases of a topic are one string separated by semicolons. Only the topics named in this
    // map are compared; the rest pass without a check of their phrases.
    const std::map<std::string, std::string> phrases = {
        {"start", "wie fange ich an;erste schritte;velmora benutzen;übersicht;hilfe"},
        {"mail", "mail schreiben;email schreiben;nachricht lesen;antworten;weiterleiten;posteingang;senden empfangen"},
        {"calendar", "kalender;termin anlegen;besprechung;einladung;monat woche tag"},
        {"tasks", "aufgabe anlegen;fälligkeit;erledigt;priorität;überfällig"},
        {"notes", "notiz anlegen;notizen speichern;farbe;notiz mailen"},
        {"shortcuts", "tastenkürzel;shortcut;f1;umschalt f1;f9;strg n;bereich wechseln"}};
    for (const TVelmoraHelpTopic& topic : topics) {
        if (phrases.count(topic.Id)) {
            EXPECT_EQ(topic.Questions, phrases.at(topic.Id)) << topic.Id;
        }
    }
    // Every "help:" link of every body names a built-in topic.
    const std::set<std::string> known(ids.begin(), ids.end());
    // The group captures the id after "help:" up to the closing quote, so it can be looked up in
    // the set of known ids.
    const std::regex link("href=\"help:([^\"]*)\"");
    int links = 0;
    for (const TVelmoraHelpTopic& topic : topics)
        for (auto it = std::sregex_iterator(topic.BodyHtml.begin(), topic.BodyHtml.end(), link); it != std::sregex_iterator(); ++it, ++links)
            EXPECT_TRUE(known.count((*it)[1].str())) << topic.Id << " links to " << (*it)[1].str();
    // Without a lower bound the loop would also succeed if the pattern matched nothing at all.
    EXPECT_GE(links, 5);
    // The shortcut table's six rows.
    TVelmoraHelpTopic shortcuts;
    // The lookup ignores case. It needs the whole id, though: "shortcut" below does not find
    // "shortcuts", and an empty id finds nothing.
    ASSERT_TRUE(TryGetHelpTopic("SHORTCUTS", shortcuts));
    for (const char* row : {"<td>F1</td><td>sprigAI-Hilfe zum aktuellen Bereich</td>", "<td>Umschalt+F1</td><td>vollständige Hilfe</td>",
             "<td>F9</td><td>Senden und empfangen</td>", "<td>Strg+N</td><td>neues Element</td>",
             "<td>Strg+1 … Strg+5</td><td>Bereich wechseln</td>", "<td>Entf</td><td>Auswahl löschen</td>"})
        EXPECT_NE(shortcuts.BodyHtml.find(row), std::string::npos) << row;
    TVelmoraHelpTopic none;
    EXPECT_FALSE(TryGetHelpTopic("shortcut", none));
    EXPECT_FALSE(TryGetHelpTopic("", none));
}

TEST(HelpTopics, PageEscapesTheTitleAndKeepsTheBody)
{
    const TVelmoraHelpTopic topic{"x", "G", "A <b> & \"c\"", "<p>Body <i>as is</i> &amp;</p>", ""};
    const std::string page = HelpTopicHtml(topic);
    // rfind with position 0 can only match at the very beginning, so a result of 0 means that the
    // page starts with this text.
    EXPECT_EQ(page.rfind("<html><head><meta charset=\"utf-8\"><style>body{font-family:\"Tervane Sans\",Arial,sans-serif;", 0), 0u);
    // The title is plain text and gets escaped, while the body is already HTML and goes in
    // unchanged. Escaping the body too would turn its "&amp;" into "&amp;amp;".
    EXPECT_NE(page.find("<h1>A &lt;b&gt; &amp; &quot;c&quot;</h1><p>Body <i>as is</i> &amp;</p></body></html>"), std::string::npos);
    EXPECT_NE(page.find("code{background:#f1f3f5;padding:2px 4px}</style>"), std::string::npos);
}

TEST(HelpDialogPresenter, OpensTheTrimmedTopicSearchesAndFollowsLinks)
{
    FinalizeLocalization();
    THelpDialogFakeView view;
    TVelHelpDialogPresenter presenter(view);
    // Prepare only stores the topic; the list, the focus and the first page are checked after
    // Shown. The id is trimmed and matched without regard to case.
    presenter.Prepare(" Calendar ");
    presenter.Shown();
    EXPECT_TRUE(view.SearchFocused);
    EXPECT_EQ(view.Titles.size(), 14u);
    EXPECT_EQ(presenter.ShownTopic(), "calendar");
    EXPECT_EQ(view.Row, 8);
    EXPECT_EQ(HelpPageHeading(view.Page), "Kalender und Termine");

    // Searching: title, group and phrases count, the body does not.
    view.Search = "  IMAP ";
    // The result says whether the key was used up. The text is trimmed and matched without regard
    // to case, which leaves one topic, and that topic is selected and shown at once.
    EXPECT_TRUE(presenter.SearchKey(true));
    EXPECT_EQ(presenter.VisibleTopicIds(), (std::vector<std::string>{"imap"}));
    EXPECT_EQ(view.Row, 0);
    EXPECT_EQ(presenter.ShownTopic(), "imap");
    // A match does not need to be in the title: six topics remain, and the first of them is shown.
    view.Search = "konten";
    presenter.SearchButtonClick();
    EXPECT_EQ(presenter.VisibleTopicIds(),
        (std::vector<std::string>{"accounts", "imap", "microsoft365", "exchange", "provider-limits", "synchronization"}));
    EXPECT_EQ(presenter.ShownTopic(), "accounts");

    // A link to a listed topic selects it; to a hidden or unknown one shows the start page
    // and keeps the selection.
    presenter.LinkClicked("HELP:exchange");
    EXPECT_EQ(view.Row, 3);
    EXPECT_EQ(presenter.ShownTopic(), "exchange");
    // "start" is not among the six listed topics, so the page changes while row 3 stays selected.
    // The shown topic and the selected row may therefore differ.
    presenter.LinkClicked("help:start");
    EXPECT_EQ(presenter.ShownTopic(), "start");
    EXPECT_EQ(view.Row, 3);
    presenter.LinkClicked("help:nowhere");
    EXPECT_EQ(presenter.ShownTopic(), "start");
    // An address without the help prefix is not the presenter's to show: the load count must not
    // move.
    const int loads = view.Loads;
    presenter.LinkClicked("https://example.org/");
    EXPECT_EQ(view.Loads, loads);

    // Nothing found: an empty list and the page as it was.
    view.Search = "xyz";
    presenter.SearchButtonClick();
    EXPECT_TRUE(view.Titles.empty());
    EXPECT_TRUE(presenter.VisibleTopicIds().empty());
    EXPECT_EQ(view.Loads, loads);
    EXPECT_EQ(presenter.ShownTopic(), "start");
    // A late change report for row 0 may arrive when the list is already empty. It has to be
    // ignored and not used as an index.
    presenter.TopicsListChange(0);
    EXPECT_EQ(view.Loads, loads);

    // A key that is not the expected one is left unhandled and has no effect on the view; only
    // FormKey(true) closes it as cancelled.
    EXPECT_FALSE(presenter.SearchKey(false));
    EXPECT_FALSE(presenter.FormKey(false));
    EXPECT_FALSE(view.Cancelled);
    EXPECT_TRUE(presenter.FormKey(true));
    EXPECT_TRUE(view.Cancelled);

    // Prepare alone settles the initial topic, so a blank id has already become "start" without
    // the dialog being shown.
    TVelHelpDialogPresenter blank(view);
    blank.Prepare("   ");
    EXPECT_EQ(blank.InitialTopic(), "start");
}

TEST(HelpProvider, SectionsComeFromTheTopicsWithTheirPhrasesOnTheFirst)
{
    FinalizeLocalization();
    TVelmoraHelpProduct product;
    const std::vector<velHelp::TVelHelpSection> sections = product.Sections();
    ASSERT_FALSE(sections.empty());
    std::vector<std::string> topicOrder;
    // A topic can supply several sections, so neighbours with the same id are counted once. A
    // topic whose sections were scattered would be entered again and push the count above 14.
    for (const velHelp::TVelHelpSection& section : sections)
        if (topicOrder.empty() || topicOrder.back() != section.TopicId)
            topicOrder.push_back(section.TopicId);
    EXPECT_EQ(topicOrder.size(), 14u);
    EXPECT_EQ(topicOrder.front(), "start");
    // The search phrases sit on the first section of the topic.
    EXPECT_EQ(sections.front().Questions, "wie fange ich an;erste schritte;velmora benutzen;übersicht;hilfe");
    // Titles are found without regard to case, and an unknown id gives an empty title instead of
    // an error.
    EXPECT_EQ(product.TopicTitle("MAIL"), "E-Mail lesen und schreiben");
    EXPECT_EQ(product.TopicTitle("post"), "");
}

// The dialog under offscreen: first focus in the search box, Enter searches, a list click
// shows its topic, Escape closes with Cancel.
TEST(HelpDialog, KeysSearchAndListWorkInTheWindow)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    bool checked = false;
    // ShowHelpDialog does not return until the dialog is closed. The checks are therefore queued
    // first and run inside the dialog's own event loop, where OpenHelpDialog finds it.
    QTimer::singleShot(0, [&] {
        TVelmoraHelpDialog* dialog = OpenHelpDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Velmora-Hilfe"));
        // The focus may arrive on a later turn of the event loop, so it is waited for and not read
        // at once.
        EXPECT_TRUE(Velmora::TestWait::QtWaitFor("QApplication::focusWidget() == dialog->SearchEdit()", [&] { return QApplication::focusWidget() == dialog->SearchEdit(); }));
        EXPECT_EQ(dialog->TopicsList()->currentRow(), 10); // "tasks"
        QTest::keyClicks(dialog->SearchEdit(), QStringLiteral("notiz"));
        QTest::keyClick(dialog->SearchEdit(), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible()); // Enter was the search's, not the dialog's default button
        ASSERT_EQ(dialog->TopicsList()->count(), 1);
        EXPECT_EQ(dialog->TopicsList()->item(0)->text(), QStringLiteral("Notizen verwenden"));
        EXPECT_EQ(dialog->Presenter().ShownTopic(), "notes");
        QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
        // Clearing the box is followed by another click, and it is that search with an empty text
        // that must bring back the full list.
        dialog->SearchEdit()->clear();
        QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
        ASSERT_EQ(dialog->TopicsList()->count(), 14);
        // Setting the row makes the list report the change, which is the way a user's selection
        // reaches the presenter. Row 12 of the full list is "shortcuts".
        dialog->TopicsList()->setCurrentRow(12);
        EXPECT_EQ(dialog->Presenter().ShownTopic(), "shortcuts");
        // An ASSERT inside the lambda only leaves the lambda. This flag tells the outer test that
        // the checks ran to this point.
        checked = true;
        // Escape ends the dialog's event loop, and only then does the ShowHelpDialog call below
        // return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ShowHelpDialog(nullptr, "tasks");
    EXPECT_TRUE(checked);
    EXPECT_EQ(OpenHelpDialog(), nullptr);
}

// A topic link in the chat's answer opens the dialog on that topic once the click returned.
TEST(HelpDialog, TheChatsTopicRequestOpensTheDialog)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    velHelp::TVelHelpConversation& conversation = VelmoraHelpConversation();
    // The handler is already in place on a newly created conversation; no chat window has to be
    // opened first.
    ASSERT_TRUE(conversation.OnOpenTopic);
    std::string shown;
    conversation.OnOpenTopic("privacy");
    EXPECT_EQ(OpenHelpDialog(), nullptr); // not inside the caller's event
    // This timer is queued after the request, so it runs once the dialog is up. It notes the topic
    // and rejects the dialog, which ends the dialog's event loop.
    QTimer::singleShot(0, [&] {
        if (TVelmoraHelpDialog* dialog = OpenHelpDialog()) {
            shown = dialog->Presenter().ShownTopic();
            dialog->reject();
        }
    });
    // Waiting turns the event loop, and that is what lets the postponed opening happen. If no
    // dialog appears, shown stays empty and the wait fails.
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("!shown.empty()", [&] { return !shown.empty(); }));
    EXPECT_EQ(shown, "privacy");
    FreeHelpConversation();
}

// The chat answers how-to questions from the topics now that they are its sections.
TEST(HelpProvider, TheChatAnswersFromTheTopics)
{
    ASSERT_TRUE(ViewsTest::UseProgramLanguages("de"));
    velHelp::TVelHelpConversation& conversation = VelmoraHelpConversation();
    const struct {
        const char* Question;
        const char* Expected;
    } cases[] = {
        {"Wie lege ich einen Termin an?", "Neue Besprechung"},
        {"Welche Tastenkürzel gibt es?", "Bereich wechseln"},
        {"Wie richte ich ein IMAP-Konto ein?", "Kontoeinstellungen"},
    };
    for (const auto& row : cases) {
        // Each question starts from an empty conversation, so the last turn can only belong to the
        // question just submitted.
        conversation.Reset();
        conversation.Submit(row.Question);
        ASSERT_FALSE(conversation.Turns().empty()) << row.Question;
        EXPECT_NE(conversation.Turns().back().find(row.Expected), std::string::npos)
            << row.Question << "\n" << conversation.Turns().back();
    }
    // The conversation goes first, while the languages it was used with are still loaded.
    FreeHelpConversation();
    ViewsTest::LeaveProgramLanguages();
}

namespace {

// The phrases a text quotes between „…“ or “…”.
std::vector<std::string> HelpQuotedPhrases(const std::string& AText)
{
    std::vector<std::string> phrases;
    // The mark “ closes a German quotation but opens an English one, so it appears on both sides
    // of the pattern. From „Konto einrichten“, „Termin anlegen“ the result is the two phrases
    // without their marks.
    const std::regex quoted("(?:„|“)([^“”„]+)(?:“|”)");
    for (auto it = std::sregex_iterator(AText.begin(), AText.end(), quoted); it != std::sregex_iterator(); ++it)
        phrases.push_back((*it)[1].str());
    return phrases;
}

class HelpChatLanguages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ViewsTest::UseProgramLanguages("de"));
    }
    void TearDown() override
    {
        // The conversation is shared, so it is freed here even when a test stops early at an
        // ASSERT. The languages are left only after that.
        FreeHelpConversation();
        ViewsTest::LeaveProgramLanguages();
    }
};

}

// Every example question the chat offers finds its topic, in German and in English; the
// English chat answers from the English pages with English text.
TEST_F(HelpChatLanguages, EveryExampleQuestionFindsItsTopicInGermanAndEnglish)
{
    for (const char* tag : {"de", "en"}) {
        SCOPED_TRACE(tag);
        LocalizationCatalog().SetCurrentTag(tag);
        // The conversation is not freed between the two rounds, so the second one also shows that
        // an existing conversation follows a language switch.
        velHelp::TVelHelpConversation& conversation = VelmoraHelpConversation();
        const std::vector<std::string> examples = HelpQuotedPhrases(conversation.Text(velHelp::vtGreetExamples));
        // The exact count is required because the phrases are used by position below: the first
        // must lead to accounts, the second to calendar and the third to mail.
        ASSERT_EQ(examples.size(), 3u);
        const std::vector<std::string> prompt = HelpQuotedPhrases(conversation.Text(velHelp::vtInputPrompt));
        ASSERT_EQ(prompt.size(), 1u);
        struct TCase {
            std::string Question;
            const char* Topic;
        };
        std::vector<TCase> cases = {{examples[0], "accounts"}, {examples[1], "calendar"}, {examples[2], "mail"},
            {prompt[0], "accounts"}};
        if (std::string(tag) == "en") {
            cases.push_back({"How do I change my password?", "accounts"});
            cases.push_back({"set up an account", "accounts"});
            cases.push_back({"reply to an email", "mail"});
        } else {
            cases.push_back({"Wie ändere ich mein Kennwort?", "accounts"});
        }
        TVelmoraHelpTopic expected;
        for (const TCase& row : cases) {
            SCOPED_TRACE(row.Question);
            // The limit of 1 asks for the best hit only, so the expected topic has to come first
            // and not merely be among the results.
            const std::vector<velHelp::TVelHelpHit> hits = conversation.Ask(row.Question, 1);
            ASSERT_FALSE(hits.empty());
            EXPECT_EQ(hits.front().Topic, row.Topic);
            ASSERT_TRUE(TryGetHelpTopic(row.Topic, expected));
            // Ask tests the search alone. The same question is now submitted to see that the
            // written answer names the topic too.
            conversation.Reset();
            conversation.Submit(row.Question);
            ASSERT_FALSE(conversation.Turns().empty());
            const std::string& answer = conversation.Turns().back();
            // The title was looked up under the current language, so in the English round the
            // answer must carry the English title.
            EXPECT_NE(answer.find(expected.Title), std::string::npos) << answer;
            // Comparing the first eight bytes of the not-understood text is enough to notice that
            // reply, even if the rest of it was altered for the answer.
            EXPECT_EQ(answer.find(conversation.Text(velHelp::vtNotUnderstood).substr(0, 8)), std::string::npos) << answer;
        }
    }
    // The English pages are English: the accounts page names its menu in English.
    TVelmoraHelpTopic accounts;
    // The loop ended with "en", and that language is still current here.
    ASSERT_TRUE(TryGetHelpTopic("accounts", accounts));
    EXPECT_EQ(accounts.Title, "Setting up accounts");
    EXPECT_NE(accounts.BodyHtml.find("File &gt; Account settings"), std::string::npos);
    EXPECT_EQ(accounts.BodyHtml.find("Kontoeinstellungen"), std::string::npos);
}

// A language without a chat pack of its own talks from the English one, so its pages and
// phrases are the English ones too, while group and title follow the interface language.
TEST_F(HelpChatLanguages, OtherLanguagesReadTheEnglishPagesUnderTheirOwnTitles)
{
    // French has titles in the interface's table but no chat pack, so this one topic mixes both
    // languages: a French title over an English body and English phrases.
    LocalizationCatalog().SetCurrentTag("fr");
    TVelmoraHelpTopic calendar;
    ASSERT_TRUE(TryGetHelpTopic("calendar", calendar));
    EXPECT_EQ(calendar.Title, "Calendrier et rendez-vous");
    EXPECT_NE(calendar.BodyHtml.find("Ctrl+2 opens the calendar"), std::string::npos) << calendar.BodyHtml;
    EXPECT_NE(calendar.Questions.find("create an appointment"), std::string::npos);
    // The search has to use the same English phrases as the page, otherwise this question would
    // find nothing under a French interface.
    const std::vector<velHelp::TVelHelpHit> hits = VelmoraHelpConversation().Ask("create an appointment", 1);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().Topic, "calendar");
}
