#pragma once

// The main window's side of the QuickStep and category commands: the mail frame as they
// see it and their prompts over the window.

#include "UI/Shell/MessageTagCommands.h"

namespace Velmora::UI {

class TVelmoraFrame;

class TVelMailFrameTagView : public IVelMessageTagView {
public:
    explicit TVelMailFrameTagView(TVelmoraFrame* AFrame)
        : FFrame(AFrame)
    {
    }
    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) const override;
    void MarkMessageReadImmediately(const Core::TEntityId& AMessageId) override;
    void RefreshMessageList() override;
    void Refresh() override;

private:
    TVelmoraFrame* FFrame;
};

// The choice, question and text boxes; a test answers through the hooks instead.
class TVelWindowTagPrompts : public IVelMessageTagPrompts {
public:
    bool Choice(const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>& AValues,
        std::string& AValue) override;
    bool Confirm(const std::string& ATitle, const std::string& AQuestion) override;
    bool Text(const std::string& ATitle, const std::string& APrompt, std::string& AValue) override;

    std::function<bool(const std::string&, std::string&)> ChoiceHook;
    std::function<bool(const std::string&)> ConfirmHook;
    std::function<bool(const std::string&, std::string&)> TextHook;
};

}
