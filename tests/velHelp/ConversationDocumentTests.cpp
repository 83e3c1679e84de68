/*
 * Exercises answers drawn from an open document: the host supplies labelled facts through
 * OnDocumentFacts, and the conversation matches a question to one fact, to a summary or to a check
 * of the document. DocProduct gives the help side one page and an empty chat pack, DocInvoiceFacts
 * gives the document side. DocumentAnswer is called directly where the returned key and html
 * matter, and Submit where the place of the document among the special answer, small talk and help
 * search matters.
 */
#include "ConversationFake.h"

#include "velHelp/ChatRenderer.h"

#include <gtest/gtest.h>

using namespace velHelp;
using namespace velHelpTests;

namespace {

// Stores the empty pack under the same tag that LanguageTag reports, so a lookup by language finds
// it. The single page gives how-to questions about invoices something to hit in the help.
std::shared_ptr<ConvFakeProduct> DocProduct(const std::string& ATag = "de")
{
    auto product = std::make_shared<ConvFakeProduct>();
    product->Tag = ATag;
    product->AddPage("rechnung", "Rechnungen",
        "<h2>Rechnung erfassen</h2><p>Eine Rechnung erfassen Sie mit Neue Rechnung im Menü Belege.</p>");
    product->Packs[ATag] = "{}";
    return product;
}

// The order matters to callers: index 1 is the due date, which a test blanks. The IBAN has a label
// but an empty value, while the two "ok" entries have a text and no label.
std::vector<TVelHelpFact> DocInvoiceFacts()
{
    return {
        {"number", "Rechnungsnummer", "R-2025-17"},
        {"due", "Fälligkeit", "15.06.2025"},
        {"seller", "Lieferant", "Muster & Co."},
        {"gross", "Gesamtbetrag", "119,00 €"},
        {"iban", "IBAN", ""},
        {"ok", "", "Die Summen stimmen."},
        {"ok", "", "Die IBAN ist gültig."},
    };
}

TEST(ConversationDocument, FactAnswersAndTheirTurn)
{
    auto product = DocProduct();
    auto conversation = ConvMake(product);
    std::vector<TVelHelpFact> facts = DocInvoiceFacts();
    // The lambda captures the local list by reference and returns a copy per call, so later edits
    // to facts reach the conversation without setting the callback again.
    conversation->OnDocumentFacts = [&]() { return facts; };

    std::string html;
    std::string key;
    ASSERT_TRUE(conversation->DocumentAnswer("Bis wann muss ich zahlen?", html, key));
    EXPECT_EQ(key, "due");
    EXPECT_EQ(html, "<p>Fälligkeit: 15.06.2025</p>");

    // Submit wraps the same html that DocumentAnswer returned in the answer block and puts it
    // after the rendered question.
    conversation->Submit("Bis wann muss ich zahlen?");
    EXPECT_EQ(conversation->Turns().back(),
        RenderChatQuestion("Bis wann muss ich zahlen?") + "<div class=\"chat-a\"><p>Fälligkeit: 15.06.2025</p></div>");

    // An empty value names the missing fact.
    facts[1].Value = "";
    ASSERT_TRUE(conversation->DocumentAnswer("Bis wann muss ich zahlen?", html, key));
    EXPECT_EQ(html, "<p>Fälligkeit steht in diesem Dokument nicht \u2013 oder ich habe es nicht erkannt.</p>");

    // How-to questions go to the help, whatever the model thinks.
    EXPECT_FALSE(conversation->DocumentAnswer("Wie erfasse ich eine Rechnung?", html, key));
    // A refused question also clears the html left by the call before it, so callers can't show a
    // stale answer.
    EXPECT_EQ(html, "");
    conversation->Submit("Wie erfasse ich eine Rechnung?");
    EXPECT_NE(conversation->Turns().back().find("Rechnungen \u203A Rechnung erfassen"), std::string::npos);

    // A key the host gives no fact for: no answer, but the key stays.
    facts = {{"seller", "Lieferant", "Muster"}};
    EXPECT_FALSE(conversation->DocumentAnswer("Bis wann muss ich zahlen?", html, key));
    // The result is false and html is empty, yet key names the recognised fact, so false alone
    // doesn't mean that the question wasn't understood.
    EXPECT_EQ(key, "due");
    EXPECT_EQ(html, "");
}

TEST(ConversationDocument, SummaryAndCheck)
{
    auto conversation = ConvMake(DocProduct());
    std::vector<TVelHelpFact> facts = DocInvoiceFacts();
    conversation->OnDocumentFacts = [&]() { return facts; };
    std::string html;
    std::string key;
    ASSERT_TRUE(conversation->DocumentAnswer("Fasse die Rechnung zusammen", html, key));
    EXPECT_EQ(key, "summary");
    // The summary has its own order, supplier, number, total and due date, not the order of the
    // list. The IBAN is left out because its value is empty, and the ampersand of the supplier
    // arrives escaped.
    EXPECT_EQ(html,
        "<p>Das Wichtigste aus dem Dokument:</p><ul><li>Lieferant: Muster &amp; Co.</li>"
        "<li>Rechnungsnummer: R-2025-17</li><li>Gesamtbetrag: 119,00 €</li><li>Fälligkeit: 15.06.2025</li></ul>"
        "<p>Mir ist nichts Auffälliges aufgefallen.</p>");

    // The check shares its first sentence with the summary but adds the "ok" texts as a list,
    // which the summary leaves out.
    ASSERT_TRUE(conversation->DocumentAnswer("Ist die Rechnung korrekt?", html, key));
    EXPECT_EQ(key, "warning");
    EXPECT_EQ(html,
        "<p>Mir ist nichts Auffälliges aufgefallen.</p><ul><li>Die Summen stimmen.</li><li>Die IBAN ist "
        "gültig.</li></ul>");

    facts.push_back({"warning", "", "Die Fälligkeit ist <morgen>."});
    facts.push_back({"warning", "", "Kein Skonto."});
    // With warnings present, the warning paragraph follows the summary list directly, in place of
    // the sentence that nothing was noticed. Warning texts are escaped as well, so <morgen> can't
    // become a tag.
    ASSERT_TRUE(conversation->DocumentAnswer("Fasse die Rechnung zusammen", html, key));
    EXPECT_NE(html.find("</ul><p>Darauf solltest du achten:</p><ul><li>Die Fälligkeit ist &lt;morgen&gt;.</li>"
                        "<li>Kein Skonto.</li></ul>"),
        std::string::npos)
        << html;
}

TEST(ConversationDocument, BuiltInTextsByLanguageAndProductTexts)
{
    // The empty value forces the text for a missing fact. The label comes from the host and is
    // inserted untranslated, which is why "Due date" also appears in the German sentence.
    const std::vector<TVelHelpFact> facts = {{"due", "Due date", ""}, {"ok", "", "fine"}};
    struct Case {
        const char* Tag;
        const char* Question;
        const char* Html;
    };
    // The third case shows that an empty language tag gives the German texts.
    const Case cases[] = {
        {"en", "When do I have to pay?", "<p>I can't find Due date in this document.</p>"},
        {"en", "Is the invoice ok?", "<p>I noticed nothing unusual.</p><ul><li>fine</li></ul>"},
        {"", "Bis wann muss ich zahlen?",
            "<p>Due date steht in diesem Dokument nicht \u2013 oder ich habe es nicht erkannt.</p>"},
    };
    for (const Case& c : cases) {
        auto conversation = ConvMake(DocProduct(c.Tag));
        conversation->OnDocumentFacts = [&]() { return facts; };
        std::string html;
        std::string key;
        ASSERT_TRUE(conversation->DocumentAnswer(c.Question, html, key)) << c.Tag << " " << c.Question;
        EXPECT_EQ(html, c.Html) << c.Tag;
    }
    // The product's own text wins over the built-in one.
    auto product = DocProduct();
    // The fake holds no document texts by default, so this entry alone decides the wording; %s
    // takes the label of the fact.
    product->TextMap[vtDocMissing] = {"Kein %s."};
    auto conversation = ConvMake(product);
    conversation->OnDocumentFacts = [&]() { return facts; };
    std::string html;
    std::string key;
    ASSERT_TRUE(conversation->DocumentAnswer("Bis wann muss ich zahlen?", html, key));
    EXPECT_EQ(html, "<p>Kein Due date.</p>");
}

TEST(ConversationDocument, WithoutFactsTheConversationGoesOn)
{
    auto conversation = ConvMake(DocProduct());
    // Both strings start non-empty so that the checks below prove that the call clears them, even
    // when no callback is set.
    std::string html = "x";
    std::string key = "y";
    EXPECT_FALSE(conversation->DocumentAnswer("Bis wann muss ich zahlen?", html, key));
    EXPECT_EQ(html, "");
    EXPECT_EQ(key, "");
    // A callback that returns an empty list counts the same as having no callback.
    conversation->OnDocumentFacts = []() { return std::vector<TVelHelpFact>(); };
    EXPECT_FALSE(conversation->DocumentAnswer("Bis wann muss ich zahlen?", html, key));
    EXPECT_FALSE(conversation->DocumentAnswer("   ", html, key));
    conversation->Submit("Danke");
    EXPECT_EQ(conversation->Turns().back(), RenderChatQuestion("Danke") + "<div class=\"chat-a\"><p>[vtThanks]</p></div>");
}

// The host's special answer comes before the document and small talk.
TEST(ConversationDocument, SpecialAnswerFirst)
{
    auto conversation = ConvMake(DocProduct());
    conversation->OnDocumentFacts = []() { return DocInvoiceFacts(); };
    conversation->OnSpecialAnswer = [](const std::string& AQuestion, std::string& AHtml) {
        // Returning false hands the question on. "Fasse die Rechnung zusammen" lacks "zahlen", so
        // the second Submit below gets the document summary.
        if (AQuestion.find("zahlen") == std::string::npos)
            return false;
        AHtml = "<p>Sonderantwort</p>";
        return true;
    };
    conversation->Submit("Bis wann muss ich zahlen?");
    EXPECT_EQ(conversation->Turns().back(),
        RenderChatQuestion("Bis wann muss ich zahlen?") + "<div class=\"chat-a\"><p>Sonderantwort</p></div>");
    conversation->Submit("Fasse die Rechnung zusammen");
    EXPECT_NE(conversation->Turns().back().find("Das Wichtigste aus dem Dokument:"), std::string::npos);
}

}
