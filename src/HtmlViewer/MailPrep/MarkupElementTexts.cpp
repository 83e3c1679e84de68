// The texts of elements whose content is text only, held out of the clean-up chain's
// passes (MarkupCleanupParts.h).

#include "HtmlViewer/MailPrep/MarkupCleanupParts.h"

#include <cctype>
#include <charconv>

#include "Core/ScanWork.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Parser/HtmlParser.h"

namespace HtmlViewer {

namespace {

// A held text's stand-in: U+E000, the text's number, U+E001. Private-use characters
// that no pass reads as markup or white space.
constexpr std::string_view HoldOpen = "\xEE\x80\x80";
constexpr std::string_view HoldClose = "\xEE\x80\x81";

// The number of the stand-in at AAt (which starts with HoldOpen) and its length; false
// for HoldOpen without a number and HoldClose after it.
bool ReadStandIn(std::string_view AText, size_t AAt, size_t& AIndex, size_t& ALength)
{
    const size_t digits = AAt + HoldOpen.size();
    size_t end = digits;
    while (end < AText.size() && end - digits < 9 && AText[end] >= '0' && AText[end] <= '9')
        ++end;
    if (end == digits || AText.substr(end, HoldClose.size()) != HoldClose)
        return false;
    std::from_chars(AText.data() + digits, AText.data() + end, AIndex);
    ALength = end + HoldClose.size() - AAt;
    return true;
}

bool IsShownText(std::string_view AName)
{
    return AName == "textarea" || AName == "xmp" || AName == "plaintext";
}

// A held text as text of the data state: what the element's state reads as characters
// reads so there too (RCDATA decodes references as the data state does; RAWTEXT and
// PLAINTEXT read "&" as it stands).
void AppendAsText(std::string& AOut, std::string_view AName, std::string_view AText)
{
    const bool references = AName == "textarea" || AName == "title";
    for (const char c : AText) {
        if (c == '<')
            AOut += "&lt;";
        else if (c == '&' && !references)
            AOut += "&amp;";
        else
            AOut += c;
    }
}

// Whether a text-only element of AHtml may hold a "<": the parse that finds their texts
// runs only then (most mails have a style and a title, few a "<" in them). Each start
// tag's name, wherever it stands, counts; its text is taken to run from the next ">" to
// the next end tag of its name, which is where the text ends or before it (the parser
// reads the text on past an end tag it does not take, and that end tag holds a "<" too).
bool MayHoldMarkup(std::string_view AHtml)
{
    std::string lower(AHtml);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Velmora::Core::CountScanWork(AHtml.size());
    if (lower.find("<plaintext") != std::string::npos)
        return true;
    for (const std::string_view name : { "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes" }) {
        const std::string start = "<" + std::string(name);
        const std::string end = "</" + std::string(name);
        for (size_t at = lower.find(start); at != std::string::npos; at = lower.find(start, at + 1)) {
            const size_t textBegin = lower.find('>', at);
            if (textBegin == std::string::npos)
                break;
            const size_t textEnd = lower.find(end, textBegin);
            if (lower.find('<', textBegin) < (textEnd == std::string::npos ? lower.size() : textEnd))
                return true;
            if (textEnd == std::string::npos)
                break;
            const size_t after = textEnd + end.size();
            const char next = after < lower.size() ? lower[after] : '>';
            if (!(next == '>' || next == '/' || IsRegExSpace(next)))
                return true;
            at = textEnd;
        }
    }
    return false;
}

}

THeldElementTexts HoldElementTexts(std::string& AHtml)
{
    THeldElementTexts held;
    // Only a text with a "<" in it can be read as markup by the passes (and a plaintext's,
    // after which they may write end tags), and a mail that
    // writes the stand-in's first character is left to them as before.
    if (AHtml.find(HoldOpen) != std::string::npos)
        return held;
    if (!MayHoldMarkup(AHtml))
        return held;
    const std::vector<THtmlElementText> texts = HtmlElementTexts(AHtml);
    std::string out;
    size_t copied = 0;
    for (const THtmlElementText& text : texts) {
        const std::string_view run = std::string_view(AHtml).substr(text.Begin, text.End - text.Begin);
        // A plaintext's text runs to the end, so no pass may write after it.
        if (text.Begin < copied || (run.find('<') == std::string_view::npos && text.Name != "plaintext"))
            continue;
        out.append(AHtml, copied, text.Begin - copied);
        out += HoldOpen;
        out += std::to_string(held.Texts.size());
        out += HoldClose;
        held.Texts.push_back({ text.Name, std::string(run) });
        copied = text.End;
    }
    Velmora::Core::CountScanWork(AHtml.size());
    if (held.Texts.empty())
        return held;
    out.append(AHtml, copied, std::string::npos);
    AHtml = std::move(out);
    return held;
}

std::string RestoreElementTexts(std::string_view AHtml, const THeldElementTexts& AHeld)
{
    if (AHeld.Texts.empty())
        return std::string(AHtml);
    // A stand-in goes back as written where the parser reads it as the whole text of an
    // element of the name it came from (a plaintext's text runs to the end: what the
    // passes wrote after it, the end tags of what they closed, goes). Elsewhere, where a
    // pass removed the element's tags (a form control's), a shown text stays as text and
    // a hidden one (a script's, a style's, a title's, a frame's) goes with them.
    std::vector<size_t> inPlace; // the positions of the stand-ins read in place, ascending
    size_t end = AHtml.size();
    for (const THtmlElementText& text : HtmlElementTexts(AHtml)) {
        const std::string_view run = AHtml.substr(text.Begin, text.End - text.Begin);
        size_t index = 0, length = 0;
        if (!run.starts_with(HoldOpen) || !ReadStandIn(AHtml, text.Begin, index, length) || index >= AHeld.Texts.size()
            || AHeld.Texts[index].Name != text.Name)
            continue;
        if (text.Name == "plaintext") {
            inPlace.push_back(text.Begin);
            end = text.Begin + length;
            break;
        }
        if (length == run.size())
            inPlace.push_back(text.Begin);
    }
    std::string out;
    out.reserve(end);
    size_t copied = 0;
    size_t next = 0; // the next of inPlace
    for (size_t at = AHtml.find(HoldOpen); at < end; at = AHtml.find(HoldOpen, copied)) {
        out.append(AHtml, copied, at - copied);
        size_t index = 0, length = 0;
        if (!ReadStandIn(AHtml, at, index, length) || index >= AHeld.Texts.size()) {
            copied = at + HoldOpen.size();
            continue;
        }
        copied = at + length;
        while (next < inPlace.size() && inPlace[next] < at)
            ++next;
        const THeldElementTexts::TText& text = AHeld.Texts[index];
        if (next < inPlace.size() && inPlace[next] == at)
            out += text.Text;
        else if (IsShownText(text.Name))
            AppendAsText(out, text.Name, text.Text);
    }
    if (copied < end)
        out.append(AHtml, copied, end - copied);
    Velmora::Core::CountScanWork(AHtml.size());
    return out;
}

}
