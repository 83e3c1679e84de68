/*
 * Evaluates the built-in objects a script expression can name: constructing errors, sets and maps,
 * reading or calling members, and indexing. Arrays, sets, maps, iterators and plain objects are
 * held as source text in StringValue, so an operation parses that text into vectors, works on them
 * and formats the result as text again. A target is not changed in place; the changed copy comes
 * back with a flag for the caller to store. Formatted collection texts are measured against one
 * length limit. After a false return AResult may hold an answer that must not be used.
 */
#include "HtmlViewer/Script/ScriptBuiltins.h"

#include "HtmlViewer/Script/ScriptCollections.h"
#include "HtmlViewer/Script/ScriptRuntime.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace HtmlViewer {

namespace {

// ASCII letters are folded on both sides and other bytes compared as they are. Built-in names and
// members therefore match in any letter case, unlike the keys of plain objects, which are compared
// exactly further down.
bool BuiltinCaseEqual(std::string_view ALeft, std::string_view ARight)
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

constexpr std::string_view BuiltinErrorNames[] = {
    "Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError", "AggregateError"};

// Measured in UTF-16 units, not bytes. Callers often return the answer directly, so a result that
// is too long fails the whole operation after AResult was set.
bool BuiltinTextFits(const std::string& AText) { return Utf16UnitCount(AText) <= MaxCollectionTextUnits; }

// A number that is an integer up to a relative error of 1e-12; the integer, truncated.
std::optional<double> BuiltinIntegral(const TSimpleEventValue& AValue)
{
    const auto number = ValueToNumber(AValue);
    if (!number)
        return std::nullopt;
    const double x = *number;
    const double t = std::trunc(x);
    // The tolerance grows with the number but is at least 1e-12. For 1000.0000000001 it is about
    // 1e-9, the difference about 1e-10, and the answer 1000; 1.5 is 0.5 off and refused.
    const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(x), std::fabs(t)));
    // Written as a negated comparison because NaN compares false. An infinity gives NaN for x - t,
    // so both are refused.
    if (!(std::fabs(x - t) <= tolerance))
        return std::nullopt;
    return t;
}

// A decimal integer with an optional sign inside the signed 32-bit range.
std::optional<int64_t> BuiltinIndexKey(std::string_view AText)
{
    std::string_view digits = AText;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Ten digits are enough for the 32-bit range and keep the sum far inside int64_t. A ten-digit
    // text such as "2147483648" gets through the loop and is refused by the range test.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

// A value built here gets the next reference id. Copying a target instead, as is done for a
// changed set, map or iterator, keeps the id it had.
TSimpleEventValue BuiltinFresh(TSimpleEventValueKind AKind, std::string_view ATypeName, std::string AText)
{
    TSimpleEventValue value;
    value.Kind = AKind;
    value.ReferenceId = NextReferenceId();
    value.TypeName = std::string(ATypeName);
    value.StringValue = std::move(AText);
    return value;
}

TSimpleEventValue BuiltinCount(size_t ACount) { return MakeNumberValue(static_cast<double>(ACount)); }

bool BuiltinSetMembers(const TSimpleEventValue& ASet, const TScriptEvaluationSite& ASite, std::vector<TSimpleEventValue>& AMembers)
{
    TScriptElementList list;
    if (!TryGetElementList(ASet, ASite, list))
        return false;
    AMembers = std::move(list.Values);
    return true;
}

bool BuiltinArrayMember(const TSimpleEventValue& ATarget, std::string_view AName, bool AIsCall,
    const std::vector<TSimpleEventValue>& AArguments, const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult)
{
    TScriptElementList list;
    if (!TryParseArrayText(ATarget.StringValue, ASite, list))
        return false;
    const size_t count = list.Values.size();
    // The comma expression stores the count and yields true. Another property name gives false,
    // not undefined.
    if (!AIsCall)
        return BuiltinCaseEqual(AName, "length") && (AResult = BuiltinCount(count), true);
    if (BuiltinCaseEqual(AName, "at")) {
        if (AArguments.size() != 1)
            return false;
        const auto index = BuiltinIntegral(AArguments[0]);
        if (!index)
            return false;
        // A negative index counts from the end. With three elements at(-1) reads index 2, and
        // at(-4) gives -1 and so undefined.
        double at = *index < 0 ? *index + static_cast<double>(count) : *index;
        // The range is tested on the double, because converting a negative or huge double to
        // size_t is undefined behaviour. A hole reads as undefined too.
        if (at < 0 || at >= static_cast<double>(count) || !list.Present[static_cast<size_t>(at)])
            AResult = MakeUndefinedValue();
        else
            AResult = list.Values[static_cast<size_t>(at)];
        return true;
    }
    const bool keys = BuiltinCaseEqual(AName, "keys"), values = BuiltinCaseEqual(AName, "values"),
               entries = BuiltinCaseEqual(AName, "entries");
    if (!(keys || values || entries) || !AArguments.empty() || count > MaxCollectionElements)
        return false;
    // Keys cover every position, holes included. For ['a','b'] the indexes are 0 and 1, and
    // entries pairs them as [0,'a'] and [1,'b'].
    std::vector<TSimpleEventValue> indexes;
    for (size_t i = 0; i < count; ++i)
        indexes.push_back(BuiltinCount(i));
    if (keys)
        AResult = MakeIteratorValue(indexes, "Array");
    else if (values)
        AResult = MakeIteratorValue(list.Values, "Array");
    else
        AResult = MakeIteratorValue(MakePairArrays(indexes, list.Values), "Array");
    return BuiltinTextFits(AResult.StringValue);
}

// AUpdated arrives as a copy of ATarget, so an added member has to replace only its text; kind,
// type name and reference id stay those of the target.
bool BuiltinSetMember(const TSimpleEventValue& ATarget, std::string_view AName, bool AIsCall,
    const std::vector<TSimpleEventValue>& AArguments, const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult,
    TSimpleEventValue& AUpdated, bool& AChanged)
{
    std::vector<TSimpleEventValue> members;
    if (!BuiltinSetMembers(ATarget, ASite, members))
        return false;
    if (!AIsCall)
        return BuiltinCaseEqual(AName, "size") && (AResult = BuiltinCount(members.size()), true);
    auto contains = [&](const TSimpleEventValue& AValue) {
        for (const auto& member : members)
            if (SameSimpleValue(member, AValue))
                return true;
        return false;
    };
    if (BuiltinCaseEqual(AName, "has")) {
        if (AArguments.size() != 1)
            return false;
        AResult = MakeBooleanValue(contains(AArguments[0]));
        return true;
    }
    if (BuiltinCaseEqual(AName, "add")) {
        if (AArguments.size() != 1)
            return false;
        // Adding a member that is already there succeeds without a change, even when the set is
        // full, and AChanged stays false.
        if (contains(AArguments[0])) {
            AResult = ATarget;
            return true;
        }
        if (members.size() >= MaxCollectionElements)
            return false;
        members.push_back(AArguments[0]);
        AUpdated.StringValue = FormatArrayText(members);
        if (!BuiltinTextFits(AUpdated.StringValue))
            return false;
        AChanged = true;
        AResult = AUpdated;
        return true;
    }
    if (!AArguments.empty())
        return false;
    if (BuiltinCaseEqual(AName, "keys") || BuiltinCaseEqual(AName, "values"))
        AResult = MakeIteratorValue(members, "Set");
    else if (BuiltinCaseEqual(AName, "entries"))
        AResult = MakeIteratorValue(MakePairArrays(members, members), "Set");
    else
        return false;
    return BuiltinTextFits(AResult.StringValue);
}

bool BuiltinMapMember(const TSimpleEventValue& ATarget, std::string_view AName, bool AIsCall,
    const std::vector<TSimpleEventValue>& AArguments, const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult,
    TSimpleEventValue& AUpdated, bool& AChanged)
{
    // Parallel vectors: keys[i] belongs to values[i], so both have to grow together.
    std::vector<TSimpleEventValue> keys, values;
    if (!TryGetMapEntries(ATarget, ASite, keys, values))
        return false;
    if (!AIsCall)
        return BuiltinCaseEqual(AName, "size") && (AResult = BuiltinCount(keys.size()), true);
    auto find = [&](const TSimpleEventValue& AKey) -> std::optional<size_t> {
        for (size_t i = 0; i < keys.size(); ++i)
            if (SameSimpleValue(keys[i], AKey))
                return i;
        return std::nullopt;
    };
    if (BuiltinCaseEqual(AName, "get") || BuiltinCaseEqual(AName, "has")) {
        if (AArguments.size() != 1)
            return false;
        const auto found = find(AArguments[0]);
        if (BuiltinCaseEqual(AName, "has"))
            AResult = MakeBooleanValue(found.has_value());
        else
            AResult = found ? values[*found] : MakeUndefinedValue();
        return true;
    }
    if (BuiltinCaseEqual(AName, "set")) {
        if (AArguments.size() != 2)
            return false;
        // An existing key keeps its place and is exempt from the count limit, as the map does not
        // grow. Setting a to 3 in a map of a:1, b:2 gives a:3, b:2.
        if (const auto found = find(AArguments[0])) {
            values[*found] = AArguments[1];
        } else {
            if (keys.size() >= MaxCollectionElements)
                return false;
            keys.push_back(AArguments[0]);
            values.push_back(AArguments[1]);
        }
        AUpdated.StringValue = FormatMapText(keys, values);
        if (!BuiltinTextFits(AUpdated.StringValue))
            return false;
        AChanged = true;
        AResult = AUpdated;
        return true;
    }
    if (!AArguments.empty())
        return false;
    if (BuiltinCaseEqual(AName, "keys"))
        AResult = MakeIteratorValue(keys, "Map");
    else if (BuiltinCaseEqual(AName, "values"))
        AResult = MakeIteratorValue(values, "Map");
    else if (BuiltinCaseEqual(AName, "entries"))
        AResult = MakeIteratorValue(MakePairArrays(keys, values), "Map");
    else
        return false;
    return BuiltinTextFits(AResult.StringValue);
}

// An iterator is its item list as array text plus the next position in NumberValue. The caller has
// to keep the updated copy, or the next call returns the same item again.
bool BuiltinIteratorNext(const TSimpleEventValue& ATarget, const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult,
    TSimpleEventValue& AUpdated, bool& AChanged)
{
    if (Utf16UnitCount(ATarget.StringValue) > MaxCollectionTextUnits)
        return false;
    TScriptElementList list;
    if (!TryParseArrayText(ATarget.StringValue, ASite, list))
        return false;
    // Brings any stored number into the range 0 to the item count before the cast: a NaN fails the
    // "greater than" test and becomes 0, a number past the end becomes the count.
    double position = std::trunc(ATarget.NumberValue);
    if (!(position > 0))
        position = 0;
    position = std::min(position, static_cast<double>(list.Values.size()));
    const auto p = static_cast<size_t>(position);
    if (p < list.Values.size()) {
        // The item goes in as source text so that the result object can be parsed again when value
        // or done is read. For items 10 and 20 at position 1 the object is {value:20,done:false}
        // and the position becomes 2.
        const std::string item = list.Present[p] ? ValueToSourceText(list.Values[p]) : "undefined";
        AResult = BuiltinFresh(sevObject, "", "{value:" + item + ",done:false}");
        AUpdated.NumberValue = static_cast<double>(p + 1);
        AChanged = true;
    } else {
        // At the end the position stays put and AChanged stays false, so further calls repeat this
        // answer.
        AResult = BuiltinFresh(sevObject, "", "{value:undefined,done:true}");
    }
    return true;
}

bool BuiltinObjectStatic(std::string_view AName, const std::vector<TSimpleEventValue>& AArguments,
    const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult)
{
    const bool keys = BuiltinCaseEqual(AName, "keys"), values = BuiltinCaseEqual(AName, "values"),
               entries = BuiltinCaseEqual(AName, "entries");
    if (!(keys || values || entries) || AArguments.size() != 1 || AArguments[0].Kind != sevObject)
        return false;
    std::vector<std::string> names;
    std::vector<TSimpleEventValue> properties;
    if (!TryParseObjectText(AArguments[0].StringValue, ASite, names, properties) || names.size() > MaxCollectionElements)
        return false;
    std::vector<TSimpleEventValue> nameValues;
    for (const auto& name : names)
        nameValues.push_back(MakeStringValue(name));
    // For {a:1,b:2} the items are 'a','b', or 1,2, or ['a',1],['b',2]. The conditional yields a
    // temporary, whose life the const reference extends to the end of the function.
    const auto& items = keys ? nameValues : values ? properties : MakePairArrays(nameValues, properties);
    AResult = MakeArrayValue(FormatArrayText(items));
    return BuiltinTextFits(AResult.StringValue);
}

} // namespace

bool IsScriptErrorTypeName(std::string_view AName)
{
    for (const std::string_view name : BuiltinErrorNames)
        if (BuiltinCaseEqual(AName, name))
            return true;
    return false;
}

// Wider than what can be constructed: Object and Array are names here, but TryConstructBuiltin
// refuses them.
bool IsScriptBuiltinName(std::string_view AName)
{
    return IsScriptErrorTypeName(AName) || BuiltinCaseEqual(AName, "Object") || BuiltinCaseEqual(AName, "Array")
        || BuiltinCaseEqual(AName, "Set") || BuiltinCaseEqual(AName, "Map");
}

bool TryConstructBuiltin(std::string_view AName, const std::vector<TSimpleEventValue>& AArguments,
    const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult)
{
    if (IsScriptErrorTypeName(AName)) {
        // AggregateError takes its list of errors first and the message second; the list is not
        // kept.
        const size_t messageIndex = BuiltinCaseEqual(AName, "AggregateError") ? 1 : 0;
        std::string message;
        if (AArguments.size() > messageIndex && AArguments[messageIndex].Kind != sevUndefined)
            message = ValueToText(AArguments[messageIndex]);
        AResult = BuiltinFresh(sevError, AName, std::move(message));
        return true;
    }
    const bool isSet = BuiltinCaseEqual(AName, "Set");
    if (!isSet && !BuiltinCaseEqual(AName, "Map"))
        return false;
    if (AArguments.size() > 1)
        return false;
    TScriptElementList list;
    if (AArguments.size() == 1 && !TryGetElementList(AArguments[0], ASite, list))
        return false;
    if (isSet) {
        std::vector<TSimpleEventValue> members;
        // The first of equal elements stays, in its place: 1, 2, 1 becomes 1, 2.
        for (const auto& element : list.Values) {
            bool seen = false;
            for (const auto& member : members)
                seen = seen || SameSimpleValue(member, element);
            if (!seen)
                members.push_back(element);
        }
        AResult = BuiltinFresh(sevSet, "Set", FormatArrayText(members));
        return BuiltinTextFits(AResult.StringValue);
    }
    std::vector<TSimpleEventValue> keys, values;
    for (size_t i = 0; i < list.Values.size(); ++i) {
        // Each element has to be an array of at least two items, key and value; further items are
        // ignored. One element that does not fit fails the whole map.
        if (!list.Present[i] || list.Values[i].Kind != sevArray)
            return false;
        TScriptElementList pair;
        if (!TryParseArrayText(list.Values[i].StringValue, ASite, pair) || pair.Values.size() < 2)
            return false;
        bool replaced = false;
        // A repeated key takes the later value but keeps its first place: ['a',1], ['b',2],
        // ['a',3] becomes a:3, b:2.
        for (size_t k = 0; k < keys.size() && !replaced; ++k) {
            if (SameSimpleValue(keys[k], pair.Values[0])) {
                values[k] = pair.Values[1];
                replaced = true;
            }
        }
        if (!replaced) {
            keys.push_back(pair.Values[0]);
            values.push_back(pair.Values[1]);
        }
    }
    AResult = BuiltinFresh(sevMap, "Map", FormatMapText(keys, values));
    return BuiltinTextFits(AResult.StringValue);
}

bool TryEvaluateMember(const TSimpleEventValue& ATarget, std::string_view AMemberName, bool AIsCall,
    const std::vector<TSimpleEventValue>& AArguments, const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult,
    TSimpleEventValue& AUpdatedTarget, bool& ATargetChanged)
{
    // AResult is cleared before the target is read, so it must not be the same object as ATarget
    // or sit in AArguments. AUpdatedTarget starts as a copy and holds the target's value even when
    // nothing changes.
    AResult = {};
    AUpdatedTarget = ATarget;
    ATargetChanged = false;
    switch (ATarget.Kind) {
    case sevBuiltin:
        // An empty member name stands for calling the value itself. Error types can be called that
        // way, as in TypeError('x'), and take the same path as construction; Set and Map cannot.
        if (AMemberName.empty())
            return AIsCall && IsScriptErrorTypeName(ATarget.TypeName)
                && TryConstructBuiltin(ATarget.TypeName, AArguments, ASite, AResult);
        if (!AIsCall)
            return false;
        if (BuiltinCaseEqual(ATarget.TypeName, "Object"))
            return BuiltinObjectStatic(AMemberName, AArguments, ASite, AResult);
        if (BuiltinCaseEqual(ATarget.TypeName, "Array") && BuiltinCaseEqual(AMemberName, "from")) {
            if (AArguments.size() != 1)
                return false;
            TScriptElementList list;
            if (!TryGetElementList(AArguments[0], ASite, list))
                return false;
            AResult = MakeArrayValue(FormatArrayText(list.Values));
            return BuiltinTextFits(AResult.StringValue);
        }
        return false;
    case sevError:
        if (!AIsCall && BuiltinCaseEqual(AMemberName, "name")) {
            AResult = MakeStringValue(ATarget.TypeName);
            return true;
        }
        if (!AIsCall && BuiltinCaseEqual(AMemberName, "message")) {
            AResult = MakeStringValue(ATarget.StringValue);
            return true;
        }
        if (AIsCall && AArguments.empty() && BuiltinCaseEqual(AMemberName, "toString")) {
            AResult = MakeStringValue(ValueToText(ATarget));
            return true;
        }
        return false;
    case sevArray:
        return !AMemberName.empty() && BuiltinArrayMember(ATarget, AMemberName, AIsCall, AArguments, ASite, AResult);
    case sevString:
        if (!AIsCall && BuiltinCaseEqual(AMemberName, "length")) {
            AResult = BuiltinCount(Utf16UnitCount(ATarget.StringValue));
            return true;
        }
        return false;
    case sevSet:
        return !AMemberName.empty()
            && BuiltinSetMember(ATarget, AMemberName, AIsCall, AArguments, ASite, AResult, AUpdatedTarget, ATargetChanged);
    case sevMap:
        return !AMemberName.empty()
            && BuiltinMapMember(ATarget, AMemberName, AIsCall, AArguments, ASite, AResult, AUpdatedTarget, ATargetChanged);
    case sevIterator:
        if (AIsCall && AArguments.empty() && BuiltinCaseEqual(AMemberName, "next"))
            return BuiltinIteratorNext(ATarget, ASite, AResult, AUpdatedTarget, ATargetChanged);
        return false;
    case sevObject: {
        if (AMemberName.empty())
            return false;
        std::vector<std::string> keys;
        std::vector<TSimpleEventValue> values;
        if (!TryParseObjectText(ATarget.StringValue, ASite, keys, values))
            return false;
        // hasOwnProperty is the one supported call on an object. Its argument is turned into text,
        // so 1 finds the key "1".
        if (AIsCall) {
            if (!BuiltinCaseEqual(AMemberName, "hasOwnProperty") || AArguments.size() != 1)
                return false;
            const std::string key = ValueToText(AArguments[0]);
            bool found = false;
            for (const auto& name : keys)
                found = found || name == key;
            AResult = MakeBooleanValue(found);
            return true;
        }
        // The first key that matches exactly wins. A key that is not there reads as undefined and
        // succeeds, while an unknown array member fails.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == AMemberName) {
                AResult = values[i];
                return true;
            }
        }
        AResult = MakeUndefinedValue();
        return true;
    }
    default: return false;
    }
}

bool TryEvaluateIndex(const TSimpleEventValue& ATarget, const TSimpleEventValue& AIndex,
    const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult)
{
    AResult = {};
    std::string key;
    // An index becomes a key text first, so a[1] and a['1'] take the same path.
    if (AIndex.Kind == sevString) {
        key = AIndex.StringValue;
    } else {
        const auto integral = BuiltinIntegral(AIndex);
        // The bound lies below 2^53, where a double still holds each integer exactly, and keeps
        // the cast in the int64_t range.
        if (!integral || std::fabs(*integral) > 9.0e15)
            return false;
        key = std::to_string(static_cast<int64_t>(*integral));
    }
    switch (ATarget.Kind) {
    case sevArray: {
        const auto index = BuiltinIndexKey(key);
        if (!index)
            return false;
        TScriptElementList list;
        if (!TryParseArrayText(ATarget.StringValue, ASite, list))
            return false;
        // An index outside the array, or at a hole, succeeds and leaves AResult at its default
        // from the reset above.
        if (*index >= 0 && static_cast<size_t>(*index) < list.Values.size() && list.Present[static_cast<size_t>(*index)])
            AResult = list.Values[static_cast<size_t>(*index)];
        return true;
    }
    case sevString: {
        const auto index = BuiltinIndexKey(key);
        if (!index)
            return false;
        // Cutting a long string into units costs like reading a collection text.
        TScriptWorkBudget* budget = ASite.Context->Budget;
        // One step plus one per 16 bytes, so 160 bytes cost 11. WorkLimitReached tells the caller
        // that the budget ended the evaluation, not an unsupported index. Without a budget nothing
        // is drawn.
        if (budget != nullptr && !budget->DrawSteps(1 + static_cast<int64_t>(ATarget.StringValue.size() / 16))) {
            ASite.Context->WorkLimitReached = true;
            return false;
        }
        // Counting first avoids cutting the string for an index that is out of range, which
        // succeeds with the default value.
        if (*index < 0 || static_cast<size_t>(*index) >= Utf16UnitCount(ATarget.StringValue))
            return true;
        const auto units = ScriptUtf16Units(ATarget.StringValue);
        if (static_cast<size_t>(*index) < units.size())
            AResult = MakeStringValue(units[static_cast<size_t>(*index)]);
        return true;
    }
    case sevObject: {
        std::vector<std::string> keys;
        std::vector<TSimpleEventValue> values;
        if (!TryParseObjectText(ATarget.StringValue, ASite, keys, values))
            return false;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) {
                AResult = values[i];
                return true;
            }
        }
        return true;
    }
    default: return false;
    }
}

}
