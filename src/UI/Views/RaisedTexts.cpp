#include "UI/Views/RaisedTexts.h"

#include "UI/Views/UiLocalization.h"
#include "UI/Views/UiOwnTexts.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <vector>

namespace Velmora::UI {

namespace {

// A German own text cut at its placeholders: Literals has one entry more than Kinds.
struct TRaisedPattern {
    const TUiOwnTextRow* Row = nullptr;
    std::vector<std::string_view> Literals;
    std::string Kinds; // 's' or 'd' per placeholder
    size_t LiteralSize = 0;
};

// Cuts a text at "%s" and "%d"; false for other placeholders, for two placeholders in a row
// and for texts with too little of their own to be told apart from any other text.
bool RaisedPatternOf(const TUiOwnTextRow& ARow, TRaisedPattern& APattern)
{
    const std::string_view text(ARow.German);
    APattern.Row = &ARow;
    size_t start = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        const char kind = text[i + 1];
        if (kind != 's' && kind != 'd')
            return false;
        APattern.Literals.push_back(text.substr(start, i - start));
        APattern.Kinds += kind;
        start = i + 2;
        ++i;
    }
    APattern.Literals.push_back(text.substr(start));
    if (APattern.Kinds.empty())
        return false;
    for (size_t i = 1; i + 1 < APattern.Literals.size(); ++i)
        if (APattern.Literals[i].empty())
            return false;
    for (std::string_view literal : APattern.Literals)
        APattern.LiteralSize += literal.size();
    return APattern.LiteralSize >= 8;
}

const std::vector<TRaisedPattern>& RaisedPatterns()
{
    static const std::vector<TRaisedPattern> patterns = [] {
        std::vector<TRaisedPattern> out;
        int count = 0;
        const TUiOwnTextRow* rows = UiOwnTextRows(count);
        for (int i = 0; i < count; ++i) {
            TRaisedPattern pattern;
            if (RaisedPatternOf(rows[i], pattern))
                out.push_back(std::move(pattern));
        }
        // The text with the most of its own first: it is the closer match.
        std::stable_sort(out.begin(), out.end(),
            [](const TRaisedPattern& A, const TRaisedPattern& B) { return A.LiteralSize > B.LiteralSize; });
        return out;
    }();
    return patterns;
}

const std::unordered_map<std::string_view, const TUiOwnTextRow*>& RaisedExactTexts()
{
    static const std::unordered_map<std::string_view, const TUiOwnTextRow*> texts = [] {
        std::unordered_map<std::string_view, const TUiOwnTextRow*> out;
        int count = 0;
        const TUiOwnTextRow* rows = UiOwnTextRows(count);
        for (int i = 0; i < count; ++i)
            out.emplace(rows[i].German, &rows[i]);
        return out;
    }();
    return texts;
}

bool RaisedIsWholeNumber(std::string_view AText)
{
    size_t i = !AText.empty() && AText.front() == '-' ? 1 : 0;
    if (i >= AText.size())
        return false;
    for (; i < AText.size(); ++i)
        if (AText[i] < '0' || AText[i] > '9')
            return false;
    return true;
}

// Matches the placeholders from AIndex on against AText from APosition; the arguments found
// are appended to AArguments.
bool RaisedMatchFrom(const TRaisedPattern& APattern, std::string_view AText, size_t APosition, size_t AIndex,
    std::vector<std::string_view>& AArguments)
{
    const std::string_view next = APattern.Literals[AIndex + 1];
    const bool last = AIndex + 1 == APattern.Kinds.size();
    const auto fits = [&](std::string_view AArgument) {
        return !AArgument.empty() && (APattern.Kinds[AIndex] != 'd' || RaisedIsWholeNumber(AArgument));
    };
    if (last) {
        if (AText.size() < APosition + next.size() || AText.substr(AText.size() - next.size()) != next)
            return false;
        const std::string_view argument = AText.substr(APosition, AText.size() - next.size() - APosition);
        if (!fits(argument))
            return false;
        AArguments.push_back(argument);
        return true;
    }
    for (size_t found = AText.find(next, APosition + 1); found != std::string_view::npos;
         found = AText.find(next, found + 1)) {
        const std::string_view argument = AText.substr(APosition, found - APosition);
        if (!fits(argument))
            continue;
        AArguments.push_back(argument);
        if (RaisedMatchFrom(APattern, AText, found + next.size(), AIndex + 1, AArguments))
            return true;
        AArguments.pop_back();
    }
    return false;
}

// A placeholder between quotation marks („%s“, “%s”, "%s") stands for a name of the
// user's or a server's (an item, a calendar, a file): it is shown as it is, never taken
// for a text of the program ("Privat" stays "Privat" in an English window).
bool RaisedArgumentIsName(const TRaisedPattern& APattern, size_t AIndex)
{
    const std::string_view before = APattern.Literals[AIndex];
    const std::string_view after = APattern.Literals[AIndex + 1];
    const auto opens = [&](std::string_view AMark) { return before.size() >= AMark.size() && before.substr(before.size() - AMark.size()) == AMark; };
    const auto closes = [&](std::string_view AMark) { return after.substr(0, AMark.size()) == AMark; };
    return ((opens("„") || opens("“")) && (closes("“") || closes("”"))) || (opens("\"") && closes("\""));
}

std::string RaisedTextIn(std::string_view AText, int ADepth);

// A list of raised parts joined by "; " (the values a conflict did not take): each part in
// the interface language. Each part is at most as long as the list and is read once.
std::string RaisedListIn(std::string_view AText, int ADepth)
{
    // A "; " inside a quoted value („…“ or "…") belongs to the value.
    std::string out;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= AText.size(); ++i) {
        if (i < AText.size()) {
            if (AText.substr(i, 3) == "„") {
                quoted = true;
                continue;
            }
            if (AText.substr(i, 3) == "“") {
                quoted = false;
                continue;
            }
            if (AText[i] == '"')
                quoted = !quoted;
            if (quoted || AText.substr(i, 2) != "; ")
                continue;
        }
        out += (start == 0 ? "" : "; ") + RaisedTextIn(AText.substr(start, i - start), ADepth);
        start = i + 2;
        ++i;
    }
    return out;
}

std::string RaisedTextIn(std::string_view AText, int ADepth)
{
    if (AText.empty())
        return std::string(AText);
    const auto exact = RaisedExactTexts().find(AText);
    if (exact != RaisedExactTexts().end())
        return LocalizedText(exact->second->Key, exact->second->German);
    const std::string design = LocalizedDesignText(AText);
    if (design != AText)
        return design;
    if (ADepth > 2)
        return std::string(AText);
    // An argument that lists parts is read part by part, so that no pattern of one part
    // takes in the parts after it.
    if (ADepth > 0 && AText.find("; ") != std::string_view::npos)
        if (std::string list = RaisedListIn(AText, ADepth + 1); list != AText)
            return list;
    for (const TRaisedPattern& pattern : RaisedPatterns()) {
        const std::string_view head = pattern.Literals.front();
        if (AText.substr(0, head.size()) != head)
            continue;
        std::vector<std::string_view> found;
        if (!RaisedMatchFrom(pattern, AText, head.size(), 0, found))
            continue;
        Core::TFormatArguments arguments;
        for (size_t i = 0; i < found.size(); ++i) {
            long long number = 0;
            if (pattern.Kinds[i] == 'd'
                && std::from_chars(found[i].data(), found[i].data() + found[i].size(), number).ec == std::errc())
                arguments.emplace_back(number);
            else if (RaisedArgumentIsName(pattern, i))
                arguments.emplace_back(std::string(found[i]));
            else
                arguments.emplace_back(RaisedTextIn(found[i], ADepth + 1));
        }
        return LocalizedFormat(pattern.Row->Key, pattern.Row->German, arguments);
    }
    return std::string(AText);
}

}

std::string LocalizedRaisedText(std::string_view AText)
{
    if (!LocalizationInitialized() || InterfaceTextsInGerman())
        return std::string(AText);
    return RaisedTextIn(AText, 0);
}

}
