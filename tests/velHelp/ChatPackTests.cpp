/*
 * Follows a chat pack from its JSON text to an engine that answers from it. Parse turns the text
 * into plain fields, dropping or converting entries of the wrong shape, and refuses a text that is
 * no pack object. TVelHelpChatPacks obtains the JSON through a reader callback, keeps one pack per
 * requested tag and falls back to other languages; a probe stands in for that callback and records
 * its calls. The last test copies a parsed pack into an answer engine and asks it questions. HTML
 * escaping is checked on its own.
 */
#include "velHelp/ChatPack.h"
#include "velHelp/HelpTypes.h"
#include "velLearn/AnswerEngine.h"

#include <gtest/gtest.h>

#include <map>

using namespace velHelp;

namespace {

// Returns the message of a refused pack, or a marker text when Parse accepts the input, so
// comparing messages also catches input that should have been refused. Exceptions of other types
// are not caught and fail the calling test.
std::string ChatPackFailure(const std::string& AJson, const std::string& ALanguage)
{
    try {
        TVelHelpChatPack::Parse(AJson, ALanguage);
    } catch (const EVelHelpChatPack& error) {
        return error.what();
    }
    return "(no failure)";
}

TEST(ChatPackParse, RefusesWhatIsNoPackObject)
{
    // The format is compared with regard to case, and a valid pack wrapped in an array is still
    // refused. The messages carry the language that was passed in and, for a wrong format, the
    // text that was found.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"format":"velHelp/chat-pack/2"})", "Chat-Sprachpaket de: unbekanntes Format \u201EvelHelp/chat-pack/2\u201C"},
        {R"({"format":"VELHELP/CHAT-PACK/1"})", "Chat-Sprachpaket de: unbekanntes Format \u201EVELHELP/CHAT-PACK/1\u201C"},
        {R"([{"format":"velHelp/chat-pack/1"}])", "Chat-Sprachpaket de: kein JSON-Objekt"},
        {"no json {", "Chat-Sprachpaket de: kein JSON-Objekt"},
        {"", "Chat-Sprachpaket de: kein JSON-Objekt"},
        {"\"text\"", "Chat-Sprachpaket de: kein JSON-Objekt"},
    };
    for (const auto& [json, message] : cases)
        EXPECT_EQ(ChatPackFailure(json, "de"), message) << json;
    // A missing, null or empty format is accepted like the right one. The last input starts with a
    // UTF-8 byte order mark, which has to be skipped before the JSON is parsed.
    for (const char* accepted : {"{}", R"({"format":""})", R"({"format":null})", R"({"format":"velHelp/chat-pack/1"})",
             "\xEF\xBB\xBF{}"}) {
        const auto pack = TVelHelpChatPack::Parse(accepted, "en");
        EXPECT_EQ(pack->Language, "en") << accepted;
        EXPECT_TRUE(pack->Knowledge.empty() && pack->Questions.empty() && pack->Synonyms.empty()
            && pack->Compounds.empty() && pack->Stopwords.empty() && pack->DefinePattern.empty()
            && pack->BasicWords.empty() && pack->Smalltalk.empty() && pack->Talk.empty() && pack->DocQuestions.empty())
            << accepted;
    }
}

// Mixes usable entries with ones of the wrong type, empty ones and a repeated key. The expected
// values in the test below depend on the position and shape of these entries, so a change here has
// to be carried over there.
const char* const kChatPackSample = R"({
  "format": "velHelp/chat-pack/1",
  "sprache": "de",
  "wissen": [
    {"titel": "IMAP", "antwort": "<p>Ein Protokoll zum Lesen von Post.</p>", "hilfe": "imap", "quelle": "RFC 9051",
     "fragen": ["Was ist IMAP?", "imap erklärt"]},
    {"titel": "Leer", "antwort": "", "fragen": ["nie"]},
    {"titel": "", "antwort": "ohne Titel"},
    {"titel": "SMTP", "antwort": "Versand", "fragen": "kein Feld"},
    "kein Objekt"
  ],
  "fragen": {"zeta": ["z1", "z2;z3"], "alpha": ["a1"], "kaputt": "kein Feld", "mail#2": []},
  "synonyme": ["mail email nachricht post", 5, true, null, {"x": 1}],
  "fachbegriffe": [["a", "b", "c"], ["x", "y"], "lose", ["e[ -]?mail", "email"], ["nur"]],
  "stoppwoerter": "ich du sie",
  "wissensfragen": " (was ist|was sind) ",
  "grundwortschatz": "heute morgen",
  "smalltalk": {"gruss": "hallo", "danke": "danke", "gruss": "moin", "zahl": 12},
  "belegfragen": {"number": ["Welche Nummer?"], "iban": 3},
  "plaudern": [
    {"id": "witz", "fragen": ["Erzähl einen Witz"], "antworten": ["A", "B"], "weiter": ["witz-noch"]},
    {"id": "witz-noch", "nach": "witz", "fragen": ["Noch einer"], "antworten": ["C"], "weiter": ["witz-noch"]},
    {"id": "stumm", "fragen": ["Hallo?"]},
    {"id": "", "fragen": ["x"], "antworten": ["y"]},
    {"id": "leer", "fragen": [], "antworten": ["y"]}
  ]
})";

TEST(ChatPackParse, ReadsEveryMemberInFileOrder)
{
    const auto pack = TVelHelpChatPack::Parse(kChatPackSample, "de");
    // Two of five entries remain: an empty answer, an empty title and a plain string are dropped.
    // SMTP stays although its "fragen" is no array; it just has no questions.
    ASSERT_EQ(pack->Knowledge.size(), 2u);
    EXPECT_EQ(pack->Knowledge[0].Title, "IMAP");
    EXPECT_EQ(pack->Knowledge[0].Answer, "<p>Ein Protokoll zum Lesen von Post.</p>");
    EXPECT_EQ(pack->Knowledge[0].Topic, "imap");
    EXPECT_EQ(pack->Knowledge[0].Source, "RFC 9051");
    // The questions are joined into one string in which each ends with ";", the last one included.
    EXPECT_EQ(pack->Knowledge[0].Questions, "Was ist IMAP?;imap erklärt;");
    EXPECT_EQ(pack->Knowledge[1].Title, "SMTP");
    EXPECT_EQ(pack->Knowledge[1].Questions, "");

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Pairs in a vector keep the file order, zeta before alpha, which a map would lose. The
    // element "z2;z3" cannot be told from two questions after joining. An empty array keeps its
    // key, while a string in place of an array drops it.
    EXPECT_EQ(pack->Questions, (Pairs{{"zeta", "z1;z2;z3;"}, {"alpha", "a1;"}, {"mail#2", ""}}));
    // Elements that are no strings are turned into text instead of being dropped; the object
    // becomes an empty string and still takes its place.
    EXPECT_EQ(pack->Synonyms, (std::vector<std::string>{"mail email nachricht post", "5", "true", "null", ""}));
    // Only arrays of exactly two elements count, so those with three or one and the loose string
    // are left out.
    EXPECT_EQ(pack->Compounds, (Pairs{{"x", "y"}, {"e[ -]?mail", "email"}}));
    EXPECT_EQ(pack->Stopwords, "ich du sie");
    EXPECT_EQ(pack->DefinePattern, " (was ist|was sind) ");
    EXPECT_EQ(pack->BasicWords, "heute morgen");
    // For the repeated key "gruss" the later value wins, and the number 12 is stored as text.
    EXPECT_EQ(pack->Smalltalk, (std::map<std::string, std::string>{{"gruss", "moin"}, {"danke", "danke"}, {"zahl", "12"}}));
    // The member "iban" holds a number, not an array, and is dropped.
    EXPECT_EQ(pack->DocQuestions, (Pairs{{"number", "Welche Nummer?;"}}));
    // An entry needs an id, at least one question and at least one answer; the last three entries
    // each lack one of these.
    ASSERT_EQ(pack->Talk.size(), 2u);
    EXPECT_EQ(pack->Talk[0].Id, "witz");
    EXPECT_EQ(pack->Talk[0].Answers, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(pack->Talk[0].Next, (std::vector<std::string>{"witz-noch"}));
    // An entry without "nach" has an empty After; the next one names the entry it follows.
    EXPECT_EQ(pack->Talk[0].After, "");
    EXPECT_EQ(pack->Talk[1].After, "witz");
    EXPECT_EQ(pack->Talk[1].Questions, (std::vector<std::string>{"Noch einer"}));
}

TEST(ChatPackParse, CompoundsFromTheSpecimenOfMixedElements)
{
    const auto pack = TVelHelpChatPack::Parse(R"({"fachbegriffe":[["a","b","c"],["x","y"],"lose"]})", "de");
    ASSERT_EQ(pack->Compounds.size(), 1u);
    EXPECT_EQ(pack->Compounds[0], (std::pair<std::string, std::string>{"x", "y"}));
}

// Builds a small pack whose one talk entry has the id, question and answer it needs to be kept.
// Both arguments are inserted without JSON escaping, so they must not contain quotes or
// backslashes.
std::string ChatPackTalkJson(const char* ALanguage, const char* AId)
{
    return std::string(R"({"sprache":")") + ALanguage + R"(","plaudern":[{"id":")" + AId
        + R"(","fragen":["q"],"antworten":["a"]}]})";
}

// Serves "de" and "en" packs, as the product does, and counts its calls.
struct ChatPackReaderProbe {
    std::map<std::string, std::string> Packs;
    std::vector<std::string> Asked;
    // The returned function captures this, so the probe has to outlive the cache that uses it and
    // must not be moved meanwhile. The tests declare the probe first, which destroys it last.
    TVelHelpPackReader Reader()
    {
        return [this](const std::string& ATag) {
            // Recorded before the throw below, so failing calls are counted as well.
            Asked.push_back(ATag);
            if (ATag == "boom")
                throw std::runtime_error("reader failed");
            std::string lower;
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF, which a plain char can hold.
            for (char c : ATag)
                lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            // Matches by prefix, so "de-AT" and "DE" both get the text stored under "de".
            for (const auto& [prefix, json] : Packs)
                if (lower.starts_with(prefix))
                    return json;
            // Stands for a tag without a pack, on which the cache moves on to its fallback
            // languages.
            return std::string();
        };
    }
};

TEST(ChatPackCache, FallsBackToEnglishThenGermanAndCachesPerExactTag)
{
    ChatPackReaderProbe probe;
    probe.Packs = {{"de", ChatPackTalkJson("de", "wer")}, {"en", ChatPackTalkJson("en", "who")}};
    TVelHelpChatPacks packs(probe.Reader());

    // The references from Get are kept and compared across later calls, so the cache must not move
    // its packs as it grows. They are no longer used after Clear.
    TVelHelpChatPack& fr = packs.Get("fr");
    EXPECT_EQ(fr.Language, "en");
    ASSERT_EQ(fr.Talk.size(), 1u);
    EXPECT_EQ(fr.Talk[0].Id, "who");
    // Taken after the first Get because loading with a fallback may ask the reader several times;
    // what counts is that the second Get adds no call.
    const size_t asked = probe.Asked.size();
    EXPECT_EQ(&packs.Get("fr"), &fr) << "cached under fr";
    EXPECT_EQ(probe.Asked.size(), asked);

    TVelHelpChatPack& at = packs.Get("de-AT");
    // Language is the tag the pack was found under: "de-AT" here although the JSON says "de", but
    // "en" for "fr", which had to fall back.
    EXPECT_EQ(at.Language, "de-AT");
    EXPECT_EQ(at.Talk[0].Id, "wer");
    TVelHelpChatPack& upper = packs.Get("DE");
    TVelHelpChatPack& lower = packs.Get("de");
    // The cache key is the exact tag. The reader serves both spellings the same text, yet two
    // separate packs result.
    EXPECT_NE(&upper, &lower);
    EXPECT_EQ(upper.Talk[0].Id, "wer");

    // The probe throws for this tag; the exception must not leave Get, and English comes next.
    EXPECT_EQ(packs.Get("boom").Language, "en") << "a failing reader counts as no pack";

    packs.Clear();
    probe.Asked.clear();
    EXPECT_EQ(packs.Get("fr").Language, "en");
    EXPECT_FALSE(probe.Asked.empty()) << "Clear makes the next Get load again";
}

TEST(ChatPackCache, FillsInSmallTalkAndNeverFails)
{
    ChatPackReaderProbe probe;
    // The German pack has no "plaudern". Its own stopwords stay, and just the missing talk is
    // taken from the English pack.
    probe.Packs = {{"de", R"({"sprache":"de","stoppwoerter":"ich"})"}, {"en", ChatPackTalkJson("en", "who")}};
    TVelHelpChatPacks packs(probe.Reader());
    TVelHelpChatPack& de = packs.Get("de");
    EXPECT_EQ(de.Stopwords, "ich");
    ASSERT_EQ(de.Talk.size(), 1u);
    EXPECT_EQ(de.Talk[0].Id, "who");

    // No English pack: the German talk fills in; a broken pack falls back.
    ChatPackReaderProbe germanOnly;
    // "it" has an unknown format, so Parse refuses it and, with no English pack either, Get ends
    // at German. "es" is valid but empty, so it keeps its own language and borrows the German
    // talk.
    germanOnly.Packs = {{"de", ChatPackTalkJson("de", "wer")}, {"it", R"({"format":"x"})"}, {"es", "{}"}};
    TVelHelpChatPacks fallback(germanOnly.Reader());
    EXPECT_EQ(fallback.Get("it").Language, "de");
    TVelHelpChatPack& es = fallback.Get("es");
    EXPECT_EQ(es.Language, "es");
    ASSERT_EQ(es.Talk.size(), 1u);
    EXPECT_EQ(es.Talk[0].Id, "wer");

    // Without a reader Get still returns a reference, to an empty pack with no language.
    TVelHelpChatPacks none(nullptr);
    TVelHelpChatPack& empty = none.Get("de");
    EXPECT_EQ(empty.Language, "");
    EXPECT_TRUE(empty.Talk.empty());
}

TEST(HelpTypes, EscapeAndUnescapeRoundTrip)
{
    // The second pair fixes the order of replacement: "&amp;lt;" must become "&lt;" again, so
    // "&amp;" has to be undone last, or the result would be "<". Apostrophes and umlauts pass
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {"&lt;", "&amp;lt;"},
        {"", ""},
        {"Grüße 'x'", "Grüße 'x'"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(HelpEscapeHtml(text), escaped);
        EXPECT_EQ(HelpUnescapeHtml(escaped), text);
    }
    // Entities that escaping does not produce are left as they are.
    EXPECT_EQ(HelpUnescapeHtml("&#39;&nbsp;"), "&#39;&nbsp;");
}

// The road the help conversation takes: a pack fills an engine's vocabulary, its knowledge
// entries become documents with their sample questions, and the engine answers.
TEST(ChatPackRoad, PackFillsAnEngineThatAnswers)
{
    const auto pack = TVelHelpChatPack::Parse(R"({
      "synonyme": ["mail email nachricht post", "termin kalender besprechung"],
      "fachbegriffe": [["office\\s*365", "microsoft365"], ["e[ -]?mail", "email"]],
      "stoppwoerter": "bitte mal",
      "grundwortschatz": "heute gut",
      "wissensfragen": " (was ist|was sind|erklaer) ",
      "wissen": [
        {"titel": "IMAP", "antwort": "<p>Ein Protokoll, mit dem Velmora Post vom Server &amp; liest.</p>",
         "fragen": ["Wofür brauche ich IMAP?"]},
        {"titel": "Microsoft 365", "antwort": "<p>Der Dienst von Microsoft für Post und Kalender.</p>",
         "fragen": ["Was ist Office 365?"]},
        {"titel": "Termin", "antwort": "<p>Ein Eintrag im Kalender.</p>"}
      ]
    })", "de");
    velLearn::TvlAnswerEngine engine;
    // The patterns are regular expressions. The doubled backslash in the pack is JSON escaping, so
    // the engine receives "office\s*365".
    for (const auto& [pattern, replacement] : pack->Compounds)
        engine.AddCompound(pattern, replacement);
    for (const std::string& group : pack->Synonyms)
        engine.AddSynonyms(group);
    engine.AddStopwords(pack->Stopwords);
    engine.AddKnownWords(pack->BasicWords);
    // An empty pattern is not passed on, so a pack without "wissensfragen" leaves the engine's own
    // setting in place.
    if (!pack->DefinePattern.empty())
        engine.SetDefinePattern(pack->DefinePattern);
    for (size_t n = 0; n < pack->Knowledge.size(); ++n) {
        const TVelHelpKnowledge& entry = pack->Knowledge[n];
        // The key comes from the position after parsing: "wissen#0" is IMAP and "wissen#2" is
        // Termin. The expected keys below shift when an entry is inserted or dropped.
        const std::string key = "wissen#" + std::to_string(n);
        // The answer is HTML, so it is reduced to text before it is indexed.
        engine.AddDocument(key, "Wissen", entry.Title, velLearn::HtmlToIndexText(entry.Answer),
            velLearn::TvlAnswerKind::akKnowledge);
        // Passes on the ";" separated string as Parse built it; for the third entry it is empty.
        engine.AddQuestions(key, entry.Questions);
    }
    // The rule is written in lower case and has to match the capitalised spelling too.
    EXPECT_EQ(engine.Normalize("Office 365"), "microsoft365");

    struct Case {
        const char* Question;
        const char* Key;
    };
    const Case cases[] = {
        {"Was ist IMAP?", "wissen#0"},
        {"Erklär mir Office 365 bitte", "wissen#1"},
        {"Was ist ein Kalender?", "wissen#2"}, // a synonym of "termin"
        {"was ist ein Temrin", "wissen#2"}, // corrected
    };
    for (const Case& c : cases) {
        const std::vector<velLearn::TvlAnswerHit> hits = engine.Ask(c.Question, 3, nullptr);
        // Has to be fatal, since the first hit is read next. The lower hits are not compared, so
        // their order may change.
        ASSERT_FALSE(hits.empty()) << c.Question;
        EXPECT_EQ(hits[0].Key, c.Key) << c.Question;
    }
}

}
