// Paste commands of THtmlDomDocument: plain text (a paragraph per line, with the typing
// style) and HTML fragments (parsed, sanitised and merged into the paragraph at the
// caret), both replacing an editor range.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Marks the div put around the fragment before parsing, so the pasted content can be found again
// in the parsed tree. It begins with data-vel-editor-, so SanitizePastedNode also strips it from
// pasted elements that carry it.
constexpr std::string_view FragmentRootAttribute = "data-vel-editor-clipboard-fragment-root";

using TNodeList = std::vector<std::unique_ptr<THtmlNode>>;

std::string LowerAscii(std::string_view AText)
{
    std::string text(AText);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

int HexDigit(char16_t AUnit)
{
    if (AUnit >= u'0' && AUnit <= u'9')
        return AUnit - u'0';
    if (AUnit >= u'a' && AUnit <= u'f')
        return AUnit - u'a' + 10;
    if (AUnit >= u'A' && AUnit <= u'F')
        return AUnit - u'A' + 10;
    return -1;
}

// One hit condemns the whole attribute, not just the declaration it is in. The words are in lower
// case and without spaces because NormalizeCssForCheck lowers capitals and drops blanks: U\52 L
// (x) is tested as url(x).
bool IsForbiddenStyle(std::string_view AStyle)
{
    const std::string test = NormalizeCssForCheck(AStyle);
    for (std::string_view word :
        { "expression", "javascript:", "vbscript:", "behavior:", "-moz-binding", "url(", "image-set(" }) {
        if (test.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// A reference an element other than a link loads as it is shown (an SVG image, use or
// filter image): only one into the document itself or an embedded image, nothing the
// viewer would fetch before the reader agrees.
bool IsAllowedResourceReference(std::string_view AUrl)
{
    const std::string_view url = Trim(AUrl);
    if (url.starts_with('#'))
        return true;
    std::string scheme;
    // Both tests must hold: a web address fails on its scheme even where IsAllowedImageUrl accepts
    // it for an img, and a reference without a scheme fails too.
    return IsAllowedImageUrl(url) && TryGetUrlScheme(url, scheme) && (scheme == "data" || scheme == "cid");
}

// ATag and AName must come trimmed and in lower case, as SanitizePastedNode passes them, because
// the prefix tests and the comparisons with == are exact.
bool IsRemovedAttribute(std::string_view ATag, std::string_view AName, std::string_view AValue)
{
    if (AName.empty() || AName.starts_with("on"))
        return true;
    // ping: the addresses a link reports its clicks to (HTML §4.6.5).
    if (FastMatchText(AName,
            { "action", "background", "contenteditable", "formaction", "formmethod", "ping", "poster", "srcdoc", "srcset" }))
        return true;
    // Every mark of the editor's own (placeholders, scaffolds, tab stops, the fragment root).
    if (AName.starts_with("data-vel-editor-"))
        return true;
    // The same attribute is a link to click on a and area, but something loaded at once on other
    // elements such as an SVG use, so the stricter resource test applies there.
    if (AName == "href")
        return FastMatchText(ATag, { "a", "area" }) ? !IsAllowedLinkUrl(AValue) : !IsAllowedResourceReference(AValue);
    // An image waits for the reader's consent to load from outside; media (audio, video,
    // their sources and tracks) would fetch as they are shown.
    if (AName == "src")
        return ATag == "img" ? !IsAllowedImageUrl(AValue) : !IsAllowedResourceReference(AValue);
    return AName == "xlink:href";
}

bool IsRemovedChild(const THtmlNode* ANode)
{
    if (ANode->Kind == hnComment || ANode->Kind == hnDoctype || ANode->Kind == hnRawText)
        return true;
    return ANode->Kind == hnElement
        && FastMatchText(Trim(ANode->TagName),
            { "applet", "base", "button", "embed", "frame", "frameset", "head", "iframe", "input", "link", "meta",
                "noscript", "object", "script", "select", "style", "template", "textarea", "title",
                // SVG elements that set another element's attributes (a link target, a
                // handler) while the picture is shown, or run handlers of their own.
                "animate", "animatecolor", "animatemotion", "animatetransform", "discard", "handler", "listener",
                "set" });
}

// The pasted subtree without anything unsafe or editor-internal. A walk with its own
// stack: a fragment may nest deeper than the call stack allows.
void SanitizePastedNode(THtmlNode* ARoot)
{
    // ARoot itself is cleaned but not tested with IsRemovedChild; only what lies below it can go.
    std::vector<THtmlNode*> pending { ARoot };
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        node->SyntaxModified = true;
        if (node->Kind == hnElement) {
            // A prefixed element such as o:p becomes a span and keeps its content. This comes
            // before tag is read, so its attributes are judged as those of a span.
            if (node->TagName.find(':') != std::string::npos)
                node->TagName = "span";
            const std::string tag = LowerAscii(Trim(node->TagName));
            for (int i = node->Attributes.Count() - 1; i >= 0; --i) {
                const THtmlAttribute& attribute = node->Attributes[i];
                if (IsRemovedAttribute(tag, LowerAscii(Trim(attribute.Name)), attribute.Value))
                    node->Attributes.Delete(i);
            }
            for (int i = node->Attributes.Count() - 1; i >= 0; --i) {
                if (LowerAscii(Trim(node->Attributes[i].Name)) == "style"
                    && IsForbiddenStyle(node->Attributes[i].Value))
                    node->Attributes.Delete(i);
            }
        }
        // Backwards, so that a deletion does not move a child still to be looked at. A removed
        // child is not pushed, so its whole subtree goes without being visited.
        for (int i = node->Children.Count() - 1; i >= 0; --i) {
            THtmlNode* child = node->Children[i];
            if (IsRemovedChild(child))
                node->Children.Delete(i);
            else
                pending.push_back(child);
        }
    }
}

// The fragment without its framesets and what they hold, up to each one's end tag (nested
// ones counted) or the end: the parser drops a frameset start tag in a body with content
// (HTML §13.2.6.4.7), which would leave the frames' fallback text in the body to be
// pasted. The viewer loads no frames.
std::string WithoutFramesets(std::string_view AFragment)
{
    if (!ContainsIgnoringAsciiCase(AFragment, "frameset"))
        return std::string(AFragment);
    std::string out;
    // The number of framesets open at this point; text is kept only at 0. For a, two start tags,
    // b, an end tag, c, an end tag and d it goes 1, 2, 1, 0, and ad is left. A stray end tag at 0
    // is dropped without going below 0, and a self-closing tag opens nothing.
    int depth = 0;
    std::string scratch;
    WalkMarkupTokens(AFragment, [&](bool AIsTag, std::string_view AText) {
        if (AIsTag && LowerTagName(AText, scratch) == "frameset") {
            if (!IsEndTagToken(AText))
                depth += IsSelfClosingToken(AText) ? 0 : 1;
            else if (depth > 0)
                --depth;
            return;
        }
        if (depth == 0)
            out += AText;
    });
    return out;
}

// Takes a subtree out of the parsed fragment's numbering, so this document numbers it.
void ForgetNodeIds(THtmlNode* ANode)
{
    WalkPreOrder(ANode, [](THtmlNode* node) {
        if (node->Index != nullptr)
            node->Index->Forget(node);
        node->NodeId = 0;
        return true;
    });
}

bool IsBlankTextNode(const THtmlNode* ANode)
{
    return ANode->Kind == hnText && IsBlankText(ANode->Text);
}

// Runs of inline content become p elements; blank text between blocks goes.
TNodeList WrapInlineRunsInParagraphs(TNodeList AItems)
{
    // wrapper is the paragraph being filled, null between blocks. Text a, a b element, a blank, a
    // p, a blank and text c give three blocks: a p with the first three, the pasted p, and a p
    // with c. The first blank stays because it may part words inside a run; the second has no run
    // to belong to.
    TNodeList blocks;
    THtmlNode* wrapper = nullptr;
    for (auto& item : AItems) {
        if (wrapper == nullptr && IsBlankTextNode(item.get()))
            continue;
        if (IsPasteBlockElement(item.get())) {
            blocks.push_back(std::move(item));
            wrapper = nullptr;
            continue;
        }
        if (wrapper == nullptr) {
            auto p = NewEditorElement("p");
            wrapper = p.get();
            blocks.push_back(std::move(p));
        }
        wrapper->AppendChild(std::move(item));
    }
    return blocks;
}

// Frees every caret placeholder below ANode; each parent that lost one is marked. True
// when any went.
bool RemovePlaceholdersBelow(THtmlNode* ANode)
{
    // Only children are tested, so ANode stays even if it is a placeholder itself.
    bool removed = false;
    std::vector<THtmlNode*> pending { ANode };
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        for (int i = node->Children.Count() - 1; i >= 0; --i) {
            THtmlNode* child = node->Children[i];
            if (child->Kind == hnElement && FastSameText(child->Attr(CaretPlaceholderAttribute), "1")) {
                node->Children.Delete(i);
                node->SyntaxModified = true;
                removed = true;
            } else
                pending.push_back(child);
        }
    }
    return removed;
}

THtmlNode* FirstNonEmptyText(THtmlNode* ANode)
{
    THtmlNode* found = nullptr;
    WalkPreOrder(ANode, [&](THtmlNode* node) {
        if (found != nullptr)
            return false;
        if (node->Kind == hnText && !node->Text.empty()) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

}

// Gives the text IsForbiddenStyle searches, not one to store: comments go, escapes are resolved,
// blanks and control characters are dropped, and capitals are lowered. A word split by a comment
// is thus seen in one piece: exp, an empty comment and ression become expression.
std::string NormalizeCssForCheck(std::string_view AStyle)
{
    const std::u16string text = Velmora::Core::Utf8ToUtf16(Trim(AStyle));
    const size_t n = text.size();
    std::u16string result;
    result.reserve(n);
    size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const size_t close = text.find(u"*/", i + 2);
            // An unterminated comment ends before the last unit, which is still read.
            i = close == std::u16string::npos ? n - 1 : close + 2;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 >= n)
                break;
            size_t digits = 0;
            char32_t codePoint = 0;
            // A CSS escape has at most six hex digits, so codePoint stays at or below 0xFFFFFF and
            // cannot overflow.
            while (digits < 6 && i + 1 + digits < n && HexDigit(text[i + 1 + digits]) >= 0) {
                codePoint = codePoint * 16 + static_cast<char32_t>(HexDigit(text[i + 1 + digits]));
                ++digits;
            }
            if (digits > 0) {
                i += 1 + digits;
                // One blank after the digits belongs to the escape and ends it. In \62 ehavior:
                // the digits give b and the result is behavior:, while without the blank the e
                // would be read as a third digit.
                if (i < n && text[i] < 0x21)
                    ++i;
                if (codePoint >= 1 && codePoint <= 0xFFFF)
                    result.push_back(static_cast<char16_t>(codePoint));
                continue;
            }
            const char16_t next = text[i + 1];
            // Without hex digits the backslash only quotes the next unit, which is taken as it is;
            // a backslash before a line break vanishes together with it.
            if (next != 0x0A && next != 0x0C && next != 0x0D)
                result.push_back(next);
            i += 2;
            continue;
        }
        if (c > 0x20)
            result.push_back(c);
        ++i;
    }
    // Comes last, so letters from escapes are lowered too: \55 gives U and then u.
    for (char16_t& unit : result) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return Velmora::Core::Utf16ToUtf8(result);
}

// ---------------------------------------------------------------------------------------
// Plain text

namespace {

// Carries the caret from one line of a plain-text paste to the next. InsertPiece puts one line in
// and leaves Caret and CaretOffset behind it; between lines ReplaceEditorRangeWithPlainTextById
// moves them into the new paragraph. The document and the style are held by reference and must
// outlive the object.
class TPlainTextPaste {
public:
    TPlainTextPaste(THtmlDomDocument& ADocument, const THtmlEditorCharacterStyle& AStyle)
        : FDocument(ADocument)
        , FStyle(AStyle)
    {
    }

    THtmlNode* Caret = nullptr;
    // In UTF-16 units, not in bytes of the UTF-8 text.
    int CaretOffset = 0;

    // One piece over the range (or, with AStartId 0, at the collapsed caret).
    bool InsertPiece(std::string_view AText, uint64_t AStartId, int AStartOffset, uint64_t AEndId, int AEndOffset)
    {
        if (AStartId == 0) {
            if (Caret == nullptr)
                return false;
            AStartId = AEndId = Caret->NodeId;
            AStartOffset = AEndOffset = CaretOffset;
        }
        // 1.
        THtmlNode* x = FDocument.FindNodeById(AStartId);
        const bool collapsed = AStartId == AEndId && AStartOffset == AEndOffset;
        bool ok = false;
        // At a caret in a placeholder the new text replaces that of the node instead of joining
        // it, so whatever the node held there does not stay in the document.
        if (collapsed && !AText.empty() && x != nullptr && x->Kind == hnText && FindCaretPlaceholder(x) != nullptr) {
            // 2.
            FDocument.SetNodeText(x, AText);
            ReleaseCaretPlaceholder(x);
            Caret = x;
            CaretOffset = Utf16Size(AText);
            ok = true;
        } else if (!collapsed || !AText.empty()) {
            // 3.
            ok = FDocument.ReplaceEditorRangeById(AStartId, AStartOffset, AEndId, AEndOffset, AText, Caret,
                CaretOffset);
        } else {
            // 4.
            Caret = x;
            // An empty first line at a collapsed range, as in a paste that begins with a line
            // break, changes nothing and only places the caret for the paragraph break to follow.
            CaretOffset = AStartOffset;
            ok = x != nullptr;
        }
        if (!ok || AText.empty())
            return ok;
        // 5. A kept leading space typed in front of turns into a plain space.
        if (Caret != nullptr && Caret->Kind == hnText && Caret->EditorLeadingSpace) {
            // The comparison works on bytes, so the offset is converted: with one é before the
            // caret, offset 1 is byte 2. The space behind the caret is exchanged for one of the
            // same UTF-16 length, so CaretOffset stays right.
            const size_t at = Utf16UnitsToBytes(Caret->Text, static_cast<size_t>(CaretOffset));
            if (Caret->Text.compare(at, NoBreakSpace.size(), NoBreakSpace) == 0) {
                std::string text = Caret->Text;
                text.replace(at, NoBreakSpace.size(), " ");
                FDocument.SetNodeText(Caret, text);
                Caret->EditorLeadingSpace = false;
            }
        }
        // 6.
        return ApplyPastedTextStyle(AText);
    }

private:
    // X takes its placeholder's place when it is its only child; otherwise the
    // placeholder stays as a plain span.
    void ReleaseCaretPlaceholder(THtmlNode* AText)
    {
        THtmlNode* placeholder = FindCaretPlaceholder(AText);
        if (placeholder == nullptr)
            return;
        THtmlNode* parent = placeholder->Parent;
        if (parent != nullptr && placeholder->Children.Count() == 1 && placeholder->Children[0] == AText) {
            // The index is read while the placeholder is still in place, and the text is detached
            // before the placeholder is deleted, or it would go with it.
            const int index = parent->Children.IndexOf(placeholder);
            std::unique_ptr<THtmlNode> text = AText->Detach();
            parent->Children.Delete(index);
            parent->InsertChild(index, std::move(text));
            parent->SyntaxModified = true;
        } else {
            const int marker = placeholder->Attributes.IndexOfName(CaretPlaceholderAttribute);
            if (marker >= 0)
                placeholder->Attributes.Delete(marker);
            const int style = placeholder->Attributes.IndexOfName("style");
            if (style >= 0)
                placeholder->Attributes.Delete(style);
            placeholder->SyntaxModified = true;
        }
        if (parent != nullptr)
            ClearScaffoldMarks(parent);
        FDocument.MarkModified();
    }

    // Styles the first non-empty piece only; FStyleApplied then holds for the rest of the paste,
    // and later lines start from the caret left at the end of the styled text. The inserted text
    // ends at the caret, so its start is found by counting back: 5 units with the caret at 8 cover
    // 3 to 8.
    bool ApplyPastedTextStyle(std::string_view AText)
    {
        if (Caret != nullptr && (IsEditorCharacterStyleEmpty(FStyle) || FStyleApplied))
            return true;
        const int length = Utf16Size(AText);
        if (Caret == nullptr || CaretOffset - length < 0)
            return false;
        THtmlNode* startNode = nullptr;
        int startOffset = 0;
        THtmlNode* endNode = nullptr;
        int endOffset = 0;
        if (!FDocument.ApplyCharacterStyleById(Caret->NodeId, CaretOffset - length, Caret->NodeId, CaretOffset, FStyle,
                startNode, startOffset, endNode, endOffset))
            return false;
        // Applying a style may put the text into another node, so the caret follows the returned
        // end of the range.
        Caret = endNode;
        CaretOffset = endOffset;
        FStyleApplied = true;
        return true;
    }

    THtmlDomDocument& FDocument;
    const THtmlEditorCharacterStyle& FStyle;
    bool FStyleApplied = false;
};

}

// The first line replaces the range; every further one is a paragraph break at the caret followed
// by that line. So a, an empty line and b take two breaks, and the empty line inserts no text. The
// caret is handed out by finish on success alone; otherwise the outputs stay null and 0.
bool THtmlDomDocument::ReplaceEditorRangeWithPlainTextById(uint64_t AStartNodeId, int AStartOffset,
    uint64_t AEndNodeId, int AEndOffset, std::string_view AReplacement, const THtmlEditorCharacterStyle& AStyle,
    THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // 1.
    uint64_t startId = 0;
    uint64_t endId = 0;
    int startOffset = 0;
    int endOffset = 0;
    if (!NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, startId, startOffset, endId,
            endOffset))
        return false;
    // 2.
    std::string text;
    text.reserve(AReplacement.size());
    // Turns each kind of line end into one line feed, the only one the split below looks for: CR
    // LF and a lone CR, as well as U+2028 and U+2029. The last two take three bytes in UTF-8,
    // hence i += 2 on top of the loop's own step.
    for (size_t i = 0; i < AReplacement.size(); ++i) {
        const char c = AReplacement[i];
        if (c == '\r') {
            if (i + 1 < AReplacement.size() && AReplacement[i + 1] == '\n')
                ++i;
            text.push_back('\n');
        } else if (AReplacement.compare(i, 3, "\xE2\x80\xA8") == 0 || AReplacement.compare(i, 3, "\xE2\x80\xA9") == 0) {
            text.push_back('\n');
            i += 2;
        } else
            text.push_back(c);
    }
    TPlainTextPaste paste(*this, AStyle);
    auto finish = [&](bool AOk) {
        if (!AOk || paste.Caret == nullptr)
            return false;
        ACaretNode = paste.Caret;
        ACaretOffset = paste.CaretOffset;
        return true;
    };
    // 3.
    size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos)
        return finish(paste.InsertPiece(text, startId, startOffset, endId, endOffset));
    // 4.
    if (!paste.InsertPiece(std::string_view(text).substr(0, lineEnd), startId, startOffset, endId, endOffset))
        return false;
    while (lineEnd != std::string::npos) {
        const size_t lineStart = lineEnd + 1;
        lineEnd = text.find('\n', lineStart);
        const std::string_view line = std::string_view(text).substr(
            lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        // 4.1-4.2
        if (paste.Caret == nullptr)
            return false;
        THtmlNode* placeholderBlock
            = FindCaretPlaceholder(paste.Caret) != nullptr ? FindEditorParagraphBlock(paste.Caret) : nullptr;
        // Read before the break moves the caret on. Only the id is kept, and the block is looked
        // up again afterwards, so the pointer need not survive the break.
        const uint64_t blockId = placeholderBlock != nullptr ? placeholderBlock->NodeId : 0;
        // 4.3
        const uint64_t caretId = paste.Caret->NodeId;
        if (!InsertParagraphBreakById(caretId, paste.CaretOffset, caretId, paste.CaretOffset, paste.Caret,
                paste.CaretOffset))
            return false;
        // 4.4
        // 4.4 The placeholders left in the block the caret came from go, unless they are
        // all it holds: an empty paragraph without one has no height and the blank line
        // would vanish.
        if (THtmlNode* block = FindNodeById(blockId);
            block != nullptr && HasMeaningfulContent(block) && RemovePlaceholdersBelow(block))
            MarkModified();
        // 4.5
        if (!line.empty() && !paste.InsertPiece(line, 0, 0, 0, 0))
            return false;
    }
    // 5.
    return finish(true);
}

// ---------------------------------------------------------------------------------------
// HTML fragments

bool THtmlDomDocument::ReplaceEditorRangeWithHtmlFragmentById(uint64_t AStartNodeId, int AStartOffset,
    uint64_t AEndNodeId, int AEndOffset, std::string_view AHtmlFragment, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    // The fragment is parsed and cleaned in a document of its own before the range is touched, so
    // an unusable one leaves the selection as it was. Then the range is emptied and the content
    // goes in one of two ways: block content between the halves of a split paragraph, inline
    // content into the text at the caret.
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // 1.
    if (Trim(AHtmlFragment).empty())
        return false;
    // 2.
    const std::string wrapped = "<html><body><div " + std::string(FragmentRootAttribute) + "=\"1\">"
        + WithoutFramesets(AHtmlFragment) + "</div></body></html>";
    const std::unique_ptr<THtmlDomDocument> parsed = ParseHtmlDocument(wrapped);
    if (!parsed || parsed->Root() == nullptr)
        return false;
    THtmlNode* fragmentRoot = nullptr;
    WalkPreOrder(parsed->Root(), [&](THtmlNode* node) {
        if (fragmentRoot != nullptr)
            return false;
        // The wrapper is the first div with the mark; a pasted body tag cannot lend it
        // to the body.
        if (node->Kind == hnElement && FastSameText(node->TagName, "div") && FastSameText(node->Attr(FragmentRootAttribute), "1")) {
            fragmentRoot = node;
            return false;
        }
        return true;
    });
    if (fragmentRoot == nullptr)
        return false;
    // 3.
    SanitizePastedNode(fragmentRoot);
    if (const int marker = fragmentRoot->Attributes.IndexOfName(FragmentRootAttribute); marker >= 0)
        fragmentRoot->Attributes.Delete(marker);
    // 4.
    TNodeList items = fragmentRoot->Children.TakeAll();
    // The ids must go while parsed, whose numbering they belong to, still exists, and before the
    // nodes enter this document.
    for (auto& item : items) {
        item->Parent = nullptr;
        ForgetNodeIds(item.get());
    }
    // 5.
    while (!items.empty() && IsBlankTextNode(items.front().get()))
        items.erase(items.begin());
    while (!items.empty() && IsBlankTextNode(items.back().get()))
        items.pop_back();
    // Nothing but blanks, or nothing left after cleaning: the range has not been emptied yet, so
    // the selected text stays.
    if (items.empty())
        return false;
    // 6.
    const bool hasBlock
        = std::any_of(items.begin(), items.end(), [](const auto& item) { return IsPasteBlockElement(item.get()); });
    // 7.
    uint64_t startId = 0;
    uint64_t endId = 0;
    int startOffset = 0;
    int endOffset = 0;
    if (!NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, startId, startOffset, endId,
            endOffset))
        return false;
    THtmlNode* caret = nullptr;
    int caretOffset = 0;
    if (startId == endId && startOffset == endOffset) {
        caret = FindNodeById(startId);
        caretOffset = startOffset;
    } else if (!ReplaceEditorRangeById(startId, startOffset, endId, endOffset, "", caret, caretOffset))
        return false;
    // 8.
    if (caret == nullptr)
        return false;
    if (IsAtomicElementNode(caret)) {
        THtmlNode* parent = caret->Parent;
        const int index = parent != nullptr ? parent->Children.IndexOf(caret) : -1;
        if (index < 0)
            return false;
        // A caret on an atomic element has no text to split, so a placeholder next to it takes
        // over: offset 0 puts it in front, a larger one behind.
        caret = InsertCaretPlaceholder(parent, caretOffset > 0 ? index + 1 : index);
        caretOffset = 0;
        // The new node needs an id now, since InsertParagraphBreakById below takes the caret by
        // id.
        AssignNodeIds(parent);
        MarkModified();
        if (caret->NodeId == 0)
            return false;
    }
    // 9.
    THtmlNode* parent = nullptr;
    // Both branches must leave parent set to the element that received the content, because the
    // steps after them mark and number it.
    if (hasBlock) {
        // Block merge. 1.
        THtmlNode* block = FindEditorParagraphBlock(caret);
        if (block == nullptr)
            return false;
        const uint64_t blockId = block->NodeId;
        // 2.
        THtmlNode* newCaret = nullptr;
        int newCaretOffset = 0;
        if (!InsertParagraphBreakById(caret->NodeId, caretOffset, caret->NodeId, caretOffset, newCaret,
                newCaretOffset))
            return false;
        block = FindNodeById(blockId);
        THtmlNode* second = FindEditorParagraphBlock(newCaret);
        // The pasted blocks go between the halves under one parent, so the halves must be two
        // different siblings; any other outcome of the break ends the paste.
        if (block == nullptr || second == nullptr || block == second || block->Parent == nullptr
            || block->Parent != second->Parent)
            return false;
        parent = block->Parent;
        // 3.
        TNodeList blocks = WrapInlineRunsInParagraphs(std::move(items));
        if (blocks.empty())
            return false;
        // 4.
        if ((parent->IsTag("ul") || parent->IsTag("ol")) && second->IsTag("li")) {
            // Gives the list nothing but li from the paste: a p is renamed to li, an li stays, and
            // another block, say an h2, goes into a new li.
            for (auto& item : blocks) {
                if (item->IsTag("p"))
                    item->TagName = "li";
                else if (!item->IsTag("li")) {
                    auto li = NewEditorElement("li");
                    li->AppendChild(std::move(item));
                    item = std::move(li);
                }
            }
        }
        // 5. In front of the second half, found once: a long paste into a long quote looked
        // it up among the quote's children for every pasted block.
        THtmlNode* lastBlock = nullptr;
        // at grows with each insertion, which keeps the pasted order: with second at 2, three
        // blocks land at 2, 3 and 4, and second moves to 5.
        int at = parent->Children.IndexOf(second);
        for (auto& item : blocks)
            lastBlock = at < 0 ? parent->AppendChild(std::move(item)) : parent->InsertChild(at++, std::move(item));
        // 6.
        if (!HasMeaningfulContent(block))
            parent->Children.Delete(parent->Children.IndexOf(block));
        // 7.
        if (HasMeaningfulContent(second)) {
            ACaretNode = FirstNonEmptyText(second);
            ACaretOffset = 0;
        } else {
            // Nothing of substance followed the caret: the second half goes and the caret moves to
            // the end of the last pasted block.
            parent->Children.Delete(parent->Children.IndexOf(second));
            ACaretNode = LastCaretTextNode(lastBlock);
            ACaretOffset = ACaretNode != nullptr ? Utf16Size(ACaretNode->Text) : 0;
            // The last block has no text to hold a caret, so an empty paragraph with a placeholder
            // follows it.
            if (ACaretNode == nullptr) {
                auto p = NewEditorElement("p");
                THtmlNode* paragraph = parent->InsertChild(parent->Children.IndexOf(lastBlock) + 1, std::move(p));
                ACaretNode = AppendCaretPlaceholder(paragraph);
                ACaretOffset = 0;
            }
        }
    } else {
        // Inline splice. 1.
        int index = 0;
        std::string tail;
        if (THtmlNode* placeholder = FindCaretPlaceholder(caret);
            placeholder != nullptr && placeholder->Parent != nullptr) {
            // The content takes the placeholder's slot. tail stays empty, and caret must not be
            // used once the placeholder is deleted.
            parent = placeholder->Parent;
            index = parent->Children.IndexOf(placeholder);
            parent->Children.Delete(index);
        } else {
            // 2.
            if (caret->Kind != hnText || caret->Parent == nullptr)
                return false;
            parent = caret->Parent;
            index = parent->Children.IndexOf(caret);
            // Splits the text at the caret: Hello with offset 2 becomes He, with llo in tail, and
            // index moves behind the node. With offset 0 the node is left empty and is deleted, so
            // index already names the free slot. tail is copied before SetNodeText shortens the
            // text.
            const size_t cut = Utf16UnitsToBytes(caret->Text, static_cast<size_t>(std::max(0, caretOffset)));
            tail = caret->Text.substr(cut);
            SetNodeText(caret, std::string_view(caret->Text).substr(0, cut));
            if (!caret->Text.empty())
                ++index;
            else
                parent->Children.Delete(index);
        }
        // 3.
        THtmlNode* last = nullptr;
        for (auto& item : items)
            last = parent->InsertChild(index++, std::move(item));
        // 4.
        if (!tail.empty()) {
            // The cut-off text returns as a node of its own, and the caret at its start is right
            // behind the pasted content.
            auto text = THtmlNode::Create(hnText);
            text->Text = std::move(tail);
            text->SyntaxModified = true;
            ACaretNode = parent->InsertChild(index, std::move(text));
            ACaretOffset = 0;
        } else {
            ACaretNode = LastCaretTextNode(last);
            ACaretOffset = ACaretNode != nullptr ? Utf16Size(ACaretNode->Text) : 0;
            if (ACaretNode == nullptr)
                ACaretNode = InsertCaretPlaceholder(parent, index);
        }
    }
    // 10.
    parent->SyntaxModified = true;
    ClearScaffoldMarks(parent);
    // Pasted nodes were stripped of their ids, so numbering comes after the last insertion, when
    // everything new is in place below parent.
    AssignNodeIds(parent);
    MarkModified();
    return ACaretNode != nullptr;
}

}
