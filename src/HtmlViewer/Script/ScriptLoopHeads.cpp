#include "HtmlViewer/Script/ScriptLoopHeads.h"

#include "HtmlViewer/Script/ScriptCollections.h"
#include "HtmlViewer/Script/ScriptScanning.h"

#include <cmath>

namespace HtmlViewer {

namespace {

char LoopLower(char AChar) { return AChar >= 'A' && AChar <= 'Z' ? char(AChar + 32) : AChar; }

// String literals and the three bracket depths of one scan.
struct TLoopScan {
    int Paren = 0, Bracket = 0, Brace = 0;
    char Quote = 0;

    // Advances over AText[AAt] (and an escaped character); false when a counter falls
    // below 0. AOutside tells whether the character stands outside strings and brackets
    // before it is counted.
    bool Step(std::string_view AText, size_t& AAt, bool& AOutside)
    {
        const char c = AText[AAt];
        AOutside = false;
        if (Quote != 0) {
            if (c == '\\')
                ++AAt;
            else if (c == Quote)
                Quote = 0;
            return true;
        }
        AOutside = Paren == 0 && Bracket == 0 && Brace == 0;
        switch (c) {
        case '"':
        case '\'':
        case '`': Quote = c; AOutside = false; break;
        case '(': ++Paren; break;
        case ')': --Paren; break;
        case '[': ++Bracket; break;
        case ']': --Bracket; break;
        case '{': ++Brace; break;
        case '}': --Brace; break;
        default: break;
        }
        return Paren >= 0 && Bracket >= 0 && Brace >= 0;
    }
    bool Balanced() const { return Quote == 0 && Paren == 0 && Bracket == 0 && Brace == 0; }
};

bool LoopWordAt(std::string_view AText, size_t AAt, std::string_view AWord)
{
    if (AAt + AWord.size() > AText.size())
        return false;
    for (size_t i = 0; i < AWord.size(); ++i)
        if (LoopLower(AText[AAt + i]) != AWord[i])
            return false;
    if (AAt > 0 && IsScriptIdentifierPart(AText[AAt - 1]))
        return false;
    return AAt + AWord.size() >= AText.size() || !IsScriptIdentifierPart(AText[AAt + AWord.size()]);
}

std::string LoopIndexText(size_t AIndex) { return std::to_string(AIndex); }

} // namespace

bool SplitForHeader(std::string_view AHeader, std::string& AInit, std::string& ATest, std::string& AUpdate)
{
    TLoopScan scan;
    size_t cuts[2] = {0, 0};
    int separators = 0;
    for (size_t at = 0; at < AHeader.size(); ++at) {
        bool outside = false;
        const size_t here = at;
        if (!scan.Step(AHeader, at, outside))
            return false;
        if (outside && AHeader[here] == ';') {
            if (separators == 2)
                return false;
            cuts[separators++] = here;
        }
    }
    if (!scan.Balanced() || separators != 2)
        return false;
    AInit = std::string(TrimScriptText(AHeader.substr(0, cuts[0])));
    ATest = std::string(TrimScriptText(AHeader.substr(cuts[0] + 1, cuts[1] - cuts[0] - 1)));
    AUpdate = std::string(TrimScriptText(AHeader.substr(cuts[1] + 1)));
    return true;
}

bool SplitForInOfHeader(std::string_view AHeader, std::string& ALeft, std::string& AKeyword, std::string& ARight)
{
    TLoopScan scan;
    bool found = false;
    for (size_t at = 0; at < AHeader.size(); ++at) {
        bool outside = false;
        const size_t here = at;
        if (!scan.Step(AHeader, at, outside))
            return false;
        if (!outside)
            continue;
        const char c = AHeader[here];
        if (c == ';')
            return false;
        if (!IsScriptIdentifierStart(c) || (here > 0 && IsScriptIdentifierPart(AHeader[here - 1])))
            continue;
        size_t end = here;
        while (end < AHeader.size() && IsScriptIdentifierPart(AHeader[end]))
            ++end;
        const std::string_view word = AHeader.substr(here, end - here);
        if (word.size() == 2 && ((LoopLower(word[0]) == 'i' && LoopLower(word[1]) == 'n')
                                    || (LoopLower(word[0]) == 'o' && LoopLower(word[1]) == 'f'))) {
            if (found)
                return false;
            found = true;
            ALeft = std::string(TrimScriptText(AHeader.substr(0, here)));
            AKeyword = {LoopLower(word[0]), LoopLower(word[1])};
            ARight = std::string(TrimScriptText(AHeader.substr(end)));
            if (ALeft.empty() || ARight.empty())
                return false;
        }
        at = end - 1;
    }
    return scan.Balanced() && found;
}

bool TryGetIterationValues(std::string_view ARight, std::string_view AKeyword, const TScriptEvaluationSite& ASite,
    std::vector<TSimpleEventValue>& AValues)
{
    AValues.clear();
    const std::string_view right = TrimScriptText(ARight);
    const bool forIn = AKeyword == "in";

    // Object.keys(...) / Object.values(...) as the whole right part.
    size_t at = 0;
    if (LoopWordAt(right, 0, "object")) {
        at = 6;
        SkipScriptWhitespace(right, at);
        if (at < right.size() && right[at] == '.') {
            ++at;
            SkipScriptWhitespace(right, at);
            const bool keys = LoopWordAt(right, at, "keys");
            const bool values = !keys && LoopWordAt(right, at, "values");
            if (keys || values) {
                at += keys ? 4 : 6;
                SkipScriptWhitespace(right, at);
                if (at < right.size() && right[at] == '(') {
                    size_t close = 0;
                    if (!FindMatchingBracket(right, at, '(', ')', close) || close + 1 != right.size())
                        return false;
                    TSimpleEventValue object;
                    if (!EvaluateExpressionAt(TrimScriptText(right.substr(at + 1, close - at - 1)), ASite, object)
                        || object.Kind != sevObject)
                        return false;
                    std::vector<std::string> names;
                    std::vector<TSimpleEventValue> properties;
                    if (!TryParseObjectText(object.StringValue, ASite, names, properties))
                        return false;
                    for (size_t i = 0; i < names.size(); ++i) {
                        if (forIn)
                            AValues.push_back(MakeStringValue(LoopIndexText(i)));
                        else if (keys)
                            AValues.push_back(MakeStringValue(names[i]));
                        else
                            AValues.push_back(properties[i]);
                    }
                    return true;
                }
            }
        }
    }

    TSimpleEventValue value;
    if (!EvaluateExpressionAt(right, ASite, value))
        return false;
    switch (value.Kind) {
    case sevString: {
        if (forIn) {
            const size_t units = Utf16UnitCount(value.StringValue);
            if (units > MaxCollectionTextUnits)
                return false;
            for (size_t i = 0; i < units; ++i)
                AValues.push_back(MakeStringValue(LoopIndexText(i)));
            return true;
        }
        TScriptElementList list;
        if (!TryGetElementList(value, ASite, list))
            return false;
        AValues = std::move(list.Values);
        return true;
    }
    case sevArray: {
        TScriptElementList list;
        if (!TryParseArrayText(value.StringValue, ASite, list))
            return false;
        if (!forIn) {
            AValues = std::move(list.Values);
            return true;
        }
        for (size_t i = 0; i < list.Values.size(); ++i)
            if (list.Present[i])
                AValues.push_back(MakeStringValue(LoopIndexText(i)));
        return true;
    }
    case sevObject: {
        if (!forIn)
            return false;
        std::vector<std::string> names;
        std::vector<TSimpleEventValue> properties;
        if (!TryParseObjectText(value.StringValue, ASite, names, properties))
            return false;
        for (const auto& name : names)
            AValues.push_back(MakeStringValue(name));
        return true;
    }
    case sevSet:
    case sevMap:
    case sevIterator: {
        if (forIn)
            return true;
        TScriptElementList list;
        if (!TryGetElementList(value, ASite, list))
            return false;
        AValues = std::move(list.Values);
        if (value.Kind == sevIterator) {
            // A for-of over a plain name uses the iterator up.
            size_t nameStart = 0;
            std::string_view name = right;
            if (!name.empty() && IsScriptIdentifierStart(name[0])) {
                while (nameStart < name.size() && IsScriptIdentifierPart(name[nameStart]))
                    ++nameStart;
                if (nameStart == name.size()) {
                    TSimpleEventValue used = value;
                    double position = std::trunc(value.NumberValue);
                    if (!(position > 0))
                        position = 0;
                    used.NumberValue = position + static_cast<double>(AValues.size());
                    if (ASite.Variables == nullptr || !ASite.Variables->MutateValue(std::string(name), used))
                        return false;
                }
            }
        }
        return true;
    }
    default: return false;
    }
}

bool TryParseSwitchLabel(std::string_view ABody, size_t APosition, bool& AIsDefault, std::string& ACaseText,
    size_t& AColonPosition)
{
    AIsDefault = false;
    ACaseText.clear();
    if (LoopWordAt(ABody, APosition, "default")) {
        size_t at = APosition + 7;
        SkipScriptWhitespace(ABody, at);
        if (at >= ABody.size() || ABody[at] != ':')
            return false;
        AIsDefault = true;
        AColonPosition = at;
        return true;
    }
    if (!LoopWordAt(ABody, APosition, "case"))
        return false;
    TLoopScan scan;
    int pending = 0;
    for (size_t at = APosition + 4; at < ABody.size(); ++at) {
        bool outside = false;
        const size_t here = at;
        if (!scan.Step(ABody, at, outside))
            return false;
        if (!outside)
            continue;
        const char c = ABody[here];
        if (c == '?') {
            ++pending;
        } else if (c == ':') {
            if (pending > 0) {
                --pending;
                continue;
            }
            ACaseText = std::string(TrimScriptText(ABody.substr(APosition + 4, here - APosition - 4)));
            AColonPosition = here;
            return !ACaseText.empty();
        } else if (c == ';') {
            return false;
        }
    }
    return false;
}

size_t FindNextSwitchLabel(std::string_view ABody, size_t AFrom)
{
    TLoopScan scan;
    char last = 0;
    for (size_t at = AFrom; at < ABody.size(); ++at) {
        bool outside = false;
        const size_t here = at;
        const char c = ABody[here];
        const bool atTop = scan.Quote == 0 && scan.Paren == 0 && scan.Bracket == 0 && scan.Brace == 0;
        if (atTop && (LoopWordAt(ABody, here, "case") || LoopWordAt(ABody, here, "default"))
            && (last == 0 || last == ':' || last == ';' || last == '}'))
            return here;
        if (!scan.Step(ABody, at, outside))
            return std::string_view::npos;
        if (!IsScriptWhitespace(c))
            last = c;
    }
    return std::string_view::npos;
}

bool TrySelectSwitchClauses(std::string_view ABody, std::string_view ADiscriminant, const TScriptEvaluationSite& ASite,
    std::string& ARunText, std::string& AAllClausesText)
{
    ARunText.clear();
    AAllClausesText.clear();
    TSimpleEventValue discriminant;
    if (!EvaluateExpressionAt(ADiscriminant, ASite, discriminant))
        return false;
    struct TClause {
        bool IsDefault;
        std::string CaseText;
        std::string_view Text;
    };
    std::vector<TClause> clauses;
    size_t at = 0;
    SkipScriptWhitespace(ABody, at);
    bool haveDefault = false;
    while (at < ABody.size()) {
        bool isDefault = false;
        std::string caseText;
        size_t colon = 0;
        if (!TryParseSwitchLabel(ABody, at, isDefault, caseText, colon))
            return false;
        if (isDefault && haveDefault)
            return false;
        haveDefault = haveDefault || isDefault;
        const size_t next = FindNextSwitchLabel(ABody, colon + 1);
        const size_t end = next == std::string_view::npos ? ABody.size() : next;
        clauses.push_back({isDefault, std::move(caseText), ABody.substr(colon + 1, end - colon - 1)});
        at = end;
    }
    std::optional<size_t> selected;
    for (size_t i = 0; i < clauses.size(); ++i) {
        AAllClausesText += clauses[i].Text;
        AAllClausesText += "\r\n";
        if (selected || clauses[i].IsDefault)
            continue;
        TSimpleEventValue caseValue;
        if (!EvaluateExpressionAt(clauses[i].CaseText, ASite, caseValue))
            return false;
        if (SameSimpleValue(caseValue, discriminant))
            selected = i;
    }
    if (!selected) {
        for (size_t i = 0; i < clauses.size(); ++i)
            if (clauses[i].IsDefault)
                selected = i;
    }
    if (selected) {
        for (size_t i = *selected; i < clauses.size(); ++i) {
            ARunText += clauses[i].Text;
            ARunText += "\r\n";
        }
    }
    return true;
}

}
