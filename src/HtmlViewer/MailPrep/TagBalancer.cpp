#include "HtmlViewer/MailPrep/TagBalancer.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Parser/HtmlParser.h"

namespace HtmlViewer {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <size_t N>
bool InSet(const std::string_view (&ASet)[N], std::string_view AName)
{
    // The length is compared here first: most names differ from most members in it.
    for (auto member : ASet)
        if (member.size() == AName.size() && Velmora::Core::AsciiEqualsIgnoreCase(member, AName))
            return true;
    return false;
}

constexpr std::string_view VoidTags[] = { "area", "base", "br", "col", "embed", "hr", "img", "input",
    "link", "meta", "param", "source", "track", "wbr" };
constexpr std::string_view FormattingTags[] = { "a", "b", "big", "code", "em", "font", "i", "label",
    "nobr", "s", "small", "span", "strike", "strong", "sub", "sup", "tt", "u" };
constexpr std::string_view ReopenableBlockTags[] = { "blockquote", "center", "div", "section",
    "article", "p", "li", "dd", "dt", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6" };
constexpr std::string_view BlockTags[] = { "address", "article", "aside", "blockquote", "center",
    "details", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "hr", "main", "menu", "nav", "ol", "p", "pre", "section", "table", "tbody", "thead", "tfoot", "tr", "td",
    "th", "ul", "caption", "colgroup", "li", "dd", "dt" };
constexpr std::string_view TableTags[] = { "table", "tbody", "thead", "tfoot", "tr", "td", "th" };
constexpr std::string_view BoundaryTags[] = { "table", "caption", "colgroup", "tbody", "thead", "tfoot",
    "tr", "td", "th", "ul", "ol", "li", "dl", "dd", "dt", "select", "datalist", "optgroup", "option" };

// The open-element stack with counters that answer the per-token questions of the
// repairs in constant time, so that deep hostile nesting does not make each token
// walk the whole stack.
class TRepairStack {
public:
    std::vector<TOpenRepairTag> Items;

    void Push(TOpenRepairTag AItem)
    {
        const bool formatting = IsInlineFormattingTag(AItem.TagName);
        const bool boundary = IsFormattingBoundaryTag(AItem.TagName);
        FNonFormattingBelow.push_back(Count(FNonFormattingBelow) + (formatting ? 0 : 1));
        FBoundaryBelow.push_back(Count(FBoundaryBelow) + (boundary ? 1 : 0));
        if (IsTableRepairTag(AItem.TagName))
            FTableIndices.push_back(static_cast<int>(Items.size()));
        ++FOpenByName[AItem.TagName];
        Items.push_back(std::move(AItem));
    }

    void Truncate(size_t ASize)
    {
        while (Items.size() > ASize) {
            auto found = FOpenByName.find(Items.back().TagName);
            if (found != FOpenByName.end() && --found->second == 0)
                FOpenByName.erase(found);
            Items.pop_back();
            FNonFormattingBelow.pop_back();
            FBoundaryBelow.pop_back();
        }
        while (!FTableIndices.empty() && FTableIndices.back() >= static_cast<int>(Items.size()))
            FTableIndices.pop_back();
    }

    int FindLast(std::string_view AName) const
    {
        if (FOpenByName.find(Velmora::Core::AsciiLowerCase(AName)) == FOpenByName.end())
            return -1;
        return FindLastOpenTag(Items, AName);
    }

    int InnermostTable() const { return FTableIndices.empty() ? -1 : FTableIndices.back(); }

    bool OnlyFormattingTagsAbove(int AIndex) const
    {
        return Count(FNonFormattingBelow) == FNonFormattingBelow[static_cast<size_t>(AIndex)];
    }

    bool HasContainerTagAbove(int AIndex) const
    {
        return Count(FBoundaryBelow) != FBoundaryBelow[static_cast<size_t>(AIndex)];
    }

private:
    // Entry i counts the matching elements at indices 0..i.
    std::vector<int> FNonFormattingBelow;
    std::vector<int> FBoundaryBelow;
    std::vector<int> FTableIndices;
    std::unordered_map<std::string, int> FOpenByName;

    static int Count(const std::vector<int>& ACounts) { return ACounts.empty() ? 0 : ACounts.back(); }
};

void WriteEndTag(std::string& AOut, const std::string& AName)
{
    AOut += "</";
    AOut += AName;
    AOut += '>';
}

void CloseOpenTagsDownTo(TRepairStack& AStack, int AIndex, bool AReopenAll, std::string& AOut)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(AStack.Items.size()))
        return;
    std::vector<TOpenRepairTag> remembered;
    for (int i = static_cast<int>(AStack.Items.size()) - 1; i > AIndex; --i) {
        const auto& item = AStack.Items[static_cast<size_t>(i)];
        WriteEndTag(AOut, item.TagName);
        if (AReopenAll || IsReopenableTag(item.TagName))
            remembered.push_back(item);
    }
    WriteEndTag(AOut, AStack.Items[static_cast<size_t>(AIndex)].TagName);
    Velmora::Core::CountScanWork(AStack.Items.size() - static_cast<size_t>(AIndex));
    AStack.Truncate(static_cast<size_t>(AIndex));
    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it) {
        AOut += it->StartToken;
        AStack.Push(std::move(*it));
    }
}

std::vector<TOpenRepairTag> SuspendOpenFormattingTags(TRepairStack& AStack, std::string& AOut)
{
    size_t start = AStack.Items.size();
    while (start > 0 && IsInlineFormattingTag(AStack.Items[start - 1].TagName) && AStack.Items[start - 1].TagName != "a")
        --start;
    std::vector<TOpenRepairTag> run(AStack.Items.begin() + static_cast<std::ptrdiff_t>(start), AStack.Items.end());
    for (auto it = run.rbegin(); it != run.rend(); ++it)
        WriteEndTag(AOut, it->TagName);
    AStack.Truncate(start);
    return run;
}

void ReopenFormattingTags(TRepairStack& AStack, std::vector<TOpenRepairTag> ATags, std::string& AOut)
{
    for (auto& tag : ATags) {
        AOut += tag.StartToken;
        AStack.Push(std::move(tag));
    }
}

// Comments, doctypes and processing instructions never open an element.
bool IsDeclarationName(std::string_view AName) { return !AName.empty() && (AName[0] == '!' || AName[0] == '?'); }

void AppendInTableCell(std::string& AOut, std::string_view AContent, std::string_view AContext)
{
    if (AContext == "tr") {
        AOut += "<td>";
        AOut += AContent;
        AOut += "</td>";
    } else if (AContext == "tbody" || AContext == "thead" || AContext == "tfoot") {
        AOut += "<tr><td>";
        AOut += AContent;
        AOut += "</td></tr>";
    } else {
        AOut += AContent;
    }
}

// A token as the sequential walks see it: a view valid while the walk is at it.
struct TMarkupTokenView {
    bool IsTag = false;
    std::string_view Text;
};

}

void ForEachMarkupToken(std::string_view AHtml, const std::function<void(bool, std::string_view)>& AOnToken)
{
    // A text token is handed out as a view of the input while it holds no escaped "<";
    // from its first one on it is assembled in this buffer.
    std::string text;
    size_t textStart = 0;
    size_t textEnd = 0;
    bool assembled = false;
    auto flushText = [&] {
        if (assembled) {
            if (!text.empty())
                AOnToken(false, text);
            text.clear();
            assembled = false;
        } else if (textEnd > textStart) {
            AOnToken(false, AHtml.substr(textStart, textEnd - textStart));
        }
        textStart = textEnd = 0;
    };
    auto appendText = [&](size_t AFrom, size_t ATo) {
        if (AFrom == ATo)
            return;
        if (assembled) {
            text.append(AHtml.substr(AFrom, ATo - AFrom));
        } else if (textEnd == textStart) {
            textStart = AFrom;
            textEnd = ATo;
        } else {
            // Views are only ever extended at their end, where the input continues.
            textEnd = ATo;
        }
    };
    auto appendEscapedLt = [&] {
        if (!assembled) {
            text.assign(AHtml.substr(textStart, textEnd - textStart));
            assembled = true;
        }
        text += "&lt;";
    };
    size_t nextGt = std::string_view::npos;
    bool nextGtKnown = false;
    size_t i = 0;
    const size_t n = AHtml.size();
    while (i < n) {
        const size_t lt = AHtml.find('<', i);
        if (lt == std::string_view::npos) {
            appendText(i, n);
            break;
        }
        appendText(i, lt);
        // The next ">" is searched once per stretch, so a run of "<" without any ">"
        // after them stays linear.
        if (!nextGtKnown || (nextGt != std::string_view::npos && nextGt <= lt)) {
            nextGt = AHtml.find('>', lt + 1);
            nextGtKnown = true;
        }
        const bool startsTag = lt + 1 < n
            && (IsAsciiLetter(AHtml[lt + 1]) || AHtml[lt + 1] == '/' || AHtml[lt + 1] == '!' || AHtml[lt + 1] == '?');
        if (!startsTag || nextGt == std::string_view::npos) {
            appendEscapedLt();
            i = lt + 1;
            continue;
        }
        flushText();
        AOnToken(true, AHtml.substr(lt, nextGt + 1 - lt));
        i = nextGt + 1;
    }
    flushText();
    Velmora::Core::CountScanWork(n);
}

std::vector<TMarkupToken> TokenizeMarkup(std::string_view AHtml)
{
    std::vector<TMarkupToken> tokens;
    ForEachMarkupToken(AHtml, [&](bool AIsTag, std::string_view AText) { tokens.push_back({ AIsTag, std::string(AText) }); });
    return tokens;
}

bool IsVoidRepairTag(std::string_view AName) { return InSet(VoidTags, AName); }
bool IsInlineFormattingTag(std::string_view AName) { return InSet(FormattingTags, AName); }
bool IsReopenableTag(std::string_view AName) { return IsInlineFormattingTag(AName) || InSet(ReopenableBlockTags, AName); }
bool IsBlockRepairTag(std::string_view AName) { return InSet(BlockTags, AName); }
bool IsTableRepairTag(std::string_view AName) { return InSet(TableTags, AName); }
bool IsFormattingBoundaryTag(std::string_view AName) { return InSet(BoundaryTags, AName); }

std::string ExtractTagName(std::string_view AToken)
{
    // The walks' tokens start with "<" and end with ">", the name or "/" right after the
    // "<": the name is read in place, as the general reading below would read it.
    const size_t n = AToken.size();
    if (n >= 2 && AToken.front() == '<' && AToken.back() == '>' && !Velmora::Core::IsTrimmable(AToken[1])) {
        size_t start = AToken[1] == '/' ? 2 : 1;
        if (start == 1 || start >= n - 1 || !Velmora::Core::IsTrimmable(AToken[start])) {
            size_t end = start;
            while (end < n - 1 && !IsSpace(AToken[end]) && AToken[end] != '/')
                ++end;
            // A name that runs to the ">" loses the bytes the trim would take from the end.
            if (end == n - 1)
                while (end > start && Velmora::Core::IsTrimmable(AToken[end - 1]))
                    --end;
            return Velmora::Core::AsciiLowerCase(AToken.substr(start, end - start));
        }
    }
    std::string_view text = Velmora::Core::Trim(AToken);
    if (!text.empty() && text.front() == '<')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == '>')
        text.remove_suffix(1);
    text = Velmora::Core::Trim(text);
    if (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    text = Velmora::Core::Trim(text);
    size_t end = 0;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '/')
        ++end;
    return Velmora::Core::AsciiLowerCase(text.substr(0, end));
}

bool IsEndTagToken(std::string_view AToken) { return Velmora::Core::Trim(AToken).starts_with("</"); }
bool IsSelfClosingToken(std::string_view AToken) { return Velmora::Core::Trim(AToken).ends_with("/>"); }

int FindLastOpenTag(const std::vector<TOpenRepairTag>& AStack, std::string_view AName)
{
    for (int i = static_cast<int>(AStack.size()) - 1; i >= 0; --i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AStack[static_cast<size_t>(i)].TagName, AName)) {
            Velmora::Core::CountScanWork(AStack.size() - static_cast<size_t>(i));
            return i;
        }
    Velmora::Core::CountScanWork(AStack.size());
    return -1;
}

bool ParseStartTag(std::string_view AToken, std::string& AName, TTagAttributes& AAttributes, bool& ASelfClosing)
{
    AAttributes.clear();
    return ScanStartTag(AToken, AName, ASelfClosing, [&](std::string_view AAttribute, std::string_view AValue) {
        const std::string name = Velmora::Core::AsciiLowerCase(AAttribute);
        const int existing = IndexOfAttribute(AAttributes, name);
        if (AValue.empty()) {
            if (existing >= 0)
                AAttributes.erase(AAttributes.begin() + existing);
        } else if (existing >= 0) {
            AAttributes[static_cast<size_t>(existing)].second.assign(AValue);
        } else {
            AAttributes.emplace_back(name, std::string(AValue));
        }
    });
}

int IndexOfAttribute(const TTagAttributes& AAttributes, std::string_view AName)
{
    for (size_t i = 0; i < AAttributes.size(); ++i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AAttributes[i].first, AName))
            return static_cast<int>(i);
    return -1;
}

std::string BalanceHtmlTags(std::string_view AHtml)
{
    struct TSuspendedBoundary {
        std::string BoundaryTag;
        std::vector<TOpenRepairTag> Tags;
    };
    std::string out;
    out.reserve(AHtml.size() + AHtml.size() / 8);
    TRepairStack stack;
    std::vector<TSuspendedBoundary> boundaries;
    ForEachMarkupToken(AHtml, [&](bool AIsTag, std::string_view AText) {
        const TMarkupTokenView token { AIsTag, AText };
        if (!token.IsTag) {
            out += token.Text;
            return;
        }
        const std::string name = ExtractTagName(token.Text);
        if (name.empty() || IsDeclarationName(name)) {
            out += token.Text;
            return;
        }
        if (IsEndTagToken(token.Text)) {
            const int k = stack.FindLast(name);
            if (k < 0)
                return;
            if (IsInlineFormattingTag(name)) {
                CloseOpenTagsDownTo(stack, k, false, out);
            } else {
                for (int i = static_cast<int>(stack.Items.size()) - 1; i >= k; --i)
                    WriteEndTag(out, stack.Items[static_cast<size_t>(i)].TagName);
                stack.Truncate(static_cast<size_t>(k));
            }
            if (IsFormattingBoundaryTag(name) && !boundaries.empty() && Velmora::Core::AsciiEqualsIgnoreCase(boundaries.back().BoundaryTag, name)) {
                auto tags = std::move(boundaries.back().Tags);
                boundaries.pop_back();
                ReopenFormattingTags(stack, std::move(tags), out);
            }
            return;
        }
        if (IsBlockRepairTag(name)) {
            const int p = stack.FindLast("p");
            if (p >= 0)
                CloseOpenTagsDownTo(stack, p, false, out);
        }
        if (name == "a") {
            const int a = stack.FindLast("a");
            if (a >= 0 && !stack.HasContainerTagAbove(a))
                CloseOpenTagsDownTo(stack, a, true, out);
        }
        if (IsFormattingBoundaryTag(name)) {
            auto tags = SuspendOpenFormattingTags(stack, out);
            if (!tags.empty())
                boundaries.push_back({ name, std::move(tags) });
        }
        out += token.Text;
        if (!IsSelfClosingToken(token.Text) && !IsVoidRepairTag(name))
            stack.Push({ name, std::string(token.Text), {}, 0 });

    });
    for (auto it = stack.Items.rbegin(); it != stack.Items.rend(); ++it)
        WriteEndTag(out, it->TagName);
    return out;
}

std::string RepairTableStructure(std::string_view AHtml)
{
    std::string out;
    out.reserve(AHtml.size() + AHtml.size() / 8);
    TRepairStack stack;
    ForEachMarkupToken(AHtml, [&](bool AIsTag, std::string_view AText) {
        const TMarkupTokenView token { AIsTag, AText };
        const int k = stack.InnermostTable();
        const std::string ctx = k >= 0 ? stack.Items[static_cast<size_t>(k)].TagName : std::string();
        const bool direct = k >= 0 && stack.OnlyFormattingTagsAbove(k);
        if (!token.IsTag) {
            const std::string& inner = stack.Items.empty() ? ctx : stack.Items.back().TagName;
            if (k >= 0 && !Velmora::Core::Trim(token.Text).empty() && direct && inner != "td" && inner != "th")
                AppendInTableCell(out, token.Text, ctx);
            else
                out += token.Text;
            return;
        }
        const std::string name = ExtractTagName(token.Text);
        if (name.empty() || IsDeclarationName(name)) {
            out += token.Text;
            return;
        }
        if (IsEndTagToken(token.Text)) {
            const int found = stack.FindLast(name);
            if (found < 0)
                return;
            out += token.Text;
            const std::string suffix = stack.Items[static_cast<size_t>(found)].SyntheticSuffix;
            const int wrappers = stack.Items[static_cast<size_t>(found)].SyntheticWrapperCount;
            // The balancer that runs next closes the elements above an inline formatting
            // element together with it and opens the reopenable ones again; they stay open
            // here too, so that their own end tags later in the mail still reach it (dropped,
            // they would leave the reopened element open over all the rest of the mail).
            std::vector<TOpenRepairTag> reopened;
            if (suffix.empty() && IsInlineFormattingTag(name)) {
                for (size_t i = static_cast<size_t>(found) + 1; i < stack.Items.size(); ++i)
                    if (stack.Items[i].SyntheticSuffix.empty() && IsReopenableTag(stack.Items[i].TagName))
                        reopened.push_back(stack.Items[i]);
                Velmora::Core::CountScanWork(stack.Items.size() - static_cast<size_t>(found));
            }
            stack.Truncate(static_cast<size_t>(found));
            if (!suffix.empty()) {
                out += suffix;
                stack.Truncate(stack.Items.size() - std::min<size_t>(stack.Items.size(), static_cast<size_t>(wrappers)));
            }
            for (auto& item : reopened)
                stack.Push(std::move(item));
            return;
        }
        const bool closed = IsSelfClosingToken(token.Text) || IsVoidRepairTag(name);
        if (k < 0 || !direct || IsAllowedTableChild(ctx, name) || ctx == "table") {
            out += token.Text;
            if (!closed)
                stack.Push({ name, std::string(token.Text), {}, 0 });
        } else if (closed) {
            AppendInTableCell(out, token.Text, ctx);
        } else if (ctx == "tbody" || ctx == "thead" || ctx == "tfoot") {
            out += "<tr><td>";
            out += token.Text;
            stack.Push({ "tr", "<tr>", {}, 0 });
            stack.Push({ "td", "<td>", {}, 0 });
            stack.Push({ name, std::string(token.Text), "</td></tr>", 2 });
        } else {
            out += "<td>";
            out += token.Text;
            stack.Push({ "td", "<td>", {}, 0 });
            stack.Push({ name, std::string(token.Text), "</td>", 1 });
        }

    });
    return out;
}

}
