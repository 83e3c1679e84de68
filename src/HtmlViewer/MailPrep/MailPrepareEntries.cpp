#include "HtmlViewer/MailPrep/MailPrepareEntries.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/InlineBlockFallback.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/TreeRelease.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/MailPrep/PrimaryContent.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::Trim;
using Velmora::Core::TrimCopy;

constexpr std::string_view DocumentStart = "<html><head><meta charset=\"utf-8\">";

std::string FirstBodyAttributes(std::string_view AHtml)
{
    const TRegExMatch match = CachedRegExMatch(AHtml, "(?is)<body\\b([^>]*)>");
    if (!match.Success || match.Groups.size() < 2)
        return {};
    return TrimCopy(match.Groups[1].Value);
}

// The attributes of a body start tag with event handlers and script URLs removed.
std::string SanitizeBodyAttributes(const std::string& AAttributes)
{
    if (AAttributes.empty())
        return {};
    const std::string tag = RemoveActiveContent("<body " + AAttributes + ">");
    return FirstBodyAttributes(tag);
}

// Whether a style element's text holds what a match of each branch of the expression
// below holds: "cript", "expre", "behavior" or "-moz-binding", ASCII letters in any case.
// (A caseless expression takes the long s for "s", so neither needle holds an "s".)
bool MayHoldActiveStyle(std::string_view AContent)
{
    for (std::string_view needle : { "cript", "expre", "behavior", "-moz-binding" })
        if (AsciiFindIgnoreCase(AContent, needle) != std::string_view::npos)
            return true;
    return false;
}

// Whether AText holds eight "?" with nothing but white space between them, as every match
// of "(?:\\?\\s*){8,}" does. Any byte of a multi-byte character counts as white space here,
// which can only find a run the expression does not.
bool HasQuestionMarkRun(std::string_view AText)
{
    const auto skippable = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u >= 0x80;
    };
    size_t at = AText.find('?');
    while (at != std::string_view::npos) {
        int count = 0;
        while (at < AText.size() && AText[at] == '?') {
            if (++count >= 8)
                return true;
            ++at;
            while (at < AText.size() && skippable(AText[at]))
                ++at;
        }
        at = AText.find('?', at);
    }
    return false;
}

// Whether a document is shown in quirks mode: no doctype stands before its first tag
// (white space, a byte-order mark, comments and an XML declaration may come first).
bool IsQuirksModeDocument(std::string_view AHtml)
{
    size_t at = 0;
    if (AHtml.substr(0, 3) == "\xEF\xBB\xBF")
        at = 3;
    while (at < AHtml.size()) {
        const auto c = static_cast<unsigned char>(AHtml[at]);
        if (c <= 0x20) {
            ++at;
            continue;
        }
        const std::string_view rest = AHtml.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            const size_t end = rest.find("-->", 4);
            if (end == std::string_view::npos)
                return true;
            at += end + 3;
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            const size_t end = rest.find('>');
            if (end == std::string_view::npos)
                return true;
            at += end + 1;
            continue;
        }
        return !(rest.size() >= 9 && AsciiFindIgnoreCase(rest.substr(0, 9), "<!doctype") == 0);
    }
    return true;
}

// Whether a line height may be set anywhere in the document: a line-height declaration,
// or a font shorthand with a "/" in its value.
bool MaySetLineHeight(std::string_view AHtml)
{
    if (AsciiFindIgnoreCase(AHtml, "line-height") != std::string_view::npos)
        return true;
    for (size_t at = AsciiFindIgnoreCase(AHtml, "font"); at != std::string_view::npos;
         at = AsciiFindIgnoreCase(AHtml, "font", at + 4)) {
        size_t colon = at + 4;
        while (colon < AHtml.size() && (AHtml[colon] == ' ' || AHtml[colon] == '\t'))
            ++colon;
        if (colon >= AHtml.size() || AHtml[colon] != ':')
            continue;
        const size_t end = AHtml.find_first_of(";\"'}>", colon);
        if (AHtml.substr(colon, end == std::string_view::npos ? std::string_view::npos : end - colon).find('/')
            != std::string_view::npos)
            return true;
    }
    return false;
}

// In quirks mode a table does not take the line height of its surroundings: it starts
// from the normal one (as the browsers' quirks style sheet says). Written first, so every
// rule of the document wins over it; only where a table and a line height both occur,
// since it changes nothing elsewhere.
std::string QuirksModeTableStyle(bool AQuirks, std::string_view AHtml)
{
    if (!AQuirks || AsciiFindIgnoreCase(AHtml, "<table") == std::string_view::npos || !MaySetLineHeight(AHtml))
        return {};
    return "<style>table{line-height:normal}</style>\r\n";
}

// The document begins with a doctype that keeps the mode of the mail it is made from: the
// layout reads the mode from it (the line heights of lines without text depend on it).
std::string AssembleDocument(
    THtmlDocumentMode AMode, std::string_view AStyles, std::string_view AAttributes, std::string_view ABody)
{
    const std::string_view doctype = DoctypeOfDocumentMode(AMode);
    std::string out;
    out.reserve(doctype.size() + DocumentStart.size() + AStyles.size() + AAttributes.size() + ABody.size() + 32);
    out += doctype;
    out += DocumentStart;
    out += AStyles;
    out += "</head><body";
    if (!AAttributes.empty()) {
        out += ' ';
        out += AAttributes;
    }
    out += '>';
    out += ABody;
    out += "</body></html>";
    return out;
}

}

std::string SanitizeEmailDocument(std::string_view AHtml)
{
    const std::string html = RemoveActiveContent(AHtml);
    // Style elements are text to the markup walk: script URLs and expressions inside
    // them (url(javascript:...), expression(...), behavior) are made inert there, and
    // only there.
    std::string out;
    out.reserve(html.size());
    size_t at = 0;
    while (true) {
        // Found by the "<" and the "y": "<table" ends in "e" too.
        const size_t open = FastFindTextKeyed(html, "<style", 3, at);
        const size_t contentStart = open == std::string::npos ? open : html.find('>', open);
        if (contentStart == std::string::npos)
            break;
        // An unclosed style element runs to the end of the document.
        size_t close = FastFindTextKeyed(html, "</style", 4, contentStart);
        if (close == std::string::npos)
            close = html.size();
        out.append(html, at, contentStart + 1 - at);
        const std::string_view content = std::string_view(html).substr(contentStart + 1, close - contentStart - 1);
        if (MayHoldActiveStyle(content))
            out += CachedRegExReplace(
                content, "(?i)(?:java|vb)script\\s*:|expression\\s*\\(|behavior\\s*:|-moz-binding", "blocked-");
        else
            out += content;
        at = close;
    }
    out.append(html, at, std::string::npos);
    return out;
}

std::string PrepareViewerHtml(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    THtmlViewerJavaScriptResult& AScriptResult)
{
    AScriptResult = {};
    // The repair of surrogate halves takes a copy of the whole mail: only when it has any.
    std::string t = HoldsEncodedSurrogate(AHtml) ? TrimCopy(ReplaceUnpairedSurrogates(AHtml)) : TrimCopy(AHtml);
    if (t.empty())
        return WrapTextAsHtmlDocument("");
    if (IsPlainTextBody(t))
        return PlainTextToHtmlDocument(t);

    const bool email = AOptions.ContentProfile == hvcpEmail;
    const bool quirks = IsQuirksModeDocument(t);
    const THtmlDocumentMode mode = HtmlDocumentMode(t);
    if (ApplyJavaScriptRuntime(t, AOptions, AScriptResult) && AScriptResult.Applied)
        t = AScriptResult.OutputHtml;

    std::string attributes = FirstBodyAttributes(t);
    std::string styles = QuirksModeTableStyle(quirks, t) + ExtractStyleBlocks(t);
    t = RepairHtmlMarkup(t, AOptions.ContentProfile == hvcpGeneric, RemoveOfficeNoise);
    t = ReplaceUnpairedSurrogates(std::move(t));
    if (IsFlattenedTextHtml(t))
        return WrapTextAsHtmlDocument(ReflowFlattenedMailText(t));

    std::vector<TRegExMatch> matches;
    if (AsciiFindIgnoreCase(t, "<body") != std::string::npos)
        matches = CachedRegExMatches(t, "(?is)<body\\b[^>]*>(.*?)</body>");
    // Without body elements the body is the whole text, which is not needed after this.
    std::string body;
    if (matches.empty())
        body = std::move(t);
    for (const auto& match : matches) {
        if (!body.empty())
            body += "<hr/>";
        if (match.Groups.size() > 1)
            body += match.Groups[1].Value;
    }
    if (HasQuestionMarkRun(body))
        CachedRegExReplaceIn(body, "(?is)(?:\\?\\s*){8,}", " ");
    // Preformatted text keeps its spaces and line breaks.
    body = CollapseWhiteSpaceOutsidePre(body);

    if (email) {
        attributes = SanitizeBodyAttributes(attributes);
        return SanitizeEmailDocument(AssembleDocument(mode, styles, attributes, body));
    }
    return AssembleDocument(mode, styles, attributes, body);
}

std::string PrepareViewerHtmlLenient(const std::string& AHtml, bool AGenericProfile)
{
    // The repair of surrogate halves takes a copy of the whole mail: only when it has any.
    std::string t = HoldsEncodedSurrogate(AHtml) ? TrimCopy(ReplaceUnpairedSurrogates(AHtml)) : TrimCopy(AHtml);
    if (t.empty())
        return WrapTextAsHtmlDocument("");
    if (IsPlainTextBody(t))
        return PlainTextToHtmlDocument(t);
    const bool quirks = IsQuirksModeDocument(t);
    const THtmlDocumentMode mode = HtmlDocumentMode(t);
    t = RepairHtmlMarkup(t, AGenericProfile);
    const std::string styles = QuirksModeTableStyle(quirks, t) + ExtractStyleBlocks(t);
    std::string body = ReplaceUnpairedSurrogates(SliceBodyInnerHtml(t));
    std::string extracted = ReplaceUnpairedSurrogates(ExtractPrimaryContent(t));
    if (!Trim(extracted).empty())
        body = std::move(extracted);
    if (Trim(body).empty())
        body = t;
    std::string attributes = FirstBodyAttributes(t);
    if (!AGenericProfile) {
        attributes = SanitizeBodyAttributes(attributes);
        return SanitizeEmailDocument(AssembleDocument(mode, styles, attributes, body));
    }
    return AssembleDocument(mode, styles, attributes, body);
}

std::string ApplyViewportVisibilityFilter(const std::string& AHtml, float AViewportWidth)
{
    if (Trim(AHtml).empty())
        return AHtml;
    try {
        // The tree goes last, after the style map keyed by its nodes; a long mail's on the
        // release thread, while the layout parses the filtered text.
        TTreeReleasedAside parsed(AHtml.size());
        parsed.Tree = ParseHtmlTreeLight(AHtml);
        const std::unique_ptr<THtmlNode>& tree = parsed.Tree;
        if (!tree)
            return AHtml;
        const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(AHtml, AViewportWidth);
        THtmlNode* htmlElement = FindFirstElementByTag(tree.get(), "html");
        THtmlNode* bodyElement = FindFirstElementByTag(tree.get(), "body");
        if (bodyElement == nullptr)
            return AHtml;
        THtmlResolvedStyle htmlStyle = DefaultResolvedStyle();
        if (htmlElement != nullptr)
            htmlStyle = ResolveElementStyle(htmlElement, DefaultResolvedStyle(), sheet.get());
        // The body's styles are resolved once, in one walk, and the serializer looks them
        // up: it asks for most elements' styles more than once (the hidden test, the
        // inline-block row test, the element itself), and the walk hands each element its
        // parent's cascade digest where a lone resolution computes it again.
        THtmlComputedStyleMap styleMap;
        styleMap.Build(bodyElement, htmlStyle, sheet.get());
        struct TActiveMapGuard {
            ~TActiveMapGuard() { SetActiveComputedStyleMap(nullptr); }
        } activeMap;
        SetActiveComputedStyleMap(&styleMap);
        std::optional<THtmlResolvedStyle> bodyStyleStorage;
        const THtmlResolvedStyle& bodyStyle
            = ResolveElementStyleRef(bodyElement, htmlStyle, sheet.get(), bodyStyleStorage);
        const std::string content = bodyStyle.Display == mdHidden
            ? std::string()
            : SerializeChildrenWithInlineBlockFallback(bodyElement, bodyStyle, sheet.get());
        const std::string head = ExtractOrBuildHead(AHtml);
        const std::string htmlStart = htmlElement != nullptr ? BuildStartTagHtml(htmlElement) : std::string("<html>");
        const std::string bodyStart = BuildStartTagHtml(bodyElement);
        const std::string bodyEnd = BuildEndTagHtml(bodyElement);
        const std::string htmlEnd = htmlElement != nullptr ? BuildEndTagHtml(htmlElement) : std::string("</html>");
        // The document keeps its mode (the light tree holds no doctype).
        const std::string_view doctype = DoctypeOfDocumentMode(HtmlDocumentMode(AHtml));
        // Reserved to the byte: the content, with its source-id markers, is longer than
        // the input, and growing past a reserve copied the whole document once more.
        std::string out;
        out.reserve(doctype.size() + htmlStart.size() + head.size() + bodyStart.size() + content.size() + bodyEnd.size()
            + htmlEnd.size());
        out += doctype;
        out += htmlStart;
        out += head;
        out += bodyStart;
        out += content;
        out += bodyEnd;
        out += htmlEnd;
        return out;
    } catch (const std::exception& error) {
        WriteComponentLog(MailHtmlLogChannel,
            std::string("viewport visibility filter skipped after DOM/CSS prune failure: ") + error.what());
        return AHtml;
    }
}

}
