/*
 * Provides the host side of a conversation in memory, so tests can steer it by editing public
 * fields. ConvFakeProduct answers the calls of the conversation from its maps and lists, its
 * learner only records what it is taught, and ConvMake joins a product to a conversation with
 * fixed chance and time. A test fills the product first and can go on changing it afterwards,
 * since both share ownership.
 */
#pragma once

// A help product of the tests: sections, one variant per text (the identifier in brackets,
// "%s" where the text takes an argument), chat packs by language, commands, and a learner
// that records its lessons.

#include "velHelp/Conversation.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velHelpTests {

// One recorded call of Learn, with its arguments in their order.
struct ConvLesson {
    std::vector<velLearn::TvlFeature> Features;
    std::string ClassName;
    double Weight = 0;
    std::string Source;
};

// Reports that it isn't ready and predicts nothing. A test that needs predictions derives from it
// and overrides both Ready and Predict.
class ConvFakeLearner : public velLearn::IvlLearner {
public:
    velLearn::TvlPrediction Predict(const std::vector<velLearn::TvlFeature>&) override { return {}; }
    void Learn(const std::vector<velLearn::TvlFeature>& AFeatures, const std::string& AClassName, double AWeight,
        const std::string& ASource) override
    {
        Lessons.push_back({AFeatures, AClassName, AWeight, ASource});
    }
    std::vector<velLearn::TvlContribution> Explain(const std::vector<velLearn::TvlFeature>&, const std::string&) override
    {
        return {};
    }
    std::vector<std::string> ClassNames() override { return {}; }
    bool Ready() override { return false; }

    std::vector<ConvLesson> Lessons;
};

class ConvFakeProduct : public velHelp::IVelHelpProduct {
public:
    ConvFakeProduct()
    {
        using namespace velHelp;
        // Walks the enum values as integers, so the ids from vtGreetNight to vtDocWarnings must
        // stay contiguous. The loops after it overwrite or erase some of these entries and
        // therefore have to run later.
        for (int32_t id = vtGreetNight; id <= vtDocWarnings; ++id)
            TextMap[id] = {"[" + HelpTextName(static_cast<TVelHelpText>(id)) + "]"};
        for (TVelHelpText id : {vtChapterOpened, vtNotUnderstood, vtRunCommand, vtNameReply, vtNameKnown, vtTime,
                 vtDate, vtCalc})
            TextMap[id] = {"[" + HelpTextName(id) + " %s]"};
        TextMap[vtSource] = {"Quelle:"};
        // Without entries Texts returns an empty list for these ids, and the conversation falls
        // back to its built-in document texts, which the document tests compare word for word.
        for (TVelHelpText id : {vtDocFact, vtDocMissing, vtDocSummary, vtDocAllOk, vtDocWarnings})
            TextMap.erase(id);
    }

    std::string LanguageTag() override { return Tag; }
    std::string ProductName() override { return "Velmora"; }
    std::string ProductVersion() override { return "1.2"; }
    std::vector<velHelp::TVelHelpSection> Sections() override
    {
        // Counts how often the sections are fetched, which shows a test when the index was
        // rebuilt.
        ++SectionCalls;
        return SectionList;
    }
    std::string ChatPackBytes(const std::string& ALanguageTag) override
    {
        const auto pack = Packs.find(ALanguageTag);
        return pack == Packs.end() ? std::string() : pack->second;
    }
    std::string TopicTitle(const std::string& ATopicId) override
    {
        const auto title = Topics.find(ATopicId);
        return title == Topics.end() ? std::string() : title->second;
    }
    std::vector<velHelp::TVelHelpCommand> Commands() override { return CommandList; }
    std::vector<std::string> Texts(velHelp::TVelHelpText AId) override
    {
        const auto text = TextMap.find(AId);
        return text == TextMap.end() ? std::vector<std::string>() : text->second;
    }
    velLearn::IvlLearnerRef Learner() override { return LearnerRef; }

    // Splits a page and adds its sections.
    void AddPage(const std::string& ATopicId, const std::string& ATitle, const std::string& AHtml)
    {
        Topics[ATopicId] = ATitle;
        // The sections can be moved because the split result is used only for this loop. Calling
        // AddPage again appends, and a repeated topic id replaces the title but keeps the earlier
        // sections.
        for (velHelp::TVelHelpSection& section : velHelp::TVelHelpConversation::SplitPage(ATopicId, ATitle, AHtml))
            SectionList.push_back(std::move(section));
    }

    std::string Tag = "de";
    std::vector<velHelp::TVelHelpSection> SectionList;
    std::map<std::string, std::string> Packs;
    std::map<std::string, std::string> Topics;
    std::vector<velHelp::TVelHelpCommand> CommandList;
    std::map<int32_t, std::vector<std::string>> TextMap;
    // Must stay declared before LearnerRef, which is initialised from it. Replacing LearnerRef
    // leaves this recorder alive but no longer handed out.
    std::shared_ptr<ConvFakeLearner> Lessons = std::make_shared<ConvFakeLearner>();
    velLearn::IvlLearnerRef LearnerRef = Lessons;
    int SectionCalls = 0;
};

// A conversation with a fixed random source (always the first variant) and clock.
inline std::unique_ptr<velHelp::TVelHelpConversation> ConvMake(
    std::shared_ptr<ConvFakeProduct> AProduct, int32_t AHour = 14, int32_t AMinute = 5)
{
    auto conversation = std::make_unique<velHelp::TVelHelpConversation>(std::move(AProduct));
    // Zero picks the first variant, so a test expects the first text of a list unless the
    // conversation avoids a repeat.
    conversation->SetRandomFunc([](int32_t) { return 0; });
    conversation->SetClockFunc([AHour, AMinute]() { return velHelp::TVelHelpDateTime {2025, 6, 1, AHour, AMinute, 0}; });
    return conversation;
}

}
