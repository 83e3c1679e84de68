/*
 * Checks the small talk that answers a question before the help search sees it: names, clock,
 * arithmetic, social phrases and the entries of a chat pack. Most tests submit a question and let
 * TalkAnswerOf cut the answer out of the rendered turn; the last one calls SmallTalk directly.
 * State carried from turn to turn, such as the name and the current talk topic, is part of what is
 * tested, so the order of questions within a test matters. Two settings outside the conversation,
 * environment variables and the ICU default locale, are changed for a test and put back.
 */
#include "ConversationFake.h"

#include "velHelp/ChatRenderer.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cstdlib>

using namespace velHelp;
using namespace velHelpTests;

namespace {

// "weiter" lists the ids offered after an entry, and "nach" ties an entry to the one it follows.
// The tests rely on details here: "wer" offers four ids, "witz" has two answers, and "kaffee" uses
// the name placeholder.
const char* const TalkTestPack = R"({
  "wissen": [{"titel": "Kontakte exportieren", "antwort": "<p>Kontakte exportieren Sie als vCard-Datei.</p>",
              "fragen": ["Wie exportiere ich Kontakte?", "Kontakte als vCard speichern"]}],
  "fragen": {"kalender": ["Wie lege ich einen Termin an?", "Neuer Termin im Kalender"]},
  "plaudern": [
    {"id": "wer", "fragen": ["wer bist du", "was bist du"], "antworten": ["Ich bin die Hilfe von {product} {version}."],
     "weiter": ["witz", "alter", "kann", "kaffee"]},
    {"id": "witz", "fragen": ["erzähl einen witz", "kennst du einen witz"], "antworten": ["Witz A", "Witz B"],
     "weiter": ["nocheiner"]},
    {"id": "nocheiner", "nach": "witz", "fragen": ["noch einer", "noch ein witz"], "antworten": ["Witz C"]},
    {"id": "alter", "fragen": ["wie alt bist du"], "antworten": ["Zeitlos."]},
    {"id": "kann", "fragen": ["was kannst du"], "antworten": ["Fragen beantworten."]},
    {"id": "kaffee", "fragen": ["magst du kaffee"], "antworten": ["Gern, {name}."]}
  ]
})";

// The page and the pack overlap on purpose: the word "Termin" leads to a help section, so a test
// can see when small talk lets a question through.
std::shared_ptr<ConvFakeProduct> TalkProduct()
{
    auto product = std::make_shared<ConvFakeProduct>();
    product->AddPage("kalender", "Kalender",
        "<h2>Termin anlegen</h2><p>Einen Termin legen Sie im Kalender mit Neuer Termin an und tragen Beginn und Ende "
        "ein.</p>");
    product->Packs["de"] = TalkTestPack;
    return product;
}

// The answer text of the last turn (what RenderChatText made of it), or the whole turn
// when it is no small-talk turn.
std::string TalkAnswerOf(TVelHelpConversation& AConversation, const std::string& AQuestion)
{
    AConversation.Submit(AQuestion);
    const std::string& turn = AConversation.Turns().back();
    const std::string head = RenderChatQuestion(AQuestion) + "<div class=\"chat-a\"><p>";
    // A search from the end limited to position 0 is a test for a prefix. A help answer doesn't
    // begin this way, so the whole turn is returned and shows up in a failure message.
    if (turn.rfind(head, 0) != 0)
        return turn;
    // Takes the first end of the answer block, so suggestions rendered after the block aren't part
    // of the result.
    const size_t end = turn.find("</p></div>", head.size());
    return turn.substr(head.size(), end - head.size());
}

// Sets or removes one environment variable for its own lifetime and restores the former state at
// the end. Objects for the same variable can be nested, since the inner one saves what the outer
// one set and is destroyed first.
class TalkEnvironment {
public:
    TalkEnvironment(const char* AName, const char* AValue)
        : FName(AName)
    {
        // The value is copied before the variable is changed, because the pointer from getenv may
        // not survive setenv. FHad keeps a variable that was empty apart from one that was not
        // set.
        if (const char* old = std::getenv(AName))
            FOld = old, FHad = true;
        // A null value removes the variable, while an empty string sets it to empty.
        if (AValue)
            setenv(AName, AValue, 1);
        else
            unsetenv(AName);
    }
    ~TalkEnvironment()
    {
        if (FHad)
            setenv(FName.c_str(), FOld.c_str(), 1);
        else
            unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::string FOld;
    bool FHad = false;
};

TEST(ConversationTalk, NameGivenAskedAndForgotten)
{
    auto conversation = ConvMake(TalkProduct());
    EXPECT_EQ(TalkAnswerOf(*conversation, "Ich heiße anna"), "[vtNameReply Anna]");
    EXPECT_EQ(conversation->UserName(), "Anna");
    EXPECT_EQ(TalkAnswerOf(*conversation, "Wie heiße ich?"), "[vtNameKnown Anna]");
    // Reset drops the name, so the same question now gets the text for an unknown name.
    conversation->Reset();
    EXPECT_EQ(TalkAnswerOf(*conversation, "Wie heiße ich?"), "[vtNameUnknown]");

    const std::string letters = "abcdefghijklmnopqrstuvwxyzäöüßxy"; // 32 letters
    conversation->Submit("mein Name ist " + letters);
    // The name is cut to 31 characters: 26 letters, four umlauts and sharp s, and the x; the y is
    // lost. These take 35 bytes in UTF-8, so the limit doesn't count bytes.
    EXPECT_EQ(conversation->UserName(), "Abcdefghijklmnopqrstuvwxyzäöüßx");
    conversation->Submit("Nenn mich ölaf!");
    // The first letter is raised beyond ASCII too, and the exclamation mark isn't taken into the
    // name.
    EXPECT_EQ(conversation->UserName(), "Ölaf");
}

TEST(ConversationTalk, NamePlaceholders)
{
    struct Case {
        const char* Text;
        const char* WithName;
        const char* WithoutName;
    };
    // Without a name the comma and blank before the placeholder go with it, so "Danke, {name}!"
    // becomes "Danke!" and not "Danke, !".
    const Case cases[] = {
        {"Danke{name}", "DankeAnna", "Danke"},
        {"Danke, {name}!", "Danke, Anna!", "Danke!"},
        {"Gern {name} – {product} {version}", "Gern Anna – Velmora 1.2", "Gern – Velmora 1.2"},
    };
    for (const Case& c : cases) {
        auto product = TalkProduct();
        product->TextMap[vtThanks] = {c.Text};
        auto conversation = ConvMake(product);
        // Asked before the name is given, since the conversation remembers it from the next Submit
        // on.
        EXPECT_EQ(TalkAnswerOf(*conversation, "Danke"), c.WithoutName) << c.Text;
        conversation->Submit("Ich heiße Anna");
        EXPECT_EQ(TalkAnswerOf(*conversation, "Danke"), c.WithName) << c.Text;
    }
}

TEST(ConversationTalk, ClockAnswersAndGreetingsByHour)
{
    auto conversation = ConvMake(TalkProduct(), 14, 5);
    EXPECT_EQ(TalkAnswerOf(*conversation, "Wie spät ist es?"), "[vtTime 14:05]");
    EXPECT_EQ(TalkAnswerOf(*conversation, "Welches Datum haben wir?"), "[vtDate 01.06.2025]");
    // Each pair of hours marks the first and last hour of a greeting: night 0 to 4, morning 5 to
    // 10, day 11 to 16, evening 17 to 23.
    const std::pair<int32_t, const char*> hours[] = {{0, "[vtGreetNight]"}, {4, "[vtGreetNight]"},
        {5, "[vtGreetMorning]"}, {10, "[vtGreetMorning]"}, {11, "[vtGreetDay]"}, {16, "[vtGreetDay]"},
        {17, "[vtGreetEvening]"}, {23, "[vtGreetEvening]"}};
    for (const auto& [hour, greeting] : hours) {
        // Hour 4 is tested at 04:59, the last minute before the morning greeting starts at 05:00.
        auto at = ConvMake(TalkProduct(), hour, hour == 4 ? 59 : 0);
        EXPECT_EQ(TalkAnswerOf(*at, "Hallo"), std::string(greeting) + " [vtHowCanIHelp]") << hour;
    }
    // With a name the greeting ends in ", Anna!".
    auto named = ConvMake(TalkProduct(), 9, 0);
    named->Submit("Ich heiße Anna");
    EXPECT_EQ(TalkAnswerOf(*named, "Hallo zusammen"), "[vtGreetMorning], Anna! [vtHowCanIHelp]");
}

TEST(ConversationTalk, ArithmeticAndWhatIsNot)
{
    char* oldLocale = nullptr;
    // Copied into a string because the pointer belongs to ICU and the default is about to change.
    const std::string previous = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // The expected results have a decimal comma, so the locale is fixed here and doesn't depend on
    // the machine.
    uloc_setDefault("de_DE", &status);
    (void) oldLocale;
    auto conversation = ConvMake(TalkProduct());
    // Input may use a comma or a point: 2,5 + 1.25 gives 3,75. Results are rounded to four
    // decimals, as 1 : 3 shows. An empty answer means only that no calculation may be reported.
    const std::pair<const char*, const char*> cases[] = {
        {"was ist 7 x 6?", "[vtCalc 42]"},
        {"10 / 4", "[vtCalc 2,5]"},
        {"10 ÷ 4 =", "[vtCalc 2,5]"},
        {"2,5 + 1.25", "[vtCalc 3,75]"},
        {"1 : 3", "[vtCalc 0,3333]"},
        {"3 - 5", "[vtCalc -2]"},
        {"5 : 0", "[vtDivZero]"},
        {"Was ist 7 mal 6", ""},
        {"Termin 14-16 Uhr im Kalender eintragen", ""},
    };
    for (const auto& [question, answer] : cases) {
        // Each question starts without the turns before it, so no result depends on the order of
        // the cases.
        conversation->Reset();
        const std::string got = TalkAnswerOf(*conversation, question);
        if (*answer)
            EXPECT_EQ(got, answer) << question;
        else
            EXPECT_EQ(got.find("[vtCalc"), std::string::npos) << question << ": " << got;
    }
    // The date question in a calculation-like form goes on to the help search.
    conversation->Reset();
    EXPECT_NE(TalkAnswerOf(*conversation, "Termin 14-16 Uhr im Kalender eintragen").find("Termin anlegen"),
        std::string::npos);
    // ICU functions do nothing when they are handed a failed status, so it is cleared before the
    // locale is restored. The checks above are EXPECT, which go on after a failure, so a wrong
    // result doesn't skip this step.
    status = U_ZERO_ERROR;
    uloc_setDefault(previous.c_str(), &status);
}

TEST(ConversationTalk, SocialRulesAndWhatReachesTheHelp)
{
    auto conversation = ConvMake(TalkProduct());
    // All cases run in one conversation, so none of the answers may depend on the one before.
    // Thanks win even with a how-to question behind them, unlike the greeting below, which gives
    // way to the question.
    const std::pair<const char*, const char*> cases[] = {
        {"Danke", "[vtThanks]"},
        {"Danke, wie lege ich einen Termin an?", "[vtThanks]"},
        {"Tschüss", "[vtBye]"},
        {"Das ist doof", "[vtInsulted]"},
        {"Entschuldigung", "[vtSorry]"},
        {"hahaha", "[vtLaugh]"},
        {"alles klar", "[vtOkay]"},
        {"Hallo zusammen", "[vtGreetDay] [vtHowCanIHelp]"},
        {"Wie wird das Wetter morgen?", "[vtOffline]"},
    };
    for (const auto& [question, answer] : cases)
        EXPECT_EQ(TalkAnswerOf(*conversation, question), answer) << question;
    conversation->Submit("Hallo, wie exportiere ich Kontakte?");
    EXPECT_NE(conversation->Turns().back().find("<p class=\"chat-hint\">[vtKnowledgeTitle] \u203A Kontakte exportieren</p>"),
        std::string::npos)
        << conversation->Turns().back();
}

TEST(ConversationTalk, PackEntriesFollowUpsAndSuggestions)
{
    auto conversation = ConvMake(TalkProduct());
    conversation->Submit("Wer bist du?");
    // Three of the four follow-ups are shown, in the order of "weiter" and each by its first
    // sample question. The coffee entry stays out of the turn but is still counted by
    // TalkSuggestions below.
    EXPECT_EQ(conversation->Turns().back(),
        RenderChatQuestion("Wer bist du?") +
            "<div class=\"chat-a\"><p>Ich bin die Hilfe von Velmora 1.2.</p></div><div class=\"chat-more\">[vtAskAlso] "
            "<a href=\"frage:erzähl einen witz\">erzähl einen witz</a> \u00B7 <a href=\"frage:wie alt bist du\">wie alt "
            "bist du</a> \u00B7 <a href=\"frage:was kannst du\">was kannst du</a></div>");
    EXPECT_EQ(conversation->TalkTopic(), "wer");
    EXPECT_EQ(conversation->TalkSuggestions().size(), 4u);

    // The suggestion link asks the joke; "noch einer" follows it only directly after it.
    EXPECT_TRUE(conversation->HandleLink("frage:erzähl einen witz"));
    EXPECT_EQ(conversation->TalkTopic(), "witz");
    EXPECT_EQ(TalkAnswerOf(*conversation, "noch einer, bitte sehr"), "Witz C");
    EXPECT_EQ(conversation->TalkTopic(), "nocheiner");
    EXPECT_EQ(TalkAnswerOf(*conversation, "Danke"), "[vtThanks]");
    // An answer from the social rules ends the pack topic. That removes the tie to "witz", so the
    // longer wording no longer reaches its follow-up.
    EXPECT_EQ(conversation->TalkTopic(), "");
    EXPECT_TRUE(conversation->TalkSuggestions().empty());
    EXPECT_NE(TalkAnswerOf(*conversation, "noch einer, bitte sehr"), "Witz C");
    // The exact words still reach it through the overlap alone.
    EXPECT_EQ(TalkAnswerOf(*conversation, "Noch einer"), "Witz C");

    // An entry with two answers never gives the same one twice in a row, even when the
    // random source always picks the first.
    std::vector<std::string> jokes;
    for (int n = 0; n < 4; ++n)
        jokes.push_back(TalkAnswerOf(*conversation, "Kennst du einen Witz?"));
    // The last answer before the loop was "Witz C", so "Witz A" may come first. Index 0 alone
    // would give "Witz A" four times; avoiding a direct repeat makes the two alternate.
    EXPECT_EQ(jokes, std::vector<std::string>({"Witz A", "Witz B", "Witz A", "Witz B"}));
}

TEST(ConversationTalk, IntentModelSwitchAndThresholds)
{
    // Builds a new conversation for each question, so no topic, name or earlier answer carries
    // over. An empty result means that small talk leaves the question to others. The environment
    // object must be alive during the call.
    auto answerOf = [](const char* AQuestion) {
        auto conversation = ConvMake(TalkProduct());
        return conversation->SmallTalk(AQuestion);
    };
    {
        // The model alone lifts this question over the threshold of an addressed question.
        TalkEnvironment on("VELHELP_TALK_INTENT", nullptr);
        EXPECT_EQ(answerOf("bist du ein mensch"), "Ich bin die Hilfe von Velmora 1.2.");
        // Created while the first object still holds the variable unset; leaving the block undoes
        // both in reverse order.
        TalkEnvironment off("VELHELP_TALK_INTENT", "0");
        EXPECT_EQ(answerOf("bist du ein mensch"), "");
        // The exact sample question still matches by its words.
        EXPECT_EQ(answerOf("wer bist du"), "Ich bin die Hilfe von Velmora 1.2.");
    }
    // Questions that the model lifts with the threshold 0 but not with the default one; a
    // malformed value must give the default.
    struct Case {
        const char* Variable;
        const char* Question;
        const char* Answer;
    };
    const Case cases[] = {
        {"VELHELP_TALK_PHELP", "wie erzähle ich einen witz", "Witz A"}, // a how-to question
        {"VELHELP_TALK_PADDR", "dir kaffee", "Gern."}, // addressed
        {"VELHELP_TALK_POTHER", "ein witz", "Witz A"},
    };
    for (const Case& c : cases) {
        // The cast gives the list one element type, since a bare nullptr beside string literals
        // would not compile here. A lenient parser would read "0,7" or "abc" as 0 and let the
        // question through, so an empty answer shows that the whole value has to be a number.
        for (const char* value : {static_cast<const char*>(nullptr), "0,7", "abc", "", "0.5x"}) {
            TalkEnvironment env(c.Variable, value);
            EXPECT_EQ(answerOf(c.Question), "") << c.Variable << "=" << (value ? value : "(unset)");
        }
        for (const char* value : {"0", "0.0", "0.05"}) {
            TalkEnvironment env(c.Variable, value);
            // The coffee answer is "Gern." because no name is known and the comma goes with the
            // placeholder.
            EXPECT_EQ(answerOf(c.Question), c.Answer) << c.Variable << "=" << value;
        }
    }
}

}
