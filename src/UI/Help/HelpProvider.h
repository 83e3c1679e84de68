#pragma once

// The program's side of the offline help chat: the product that the help conversation
// asks for its language, name, version, chat packs, texts and learner, and the one shared
// conversation of the program. Main thread only.

#include "velHelp/Conversation.h"
#include "velHelp/HelpTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace Velmora::UI {

class TVelmoraHelpProduct : public velHelp::IVelHelpProduct {
public:
    // The current interface language; fails without a localisation catalogue.
    std::string LanguageTag() override;
    std::string ProductName() override;
    std::string ProductVersion() override;
    // No help topics are compiled in yet, so the conversation has no sections.
    std::vector<velHelp::TVelHelpSection> Sections() override;
    // The trimmed, lower-cased tag: "de…" the German pack, "en…" the English one, else empty.
    std::string ChatPackBytes(const std::string& ALanguageTag) override;
    std::string TopicTitle(const std::string& ATopicId) override;
    std::vector<velHelp::TVelHelpCommand> Commands() override;
    std::vector<std::string> Texts(velHelp::TVelHelpText AId) override;
    velLearn::IvlLearnerRef Learner() override;
};

// The built-in pack texts (UTF-8 JSON).
std::string GermanChatPackText();
std::string EnglishChatPackText();

// The chat page's style sheet.
std::string HelpChatCss();

// Opens a link the chat hands out; empty puts back the system's opener.
using TVelmoraHelpLinkOpener = std::function<void(const std::string& AUrl)>;
void SetHelpLinkOpener(TVelmoraHelpLinkOpener AOpener);

// The shared conversation, created on the first call.
velHelp::TVelHelpConversation& VelmoraHelpConversation();
bool HelpConversationExists();
// Frees the shared conversation (if any) and releases the help learner.
void FreeHelpConversation();

}
