// The help index of the conversation: help pages split at their second-level headings,
// the chat pack's knowledge entries and sample questions, and the questions asked of it.

#include "velHelp/Conversation.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "velHelp/HelpPattern.h"

#include <algorithm>

namespace velHelp {

namespace {

// Counts each byte that does not continue a UTF-8 sequence: "Größe" has 7 bytes but counts as 5.
// This keeps the length limit in SplitPage equal for texts with and without umlauts.
size_t IndexCodePoints(const std::string& AText)
{
    size_t count = 0;
    for (char c : AText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Text of nothing but blanks, tabs and line breaks gives an empty string, which Ask uses to
// recognise a blank question.
std::string IndexTrim(const std::string& AText)
{
    const size_t begin = AText.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return AText.substr(begin, AText.find_last_not_of(" \t\r\n") - begin + 1);
}

// Changes only A to Z. The bytes of multi-byte characters lie outside that range and stay intact.
std::string IndexLower(std::string AText)
{
    for (char& c : AText)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return AText;
}

// An engine without any pack settings, built on the first call and kept. SplitPage is static and
// cannot reach the conversation's own engine, but needs Normalize to compare headings.
const velLearn::TvlAnswerEngine& IndexPlainEngine()
{
    static const velLearn::TvlAnswerEngine engine;
    return engine;
}

}

// Cuts the page before each second-level heading, so piece 0 is whatever stands ahead of the first
// one. Pieces that are too short, mere cross-references or bare link lists are dropped, and each
// remaining piece becomes one section that can be found and shown on its own.
std::vector<TVelHelpSection> TVelHelpConversation::SplitPage(
    const std::string& ATopicId, const std::string& ATopicTitle, const std::string& AHtml)
{
    std::vector<size_t> cuts = HelpPatternOffsets("<h2[ >]", AHtml, true);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t cut : cuts) {
        pieces.push_back(AHtml.substr(start, cut - start));
        start = cut;
    }
    pieces.push_back(AHtml.substr(start));

    static const char* const dropped[] = {"siehe auch", "see also", "voir aussi", "vedi anche", "ver tambien", "zie ook"};
    std::vector<TVelHelpSection> out;
    for (size_t n = 0; n < pieces.size(); ++n) {
        TVelHelpSection section;
        // The number counts all pieces, also those dropped further down. If piece 1 of three is
        // dropped, the keys are #0 and #2, so dropping a piece does not renumber the ones after
        // it.
        section.Key = ATopicId + "#" + std::to_string(n);
        section.TopicId = ATopicId;
        section.Link = ATopicId;
        section.TopicTitle = ATopicTitle;
        section.Kind = velLearn::TvlAnswerKind::akHowTo;
        // The heading may run over several lines and contain markup, which HtmlToIndexText
        // removes. A piece without a heading, usually piece 0, keeps an empty section title.
        const std::vector<std::string> title = HelpPatternFirst("(?s)<h2[^>]*>(.*?)</h2>", pieces[n]);
        if (title.size() > 1)
            section.SectionTitle = velLearn::HtmlToIndexText(title[1]);
        std::string body = pieces[n];
        // Only the first piece carries the page's head and main title. The title is removed from
        // the body because the section already has it as TopicTitle.
        if (n == 0) {
            body = HelpPatternReplace("(?s)^.*?<body[^>]*>", body, "");
            body = HelpPatternReplace("(?s)<h1[^>]*>.*?</h1>", body, "");
        }
        // Applied to every piece, since the end of the page sits in the last one, and that is
        // piece 0 when the page has no second-level heading.
        body = HelpPatternReplace("(?s)</body>.*$", body, "");
        section.BodyHtml = body;

        // Measured on the readable text, not the markup: 19 characters or fewer are dropped, 20
        // are kept.
        if (IndexCodePoints(velLearn::HtmlToIndexText(body)) <= 19)
            continue;
        // The comparison uses the normal form in lower case, so entries of the list must be
        // written that way, without accents, as in "ver tambien".
        const std::string normalTitle = IndexLower(IndexTrim(IndexPlainEngine().Normalize(section.SectionTitle)));
        if (std::find(std::begin(dropped), std::end(dropped), normalTitle) != std::end(dropped))
            continue;
        // Links without any paragraph make a navigation list, which holds no answer.
        if (body.find("<p") == std::string::npos && body.find("<a ") != std::string::npos)
            continue;
        out.push_back(std::move(section));
    }
    return out;
}

// Only configures the engine; EnsureIndex adds the documents and builds it. The talk engine is set
// up separately in EnsureTalk because it must keep the stopwords that are removed here. An empty
// define pattern leaves the engine's own setting in place.
std::unique_ptr<velLearn::TvlAnswerEngine> TVelHelpConversation::NewPackEngine()
{
    auto engine = std::make_unique<velLearn::TvlAnswerEngine>();
    const TVelHelpChatPack& pack = Pack();
    for (const auto& [pattern, replacement] : pack.Compounds)
        engine->AddCompound(pattern, replacement);
    for (const std::string& group : pack.Synonyms)
        engine->AddSynonyms(group);
    engine->AddStopwords(pack.Stopwords);
    engine->AddKnownWords(pack.BasicWords);
    if (!pack.DefinePattern.empty())
        engine->SetDefinePattern(pack.DefinePattern);
    return engine;
}

// The cached question and normal form were made by this engine and its word lists, so they go with
// it. The language tag may stay, because the missing sections alone make EnsureIndex build again.
void TVelHelpConversation::FreeIndex()
{
    FHelpQuery.reset();
    FNormalized.reset();
    FSections.reset();
    FEngine.reset();
}

// Holds a single question. The returned reference lasts only until another question is read or the
// index is built anew, so callers must not keep it across such calls.
velLearn::TvlAnswerQuery& TVelHelpConversation::HelpQuery(const std::string& AQuestion)
{
    EnsureIndex();
    if (!FHelpQuery || FHelpQuery->Question() != AQuestion)
        FHelpQuery = std::make_unique<velLearn::TvlAnswerQuery>(FEngine->Read(AQuestion));
    return *FHelpQuery;
}

// Builds sections and engine together, on first use and after a change of language. The position
// of a section in FSections must equal its document number in the engine, because Ask uses a hit's
// number as an index into FSections; hence each AddDocument is paired with one push_back, in the
// same order.
void TVelHelpConversation::EnsureIndex()
{
    const std::string tag = LanguageTagOf();
    if (FSections && FEngine && FEngine->Built() && FLang == tag)
        return;
    FreeIndex();
    FLang = tag;
    FEngine = NewPackEngine();
    FSections = std::make_unique<std::vector<TVelHelpSection>>();
    std::vector<TVelHelpSection>& sections = *FSections;
    velLearn::TvlAnswerEngine& engine = *FEngine;

    if (FProduct) {
        for (TVelHelpSection& section : FProduct->Sections()) {
            // For a duplicate key the first section wins. The later one is left out of both lists,
            // which keeps their numbering equal.
            if (engine.IndexOfKey(section.Key) >= 0)
                continue;
            // The engine needs the texts before the section is moved away in the next step.
            engine.AddDocument(section.Key, section.TopicTitle, section.SectionTitle,
                velLearn::HtmlToIndexText(section.BodyHtml), section.Kind);
            sections.push_back(std::move(section));
        }
    }
    for (const TVelHelpSection& section : sections)
        if (!section.Require.empty())
            engine.SetRequire(section.Key, section.Require);

    const TVelHelpChatPack& pack = Pack();
    for (const auto& [key, questions] : pack.Questions) {
        std::string target;
        if (engine.IndexOfKey(key) >= 0) {
            target = key;
        } else {
            // The exact section may not exist, for instance because SplitPage dropped it.
            // Questions for "export#3" then go to the first section of "export"; a key without "#"
            // is taken as a topic as a whole. Without any section of that topic the questions are
            // skipped.
            const std::string topic = key.substr(0, key.find('#'));
            const auto first = std::find_if(sections.begin(), sections.end(),
                [&](const TVelHelpSection& ASection) { return ASection.TopicId == topic; });
            if (first == sections.end())
                continue;
            target = first->Key;
        }
        engine.AddQuestions(target, questions);
    }
    for (const TVelHelpSection& section : sections)
        if (!section.Questions.empty())
            engine.AddQuestions(section.Key, section.Questions);

    // Knowledge entries join the same index behind the help sections, one section each with the
    // keys "wissen#0", "wissen#1" and so on. They share one topic id, while Link leads to the help
    // topic the entry names.
    for (size_t n = 0; n < pack.Knowledge.size(); ++n) {
        const TVelHelpKnowledge& entry = pack.Knowledge[n];
        TVelHelpSection section;
        section.Key = "wissen#" + std::to_string(n);
        section.TopicId = "wissen";
        section.Link = entry.Topic;
        section.TopicTitle = Text(vtKnowledgeTitle);
        section.SectionTitle = entry.Title;
        section.Kind = velLearn::TvlAnswerKind::akKnowledge;
        section.BodyHtml = "<h2>" + entry.Title + "</h2>" + entry.Answer;
        if (!entry.Source.empty())
            section.BodyHtml += "<p class=\"chat-source\">" + Text(vtSource) + " " + entry.Source + "</p>";
        // Indexes the bare answer, not BodyHtml, so the source line is shown to the user but does
        // not take part in the search.
        engine.AddDocument(section.Key, section.TopicTitle, entry.Title, velLearn::HtmlToIndexText(entry.Answer),
            velLearn::TvlAnswerKind::akKnowledge);
        engine.AddQuestions(section.Key, entry.Questions);
        sections.push_back(std::move(section));
    }
    // Comes last, after all documents and questions have been added; the check at the top takes
    // only a built index as valid.
    engine.Build();
}

int32_t TVelHelpConversation::SectionCount()
{
    EnsureIndex();
    return static_cast<int32_t>(FSections->size());
}

// Returns a copy, so the caller's section stays usable after the index has been rebuilt.
TVelHelpSection TVelHelpConversation::GetSection(int32_t AIndex)
{
    EnsureIndex();
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FSections->size()))
        throw Velmora::Core::EArgumentOutOfRangeException("GetSection: Index " + std::to_string(AIndex) +
            " außerhalb des gültigen Bereichs");
    return (*FSections)[AIndex];
}

// Looks first at the question in progress, then at the last other text, and only then asks the
// engine. The patterns of one turn normalise the same text repeatedly, and this makes that work
// happen once.
std::string TVelHelpConversation::Normalize(const std::string& S)
{
    EnsureIndex();
    if (FHelpQuery && FHelpQuery->Question() == S)
        return FHelpQuery->Normal();
    if (!FNormalized || FNormalized->first != S)
        FNormalized = std::make_unique<std::pair<std::string, std::string>>(S, FEngine->Normalize(S));
    return FNormalized->second;
}

// Uses the cached question but never replaces it. FindCommand can therefore take the terms of many
// command names without pushing out the question being answered.
std::vector<std::string> TVelHelpConversation::Terms(const std::string& AText)
{
    EnsureIndex();
    if (FHelpQuery && FHelpQuery->Question() == AText)
        return FHelpQuery->Terms();
    return FEngine->Terms(AText);
}

// Turns the engine's hits into self-contained copies, in the engine's order, that outlive a
// rebuild of the index. A blank question returns before anything is built.
std::vector<TVelHelpHit> TVelHelpConversation::Ask(const std::string& AQuestion, int32_t AMax)
{
    std::vector<TVelHelpHit> out;
    if (IndexTrim(AQuestion).empty())
        return out;
    // Held in a local until the search is over, since the engine receives only the bare pointer.
    // Without a product the search runs without a learner.
    const velLearn::IvlLearnerRef learner = FProduct ? FProduct->Learner() : nullptr;
    velLearn::TvlAnswerQuery& query = HelpQuery(AQuestion);
    const std::vector<velLearn::TvlAnswerHit> hits = FEngine->Ask(query, AMax, learner.get());
    const std::vector<velLearn::TvlWeightedTerm> expanded = query.ExpandedTerms();
    for (const velLearn::TvlAnswerHit& engineHit : hits) {
        if (engineHit.Index < 0 || engineHit.Index >= static_cast<int32_t>(FSections->size()))
            continue;
        const TVelHelpSection& section = (*FSections)[engineHit.Index];
        TVelHelpHit hit;
        hit.Key = section.Key;
        hit.Topic = section.TopicId;
        hit.Link = section.Link;
        hit.TopicTitle = section.TopicTitle;
        hit.Title = section.SectionTitle;
        hit.Html = section.BodyHtml;
        hit.Score = engineHit.Score;
        hit.Unsure = engineHit.Unsure;
        hit.UnknownWords = engineHit.UnknownWords;
        // Only the first hit can offer a command; the others keep theirs empty, which also spares
        // the search through their pages.
        if (out.empty())
            FindCommand(expanded, hit.Html, hit.Command, hit.CommandName);
        out.push_back(std::move(hit));
    }
    return out;
}

// A command is offered when the page shows its name in bold and the question contains every term
// of the name, synonyms from the expanded terms included. Of several, the name with the most terms
// wins: "Rechnung exportieren" with two beats "Rechnung" with one.
void TVelHelpConversation::FindCommand(const std::vector<velLearn::TvlWeightedTerm>& ATerms, const std::string& AHtml,
    std::string& AId, std::string& AName)
{
    AId.clear();
    AName.clear();
    if (!FProduct)
        return;
    size_t best = 0;
    for (const TVelHelpCommand& command : FProduct->Commands()) {
        const std::vector<std::string> nameTerms = Terms(command.Name);
        if (nameTerms.empty())
            continue;
        // The name is escaped first, because the page holds it as HTML, and then quoted, so that
        // characters such as a dot or bracket are taken literally. Other words may stand in the
        // same bold element, but no nested tag.
        const std::string pattern =
            "<(strong|b)>[^<]*" + HelpPatternQuote(HelpEscapeHtml(command.Name)) + "[^<]*</(strong|b)>";
        if (!HelpPatternMatches(pattern, AHtml, true))
            continue;
        const bool all = std::all_of(nameTerms.begin(), nameTerms.end(), [&](const std::string& ATerm) {
            return std::any_of(ATerms.begin(), ATerms.end(),
                [&](const velLearn::TvlWeightedTerm& AQueryTerm) { return AQueryTerm.Term == ATerm; });
        });
        if (!all)
            continue;
        // Strictly greater, so among names of equal length the command listed first is kept.
        if (nameTerms.size() > best) {
            best = nameTerms.size();
            AId = command.Id;
            AName = command.Name;
        }
    }
}

// Decides whether a link target is a help topic. Colons and slashes are not among the permitted
// characters, so a web address never passes. The index is built only if the product does not know
// the title.
bool TVelHelpConversation::IsKnownTopic(const std::string& ATarget)
{
    if (ATarget.empty() || !HelpPatternMatches("^[\\p{L}\\p{N}_.#\\-]+$", ATarget))
        return false;
    if (ATarget == "start")
        return true;
    if (FProduct && !FProduct->TopicTitle(ATarget).empty())
        return true;
    EnsureIndex();
    return std::any_of(FSections->begin(), FSections->end(),
        [&](const TVelHelpSection& ASection) { return ASection.TopicId == ATarget || ASection.Link == ATarget; });
}

}
