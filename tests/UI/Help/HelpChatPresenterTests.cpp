/*
 * Drives the help chat's presenter with a real conversation and the built-in chat packs, while the
 * view is a fake that keeps pages and scroll numbers in fields. A question goes from the presenter
 * into the conversation, which adds a turn, and the presenter then loads a page into the view and
 * starts the scroll timer. That timer is a mere flag here, so ticks happen when a test calls
 * ScrollTimerTick. The later tests look past the view at the conversation itself: which talk entry
 * answered, and whether a recorded chat still gives the same links, words and scores.
 */
#include "UI/Help/HelpChatPresenter.h"
#include "UI/Help/HelpProvider.h"
#include "velHelp/ChatPack.h"
#include "velHelp/Conversation.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    // The tag decides the language of the answers, so the tests do not depend on the language the
    // program is set to.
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
    // Without a viewport it returns false and leaves the three outputs untouched, so a caller must
    // look at the result before using them.
    bool ScrollGeometry(double& AContent, double& AView, double& APosition) const override
    {
        if (!HasViewport)
            return false;
        AContent = Content;
        AView = View;
        APosition = Position;
        return true;
    }
    // The page grows after the position is stored, so a jump to the bottom is at once Growth
    // pixels short again, like a page that is still being laid out. The position is stored as
    // given, without clamping.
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
    // With these numbers the bottom is at 1000 - 300 = 700. Growth 0 is a page that keeps its
    // height.
    double Content = 1000, View = 300, Position = 0, Growth = 0;
    bool TimerRunning = false;
};

// The order of the members matters: Presenter is given View and the address of Conversation, so
// both must be built before it and destroyed after it.
struct ChatPresenterRig {
    explicit ChatPresenterRig(const char* ATag = "de")
        : Conversation(std::make_shared<ChatPresenterProduct>(ATag)), Presenter(View, &Conversation, UI::HelpChatCss())
    {
        // A constant pick makes answers that are drawn from several wordings come out the same in
        // each run.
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
    // A question that was accepted empties the input and goes in trimmed; the blank one before it
    // added neither a page nor a turn.
    EXPECT_EQ(rig.View.Input, "");
    ASSERT_EQ(rig.View.Pages.size(), 1u);
    EXPECT_NE(rig.View.Pages.back().find("Wie heißt du?"), std::string::npos);
    EXPECT_NE(rig.View.Pages.back().find("sprigAI"), std::string::npos);
    // No tick has run yet: asking alone starts the timer, and the chat already counts as being at
    // its end.
    EXPECT_TRUE(rig.View.TimerRunning);
    EXPECT_TRUE(rig.Presenter.AtEnd());
}

TEST(HelpChatPresenter, SmallTalkComesFromTheBuiltInPacks)
{
    const struct {
        const char* Tag;
        // Asked one after another in the same chat, and the last answer alone is checked. "Noch
        // einer" needs the joke before it, as it says nothing about what there should be another
        // of.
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
    // A blank topic falls back to "start"; further down " mail " is trimmed to "mail".
    rig.Presenter.Prepare("   ");
    EXPECT_EQ(rig.Presenter.ContextTopic(), "start");
    rig.Presenter.Open();
    // The second call loads the page again but adds no greeting, hence one turn and two pages.
    rig.Presenter.Open();
    EXPECT_EQ(rig.Conversation.Turns().size(), 1u);
    EXPECT_EQ(rig.View.Pages.size(), 2u);
    rig.View.Input = "halb getippt";
    // Reset drops the turns, the half-typed input and the running timer. It also makes the next
    // Open greet again, which the single turn at the end shows.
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
    // A still page is let go after 50 ticks. One that grows by 10 pixels at each scroll keeps the
    // timer going until the upper limit at tick 151.
    const struct {
        double Growth;
        int32_t Ticks;
    } cases[] = {{0, 50}, {10, 151}};
    for (const auto& c : cases) {
        ChatPresenterRig rig;
        rig.Presenter.AskQuestion("Test");
        // Set after the question, so the page starts the ticks at its initial height of 1000.
        rig.View.Growth = c.Growth;
        int32_t ticks = 0;
        // The bound of 1000 turns a timer that does not stop into a failed comparison instead of
        // an endless loop.
        while (rig.View.TimerRunning && ticks < 1000) {
            rig.Presenter.ScrollTimerTick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.Ticks) << c.Growth;
        // Growth is taken off because the page grew once more after the last jump. For example, a
        // jump at height 1000 stores 700 and leaves the height at 1010; 1010 - 10 - 300 is 700
        // again.
        EXPECT_EQ(rig.View.Position, rig.View.Content - rig.View.Growth - rig.View.View);
    }
}

TEST(HelpChatPresenter, WithoutViewportThereIsNoScrollInfo)
{
    ChatPresenterRig rig;
    rig.View.HasViewport = false;
    rig.Presenter.AskQuestion("Test");
    // The question was asked all the same, but without geometry there is a fixed text instead of
    // numbers, and the chat does not count as being at its end.
    EXPECT_EQ(rig.Presenter.ScrollInfo(), "kein Verlauf");
    EXPECT_FALSE(rig.Presenter.AtEnd());
}

TEST(HelpChatPresenter, HelpModulesHaveTheirTopics)
{
    // Both arrays are read by the same index, so a new module needs an entry in each and a higher
    // loop bound. The indexes 5 and -1 both lead to "start".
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
        // Comparing with a std::string compares the characters; two plain literals would be
        // compared by address.
        const std::string bytes = tag == std::string("de") ? UI::GermanChatPackText() : UI::EnglishChatPackText();
        auto pack = velHelp::TVelHelpChatPack::Parse(bytes, tag);
        // With an empty pack the loops below would check nothing and the test would pass.
        ASSERT_FALSE(pack->Talk.empty()) << tag;
        // The pointers refer to elements of pack->Talk, so the pack must stay alive and its list
        // unchanged while the map is used.
        std::map<std::string, const velHelp::TVelHelpTalk*> byId;
        for (const auto& entry : pack->Talk)
            byId[entry.Id] = &entry;
        for (const auto& entry : pack->Talk) {
            ChatPresenterRig rig(tag);
            if (!entry.After.empty()) {
                // Checked before the lookup, because operator[] would add a null pointer for an
                // unknown id and the next step would follow it.
                ASSERT_EQ(byId.count(entry.After), 1u) << entry.Id;
                const velHelp::TVelHelpTalk* before = byId[entry.After];
                // The entry before may itself be a follow-up, so its own predecessor is asked
                // first. The chain is followed back two steps at most.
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

namespace {

// What the last turn answers: the talk entry it took ("-" for none), the targets of its
// links in order (the hits offered, the chapter, the suggestions) and the words it did not
// understand; then the keys and scores of the help search for the same question alone.
std::string ChatAnswerSignature(velHelp::TVelHelpConversation& AConversation, const std::string& AQuestion)
{
    // Needs at least one turn, which the caller asserts. The reference is read before Ask is
    // called further down and not afterwards.
    const std::string& turn = AConversation.Turns().back();
    std::string out = AConversation.TalkTopic().empty() ? "-" : AConversation.TalkTopic();
    for (size_t at = turn.find("href=\""); at != std::string::npos; at = turn.find("href=\"", at)) {
        // Skips the six characters of href=" so that the target begins here; it ends before the
        // next quote. A link to hilfe:start adds " hilfe:start".
        at += 6;
        const size_t end = turn.find('"', at);
        out += " " + turn.substr(at, end - at);
    }
    // The unknown words stand in German quotation marks in both languages. Each mark takes three
    // bytes in UTF-8, so end + 3 keeps the closing one; „regel“ is copied as 3 + 5 + 3 = 11 bytes.
    // An opening mark without a closing one ends the search.
    for (size_t at = turn.find("\u201E"); at != std::string::npos; at = turn.find("\u201E", at)) {
        const size_t end = turn.find("\u201C", at);
        if (end == std::string::npos)
            break;
        out += " " + turn.substr(at, end + 3 - at);
        at = end;
    }
    out += " |";
    char score[32];
    // Searches for the question by itself, up to five hits. The part before the bar may differ
    // because the turn also draws on the chat: after the account question "und bei Kontakten?"
    // offers accounts#0 first, while the search alone puts contacts#0 on top.
    for (const velHelp::TVelHelpHit& hit : AConversation.Ask(AQuestion, 5)) {
        // Four decimals keep tiny rounding differences out of the comparison. A hit marked Unsure
        // gets a question mark, as in synchronization#1=1.0000?.
        std::snprintf(score, sizeof score, "%.4f", hit.Score);
        out += " " + hit.Key + "=" + score + (hit.Unsure ? "?" : "");
    }
    return out;
}

// The answers of a fixed conversation in each language: help questions, follow-ups,
// "more" and "other", misspelt and unknown words, definitions, small talk, names and
// arithmetic, one after another in one chat. A change of the help pages or packs changes
// them; the message gives the new line.
TEST(HelpChatPresenter, AnswersOfAConversationStayTheSame)
{
    // The order of the questions is part of the expectation, since follow-ups use what was offered
    // before. "und bei Kontakten?" offers accounts#0 with contacts#0 and accounts#2 as
    // alternatives; the first "nein" then gives contacts#0 and the second accounts#2. Inserting or
    // moving a question can therefore change the answers after it.
    const struct {
        const char* Tag;
        std::vector<std::pair<const char*, const char*>> Turns;
    } cases[] = {
        {"de",
            {
                {"Wie kann ich einen Anhang mit der Signatur bearbeiten?",
                    "- hilfe:start |"},
                {"Wie lege ich ein neues Konto an?",
                    "- ok:accounts#0 hilfe:accounts alt:accounts#2 alt:contacts#0 | accounts#0=1.0000 accounts#2=0.6263 contacts#0=0.4044 imap#2=0.3864 provider-limits#0=0.3605"},
                {"und bei Kontakten?",
                    "- ok:accounts#0 hilfe:accounts alt:contacts#0 alt:accounts#2 | contacts#0=1.0000 exchange#0=0.4146 microsoft365#1=0.3859 exchange#2=0.3635 imap#2=0.3583"},
                {"mehr",
                    "- „Konten einrichten“ |"},
                {"nein",
                    "- ok:contacts#0 |"},
                {"nein",
                    "- ok:accounts#2 |"},
                {"Was ist eine Signatur?",
                    "- hilfe:start |"},
                {"Wie ändere ich die Schriftgröße?",
                    "- ok:calendar#0 hilfe:calendar alt:provider-limits#0 „schriftgroess“ | calendar#0=1.0000 provider-limits#0=0.9182"},
                {"Wie verschlüsle ich eine Nachrcht?",
                    "- ok:mail#0 hilfe:mail alt:mail#1 alt:notes#0 „verschluesl“ | mail#0=1.0000 mail#1=0.3520 notes#0=0.2775 contacts#0=0.2390 imap#1=0.2087"},
                {"Regel fur Spam ordner",
                    "- ok:synchronization#1 hilfe:synchronization alt:imap#1 alt:mail#0 „regel“ „fur“ „spam“ | synchronization#1=1.0000? imap#1=0.7623 mail#0=0.6160"},
                {"Hallo",
                    "- |"},
                {"Wie geht es dir?",
                    "wiegehts |"},
                {"Was ist 12 * 7?",
                    "- |"},
                {"Danke",
                    "- |"},
                {"Xylophonkalibrierung im Quantenfluss",
                    "- hilfe:start |"},
                {"Termin verschieben",
                    "- ok:calendar#0 hilfe:calendar alt:contacts#0 alt:exchange#2 „verschieb“ | calendar#0=1.0000 contacts#0=0.1097 exchange#2=0.0740 microsoft365#1=0.0602 imap#2=0.0559"},
                {"und wie lösche ich ihn?",
                    "- ok:calendar#0 hilfe:calendar alt:contacts#0 alt:mail#1 „verschieb“ | contacts#0=1.0000 mail#1=0.8851 shortcuts#0=0.7404"},
                {"Kalender freigeben",
                    "- ok:calendar#0 hilfe:calendar alt:exchange#2 alt:contacts#0 „freigeb“ | calendar#0=1.0000 exchange#2=0.1187 contacts#0=0.1056 microsoft365#1=0.0967 imap#2=0.0898"},
                {"Drucken",
                    "- help:accounts help:shortcuts ok:start#1 hilfe:start | start#1=1.0000"},
                {"wie exportiere ich einen Ordner als CSV",
                    "- ok:synchronization#1 hilfe:synchronization alt:notes#0 alt:imap#1 „exportier“ „csv“ | synchronization#1=1.0000 notes#0=0.8902 imap#1=0.7623 provider-limits#0=0.6899 mail#0=0.6160"},
                {"ich heiße anna",
                    "- |"},
                {"wie heiße ich",
                    "- |"},
                {"Erzähl einen Witz",
                    "witz frage:Noch einer |"},
                {"Noch einer",
                    "witz-noch frage:Noch einer |"},
                {"Was kannst du?",
                    "kann frage:Was kannst du nicht? |"},
                {"Abwesenheitsnotiz einrichten",
                    "- ok:accounts#0 hilfe:accounts alt:accounts#2 alt:start#1 „abwesenheitsnotiz“ | accounts#0=1.0000 accounts#2=0.6801 start#1=0.2691"},
                {"E-Mail Konto IMAP Server Einstellungen",
                    "- ok:imap#0 hilfe:imap alt:imap#2 alt:accounts#0 „einstell“ | imap#0=1.0000 imap#2=0.7407 accounts#0=0.6834 mail#0=0.6340 imap#1=0.5233"},
            }},
        {"en",
            {
                {"How do I add an account?",
                    "- ok:privacy#0 hilfe:privacy „add“ | privacy#0=1.0000"},
                {"what about contacts",
                    "- ok:privacy#0 hilfe:privacy „about“ „add“ |"},
                {"more",
                    "- „Datenschutz der Hilfe“ |"},
                {"something else",
                    "- hilfe:start |"},
                {"What is an IMAP server?",
                    "- ok:imap#0 hilfe:imap alt:imap#2 alt:imap#1 | imap#0=1.0000 imap#2=0.4231 imap#1=0.3908 start#1=0.1148 accounts#0=0.1124"},
                {"How do I change the font size?",
                    "- hilfe:start |"},
                {"How do I encrypt a mesage?",
                    "- ok:mail#0 hilfe:mail alt:notes#0 alt:mail#1 „encrypt“ | mail#0=1.0000 notes#0=0.7257 mail#1=0.2790 microsoft365#1=0.1614 exchange#2=0.1523"},
                {"How are you?",
                    "howareyou |"},
                {"I am good",
                    "iamgood |"},
                {"What is 3 + 4?",
                    "- |"},
                {"thanks",
                    "- |"},
                {"Xylophone calibration quantum flux",
                    "- hilfe:start |"},
                {"Print a calendar",
                    "- hilfe:start |"},
                {"my name is Ben",
                    "- |"},
                {"Tell me a joke",
                    "joke frage:Another one |"},
            }},
    };
    for (const auto& c : cases) {
        // One rig per language, kept for the whole list, so the context builds up within a
        // language and does not carry over to the next.
        ChatPresenterRig rig(c.Tag);
        for (const auto& [question, expected] : c.Turns) {
            rig.Presenter.AskQuestion(question);
            ASSERT_FALSE(rig.Conversation.Turns().empty());
            // EXPECT lets the chat go on after a difference, so one run reports the changed
            // answers together; the ASSERT before it has to stop, as there would be no last turn
            // to read.
            EXPECT_EQ(ChatAnswerSignature(rig.Conversation, question), expected) << c.Tag << ": " << question;
        }
    }
}

}
