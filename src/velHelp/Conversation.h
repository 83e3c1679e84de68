#pragma once

// The dialogue engine of the offline help chat, without any window: it answers each typed
// question in a fixed order (more of the last answer, another answer, the host's special
// answer, a question about the open document, small talk, the help search), keeps the
// transcript as HTML turns and acts on the links of those turns. The help index, the
// small-talk engine and the document model are built on first use and again when the
// product's language changes. Main thread only.

#include "velHelp/ChatPack.h"
#include "velHelp/HelpTypes.h"
#include "velLearn/AnswerEngine.h"
#include "velLearn/AnswerModel.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velHelp {

class TVelHelpConversation {
public:
    explicit TVelHelpConversation(IVelHelpProductRef AProduct);
    ~TVelHelpConversation();
    TVelHelpConversation(const TVelHelpConversation&) = delete;
    TVelHelpConversation& operator=(const TVelHelpConversation&) = delete;

    const IVelHelpProductRef& Product() const { return FProduct; }

    void Submit(const std::string& AQuestion);
    // True when a turn was added.
    bool HandleLink(const std::string& AHref);
    void Greet(const std::string& AContextTopic);
    void Reset();
    void Learn(const std::string& AQuestion, const std::string& AKey);

    std::string Text(TVelHelpText AId);
    std::string TextFmt(TVelHelpText AId, const std::vector<std::string>& AArgs);
    std::string MissingTexts();
    TVelHelpChatPack& Pack();
    void InvalidateIndex();

    std::string FollowUp(const std::string& AQuestion, const std::string& APrevious, bool& AIsFollowUp);
    bool IsMoreRequest(const std::string& AQuestion);
    bool IsOtherRequest(const std::string& AQuestion);

    // Section index and help questions.
    static std::vector<TVelHelpSection> SplitPage(
        const std::string& ATopicId, const std::string& ATopicTitle, const std::string& AHtml);
    void EnsureIndex();
    int32_t SectionCount();
    // Fails with EArgumentOutOfRangeException outside 0 .. SectionCount - 1.
    TVelHelpSection GetSection(int32_t AIndex);
    std::string Normalize(const std::string& S);
    std::vector<std::string> Terms(const std::string& AText);
    std::vector<TVelHelpHit> Ask(const std::string& AQuestion, int32_t AMax);

    // Small talk.
    std::string SmallTalk(const std::string& AQuestion);
    std::vector<std::string> TalkSuggestions();
    void ResetTalk();

    // Questions about an open document.
    bool DocumentAnswer(const std::string& AQuestion, std::string& AHtml, std::string& AKey);

    const std::vector<std::string>& Turns() const { return FTurns; }
    const std::string& TalkTopic() const { return FLastTalk; }
    const std::string& UserName() const { return FUserName; }
    int32_t MaxTurns() const { return FMaxTurns; }
    void SetMaxTurns(int32_t AValue) { FMaxTurns = AValue; }
    const std::string& LearnSource() const { return FLearnSource; }
    void SetLearnSource(std::string AValue) { FLearnSource = std::move(AValue); }
    void SetRandomFunc(TVelHelpRandomFunc AFunc) { FRandom = std::move(AFunc); }
    void SetClockFunc(TVelHelpClockFunc AFunc) { FClock = std::move(AFunc); }

    TVelHelpOpenTopicEvent OnOpenTopic;
    TVelHelpExecuteCommandEvent OnExecuteCommand;
    TVelHelpOpenUrlEvent OnOpenUrl;
    TVelHelpSpecialAnswerEvent OnSpecialAnswer;
    TVelHelpFactsEvent OnDocumentFacts;

private:
    std::string LanguageTagOf();
    int32_t RandomIndex(int32_t ACount);
    std::string PickText(const std::vector<std::string>& ATexts);
    std::string FillPlaceholders(std::string AText);
    void AddTurn(const std::string& AHtml);
    std::string PaddedNormal(const std::string& AQuestion);
    void HelpSearchTurn(const std::string& AQuestion, std::string& ATurn);

    // The question as the help index and as the small-talk engine read it: a question's
    // turn tokenises, normalises and scores it once for all its checks and searches. One
    // question each; a new turn, or the index or the talk engine built anew, forgets it.
    velLearn::TvlAnswerQuery& HelpQuery(const std::string& AQuestion);
    velLearn::TvlAnswerQuery& TalkQuery(const std::string& AQuestion);

    std::unique_ptr<velLearn::TvlAnswerEngine> NewPackEngine();
    void FreeIndex();
    void FindCommand(const std::vector<velLearn::TvlWeightedTerm>& ATerms, const std::string& AHtml,
        std::string& AId, std::string& AName);
    bool IsKnownTopic(const std::string& ATarget);

    void EnsureTalk();
    void FreeTalk();
    double TalkTermWeight(const std::string& ATerm, double AStopWeight) const;
    // AInQuestion: by talk term number (FTalkTermIds), whether the question has the term;
    // AStop: 0 for the stop weight 0.3, 1 for 0.6; AQuestionWeight: TalkQuestionWeight of
    // the same question and AStop (the same for every entry, so it is summed once per
    // question).
    double TalkSimilarity(const std::vector<char>& AInQuestion, size_t AEntry, int AStop, double AQuestionWeight) const;
    double TalkQuestionWeight(const std::vector<std::string>& AQuestion, int AStop) const;
    std::string TalkAnswer(const std::string& AQuestion, const std::string& P);
    std::string PickTalkAnswer(const TVelHelpTalk& AEntry);
    std::string TimeGreeting();
    bool PackIntent(const std::string& AKey, const std::string& AText);
    bool MatchesIntent(const std::string& AKey, const std::string& APattern, const std::string& P);
    bool ArithmeticOnly(const std::string& ARest);

    void EnsureDocModel();
    std::string DocText(TVelHelpText AId);

    IVelHelpProductRef FProduct;
    std::unique_ptr<TVelHelpChatPacks> FPacks;

    std::unique_ptr<velLearn::TvlAnswerEngine> FEngine;
    std::unique_ptr<std::vector<TVelHelpSection>> FSections;
    std::string FLang;
    std::unique_ptr<velLearn::TvlAnswerQuery> FHelpQuery;
    // The last text normalised by the help index, and its normal form.
    std::unique_ptr<std::pair<std::string, std::string>> FNormalized;

    std::unique_ptr<velLearn::TvlAnswerEngine> FTalk;
    std::unique_ptr<velLearn::TvlAnswerModel> FTalkModel;
    // One talk question's distinct terms (sorted) with their weights under the two stop
    // weights (0.3 for addressed questions, 0.6 otherwise) and the sums of those.
    struct TTalkQuestionTerms {
        std::vector<std::string> Terms;
        // The number of each term in FTalkTermIds.
        std::vector<int32_t> Ids;
        std::vector<double> Weight[2];
        double Sum[2] = {0, 0};
    };
    std::vector<std::vector<TTalkQuestionTerms>> FTalkTerms;
    std::map<std::string, int32_t> FTalkDf;
    std::unordered_map<std::string, int32_t> FTalkTermIds;
    std::unique_ptr<velLearn::TvlAnswerQuery> FTalkQuery;
    std::set<std::string> FTalkStop;
    std::set<std::string> FTalkBasic;
    std::string FTalkLang;
    std::string FLastTalk;
    std::string FLastTalkAnswer;
    std::vector<std::string> FTalkNext;
    bool FTalkSet = false;
    std::string FUserName;

    std::vector<std::string> FTurns;
    std::map<std::string, TVelHelpHit> FHits;
    std::map<std::string, std::string> FQuestions;
    std::set<std::string> FOffered;
    std::string FLastQuestion;
    std::vector<TVelHelpHit> FLastHits;
    int32_t FLastShown = 0;
    int32_t FMaxTurns = 40;
    std::string FLearnSource = "hilfe";
    TVelHelpRandomFunc FRandom;
    TVelHelpClockFunc FClock;

    std::unique_ptr<velLearn::TvlAnswerModel> FDocModel;
    std::vector<std::string> FDocKeys;
    std::string FDocLang;
};

}
