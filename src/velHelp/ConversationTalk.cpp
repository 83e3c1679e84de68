// Small talk of the help conversation: names, the chat pack's scripted entries, the time
// and date, simple arithmetic and the short social replies.

#include "velHelp/Conversation.h"

#include "velHelp/HelpPattern.h"

#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velHelp {

namespace {

// Same rule as the trimming in the help index; text of blanks alone gives an empty string.
std::string TalkTrim(const std::string& AText)
{
    const size_t begin = AText.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return AText.substr(begin, AText.find_last_not_of(" \t\r\n") - begin + 1);
}

// Several blanks in a row give no empty words. Only the blank separates, so tabs stay part of a
// word.
std::vector<std::string> TalkWords(const std::string& AText)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < AText.size()) {
        const size_t end = AText.find(' ', start);
        const size_t stop = end == std::string::npos ? AText.size() : end;
        if (stop > start)
            out.push_back(AText.substr(start, stop - start));
        start = stop + 1;
    }
    return out;
}

// Splits the pack's question lists at semicolons and drops empty pieces, so a closing semicolon
// does no harm.
std::vector<std::string> TalkSplitQuestions(const std::string& AText)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= AText.size()) {
        const size_t end = AText.find(';', start);
        const size_t stop = end == std::string::npos ? AText.size() : end;
        if (stop > start)
            out.push_back(AText.substr(start, stop - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// A decimal number with a point and nothing else; otherwise the fallback.
double TalkParseNumber(const char* AText, double AFallback)
{
    // Covers an environment variable that is not set, for which getenv returns null, as well as
    // one set to nothing.
    if (!AText || !*AText)
        return AFallback;
    const std::string_view text(AText);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "0.7x" and "0,7" both give the fallback. The last test is
    // needed because from_chars also reads "inf" and "nan".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return AFallback;
    return value;
}

std::string TalkTwoDigits(int32_t AValue)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", AValue);
    return buffer;
}

// The number with at most four decimals and no trailing zeros, in the user's regional
// number format (its decimal separator and minus sign; no grouping).
std::string TalkFormatNumber(double AValue)
{
    // Stays in force when ICU cannot deliver the symbol of the region.
    std::string decimal = ".";
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, uloc_getDefault(), nullptr, &status);
    if (U_SUCCESS(status)) {
        UChar symbol[8];
        const int32_t length = unum_getSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 8, &status);
        if (U_SUCCESS(status) && length > 0) {
            char utf8[32];
            int32_t written = 0;
            u_strToUTF8(utf8, sizeof utf8, &written, symbol, length, &status);
            if (U_SUCCESS(status) && written > 0)
                decimal.assign(utf8, written);
        }
    }
    if (format)
        unum_close(format);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", AValue);
    std::string text = buffer;
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        // Takes off zeros from the right and then a point left bare: "2.5000" becomes "2.5",
        // "3.0000" becomes "3".
        size_t end = text.size();
        while (end > point + 1 && text[end - 1] == '0')
            --end;
        if (end == point + 1)
            end = point;
        text.resize(end);
        // A tiny negative result such as -0.00001 is rounded to "-0.0000" and would otherwise be
        // shown as minus zero.
        if (text == "-0")
            text = "0";
        // The regional separator goes in last, since the trimming above looks for a point and the
        // separator may take more than one byte.
        if (text.find('.') != std::string::npos)
            text.replace(text.find('.'), 1, decimal);
    }
    return text;
}

// Works on the first whole character, not the first byte, so "özlem" becomes "Özlem". The rest is
// left as typed: "anna-lena" becomes "Anna-lena". Text that does not start with valid UTF-8, or
// that ICU cannot convert, comes back unchanged.
std::string TalkUpperFirst(const std::string& AText)
{
    if (AText.empty())
        return AText;
    int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(AText.data()), offset, static_cast<int32_t>(AText.size()), c);
    if (c < 0)
        return AText;
    // Two units, because a character beyond the basic plane needs a surrogate pair. The result
    // gets more room, since one letter may become several, as "ß" becomes "SS".
    UChar source[2];
    int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, c);
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t upperLength = u_strToUpper(upper, 8, source, sourceLength, uloc_getDefault(), &status);
    if (U_FAILURE(status))
        return AText;
    char utf8[32];
    int32_t written = 0;
    u_strToUTF8(utf8, sizeof utf8, &written, upper, upperLength, &status);
    if (U_FAILURE(status))
        return AText;
    return std::string(utf8, written) + AText.substr(offset);
}

}

// Drops everything derived from the pack's talk data. The document model goes too, because it was
// trained on features of this engine and would not fit a new one. User name and last topic are
// part of the conversation and stay; ResetTalk clears those.
void TVelHelpConversation::FreeTalk()
{
    FTalk.reset();
    FTalkModel.reset();
    FTalkTerms.clear();
    FTalkDf.clear();
    FTalkTermIds.clear();
    FTalkQuery.reset();
    FTalkStop.clear();
    FTalkBasic.clear();
    FTalkLang.clear();
    FDocModel.reset();
    FDocKeys.clear();
    FDocLang.clear();
}

// Prepares three views of the same entries: the engine for ranking, the weighted terms for
// TalkSimilarity and the model for intent. Entry i of pack.Talk is document i, row i of FTalkTerms
// and class i of the model, so nothing may be skipped or reordered in just one of them.
void TVelHelpConversation::EnsureTalk()
{
    const std::string tag = LanguageTagOf();
    if (FTalk && FTalkLang == tag)
        return;
    FreeTalk();
    FTalkLang = tag;
    const TVelHelpChatPack& pack = Pack();
    FTalk = std::make_unique<velLearn::TvlAnswerEngine>();
    velLearn::TvlAnswerEngine& talk = *FTalk;
    // Short questions such as "wer bist du" consist largely of stopwords. They have to remain as
    // terms here and only get a lower weight through FTalkStop.
    talk.ClearStopwords();
    for (const auto& [pattern, replacement] : pack.Compounds)
        talk.AddCompound(pattern, replacement);
    for (const std::string& group : pack.Synonyms)
        talk.AddSynonyms(group);
    talk.AddKnownWords(pack.BasicWords);
    // Read by the talk engine itself after compounds and synonyms are set, so that the stored
    // forms equal those that questions will produce.
    for (const std::string& term : talk.Terms(pack.Stopwords))
        FTalkStop.insert(term);
    for (const std::string& term : talk.Terms(pack.BasicWords))
        FTalkBasic.insert(term);
    for (const TVelHelpTalk& entry : pack.Talk) {
        // Title and text are empty: an entry can be found only through its sample questions.
        talk.AddDocument(entry.Id, "", "", "", velLearn::TvlAnswerKind::akHowTo);
        std::string joined;
        for (size_t i = 0; i < entry.Questions.size(); ++i)
            joined += (i ? ";" : "") + entry.Questions[i];
        talk.AddQuestions(entry.Id, joined);
    }
    talk.Build();

    for (const TVelHelpTalk& entry : pack.Talk) {
        std::vector<TTalkQuestionTerms> perQuestion;
        std::set<std::string> distinct;
        for (const std::string& question : entry.Questions) {
            std::vector<std::string> terms = talk.Terms(question);
            // Each term counts once per question. TalkSimilarity compares sets, and a repeated
            // word would otherwise raise the overlap.
            std::sort(terms.begin(), terms.end());
            terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
            distinct.insert(terms.begin(), terms.end());
            TTalkQuestionTerms stats;
            stats.Terms = std::move(terms);
            perQuestion.push_back(std::move(stats));
        }
        // Counts entries, not questions: a term in three questions of one entry adds 1. Wordings
        // of the same topic therefore do not make their own key word look common.
        for (const std::string& term : distinct)
            ++FTalkDf[term];
        // A new term gets the current size of the table as its number, a known one keeps its own.
        // The numbers thus run from 0 without gaps and serve as positions in the flag list of
        // TalkAnswer.
        for (TTalkQuestionTerms& stats : perQuestion)
            for (const std::string& term : stats.Terms)
                stats.Ids.push_back(FTalkTermIds.try_emplace(term, static_cast<int32_t>(FTalkTermIds.size())).first->second);
        FTalkTerms.push_back(std::move(perQuestion));
    }
    // The weights need the final counts.
    for (std::vector<TTalkQuestionTerms>& entry : FTalkTerms)
        for (TTalkQuestionTerms& stats : entry)
            for (int stop = 0; stop < 2; ++stop)
                for (const std::string& term : stats.Terms) {
                    // The weight also depends on the number of rows in FTalkTerms, which is
                    // complete only now. Both stop weights are worked out in advance, so that
                    // answering a question only has to add them up.
                    stats.Weight[stop].push_back(TalkTermWeight(term, stop ? 0.6 : 0.3));
                    stats.Sum[stop] += stats.Weight[stop].back();
                }

    // Classes 0 to n-1 are the talk entries; class n stands for "not small talk" and is trained
    // with the pack's help and knowledge questions.
    const int32_t n = static_cast<int32_t>(pack.Talk.size());
    std::vector<std::vector<velLearn::TvlFeature>> examples;
    std::vector<int32_t> targets;
    for (int32_t i = 0; i < n; ++i)
        for (const std::string& question : pack.Talk[i].Questions) {
            examples.push_back(talk.Features(question));
            targets.push_back(i);
        }
    for (const auto& [key, questions] : pack.Questions)
        for (const std::string& question : TalkSplitQuestions(questions)) {
            examples.push_back(talk.Features(question));
            targets.push_back(n);
        }
    for (const TVelHelpKnowledge& entry : pack.Knowledge)
        for (const std::string& question : TalkSplitQuestions(entry.Questions)) {
            examples.push_back(talk.Features(question));
            targets.push_back(n);
        }
    // Without a single example there is no model, and TalkAnswer then relies on similarity alone.
    if (!examples.empty()) {
        FTalkModel = std::make_unique<velLearn::TvlAnswerModel>(n + 1);
        FTalkModel->Train(examples, targets, std::vector<double>(examples.size(), 1.0), 12, 0.2, 11);
    }
}

// Rare terms weigh more. With 100 entries, a term found in 4 of them weighs ln(26), about 3.26,
// and one found in all of them ln(2), about 0.69. A stopword is capped at 1 before its factor, so
// it never weighs more than the stop weight.
double TVelHelpConversation::TalkTermWeight(const std::string& ATerm, double AStopWeight) const
{
    const double n = static_cast<double>(FTalkTerms.size());
    const bool stop = FTalkStop.count(ATerm) > 0;
    if (const auto df = FTalkDf.find(ATerm); df != FTalkDf.end()) {
        const double weight = std::log(n / df->second + 1);
        return stop ? std::min(weight, 1.0) * AStopWeight : weight;
    }
    if (stop)
        return AStopWeight;
    // An everyday word that no talk entry uses hardly speaks against small talk.
    if (FTalkBasic.count(ATerm))
        return 0.8;
    // An unfamiliar word weighs more than any known one: ln(201), about 5.3, for 100 entries,
    // where a term in a single entry has ln(101), about 4.6. One technical term thus pulls the
    // similarity down and leaves the question to the help.
    return std::log(2 * n + 1);
}

// Expects distinct terms; a repeated one would be counted twice and lower every similarity.
double TVelHelpConversation::TalkQuestionWeight(const std::vector<std::string>& AQuestion, int AStop) const
{
    const double stopWeight = AStop ? 0.6 : 0.3;
    double sQ = 0;
    for (const std::string& term : AQuestion)
        sQ += TalkTermWeight(term, stopWeight);
    return sQ;
}

// Also used by DocumentAnswer, so a question tried there first is not read again here. The
// reference is valid until another question is read or the talk data is freed.
velLearn::TvlAnswerQuery& TVelHelpConversation::TalkQuery(const std::string& AQuestion)
{
    EnsureTalk();
    if (!FTalkQuery || FTalkQuery->Question() != AQuestion)
        FTalkQuery = std::make_unique<velLearn::TvlAnswerQuery>(FTalk->Read(AQuestion));
    return *FTalkQuery;
}

// Twice the shared weight divided by the sum of both weights, for the best sample question of the
// entry. Question weight 4, sample weight 3 and a shared weight of 3 give 6/7, about 0.86;
// identical term sets give 1. AQuestionWeight must have been summed with the same AStop, or the
// scale no longer fits.
double TVelHelpConversation::TalkSimilarity(const std::vector<char>& AInQuestion, size_t AEntry, int AStop, double AQuestionWeight) const
{
    const double sQ = AQuestionWeight;
    double best = 0;
    for (const TTalkQuestionTerms& stats : FTalkTerms[AEntry]) {
        double o = 0;
        for (size_t t = 0; t < stats.Ids.size(); ++t)
            if (AInQuestion[static_cast<size_t>(stats.Ids[t])])
                o += stats.Weight[AStop][t];
        const double denominator = sQ + stats.Sum[AStop];
        const double score = denominator > 0 ? 2 * o / denominator : 0;
        best = std::max(best, score);
    }
    return best;
}

bool TVelHelpConversation::PackIntent(const std::string& AKey, const std::string& AText)
{
    const TVelHelpChatPack& pack = Pack();
    const auto intent = pack.Smalltalk.find(AKey);
    // An empty pattern would match every text, so it counts as a missing intent.
    if (intent == pack.Smalltalk.end() || intent->second.empty())
        return false;
    return HelpPatternMatches(intent->second, AText);
}

// The pack can add wordings to a built-in pattern, for example in its own language, but cannot
// take any away.
bool TVelHelpConversation::MatchesIntent(const std::string& AKey, const std::string& APattern, const std::string& P)
{
    return HelpPatternMatches(APattern, P) || PackIntent(AKey, P);
}

// Chooses at most one scripted entry. Each gets a similarity and a threshold that depends on the
// kind of question; the model may lift a near miss over the threshold, and the highest score among
// those that pass wins. An empty result means no entry fits, and the topic state is then
// unchanged.
std::string TVelHelpConversation::TalkAnswer(const std::string& AQuestion, const std::string& P)
{
    velLearn::TvlAnswerQuery& talkQuery = TalkQuery(AQuestion);
    const TVelHelpChatPack& pack = Pack();
    std::vector<std::string> terms = talkQuery.Terms();
    if (pack.Talk.empty() || terms.empty())
        return {};
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    // One flag per numbered term. Words that no talk entry contains have no number; they count
    // only through the question's weight, where they lower the result.
    std::vector<char> inQuestion(FTalkTermIds.size(), 0);
    for (const std::string& term : terms)
        if (const auto id = FTalkTermIds.find(term); id != FTalkTermIds.end())
            inQuestion[static_cast<size_t>(id->second)] = 1;
    const bool addressed =
        HelpPatternMatches(" (du|dich|dir|dein|deine|deinen|deinem|deiner|sprigai|sprig ai|sprikai|you|your|yourself) ", P) ||
        PackIntent("anrede", P);
    const bool definition = !pack.DefinePattern.empty() && HelpPatternMatches(pack.DefinePattern, P);
    const std::vector<velLearn::TvlAnswerHit> helpHits = FEngine->Ask(HelpQuery(AQuestion), 1, nullptr);
    // The help index covers at least three quarters of the question, which makes it a probable
    // help question and raises the bar for small talk.
    const bool helpLike = helpHits.size() == 1 && helpHits.front().Coverage >= 0.75;
    const bool howTo =
        HelpPatternMatches(" (wie|wo|womit|wann) (\\w+ )?(ich|man|wir) |^ (how|where) (do|can|should) (i|we) ", P) ||
        PackIntent("anleitung", P);

    const size_t n = pack.Talk.size();
    // The talk engine's ranking only orders the entries that pass their threshold; most
    // questions pass none, and then it is not asked.
    std::vector<double> engineScores;
    auto engineScore = [&](size_t AEntry) {
        // There is at least one entry at this point, so an empty list can only mean that the
        // engine has not been asked yet. Entries it does not return keep a score of 0.
        if (engineScores.empty()) {
            engineScores.assign(n, 0);
            for (const velLearn::TvlAnswerHit& hit : FTalk->Ask(talkQuery, static_cast<int32_t>(n), nullptr))
                if (hit.Index >= 0 && static_cast<size_t>(hit.Index) < n)
                    engineScores[hit.Index] = hit.Score;
        }
        return engineScores[AEntry];
    };
    std::vector<double> probabilities;
    const char* intentSwitch = std::getenv("VELHELP_TALK_INTENT");
    // Setting the variable to "0" switches the model off; the empty probability list then disables
    // the lift in the loop below.
    if (FTalkModel && !(intentSwitch && std::string_view(intentSwitch) == "0"))
        probabilities = FTalkModel->Predict(talkQuery.Features());
    // The least probabilities at which the model may lift an entry: for help-like, addressed and
    // other questions. An unset or malformed variable leaves the default.
    const double pHelp = TalkParseNumber(std::getenv("VELHELP_TALK_PHELP"), 0.7);
    const double pAddr = TalkParseNumber(std::getenv("VELHELP_TALK_PADDR"), 0.3);
    const double pOther = TalkParseNumber(std::getenv("VELHELP_TALK_POTHER"), 0.4);

    int32_t chosen = -1;
    double bestScore = 0;
    const int stopMode = addressed ? 0 : 1;
    const double questionWeight = TalkQuestionWeight(terms, stopMode);
    for (size_t i = 0; i < n; ++i) {
        const std::string& after = pack.Talk[i].After;
        double c = TalkSimilarity(inQuestion, i, stopMode, questionWeight);
        double e;
        // An entry with After is a follow-up: easy to reach (0.4) right after its predecessor,
        // hard (0.8) otherwise. For the rest, a question addressed to the assistant needs 0.5, an
        // ordinary one 0.7 and a definition or help-like one 0.9 or more. A similarity of 0.75 is
        // thus enough for chat but not for "wie exportiere ich".
        if (!after.empty())
            e = after == FLastTalk ? 0.4 : 0.8;
        else
            e = addressed ? 0.5 : (helpLike || howTo) ? 0.92 : definition ? 0.9 : 0.7;
        if (c < e && probabilities.size() == n + 1) {
            double l;
            // No probability reaches 2.0, so the model can never bring up a follow-up entry
            // outside its context. Below, help-like is tested before addressed, the reverse of the
            // threshold above: a question that is both needs 0.5 in similarity but pHelp from the
            // model.
            if (!after.empty())
                l = after == FLastTalk ? 0.4 : 2.0;
            else
                l = (helpLike || howTo) ? pHelp : addressed ? pAddr : pOther;
            const double p = probabilities[i];
            // Lifts the entry only just over its threshold: with e = 0.7 and p = 0.8 it gets
            // 0.708. A clear match by wording, say 0.9, therefore still beats one that only the
            // model suggests.
            if (p >= l && p > probabilities[n])
                c = std::max(c, e + 0.01 * p);
        }
        if (c >= e) {
            // The engine's ranking has a small share and mainly separates entries of similar
            // wording. A fitting follow-up gets 0.2 on top, so 0.45 becomes 0.65 and can win
            // against unrelated entries.
            double score = c + 0.05 * engineScore(i);
            if (!after.empty() && after == FLastTalk)
                score += 0.2;
            if (score > bestScore) {
                bestScore = score;
                chosen = static_cast<int32_t>(i);
            }
        }
    }
    if (chosen < 0)
        return {};
    const TVelHelpTalk& entry = pack.Talk[chosen];
    const std::string answer = PickTalkAnswer(entry);
    FLastTalk = entry.Id;
    // Tells SmallTalk that an entry has answered. It then keeps FLastTalk, which opens this
    // entry's follow-ups for the next question.
    FTalkSet = true;
    FTalkNext = entry.Next;
    return answer;
}

std::string TVelHelpConversation::PickTalkAnswer(const TVelHelpTalk& AEntry)
{
    if (AEntry.Answers.empty())
        return {};
    const int32_t count = static_cast<int32_t>(AEntry.Answers.size());
    int32_t index = RandomIndex(count);
    // Avoids giving the same answer twice running by moving to the next one, from the last back to
    // the first. With a single answer repetition is accepted. The raw text is compared and stored,
    // before placeholders are filled, since the filled text could differ each time.
    if (count > 1 && AEntry.Answers[index] == FLastTalkAnswer)
        index = (index + 1) % count;
    FLastTalkAnswer = AEntry.Answers[index];
    return FillPlaceholders(FLastTalkAnswer);
}

// Offers the first sample question of each entry named in Next, in that order. Ids the pack does
// not contain, and entries without questions, are passed over.
std::vector<std::string> TVelHelpConversation::TalkSuggestions()
{
    std::vector<std::string> out;
    if (FTalkNext.empty())
        return out;
    const TVelHelpChatPack& pack = Pack();
    for (const std::string& id : FTalkNext)
        for (const TVelHelpTalk& entry : pack.Talk)
            if (entry.Id == id && !entry.Questions.empty())
                out.push_back(entry.Questions.front());
    return out;
}

// Forgets what the user has said, including the name, but keeps the engine and the trained model,
// which depend only on the pack and language.
void TVelHelpConversation::ResetTalk()
{
    FUserName.clear();
    FLastTalk.clear();
    FLastTalkAnswer.clear();
    FTalkNext.clear();
}

std::string TVelHelpConversation::TimeGreeting()
{
    // Without a clock it is taken to be noon. Hours 0 to 4 are night, 5 to 10 morning, 11 to 16
    // day and the rest evening.
    const int32_t hour = FClock ? FClock().Hour : 12;
    std::string greeting = Text(hour <= 4 ? vtGreetNight : hour <= 10 ? vtGreetMorning : hour <= 16 ? vtGreetDay : vtGreetEvening);
    if (!FUserName.empty()) {
        // The name goes in front of the exclamation mark: "Guten Morgen!" becomes "Guten Morgen,
        // Anna!".
        while (!greeting.empty() && greeting.back() == '!')
            greeting.pop_back();
        greeting += ", " + FUserName + "!";
    }
    return greeting;
}

// Decides whether the words around a calculation leave it a calculation. Words of arithmetic
// alone, or none at all, settle it; otherwise the rest must be short and largely unknown to the
// help index. This keeps a help question that happens to contain something like "3-4" from being
// calculated.
bool TVelHelpConversation::ArithmeticOnly(const std::string& ARest)
{
    bool all = true;
    for (const std::string& word : TalkWords(Normalize(ARest)))
        if (!HelpPatternMatches("^(was|ist|sind|wie|viel|wieviel|rechne|berechne|ergibt|macht|mach|plus|minus|mal|"
                                "geteilt|durch|und|bitte|what|is|calculate|times|divided|by|please)$",
                word)) {
            all = false;
            break;
        }
    if (all)
        return true;
    if (Terms(ARest).size() >= 3)
        return false;
    EnsureIndex();
    // Asks with the plain text instead of HelpQuery, so the user's actual question stays cached.
    const std::vector<velLearn::TvlAnswerHit> hits = FEngine->Ask(ARest, 1, nullptr);
    return hits.empty() || hits.front().Coverage < 0.5;
}

// Tries the replies in a fixed order, and the first that fits wins: name, scripted entries,
// offline topics, time and date, arithmetic, social phrases. An empty result means that the
// question is not small talk.
std::string TVelHelpConversation::SmallTalk(const std::string& AQuestion)
{
    // Suggestions belong to one answer only; those of the previous question must not appear under
    // this one.
    FTalkNext.clear();
    FTalkSet = false;
    const std::string trimmed = TalkTrim(AQuestion);
    // The user's own spelling, needed to pick up a name with its capitals and accents. The blanks
    // let the name pattern match at the very start. All other intents are tested on the normalised
    // text.
    const std::string r = " " + trimmed + " ";
    const std::string p = PaddedNormal(AQuestion);
    std::string answer;
    bool done = true;

    const std::vector<std::string> name = HelpPatternFirst(
        "(?i)\\s(?:ich hei(?:ß|ss)e|mein name ist|nenn mich|my name is|call me)\\s+([\\p{L}][\\p{L}\\-]{1,30})", r);
    if (!name.empty() || PackIntent("name", p)) {
        std::string given;
        if (!name.empty()) {
            given = name[1];
        } else {
            // The pack's pattern marks no group for the name, so the last word is taken, without
            // closing punctuation.
            const std::vector<std::string> words = TalkWords(trimmed);
            if (!words.empty()) {
                given = words.back();
                while (!given.empty() && (given.back() == '.' || given.back() == '!' || given.back() == ','))
                    given.pop_back();
            }
        }
        FUserName = TalkUpperFirst(given);
        answer = TextFmt(vtNameReply, {FUserName});
    } else if (MatchesIntent("meinname",
                   "(wie heisse ich|weisst du (wie ich heisse|meinen namen)|kennst du meinen namen|what is my name)", p)) {
        answer = FUserName.empty() ? Text(vtNameUnknown) : TextFmt(vtNameKnown, {FUserName});
    } else if (std::string talk = TalkAnswer(AQuestion, p); !talk.empty()) {
        // The pack's entries come before the built-in replies below and can therefore replace
        // them, for example the answer about the weather.
        answer = std::move(talk);
    } else if (MatchesIntent("internet",
                   " (wetter|nachrichten|news|aktie|aktien|boerse|kurs von|bitcoin|fussball|bundesliga|lotto|google|"
                   "wikipedia|internet|online suchen|im netz|youtube|amazon|preis von|wer ist der "
                   "(bundeskanzler|praesident|papst)|hauptstadt|rezept|kochen|flug|bahn|stau|verkehr) ",
                   p)) {
        answer = Text(vtOffline);
    } else if (MatchesIntent("uhrzeit", " (wie spaet|wieviel uhr|wie viel uhr|uhrzeit|what time) ", p)) {
        // Read once, so that hour and minute belong to the same moment.
        const TVelHelpDateTime now = FClock ? FClock() : TVelHelpDateTime {};
        answer = TextFmt(vtTime, {TalkTwoDigits(now.Hour) + ":" + TalkTwoDigits(now.Minute)});
    } else if (MatchesIntent("datum", " (welcher tag|welches datum|datum heute|der wievielte|what day) ", p)) {
        const TVelHelpDateTime now = FClock ? FClock() : TVelHelpDateTime {};
        char year[16];
        std::snprintf(year, sizeof year, "%04d", now.Year);
        answer = TextFmt(vtDate, {TalkTwoDigits(now.Day) + "." + TalkTwoDigits(now.Month) + "." + year});
    } else {
        done = false;
    }
    if (!done) {
        bool arithmetic = false;
        const std::vector<std::string> calc =
            HelpPatternFirst("(-?\\d+(?:[.,]\\d+)?)\\s*([+\\-*/x:×÷])\\s*(-?\\d+(?:[.,]\\d+)?)", AQuestion);
        if (!calc.empty() && ArithmeticOnly(HelpPatternReplace("[\\d.,+\\-*/x:×÷=?]", AQuestion, " "))) {
            arithmetic = true;
            auto operand = [](std::string AText) {
                // Users may type a decimal comma, but TalkParseNumber accepts only a point: "12,5"
                // is read as 12.5.
                for (char& c : AText)
                    if (c == ',')
                        c = '.';
                return TalkParseNumber(AText.c_str(), 0);
            };
            const double a = operand(calc[1]);
            const double b = operand(calc[3]);
            // What is neither multiplication, addition nor subtraction is a division, written "/",
            // ":" or "÷", and its divisor is checked for zero before dividing.
            const std::string& op = calc[2];
            if (op == "*" || op == "x" || op == "×")
                answer = TextFmt(vtCalc, {TalkFormatNumber(a * b)});
            else if (op == "+")
                answer = TextFmt(vtCalc, {TalkFormatNumber(a + b)});
            else if (op == "-")
                answer = TextFmt(vtCalc, {TalkFormatNumber(a - b)});
            else if (b == 0)
                answer = Text(vtDivZero);
            else
                answer = TextFmt(vtCalc, {TalkFormatNumber(a / b)});
        }
        if (!arithmetic) {
            // Patterns without anchors match anywhere in the question, those between ^ and $ only
            // when nothing else was said, so "ok" ahead of a real question does not swallow it.
            // Order matters as well: "ok danke" gets the reply to thanks, since that branch comes
            // first.
            if (MatchesIntent("danke", " (danke|dankeschoen|vielen dank|merci|thanks|thank you|thx) ", p))
                answer = Text(vtThanks);
            else if (MatchesIntent("tschuess", " (tschuess|ciao|bye|auf wiedersehen|bis bald|servus und tschuess|ade) ", p))
                answer = Text(vtBye);
            else if (MatchesIntent("boese", " (doof|bloed|dumm|schlecht|nutzlos|mist) ", p))
                answer = Text(vtInsulted);
            else if (MatchesIntent("entschuldigung", "^ (sorry|entschuldigung|tut mir leid|verzeihung|my bad|oops|ups) $", p))
                answer = Text(vtSorry);
            else if (MatchesIntent("lachen", "^ (ha( ha)+|haha+|hahaha+|hihi+|hehe+|lol|xd|rofl|lach) $", p))
                answer = Text(vtLaugh);
            else if (MatchesIntent("okay",
                         "^ (ok|okay|alles klar|verstanden|passt|aha|achso|ach so|ok danke|fine|got it|cool danke) $", p))
                answer = Text(vtOkay);
            else if (MatchesIntent("gruss",
                         "^ (hallo|hi|hey|huhu|moin|moin moin|servus|gruess gott|gruezi|guten (morgen|tag|abend)|hello|"
                         "good (morning|evening)) ?(du|zusammen)? $",
                         p)) {
                // Worked out once, so the three variants to choose from share the same greeting.
                const std::string greeting = TimeGreeting();
                answer = PickText({greeting + " " + Text(vtHowCanIHelp), greeting + " " + Text(vtWhatToDo),
                    greeting + " " + Text(vtGreetNice)});
            }
        }
    }
    // Any question not answered by a scripted entry ends the topic, so follow-ups lose their low
    // threshold. Placeholders are filled here for the built-in replies; PickTalkAnswer has already
    // done it for the scripted ones.
    if (!FTalkSet) {
        FLastTalk.clear();
        answer = FillPlaceholders(answer);
    }
    return answer;
}

}
