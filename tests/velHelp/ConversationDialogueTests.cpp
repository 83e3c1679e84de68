/*
 * Plays whole conversations against a fake product and compares the turns, which are HTML strings
 * kept in order. Submit adds a turn for a typed question, HandleLink acts on a clicked link and
 * tells whether the turns changed, and Greet and Reset open and end a conversation. What "mehr",
 * "nein", a follow-up or an "ok:" link does depends on the answers given before, so the order of
 * calls within a test matters. Lessons learned are collected in the product, where the tests read
 * them back.
 */
#include "ConversationFake.h"

#include "velHelp/ChatRenderer.h"

#include <gtest/gtest.h>

#include <set>

using namespace velHelp;
using namespace velHelpTests;

namespace {

// Builds a fresh product per call, so lessons and edited texts do not leak from one test into
// another. The sections are found separately under keys such as "druck#3", numbered by their
// headings. The test that walks through the hits for "drucken" needs exactly five of them, so
// another section about printing would break it.
std::shared_ptr<ConvFakeProduct> DialogueProduct()
{
    auto product = std::make_shared<ConvFakeProduct>();
    product->AddPage("druck", "Drucken",
        "<h2>Nachricht drucken</h2><p>Eine Nachricht drucken Sie über das Menü Datei.</p>"
        "<h2>Termin drucken</h2><p>Einen Termin drucken Sie aus der Kalenderansicht.</p>"
        "<h2>Kontakt drucken</h2><p>Einen Kontakt drucken Sie als Visitenkarte.</p>"
        "<h2>Liste drucken</h2><p>Eine Liste drucken Sie mit allen Spalten.</p>"
        "<h2>Notiz drucken</h2><p>Eine Notiz drucken Sie wie ein Blatt Papier.</p>");
    product->AddPage("mail", "E-Mail",
        "<h2>E-Mail schreiben</h2><p>Eine neue E-Mail schreiben Sie mit <b>Neue E-Mail</b> im Start-Menü.</p>");
    // The caption equals the bold text in the mail page, whose answer offers this command as a
    // link.
    product->CommandList = {{"mail.new", "Neue E-Mail"}};
    // The rewrite stands for a pack rule that only a joined follow-up text meets.
    product->Packs["de"] = R"({
      "fachbegriffe": [["(?s).*blorf.*", ""]],
      "wissen": [{"titel": "Postfach", "antwort": "<p>Ein Postfach sammelt eingehende Nachrichten.</p>",
                  "fragen": ["Was ist ein Postfach?"]}]
    })";
    return product;
}

std::string DialogueQ(const std::string& AText)
{
    return RenderChatQuestion(AText);
}

// The targets of the links of one scheme in a turn, in order.
std::vector<std::string> DialogueKeys(const std::string& ATurn, const std::string& AScheme)
{
    std::vector<std::string> keys;
    // Relies on the exact spelling RenderChatLink uses, with href as the first attribute and the
    // scheme in lower case.
    const std::string marker = "<a href=\"" + AScheme + ":";
    for (size_t at = ATurn.find(marker); at != std::string::npos; at = ATurn.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        // Cuts up to the closing quote, which works because quotes inside a target are escaped.
        // The key is returned in its escaped form.
        keys.push_back(ATurn.substr(begin, ATurn.find('"', begin) - begin));
    }
    return keys;
}

TEST(ConversationDialogue, HelpAnswerTurnWithCommandAndMetaLinks)
{
    auto product = DialogueProduct();
    auto conversation = ConvMake(product);
    conversation->Submit("Wie schreibe ich eine neue E-Mail?");
    ASSERT_EQ(conversation->Turns().size(), 1u);
    const std::string body =
        "<h2>E-Mail schreiben</h2><p>Eine neue E-Mail schreiben Sie mit <b>Neue E-Mail</b> im Start-Menü.</p>";
    // Names in brackets are the fake product's texts, made of the text id and its argument, so the
    // test does not depend on any wording. The turn consists of the question, the path and body of
    // the hit, and the row of links.
    const std::string expected = DialogueQ("Wie schreibe ich eine neue E-Mail?") +
        "<div class=\"chat-a\"><p class=\"chat-hint\">E-Mail \u203A E-Mail schreiben</p>" + body +
        "</div><div class=\"chat-meta\"><a href=\"cmd:mail.new\">[vtRunCommand Neue E-Mail]</a> \u00B7 "
        "<a href=\"ok:mail#1\">[vtHelped]</a> \u00B7 <a href=\"hilfe:mail\">[vtWholeChapter]</a> \u00B7 "
        "<a href=\"alt:wissen#0\">[vtRather] [vtKnowledgeTitle] \u203A Postfach</a></div>";
    EXPECT_EQ(conversation->Turns()[0], expected);

    // The offered command runs; one never offered does nothing.
    std::vector<std::string> ran;
    conversation->OnExecuteCommand = [&](const std::string& AId) { ran.push_back(AId); };
    // The result tells whether a turn was added. Running a command adds none, so it is false even
    // though the command ran.
    EXPECT_FALSE(conversation->HandleLink("cmd:mail.new"));
    EXPECT_FALSE(conversation->HandleLink("CMD:mail.delete"));
    // Holds one entry, so the id that no answer had offered never reached the handler.
    EXPECT_EQ(ran, std::vector<std::string>({"mail.new"}));
    EXPECT_EQ(conversation->Turns().size(), 1u);
}

TEST(ConversationDialogue, SpacesAddNoTurnAndMoreOrOtherBeforeAnAnswerFallThrough)
{
    auto conversation = ConvMake(DialogueProduct());
    conversation->Submit("   \t ");
    EXPECT_TRUE(conversation->Turns().empty());
    // Both words refer to a last answer. Without one they are searched like ordinary questions,
    // and the turn echoes them with the not-found text.
    conversation->Submit("mehr");
    conversation->Submit("nein");
    ASSERT_EQ(conversation->Turns().size(), 2u);
    const std::string notFound = "<div class=\"chat-a\"><p>[vtNotFound]</p><p class=\"chat-hint\">"
                                 "<a href=\"hilfe:start\">[vtOpenManual]</a></p></div>";
    EXPECT_EQ(conversation->Turns()[0], DialogueQ("mehr") + notFound);
    EXPECT_EQ(conversation->Turns()[1], DialogueQ("nein") + notFound);
}

TEST(ConversationDialogue, MoreOpensTheChapterOrHasNoMore)
{
    auto conversation = ConvMake(DialogueProduct());
    std::vector<std::string> opened;
    conversation->OnOpenTopic = [&](const std::string& ATopic) { opened.push_back(ATopic); };
    conversation->Submit("Wie drucke ich eine Nachricht?");
    conversation->Submit("Mehr dazu");
    // The handler gets the chapter "druck", not the key of the section that was found.
    EXPECT_EQ(opened, std::vector<std::string>({"druck"}));
    EXPECT_EQ(conversation->Turns().back(),
        DialogueQ("Mehr dazu") + "<div class=\"chat-a\"><p>[vtChapterOpened Drucken]</p></div>");

    // A knowledge entry without a help topic has no link: the no-more text.
    conversation->Submit("Was ist ein Postfach?");
    // The last answer is now the knowledge entry, so the chapter opened before must not be opened
    // again.
    conversation->Submit("mehr");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(conversation->Turns().back(), DialogueQ("mehr") + "<div class=\"chat-a\"><p>[vtNoMore]</p></div>");
}

TEST(ConversationDialogue, OtherWalksTheFiveHitsAndThenHasNoMoreSuggestions)
{
    auto product = DialogueProduct();
    auto conversation = ConvMake(product);
    conversation->Submit("drucken");
    const std::string first = conversation->Turns().back();
    // Three of five hits are shown: the best with its "ok:" link and two "alt:" links.
    const std::vector<std::string> best = DialogueKeys(first, "ok");
    const std::vector<std::string> alts = DialogueKeys(first, "alt");
    ASSERT_EQ(best.size(), 1u);
    ASSERT_EQ(alts.size(), 2u);
    EXPECT_NE(first.find("<a href=\"alt:" + alts[0] + "\">[vtRather] Drucken \u203A "), std::string::npos) << first;
    // Taking the three displayed keys out of all five leaves the two that just "Nein" can bring
    // up.
    std::set<std::string> unseen = {"druck#1", "druck#2", "druck#3", "druck#4", "druck#5"};
    for (const std::string& key : {best[0], alts[0], alts[1]})
        unseen.erase(key);
    ASSERT_EQ(unseen.size(), 2u);

    std::vector<std::string> shownKeys;
    // Five hits less the best one give four steps: the first two repeat the "alt:" links in their
    // order, the last two bring the unseen hits.
    for (int n = 0; n < 4; ++n) {
        conversation->Submit("Nein");
        const std::string& turn = conversation->Turns().back();
        // A position of 0 means that the turn starts with this text; what follows is the hit
        // itself.
        ASSERT_EQ(turn.find(DialogueQ("Nein") + "<div class=\"chat-a\"><p>[vtMaybeThis]</p><p class=\"chat-hint\">"), 0u)
            << turn;
        const std::vector<std::string> ok = DialogueKeys(turn, "ok");
        ASSERT_EQ(ok.size(), 1u);
        shownKeys.push_back(ok[0]);
    }
    EXPECT_EQ(shownKeys[0], alts[0]);
    EXPECT_EQ(shownKeys[1], alts[1]);
    // Compared as a set, so the ranking between the fourth and the fifth hit is left open.
    EXPECT_EQ(std::set<std::string>(shownKeys.begin() + 2, shownKeys.end()), unseen);
    const std::string noMore = DialogueQ("falsch") +
        "<div class=\"chat-a\"><p>[vtNoMoreSuggestions]</p><p class=\"chat-hint\"><a "
        "href=\"hilfe:start\">[vtOpenManual]</a></p></div>";
    conversation->Submit("falsch");
    EXPECT_EQ(conversation->Turns().back(), noMore);
    // Asked a second time to show that the walk stays at its end and does not start over.
    conversation->Submit("falsch");
    EXPECT_EQ(conversation->Turns().back(), noMore);

    // The fourth and fifth hits were never shown in a help answer: "ok:" finds no question.
    const size_t before = conversation->Turns().size();
    for (const std::string& key : unseen) {
        EXPECT_FALSE(conversation->HandleLink("ok:" + key));
        EXPECT_FALSE(conversation->HandleLink("alt:" + key));
    }
    EXPECT_EQ(conversation->Turns().size(), before);
    // Neither the "Nein" steps nor the refused links may leave a lesson behind.
    EXPECT_TRUE(product->Lessons->Lessons.empty());
}

TEST(ConversationDialogue, FollowUpJoinsThePreviousQuestionOrFallsBack)
{
    auto conversation = ConvMake(DialogueProduct());
    conversation->Submit("Wie drucke ich eine Nachricht?");
    conversation->Submit("und einen Termin?");
    // Read before the next Submit only, since adding a turn may invalidate the reference.
    const std::string& joined = conversation->Turns().back();
    EXPECT_EQ(joined.find(DialogueQ("und einen Termin?") + "<div class=\"chat-a\"><p class=\"chat-hint\">[vtFollowUpHint]</p>"),
        0u)
        << joined;
    EXPECT_NE(joined.find("Termin drucken"), std::string::npos);

    // The joined text finds nothing (the pack rewrites it away): the plain question is
    // searched and no hint is shown.
    conversation->Submit("blorf");
    // Joined, the text would be "und Notiz drucken? blorf", which the pack rule empties. The
    // search is then repeated with the typed question alone, and the hint has to stay away because
    // nothing was joined in the end.
    conversation->Submit("und Notiz drucken?");
    const std::string& plain = conversation->Turns().back();
    EXPECT_EQ(plain.find("[vtFollowUpHint]"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Notiz drucken"), std::string::npos) << plain;

    bool follow = false;
    // Called directly to check both results: the text to search, with the new question in front of
    // the previous one, and the flag.
    EXPECT_EQ(conversation->FollowUp("und im Kalender?", "Wie drucke ich?", follow), "und im Kalender? Wie drucke ich?");
    EXPECT_TRUE(follow);
    // A previous question of blanks counts as none. The flag is still true from the call before,
    // so FollowUp has to clear it itself.
    EXPECT_EQ(conversation->FollowUp("und im Kalender?", "  ", follow), "und im Kalender?");
    EXPECT_FALSE(follow);
    // This question is joined without a leading "und", while the complete question after it stands
    // on its own.
    EXPECT_EQ(conversation->FollowUp("Geht das?", "Wie drucke ich?", follow), "Geht das? Wie drucke ich?");
    EXPECT_TRUE(follow);
    EXPECT_EQ(conversation->FollowUp("Wie lösche ich einen Kontakt?", "Wie drucke ich?", follow),
        "Wie lösche ich einen Kontakt?");
    EXPECT_FALSE(follow);
}

TEST(ConversationDialogue, TurnLimitKeepsTheGreeting)
{
    // Each pair is the limit and the number of turns kept. Limits of 0 and 1 act like 2, which
    // leaves room for the greeting and the latest question.
    for (const auto& [maxTurns, kept] : {std::pair<int32_t, size_t> {40, 40}, {0, 2}, {1, 2}, {3, 3}}) {
        auto conversation = ConvMake(DialogueProduct());
        conversation->SetMaxTurns(maxTurns);
        conversation->Greet("start");
        // With the greeting this makes 41 turns, so even the limit of 40 drops one.
        for (int n = 1; n <= 40; ++n)
            conversation->Submit("frage " + std::to_string(n));
        ASSERT_EQ(conversation->Turns().size(), kept) << maxTurns;
        EXPECT_EQ(conversation->Turns()[0].find("<div class=\"chat-a\"><p><b>"), 0u);
        // The oldest question kept stands right after the greeting. For 40 kept it is 40 - 40 + 2
        // = 2, for 3 it is 39 and for 2 it is 40. The "<" at the end keeps "frage 2" from matching
        // "frage 20".
        EXPECT_NE(conversation->Turns()[1].find("frage " + std::to_string(40 - kept + 2) + "<"), std::string::npos)
            << maxTurns << ": " << conversation->Turns()[1];
    }
}

TEST(ConversationDialogue, OkLearnsOnEveryClickAndAltShowsTheHit)
{
    auto product = DialogueProduct();
    auto conversation = ConvMake(product);
    conversation->Submit("Wie drucke ich eine Nachricht?");
    ASSERT_EQ(DialogueKeys(conversation->Turns().back(), "ok"), std::vector<std::string>({"druck#1"}));
    const std::vector<std::string> alts = DialogueKeys(conversation->Turns().back(), "alt");
    ASSERT_FALSE(alts.empty());
    for (int n = 0; n < 2; ++n) {
        // The scheme is matched whatever its case, and a repeated click is not filtered out: two
        // clicks give two lessons and two notes.
        EXPECT_TRUE(conversation->HandleLink("OK:druck#1"));
        EXPECT_EQ(conversation->Turns().back(), "<div class=\"chat-meta\">[vtLearned]</div>");
    }
    ASSERT_EQ(product->Lessons->Lessons.size(), 2u);
    for (const ConvLesson& lesson : product->Lessons->Lessons) {
        EXPECT_EQ(lesson.ClassName, "druck#1");
        EXPECT_EQ(lesson.Weight, 2.0);
        EXPECT_EQ(lesson.Source, "hilfe");
        // The question's features have to be stored with the lesson, as the key alone would not
        // tell what was asked.
        EXPECT_FALSE(lesson.Features.empty());
    }
    // "alt:" shows the other hit, learns it under the question it was found with, and links
    // its chapter.
    conversation->SetMaxTurns(40);
    EXPECT_TRUE(conversation->HandleLink("alt:" + alts[0]));
    const std::string& alt = conversation->Turns().back();
    EXPECT_EQ(alt.find("<div class=\"chat-a\"><p class=\"chat-hint\">Drucken \u203A "), 0u) << alt;
    // A hit displayed this way ends with the chapter link alone; it has no "ok:" link, as
    // displaying it already teaches it.
    EXPECT_NE(alt.find("</div><div class=\"chat-meta\"><a href=\"hilfe:druck\">[vtWholeChapter]</a></div>"),
        std::string::npos)
        << alt;
    ASSERT_EQ(product->Lessons->Lessons.size(), 3u);
    // The lesson names the hit that was chosen, not "druck#1", which the question had found first.
    EXPECT_EQ(product->Lessons->Lessons.back().ClassName, alts[0]);
    EXPECT_EQ(product->Lessons->Lessons.back().Weight, 2.0);
}

TEST(ConversationDialogue, HandleLinkTable)
{
    auto product = DialogueProduct();
    auto conversation = ConvMake(product);
    std::vector<std::string> urls;
    std::vector<std::string> topics;
    conversation->OnOpenUrl = [&](const std::string& AUrl) { urls.push_back(AUrl); };
    conversation->OnOpenTopic = [&](const std::string& ATopic) { topics.push_back(ATopic); };
    struct Case {
        const char* Href;
        bool Result;
        int Turns; // turns added
    };
    // Schemes are matched whatever their case, and blanks around the link and the question are
    // trimmed. An unknown topic, a blank question and an unknown key do nothing. Of the addresses,
    // just http and https are passed to the handler; mailto and ftp are dropped.
    const Case cases[] = {
        {"hilfe:druck", false, 0},
        {"HILFE:mail", false, 0},
        {"hilfe:nirgends", false, 0},
        {"frage:   ", false, 0},
        {" Frage: Wie drucke ich eine Liste? ", true, 1},
        {"ok:unbekannt", false, 0},
        {"ALT:unbekannt", false, 0},
        {"https://example.org/a", false, 0},
        {"HTTP://example.org/b", false, 0},
        {"mailto:x@example.org", false, 0},
        {"ftp://example.org", false, 0},
    };
    for (const Case& c : cases) {
        const size_t before = conversation->Turns().size();
        EXPECT_EQ(conversation->HandleLink(c.Href), c.Result) << c.Href;
        // The difference shows the turns added by this link, since the conversation is shared by
        // all the cases.
        EXPECT_EQ(conversation->Turns().size() - before, static_cast<size_t>(c.Turns)) << c.Href;
    }
    EXPECT_EQ(topics, std::vector<std::string>({"druck", "mail"}));
    // The address reaches the handler as written, with its upper-case scheme kept.
    EXPECT_EQ(urls, std::vector<std::string>({"https://example.org/a", "HTTP://example.org/b"}));
    EXPECT_EQ(conversation->Turns()[0].find(DialogueQ("Wie drucke ich eine Liste?")), 0u);
}

TEST(ConversationDialogue, GreetingWithAndWithoutContext)
{
    auto product = DialogueProduct();
    const std::string plain = "<div class=\"chat-a\"><p><b>[vtGreetDay] [vtHowCanIHelp]</b></p><p>[vtGreetExamples]</p>"
                              "<p class=\"chat-hint\"><a href=\"hilfe:start\">[vtOpenManual]</a></p></div>";
    // None of these topics gives a context hint: no topic, the start page and a topic the product
    // does not have.
    for (const char* topic : {"", "start", "unbekannt"}) {
        auto conversation = ConvMake(product);
        conversation->Greet(topic);
        ASSERT_EQ(conversation->Turns().size(), 1u);
        EXPECT_EQ(conversation->Turns()[0], plain) << topic;
        // Greeting again adds nothing while there are turns, even for a topic that would have its
        // own hint.
        conversation->Greet("druck");
        EXPECT_EQ(conversation->Turns().size(), 1u);
    }
    // With 20 and 0 passed in, the evening greeting is chosen; the default of ConvMake gives the
    // one for the day.
    auto conversation = ConvMake(product, 20, 0);
    conversation->Greet("druck");
    EXPECT_EQ(conversation->Turns()[0],
        "<div class=\"chat-a\"><p><b>[vtGreetEvening] [vtHowCanIHelp]</b></p><p>[vtGreetExamples]</p>"
        "<p class=\"chat-hint\">[vtContextHint] <a href=\"hilfe:druck\">Drucken</a></p>"
        "<p class=\"chat-hint\"><a href=\"hilfe:start\">[vtOpenManual]</a></p></div>");
}

TEST(ConversationDialogue, WithoutProductEveryQuestionIsNotFound)
{
    auto conversation = ConvMake(nullptr);
    // Covers a help question, small talk, a request for more and a sum, none of which may fail
    // without a product.
    for (const char* question : {"Wie drucke ich?", "Hallo", "mehr", "Was ist 2 + 2?"}) {
        conversation->Submit(question);
        const std::string expected = DialogueQ(question);
        EXPECT_EQ(conversation->Turns().back().find(expected), 0u) << question;
    }
    // Texts come from the product, so the usual not-found markup remains with an empty paragraph
    // and a link without a caption.
    EXPECT_EQ(conversation->Turns()[0],
        DialogueQ("Wie drucke ich?") + "<div class=\"chat-a\"><p></p><p class=\"chat-hint\"><a href=\"hilfe:start\"></a></p></div>");
    EXPECT_EQ(conversation->SectionCount(), 0);
    conversation->Learn("Wie drucke ich?", "druck#0"); // nothing to teach, nothing fails
    // With no product the text ids are reported as missing, starting with the greetings, but those
    // of the document texts are left out.
    EXPECT_EQ(conversation->MissingTexts().find("vtGreetNight, vtGreetMorning, "), 0u);
    EXPECT_EQ(conversation->MissingTexts().find("vtDoc"), std::string::npos);
}

TEST(ConversationDialogue, MissingTextsNamesIdsAndSkipsDocumentTexts)
{
    auto product = DialogueProduct();
    auto conversation = ConvMake(product);
    EXPECT_EQ(conversation->MissingTexts(), "");
    // A text is missing in three ways: no entry, a list holding an empty string, or an empty list.
    // The result follows a fixed order, since vtRather comes before vtInputPrompt although it is
    // changed later.
    product->TextMap.erase(vtGreetMoin);
    product->TextMap[vtInputPrompt] = {""};
    product->TextMap[vtRather] = {};
    EXPECT_EQ(conversation->MissingTexts(), "vtGreetMoin, vtRather, vtInputPrompt");
}

TEST(ConversationDialogue, ResetForgetsTheConversation)
{
    auto product = DialogueProduct();
    auto conversation = ConvMake(product);
    conversation->Greet("start");
    conversation->Submit("Wie schreibe ich eine neue E-Mail?");
    conversation->Reset();
    EXPECT_TRUE(conversation->Turns().empty());
    EXPECT_FALSE(conversation->HandleLink("ok:mail#0"));
    std::vector<std::string> ran;
    conversation->OnExecuteCommand = [&](const std::string& AId) { ran.push_back(AId); };
    // The command was offered before the reset. The offers have to be forgotten with the turns, or
    // an old link could still run it.
    conversation->HandleLink("cmd:mail.new");
    EXPECT_TRUE(ran.empty());
    conversation->Submit("mehr"); // no last answer any more: the help search
    EXPECT_NE(conversation->Turns().back().find("[vtNotFound]"), std::string::npos);
}

// The road the help chat window takes: greet with the open topic, submit what the user
// types, pass every activated link back, redraw the page from the turns, reset on close.
TEST(ConversationDialogue, DrivenAsTheChatWindowDrivesIt)
{
    auto product = DialogueProduct();
    auto conversation = ConvMake(product);
    std::vector<std::string> opened;
    std::vector<std::string> commands;
    conversation->OnOpenTopic = [&](const std::string& ATopic) { opened.push_back(ATopic); };
    conversation->OnExecuteCommand = [&](const std::string& AId) { commands.push_back(AId); };

    conversation->Greet("mail");
    conversation->Submit("Wie schreibe ich eine neue E-Mail?");
    // Copied, not referenced, because the "ok:" link in the loop below adds a turn while the links
    // are still being read from this text.
    const std::string answer = conversation->Turns().back();
    bool redraw = false;
    // HandleLink stands on the left of the "or" so that it runs for each link. The other way
    // round, the first true result would skip the links after it.
    for (const std::string scheme : {"cmd", "hilfe", "ok"})
        for (const std::string& target : DialogueKeys(answer, scheme))
            redraw = conversation->HandleLink(scheme + ":" + target) || redraw;
    // True because of the "ok:" link alone, as running a command and opening a chapter add no
    // turn.
    EXPECT_TRUE(redraw);
    EXPECT_EQ(commands, std::vector<std::string>({"mail.new"}));
    EXPECT_EQ(opened, std::vector<std::string>({"mail"}));
    EXPECT_EQ(product->Lessons->Lessons.size(), 1u);
    EXPECT_TRUE(conversation->HandleLink("frage:Was ist ein Postfach?"));
    // The four turns are the greeting, the answer, the note that the answer was learned, and the
    // question asked through the link.
    ASSERT_EQ(conversation->Turns().size(), 4u);
    EXPECT_NE(conversation->Turns()[0].find("<a href=\"hilfe:mail\">E-Mail</a>"), std::string::npos);
    EXPECT_NE(conversation->Turns()[3].find("Ein Postfach sammelt eingehende Nachrichten."), std::string::npos);

    // The page has to contain the turns unchanged, because their links are what the window passes
    // back.
    const std::string page = RenderChatPage("", "", conversation->Turns());
    for (const std::string& turn : conversation->Turns())
        EXPECT_NE(page.find(turn), std::string::npos);

    conversation->Reset();
    EXPECT_TRUE(conversation->Turns().empty());
    // After Reset there are no turns, so the greeting is added again.
    conversation->Greet("start");
    EXPECT_EQ(conversation->Turns().size(), 1u);
}

}
