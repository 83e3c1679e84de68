#include "HtmlViewer/Layout/InlineBlockFallback.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/MarkupNumbers.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    constexpr std::string_view SourceIdAttribute = "data-vel-layout-source-id";

    // The value with its double quotes escaped, appended to AOut.
    void AppendQuoteOnlyEscaped(std::string& AOut, std::string_view AValue)
    {
        for (size_t at = AValue.find('"'); at != std::string_view::npos; at = AValue.find('"')) {
            AOut.append(AValue.substr(0, at));
            AOut += "&quot;";
            AValue.remove_prefix(at + 1);
        }
        AOut.append(AValue);
    }

    std::string QuoteOnlyEscaped(std::string_view AValue)
    {
        std::string out;
        out.reserve(AValue.size());
        AppendQuoteOnlyEscaped(out, AValue);
        return out;
    }

    std::string NoBreakAsBlank(std::string_view AText)
    {
        std::string text(AText);
        size_t at = 0;
        while ((at = text.find("\xC2\xA0", at)) != std::string::npos)
            text.replace(at, 2, " ");
        return text;
    }

    bool IsInlineBlockStyleText(const std::string& ALowerStyle)
    {
        for (const char* text : { "display:inline-block", "display: inline-block", "display:inline-table", "display: inline-table" })
            if (ALowerStyle.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string CollectText(const THtmlNode* ANode)
    {
        std::string text;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* ANodeInTree) {
            if (ANodeInTree->Kind == hnText)
                text += ANodeInTree->Text;
            return true;
        });
        return text;
    }

    bool IsTransparentInlineBlockWrapper(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle, bool AAllowComputed)
    {
        if (AItem->Kind != hnElement)
            return false;
        if (!(IsInlineBlockStyleText(AsciiLowerCase(AItem->Attr("style"))) || (AAllowComputed && AStyle.IsInlineBlock)))
            return false;
        if (!AStyle.BackgroundImageUrl.empty() || AStyle.BackgroundColor != 0 || AStyle.BorderWidth > 0
            || AStyle.BorderRadius > 0 || AStyle.HasShadow)
            return false;
        for (int i = 0; i < AItem->Children.Count(); ++i)
            if (AItem->Children[i]->Kind == hnText && !Trim(AItem->Children[i]->Text).empty())
                return false;
        return true;
    }

    bool IsShortInlineSeparator(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle)
    {
        bool tag = false;
        for (const char* name : { "span", "font", "b", "strong", "em", "i" })
            tag = tag || AElement->IsTag(name);
        if (!tag || AStyle.Display != mdInline || AStyle.IsInlineBlock)
            return false;
        std::string text;
        for (int i = 0; i < AElement->Children.Count(); ++i) {
            const THtmlNode* child = AElement->Children[i];
            if (child->Kind == hnElement)
                return false;
            if (child->Kind == hnText)
                text += child->Text;
        }
        text = NoBreakAsBlank(text);
        for (size_t at = Velmora::Core::AsciiFindIgnoreCase(text, "&nbsp;"); at != std::string::npos;
             at = Velmora::Core::AsciiFindIgnoreCase(text, "&nbsp;"))
            text.replace(at, 6, " ");
        size_t length = Velmora::Core::CodePointCount(Trim(text));
        return length >= 1 && length <= 3;
    }

    bool IsMjmlColumnContainer(const THtmlNode* AElement)
    {
        std::string names = AsciiLowerCase(AElement->Attr("class")) + " " + AsciiLowerCase(AElement->Attr("id"));
        return names.find("mj-column-per-") != std::string::npos || names.find("mj-outlook-group-fix") != std::string::npos;
    }

    std::string StripLeadingTagSpacing(const std::string& AHtml)
    {
        size_t end = AHtml.find('>');
        if (end == std::string::npos)
            return AHtml;
        std::string head = AHtml.substr(0, end + 1);
        head = CachedRegExReplace(head,
            R"((?i)(?<=["';\s])(?:padding|padding-left|padding-right|padding-top|padding-bottom|margin-top|margin-bottom)\s*:[^;"']*;?)",
            "");
        return head + AHtml.substr(end + 1);
    }

    std::string Trace(const char* AWhat, const THtmlNode* AContainer)
    {
        std::string classText = AsciiLowerCase(AContainer->Attr("class"));
        return std::string(AWhat) + " tag=" + AsciiLowerCase(Trim(AContainer->TagName))
            + " class=" + std::string(Velmora::Core::LeftCodePoints(classText, 120));
    }

    // The line is made only when it is written: its text measures the whole table
    // built, which costs more than the table's own work on large newsletters.
    template <typename F>
    void WriteTrace(bool ATracing, F&& ALine)
    {
        if (ATracing && IsComponentLogEnabled())
            WriteComponentLog(MailHtmlLogChannel, "inlineblock fallback " + ALine());
    }

    // What the caller will measure of a serialization that is still being written: its
    // UTF-16 length, trimmed and without complete comments (TextLengthWithoutComments
    // of the trimmed result). Passed counts only the part already sure to be in that
    // measure, so that once it is past Limit, whatever the rest adds or trims, the
    // result is too long and the serializers stop: the leading white space is left
    // out, the trailing white space and the last three bytes (the start of a comment
    // opening) wait for more text, a comment not yet closed and everything after it
    // count nothing until it is closed, and a code point counts as one unit (a lead
    // byte or a stray one: each is at least one unit of its decoding).
    struct TSerializationBudget {
        size_t Limit = SIZE_MAX;
        size_t Passed = 0;
        size_t At = 0;
        size_t OpenAt = std::string::npos;
        size_t CloseFrom = 0;
        bool Started = false;

        bool Spent(const std::string& AOut)
        {
            if (Passed > Limit)
                return true;
            const std::string_view text(AOut);
            const std::string_view kept = Velmora::Core::TrimRight(text);
            if (!Started) {
                const std::string_view rest = Velmora::Core::TrimLeft(kept);
                if (rest.empty())
                    return false;
                At = static_cast<size_t>(rest.data() - text.data());
                Started = true;
            }
            const size_t end = std::min(kept.size(), text.size() >= 3 ? text.size() - 3 : 0);
            while (At < end) {
                if (OpenAt == std::string::npos) {
                    const size_t open = text.find("<!--", At);
                    if (open == std::string::npos || open >= end) {
                        Passed += CountLeadBytes(text.substr(At, end - At));
                        At = end;
                        break;
                    }
                    Passed += CountLeadBytes(text.substr(At, open - At));
                    OpenAt = At = open;
                    CloseFrom = open + 4;
                }
                const size_t close = text.find("-->", CloseFrom);
                if (close == std::string::npos) {
                    CloseFrom = std::max(CloseFrom, text.size() >= 2 ? text.size() - 2 : 0);
                    break;
                }
                At = close + 3;
                OpenAt = std::string::npos;
            }
            return Passed > Limit;
        }

        static size_t CountLeadBytes(std::string_view AText)
        {
            size_t count = 0;
            for (char c : AText)
                count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
            return count;
        }
    };

    // The nested content being written is laid out as a document of its own, which holds
    // nothing of the tree from this node up: rules that match an element through those
    // ancestors ("td.c div") would be lost there. The outermost serialization of a thread
    // names the node; the serializations it makes for its parts write into the same text.
    thread_local const THtmlNode* NestedOutside = nullptr;
    thread_local bool NestedOutsideNamed = false;

    class TNestedOutsideScope {
    public:
        explicit TNestedOutsideScope(const THtmlNode* AOutside)
            : FOwner(!NestedOutsideNamed)
        {
            if (FOwner) {
                NestedOutside = AOutside;
                NestedOutsideNamed = true;
            }
        }
        ~TNestedOutsideScope()
        {
            if (FOwner) {
                NestedOutside = nullptr;
                NestedOutsideNamed = false;
            }
        }
        TNestedOutsideScope(const TNestedOutsideScope&) = delete;
        TNestedOutsideScope& operator=(const TNestedOutsideScope&) = delete;

    private:
        bool FOwner;
    };

    // For an element that a style rule matches only through ancestors the nested
    // document does not hold: the declarations of every rule that matches it here, in
    // cascade order, to stand before its own style attribute, so that its cascade there
    // comes out as here. Empty for every other element.
    std::string CarriedRuleDeclarations(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
    {
        if (ASheet == nullptr || NestedOutside == nullptr || ANode->Kind != hnElement)
            return {};
        const THtmlRuleCandidatesPtr candidates = ASheet->GetRuleCandidates(ANode);
        if (candidates == nullptr || candidates->ToMatch.empty())
            return {};
        std::vector<int> matchedHere;
        bool lost = false;
        for (int index : candidates->ToMatch) {
            const std::vector<std::string>& tokens = ASheet->RuleSelectorTokens(index);
            if (!MatchesTokenizedSelector(tokens, ANode))
                continue;
            matchedHere.push_back(index);
            lost = lost || !MatchesTokenizedSelectorBelow(tokens, ANode, NestedOutside);
        }
        if (!lost)
            return {};
        std::vector<int> matched;
        matched.reserve(candidates->Matched.size() + matchedHere.size());
        std::merge(candidates->Matched.begin(), candidates->Matched.end(), matchedHere.begin(), matchedHere.end(),
            std::back_inserter(matched), [&](int a, int b) { return ASheet->CascadesBefore(a, b); });
        std::string text;
        for (int index : matched) {
            const std::string_view declarations = Trim(ASheet->Rules()[static_cast<size_t>(index)].StyleText);
            if (declarations.empty())
                continue;
            text.append(declarations);
            if (declarations.back() != ';')
                text += ';';
        }
        return text;
    }

    // An element (or document) whose children are being written: its style is the parent
    // style of those children; a deque keeps each frame in place while deeper ones come and
    // go, so the children's references into it hold.
    struct TSerializeFrame {
        const THtmlNode* Node = nullptr;
        std::optional<THtmlResolvedStyle> StyleStorage;
        const THtmlResolvedStyle* Style = nullptr;
        float Width = 0;
        int Depth = 0;
        int Next = 0;
        bool Element = false;
        bool Stopped = false;
    };

    // Writes ANode up to its children: a text, a leaf, a hidden element or one written as a
    // table of inline blocks is whole when this returns false; true leaves a frame whose
    // children follow.
    bool OpenSerializedNode(std::deque<TSerializeFrame>& AFrames, std::string& AOut, const THtmlNode* ANode,
        const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet, float ALimit, int ADepth)
    {
        if (ANode == nullptr)
            return false;
        // Parsed trees are at most the parser's nesting deep; a deeper hand-built tree is
        // written by the plain serializer.
        if (ADepth > MaxOpenElementDepth) {
            AOut += SerializeNodeHtml(ANode);
            return false;
        }
        if (ANode->Kind == hnText) {
            AppendTextSourceIdMarker(AOut, ANode);
            AOut += ANode->Text;
            return false;
        }
        // Comments, declarations and raw text are left out, as the plain serializer leaves
        // them (a mail's nested HTML holds a source marker comment before every text).
        if (ANode->Kind != hnElement) {
            if (ANode->Kind != hnDocument)
                return false;
            TSerializeFrame& frame = AFrames.emplace_back();
            frame.Node = ANode;
            frame.Style = &AParentStyle;
            frame.Width = ALimit;
            frame.Depth = ADepth;
            return true;
        }
        TSerializeFrame& frame = AFrames.emplace_back();
        const THtmlResolvedStyle& style = ResolveElementStyleRef(ANode, AParentStyle, ASheet, frame.StyleStorage);
        if (style.Display == mdHidden) {
            AFrames.pop_back();
            return false;
        }
        float width = ALimit;
        if (style.WidthPx > 0)
            width = style.WidthPx;
        else if (style.MaxWidthPx > 0)
            width = ALimit > 0 ? std::min(style.MaxWidthPx, ALimit) : style.MaxWidthPx;
        AOut += '<';
        AOut += ANode->TagName;
        const std::string carried = CarriedRuleDeclarations(ANode, ASheet);
        bool carriedWritten = carried.empty();
        for (const THtmlAttribute& attribute : ANode->Attributes) {
            AOut += ' ';
            AOut += attribute.Name;
            AOut += "=\"";
            if (!carriedWritten && Velmora::Core::AsciiEqualsIgnoreCase(attribute.Name, "style")) {
                AppendQuoteOnlyEscaped(AOut, carried);
                carriedWritten = true;
            }
            AppendQuoteOnlyEscaped(AOut, attribute.Value);
            AOut += '"';
        }
        if (!carriedWritten) {
            AOut += " style=\"";
            AppendQuoteOnlyEscaped(AOut, carried);
            AOut += '"';
        }
        if (ANode->NodeId != 0 && IsAtomicElementNode(ANode) && ANode->Attr(SourceIdAttribute).empty()) {
            AOut += ' ';
            AOut += SourceIdAttribute;
            AOut += "=\"" + std::to_string(ANode->NodeId) + "\"";
        }
        AOut += '>';
        // The tag test folds case itself.
        if (IsVoidElementTag(ANode->TagName)) {
            AFrames.pop_back();
            return false;
        }
        std::string table = BuildInlineBlockFallbackTable(ANode, style, ASheet, false, width);
        if (!Trim(table).empty()) {
            AOut += table;
            AOut += "</";
            AOut += ANode->TagName;
            AOut += '>';
            AFrames.pop_back();
            return false;
        }
        frame.Node = ANode;
        frame.Style = &style;
        frame.Width = width;
        frame.Depth = ADepth;
        frame.Element = true;
        return true;
    }

    // Writes ANode with its subtree; with a budget, the children of each element stop after
    // the one that spends it. The tree is walked with a stack of its own: a mail's nesting
    // takes no thread stack per level.
    void SerializeInto(std::string& AOut, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
        THtmlCssStylesheet* ASheet, float ALimit, int ADepth, TSerializationBudget* ABudget = nullptr)
    {
        std::deque<TSerializeFrame> frames;
        if (!OpenSerializedNode(frames, AOut, ANode, AParentStyle, ASheet, ALimit, ADepth))
            return;
        auto childWritten = [&] {
            if (ABudget != nullptr && ABudget->Spent(AOut))
                frames.back().Stopped = true;
        };
        while (!frames.empty()) {
            TSerializeFrame& top = frames.back();
            if (top.Stopped || top.Next >= top.Node->Children.Count()) {
                if (top.Element) {
                    AOut += "</";
                    AOut += top.Node->TagName;
                    AOut += '>';
                }
                frames.pop_back();
                if (!frames.empty())
                    childWritten();
                continue;
            }
            const int index = top.Next++;
            const THtmlNode* child = top.Node->Children[index];
            const int depth = top.Depth + 1;
            // A text child's marker is read with its preceding sibling at hand (finding a
            // text node among its siblings is a scan of them, per text node).
            if (child != nullptr && child->Kind == hnText && depth <= MaxOpenElementDepth) {
                AppendTextSourceIdMarkerAfter(AOut, child, index > 0 ? top.Node->Children[index - 1] : nullptr);
                AOut += child->Text;
                childWritten();
                continue;
            }
            if (!OpenSerializedNode(frames, AOut, child, *top.Style, ASheet, top.Width, depth))
                childWritten();
        }
    }

    // SerializeInto for child AIndex of AParent.
    void SerializeChildInto(std::string& AOut, const THtmlNode* AParent, int AIndex,
        const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet, float ALimit, int ADepth,
        TSerializationBudget* ABudget = nullptr)
    {
        const THtmlNode* child = AParent->Children[AIndex];
        if (child != nullptr && child->Kind == hnText && ADepth <= MaxOpenElementDepth) {
            AppendTextSourceIdMarkerAfter(AOut, child, AIndex > 0 ? AParent->Children[AIndex - 1] : nullptr);
            AOut += child->Text;
            return;
        }
        SerializeInto(AOut, child, AParentStyle, ASheet, ALimit, ADepth, ABudget);
    }

    bool IsHidden(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
    {
        if (ANode->Kind != hnElement)
            return false;
        std::optional<THtmlResolvedStyle> styleStorage;
        return ResolveElementStyleRef(ANode, AStyle, ASheet, styleStorage).Display == mdHidden;
    }

    bool ContainsBlockStructure(const THtmlNode* ANode)
    {
        bool found = false;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* ANodeInTree) {
            if (found || ANodeInTree->Kind != hnElement)
                return false;
            for (const char* tag :
                { "table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup", "col", "div", "picture" })
                if (ANodeInTree->IsTag(tag))
                    found = true;
            return !found;
        });
        return found;
    }

    bool IsIgnorableElement(const THtmlNode* AElement)
    {
        for (const char* tag : { "head", "style", "script", "meta", "link", "title" })
            if (AElement->IsTag(tag))
                return true;
        if (AElement->Attributes.Has("hidden"))
            return true;
        std::string style = AsciiLowerCase(AElement->Attr("style"));
        style.erase(std::remove(style.begin(), style.end(), ' '), style.end());
        return style.find("display:none") != std::string::npos;
    }

    bool IsSoleContentPath(const THtmlNode* ANode)
    {
        for (const THtmlNode* parent = ANode->Parent; parent != nullptr; parent = parent->Parent) {
            int significant = 0;
            for (int i = 0; i < parent->Children.Count() && significant < 2; ++i) {
                const THtmlNode* child = parent->Children[i];
                if (child->Kind == hnText)
                    significant += Trim(NoBreakAsBlank(child->Text)).empty() ? 0 : 1;
                else if (child->Kind == hnElement && !IsIgnorableElement(child))
                    ++significant;
            }
            if (significant > 1)
                return false;
        }
        return true;
    }

}

bool IsBlankTextNode(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnText && Trim(ANode->Text).empty();
}

bool IsEmptyLink(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("a") || ANode->Attr("href").empty())
        return false;
    for (int i = 0; i < ANode->Children.Count(); ++i)
        if (!IsBlankTextNode(ANode->Children[i]))
            return false;
    return true;
}

std::string SerializeNodeWithInlineBlockFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, float AWidthLimit)
{
    const TNestedOutsideScope outside(ANode != nullptr ? ANode->Parent : nullptr);
    std::string out;
    out.reserve(512);
    SerializeInto(out, ANode, AParentStyle, AStylesheet, AWidthLimit, 0);
    return out;
}

std::string SerializeChildrenWithInlineBlockFallback(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ANode == nullptr)
        return {};
    const TNestedOutsideScope outside(ANode);
    std::string out;
    out.reserve(1024);
    for (int i = 0; i < ANode->Children.Count(); ++i)
        SerializeChildInto(out, ANode, i, AParentStyle, AStylesheet, 0, 1);
    // Trimmed where it stands: the text is a whole mail's body, and a trimmed copy of
    // it would be a second one.
    const std::string_view trimmed = Trim(out);
    const size_t start = static_cast<size_t>(trimmed.data() - out.data());
    out.erase(start + trimmed.size());
    out.erase(0, start);
    return out;
}

std::string BuildInlineBlockFallbackTable(const THtmlNode* AContainer, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, bool ATrace, float AWidth)
{
    if (AContainer == nullptr || AContainer->Kind != hnElement)
        return {};
    bool tracing = ATrace && IsMjmlColumnContainer(AContainer);
    float available = 0;
    if (AStyle.WidthPx > 0)
        available = AStyle.WidthPx - AStyle.PaddingLeft - AStyle.PaddingRight;
    else if (AStyle.MaxWidthPx > 0)
        available = AStyle.MaxWidthPx - AStyle.PaddingLeft - AStyle.PaddingRight;
    else if (AWidth > 0)
        available = AWidth - AStyle.PaddingLeft - AStyle.PaddingRight;

    struct TItem {
        const THtmlNode* Node;
        THtmlResolvedStyle Style;
    };
    std::vector<TItem> items;
    int visible = 0, inlineCount = 0, separators = 0;
    bool sized = false;
    // Visits the visible element children (at most 49) with their styles; false when a
    // child is text that is not blank, which rules the container out, and with
    // AStopAtOther when a visible child is neither an inline block nor a separator,
    // which leaves the counts unequal and rules it out as well.
    auto visitItems = [&](auto&& AVisit, bool AStopAtOther) {
        for (int i = 0; i < AContainer->Children.Count(); ++i) {
            const THtmlNode* child = AContainer->Children[i];
            if (child->Kind == hnText) {
                if (!Trim(NoBreakAsBlank(child->Text)).empty())
                    return false;
                continue;
            }
            if (child->Kind != hnElement || child->IsTag("style") || child->IsTag("script"))
                continue;
            std::optional<THtmlResolvedStyle> styleStorage;
            const THtmlResolvedStyle& style = ResolveElementStyleRef(child, AStyle, AStylesheet, styleStorage);
            if (style.Display == mdHidden)
                continue;
            ++visible;
            if (style.IsInlineBlock || IsInlineBlockStyleText(AsciiLowerCase(child->Attr("style")))) {
                ++inlineCount;
                if (style.WidthPercent > 0 || style.WidthPx > 0 || style.MaxWidthPx > 0 || style.MaxWidthPercent > 0)
                    sized = true;
            } else if (IsShortInlineSeparator(child, style))
                ++separators;
            else if (AStopAtOther)
                return false;
            AVisit(child, style);
            if (visible > 48)
                break;
        }
        return true;
    };
    // Most elements are no row of inline blocks: the counts decide that before any style
    // is kept, fewer than two element children decide it before any is resolved, and the
    // first child of another kind before the styles of the rest are.
    if (!tracing) {
        int elements = 0;
        for (int i = 0; i < AContainer->Children.Count() && elements < 2; ++i) {
            const THtmlNode* child = AContainer->Children[i];
            if (child->Kind == hnElement && !child->IsTag("style") && !child->IsTag("script"))
                ++elements;
        }
        if (elements < 2)
            return {};
        if (!visitItems([](const THtmlNode*, const THtmlResolvedStyle&) {}, true))
            return {};
        if (visible < 2 || visible > 48 || inlineCount < 2 || inlineCount + separators != visible)
            return {};
        visible = inlineCount = separators = 0;
        sized = false;
    }
    if (!visitItems([&](const THtmlNode* AChild, const THtmlResolvedStyle& AChildStyle) {
            items.push_back({ AChild, AChildStyle });
        }, false))
        return {};
    if (visible < 2 || visible > 48) {
        WriteTrace(tracing, [&] { return Trace(("skip visible=" + std::to_string(visible)).c_str(), AContainer); });
        return {};
    }
    if (inlineCount < 2) {
        WriteTrace(tracing, [&] {
            return Trace(("skip inline=" + std::to_string(inlineCount) + " visible=" + std::to_string(visible)).c_str(),
                AContainer);
        });
        return {};
    }
    if (inlineCount + separators != visible) {
        WriteTrace(tracing, [&] {
            return Trace(
                ("skip mismatch inline=" + std::to_string(inlineCount) + " visible=" + std::to_string(visible)).c_str(),
                AContainer);
        });
        return {};
    }

    auto percentOf = [](const THtmlResolvedStyle& AItemStyle) {
        float percent = AItemStyle.WidthPercent;
        if (AItemStyle.MaxWidthPercent > 0 && (percent <= 0 || percent > AItemStyle.MaxWidthPercent))
            percent = AItemStyle.MaxWidthPercent;
        return percent;
    };
    bool fixed = separators == 0;
    for (const TItem& item : items) {
        const THtmlResolvedStyle& s = item.Style;
        if (!(percentOf(s) > 0) || (s.WidthPx > 0 && s.WidthPercent <= 0 && s.MaxWidthPercent <= 0)
            || (s.MaxWidthPx > 0 && s.MaxWidthPercent <= 0))
            fixed = false;
    }

    std::string html;
    if (sized) {
        html = "<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" style=\"width:100%;";
        if (fixed)
            html += "table-layout:fixed;";
        html += "border-collapse:collapse;border-spacing:0;\"><tr>";
    } else {
        html = "<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\"";
        if (AStyle.TextAlign == mtaCenter)
            html += " align=\"center\"";
        else if (AStyle.TextAlign == mtaRight)
            html += " align=\"right\"";
        html += " style=\"width:auto;border-collapse:collapse;border-spacing:0;\"><tr>";
    }
    double rowPercent = 0, rowPx = 0;
    for (const TItem& item : items) {
        const THtmlResolvedStyle& s = item.Style;
        float percent = percentOf(s);
        if (percent > 0 && s.MaxWidthPx <= 0 && rowPercent > 0 && rowPercent + percent > 100.5) {
            html += "</tr><tr>";
            rowPercent = rowPx = 0;
        }
        float pixels = 0;
        if (s.MaxWidthPx > 0 && (s.WidthPercent > 0 || s.WidthPx <= 0 || s.WidthPx > s.MaxWidthPx))
            pixels = s.MaxWidthPx;
        else if (s.WidthPx > 0 && s.WidthPercent <= 0)
            pixels = s.WidthPx;
        if (pixels > 0) {
            double itemPx = static_cast<double>(pixels) + std::max(0.0f, s.MarginLeft) + std::max(0.0f, s.MarginRight);
            if (s.BoxSizingKind != mbxBorderBox)
                itemPx += std::max(0.0f, s.PaddingLeft) + std::max(0.0f, s.PaddingRight) + HorizontalBorderOf(s);
            if (available > 0 && rowPx > 0 && rowPx + itemPx > available + 0.5) {
                html += "</tr><tr>";
                rowPercent = rowPx = 0;
            }
            rowPx += itemPx;
        }
        bool wrapper = IsTransparentInlineBlockWrapper(item.Node, s, fixed);
        std::string content;
        if (wrapper) {
            content = SerializeChildrenMergingEmptyLinks(item.Node, s, AStylesheet);
            if (item.Node->IsTag("table"))
                content = "<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">"
                    + content + "</table>";
        } else
            content = SerializeNodeWithInlineBlockFallback(item.Node, AStyle, AStylesheet, AWidth);
        if (Trim(content).empty())
            content = SerializeNodeWithInlineBlockFallback(item.Node, AStyle, AStylesheet, AWidth);
        if (Trim(content).empty())
            continue;
        std::string cell = s.VerticalAlign == mvaMiddle ? "vertical-align:middle;"
            : s.VerticalAlign == mvaBottom              ? "vertical-align:bottom;"
                                                        : "vertical-align:top;";
        if (s.WidthPercent > 0 && s.MaxWidthPx > 0)
            cell += "width:" + FormatIntegerNumber(s.MaxWidthPx) + "px;";
        else if (percent > 0) {
            cell += "width:" + FormatDecimalNumber(percent) + "%;";
            rowPercent += percent;
        }
        if (s.WidthPx > 0 && s.WidthPercent <= 0)
            cell += "width:" + FormatIntegerNumber(s.WidthPx) + "px;";
        if (s.BoxSizingKind == mbxBorderBox)
            cell += "box-sizing:border-box;";
        if (s.TextAlign == mtaCenter)
            cell += "text-align:center;";
        if (!sized) {
            if (!wrapper)
                content = StripLeadingTagSpacing(content);
            if (Velmora::Core::CodePointCount(Trim(CollectText(item.Node))) <= 40)
                cell += "white-space:nowrap;";
        }
        if (s.PaddingLeft > 0)
            cell += "padding-left:" + FormatDecimalNumber(s.PaddingLeft) + "px;";
        if (s.PaddingRight > 0)
            cell += "padding-right:" + FormatDecimalNumber(s.PaddingRight) + "px;";
        double top = static_cast<double>(s.PaddingTop) + std::max(0.0f, s.MarginTop);
        if (top > 0)
            cell += "padding-top:" + FormatDecimalNumber(top) + "px;";
        double bottom = static_cast<double>(s.PaddingBottom) + std::max(0.0f, s.MarginBottom);
        if (bottom > 0)
            cell += "padding-bottom:" + FormatDecimalNumber(bottom) + "px;";
        if (s.PaddingLeft > 0 || s.PaddingTop > 0 || s.PaddingRight > 0 || s.PaddingBottom > 0 || s.MarginTop > 0
            || s.MarginBottom > 0)
            cell += "box-sizing:border-box;";
        html += "<td style=\"" + cell + "\">" + content + "</td>";
    }
    html += "</tr></table>";
    WriteTrace(tracing, [&] {
        return Trace(("build inline=" + std::to_string(inlineCount) + " visible=" + std::to_string(visible)
                         + " len=" + std::to_string(Utf16Length(html)))
                         .c_str(),
            AContainer);
    });
    return html;
}

std::string SerializeChildrenMergingEmptyLinks(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, size_t ALengthLimit)
{
    if (ANode == nullptr)
        return {};
    const TNestedOutsideScope outside(ANode);
    TSerializationBudget budgetStorage;
    budgetStorage.Limit = ALengthLimit;
    TSerializationBudget* budget = ALengthLimit != SIZE_MAX ? &budgetStorage : nullptr;
    std::string out;
    out.reserve(1024);
    const int count = ANode->Children.Count();
    auto skipIgnorable = [&](int AFrom) {
        int k = AFrom;
        while (k < count && (IsBlankTextNode(ANode->Children[k]) || IsHidden(ANode->Children[k], AStyle, AStylesheet)))
            ++k;
        return k;
    };
    int i = 0;
    while (i < count) {
        const THtmlNode* child = ANode->Children[i];
        if (IsHidden(child, AStyle, AStylesheet)) {
            ++i;
            continue;
        }
        if (IsEmptyLink(child)) {
            int next = skipIgnorable(i + 1);
            if (next < count && !IsHidden(ANode->Children[next], AStyle, AStylesheet)
                && ContainsBlockStructure(ANode->Children[next])) {
                int after = skipIgnorable(next + 1);
                std::string start = BuildStartTagHtml(child);
                out += start;
                SerializeInto(out, ANode->Children[next], AStyle, AStylesheet, 0, 1, budget);
                out += BuildEndTagHtml(child);
                if (budget != nullptr && budget->Spent(out))
                    break;
                if (after < count && IsEmptyLink(ANode->Children[after])
                    && !IsHidden(ANode->Children[after], AStyle, AStylesheet)
                    && Velmora::Core::AsciiEqualsIgnoreCase(BuildStartTagHtml(ANode->Children[after]), start))
                    i = after + 1;
                else
                    i = next + 1;
                continue;
            }
        }
        SerializeChildInto(out, ANode, i, AStyle, AStylesheet, 0, 1, budget);
        if (budget != nullptr && budget->Spent(out))
            break;
        ++i;
    }
    return TrimCopy(out);
}

std::string SerializeChildrenInResetScope(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, size_t ALengthLimit)
{
    // The wrapper adds to the content's length unless its start tag opens a comment
    // that the content closes: only then the content alone says nothing of the whole.
    if (ALengthLimit != SIZE_MAX && AElement != nullptr)
        for (const THtmlAttribute& attribute : AElement->Attributes)
            if (attribute.Value.find("<!--") != std::string::npos || attribute.Name.find("<!--") != std::string::npos)
                ALengthLimit = SIZE_MAX;
    // The scope wrapper is the element itself (its classes kept): the nested document
    // holds it.
    const TNestedOutsideScope outside(AElement != nullptr ? AElement->Parent : nullptr);
    std::string content = SerializeChildrenMergingEmptyLinks(AElement, AStyle, AStylesheet, ALengthLimit);
    if (AElement == nullptr || AElement->Kind != hnElement || content.empty())
        return content;
    std::string html = "<" + AElement->TagName;
    for (const THtmlAttribute& attribute : AElement->Attributes) {
        if (Velmora::Core::AsciiEqualsIgnoreCase(attribute.Name, "style")
            || Velmora::Core::AsciiEqualsIgnoreCase(attribute.Name, "data-htmlviewer-inherit")
            || Velmora::Core::AsciiEqualsIgnoreCase(attribute.Name, "data-htmlviewer-scope"))
            continue;
        html += " " + attribute.Name + "=\"" + QuoteOnlyEscaped(attribute.Value) + "\"";
    }
    html += " data-htmlviewer-scope=\"1\" style=\"display:block;margin:0;padding:0;border:0;border-radius:0;"
            "box-shadow:none;background:none;background-image:none;width:auto;min-width:0;max-width:none;height:auto;"
            "min-height:0;max-height:none;overflow:visible;position:static;left:auto;top:auto;right:auto;bottom:auto;"
            "float:none;clear:none;\">";
    // One allocation for the whole: the content can be a long section, which each
    // growth of a concatenation copied again.
    html.reserve(html.size() + content.size() + AElement->TagName.size() + 3);
    html += content;
    html += "</";
    html += AElement->TagName;
    html += '>';
    return html;
}

bool TryBuildInlineBlockFallbackHtml(std::string_view AHtml, float AWidth, std::string_view AStyleHtml, std::string& AResult)
{
    AResult.clear();
    if (Trim(AHtml).empty())
        return false;
    if (AWidth <= 0)
        AWidth = 800;
    std::string text = !Trim(AStyleHtml).empty() ? std::string(AStyleHtml) + std::string(AHtml) : std::string(AHtml);
    std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(text, AWidth);
    std::unique_ptr<THtmlNode> root = ParseHtmlTreeLight(AHtml);
    // Answers about this tree stay with it: the memo of a build running meanwhile must
    // not keep answers for nodes that are freed when this call returns.
    TLayoutPredicateMemoScope memo;
    struct TPending {
        const THtmlNode* Node;
        THtmlResolvedStyle Parent;
    };
    std::vector<TPending> pending;
    pending.push_back({ root.get(), DefaultResolvedStyle() });
    while (!pending.empty()) {
        TPending current = std::move(pending.back());
        pending.pop_back();
        const THtmlNode* node = current.Node;
        THtmlResolvedStyle style = current.Parent;
        if (node->Kind == hnElement) {
            style = ResolveElementStyle(node, current.Parent, sheet.get());
            if (style.Display == mdHidden)
                continue;
            std::string table = BuildInlineBlockFallbackTable(node, style, sheet.get(), false, AWidth);
            if (!Trim(table).empty() && IsSoleContentPath(node)) {
                AResult = std::move(table);
                return true;
            }
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ node->Children[i], style });
    }
    return false;
}

std::string BuildInlineBlockFallbackHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float AContentWidth)
{
    return BuildInlineBlockFallbackTable(ANode, AStyle, AStylesheet, true, AContentWidth);
}

}
