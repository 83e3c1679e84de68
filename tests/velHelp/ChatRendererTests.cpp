/*
 * Checks the HTML that the chat renderer builds from plain text, questions, links and whole pages,
 * comparing complete strings so that a change in markup shows up here. Text and link parts are
 * escaped on the way in, whereas RenderChatPage inserts its head, style and turns as they are.
 */
#include "velHelp/ChatRenderer.h"

#include <gtest/gtest.h>

using namespace velHelp;

namespace {

TEST(ChatRenderer, TextBecomesParagraphsAndLists)
{
    // A backslash followed by the letter n splits lines like a real line break. Blank lines
    // produce nothing and do not end a list, so two bullets with an empty line between them share
    // one list.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Hallo\\nWelt", "<p>Hallo</p><p>Welt</p>"},
        {"Hallo\r\nWelt\n", "<p>Hallo</p><p>Welt</p>"},
        {"\xE2\x80\xA2 a\n\n\xE2\x80\xA2 b", "<ul><li>a</li><li>b</li></ul>"},
        {"Liste:\n  \xE2\x80\xA2  a  \nDanach", "<p>Liste:</p><ul><li>a</li></ul><p>Danach</p>"},
        {"  \n \\n ", ""},
        {"1 < 2 & \"x\"", "<p>1 &lt; 2 &amp; &quot;x&quot;</p>"},
        {"\xE2\x80\xA2 <b>", "<ul><li>&lt;b&gt;</li></ul>"},
    };
    for (const auto& [text, html] : cases)
        EXPECT_EQ(RenderChatText(text), html) << text;
}

TEST(ChatRenderer, QuestionsAndLinksAreEscaped)
{
    EXPECT_EQ(RenderChatQuestion("a<b & \"c\""), "<div class=\"chat-q\"><p>a&lt;b &amp; &quot;c&quot;</p></div>");
    EXPECT_EQ(RenderChatLink("hilfe", "imap", "IMAP"), "<a href=\"hilfe:imap\">IMAP</a>");
    // The quote in the target has to be escaped, or it would end the href and start a second
    // attribute.
    const std::string link = RenderChatLink("frage", "x\" onclick=\"alert(1)", "<i>");
    EXPECT_EQ(link, "<a href=\"frage:x&quot; onclick=&quot;alert(1)\">&lt;i&gt;</a>");
    EXPECT_EQ(link.find("\" onclick"), std::string::npos);
}

TEST(ChatRenderer, SeparatesOnlyAdjacentLinks)
{
    const std::string a = RenderChatLink("ok", "1", "Hat geholfen");
    const std::string b = RenderChatLink("alt", "2", "Eher");
    const std::string c = RenderChatLink("hilfe", "3", "Mehr");
    // The separator goes where one link directly follows another; any text between two links, as
    // in the next check, keeps it out.
    EXPECT_EQ(SeparateChatLinks(a + b + c), a + " \xC2\xB7 " + b + " \xC2\xB7 " + c);
    EXPECT_EQ(SeparateChatLinks(a + " oder " + b), a + " oder " + b);
    EXPECT_EQ(SeparateChatLinks(""), "");
}

TEST(ChatRenderer, PageAroundTheTurns)
{
    // The style element is written even when there is no style text.
    EXPECT_EQ(RenderChatPage("", "", {}), "<html><head><style></style></head><body></body></html>");
    EXPECT_EQ(RenderChatPage("<meta charset=\"utf-8\">", "p{margin:0}", {"<p>1</p>", "<p>2</p>"}),
        "<html><head><meta charset=\"utf-8\"><style>p{margin:0}</style></head><body><p>1</p><p>2</p></body></html>");
}

}
