/*
 * Runs a help chat behind a view interface: questions and links go to the conversation, and the
 * page is then rendered anew from all its turns. Each render starts a run of timer ticks that
 * holds the page at its end until its height settles. Prepare sets the topic that Open greets
 * with, so it belongs before Open. Without a conversation nothing is rendered.
 */
#include "UI/Help/HelpChatPresenter.h"

#include "Core/Utf8.h"
#include "velHelp/ChatRenderer.h"
#include "velHelp/Conversation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Velmora::UI {

std::string HelpTopicForModuleIndex(int32_t AModule)
{
    // Index 3 gives "tasks"; -1 and 5 give "start". The 5 in the check is the table's length and
    // has to change with it.
    static const char* const topics[] = {"mail", "calendar", "contacts", "tasks", "notes"};
    if (AModule < 0 || AModule >= 5)
        return "start";
    return topics[AModule];
}

TVelHelpChatPresenter::TVelHelpChatPresenter(
    IVelHelpChatView& AView, velHelp::TVelHelpConversation* AConversation, std::string ACss)
    : FView(AView), FConversation(AConversation), FCss(std::move(ACss))
{
}

void TVelHelpChatPresenter::Prepare(const std::string& AContextTopic)
{
    FContextTopic = Core::TrimCopy(AContextTopic);
    if (FContextTopic.empty())
        FContextTopic = "start";
}

void TVelHelpChatPresenter::Open()
{
    if (!FConversation)
        return;
    FConversation->Greet(FContextTopic);
    Render();
}

void TVelHelpChatPresenter::AskButtonClick()
{
    std::string question = Core::TrimCopy(FView.InputText());
    if (question.empty())
        return;
    FView.SetInputText({});
    AskQuestion(question);
}

void TVelHelpChatPresenter::AskQuestion(const std::string& AQuestion)
{
    if (!FConversation)
        return;
    FConversation->Submit(AQuestion);
    Render();
}

void TVelHelpChatPresenter::LinkActivated(const std::string& AHref)
{
    // A link the conversation does not handle leaves the page and its scroll position alone.
    if (FConversation && FConversation->HandleLink(AHref))
        Render();
}

void TVelHelpChatPresenter::Render()
{
    if (!FConversation)
        return;
    FView.LoadPage(velHelp::RenderChatPage({}, FCss, FConversation->Turns()));
    ++FRenderCount;
    FScrollTicks = 0;
    FScrollStable = 0;
    // No real height is -1, so the first tick counts as a change even at height 0.
    FScrollHeight = -1;
    ScrollToEnd();
    FView.StartScrollTimer();
}

void TVelHelpChatPresenter::ResetChat()
{
    if (FConversation)
        FConversation->Reset();
    FView.SetInputText({});
    FView.StopScrollTimer();
}

void TVelHelpChatPresenter::ScrollToEnd()
{
    double content = 0, view = 0, position = 0;
    // Content shorter than the window would give a negative position, hence the lower bound of 0.
    if (FView.ScrollGeometry(content, view, position))
        FView.SetScrollPosition(std::max(0.0, content - view));
}

// Stops once at least 50 ticks have passed and the last 12 brought no change of half a unit or
// more. If the height last changes at tick 45, the timer stops at tick 57; if it never settles, at
// tick 151.
void TVelHelpChatPresenter::ScrollTimerTick()
{
    ++FScrollTicks;
    ScrollToEnd();
    double content = 0, view = 0, position = 0;
    FView.ScrollGeometry(content, view, position);
    if (std::fabs(content - FScrollHeight) >= 0.5)
        FScrollStable = 0;
    else
        ++FScrollStable;
    FScrollHeight = content;
    if ((FScrollTicks >= 50 && FScrollStable >= 12) || FScrollTicks > 150)
        FView.StopScrollTimer();
}

bool TVelHelpChatPresenter::AtEnd() const
{
    double content = 0, view = 0, position = 0;
    if (!FView.ScrollGeometry(content, view, position))
        return false;
    // With content 1000 and window 400, positions from 596 count as the end. Content exceeding the
    // window by 20 or less gives false.
    return content > view + 20 && position > 0 && position + view >= content - 4;
}

std::string TVelHelpChatPresenter::ScrollInfo() const
{
    double content = 0, view = 0, position = 0;
    if (!FView.ScrollGeometry(content, view, position))
        return "kein Verlauf";
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "Inhalt %.0f, Fenster %.0f, Position %.0f, Ticks %d", content, view, position,
        static_cast<int>(FScrollTicks));
    return buffer;
}

}
