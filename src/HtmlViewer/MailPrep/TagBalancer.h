#pragma once

// Single-pass repairs of broken mail markup, done on the token stream before the DOM
// parser sees it: RepairTableStructure closes an open table where a new table starts
// directly in it and drops end tags that are not in table scope (content that stands
// directly in a table stays there, for the parser to move before the table),
// BalanceHtmlTags closes what is open, drops end tags that close nothing and keeps inline
// formatting from spanning tables and lists. Also the token
// functions and the start-tag reader that the markup clean-ups share.

#include "Core/ScanWork.h"
#include "Core/Utf8.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace HtmlViewer {

// One token of mail markup: a tag ("<...>") or a run of text.
struct TMarkupToken {
    bool IsTag = false;
    std::string Text;
};

// Splits markup into tag and text tokens. A tag runs from "<" to the next ">"; a "<"
// that cannot start a tag (not followed by a letter, "/", "!" or "?", or with no ">"
// after it) is text and comes out escaped as "&lt;", so no text is ever lost. Linear
// in the size of the input.
std::vector<TMarkupToken> TokenizeMarkup(std::string_view AHtml);
// The same tokens, handed to AOnToken one by one as (is a tag, text) without building
// the list; the text is valid only during the call. A tag's text is always a view of
// AHtml; so is a text token's, unless it holds an escaped "<".
void ForEachMarkupToken(std::string_view AHtml, const std::function<void(bool, std::string_view)>& AOnToken);
// ForEachMarkupToken with the callback as a template parameter, for the walks that run
// over every token of a mail.
template <typename TOnToken>
void WalkMarkupTokens(std::string_view AHtml, TOnToken&& AOnToken);

// An open element of a repair stack. The views point into the walked input or at
// string literals, so an entry lives no longer than the walk that made it.
struct TOpenRepairTag {
    std::string TagName;              // lower case
    std::string_view StartToken;      // the start tag as it stood in the input
    uint8_t Classes = 0;              // the TMarkupTagClass bits of TagName
    uint8_t NameId = 0;               // TagName's number among the names of the classes, 0 for others
    bool Implied = false;             // a row group or row the standard implies, not written
};

using TTagAttributes = std::vector<std::pair<std::string, std::string>>;

// The number of open elements of each name: one counter per name seen, kept at zero
// when its elements close, so that opening and closing the same names does not allocate.
class TOpenNameCounts {
public:
    void Add(const std::string& AName)
    {
        auto found = FCounts.find(std::string_view(AName));
        if (found == FCounts.end())
            FCounts.emplace(AName, 1);
        else
            ++found->second;
    }

    void Remove(const std::string& AName)
    {
        auto found = FCounts.find(std::string_view(AName));
        if (found != FCounts.end() && found->second > 0)
            --found->second;
    }

    bool Contains(std::string_view AName) const
    {
        auto found = FCounts.find(AName);
        return found != FCounts.end() && found->second > 0;
    }

private:
    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view AText) const { return std::hash<std::string_view>()(AText); }
    };
    std::unordered_map<std::string, int, THash, std::equal_to<>> FCounts;
};

bool IsVoidRepairTag(std::string_view ALowerName);
bool IsInlineFormattingTag(std::string_view ALowerName);
bool IsReopenableTag(std::string_view ALowerName);
bool IsBlockRepairTag(std::string_view ALowerName);
bool IsTableRepairTag(std::string_view ALowerName);
bool IsFormattingBoundaryTag(std::string_view ALowerName);

// The lower-case name of a tag token ("!--" for a comment, "!doctype" for a doctype),
// possibly empty.
std::string ExtractTagName(std::string_view AToken);
// The bytes of AToken that ExtractTagName lower-cases: the name as written, a view of
// AToken.
inline std::string_view TagNameSpan(std::string_view AToken);
// ExtractTagName without a string of its own: the name's view in AToken when it has no
// upper-case letter, else AScratch holding the lower-case name. Valid while both are.
inline std::string_view LowerTagName(std::string_view AToken, std::string& AScratch);
inline bool IsEndTagToken(std::string_view AToken);
inline bool IsSelfClosingToken(std::string_view AToken);

// The sets of names above as bits, for a lower-case name; 0 for a name in none.
enum TMarkupTagClass : uint8_t {
    tcVoid = 1,
    tcFormatting = 2,
    tcReopenable = 4,
    tcBlock = 8,
    tcTable = 16,
    tcBoundary = 32,
    // The formatting elements of the standard (HTML §13.2.4.3), whose end tags the
    // adoption agency handles; a span or label is an ordinary element there.
    tcActiveFormatting = 64,
};
uint8_t TagClassesOfLowerName(std::string_view ALowerName);

// Innermost open element named AName (ignoring case), or -1.
int FindLastOpenTag(const std::vector<TOpenRepairTag>& AStack, std::string_view AName);

// Reads a start tag: its lower-case name and whether it ends with "/>"; each attribute's
// name (as written) and value (without its quotes; empty when it has none) go to
// AOnAttribute in the tag's order. False for end tags, comments, declarations and
// processing instructions, and for a tag without a name.
template <typename TOnAttribute>
bool ScanStartTag(std::string_view AToken, std::string& AName, bool& ASelfClosing, TOnAttribute&& AOnAttribute)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    AName.clear();
    ASelfClosing = false;
    const std::string_view text = Velmora::Core::Trim(AToken);
    if (!text.starts_with("<") || text.starts_with("</") || text.starts_with("<!") || text.starts_with("<?"))
        return false;
    ASelfClosing = text.ends_with("/>");
    size_t i = 1;
    const size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    size_t start = i;
    while (i < n && !isSpace(text[i]) && text[i] != '/' && text[i] != '>')
        ++i;
    AName.assign(text.substr(start, i - start));
    for (char& c : AName)
        c = Velmora::Core::AsciiToLower(c);
    if (AName.empty())
        return false;
    while (true) {
        while (i < n && (isSpace(text[i]) || text[i] == '/'))
            ++i;
        if (i >= n || text[i] == '>')
            break;
        start = i;
        while (i < n && !isSpace(text[i]) && text[i] != '/' && text[i] != '=' && text[i] != '>')
            ++i;
        const std::string_view name = Velmora::Core::Trim(text.substr(start, i - start));
        if (name.empty())
            break;
        while (i < n && isSpace(text[i]))
            ++i;
        std::string_view value;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && isSpace(text[i]))
                ++i;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                start = i;
                while (i < n && text[i] != quote)
                    ++i;
                value = text.substr(start, i - start);
                if (i < n)
                    ++i;
            } else {
                start = i;
                while (i < n && !isSpace(text[i]) && text[i] != '>')
                    ++i;
                value = text.substr(start, i - start);
            }
        }
        AOnAttribute(name, value);
    }
    Velmora::Core::CountScanWork(n);
    return true;
}

// ScanStartTag with the attributes kept: names lower case; attributes without a value or
// with an empty one are absent; of a repeated name the first stands (HTML §13.2.5.33).
bool ParseStartTag(std::string_view AToken, std::string& AName, TTagAttributes& AAttributes, bool& ASelfClosing);
int IndexOfAttribute(const TTagAttributes& AAttributes, std::string_view AName);

std::string BalanceHtmlTags(std::string_view AHtml);
std::string RepairTableStructure(std::string_view AHtml);

// Implementation.

// The helpers below run for every token or every byte of a name in the walks over whole
// mails, in translation units large enough that the compiler stops inlining on its own:
// they are inlined by force.

namespace MarkupTokenDetail {

[[gnu::always_inline]] inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// IsSpace(c) || c == '/', the bytes that end a tag name, as one test of a bit mask.
[[gnu::always_inline]] inline bool EndsTagName(char c)
{
    constexpr uint64_t Stops = (1ull << '\t') | (1ull << '\n') | (1ull << '\r') | (1ull << ' ') | (1ull << '/');
    const auto u = static_cast<unsigned char>(c);
    return u <= '/' && ((Stops >> u) & 1) != 0;
}
[[gnu::always_inline]] inline bool StartsTag(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
}
std::string_view GeneralTagNameSpan(std::string_view AToken);
bool GeneralIsEndTagToken(std::string_view AToken);
bool GeneralIsSelfClosingToken(std::string_view AToken);

// AText.substr(AFrom, ALength) for a range known to lie inside AText.
[[gnu::always_inline]] inline std::string_view Slice(std::string_view AText, size_t AFrom, size_t ALength)
{
    return std::string_view(AText.data() + AFrom, ALength);
}

// The positions of a walk's input that a search for a quoted tag's end (below) has read
// outside quotes on its way to failing. The search is the same from a position on, so a
// later search that reaches a marked position fails too, without reading on: the walk
// resumes after the first ">" of a tag whose search failed, and a run of such tags
// (<a x=">" repeated) would otherwise read the rest of the input once for each tag.
// Allocated at the first failure; one bit a byte.
class TQuotedScanMarks {
public:
    [[gnu::always_inline]] bool Has(size_t AAt) const
    {
        return !FBits.empty() && ((FBits[AAt >> 6] >> (AAt & 63)) & 1) != 0;
    }
    [[gnu::always_inline]] void Set(size_t AAt, size_t ALength)
    {
        if (FBits.empty())
            FBits.assign((ALength + 63) / 64, 0);
        FBits[AAt >> 6] |= uint64_t(1) << (AAt & 63);
    }

private:
    std::vector<uint64_t> FBits;
};

// QuotedTagEnd's search; npos where it finds no end. With AMark it marks what it reads
// outside quotes.
template <bool AMark>
size_t SearchQuotedTagEnd(std::string_view AHtml, size_t ALt, TQuotedScanMarks& AMarks)
{
    const size_t n = AHtml.size();
    size_t i = ALt + 1;
    while (i < n) {
        if (AMarks.Has(i)) {
            Velmora::Core::CountScanWork(i - ALt);
            return std::string_view::npos;
        }
        if constexpr (AMark)
            AMarks.Set(i, n);
        const char c = AHtml[i];
        if (c == '>') {
            Velmora::Core::CountScanWork(i - ALt);
            return i;
        }
        ++i;
        if (c != '=')
            continue;
        while (i < n && IsSpace(AHtml[i]))
            ++i;
        if (i >= n || (AHtml[i] != '"' && AHtml[i] != '\''))
            continue;
        const size_t close = AHtml.find(AHtml[i], i + 1);
        if (close == std::string_view::npos) {
            Velmora::Core::CountScanWork(n - ALt);
            return std::string_view::npos;
        }
        i = close + 1;
    }
    Velmora::Core::CountScanWork(n - ALt);
    return std::string_view::npos;
}

// The ">" that ends the tag starting at ALt, whose first ">" is at AFirstGt: a quoted
// attribute value holds ">" and "<" as text (HTML §13.2.5.36 f.), so <img alt="<Logo>">
// is one tag. A value whose quote is never closed, or quotes that leave no ">" outside
// them up to the end, leave the first ">" as the end, so the text after it stays
// visible. A failed search marks what it read (AMarks, once more over the same stretch),
// so no byte is read outside quotes by more than two searches of one walk.
inline size_t QuotedTagEnd(std::string_view AHtml, size_t ALt, size_t AFirstGt, TQuotedScanMarks& AMarks)
{
    const size_t end = SearchQuotedTagEnd<false>(AHtml, ALt, AMarks);
    if (end != std::string_view::npos)
        return end;
    SearchQuotedTagEnd<true>(AHtml, ALt, AMarks);
    return AFirstGt;
}

}

template <typename TOnToken>
void WalkMarkupTokens(std::string_view AHtml, TOnToken&& AOnToken)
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
                AOnToken(false, std::string_view(text));
            text.clear();
            assembled = false;
        } else if (textEnd > textStart) {
            AOnToken(false, MarkupTokenDetail::Slice(AHtml, textStart, textEnd - textStart));
        }
        textStart = textEnd = 0;
    };
    auto appendText = [&](size_t AFrom, size_t ATo) {
        if (AFrom == ATo)
            return;
        if (assembled) {
            text.append(MarkupTokenDetail::Slice(AHtml, AFrom, ATo - AFrom));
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
            text.assign(MarkupTokenDetail::Slice(AHtml, textStart, textEnd - textStart));
            assembled = true;
        }
        text += "&lt;";
    };
    size_t nextGt = std::string_view::npos;
    bool nextGtKnown = false;
    MarkupTokenDetail::TQuotedScanMarks quotedScanMarks;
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
        if (lt + 1 >= n || !MarkupTokenDetail::StartsTag(AHtml[lt + 1]) || nextGt == std::string_view::npos) {
            appendEscapedLt();
            i = lt + 1;
            continue;
        }
        size_t end = nextGt;
        if (AHtml[lt + 1] != '!' && AHtml[lt + 1] != '?') {
            const std::string_view tag = MarkupTokenDetail::Slice(AHtml, lt, nextGt - lt);
            if (tag.find_first_of("\"'") != std::string_view::npos)
                end = MarkupTokenDetail::QuotedTagEnd(AHtml, lt, nextGt, quotedScanMarks);
        }
        flushText();
        AOnToken(true, MarkupTokenDetail::Slice(AHtml, lt, end + 1 - lt));
        i = end + 1;
    }
    flushText();
    Velmora::Core::CountScanWork(n);
}

[[gnu::always_inline]] inline std::string_view TagNameSpan(std::string_view AToken)
{
    // The walks' tokens start with "<" and end with ">", the name or "/" right after the
    // "<": the name is read in place, as the general reading would read it.
    const size_t n = AToken.size();
    if (n >= 2 && AToken.front() == '<' && AToken.back() == '>' && !Velmora::Core::IsTrimmable(AToken[1])) {
        const size_t start = AToken[1] == '/' ? 2 : 1;
        if (start == 1 || start >= n - 1 || !Velmora::Core::IsTrimmable(AToken[start])) {
            size_t end = start;
            while (end < n - 1 && !MarkupTokenDetail::EndsTagName(AToken[end]))
                ++end;
            // A name that runs to the ">" loses the bytes the trim would take from the end.
            if (end == n - 1)
                while (end > start && Velmora::Core::IsTrimmable(AToken[end - 1]))
                    --end;
            return MarkupTokenDetail::Slice(AToken, start, end - start);
        }
    }
    return MarkupTokenDetail::GeneralTagNameSpan(AToken);
}

[[gnu::always_inline]] inline std::string_view LowerTagName(std::string_view AToken, std::string& AScratch)
{
    const std::string_view name = TagNameSpan(AToken);
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') {
            AScratch.assign(name);
            for (size_t j = i; j < AScratch.size(); ++j)
                AScratch[j] = Velmora::Core::AsciiToLower(AScratch[j]);
            return AScratch;
        }
    return name;
}

[[gnu::always_inline]] inline bool IsEndTagToken(std::string_view AToken)
{
    // A token that starts with "<" trims to itself at its start.
    if (!AToken.empty() && AToken.front() == '<')
        return AToken.size() >= 2 && AToken[1] == '/';
    return MarkupTokenDetail::GeneralIsEndTagToken(AToken);
}

[[gnu::always_inline]] inline bool IsSelfClosingToken(std::string_view AToken)
{
    // A token that ends with ">" trims to itself at its end.
    if (!AToken.empty() && AToken.back() == '>')
        return AToken.size() >= 2 && AToken[AToken.size() - 2] == '/';
    return MarkupTokenDetail::GeneralIsSelfClosingToken(AToken);
}

// AName equals ALower, a lower-case ASCII text, ignoring ASCII case.
[[gnu::always_inline]] inline bool EqualsLowerAscii(std::string_view AName, std::string_view ALower)
{
    if (AName.size() != ALower.size())
        return false;
    for (size_t i = 0; i < AName.size(); ++i)
        if (Velmora::Core::AsciiToLower(AName[i]) != ALower[i])
            return false;
    return true;
}

}
