/*
 * Checks how help pages become searchable sections and how a question finds them. SplitPage cuts
 * pages into keyed pieces, the conversation adds the knowledge entries and sample questions of the
 * chat pack, and Ask ranks the result. The index is built on first use and kept until the language
 * tag changes or InvalidateIndex is called, so the tests count the fetches of the fake product.
 * The last test compares a running conversation with new ones on the same product to show that
 * earlier turns leave no trace in the ranking.
 */
#include "ConversationFake.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

using namespace velHelp;
using namespace velHelpTests;

namespace {

// Has more than 20 characters of plain text, so a section holding it isn't dropped for its length.
const char* const IndexLongText = "<p>Dieser Absatz ist lang genug, um behalten zu werden.</p>";

TEST(ConversationSplitPage, PiecesKeysTitlesAndDroppedSections)
{
    // No heading: one section "#0" without a title; the body loses head, h1 and the tail.
    auto one = TVelHelpConversation::SplitPage("mail", "E-Mail",
        std::string("<html><head><title>x</title></head><body class=\"b\"><h1>E-Mail</h1>") + IndexLongText +
            "</body></html>");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Key, "mail#0");
    EXPECT_EQ(one[0].TopicId, "mail");
    EXPECT_EQ(one[0].Link, "mail");
    EXPECT_EQ(one[0].TopicTitle, "E-Mail");
    EXPECT_EQ(one[0].SectionTitle, "");
    // Equality, not a search, proves that nothing of the page frame is left around the paragraph.
    EXPECT_EQ(one[0].BodyHtml, IndexLongText);

    // A heading at the very start: piece 0 is empty and dropped, numbering starts at 1;
    // "<H2>" splits but gives no title; the see-also sections and a bare link list go.
    auto many = TVelHelpConversation::SplitPage("k", "Kalender",
        std::string("<h2 id=\"a\">Termin <i>anlegen</i></h2>") + IndexLongText +
            "<H2>Gross</H2>" + IndexLongText +
            "<h2>Siehe auch</h2>" + IndexLongText +
            "<h2>See Also</h2>" + IndexLongText +
            "<h2>Links</h2><ul><li><a href=\"x\">Ein Verweis auf eine andere Seite</a></li></ul>" +
            "<h2x>kein Schnitt</h2x>");
    // Five headings cut the page, and three of the sections are dropped. The keys come from the
    // position of the piece, so the two that remain are k#1 and k#2.
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].Key, "k#1");
    // Tags inside a heading are stripped and their text is kept.
    EXPECT_EQ(many[0].SectionTitle, "Termin anlegen");
    EXPECT_EQ(many[1].Key, "k#2");
    EXPECT_EQ(many[1].SectionTitle, "");

    // 20 characters of plain text are kept, 19 dropped (code points, not bytes).
    auto twenty = TVelHelpConversation::SplitPage("t", "T", "<h2>A</h2><p>1234567890123456ää</p>");
    auto nineteen = TVelHelpConversation::SplitPage("t", "T", "<h2>A</h2><p>123456789012345ää</p>");
    ASSERT_EQ(twenty.size(), 1u) << "A + 17 + 2 umlauts = 20 characters";
    // Each umlaut takes two bytes in UTF-8. The heading, 15 digits and two umlauts are already 20
    // bytes, so a count of bytes would keep this section.
    EXPECT_TRUE(nineteen.empty());
}

// Yields five sections: mail#0 for the introduction, mail#1 and mail#2 for the two headings,
// kalender#1, and one knowledge entry from the pack. The calendar page starts with its heading, so
// it has no piece 0.
std::shared_ptr<ConvFakeProduct> IndexProduct()
{
    auto product = std::make_shared<ConvFakeProduct>();
    product->AddPage("mail", "E-Mail",
        "<h1>E-Mail</h1><p>Mit Velmora lesen und schreiben Sie Nachrichten.</p>"
        "<h2>E-Mail senden</h2><p>Zum Senden klicken Sie auf <b>Neue E-Mail</b> und schreiben Empfänger, Betreff "
        "und Text.</p>"
        "<h2>Anhang hinzufügen</h2><p>Einen Anhang fügen Sie mit der Büroklammer hinzu.</p>");
    product->AddPage("kalender", "Kalender",
        "<h2>Termin anlegen</h2><p>Einen Termin legen Sie im Kalender mit <strong>Neuer Termin</strong> an.</p>");
    // The three question groups cover a topic id, a section key that doesn't exist and an unknown
    // topic. None of them adds a section; only the entry under "wissen" does.
    product->Packs["de"] = R"({
      "fragen": {"mail": ["Wie verschicke ich Post?"], "mail#7": ["Wie geht Post raus?"], "fehlt": ["Gibt es nicht?"]},
      "wissen": [
        {"titel": "IMAP", "antwort": "<p>Ein Protokoll für Post vom Server.</p>", "quelle": "RFC 9051",
         "hilfe": "konten", "fragen": ["Was ist IMAP?"]}
      ]
    })";
    return product;
}

TEST(ConversationIndex, SectionsPackQuestionsAndKnowledge)
{
    auto product = IndexProduct();
    auto conversation = ConvMake(product);
    ASSERT_EQ(conversation->SectionCount(), 5);
    EXPECT_EQ(conversation->GetSection(0).Key, "mail#0");
    // Knowledge entries follow the page sections, so the single one has index 4. Its key counts
    // from 0 within "wissen".
    const TVelHelpSection knowledge = conversation->GetSection(4);
    EXPECT_EQ(knowledge.Key, "wissen#0");
    EXPECT_EQ(knowledge.TopicId, "wissen");
    // For a page section the link equals the topic, but here it is the "hilfe" target of the pack
    // entry.
    EXPECT_EQ(knowledge.Link, "konten");
    EXPECT_EQ(knowledge.TopicTitle, "[vtKnowledgeTitle]");
    EXPECT_EQ(knowledge.Kind, velLearn::TvlAnswerKind::akKnowledge);
    EXPECT_EQ(knowledge.BodyHtml,
        "<h2>IMAP</h2><p>Ein Protokoll für Post vom Server.</p><p class=\"chat-source\">Quelle: RFC 9051</p>");
    // Valid indexes run from 0 to SectionCount() - 1, so 5 is the first one past the end.
    EXPECT_THROW(conversation->GetSection(5), Velmora::Core::EArgumentOutOfRangeException);
    EXPECT_THROW(conversation->GetSection(-1), Velmora::Core::EArgumentOutOfRangeException);

    // The sample questions under "mail" and "mail#7" reach the first section of topic mail.
    for (const char* question : {"Wie verschicke ich Post?", "Wie geht Post raus?"}) {
        const auto hits = conversation->Ask(question, 3);
        ASSERT_FALSE(hits.empty()) << question;
        EXPECT_EQ(hits[0].Key, "mail#0") << question;
        EXPECT_EQ(hits[0].TopicTitle, "E-Mail");
    }
    const auto imap = conversation->Ask("Was ist IMAP?", 3);
    ASSERT_FALSE(imap.empty());
    EXPECT_EQ(imap[0].Key, "wissen#0");
    EXPECT_EQ(imap[0].Topic, "wissen");
    // A question of blanks gives an empty list and no error.
    EXPECT_TRUE(conversation->Ask("   ", 3).empty());
}

TEST(ConversationIndex, LanguageChangeAndInvalidateRebuild)
{
    auto product = IndexProduct();
    auto conversation = ConvMake(product);
    EXPECT_EQ(conversation->SectionCount(), 5);
    EXPECT_EQ(conversation->SectionCount(), 5);
    // Two calls of SectionCount cost one fetch, because the second is served from the index
    // already built.
    EXPECT_EQ(product->SectionCalls, 1);

    // A new language tag rebuilds on the next use (the English pack has no knowledge).
    product->Packs["en"] = "{}";
    product->Tag = "en";
    // Three mail sections and one calendar section remain, 3 + 1 = 4.
    EXPECT_EQ(conversation->SectionCount(), 4);
    EXPECT_EQ(product->SectionCalls, 2);

    // Changed sections are seen only after InvalidateIndex.
    product->SectionList.pop_back();
    // The product now has one section less, but the tag is unchanged, so the old count of 4 still
    // stands.
    EXPECT_EQ(conversation->SectionCount(), 4);
    conversation->InvalidateIndex();
    EXPECT_EQ(conversation->SectionCount(), 3);
    EXPECT_EQ(product->SectionCalls, 3);
}

TEST(ConversationIndex, CommandInBoldWithMoreNameTerms)
{
    auto product = std::make_shared<ConvFakeProduct>();
    product->AddPage("druck", "Drucken",
        "<h2>Drucken</h2><p>Wählen Sie <b>Drucken</b> oder <b>Seite drucken</b> oder <strong>Alles "
        "Drucken</strong> im Menü, um die Nachricht zu drucken.</p>");
    // The last command has no bold mention on the page, and no case expects it. "Alles drucken"
    // differs in case from the bold "Alles Drucken"; the match succeeds all the same, and the hit
    // carries the spelling of this list.
    product->CommandList = {{"print", "Drucken"}, {"page", "Seite drucken"}, {"all", "Alles drucken"},
        {"none", "Nirgends"}};
    auto conversation = ConvMake(product);
    struct Case {
        const char* Question;
        const char* Command;
        const char* Name;
    };
    // All questions contain "drucken", so the one-word command fits each of them. It wins only
    // when no longer name fits: "Seite drucken" matches two terms against one and is taken
    // instead.
    const Case cases[] = {
        {"Wie kann ich drucken?", "print", "Drucken"},
        {"Wie kann ich eine Seite drucken?", "page", "Seite drucken"},
        // Two commands of two terms each: the earlier wins.
        {"Seite drucken oder alles drucken?", "page", "Seite drucken"},
        {"Wie kann ich alles drucken?", "all", "Alles drucken"},
    };
    for (const Case& c : cases) {
        const auto hits = conversation->Ask(c.Question, 3);
        ASSERT_FALSE(hits.empty()) << c.Question;
        EXPECT_EQ(hits[0].Command, c.Command) << c.Question;
        EXPECT_EQ(hits[0].CommandName, c.Name) << c.Question;
    }
}

TEST(ConversationIndex, KnownTopics)
{
    auto product = IndexProduct();
    // A title alone, without any section, is enough to make a topic known.
    product->Topics["nur-titel"] = "Nur ein Titel";
    auto conversation = ConvMake(product);
    // "konten" has no page and is known only as the link target of the knowledge entry. Section
    // keys, paths and a second "hilfe:" prefix are refused, as is an empty target.
    const std::pair<const char*, bool> cases[] = {
        {"start", true}, {"mail", true}, {"kalender", true}, {"konten", true}, {"nur-titel", true},
        {"mail#1", false}, {"wissen", true}, {"unbekannt", false}, {"", false}, {"mail kalender", false},
        {"mail/x", false}, {"hilfe:mail", false},
    };
    int opened = 0;
    std::string last;
    conversation->OnOpenTopic = [&](const std::string& ATopic) {
        ++opened;
        last = ATopic;
    };
    for (const auto& [target, known] : cases) {
        const int before = opened;
        // HandleLink returns false for known and unknown topics alike, so only the callback tells
        // whether a topic was opened. The prefix in capitals shows that its case doesn't matter.
        EXPECT_FALSE(conversation->HandleLink(std::string("HILFE:") + target)) << target;
        EXPECT_EQ(opened - before, known ? 1 : 0) << target;
        if (known) {
            EXPECT_EQ(last, target);
        }
    }
    // "start" is known without a product.
    auto bare = ConvMake(nullptr);
    bool barely = false;
    bare->OnOpenTopic = [&](const std::string&) { barely = true; };
    bare->HandleLink("hilfe:start");
    EXPECT_TRUE(barely);
}


// A learner that is ready and lifts one section for every question.
class IndexLiftingLearner : public ConvFakeLearner {
public:
    velLearn::TvlPrediction Predict(const std::vector<velLearn::TvlFeature>&) override
    {
        velLearn::TvlPrediction prediction;
        // The same section gets the score 0.9 whatever the features are, so its effect on the
        // ranking doesn't depend on the question.
        prediction.Scores = {{Lifted, 0.9}};
        return prediction;
    }
    bool Ready() override { return true; }
    std::string Lifted;
};

// Keeps the order of the hits, so comparing two results compares their ranking too.
std::vector<std::string> IndexHitKeys(const std::vector<TVelHelpHit>& AHits)
{
    std::vector<std::string> keys;
    for (const TVelHelpHit& hit : AHits)
        keys.push_back(hit.Key);
    return keys;
}

// A turn reads its question once for the small talk's look at the help index (without the
// learner) and for the help search (with it): the search of a turn, and a search after it,
// rank as a fresh conversation does, turn after turn.
TEST(ConversationIndex, ATurnSearchesAsAFreshConversation)
{
    auto product = IndexProduct();
    auto learner = std::make_shared<IndexLiftingLearner>();
    learner->Lifted = "kalender#1";
    // Set before the first conversation is made; the fresh ones below use the same product and
    // therefore the same learner.
    product->LearnerRef = learner;
    auto conversation = ConvMake(product);
    // "Anhang hinzufügen" comes twice, with other turns between, to catch anything an earlier turn
    // leaves behind.
    for (const char* question : {"Wie sende ich eine E-Mail?", "Anhang hinzufügen", "Wie verschicke ich Post?",
             "Was ist IMAP?", "Anhang hinzufügen", "Neue E-Mail mit Anhang"}) {
        conversation->Submit(question);
        const std::vector<TVelHelpHit> fresh = ConvMake(product)->Ask(question, 5);
        ASSERT_FALSE(fresh.empty()) << question;
        const std::string& turn = conversation->Turns().back();
        // The best hit appears in the turn as an "ok:" link, and the next two at most as "alt:"
        // links, although Ask is allowed five hits.
        EXPECT_NE(turn.find("href=\"ok:" + fresh[0].Key + "\""), std::string::npos) << question << "\n" << turn;
        for (size_t i = 1; i < fresh.size() && i < 3; ++i)
            EXPECT_NE(turn.find("href=\"alt:" + fresh[i].Key + "\""), std::string::npos) << question << "\n" << turn;
        const std::vector<TVelHelpHit> after = conversation->Ask(question, 5);
        EXPECT_EQ(IndexHitKeys(after), IndexHitKeys(fresh)) << question;
        // The scores must be exactly equal, with no tolerance: the same question has to go through
        // the same calculation in both conversations.
        for (size_t i = 0; i < after.size() && i < fresh.size(); ++i)
            EXPECT_EQ(after[i].Score, fresh[i].Score) << question;
    }
    // The lifted section leads wherever the learner's lift outweighs the words.
    EXPECT_EQ(conversation->Ask("Neuer Termin", 5).front().Key, "kalender#1");
}

}
