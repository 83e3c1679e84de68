/*
 * Runs the help chat: each question or clicked link becomes at most one HTML turn in FTurns.
 * Submit answers from the first source that fits: the previous hits, the special answer callback,
 * documents, small talk, and last the help search. HelpSearchTurn records its hits, questions and
 * offered commands by key, and HandleLink later looks them up when a link of the transcript is
 * clicked. Wording comes from the product, so without one the texts are empty.
 */
#include "velHelp/Conversation.h"

#include "velHelp/ChatRenderer.h"
#include "velHelp/HelpPattern.h"

#include <ctime>
#include <random>

namespace velHelp {

namespace {

std::string ConvTrim(const std::string& AText)
{
    const size_t begin = AText.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const size_t end = AText.find_last_not_of(" \t\r\n");
    return AText.substr(begin, end - begin + 1);
}

// Builds the result in a second string, so replaced text is not searched again; a user name that
// contains "{name}" does no harm.
void ConvReplaceAll(std::string& AText, const std::string& AFrom, const std::string& ATo)
{
    // An empty search text would be found at every position without moving start forward.
    if (AFrom.empty())
        return;
    std::string out;
    size_t start = 0;
    for (size_t at = AText.find(AFrom); at != std::string::npos; at = AText.find(AFrom, start)) {
        out.append(AText, start, at - start);
        out += ATo;
        start = at + AFrom.size();
    }
    out.append(AText, start, std::string::npos);
    AText = std::move(out);
}

// APrefix must be lower case, because only AText is folded, and only for A to Z.
bool ConvStartsWithCaseless(const std::string& AText, const char* APrefix)
{
    size_t n = 0;
    for (; APrefix[n]; ++n) {
        if (n >= AText.size())
            return false;
        char c = AText[n];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != APrefix[n])
            return false;
    }
    return true;
}

std::mt19937& ConvGenerator()
{
    static std::mt19937 generator(std::random_device{}());
    return generator;
}

// Topic "Invoices" and title "Print" give "Invoices › Print"; without a title the topic stands
// alone.
std::string ConvHitHeading(const TVelHelpHit& AHit)
{
    if (AHit.Title.empty())
        return AHit.TopicTitle;
    return AHit.TopicTitle + " \u203A " + AHit.Title;
}

}

// The reader captures this and looks at FProduct on each call, so the conversation must stay at
// its address as long as FPacks uses it.
TVelHelpConversation::TVelHelpConversation(IVelHelpProductRef AProduct)
    : FProduct(std::move(AProduct))
{
    FPacks = std::make_unique<TVelHelpChatPacks>([this](const std::string& ATag) -> std::string {
        return FProduct ? FProduct->ChatPackBytes(ATag) : std::string();
    });
    FRandom = [](int32_t ARange) -> int32_t {
        if (ARange <= 0)
            return 0;
        // The distribution includes both ends, hence the minus 1: a range of 3 gives 0, 1 or 2.
        return std::uniform_int_distribution<int32_t>(0, ARange - 1)(ConvGenerator());
    };
    FClock = []() {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        // tm counts years from 1900 and months from 0.
        return TVelHelpDateTime {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec};
    };
}

TVelHelpConversation::~TVelHelpConversation() = default;

std::string TVelHelpConversation::LanguageTagOf()
{
    return FProduct ? FProduct->LanguageTag() : std::string();
}

// FRandom's result is checked, so a source that returns an index outside the list leads to the
// first entry instead of a read past the end.
int32_t TVelHelpConversation::RandomIndex(int32_t ACount)
{
    if (ACount <= 1 || !FRandom)
        return 0;
    const int32_t index = FRandom(ACount);
    return index < 0 || index >= ACount ? 0 : index;
}

std::string TVelHelpConversation::PickText(const std::vector<std::string>& ATexts)
{
    if (ATexts.empty())
        return {};
    return ATexts[RandomIndex(static_cast<int32_t>(ATexts.size()))];
}

// Picks a variant anew on each call, so the same id may be worded differently twice within one
// turn.
std::string TVelHelpConversation::Text(TVelHelpText AId)
{
    if (!FProduct)
        return {};
    return PickText(FProduct->Texts(AId));
}

// Fills each "%s" in order: "Open %s" with "Invoices" gives "Open Invoices". Surplus placeholders
// become nothing and surplus arguments are ignored. Inserted arguments are not scanned, so a "%s"
// inside a topic title stays as it is.
std::string TVelHelpConversation::TextFmt(TVelHelpText AId, const std::vector<std::string>& AArgs)
{
    const std::string pattern = Text(AId);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            if (next < AArgs.size())
                out += AArgs[next];
            ++next;
            // Steps over the "s"; the loop itself steps over the percent sign.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string TVelHelpConversation::FillPlaceholders(std::string AText)
{
    if (!FUserName.empty()) {
        ConvReplaceAll(AText, "{name}", FUserName);
    } else {
        // The longest form goes first. "Hallo, {name}!" becomes "Hallo!"; with " {name}" removed
        // first, the comma would be left behind.
        ConvReplaceAll(AText, ", {name}", "");
        ConvReplaceAll(AText, " {name}", "");
        ConvReplaceAll(AText, "{name}", "");
    }
    if (FProduct) {
        ConvReplaceAll(AText, "{version}", FProduct->ProductVersion());
        ConvReplaceAll(AText, "{product}", FProduct->ProductName());
    }
    return AText;
}

// Names the text ids for which the product has no usable wording, separated by commas; empty when
// nothing is missing. Only the first variant is tested. Without a product, all ids but the skipped
// range are reported.
std::string TVelHelpConversation::MissingTexts()
{
    std::string out;
    for (int32_t id = vtGreetNight; id <= vtDocWarnings; ++id) {
        if (id >= vtDocFact && id <= vtDocWarnings)
            continue;
        bool missing = !FProduct;
        if (!missing) {
            const std::vector<std::string> variants = FProduct->Texts(static_cast<TVelHelpText>(id));
            missing = variants.empty() || variants.front().empty();
        }
        if (missing) {
            if (!out.empty())
                out += ", ";
            out += HelpTextName(static_cast<TVelHelpText>(id));
        }
    }
    return out;
}

// Asks for the language tag on each call, so a change of language takes effect with the next use.
// The reference must not be kept across InvalidateIndex, which clears the cache.
TVelHelpChatPack& TVelHelpConversation::Pack()
{
    return FPacks->Get(LanguageTagOf());
}

void TVelHelpConversation::InvalidateIndex()
{
    FreeIndex();
    FreeTalk();
    FPacks->Clear();
}

// Drops the oldest turns but keeps the very first: with a limit of 3, the turns 1, 2, 3 and a new
// 4 become 1, 3, 4.
void TVelHelpConversation::AddTurn(const std::string& AHtml)
{
    FTurns.push_back(SeparateChatLinks(AHtml));
    // At least 2, so that the first turn and the newest both survive; erasing the second entry
    // then never hits the newest.
    const size_t limit = static_cast<size_t>(std::max(FMaxTurns, 2));
    while (FTurns.size() > limit)
        FTurns.erase(FTurns.begin() + 1);
}

// The blank at each end lets patterns such as " (das|dies) " match whole words even at the start
// or end of the question.
std::string TVelHelpConversation::PaddedNormal(const std::string& AQuestion)
{
    return " " + ConvTrim(Normalize(AQuestion)) + " ";
}

// A follow-up is searched together with the question before it: "und als PDF" after "Rechnung
// drucken" becomes "und als PDF Rechnung drucken". Without an earlier question there is nothing to
// refer to, and AQuestion comes back unchanged.
std::string TVelHelpConversation::FollowUp(const std::string& AQuestion, const std::string& APrevious, bool& AIsFollowUp)
{
    AIsFollowUp = false;
    if (ConvTrim(APrevious).empty())
        return AQuestion;
    const std::string p = PaddedNormal(AQuestion);
    const size_t terms = Terms(AQuestion).size();
    // An opening word such as "und" is enough at any length. A pointing word such as "das" counts
    // only with at most two search terms, because a longer question carries its own subject.
    const bool follow =
        HelpPatternMatches("^ (und|aber|auch|oder|sowie|was ist mit|wie ist es mit|und wenn|und bei|und unter|und mit|"
                           "und fuer|und wie|und wo|und was|geht das|kann man das|klappt das|funktioniert das|gilt "
                           "das|unter|bei|mit|fuer|in|auf|ohne|and|what about|how about) ",
            p) ||
        PackIntent("anschluss", p) ||
        (terms <= 2 &&
            (HelpPatternMatches(" (das|dies|diese|dieser|dieses|es|dafuer|dazu|damit|davon|dort|da|this|that|it) ", p) ||
                PackIntent("verweis", p)));
    if (!follow)
        return AQuestion;
    AIsFollowUp = true;
    return AQuestion + " " + APrevious;
}

// Anchored at both ends, so the built-in pattern accepts "mehr" alone but not a question that
// merely begins with it.
bool TVelHelpConversation::IsMoreRequest(const std::string& AQuestion)
{
    const std::string p = PaddedNormal(AQuestion);
    return HelpPatternMatches("^ (mehr dazu|mehr|genauer|ausfuehrlicher|erklaer (das|es) "
                              "(genauer|ausfuehrlicher|naeher)|details|weiter|und weiter|more|tell me more) $",
               p) ||
        PackIntent("mehr", p);
}

// The optional tail lets a refusal and its reason come together, as in "nein das meine ich nicht".
bool TVelHelpConversation::IsOtherRequest(const std::string& AQuestion)
{
    const std::string p = PaddedNormal(AQuestion);
    return HelpPatternMatches("^ (nein|passt nicht|das passt nicht|falsch|das meine ich nicht|meinte ich nicht|was "
                              "anderes|etwas anderes|andere antwort|naechste|noch was|wrong|not that|something "
                              "else)( das meine ich nicht| nicht das)? $",
               p) ||
        PackIntent("anders", p);
}

// The order of the tests decides who answers, and blank input adds no turn. Requests for more or
// for something else count only while the last search has hits; otherwise "mehr" is treated like
// an ordinary question.
void TVelHelpConversation::Submit(const std::string& AQuestion)
{
    if (ConvTrim(AQuestion).empty())
        return;
    // Each turn reads its question afresh.
    FHelpQuery.reset();
    FTalkQuery.reset();
    FNormalized.reset();
    const std::string q = RenderChatQuestion(AQuestion);
    std::string turn;
    if (!FLastHits.empty() && IsMoreRequest(AQuestion)) {
        // FLastShown is a valid index here: a new search sets it to 0, and it only grows while a
        // further hit exists.
        const TVelHelpHit& hit = FLastHits[FLastShown];
        if (!hit.Link.empty()) {
            if (OnOpenTopic)
                OnOpenTopic(hit.Link);
            turn = q + "<div class=\"chat-a\"><p>" + HelpEscapeHtml(TextFmt(vtChapterOpened, {hit.TopicTitle})) +
                "</p></div>";
        } else {
            turn = q + "<div class=\"chat-a\"><p>" + HelpEscapeHtml(Text(vtNoMore)) + "</p></div>";
        }
    } else if (!FLastHits.empty() && IsOtherRequest(AQuestion)) {
        // Walks down the hits of the last search without searching again. With five hits the index
        // runs from 0 to 4; after that only the manual is offered.
        if (FLastShown < static_cast<int32_t>(FLastHits.size()) - 1) {
            ++FLastShown;
            const TVelHelpHit& hit = FLastHits[FLastShown];
            turn = q + "<div class=\"chat-a\"><p>" + HelpEscapeHtml(Text(vtMaybeThis)) + "</p><p class=\"chat-hint\">" +
                HelpEscapeHtml(ConvHitHeading(hit)) + "</p>" + hit.Html + "</div><div class=\"chat-meta\">" +
                RenderChatLink("ok", hit.Key, Text(vtHelped)) + "</div>";
        } else {
            turn = q + "<div class=\"chat-a\"><p>" + HelpEscapeHtml(Text(vtNoMoreSuggestions)) +
                "</p><p class=\"chat-hint\">" + RenderChatLink("hilfe", "start", Text(vtOpenManual)) + "</p></div>";
        }
    } else {
        std::string special;
        std::string docHtml;
        std::string docKey;
        // The callback must both return true and deliver text; otherwise the next source is tried.
        // Its text is inserted as HTML, without escaping.
        if (OnSpecialAnswer && OnSpecialAnswer(AQuestion, special) && !special.empty()) {
            turn = q + "<div class=\"chat-a\">" + special + "</div>";
        } else if (DocumentAnswer(AQuestion, docHtml, docKey)) {
            turn = q + "<div class=\"chat-a\">" + docHtml + "</div>";
        } else if (const std::string talk = SmallTalk(AQuestion); !talk.empty()) {
            turn = q + "<div class=\"chat-a\">" + RenderChatText(talk) + "</div>";
            // At most three suggestions are shown. Each link carries the question itself as its
            // target, so a click submits it through HandleLink.
            const std::vector<std::string> suggestions = TalkSuggestions();
            if (!suggestions.empty()) {
                turn += "<div class=\"chat-more\">" + HelpEscapeHtml(Text(vtAskAlso));
                for (size_t i = 0; i < suggestions.size() && i < 3; ++i)
                    turn += (i == 0 ? " " : " \u00B7 ") + RenderChatLink("frage", suggestions[i], suggestions[i]);
                turn += "</div>";
            }
        } else {
            HelpSearchTurn(AQuestion, turn);
            turn = q + turn;
        }
    }
    AddTurn(turn);
}

// Writes the answer into ATurn without the question, which Submit puts in front.
void TVelHelpConversation::HelpSearchTurn(const std::string& AQuestion, std::string& ATurn)
{
    bool followUp = false;
    std::string asked = FollowUp(AQuestion, FLastQuestion, followUp);
    std::vector<TVelHelpHit> hits = Ask(asked, 5);
    // The added context may have spoiled the search, so the question is tried once more alone, and
    // the follow-up hint is then left out.
    if (followUp && hits.empty()) {
        followUp = false;
        asked = AQuestion;
        hits = Ask(asked, 5);
    }
    FLastHits = hits;
    FLastShown = 0;
    // Keeps the combined text, so context builds up over several follow-ups: the next one is
    // joined to this question together with the one before it.
    FLastQuestion = asked;
    if (hits.empty()) {
        ATurn = "<div class=\"chat-a\"><p>" + HelpEscapeHtml(Text(vtNotFound)) + "</p><p class=\"chat-hint\">" +
            RenderChatLink("hilfe", "start", Text(vtOpenManual)) + "</p></div>";
        return;
    }
    // Up to five hits are kept in FLastHits, but only three appear: the best in full and two as
    // links.
    const size_t shown = std::min<size_t>(hits.size(), 3);
    const TVelHelpHit& best = hits.front();
    ATurn = "<div class=\"chat-a\">";
    if (followUp)
        ATurn += "<p class=\"chat-hint\">" + HelpEscapeHtml(Text(vtFollowUpHint)) + "</p>";
    // Words that were not understood take precedence; the general note of doubt appears only
    // without them.
    if (!best.UnknownWords.empty())
        ATurn += "<p>" + HelpEscapeHtml(TextFmt(vtNotUnderstood, {best.UnknownWords})) + "</p>";
    else if (best.Unsure)
        ATurn += "<p>" + HelpEscapeHtml(Text(vtUnsure)) + "</p>";
    ATurn += "<p class=\"chat-hint\">" + HelpEscapeHtml(ConvHitHeading(best)) + "</p>" + best.Html + "</div>";
    ATurn += "<div class=\"chat-meta\">";
    if (!best.Command.empty()) {
        // HandleLink runs only commands recorded here, so the entry has to go with the link.
        FOffered.insert(best.Command);
        ATurn += RenderChatLink("cmd", best.Command, TextFmt(vtRunCommand, {best.CommandName}));
    }
    ATurn += RenderChatLink("ok", best.Key, Text(vtHelped));
    if (!best.Link.empty())
        ATurn += RenderChatLink("hilfe", best.Link, Text(best.Topic == "wissen" ? vtMoreInHelp : vtWholeChapter));
    for (size_t i = 1; i < shown; ++i)
        ATurn += RenderChatLink("alt", hits[i].Key, Text(vtRather) + " " + ConvHitHeading(hits[i]));
    ATurn += "</div>";
    // Entries of earlier turns remain, so their links keep working further up in the transcript. A
    // key that comes up again gets the newest hit and question.
    for (size_t i = 0; i < shown; ++i) {
        FHits[hits[i].Key] = hits[i];
        FQuestions[hits[i].Key] = asked;
    }
}

// Does nothing once there is a turn, so repeated calls do not greet twice.
void TVelHelpConversation::Greet(const std::string& AContextTopic)
{
    if (!FTurns.empty())
        return;
    std::string topicTitle;
    // The start topic gets no hint, since the greeting ends with a link to it anyway.
    if (!AContextTopic.empty() && AContextTopic != "start" && FProduct)
        topicTitle = FProduct->TopicTitle(AContextTopic);
    // Fetched once, so that all three candidate lines open with the same greeting.
    const std::string greeting = TimeGreeting();
    const std::string line =
        PickText({greeting + " " + Text(vtHowCanIHelp), greeting + " " + Text(vtWhatToDo), greeting + " " + Text(vtGreetIntro)});
    std::string turn = "<div class=\"chat-a\"><p><b>" + HelpEscapeHtml(line) + "</b></p><p>" +
        HelpEscapeHtml(Text(vtGreetExamples)) + "</p>";
    if (!topicTitle.empty())
        turn += "<p class=\"chat-hint\">" + HelpEscapeHtml(Text(vtContextHint)) + " " +
            RenderChatLink("hilfe", AContextTopic, topicTitle) + "</p>";
    turn += "<p class=\"chat-hint\">" + RenderChatLink("hilfe", "start", Text(vtOpenManual)) + "</p></div>";
    AddTurn(turn);
}

// True exactly when the click led to a new turn, so the caller can tell whether the transcript has
// changed. Schemes match in any case, while the target after the colon keeps its spelling.
bool TVelHelpConversation::HandleLink(const std::string& AHref)
{
    const std::string href = ConvTrim(AHref);
    if (ConvStartsWithCaseless(href, "hilfe:")) {
        const std::string target = href.substr(6);
        // Targets that are no known topic are ignored silently.
        if (IsKnownTopic(target) && OnOpenTopic)
            OnOpenTopic(target);
        return false;
    }
    if (ConvStartsWithCaseless(href, "frage:")) {
        const std::string target = ConvTrim(href.substr(6));
        if (target.empty())
            return false;
        Submit(target);
        return true;
    }
    if (ConvStartsWithCaseless(href, "cmd:")) {
        const std::string target = href.substr(4);
        if (FOffered.count(target) && OnExecuteCommand)
            OnExecuteCommand(target);
        return false;
    }
    if (ConvStartsWithCaseless(href, "ok:")) {
        const std::string key = href.substr(3);
        // A key without a recorded question, for instance after Reset, has nothing to learn from.
        const auto question = FQuestions.find(key);
        if (question == FQuestions.end())
            return false;
        Learn(question->second, key);
        AddTurn("<div class=\"chat-meta\">" + HelpEscapeHtml(Text(vtLearned)) + "</div>");
        return true;
    }
    if (ConvStartsWithCaseless(href, "alt:")) {
        const std::string key = href.substr(4);
        const auto hit = FHits.find(key);
        if (hit == FHits.end())
            return false;
        // Choosing an alternative counts as confirming it, so it is learned without a further
        // click on "ok".
        if (const auto question = FQuestions.find(key); question != FQuestions.end())
            Learn(question->second, key);
        const TVelHelpHit& h = hit->second;
        // A hit without a chapter of its own links to the manual's start page.
        AddTurn("<div class=\"chat-a\"><p class=\"chat-hint\">" + HelpEscapeHtml(ConvHitHeading(h)) + "</p>" + h.Html +
            "</div><div class=\"chat-meta\">" +
            RenderChatLink("hilfe", h.Link.empty() ? std::string("start") : h.Link, Text(vtWholeChapter)) + "</div>");
        return true;
    }
    // Web addresses go out whole, including their scheme. Any other scheme, such as "mailto:",
    // falls through and is ignored.
    if (ConvStartsWithCaseless(href, "https://") || ConvStartsWithCaseless(href, "http://")) {
        if (OnOpenUrl)
            OnOpenUrl(href);
        return false;
    }
    return false;
}

// Ties the features of the question to the key of the chosen hit, with weight 2.0. Nothing is
// learned without features, key, product or learner.
void TVelHelpConversation::Learn(const std::string& AQuestion, const std::string& AKey)
{
    // Has to come first, because the next line uses FEngine without a test.
    EnsureIndex();
    const std::vector<velLearn::TvlFeature> features = FEngine->Features(AQuestion);
    if (features.empty() || AKey.empty() || !FProduct)
        return;
    const velLearn::IvlLearnerRef learner = FProduct->Learner();
    if (learner)
        learner->Learn(features, AKey, 2.0, FLearnSource);
}

// Empties the transcript and everything its links rely on, so links from before find no hit,
// question or offered command. Greet can greet again afterwards. Packs, index and learned answers
// are not touched here.
void TVelHelpConversation::Reset()
{
    FTurns.clear();
    FHits.clear();
    FQuestions.clear();
    FOffered.clear();
    FLastQuestion.clear();
    // Hits and index are reset together, because Submit uses FLastShown as an index into
    // FLastHits.
    FLastHits.clear();
    FLastShown = 0;
    ResetTalk();
}

}
