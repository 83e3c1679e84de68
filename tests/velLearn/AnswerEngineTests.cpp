/*
 * Drives the answer engine of velLearn through its public calls, from text handling up to ranked
 * hits. The first group feeds it single texts and compares normal form, terms, corrections and
 * features with fixed tables. The second group adds documents, asks questions and checks how base
 * score, knowledge entries, required words and a learner combine into the final score. The order
 * of adding matters, because several tests address a document by its index after the twelve
 * fillers. The edit distance and the base scores are compared with separate, plain implementations
 * of the same formulas.
 */
#include "velLearn/AnswerEngine.h"

#include "LearnTestSupport.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

using namespace velLearn;

namespace {

using Strings = std::vector<std::string>;

// Terms come from the normal form in two steps: stop words and one-letter words fall out, then
// endings are cut. So "aendere" becomes "aender", while "wie", "ich" and "die" vanish.
TEST(AnswerText, NormalFormTermsAndStems)
{
    TvlAnswerEngine engine;
    struct Case {
        const char* Text;
        const char* Normal;
        Strings Terms;
    };
    // Umlauts and ß are written out, so "Schriftgröße" gives "schriftgroesse", while other accents
    // just fall away. A run of other signs turns into one blank that is kept even at the ends,
    // which is why the first row ends in a blank.
    const Case cases[] = {
        {"Wie ändere ich die Schriftgröße?", "wie aendere ich die schriftgroesse ", {"aender", "schriftgroess"}},
        {"E-Mail", "e mail", {"mail"}},
        {"Café", "cafe", {"cafe"}},
        {"Ærø", "aro", {"aro"}},
        {"x²", "x ", {}},
        {"", "", {}},
        {"  ¡Hola!  ", " hola ", {"hola"}},
        {"einstellungen ordnern kontos mails hilfe datum", "einstellungen ordnern kontos mails hilfe datum",
            {"einstell", "ordn", "konto", "mail", "hilf", "datum"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.Normalize(c.Text), c.Normal) << c.Text;
        EXPECT_EQ(engine.Terms(c.Text), c.Terms) << c.Text;
    }
    // A compound takes effect on the next call without a build. It keeps the word whole: without
    // it "E-Mail" leaves only "mail", because the single "e" is dropped.
    engine.AddCompound("e[ -]?mail", "email");
    EXPECT_EQ(engine.Normalize("E-Mail"), "email");
    EXPECT_EQ(engine.Terms("Neue E-Mail"), (Strings{"neue", "email"}));
}

TEST(AnswerText, StopWordsAreComparedInNormalForm)
{
    TvlAnswerEngine builtIn;
    EXPECT_TRUE(builtIn.Terms("für").empty());
    TvlAnswerEngine engine;
    engine.ClearStopwords();
    EXPECT_EQ(engine.Terms("wie für"), (Strings{"wie", "fuer"}));
    // The added words are kept as written, but the question's words arrive in normal form. "für"
    // therefore does not equal "fuer" and the term stays, while "wie" reads the same in both forms
    // and is dropped. The double blank between the words adds nothing.
    engine.AddStopwords("für  wie");
    EXPECT_EQ(engine.Terms("wie für"), (Strings{"fuer"}));
}

TEST(AnswerText, HtmlToIndexText)
{
    // Entities are decoded once: "&amp;lt;" must end as "&lt;", not as "<". Tags count as blanks,
    // runs of white space shrink to one and the ends are trimmed. An entity outside the small
    // known set, such as "&uuml;", stays as it is, and so does a "<" that opens no tag.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>A&amp;lt;B</p>", "A&lt;B"},
        {"a&nbsp;&nbsp;b", "a b"},
        {"<h2>Titel</h2>\n<p>eins\tzwei</p>  ", "Titel eins zwei"},
        {"&quot;x&quot; &#39;y&#39; &gt; &uuml;", "\"x\" 'y' > &uuml;"},
        {"a < b", "a < b"},
        {"", ""},
    };
    for (const auto& [html, text] : cases)
        EXPECT_EQ(HtmlToIndexText(html), text) << html;
}

// Plain full-table optimal-string-alignment distance.
int32_t AnswerReferenceOsa(const std::u16string& A, const std::u16string& B)
{
    // d[i][j] is the cost of turning the first i units of A into the first j units of B, so both
    // sides need one extra row and column for the empty prefix.
    const size_t la = A.size(), lb = B.size();
    std::vector<std::vector<int32_t>> d(la + 1, std::vector<int32_t>(lb + 1));
    for (size_t i = 0; i <= la; ++i)
        d[i][0] = static_cast<int32_t>(i);
    for (size_t j = 0; j <= lb; ++j)
        d[0][j] = static_cast<int32_t>(j);
    for (size_t i = 1; i <= la; ++i)
        for (size_t j = 1; j <= lb; ++j) {
            // The three choices are dropping a unit of A, inserting one of B, or replacing one,
            // which is free when both are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (A[i - 1] == B[j - 1] ? 0 : 1)});
            // Two neighbours that changed places cost one step instead of two. For "konot" and
            // "konto" the last two units are swapped, so the result is d[3][3] + 1 = 1.
            if (i > 1 && j > 1 && A[i - 1] == B[j - 2] && A[i - 2] == B[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[la][lb];
}

TEST(AnswerText, BoundedEditDistanceAgreesWithFullTable)
{
    // The fixed seed and the plain remainders below give the same words in each run, so the k
    // printed on a failure leads back to the same pair.
    std::mt19937 random(4711);
    // Four letters are enough: with so few, random words often lie close together and distances
    // fall on both sides of the limit. The "ä" is a single UTF-16 unit.
    const std::u16string alphabet = u"abcä";
    auto word = [&]() {
        std::u16string w;
        // Lengths run from 0 to 8, so empty words are compared too.
        const size_t length = random() % 9;
        for (size_t i = 0; i < length; ++i)
            w.push_back(alphabet[random() % alphabet.size()]);
        return w;
    };
    for (int k = 0; k < 4000; ++k) {
        const std::u16string a = word(), b = word();
        const int32_t limit = static_cast<int32_t>(random() % 4);
        const int32_t full = AnswerReferenceOsa(a, b);
        // Above the limit the exact distance is not reported, just limit + 1. With limit 2 and a
        // true distance of 6 the answer is 3, as for "abcdef" and "uvwxyz" below.
        ASSERT_EQ(BoundedEditDistance(a, b, limit), full > limit ? limit + 1 : full) << k;
    }
    EXPECT_EQ(BoundedEditDistance(u"konot", u"konto", 1), 1);
    EXPECT_EQ(BoundedEditDistance(u"abcdef", u"uvwxyz", 2), 3);
    EXPECT_EQ(BoundedEditDistance(u"a", u"abcd", 1), 2);
}

TEST(AnswerText, SpellingCorrectionAndSynonyms)
{
    TvlAnswerEngine engine;
    engine.AddSynonyms("mail email nachricht post");
    // A group of one word has no partner and must not disturb the expansion of other words.
    engine.AddSynonyms("einzeln");
    // The three documents set up the ties used below: "plank" stands in one document, "plunk" in
    // two, and "abcdx" is one step away from "abc1x".
    engine.AddDocument("a", "", "Einstellung", "Konto abcdx plank", TvlAnswerKind::akHowTo);
    engine.AddDocument("b", "", "Plunk", "plunk mail", TvlAnswerKind::akHowTo);
    engine.AddDocument("c", "", "Plunk", "mehr", TvlAnswerKind::akHowTo);
    EXPECT_EQ(engine.CorrectedTerms("Einstelung"), Strings{"einstel"}) << "no correction before Build";
    engine.Build();
    // The stem "einstel" is one letter short of the indexed "einstell" and is corrected. "abc1x"
    // stays although "abcdx" is one step away, and so does the three-letter "mal" although "mail"
    // is.
    const std::pair<const char*, const char*> cases[] = {
        {"Einstelung", "einstell"},
        {"konot", "konto"},
        {"abc1x", "abc1x"},
        {"mal", "mal"},
        {"plonk", "plunk"}, // plank is as close but in fewer documents
        {"emial", "email"}, // only the synonym group brought it into the vocabulary
    };
    for (const auto& [word, corrected] : cases)
        EXPECT_EQ(engine.CorrectedTerms(word), Strings{corrected}) << word;
    // The question's own terms come first with weight 1, then the remaining members of their
    // synonym group with 0.6. "und" is a stop word. Both terms share one group, yet each member
    // appears once, hence four entries.
    const std::vector<TvlWeightedTerm> expanded = engine.ExpandedTerms("Post und Mail");
    ASSERT_EQ(expanded.size(), 4u);
    EXPECT_EQ(expanded[0].Term, "post");
    EXPECT_EQ(expanded[0].Weight, 1);
    EXPECT_EQ(expanded[1].Term, "mail");
    EXPECT_EQ(expanded[1].Weight, 1) << "named by the question itself";
    EXPECT_EQ(expanded[2].Term, "email");
    EXPECT_EQ(expanded[2].Weight, 0.6);
    EXPECT_EQ(expanded[3].Term, "nachricht");
}

TEST(AnswerText, InvalidPatternsAreRefusedWhenSet)
{
    TvlAnswerEngine engine;
    try {
        // The pattern is compiled when it is added, so the error comes here and not at the first
        // question. Its message has to quote the pattern so that a caller can find the bad entry.
        engine.AddCompound("e[", "email");
        FAIL() << "no refusal";
    } catch (const EvlError& error) {
        EXPECT_NE(std::string(error.what()).find("e["), std::string::npos) << error.what();
    }
    // A refused compound leaves nothing behind: the engine still splits "E-Mail" as before.
    EXPECT_EQ(engine.Normalize("E-Mail"), "e mail");
    const std::string builtIn = engine.DefinePattern();
    EXPECT_THROW(engine.SetDefinePattern(" (was ist "), EvlError);
    // The old define pattern stays in force after the refusal, and the question below must still
    // find its document.
    EXPECT_EQ(engine.DefinePattern(), builtIn);
    engine.AddDocument("imap", "", "IMAP", "imap", TvlAnswerKind::akKnowledge);
    EXPECT_EQ(engine.Ask("Was ist IMAP?", 3, nullptr).size(), 1u);
}

TEST(AnswerText, RunawayPatternFailsInsteadOfHanging)
{
    TvlAnswerEngine engine;
    // The nested repeat can split a run of a's in very many ways. A text that ends in a's matches
    // at once, but 40 a's followed by another sign would make a backtracking matcher try on the
    // order of 2^39 splits, so the call has to give up with an error.
    engine.AddCompound("(a+)+$", "x");
    EXPECT_EQ(engine.Normalize("aaa"), "x");
    EXPECT_THROW(engine.Normalize(std::string(40, 'a') + "!"), EvlError);
}

TEST(AnswerText, FeaturesOfAQuestion)
{
    TvlAnswerEngine engine;
    engine.AddSynonyms("mail email nachricht post");
    // The order is part of the check: each word is followed by its pair with the word before it,
    // and the synonyms come last at half value. "senden" enters as its stem "send", in the pair as
    // well.
    const std::vector<TvlFeature> features = engine.Features("Neue Mail senden");
    Strings keys;
    // std::to_string gives "1.000000", and its first three characters are enough to tell 1.0 from
    // 0.5.
    for (const TvlFeature& f : features)
        keys.push_back(f.Key + "=" + std::to_string(f.Value).substr(0, 3));
    EXPECT_EQ(keys, (Strings{"w:neue=1.0", "w:mail=1.0", "ww:neue_mail=1.0", "w:send=1.0", "ww:mail_send=1.0",
                        "s:email=0.5", "s:nachricht=0.5", "s:post=0.5"}));
}

// A learner that answers fixed class scores and counts its calls.
class AnswerFakeLearner : public IvlLearner {
public:
    bool IsReady = true;
    std::vector<TvlClassScore> Scores;
    // Lets a test prove that the engine asks once per question, and not at all while IsReady is
    // false.
    int Calls = 0;
    // Ignores the features, so a lift seen in the hits depends on Scores alone and not on the
    // wording of the question.
    TvlPrediction Predict(const std::vector<TvlFeature>&) override
    {
        ++Calls;
        TvlPrediction p;
        p.Scores = Scores;
        return p;
    }
    void Learn(const std::vector<TvlFeature>&, const std::string&, double, const std::string&) override {}
    std::vector<TvlContribution> Explain(const std::vector<TvlFeature>&, const std::string&) override { return {}; }
    std::vector<std::string> ClassNames() override { return {}; }
    bool Ready() override { return IsReady; }
};

// Twelve documents on unrelated words, so that the trained model spreads its probability
// below the 0.1 at which it would add to a score.
void AnswerAddFillers(TvlAnswerEngine& AEngine)
{
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
        "juliett", "kilo", "lima"};
    // Each filler is found by its own word, and all twelve by "quebec". They take the indexes 0 to
    // 11, which is why later tests find their own documents from 12 on.
    for (const char* word : words)
        AEngine.AddDocument(std::string("f-") + word, "", word, std::string(word) + " quebec", TvlAnswerKind::akHowTo);
}

double AnswerScoreOf(const std::vector<TvlAnswerHit>& AHits, const std::string& AKey)
{
    // Returns the first hit with the key. A result of 0 also stands for a key that is not among
    // the hits, which the tests use to check that a document was left out.
    for (const TvlAnswerHit& hit : AHits)
        if (hit.Key == AKey)
            return hit.Score;
    return 0;
}

TEST(AnswerAsk, EmptyQuestionsAndNoMatches)
{
    TvlAnswerEngine engine;
    AnswerAddFillers(engine);
    // A blank question is answered before any index is built. The next one has words, so it
    // triggers the build although it finds nothing.
    EXPECT_TRUE(engine.Ask("   ", 5, nullptr).empty());
    EXPECT_FALSE(engine.Built());
    EXPECT_TRUE(engine.Ask("zzzzzz yyyyyy", 5, nullptr).empty());
    EXPECT_TRUE(engine.Built());
    EXPECT_TRUE(engine.Ask("alpha", 0, nullptr).empty());
    TvlAnswerEngine none;
    EXPECT_TRUE(none.Ask("alpha", 5, nullptr).empty());
}

TEST(AnswerAsk, SingleMatchScoresExactlyOneAndMaxIsCapped)
{
    TvlAnswerEngine engine;
    AnswerAddFillers(engine);
    const std::vector<TvlAnswerHit> hits = engine.Ask("golf", 5, nullptr);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].Key, "f-golf");
    // The best base score is divided by itself, so the result is exactly 1 and needs no tolerance.
    EXPECT_EQ(hits[0].Score, 1.0);
    EXPECT_EQ(hits[0].Coverage, 1.0);
    // Every document holds "quebec"; at most N hits come back however many are asked for.
    EXPECT_EQ(engine.Ask("quebec", 100, nullptr).size(), 12u);
    EXPECT_EQ(engine.Ask("quebec", 3, nullptr).size(), 3u);
    // Indexes run from 0 to 11 here, so 12 is the first one past the end.
    EXPECT_THROW(engine.GetKey(12), Velmora::Core::EArgumentOutOfRangeException);
    EXPECT_EQ(engine.GetKey(0), "f-alpha");
}

TEST(AnswerAsk, KnowledgeEntriesAndDefinitionQuestions)
{
    TvlAnswerEngine engine;
    AnswerAddFillers(engine);
    // This how-to repeats "imap" in its text to get a strong base score. Neither its title nor
    // that of the next document names the word.
    engine.AddDocument("z", "", "Postfach Zugang Server Konfig", "imap imap imap protokoll", TvlAnswerKind::akHowTo);
    engine.AddDocument("x", "", "Protokoll", "imap ist ein protokoll zum lesen von nachrichten auf dem server",
        TvlAnswerKind::akKnowledge);
    for (const auto& [question, definition] : {std::pair{"Was ist IMAP?", true}, std::pair{"IMAP einrichten", false}}) {
        const std::vector<double> base = engine.BaseScores(question);
        const double m = *std::max_element(base.begin(), base.end());
        // Base scores stand in the order in which documents were added: 12 is "z", 13 is "x". Each
        // is first divided by the largest one.
        const double z = base[12] / m;
        // A definition question lifts a knowledge entry, any other question lowers it. With a
        // relative base score of 0.5 it gets 0.5 x 1.6 + 0.3 = 1.1 in the first case and 0.5 x 0.6
        // = 0.3 in the second.
        const double x = definition ? base[13] / m * 1.6 + 0.3 : base[13] / m * 0.6;
        // The 1.0 in the list means that scores are scaled down but not up. If "x" reaches 1.1, a
        // "z" of 1.0 ends at 1 / 1.1, about 0.91.
        const double largest = std::max({x, z, 1.0});
        const std::vector<TvlAnswerHit> hits = engine.Ask(question, 5, nullptr);
        ASSERT_EQ(hits.size(), 2u) << question;
        EXPECT_NEAR(AnswerScoreOf(hits, "x"), x / largest, 1e-12) << question;
        EXPECT_NEAR(AnswerScoreOf(hits, "z"), z / largest, 1e-12) << question;
    }
}

TEST(AnswerAsk, MissingRequiredWordKeepsFortyPercent)
{
    TvlAnswerEngine engine;
    AnswerAddFillers(engine);
    // This document holds the word three times and is there to lead the ranking. The score of "d"
    // is measured against it, so the cut to 0.4 is not hidden by scaling "d" to itself.
    engine.AddDocument("z", "", "Postfach Zugang Server Konfig", "drucker drucker drucker", TvlAnswerKind::akHowTo);
    engine.AddDocument("d", "", "Seite Papier Format Rand", "drucker ausgabe", TvlAnswerKind::akHowTo);
    const double before = AnswerScoreOf(engine.Ask("Drucker", 5, nullptr), "d");
    // Makes sure that the comparisons below do not just compare zeros.
    ASSERT_GT(before, 0.05);
    engine.SetRequire("d", {"Farbe"});
    EXPECT_NEAR(AnswerScoreOf(engine.Ask("Drucker", 5, nullptr), "d"), before * 0.4, 1e-12);
    // Naming the required word (here in another form of it) keeps the whole score.
    EXPECT_NEAR(AnswerScoreOf(engine.Ask("Drucker Farben", 5, nullptr), "d"), before, 1e-12);
    // A key without a document is accepted without an error.
    engine.SetRequire("unbekannt", {"x"});
}

TEST(AnswerAsk, TwoDocumentsWithOneKey)
{
    TvlAnswerEngine engine;
    AnswerAddFillers(engine);
    // A second document with the same key does not replace the first: both get an index and both
    // can be hits. Lookups by key reach the later one.
    EXPECT_EQ(engine.AddDocument("k", "", "Erster Eintrag", "zebra", TvlAnswerKind::akHowTo), 12);
    EXPECT_EQ(engine.AddDocument("k", "", "Zweiter Eintrag", "zebra", TvlAnswerKind::akHowTo), 13);
    EXPECT_EQ(engine.IndexOfKey("k"), 13);
    EXPECT_EQ(engine.Count(), 14);
    // Questions are separated by semicolons and blank pieces are dropped, so this text adds one
    // question. It goes to document 13, not 12.
    engine.AddQuestions("k", " Wo wohnt das Okapi? ; ;");
    const std::vector<double> base = engine.BaseScores("okapi");
    EXPECT_EQ(base[12], 0);
    EXPECT_GT(base[13], 0);
    // Each of the 14 documents counts as one training example, and the single sample question adds
    // one more.
    EXPECT_EQ(engine.Examples(), 1 + 14);
    const std::vector<TvlAnswerHit> hits = engine.Ask("zebra", 5, nullptr);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Key, "k");
    EXPECT_EQ(hits[1].Key, "k");
    EXPECT_NE(hits[0].Index, hits[1].Index);

    AnswerFakeLearner learner;
    learner.Scores = {{"k", 0.5}};
    // "golf" stands in neither "k" document, so a hit on index 13 can come only from the learner's
    // 0.5.
    const std::vector<TvlAnswerHit> lifted = engine.Ask("golf", 20, &learner);
    bool second = false;
    for (const TvlAnswerHit& hit : lifted) {
        EXPECT_NE(hit.Index, 12) << "the learner reaches only the document added last";
        second = second || hit.Index == 13;
    }
    EXPECT_TRUE(second);
}

TEST(AnswerAsk, LearnerLiftsOnlyWhenReadyAndConfident)
{
    TvlAnswerEngine engine;
    AnswerAddFillers(engine);
    AnswerFakeLearner learner;
    // The three scores cover three cases: high enough to lift, too low to count, and a key without
    // a document. Had 0.19 counted, it would have given 1.5 x 0.19 = 0.285 and a second hit.
    learner.Scores = {{"f-kilo", 0.4}, {"f-lima", 0.19}, {"no-such-key", 0.9}};
    // No document holds the words, so only the learner lifts: kilo by 1.5 x 0.4.
    const std::vector<TvlAnswerHit> hits = engine.Ask("xyzzy plugh", 20, &learner);
    EXPECT_EQ(learner.Calls, 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Key, "f-kilo");
    EXPECT_NEAR(hits[0].Score, 0.6, 1e-12);
    // Beside a matching document the lift is scaled with the rest.
    const std::vector<TvlAnswerHit> beside = engine.Ask("golf", 20, &learner);
    EXPECT_EQ(AnswerScoreOf(beside, "f-golf"), 1.0);
    EXPECT_GT(AnswerScoreOf(beside, "f-kilo"), 0.05);
    EXPECT_EQ(AnswerScoreOf(beside, "f-lima"), 0);
    EXPECT_EQ(learner.Calls, 2);

    // A learner that is not ready is not even asked, so the call count stays at 2 and the
    // questions without matching words find nothing again.
    learner.IsReady = false;
    EXPECT_EQ(AnswerScoreOf(engine.Ask("golf", 20, &learner), "f-kilo"), 0);
    EXPECT_TRUE(engine.Ask("xyzzy plugh", 20, &learner).empty());
    EXPECT_EQ(learner.Calls, 2);
}

TEST(AnswerAsk, UnknownWordsAndUnsure)
{
    TvlAnswerEngine engine;
    AnswerAddFillers(engine);
    // Makes "heute" a known word although no document holds it.
    engine.AddKnownWords("heute");
    AnswerFakeLearner learner;
    // The learner lifts one document for every question, so there is a first hit to carry the
    // notes even when no word matches.
    learner.Scores = {{"f-echo", 0.9}};
    struct Case {
        const char* Question;
        const char* Unknown;
        bool Unsure;
    };
    // Unknown words are listed in normal form, in German quotes and in the order of the question.
    // "xy" is not listed, but it does not count as known either, so the second row stays unsure.
    // One known word, as in "heute flux", is enough to lift the doubt.
    const Case cases[] = {
        {"Flux-Kompensator?", "\u201Eflux\u201C, \u201Ekompensator\u201C", true},
        {"xy flux", "\u201Eflux\u201C", true},
        {"heute flux", "\u201Eflux\u201C", false},
        {"echo", "", false},
    };
    for (const Case& c : cases) {
        const std::vector<TvlAnswerHit> hits = engine.Ask(c.Question, 3, &learner);
        ASSERT_FALSE(hits.empty()) << c.Question;
        EXPECT_EQ(hits[0].UnknownWords, c.Unknown) << c.Question;
        EXPECT_EQ(hits[0].Unsure, c.Unsure) << c.Question;
        // The notes concern the question as a whole and are set on the first hit alone.
        for (size_t i = 1; i < hits.size(); ++i) {
            EXPECT_TRUE(hits[i].UnknownWords.empty());
            EXPECT_FALSE(hits[i].Unsure);
        }
    }
}

TEST(AnswerAsk, Bm25BaseScoresAgreeWithPython)
{
    TvlAnswerEngine engine;
    engine.AddSynonyms("mail email nachricht post");
    struct DocText {
        const char* Group;
        const char* Title;
        const char* Text;
    };
    const DocText docs[] = {
        {"E-Mail", "Nachricht schreiben", "Eine neue Nachricht schreiben Sie mit Strg+N. Die Mail geht an den Empfänger."},
        {"E-Mail", "Mail beantworten", "Antworten Sie auf eine Mail mit Strg+R; allen antworten mit Strg+Umschalt+R."},
        {"Kalender", "Termin anlegen", "Ein Termin im Kalender: Datum, Uhrzeit, Ort und Erinnerung."},
        {"Konten", "Konto einrichten", "Ein IMAP-Konto richten Sie unter Datei, Kontoeinstellungen ein. Post kommt dann."},
        {"Kontakte", "Kontakt anlegen", "Kontakte mit Adresse, Telefon und Mail."},
        {"Aufgaben", "Aufgabe erledigen", "Eine Aufgabe wird erledigt markiert."},
    };
    std::vector<std::string> docLines;
    for (const DocText& d : docs) {
        engine.AddDocument(d.Title, d.Group, d.Title, d.Text, TvlAnswerKind::akHowTo);
        std::string line = "d";
        // The weights say how often a term counts by the place where it stands: title 3, group 2,
        // text 1. The lines repeat a term for each place, and the script adds them up.
        for (const auto& [part, weight] : {std::pair{d.Title, 3}, std::pair{d.Group, 2}, std::pair{d.Text, 1}})
            for (const std::string& term : engine.Terms(part))
                line += " " + term + "=" + std::to_string(weight);
        docLines.push_back(line);
    }
    // Sample questions count twice towards their document.
    engine.AddQuestions("Termin anlegen", "Wie lege ich einen Termin an?;Besprechung planen");
    // Index 2 is the document "Termin anlegen", the third line written above. The order of the
    // lines must follow the order of AddDocument.
    for (const char* question : {"Wie lege ich einen Termin an?", "Besprechung planen"})
        for (const std::string& term : engine.Terms(question))
            docLines[2] += " " + term + "=2";
    std::string input;
    for (const std::string& line : docLines)
        input += line + "\n";
    const Strings questions = {"neue Mail schreiben", "Termin im Kalender", "Post und Kontakte", "Aufgabe"};
    for (const std::string& q : questions) {
        input += "q";
        // The script gets the expanded terms with their weights, so a synonym enters its sum at
        // 0.6 as in the engine.
        for (const TvlWeightedTerm& t : engine.ExpandedTerms(q)) {
            char weight[32];
            // 17 significant digits bring a double back unchanged after the trip through text.
            std::snprintf(weight, sizeof weight, "%.17g", t.Weight);
            input += " " + t.Term + "=" + weight;
        }
        input += "\n";
    }
    const std::filesystem::path file = LearnTest::LearnTempFolder("bm25") / "terms.txt";
    LearnTest::WriteLearnFile(file, input);
    // Plain BM25 with k1 = 1.2 and b = 0.75, where 2.2 is k1 + 1. The added 1 inside the logarithm
    // keeps the factor of a frequent term positive: a term in 1 of 6 documents gives ln(5.5 / 1.5
    // + 1), about 1.54, and one in all six still about 0.07. One line is printed per question, one
    // number per document.
    const std::string output = LearnTest::RunLearnPython(R"(
import math, sys
docs, queries = [], []
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    parts = line.split(' ')
    pairs = [(p.rsplit('=', 1)[0], float(p.rsplit('=', 1)[1])) for p in parts[1:]]
    (docs if parts[0] == 'd' else queries).append(pairs)
tfs, lens = [], []
for d in docs:
    tf = {}
    for t, w in d: tf[t] = tf.get(t, 0) + w
    tfs.append(tf); lens.append(sum(w for _, w in d))
N = len(docs); avg = sum(lens) / N
df = {}
for tf in tfs:
    for t in tf: df[t] = df.get(t, 0) + 1
for q in queries:
    out = []
    for i, tf in enumerate(tfs):
        s = 0.0
        for t, w in q:
            if t in tf and t in df:
                s += w * math.log((N - df[t] + 0.5) / (df[t] + 0.5) + 1) * tf[t] * 2.2 / (tf[t] + 1.2 * (0.25 + 0.75 * lens[i] / avg))
        out.append(repr(s))
    print(' '.join(out))
)", file.string());
    std::istringstream lines(output);
    bool anyPositive = false;
    for (const std::string& q : questions) {
        const std::vector<double> ours = engine.BaseScores(q);
        for (double score : ours) {
            // If the output ends early the value stays at -1, which no score comes near.
            double theirs = -1;
            lines >> theirs;
            EXPECT_NEAR(score, theirs, 1e-9) << q;
            // Guards against an agreement made of zeros alone.
            anyPositive = anyPositive || score > 0;
        }
    }
    ASSERT_FALSE(lines.fail()) << output;
    EXPECT_TRUE(anyPositive);
}

}

namespace {

// Fillers, two how-tos with a title and questions, a required word, a knowledge entry and
// a synonym group: every bonus of the ranking has a document to act on.
void AnswerAddMixedDocuments(TvlAnswerEngine& AEngine)
{
    AnswerAddFillers(AEngine);
    AEngine.AddSynonyms("mail nachricht post");
    AEngine.AddDocument("konto", "Konten", "Konto anlegen", "Ein neues Konto legen Sie im Assistenten an.", TvlAnswerKind::akHowTo);
    AEngine.AddQuestions("konto", "Wie richte ich ein Postfach ein?;neues Konto");
    AEngine.AddDocument("signatur", "Nachrichten", "Signatur bearbeiten", "Die Signatur steht unter jeder Nachricht.", TvlAnswerKind::akHowTo);
    // The document requires a word that a question like "bearbeiten" finds it without, so the cut
    // for a missing required word is exercised too.
    AEngine.SetRequire("signatur", {"signatur"});
    AEngine.AddDocument("imap", "Wissen", "IMAP", "IMAP hält die Nachrichten auf dem Server.", TvlAnswerKind::akKnowledge);
    AEngine.AddQuestions("imap", "Was ist IMAP?");
}

void AnswerExpectSameHits(const std::vector<TvlAnswerHit>& AActual, const std::vector<TvlAnswerHit>& AExpected, const std::string& AWhat)
{
    // Stops this helper when the lengths differ, so the loop cannot index past the shorter list.
    // The calling test goes on.
    ASSERT_EQ(AActual.size(), AExpected.size()) << AWhat;
    for (size_t i = 0; i < AActual.size(); ++i) {
        EXPECT_EQ(AActual[i].Index, AExpected[i].Index) << AWhat << " #" << i;
        EXPECT_EQ(AActual[i].Key, AExpected[i].Key) << AWhat << " #" << i;
        // Both engines do the same arithmetic on the same documents, so the scores must be equal
        // to the last bit.
        EXPECT_EQ(AActual[i].Score, AExpected[i].Score) << AWhat << " #" << i;
        EXPECT_EQ(AActual[i].Unsure, AExpected[i].Unsure) << AWhat << " #" << i;
        EXPECT_EQ(AActual[i].UnknownWords, AExpected[i].UnknownWords) << AWhat << " #" << i;
        EXPECT_EQ(AActual[i].Coverage, AExpected[i].Coverage) << AWhat << " #" << i;
    }
}

}

// A question read once answers every Ask as its text does: with and without a learner in
// turn (the learner's lift stays out of the question), for any number of hits, and read
// again after the engine changed.
TEST(AnswerAsk, AReadQuestionAnswersAsItsText)
{
    // Two engines with the same content are needed: one is asked through the read question, the
    // other through the text, so neither can profit from what the other has kept.
    TvlAnswerEngine byQuery;
    TvlAnswerEngine byText;
    AnswerAddMixedDocuments(byQuery);
    AnswerAddMixedDocuments(byText);
    AnswerFakeLearner learner;
    learner.Scores = {{"f-kilo", 0.7}, {"signatur", 0.3}};
    // The list holds a definition question, a typing error, unknown words, and a blank and an
    // empty text.
    const char* const questions[] = {"Wie lege ich ein neues Konto an?", "Was ist IMAP?", "Signatur der Post ändern",
        "Nachrcht bearbeiten", "golf kilo quebec", "Flux-Kompensator", "   ", "", "E-Mail", "bearbeiten"};
    for (const char* question : questions) {
        TvlAnswerQuery query = byQuery.Read(question);
        EXPECT_EQ(query.Question(), question);
        EXPECT_EQ(query.Normal(), byText.Normalize(question)) << question;
        EXPECT_EQ(query.Terms(), byText.Terms(question)) << question;
        const std::vector<TvlFeature> features = byText.Features(question);
        ASSERT_EQ(query.Features().size(), features.size()) << question;
        for (size_t i = 0; i < features.size(); ++i) {
            EXPECT_EQ(query.Features()[i].Key, features[i].Key) << question;
            EXPECT_EQ(query.Features()[i].Value, features[i].Value) << question;
        }
        const std::vector<TvlWeightedTerm> expanded = byText.ExpandedTerms(question);
        ASSERT_EQ(query.ExpandedTerms().size(), expanded.size()) << question;
        for (size_t i = 0; i < expanded.size(); ++i) {
            EXPECT_EQ(query.ExpandedTerms()[i].Term, expanded[i].Term) << question;
            EXPECT_EQ(query.ExpandedTerms()[i].Weight, expanded[i].Weight) << question;
        }
        // One read question serves twelve calls: two rounds, three limits, with and without the
        // learner. The second round would show a lift left behind by the first.
        for (int round = 0; round < 2; ++round)
            for (int32_t max : {1, 5, 20}) {
                AnswerExpectSameHits(byQuery.Ask(query, max, &learner), byText.Ask(question, max, &learner),
                    std::string(question) + " with learner, max " + std::to_string(max));
                AnswerExpectSameHits(byQuery.Ask(query, max, nullptr), byText.Ask(question, max, nullptr),
                    std::string(question) + " without learner, max " + std::to_string(max));
            }
    }

    // Read before a change of vocabulary and of documents: asked after it, the question is
    // read under the new ones.
    TvlAnswerQuery query = byQuery.Read("frische Post");
    const std::vector<TvlAnswerHit> before = byQuery.Ask(query, 5, nullptr);
    // Both engines get the same change, so the text asked of the second one remains a valid
    // yardstick.
    for (TvlAnswerEngine* engine : {&byQuery, &byText}) {
        engine->AddSynonyms("frisch neu");
        engine->AddDocument("frisch", "", "Frisch", "frisch und neu", TvlAnswerKind::akHowTo);
    }
    const std::vector<TvlAnswerHit> after = byText.Ask("frische Post", 5, nullptr);
    AnswerExpectSameHits(byQuery.Ask(query, 5, nullptr), after, "after the change");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().Key, "frisch");
    // Shows that the change really altered the answer; otherwise a stale question would pass the
    // comparison above.
    EXPECT_TRUE(before.empty() || before.front().Key != "frisch");
}
