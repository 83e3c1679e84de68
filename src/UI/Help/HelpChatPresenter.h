#pragma once

// The logic of the help chat window without the window: asking, the transcript page,
// link handling, greeting per opening and the pinning of the view to the end while the
// page settles. The view reports its scroll geometry and loads the pages it is given.

#include <cstdint>
#include <functional>
#include <string>

namespace velHelp {
class TVelHelpConversation;
}

namespace Velmora::UI {

// The help topic of a main-window module: "mail", "calendar", "contacts", "tasks",
// "notes"; "start" for anything else.
std::string HelpTopicForModuleIndex(int32_t AModule);

class IVelHelpChatView {
public:
    virtual ~IVelHelpChatView() = default;
    virtual void LoadPage(const std::string& AHtml) = 0;
    virtual std::string InputText() const = 0;
    virtual void SetInputText(const std::string& AText) = 0;
    // Scroll geometry; false without a viewport.
    virtual bool ScrollGeometry(double& AContentHeight, double& AViewHeight, double& APosition) const = 0;
    virtual void SetScrollPosition(double APosition) = 0;
    virtual void StartScrollTimer() = 0;
    virtual void StopScrollTimer() = 0;
};

class TVelHelpChatPresenter {
public:
    TVelHelpChatPresenter(IVelHelpChatView& AView, velHelp::TVelHelpConversation* AConversation, std::string ACss);

    // The trimmed context topic, "start" when blank.
    void Prepare(const std::string& AContextTopic);
    const std::string& ContextTopic() const { return FContextTopic; }
    // Greets an empty transcript and draws it.
    void Open();
    // Enter or the ask button: a blank input does nothing.
    void AskButtonClick();
    void AskQuestion(const std::string& AQuestion);
    void LinkActivated(const std::string& AHref);
    void Render();
    void ResetChat();
    // One tick of the scroll timer.
    void ScrollTimerTick();
    bool AtEnd() const;
    std::string ScrollInfo() const;
    int32_t ScrollTicks() const { return FScrollTicks; }
    int32_t RenderCount() const { return FRenderCount; }

private:
    void ScrollToEnd();

    IVelHelpChatView& FView;
    velHelp::TVelHelpConversation* FConversation;
    std::string FCss;
    std::string FContextTopic = "start";
    int32_t FScrollTicks = 0;
    int32_t FScrollStable = 0;
    double FScrollHeight = -1;
    int32_t FRenderCount = 0;
};

}
