#pragma once

// The pieces of the help chat's transcript, plain HTML strings: the question bubble,
// answer text as paragraphs and bullet lists, chat links, the separation of adjacent
// links and the page around the turns. CSS classes: "chat-q" (question div), "chat-a"
// (answer div), "chat-meta" (action line div), "chat-hint" (secondary p), "chat-source"
// (source p), "chat-more" (follow-up questions div).

#include <string>
#include <string_view>
#include <vector>

namespace velHelp {

std::string RenderChatQuestion(std::string_view AText);
// Lines (line feeds or a literal backslash-n) become paragraphs; lines starting with "•"
// become items of one list, which an empty line does not close.
std::string RenderChatText(std::string_view AText);
std::string RenderChatLink(std::string_view AScheme, std::string_view ATarget, std::string_view ACaption);
// " · " between links that follow each other directly.
std::string SeparateChatLinks(std::string_view AHtml);
std::string RenderChatPage(std::string_view AHead, std::string_view ACss, const std::vector<std::string>& ATurns);

}
