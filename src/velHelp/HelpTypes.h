#pragma once

// Text helpers of the help component for text taken from chat packs and questions.

#include <string>
#include <string_view>

namespace velHelp {

// "&" first, then "<", ">" and the double quote become entities; nothing else changes.
std::string HelpEscapeHtml(std::string_view AText);
// "&quot;", "&lt;" and "&gt;" back to their characters, "&amp;" last.
std::string HelpUnescapeHtml(std::string_view AText);

}

// The records and the product interface that the help conversation works with.

#include "velLearn/AnswerEngine.h"
#include "velLearn/LearnTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velHelp {

struct TVelHelpSection {
    std::string Key;
    std::string TopicId;
    std::string Link;
    std::string TopicTitle;
    std::string SectionTitle;
    std::string BodyHtml;
    std::string Questions; // every question followed by ";"
    velLearn::TvlAnswerKind Kind = velLearn::TvlAnswerKind::akHowTo;
    std::vector<std::string> Require;
};

struct TVelHelpHit {
    std::string Key;
    std::string Topic;
    std::string Link;
    std::string TopicTitle;
    std::string Title;
    std::string Html;
    double Score = 0;
    std::string Command;
    std::string CommandName;
    bool Unsure = false;
    std::string UnknownWords;
};

struct TVelHelpCommand {
    std::string Id;
    std::string Name;
};

struct TVelHelpFact {
    std::string Key;
    std::string Name;
    std::string Value;
};

enum TVelHelpText : int32_t {
    vtGreetNight, vtGreetMorning, vtGreetDay, vtGreetEvening, vtHowCanIHelp, vtWhatToDo, vtGreetHi, vtGreetIntro,
    vtGreetMoin, vtGreetNice, vtGreetExamples, vtContextHint, vtOpenManual, vtNameReply, vtNameKnown, vtNameUnknown,
    vtOffline, vtTime, vtDate, vtDivZero, vtCalc, vtThanks, vtBye, vtInsulted, vtSorry, vtLaugh, vtOkay,
    vtChapterOpened, vtNoMore, vtMaybeThis, vtHelped, vtNoMoreSuggestions, vtAskAlso, vtNotFound, vtFollowUpHint,
    vtNotUnderstood, vtUnsure, vtRunCommand, vtMoreInHelp, vtWholeChapter, vtRather, vtLearned, vtKnowledgeTitle,
    vtSource, vtAskButton, vtInputPrompt, vtDocFact, vtDocMissing, vtDocSummary, vtDocAllOk, vtDocWarnings
};

// The identifier as the enumeration spells it ("vtGreetNight"); empty outside the range.
std::string HelpTextName(TVelHelpText AId);

class IVelHelpProduct {
public:
    virtual ~IVelHelpProduct() = default;
    virtual std::string LanguageTag() = 0;
    virtual std::string ProductName() = 0;
    virtual std::string ProductVersion() = 0;
    virtual std::vector<TVelHelpSection> Sections() = 0;
    // UTF-8 JSON of the chat pack for the tag; empty when there is none.
    virtual std::string ChatPackBytes(const std::string& ALanguageTag) = 0;
    // Empty for an unknown topic.
    virtual std::string TopicTitle(const std::string& ATopicId) = 0;
    virtual std::vector<TVelHelpCommand> Commands() = 0;
    // The variants of one text; empty when the product has none.
    virtual std::vector<std::string> Texts(TVelHelpText AId) = 0;
    virtual velLearn::IvlLearnerRef Learner() = 0;
};
using IVelHelpProductRef = std::shared_ptr<IVelHelpProduct>;

// Local wall-clock time as the conversation reads it.
struct TVelHelpDateTime {
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

using TVelHelpOpenTopicEvent = std::function<void(const std::string& ATopicId)>;
using TVelHelpExecuteCommandEvent = std::function<void(const std::string& ACommandId)>;
using TVelHelpOpenUrlEvent = std::function<void(const std::string& AUrl)>;
using TVelHelpFactsEvent = std::function<std::vector<TVelHelpFact>()>;
using TVelHelpSpecialAnswerEvent = std::function<bool(const std::string& AQuestion, std::string& AHtml)>;
using TVelHelpRandomFunc = std::function<int32_t(int32_t ARange)>;
using TVelHelpClockFunc = std::function<TVelHelpDateTime()>;

}
