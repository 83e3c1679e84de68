/*
 * Builds the transcript's HTML by joining strings. Plain text passes through HelpEscapeHtml on its
 * way in, while SeparateChatLinks and RenderChatPage work on finished HTML and insert it
 * unchanged.
 */
#include "velHelp/ChatRenderer.h"

#include "velHelp/HelpTypes.h"

namespace velHelp {

namespace {

const std::string_view kChatBullet = "\xE2\x80\xA2"; // U+2022

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count as
// blanks.
std::string_view ChatRendererTrimLeft(std::string_view AText)
{
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= ' ')
        AText.remove_prefix(1);
    return AText;
}

std::string_view ChatRendererTrim(std::string_view AText)
{
    AText = ChatRendererTrimLeft(AText);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= ' ')
        AText.remove_suffix(1);
    return AText;
}

// The search goes on behind the inserted text, so a replacement is not searched again. AFrom must
// not be empty, or the loop would not end.
void ChatRendererReplaceAll(std::string& AText, std::string_view AFrom, std::string_view ATo)
{
    size_t at = 0;
    while ((at = AText.find(AFrom, at)) != std::string::npos) {
        AText.replace(at, AFrom.size(), ATo);
        at += ATo.size();
    }
}

}

std::string RenderChatQuestion(std::string_view AText)
{
    return "<div class=\"chat-q\"><p>" + HelpEscapeHtml(AText) + "</p></div>";
}

std::string RenderChatText(std::string_view AText)
{
    std::string text(AText);
    ChatRendererReplaceAll(text, "\r\n", "\n");
    ChatRendererReplaceAll(text, "\\n", "\n");
    std::string out;
    bool inList = false;
    size_t start = 0;
    // The bound includes the size so that a last line without a line feed is read; start then
    // becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        // Skipped before the list test, so "• A", an empty line and "• B" give one list of two
        // items.
        if (ChatRendererTrim(line).empty())
            continue;
        const std::string_view left = ChatRendererTrimLeft(line);
        if (left.starts_with(kChatBullet)) {
            if (!inList)
                out += "<ul>";
            out += "<li>" + HelpEscapeHtml(ChatRendererTrim(left.substr(kChatBullet.size()))) + "</li>";
            inList = true;
        } else {
            if (inList)
                out += "</ul>";
            out += "<p>" + HelpEscapeHtml(ChatRendererTrim(line)) + "</p>";
            inList = false;
        }
    }
    if (inList)
        out += "</ul>";
    return out;
}

std::string RenderChatLink(std::string_view AScheme, std::string_view ATarget, std::string_view ACaption)
{
    std::string out = "<a href=\"";
    out += AScheme;
    out += ":" + HelpEscapeHtml(ATarget) + "\">" + HelpEscapeHtml(ACaption) + "</a>";
    return out;
}

// Matches the exact text that two joined RenderChatLink results have at their seam.
std::string SeparateChatLinks(std::string_view AHtml)
{
    std::string out(AHtml);
    ChatRendererReplaceAll(out, "</a><a href=", "</a> \xC2\xB7 <a href=");
    return out;
}

std::string RenderChatPage(std::string_view AHead, std::string_view ACss, const std::vector<std::string>& ATurns)
{
    std::string out = "<html><head>";
    out += AHead;
    out += "<style>";
    out += ACss;
    out += "</style></head><body>";
    for (const std::string& turn : ATurns)
        out += turn;
    out += "</body></html>";
    return out;
}

}
