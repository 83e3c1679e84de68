#include "UI/Help/HelpChatPresenter.h"
#include "UI/Help/HelpProvider.h"
#include "velHelp/ChatPack.h"
#include "velHelp/Conversation.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora;

namespace {

// The program's product in a fixed language and without a learner.
class ChatPresenterProduct : public UI::TVelmoraHelpProduct {
public:
    explicit ChatPresenterProduct(std::string ATag) : FTag(std::move(ATag)) {}
    std::string LanguageTag() override { return FTag; }
    velLearn::IvlLearnerRef Learner() override { return nullptr; }

private:
    std::string FTag;
};

// A view whose page grows by AGrowth pixels per scroll tick when asked.
class ChatPresenterView : public UI::IVelHelpChatView {
public:
    void LoadPage(const std::string& AHtml) override { Pages.push_back(AHtml); }
    std::string InputText() const override { return Input; }
    void SetInputText(const std::string& AText) override { Input = AText; }
    bool ScrollGeometry(double& AContent, double& AView, double& APosition) const override
    {
        if (!HasViewport)
            return false;
        AContent = Content;
        AView = View;
        APosition = Position;
        return true;
    }
    void SetScrollPosition(double APosition) override
    {
        Position = APosition;
        Content += Growth;
    }
    void StartScrollTimer() override { TimerRunning = true; }
    void StopScrollTimer() override { TimerRunning = false; }

    std::vector<std::string> Pages;
    std::string Input;
    bool HasViewport = true;
    double Content = 1000, View = 300, Position = 0, Growth = 0;
    bool TimerRunning = false;
};

struct ChatPresenterRig {
    explicit ChatPresenterRig(const char* ATag = "de")
        : Conversation(std::make_shared<ChatPresenterProduct>(ATag)), Presenter(View, &Conversation, UI::HelpChatCss())
    {
        Conversation.SetRandomFunc([](int32_t) { return 0; });
    }
    ChatPresenterView View;
    velHelp::TVelHelpConversation Conversation;
    UI::TVelHelpChatPresenter Presenter;
};

TEST(HelpChatPresenter, BlankInputDoesNothingAndAQuestionEndsAtTheEnd)
{
    ChatPresenterRig rig;
    rig.View.Input = "   ";
    rig.Presenter.AskButtonClick();
    EXPECT_TRUE(rig.View.Pages.empty());
    EXPECT_TRUE(rig.Conversation.Turns().empty());

    rig.View.Input = "  Wie heißt du?  ";
    rig.Presenter.AskButtonClick();
    EXPECT_EQ(rig.View.Input, "");
    ASSERT_EQ(rig.View.Pages.size(), 1u);
    EXPECT_NE(rig.View.Pages.back().find("Wie heißt du?"), std::string::npos);
    EXPECT_NE(rig.View.Pages.back().find("sprigAI"), std::string::npos);
    EXPECT_TRUE(rig.View.TimerRunning);
    EXPECT_TRUE(rig.Presenter.AtEnd());
}

TEST(HelpChatPresenter, SmallTalkComesFromTheBuiltInPacks)
{
    const struct {
        const char* Tag;
        std::vector<const char*> Questions;
        const char* Expected;
    } cases[] = {
        {"de", {"Erzähl einen Witz"}, "ungelöste Anhänge"},
        {"de", {"Erzähl einen Witz", "Noch einer"}, "nervöser Kalender"},
        {"de", {"Welche Version bist du?"}, "Ich bin in Velmora 1.0.0.0 eingebaut."},
        {"en", {"Tell me a joke"}, "unresolved attachments"},
        {"en", {"Tell me a joke", "Another one"}, "loses its dates"},
        {"en", {"How are you?", "I am good"}, "Glad to hear that"},
    };
    for (const auto& c : cases) {
        ChatPresenterRig rig(c.Tag);
        for (const char* question : c.Questions)
            rig.Presenter.AskQuestion(question);
        ASSERT_FALSE(rig.Conversation.Turns().empty());
        EXPECT_NE(rig.Conversation.Turns().back().find(c.Expected), std::string::npos)
            << c.Questions.back() << "\n" << rig.Conversation.Turns().back();
    }
}

TEST(HelpChatPresenter, OpeningGreetsOnceUntilTheChatIsReset)
{
    ChatPresenterRig rig;
    rig.Presenter.Prepare("   ");
    EXPECT_EQ(rig.Presenter.ContextTopic(), "start");
    rig.Presenter.Open();
    rig.Presenter.Open();
    EXPECT_EQ(rig.Conversation.Turns().size(), 1u);
    EXPECT_EQ(rig.View.Pages.size(), 2u);
    rig.View.Input = "halb getippt";
    rig.Presenter.ResetChat();
    EXPECT_TRUE(rig.Conversation.Turns().empty());
    EXPECT_EQ(rig.View.Input, "");
    EXPECT_FALSE(rig.View.TimerRunning);
    rig.Presenter.Prepare(" mail ");
    EXPECT_EQ(rig.Presenter.ContextTopic(), "mail");
    rig.Presenter.Open();
    EXPECT_EQ(rig.Conversation.Turns().size(), 1u);
}

TEST(HelpChatPresenter, PinningStopsOnAStillPageOrAfter151Ticks)
{
    const struct {
        double Growth;
        int32_t Ticks;
    } cases[] = {{0, 50}, {10, 151}};
    for (const auto& c : cases) {
        ChatPresenterRig rig;
        rig.Presenter.AskQuestion("Test");
        rig.View.Growth = c.Growth;
        int32_t ticks = 0;
        while (rig.View.TimerRunning && ticks < 1000) {
            rig.Presenter.ScrollTimerTick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.Ticks) << c.Growth;
        EXPECT_EQ(rig.View.Position, rig.View.Content - rig.View.Growth - rig.View.View);
    }
}

TEST(HelpChatPresenter, WithoutViewportThereIsNoScrollInfo)
{
    ChatPresenterRig rig;
    rig.View.HasViewport = false;
    rig.Presenter.AskQuestion("Test");
    EXPECT_EQ(rig.Presenter.ScrollInfo(), "kein Verlauf");
    EXPECT_FALSE(rig.Presenter.AtEnd());
}

TEST(HelpChatPresenter, HelpModulesHaveTheirTopics)
{
    const char* expected[] = {"mail", "calendar", "contacts", "tasks", "notes", "start", "start"};
    const int32_t modules[] = {0, 1, 2, 3, 4, 5, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(UI::HelpTopicForModuleIndex(modules[i]), expected[i]);
}

}

namespace {

// Every talk entry of both packs answers its own first question in a fresh chat; an entry
// that follows another is asked right after that one.
TEST(HelpChatPresenter, EveryTalkEntryAnswersItsFirstQuestion)
{
    for (const char* tag : {"de", "en"}) {
        const std::string bytes = tag == std::string("de") ? UI::GermanChatPackText() : UI::EnglishChatPackText();
        auto pack = velHelp::TVelHelpChatPack::Parse(bytes, tag);
        ASSERT_FALSE(pack->Talk.empty()) << tag;
        std::map<std::string, const velHelp::TVelHelpTalk*> byId;
        for (const auto& entry : pack->Talk)
            byId[entry.Id] = &entry;
        for (const auto& entry : pack->Talk) {
            ChatPresenterRig rig(tag);
            if (!entry.After.empty()) {
                ASSERT_EQ(byId.count(entry.After), 1u) << entry.Id;
                const velHelp::TVelHelpTalk* before = byId[entry.After];
                if (!before->After.empty())
                    rig.Presenter.AskQuestion(byId[before->After]->Questions.front());
                rig.Presenter.AskQuestion(before->Questions.front());
            }
            rig.Presenter.AskQuestion(entry.Questions.front());
            EXPECT_EQ(rig.Conversation.TalkTopic(), entry.Id) << tag << ": " << entry.Questions.front();
        }
    }
}

}
