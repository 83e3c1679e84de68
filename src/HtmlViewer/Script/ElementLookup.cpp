/*
 * Answers questions about a page's script text and node tree without running the script. The text
 * half matches regular expressions against conditions, string arguments and declarations, and
 * evaluates media queries for a given viewport width and a fixed height. The tree half turns a
 * selector into a simple or a tokenized form, tests nodes against it, and steps from a node to its
 * relatives. Where a function returns bool beside an output parameter, the bool tells whether the
 * text was understood and the parameter holds the answer. Nodes are only read, and the returned
 * pointers belong to the tree.
 */
#include "HtmlViewer/Script/ElementLookup.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

std::string LookupLowerTrim(std::string_view AText)
{
    return AsciiLowerCase(Trim(AText));
}

bool LookupSameText(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && AsciiLowerCase(A) == AsciiLowerCase(B);
}

bool LookupStartsWith(std::string_view AText, std::string_view APrefix)
{
    return AText.substr(0, APrefix.size()) == APrefix;
}

// Adds no options of its own, so a pattern that must ignore case or let a dot match line breaks
// has to begin with (?is).
TRegExMatch LookupMatch(std::string_view AInput, const std::string& APattern)
{
    return GetCachedRegEx(APattern, roNone)->Match(AInput);
}

// Must stay free of capture groups: the patterns appended to it refer to their quote as \1 and
// read their value from group 2.
const std::string DeclarationHead = "(?is)\\b(?:const|let|var)\\s+";
const std::string MediaTail = "\\s*=\\s*window\\.matchMedia\\(\\s*(['\"])(.*?)\\1\\s*\\)\\.matches\\s*;";

// Tests one feature, the text between the parentheses, such as min-width: 600px. An unknown name,
// a missing value or a length that cannot be read gives false.
bool LookupMediaFeature(std::string_view AFeature, double AWidth, double AHeight)
{
    const size_t colon = AFeature.find(':');
    const std::string name = LookupLowerTrim(AFeature.substr(0, colon));
    const std::string value = colon == std::string_view::npos ? std::string() : LookupLowerTrim(AFeature.substr(colon + 1));
    // The slack absorbs rounding: a width of 599.995 still meets min-width: 600px, and an exact
    // width may be off by half a pixel.
    const auto compare = [&](double ASide, std::string_view AKind) {
        float length = 0;
        if (!ParseMediaLength(value, length))
            return false;
        if (AKind == "min")
            return ASide >= length - 0.01;
        if (AKind == "max")
            return ASide <= length + 0.01;
        return std::fabs(ASide - length) <= 0.5;
    };
    if (name == "min-width")
        return compare(AWidth, "min");
    if (name == "max-width")
        return compare(AWidth, "max");
    if (name == "width")
        return compare(AWidth, "exact");
    if (name == "min-height")
        return compare(AHeight, "min");
    if (name == "max-height")
        return compare(AHeight, "max");
    if (name == "height")
        return compare(AHeight, "exact");
    // Compares the two sides directly: 1024 by 768 is landscape, 700 by 768 is portrait.
    if (name == "orientation") {
        if (value == "landscape")
            return AWidth >= AHeight - 0.01;
        if (value == "portrait")
            return AHeight > AWidth + 0.01;
    }
    return false;
}

// Builds the month name, day and four-digit year in local time. The names come from a table, so
// the process locale has no effect on them.
std::string LookupLongDate(std::time_t ANow)
{
    static constexpr std::array<const char*, 12> Months = { "January", "February", "March", "April", "May", "June",
        "July", "August", "September", "October", "November", "December" };
    // localtime_r fills the caller's struct rather than a shared one. The month is checked because
    // it indexes the table.
    std::tm local {};
    if (localtime_r(&ANow, &local) == nullptr || local.tm_mon < 0 || local.tm_mon > 11)
        return {};
    char text[64];
    // tm_mon counts from 0, which fits the table, and tm_year counts from 1900.
    std::snprintf(text, sizeof text, "%s %d, %04d", Months[static_cast<size_t>(local.tm_mon)], local.tm_mday,
        local.tm_year + 1900);
    return text;
}

template <typename F>
void LookupWalk(THtmlNode* AStart, F&& AVisit)
{
    WalkPreOrder(AStart, [&](THtmlNode* ANode) { return AVisit(ANode); });
}

// One selector query: the simple form when the text has it, otherwise the full
// matcher's tokens, made once for the whole walk.
class TScriptSelectorQuery {
public:
    // The full matcher's tokens are made only when the simple pattern does not fit, for instance
    // for a selector with a class, an id or a combinator.
    explicit TScriptSelectorQuery(std::string_view ASelectorText)
    {
        FSimple = ParseSimpleSelector(ASelectorText, FSelector);
        if (!FSimple)
            FTokens = TokenizeComplexSelector(ASelectorText);
    }

    bool Matches(const THtmlNode* ANode) const
    {
        if (FSimple)
            return MatchesSimpleSelector(ANode, FSelector);
        // Text and other non-element nodes are ruled out here; the simple branch makes the same
        // test inside MatchesSimpleSelector.
        return ANode->Kind == hnElement && MatchesTokenizedSelector(FTokens, ANode);
    }

private:
    bool FSimple = false;
    TSimpleScriptSelector FSelector;
    std::vector<std::string> FTokens;
};

}

// Makes a text match itself when placed inside a pattern, without adding a capture group, so
// callers can count groups as if it were not there. For example, a.b becomes a\.b and a tab
// becomes \x{9}.
std::string EscapeScriptRegExText(std::string_view AText)
{
    std::string out;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        const auto byte = static_cast<unsigned char>(c);
        // Takes the pair as one step, so the line feed is not escaped a second time.
        if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') {
            out += "\\r\\n";
            ++i;
        } else if (byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_')
            out += c;
        else if (byte < 32 || byte == 127) {
            char code[16];
            std::snprintf(code, sizeof code, "\\x{%x}", byte);
            out += code;
        } else {
            out += '\\';
            out += c;
        }
    }
    return out;
}

// Accepts a plain number or one with px, so 600, 600px and 37.5 px are read and 40em is not. The
// result is true only for a length above zero.
bool ParseMediaLength(std::string_view AText, float& AValue)
{
    AValue = 0;
    const std::string text = LookupLowerTrim(AText);
    const TRegExMatch match = LookupMatch(text, "^([0-9]+(?:\\.[0-9]+)?)\\s*(px)?$");
    if (!match.Success)
        return false;
    AValue = std::strtof(match.Groups[1].Value.c_str(), nullptr);
    return AValue > 0;
}

// The commas separate alternatives: the first item that holds makes the whole list true. Blank
// items are skipped, so an empty list is false. A width that is not positive is replaced by 1024.
bool EvaluateMediaQuery(std::string_view AQueryList, float AViewportWidth)
{
    const double width = AViewportWidth > 0 ? AViewportWidth : 1024;
    const double height = 768;
    size_t from = 0;
    while (from <= AQueryList.size()) {
        const size_t comma = AQueryList.find(',', from);
        const std::string_view raw = AQueryList.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        // Moving past the end after the last item is what ends the loop, as its condition still
        // admits from equal to the size.
        from = comma == std::string_view::npos ? AQueryList.size() + 1 : comma + 1;
        std::string item = LookupLowerTrim(raw);
        if (item.empty())
            continue;
        bool negated = false;
        if (LookupStartsWith(item, "not ")) {
            negated = true;
            item = std::string(Trim(std::string_view(item).substr(4)));
        }
        for (const std::string_view prefix : { std::string_view("only "), std::string_view("screen"), std::string_view("and") })
            if (LookupStartsWith(item, prefix))
                item = std::string(Trim(std::string_view(item).substr(prefix.size())));
        // All features in parentheses must hold. At a width of 800, (min-width: 600px) and
        // (max-width: 900px) passes both tests; at 1000 the second one fails and the item is
        // false.
        bool result = true;
        for (const auto& feature : GetCachedRegEx("\\(([^)]+)\\)", roNone)->Matches(item))
            if (!LookupMediaFeature(feature.Groups[1].Value, width, height)) {
                result = false;
                break;
            }
        // The item counts when exactly one of result and negated is true: not (min-width: 600px)
        // at a width of 500 has result false and negated true, so it holds.
        if (result != negated)
            return true;
    }
    return false;
}

// Returns whether the condition could be decided; its value is in AValue, which is false whenever
// the return is false. Callers must keep undecided apart from decided as false.
bool EvaluateStaticCondition(std::string_view AScriptText, std::string_view ACondition, float AViewportWidth,
    bool& AValue)
{
    AValue = false;
    const std::string_view condition = Trim(ACondition);
    if (condition.empty())
        return false;
    if (LookupSameText(condition, "true") || LookupSameText(condition, "false")) {
        AValue = LookupSameText(condition, "true");
        return true;
    }
    // Each exclamation mark takes one recursion: !!true asks for !true, which asks for true, and
    // the two negations give true again. An undecided inner condition stays undecided.
    if (condition[0] == '!') {
        bool inner = false;
        if (!EvaluateStaticCondition(AScriptText, condition.substr(1), AViewportWidth, inner))
            return false;
        AValue = !inner;
        return true;
    }
    TRegExMatch match = LookupMatch(condition, "(?is)^window\\.matchMedia\\(\\s*(['\"])(.*?)\\1\\s*\\)\\.matches$");
    if (match.Success) {
        AValue = EvaluateMediaQuery(match.Groups[2].Value, AViewportWidth);
        return true;
    }
    // What is left is looked up as a variable name. A longer expression is escaped as a whole,
    // finds no declaration of that form and ends as undecided.
    const std::string name = EscapeScriptRegExText(condition);
    match = LookupMatch(AScriptText, DeclarationHead + name + MediaTail);
    if (match.Success) {
        AValue = EvaluateMediaQuery(match.Groups[2].Value, AViewportWidth);
        return true;
    }
    match = LookupMatch(AScriptText, DeclarationHead + name + "\\s*=\\s*(true|false)\\s*;");
    if (match.Success) {
        AValue = LookupSameText(match.Groups[1].Value, "true");
        return true;
    }
    return false;
}

// A quoted literal is returned without its quotes and may be empty. Anything else is looked up as
// a declared constant, where an empty result means unresolved.
bool ResolveStringValue(std::string_view AScriptText, std::string_view AArgumentText, std::string& AValue,
    const TScriptWallClock& AClock)
{
    AValue.clear();
    const std::string_view text = Trim(AArgumentText);
    if (text.empty())
        return false;
    const TRegExMatch literal = LookupMatch(text, "^(['\"])(.*?)\\1$");
    if (literal.Success) {
        AValue = literal.Groups[2].Value;
        return true;
    }
    AValue = ResolveDeclaredStringConstant(AScriptText, text, AClock);
    return !AValue.empty();
}

namespace {

// Whether the name is given a value after its declaration (a plain or compound
// assignment, an increment or decrement): its declared text is then not what a later
// statement reads. A declaration again is no such place; the first one counts.
bool LookupAssignedAgain(std::string_view AScriptText, std::string_view AName)
{
    const std::string name = EscapeScriptRegExText(AName);
    // The lookbehind keeps out longer names and properties, so neither myname = 1 nor obj.name = 1
    // counts for name. The (?!=) excludes == and ===, and a single < or > is not among the
    // operators, so <= and >= do not match either.
    const std::string pattern = "(?s)(?<![A-Za-z0-9_$.])" + name + "\\s*(?:\\*\\*|<<|>>>?|\\?\\?|&&|\\|\\||[-+*/%&|^])?=(?!=)"
        + "|(?:\\+\\+|--)\\s*" + name + "(?![A-Za-z0-9_$])|(?<![A-Za-z0-9_$.])" + name + "\\s*(?:\\+\\+|--)";
    const auto nameChar = [](char AChar) {
        return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z') || (AChar >= '0' && AChar <= '9') || AChar == '_'
            || AChar == '$';
    };
    for (const TRegExMatch& match : CachedRegExMatches(AScriptText, pattern)) {
        // Index is 1-based, so this is the text in front of the match, which is then trimmed back
        // to the preceding word.
        std::string_view before = AScriptText.substr(0, match.Index - 1);
        while (!before.empty() && (before.back() == ' ' || before.back() == '\t' || before.back() == '\n' || before.back() == '\r'))
            before.remove_suffix(1);
        bool declared = false;
        for (std::string_view keyword : { std::string_view("const"), std::string_view("let"), std::string_view("var") })
            if (before.size() >= keyword.size() && before.substr(before.size() - keyword.size()) == keyword
                && (before.size() == keyword.size() || !nameChar(before[before.size() - keyword.size() - 1])))
                declared = true;
        if (!declared)
            return true;
    }
    return false;
}

}

// Knows three declaration shapes: a quoted string, a quoted string plus a random number, and the
// current day as a long date. An empty result means that none fits or that the name is assigned
// again.
std::string ResolveDeclaredStringConstant(std::string_view AScriptText, std::string_view AName,
    const TScriptWallClock& AClock)
{
    if (LookupAssignedAgain(AScriptText, AName))
        return {};
    const std::string head = DeclarationHead + EscapeScriptRegExText(AName);
    TRegExMatch match = LookupMatch(AScriptText, head + "\\s*=\\s*(['\"])(.*?)\\1\\s*;");
    if (match.Success)
        return match.Groups[2].Value;
    match = LookupMatch(AScriptText,
        head
            + "\\s*=\\s*(['\"])(.*?)\\1\\s*\\+\\s*Math\\.floor\\s*\\(\\s*100000000\\s*\\+\\s*Math\\.random\\(\\)\\s*\\*"
              "\\s*900000000\\s*\\)\\s*;");
    if (match.Success)
        return match.Groups[2].Value + "123456789";
    match = LookupMatch(AScriptText,
        head + "\\s*=\\s*today\\.toLocaleDateString\\s*\\(\\s*['\"]en-US['\"]\\s*,\\s*options\\s*\\)\\s*;");
    // The date shape counts only if today is declared as new Date() in the same text. The caller's
    // clock is used when there is one, otherwise the system time.
    if (match.Success
        && LookupMatch(AScriptText, "(?is)\\b(?:const|let|var)\\s+today\\s*=\\s*new\\s+Date\\s*\\(\\s*\\)\\s*;").Success)
        return LookupLongDate(AClock ? AClock() : std::time(nullptr));
    return {};
}

// Accepts a tag name, one attribute filter in brackets, or both: input[type="text"] gives the tag
// input, the attribute type and the value text. False tells the caller to use the full matcher.
bool ParseSimpleSelector(std::string_view ASelectorText, TSimpleScriptSelector& ASelector)
{
    ASelector = {};
    const std::string_view text = Trim(ASelectorText);
    // The length limit is checked before the pattern runs on the text.
    if (text.empty() || text.size() > MaxScriptSelectorLength)
        return false;
    const TRegExMatch match = GetCachedRegEx(
        "^(?:([a-z][a-z0-9:-]*)\\s*)?(?:\\[\\s*([a-z0-9:_-]+)(?:\\s*=\\s*['\"]?([^'\"\\]]+)['\"]?)?\\s*\\])?$",
        RegExOptions({ roIgnoreCase }))->Match(text);
    if (!match.Success)
        return false;
    // Optional parts that took no part in the match read as empty, and the two flags below are
    // derived from that.
    const auto group = [&](size_t AIndex) {
        return AIndex < match.Groups.size() && match.Groups[AIndex].Success ? match.Groups[AIndex].Value : std::string();
    };
    ASelector.TagName = LookupLowerTrim(group(1));
    ASelector.AttrName = LookupLowerTrim(group(2));
    ASelector.AttrValue = group(3);
    ASelector.HasAttributeFilter = !ASelector.AttrName.empty();
    ASelector.HasExplicitValue = !ASelector.AttrValue.empty();
    return !ASelector.TagName.empty() || ASelector.HasAttributeFilter;
}

// Tag names and attribute values are compared without regard to case.
bool MatchesSimpleSelector(const THtmlNode* ANode, const TSimpleScriptSelector& ASelector)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    if (!ASelector.TagName.empty() && !LookupSameText(ASelector.TagName, ANode->TagName))
        return false;
    if (!ASelector.HasAttributeFilter)
        return true;
    const std::string value = ANode->Attr(ASelector.AttrName);
    return !value.empty() && (!ASelector.HasExplicitValue || LookupSameText(value, ASelector.AttrValue));
}

// The start node is tested as well and can be in the result, unlike in
// QuerySelectorFirstDescendant. The nodes are listed in the order of the walk.
std::vector<THtmlNode*> QuerySelectorAllNodes(THtmlNode* AStart, std::string_view ASelectorText)
{
    std::vector<THtmlNode*> found;
    if (AStart == nullptr || ASelectorText.size() > MaxScriptSelectorLength)
        return found;
    const TScriptSelectorQuery query(ASelectorText);
    LookupWalk(AStart, [&](THtmlNode* ANode) {
        if (query.Matches(ANode))
            found.push_back(ANode);
        // True keeps the walk going, since every match is wanted.
        return true;
    });
    return found;
}

THtmlNode* QuerySelectorFirstDescendant(THtmlNode* ANode, std::string_view ASelectorText)
{
    if (ANode == nullptr || Trim(ASelectorText).empty() || ASelectorText.size() > MaxScriptSelectorLength)
        return nullptr;
    const TScriptSelectorQuery query(ASelectorText);
    THtmlNode* found = nullptr;
    // Walking from each child in turn leaves the node itself out of the search. The loop ends with
    // the first child whose subtree has a match.
    for (int i = 0; i < ANode->Children.Count() && found == nullptr; ++i)
        LookupWalk(ANode->Children[i], [&](THtmlNode* ACandidate) {
            if (query.Matches(ACandidate))
                found = ACandidate;
            // Each match overwrites found, so getting the first one relies on false ending the
            // walk.
            return found == nullptr;
        });
    return found;
}

// Begins with the node itself, so an element that fits its own selector is returned. The climb
// ends after MaxScriptAncestorWalk nodes, even if ancestors remain.
THtmlNode* FindClosestAncestor(THtmlNode* ANode, std::string_view ASelectorText)
{
    if (ANode == nullptr || ASelectorText.size() > MaxScriptSelectorLength)
        return nullptr;
    const std::vector<std::string> tokens = TokenizeComplexSelector(ASelectorText);
    THtmlNode* node = ANode;
    for (int visited = 0; node != nullptr && visited < MaxScriptAncestorWalk; ++visited, node = node->Parent)
        if (node->Kind == hnElement && MatchesTokenizedSelector(tokens, node))
            return node;
    return nullptr;
}

// When several elements share an id, the first one in the walk is returned. Ids are compared
// without regard to case.
THtmlNode* FindElementById(THtmlNode* AStart, std::string_view AId)
{
    // An element without an id attribute reads as the empty id; no element has that id.
    if (AId.empty())
        return nullptr;
    THtmlNode* found = nullptr;
    LookupWalk(AStart, [&](THtmlNode* ANode) {
        if (ANode->Kind == hnElement && LookupSameText(ANode->Attr("id"), AId))
            found = ANode;
        return found == nullptr;
    });
    return found;
}

// Looks at nodes of every kind, text included, because a script variable may be bound to a text
// node through firstChild or childNodes.
THtmlNode* FindNodeByNodeId(THtmlNode* AStart, uint64_t ANodeId)
{
    THtmlNode* found = nullptr;
    LookupWalk(AStart, [&](THtmlNode* ANode) {
        if (ANode->NodeId == ANodeId)
            found = ANode;
        return found == nullptr;
    });
    return found;
}

// Returns false only for a null node or an unknown property. A known property without such a node
// gives true with a null target, for instance nextSibling of the last child.
bool TryNavigateNode(THtmlNode* ANode, std::string_view APropertyName, THtmlNode*& ATarget)
{
    ATarget = nullptr;
    if (ANode == nullptr)
        return false;
    const std::string name = AsciiLowerCase(APropertyName);
    // The property names that skip text nodes are those containing element. Among the children
    // text, span, text, firstChild is the first text and firstElementChild the span.
    const bool elementsOnly = name.find("element") != std::string::npos;
    const auto fits = [&](THtmlNode* ACandidate) { return !elementsOnly || ACandidate->Kind == hnElement; };
    THtmlNode* parent = ANode->Parent;
    if (name == "parentnode" || name == "parentelement") {
        if (parent != nullptr && fits(parent))
            ATarget = parent;
        return true;
    }
    if (name == "firstchild" || name == "firstelementchild" || name == "lastchild" || name == "lastelementchild") {
        const bool first = name[0] == 'f';
        const int count = ANode->Children.Count();
        for (int i = 0; i < count; ++i) {
            // Runs from the front for the first child and from the back for the last: with three
            // children, i = 0 reads index 0 or index 2.
            THtmlNode* child = ANode->Children[first ? i : count - 1 - i];
            if (fits(child)) {
                ATarget = child;
                break;
            }
        }
        return true;
    }
    if (name == "previoussibling" || name == "previouselementsibling" || name == "nextsibling"
        || name == "nextelementsibling") {
        if (parent == nullptr)
            return true;
        const int at = parent->Children.IndexOf(ANode);
        if (at < 0)
            return true;
        // The name is one of the four sibling properties here, so its first letter is enough to
        // tell the direction.
        const int step = name[0] == 'p' ? -1 : 1;
        for (int i = at + step; i >= 0 && i < parent->Children.Count(); i += step)
            if (fits(parent->Children[i])) {
                ATarget = parent->Children[i];
                break;
            }
        return true;
    }
    return false;
}

// As in TryNavigateNode, an index past the end gives true with a null target; false means an
// unknown collection, a null node or a negative index.
bool TryGetIndexedChild(THtmlNode* ANode, std::string_view ACollectionName, int32_t AIndex, THtmlNode*& ATarget)
{
    ATarget = nullptr;
    if (ANode == nullptr || AIndex < 0)
        return false;
    if (LookupSameText(ACollectionName, "childnodes")) {
        if (AIndex < ANode->Children.Count())
            ATarget = ANode->Children[AIndex];
        return true;
    }
    if (LookupSameText(ACollectionName, "children")) {
        // Only elements are counted. With the children text, div, text, p, the index 1 passes div
        // at seen 0 and stops at p at seen 1, whereas childNodes[1] is div.
        int32_t seen = 0;
        for (int i = 0; i < ANode->Children.Count(); ++i) {
            THtmlNode* child = ANode->Children[i];
            if (child->Kind != hnElement)
                continue;
            if (seen++ == AIndex) {
                ATarget = child;
                break;
            }
        }
        return true;
    }
    return false;
}

}
