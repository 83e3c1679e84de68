/*
 * Turns literals and stored collection texts into values and writes values back as such texts. A
 * read cuts the text into items with SplitLiteralItems and hands each item to
 * EvaluateExpressionAt, which comes back here when an item is itself an array or object literal,
 * so nesting is followed by mutual recursion. Literals are evaluated at the caller's site, stored
 * texts at a copy of it without variables. The readers must accept what the writers produce, so a
 * change to one side needs the matching change on the other.
 */
#include "HtmlViewer/Script/ScriptCollections.h"

#include "HtmlViewer/Script/ScriptRuntime.h"
#include "HtmlViewer/Script/ScriptScanning.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

bool CollectionAsciiCaseEqual(std::string_view ALeft, std::string_view ARight)
{
    if (ALeft.size() != ARight.size())
        return false;
    for (size_t i = 0; i < ALeft.size(); ++i) {
        char l = ALeft[i], r = ARight[i];
        if (l >= 'A' && l <= 'Z')
            l = char(l + 32);
        if (r >= 'A' && r <= 'Z')
            r = char(r + 32);
        if (l != r)
            return false;
    }
    return true;
}

// A read of a collection text costs a step per 16 characters, so re-reading large
// collections in a loop ends at the work limit.
bool CollectionDrawRead(const TScriptEvaluationSite& ASite, std::string_view AText)
{
    // A context without a budget is not metered. With one, a text of 160 characters draws 1 + 160
    // / 16 = 11 steps, and an empty text still draws one.
    TScriptWorkBudget* budget = ASite.Context->Budget;
    if (budget == nullptr)
        return true;
    if (!budget->DrawSteps(1 + static_cast<int64_t>(AText.size() / 16))) {
        ASite.Context->WorkLimitReached = true;
        return false;
    }
    return true;
}

// Without variables, a name in a stored text cannot pick up the value a variable has now;
// StoredText lets the expression reader take NAN and INF as numbers. The context pointer is kept,
// so depth and budget go on counting through the nested read.
TScriptEvaluationSite CollectionStoredSite(const TScriptEvaluationSite& ASite)
{
    TScriptEvaluationSite stored = ASite;
    stored.Variables = nullptr;
    stored.StoredText = true;
    return stored;
}

// Decides whether a key can stand bare in an object text. FormatObjectText and the object reader
// share this test, so a key written bare is also read back as a name.
bool CollectionIsIdentifierText(std::string_view AText)
{
    if (AText.empty() || !IsScriptIdentifierStart(AText[0]))
        return false;
    for (const char c : AText)
        if (!IsScriptIdentifierPart(c))
            return false;
    return true;
}

// Accepts unsigned decimals without an exponent, such as 12, 12. and .5, but not a lone dot, -1 or
// 1e3.
bool CollectionIsNumberKeyText(std::string_view AText)
{
    // ^(?:\d+(?:\.\d*)?|\.\d+)$
    size_t at = 0;
    auto digit = [&](size_t AAt) { return AAt < AText.size() && AText[AAt] >= '0' && AText[AAt] <= '9'; };
    if (digit(at)) {
        while (digit(at))
            ++at;
        if (at < AText.size() && AText[at] == '.') {
            ++at;
            while (digit(at))
                ++at;
        }
    } else if (at < AText.size() && AText[at] == '.' && digit(at + 1)) {
        ++at;
        while (digit(at))
            ++at;
    } else {
        return false;
    }
    return at == AText.size();
}

// The items of an array text evaluated at ASite.
bool CollectionReadArrayItems(std::string_view AText, const TScriptEvaluationSite& ASite, TScriptElementList& AElements)
{
    AElements = {};
    if (AText.size() < 2 || AText.front() != '[' || AText.back() != ']')
        return false;
    if (!CollectionDrawRead(ASite, AText))
        return false;
    std::vector<std::string> items;
    if (!SplitLiteralItems(AText.substr(1, AText.size() - 2), items))
        return false;
    AElements.Values.reserve(items.size());
    AElements.Present.reserve(items.size());
    for (const std::string& item : items) {
        // An empty item is a hole: [1,,2] gives the items "1", "" and "2", and Present becomes
        // true, false, true. Values and Present must grow together, because one position indexes
        // both.
        if (item.empty()) {
            AElements.Values.emplace_back();
            AElements.Present.push_back(false);
            continue;
        }
        if (item.starts_with("..."))
            return false;
        TSimpleEventValue value;
        if (!EvaluateExpressionAt(item, ASite, value))
            return false;
        AElements.Values.push_back(std::move(value));
        AElements.Present.push_back(true);
    }
    return true;
}

// Fills AKeys and AValues as parallel lists in the order in which the keys first appear. Unlike an
// array, an object may not have empty items: {a:1,,b:2} fails, while the bare last comma of {a:1,}
// adds no item and is accepted.
bool CollectionReadObjectItems(std::string_view AText, const TScriptEvaluationSite& ASite,
    std::vector<std::string>& AKeys, std::vector<TSimpleEventValue>& AValues)
{
    AKeys.clear();
    AValues.clear();
    if (AText.size() < 2 || AText.front() != '{' || AText.back() != '}')
        return false;
    if (!CollectionDrawRead(ASite, AText))
        return false;
    std::vector<std::string> items;
    if (!SplitLiteralItems(AText.substr(1, AText.size() - 2), items))
        return false;
    for (const std::string& item : items) {
        if (item.empty() || item.starts_with("..."))
            return false;
        // Without a colon the item is shorthand: {a} uses "a" both as the key and as the
        // expression for the value. Otherwise the first top-level colon parts them, so {a: b ? 1 :
        // 2} has the key a and the value b ? 1 : 2.
        const size_t colon = FindTopLevelColon(item);
        std::string_view keyText = item, valueText = item;
        if (colon != std::string_view::npos) {
            keyText = TrimScriptText(std::string_view(item).substr(0, colon));
            valueText = TrimScriptText(std::string_view(item).substr(colon + 1));
        }
        if (keyText.empty() || valueText.empty() || keyText.front() == '[')
            return false;
        std::string key;
        if (IsScriptQuote(keyText.front())) {
            TSimpleEventValue keyValue;
            if (!EvaluateExpressionAt(keyText, ASite, keyValue) || keyValue.Kind != sevString)
                return false;
            key = keyValue.StringValue;
        } else if (CollectionIsNumberKeyText(keyText)) {
            TSimpleEventValue keyValue;
            if (!EvaluateExpressionAt(keyText, ASite, keyValue) || keyValue.Kind != sevNumber)
                return false;
            key = ValueToText(keyValue);
        } else if (CollectionIsIdentifierText(keyText)) {
            key = std::string(keyText);
        } else {
            return false;
        }
        TSimpleEventValue value;
        if (!EvaluateExpressionAt(valueText, ASite, value))
            return false;
        // A repeated key keeps its first place and takes the last value: {a:1,b:2,a:3} gives the
        // keys a, b with the values 3, 2.
        const size_t known = static_cast<size_t>(std::find(AKeys.begin(), AKeys.end(), key) - AKeys.begin());
        if (known < AKeys.size())
            AValues[known] = std::move(value);
        else {
            AKeys.push_back(std::move(key));
            AValues.push_back(std::move(value));
        }
    }
    return true;
}

} // namespace

// Walks the text once, tracking quotes and the depth of three bracket kinds, and cuts only where
// every depth is 0: 1,[2,3],'a,b' gives 1, [2,3] and 'a,b'. An unclosed quote or unbalanced
// brackets fail; a blank text succeeds with no items.
bool SplitLiteralItems(std::string_view AText, std::vector<std::string>& AItems)
{
    AItems.clear();
    if (TrimScriptText(AText).empty())
        return true;
    int paren = 0, bracket = 0, brace = 0;
    char quote = 0;
    size_t itemStart = 0;
    bool endsWithComma = false;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        endsWithComma = false;
        if (quote != 0) {
            // Steps over the escaped character, so an escaped quote does not end the string. After
            // a backslash at the very end, quote stays set and the split fails below.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
        case '`': quote = c; break;
        case '(': ++paren; break;
        case ')': --paren; break;
        case '[': ++bracket; break;
        case ']': --bracket; break;
        case '{': ++brace; break;
        case '}': --brace; break;
        case ',':
            if (paren == 0 && bracket == 0 && brace == 0) {
                AItems.emplace_back(TrimScriptText(AText.substr(itemStart, i - itemStart)));
                itemStart = i + 1;
                endsWithComma = true;
            }
            break;
        default: break;
        }
        // Has to be checked inside the loop: in a text such as ][ the depth is back at 0 by the
        // end.
        if (paren < 0 || bracket < 0 || brace < 0)
            return false;
    }
    if (quote != 0 || paren != 0 || bracket != 0 || brace != 0)
        return false;
    if (!endsWithComma)
        AItems.emplace_back(TrimScriptText(AText.substr(itemStart)));
    return true;
}

// Tracks quotes and brackets as SplitLiteralItems does, so the colons in 'a:b' or in a nested
// {c:1} are passed over.
size_t FindTopLevelColon(std::string_view AText)
{
    int paren = 0, bracket = 0, brace = 0;
    char quote = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (quote != 0) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
        case '`': quote = c; break;
        case '(': ++paren; break;
        case ')': --paren; break;
        case '[': ++bracket; break;
        case ']': --bracket; break;
        case '{': ++brace; break;
        case '}': --brace; break;
        case ':':
            if (paren == 0 && bracket == 0 && brace == 0)
                return i;
            break;
        default: break;
        }
        if (paren < 0 || bracket < 0 || brace < 0)
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

// Does not check MaxCollectionTextUnits itself; TryGetElementList and TryGetMapEntries do so
// before they call it.
bool TryParseArrayText(std::string_view AText, const TScriptEvaluationSite& ASite, TScriptElementList& AElements)
{
    return CollectionReadArrayItems(AText, CollectionStoredSite(ASite), AElements);
}

bool TryParseObjectText(std::string_view AText, const TScriptEvaluationSite& ASite, std::vector<std::string>& AKeys,
    std::vector<TSimpleEventValue>& AValues)
{
    return CollectionReadObjectItems(AText, CollectionStoredSite(ASite), AKeys, AValues);
}

// Stores the text unchecked, so the caller must pass a valid array text. SameSimpleValue compares
// arrays by the id taken here, so equal text alone does not make two arrays the same.
TSimpleEventValue MakeArrayValue(std::string AText)
{
    TSimpleEventValue value;
    value.Kind = sevArray;
    value.ReferenceId = NextReferenceId();
    value.StringValue = std::move(AText);
    return value;
}

bool ReadArrayLiteral(std::string_view AText, const TScriptEvaluationSite& ASite, TSimpleEventValue& AValue)
{
    TScriptElementList elements;
    if (!CollectionReadArrayItems(AText, ASite, elements))
        return false;
    std::string text = FormatArrayText(elements.Values, &elements.Present);
    // Measured after evaluation, since short source can give long values: [s] has three
    // characters, but fails here when s holds a string of 70000 units.
    if (Utf16UnitCount(text) > MaxCollectionTextUnits)
        return false;
    AValue = MakeArrayValue(std::move(text));
    return true;
}

bool ReadObjectLiteral(std::string_view AText, const TScriptEvaluationSite& ASite, TSimpleEventValue& AValue)
{
    std::vector<std::string> keys;
    std::vector<TSimpleEventValue> values;
    if (!CollectionReadObjectItems(AText, ASite, keys, values))
        return false;
    std::string text = FormatObjectText(keys, values);
    if (Utf16UnitCount(text) > MaxCollectionTextUnits)
        return false;
    AValue = {};
    AValue.Kind = sevObject;
    AValue.ReferenceId = NextReferenceId();
    AValue.StringValue = std::move(text);
    return true;
}

// Positions past the end of APresent count as present, as all do when it is null; an undefined
// value is then written out instead of being left blank as in [1,,2].
std::string FormatArrayText(const std::vector<TSimpleEventValue>& AValues, const std::vector<bool>* APresent)
{
    std::string text = "[";
    for (size_t i = 0; i < AValues.size(); ++i) {
        if (i > 0)
            text += ',';
        if (APresent != nullptr && i < APresent->size() && !(*APresent)[i]) {
            // A hole at the end is written as a blank: a text ending in a bare comma
            // would read back one element shorter.
            if (i + 1 == AValues.size())
                text += ' ';
            continue;
        }
        text += ValueToSourceText(AValues[i]);
    }
    text += ']';
    return text;
}

std::string FormatObjectText(const std::vector<std::string>& AKeys, const std::vector<TSimpleEventValue>& AValues)
{
    std::string text = "{";
    for (size_t i = 0; i < AKeys.size() && i < AValues.size(); ++i) {
        if (i > 0)
            text += ',';
        text += CollectionIsIdentifierText(AKeys[i]) ? AKeys[i] : ValueToSourceText(MakeStringValue(AKeys[i]));
        text += ':';
        text += ValueToSourceText(AValues[i]);
    }
    text += '}';
    return text;
}

std::vector<TSimpleEventValue> MakePairArrays(
    const std::vector<TSimpleEventValue>& AFirsts, const std::vector<TSimpleEventValue>& ASeconds)
{
    std::vector<TSimpleEventValue> pairs;
    const size_t count = std::min(AFirsts.size(), ASeconds.size());
    pairs.reserve(count);
    for (size_t i = 0; i < count; ++i)
        pairs.push_back(
            MakeArrayValue("[" + ValueToSourceText(AFirsts[i]) + "," + ValueToSourceText(ASeconds[i]) + "]"));
    return pairs;
}

std::string FormatMapText(const std::vector<TSimpleEventValue>& AKeys, const std::vector<TSimpleEventValue>& AValues)
{
    return FormatArrayText(MakePairArrays(AKeys, AValues));
}

// The items are written into the iterator's own text, so it does not refer back to the collection.
// NumberValue is the position: TryGetElementList drops that many items from the front.
TSimpleEventValue MakeIteratorValue(const std::vector<TSimpleEventValue>& AValues, std::string_view ACollectionName)
{
    TSimpleEventValue value;
    value.Kind = sevIterator;
    value.ReferenceId = NextReferenceId();
    value.TypeName = std::string(ACollectionName);
    value.NumberValue = 0;
    value.StringValue = FormatArrayText(AValues);
    return value;
}

bool TryGetElementList(const TSimpleEventValue& AValue, const TScriptEvaluationSite& ASite, TScriptElementList& AElements)
{
    AElements = {};
    switch (AValue.Kind) {
    case sevString: {
        if (Utf16UnitCount(AValue.StringValue) > MaxCollectionElements)
            return false;
        if (!CollectionDrawRead(ASite, AValue.StringValue))
            return false;
        for (std::string& unit : ScriptUtf16Units(AValue.StringValue)) {
            AElements.Values.push_back(MakeStringValue(unit));
            AElements.Present.push_back(true);
        }
        return AElements.Values.size() <= MaxCollectionElements;
    }
    case sevArray:
    case sevSet:
    case sevMap:
    case sevIterator: {
        if (Utf16UnitCount(AValue.StringValue) > MaxCollectionTextUnits)
            return false;
        if (!TryParseArrayText(AValue.StringValue, ASite, AElements))
            return false;
        if (AValue.Kind == sevIterator) {
            // NaN and negative positions count as 0; the negated test is needed because NaN > 0 is
            // false. The cap at 1e9 keeps the conversion to size_t in range for an infinite
            // position. With three items and position 2, one item is left, and a position past the
            // end leaves an empty list.
            double position = std::trunc(AValue.NumberValue);
            if (!(position > 0))
                position = 0;
            const size_t drop = std::min(AElements.Values.size(), static_cast<size_t>(std::min(position, 1e9)));
            AElements.Values.erase(AElements.Values.begin(), AElements.Values.begin() + static_cast<ptrdiff_t>(drop));
            AElements.Present.erase(AElements.Present.begin(), AElements.Present.begin() + static_cast<ptrdiff_t>(drop));
        }
        return AElements.Values.size() <= MaxCollectionElements;
    }
    default: return false;
    }
}

// Reads the outer text and then the text of each pair, and both kinds of read draw work steps. A
// hole, an entry that is not an array or a pair with fewer than two items fails the whole read;
// items after the second are ignored. After a failure the lists may hold the entries read so far.
bool TryGetMapEntries(const TSimpleEventValue& AValue, const TScriptEvaluationSite& ASite,
    std::vector<TSimpleEventValue>& AKeys, std::vector<TSimpleEventValue>& AValues)
{
    AKeys.clear();
    AValues.clear();
    if (AValue.Kind != sevMap || Utf16UnitCount(AValue.StringValue) > MaxCollectionTextUnits)
        return false;
    TScriptElementList entries;
    if (!TryParseArrayText(AValue.StringValue, ASite, entries) || entries.Values.size() > MaxCollectionElements)
        return false;
    for (size_t i = 0; i < entries.Values.size(); ++i) {
        if (!entries.Present[i] || entries.Values[i].Kind != sevArray)
            return false;
        TScriptElementList pair;
        if (!TryParseArrayText(entries.Values[i].StringValue, ASite, pair) || pair.Values.size() < 2)
            return false;
        AKeys.push_back(std::move(pair.Values[0]));
        AValues.push_back(std::move(pair.Values[1]));
    }
    return true;
}

bool SameSimpleValue(const TSimpleEventValue& ALeft, const TSimpleEventValue& ARight)
{
    if (ALeft.Kind != ARight.Kind)
        return false;
    switch (ALeft.Kind) {
    case sevUndefined:
    case sevNull: return true;
    case sevBoolean: return ALeft.BooleanValue == ARight.BooleanValue;
    case sevNumber: return ALeft.NumberValue == ARight.NumberValue; // never for NaN
    case sevString: return ALeft.StringValue == ARight.StringValue;
    case sevBuiltin: return CollectionAsciiCaseEqual(ALeft.TypeName, ARight.TypeName);
    // An id of 0 means no identity, so a composite without an id is not even the same as itself.
    default: return ALeft.ReferenceId != 0 && ALeft.ReferenceId == ARight.ReferenceId;
    }
}

}
