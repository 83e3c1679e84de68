/*
 * Evaluates one script expression straight from its text by recursive descent, without building a
 * syntax tree. Each precedence level is a method that reads its operands through the next tighter
 * level, from the conditional down to primaries and their member, index and call chains. Array and
 * object literals go to ScriptCollections, which evaluates their items through
 * EvaluateExpressionAt in new readers. These nested readers share one context, so the depth limit
 * and the work budget hold for the whole evaluation. A false return means the evaluation failed,
 * and the output value is then not to be used.
 */
#include "HtmlViewer/Script/ScriptExpressions.h"

#include "HtmlViewer/Script/ScriptBuiltins.h"
#include "HtmlViewer/Script/ScriptCollections.h"
#include "HtmlViewer/Script/ScriptScanning.h"

#include <cmath>
#include <optional>

namespace HtmlViewer {

namespace {

bool ExprAsciiCaseEqual(std::string_view ALeft, std::string_view ARight)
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

// Counts one level of nesting for as long as it lives; Ok() is false beyond the limit.
class TExprDepthGuard {
public:
    // The level is counted even when it exceeds the limit, and the destructor takes it back on
    // each return path, so callers test Ok() after construction and may simply return. The count
    // lives in the context and therefore runs on through nested readers.
    explicit TExprDepthGuard(TScriptEvaluationContext& AContext) : FContext(AContext) { ++FContext.Depth; }
    ~TExprDepthGuard() { --FContext.Depth; }
    TExprDepthGuard(const TExprDepthGuard&) = delete;
    TExprDepthGuard& operator=(const TExprDepthGuard&) = delete;
    bool Ok() const { return FContext.Depth <= TScriptEvaluationContext::MaxDepth; }

private:
    TScriptEvaluationContext& FContext;
};

// One pass over one expression text. FSkip > 0 reads the syntax only: nothing is
// computed, called, constructed or stored back, and values stay undefined.
class TExpressionReader {
public:
    // Keeps a view of the text and a reference to the site, so both must outlive the reader.
    TExpressionReader(std::string_view AText, const TScriptEvaluationSite& ASite) : FText(AText), FSite(ASite) {}

    // The expression has to use up the whole text: in "1 2" the reader stops after 1, and the rest
    // makes the call fail.
    bool ReadWhole(TSimpleEventValue& AValue)
    {
        FPosition = 0;
        if (!ReadConditional(AValue))
            return false;
        SkipScriptWhitespace(FText, FPosition);
        return FPosition >= FText.size();
    }

private:
    bool Skipping() const { return FSkip > 0; }

    bool Step() { return DrawScriptStep(*FSite.Context); }

    // Compares a plain prefix, so callers must try longer operators before shorter ones that begin
    // them. AToken must not be empty, as its first character is read. Leading whitespace stays
    // consumed even when the token does not match.
    bool Match(std::string_view AToken)
    {
        SkipScriptWhitespace(FText, FPosition);
        if (FPosition >= FText.size() || FText[FPosition] != AToken[0]
            || FText.substr(FPosition, AToken.size()) != AToken)
            return false;
        FPosition += AToken.size();
        return true;
    }

    bool Peek(char AChar)
    {
        SkipScriptWhitespace(FText, FPosition);
        return FPosition < FText.size() && FText[FPosition] == AChar;
    }

    // Reads an operand in skip mode when ASkip is set.
    bool ReadSkippable(bool ASkip, TSimpleEventValue& AValue, bool (TExpressionReader::*ARead)(TSimpleEventValue&))
    {
        // A counter instead of a flag, so that a skipped operand inside another skipped operand
        // does not end the outer skip when it returns.
        if (ASkip)
            ++FSkip;
        const bool ok = (this->*ARead)(AValue);
        if (ASkip)
            --FSkip;
        return ok;
    }

    // Both branches are parsed, but the one not taken is read in skip mode: for "0 ? a : 5" the
    // name a is never looked up, and the result is 5. The branches call this method again, so a ?
    // b : c ? d : e groups to the right. Without a "?" the inner value passes through unchanged.
    bool ReadConditional(TSimpleEventValue& AValue)
    {
        TExprDepthGuard depth(*FSite.Context);
        if (!depth.Ok() || !Step())
            return false;
        TSimpleEventValue condition;
        if (!ReadOr(condition))
            return false;
        if (!Match("?")) {
            AValue = std::move(condition);
            return true;
        }
        const bool take = !Skipping() && ValueToBoolean(condition);
        TSimpleEventValue first, second;
        // Inside an outer skip neither branch adds a level of its own, since the outer count
        // already covers both.
        if (!ReadSkippable(!take && !Skipping(), first, &TExpressionReader::ReadConditional))
            return false;
        if (!Match(":"))
            return false;
        if (!ReadSkippable(take, second, &TExpressionReader::ReadConditional))
            return false;
        AValue = Skipping() ? TSimpleEventValue() : (take ? std::move(first) : std::move(second));
        return true;
    }

    // With at least one "||" the result is a Boolean and not one of the operands: "0 || 5" gives
    // true. Without the operator the left value passes through as it is.
    bool ReadOr(TSimpleEventValue& AValue)
    {
        if (!ReadAnd(AValue))
            return false;
        bool seen = false;
        bool truth = false;
        while (Match("||")) {
            if (!seen)
                truth = !Skipping() && ValueToBoolean(AValue);
            seen = true;
            TSimpleEventValue right;
            // Once the left side is true the right side is read for its syntax only.
            if (!ReadSkippable(truth && !Skipping(), right, &TExpressionReader::ReadAnd))
                return false;
            if (!truth && !Skipping())
                truth = ValueToBoolean(right);
        }
        if (seen)
            AValue = Skipping() ? TSimpleEventValue() : MakeBooleanValue(truth);
        return true;
    }

    // Mirrors ReadOr: after a false operand the remaining ones are read for syntax only, so in "0
    // && s.add(1)" the call is not made. The result is a Boolean as soon as one "&&" was read.
    bool ReadAnd(TSimpleEventValue& AValue)
    {
        if (!ReadEquality(AValue))
            return false;
        bool seen = false;
        bool truth = true;
        while (Match("&&")) {
            if (!seen)
                truth = Skipping() || ValueToBoolean(AValue);
            seen = true;
            TSimpleEventValue right;
            if (!ReadSkippable(!truth && !Skipping(), right, &TExpressionReader::ReadEquality))
                return false;
            if (truth && !Skipping())
                truth = ValueToBoolean(right);
        }
        if (seen)
            AValue = Skipping() ? TSimpleEventValue() : MakeBooleanValue(truth);
        return true;
    }

    // Reads at most one comparison. In "a == b == c" the second operator is left over, and the
    // caller fails on it unless the comparisons are put in parentheses.
    bool ReadEquality(TSimpleEventValue& AValue)
    {
        if (!ReadRelational(AValue))
            return false;
        // The three-character operators come first; otherwise "==" would match the start of "==="
        // and leave a stray "=" for the right operand.
        static constexpr std::string_view operators[] = {"===", "!==", "==", "!="};
        for (const std::string_view op : operators) {
            if (!Match(op))
                continue;
            TSimpleEventValue right;
            if (!ReadRelational(right))
                return false;
            if (Skipping()) {
                AValue = {};
                return true;
            }
            const bool strict = op.size() == 3;
            const bool equal = ValuesEqual(AValue, right, strict);
            AValue = MakeBooleanValue(op[0] == '!' ? !equal : equal);
            return true;
        }
        return true;
    }

    // Like ReadEquality, takes a single operator and does not chain. "<=" and ">=" stand before
    // "<" and ">" because Match accepts any prefix.
    bool ReadRelational(TSimpleEventValue& AValue)
    {
        if (!ReadAdditive(AValue))
            return false;
        static constexpr std::string_view operators[] = {"<=", ">=", "<", ">", "instanceof"};
        for (const std::string_view op : operators) {
            if (!Match(op))
                continue;
            TSimpleEventValue right;
            if (!ReadAdditive(right))
                return false;
            if (Skipping()) {
                AValue = {};
                return true;
            }
            if (op == "instanceof") {
                // An error matches the built-in Error or the built-in with its own type name: a
                // TypeError is an instance of Error and TypeError, but not of RangeError. Any
                // other pair of operands gives false and does not fail the evaluation.
                const bool is = AValue.Kind == sevError && right.Kind == sevBuiltin
                    && (ExprAsciiCaseEqual(right.TypeName, "Error") || ExprAsciiCaseEqual(right.TypeName, AValue.TypeName));
                AValue = MakeBooleanValue(is);
                return true;
            }
            // NaN is unordered: all four comparisons with it are false.
            if (!(AValue.Kind == sevString && right.Kind == sevString)) {
                // Unless both sides are strings, both must convert to numbers; if one cannot, the
                // whole evaluation fails instead of giving false.
                const auto l = ValueToNumber(AValue);
                const auto r = ValueToNumber(right);
                if (!l || !r)
                    return false;
                if (std::isnan(*l) || std::isnan(*r)) {
                    AValue = MakeBooleanValue(false);
                    return true;
                }
            }
            // A negative, zero or positive order is mapped onto the four operators; no order at
            // all is a failure.
            const auto order = CompareValues(AValue, right);
            if (!order)
                return false;
            bool result = false;
            if (op == "<")
                result = *order < 0;
            else if (op == "<=")
                result = *order <= 0;
            else if (op == ">")
                result = *order > 0;
            else
                result = *order >= 0;
            AValue = MakeBooleanValue(result);
            return true;
        }
        return true;
    }

    // Folds from left to right: "7 - 2 - 1" first makes 5 and then 4. The right operand is read at
    // the tighter level, so in "1 + 2 * 3" the product 6 is ready before the addition.
    bool ReadAdditive(TSimpleEventValue& AValue)
    {
        if (!ReadMultiplicative(AValue))
            return false;
        for (;;) {
            SkipScriptWhitespace(FText, FPosition);
            if (FPosition >= FText.size() || (FText[FPosition] != '+' && FText[FPosition] != '-'))
                return true;
            const std::string_view op = FText.substr(FPosition++, 1);
            TSimpleEventValue right;
            if (!ReadMultiplicative(right))
                return false;
            // Keeps looping instead of returning, so the rest of a skipped chain is still
            // consumed.
            if (Skipping())
                continue;
            // The operation's work step is drawn here, with the evaluation's own steps.
            if (!Step())
                return false;
            auto result = ApplyArithmetic(AValue, right, op);
            if (!result)
                return false;
            AValue = std::move(*result);
        }
    }

    bool ReadMultiplicative(TSimpleEventValue& AValue)
    {
        if (!ReadUnary(AValue))
            return false;
        for (;;) {
            SkipScriptWhitespace(FText, FPosition);
            if (FPosition >= FText.size()
                || (FText[FPosition] != '*' && FText[FPosition] != '/' && FText[FPosition] != '%'))
                return true;
            const std::string_view op = FText.substr(FPosition++, 1);
            TSimpleEventValue right;
            if (!ReadUnary(right))
                return false;
            if (Skipping())
                continue;
            // The operation's work step is drawn here, with the evaluation's own steps.
            if (!Step())
                return false;
            auto result = ApplyArithmetic(AValue, right, op);
            if (!result)
                return false;
            AValue = std::move(*result);
        }
    }

    // A sign or "!" applies to the whole primary with its postfix chain, so -a.length negates the
    // length. The method calls itself for each prefix, which is why it counts depth: a long run
    // such as !!!!x would otherwise recurse without a bound.
    bool ReadUnary(TSimpleEventValue& AValue)
    {
        SkipScriptWhitespace(FText, FPosition);
        if (FPosition < FText.size() && (FText[FPosition] == '!' || FText[FPosition] == '+' || FText[FPosition] == '-')) {
            const char op = FText[FPosition++];
            TExprDepthGuard depth(*FSite.Context);
            if (!depth.Ok() || !Step())
                return false;
            TSimpleEventValue operand;
            if (!ReadUnary(operand))
                return false;
            if (Skipping()) {
                AValue = {};
                return true;
            }
            if (op == '!') {
                AValue = MakeBooleanValue(!ValueToBoolean(operand));
                return true;
            }
            // A value that has no number form fails the evaluation; "!" above works on truth and
            // needs no number.
            const auto number = ValueToNumber(operand);
            if (!number)
                return false;
            AValue = MakeNumberValue(op == '-' ? -*number : *number);
            return true;
        }
        return ReadPrimary(AValue);
    }

    bool ReadIdentifier(std::string_view& AName)
    {
        SkipScriptWhitespace(FText, FPosition);
        if (FPosition >= FText.size() || !IsScriptIdentifierStart(FText[FPosition]))
            return false;
        const size_t start = FPosition;
        while (FPosition < FText.size() && IsScriptIdentifierPart(FText[FPosition]))
            ++FPosition;
        AName = FText.substr(start, FPosition - start);
        return true;
    }

    // Accepts digits with an optional fraction, or a dot followed by at least one digit: 12, 12.
    // and .5 are read, a lone dot is not. FPosition moves only when a number was found. A sign is
    // not part of the literal; ReadUnary handles it.
    bool ReadNumberLiteral(TSimpleEventValue& AValue)
    {
        const size_t start = FPosition;
        auto digit = [&](size_t AAt) { return AAt < FText.size() && FText[AAt] >= '0' && FText[AAt] <= '9'; };
        size_t at = FPosition;
        if (digit(at)) {
            while (digit(at))
                ++at;
            if (at < FText.size() && FText[at] == '.') {
                ++at;
                while (digit(at))
                    ++at;
            }
        } else if (at < FText.size() && FText[at] == '.' && digit(at + 1)) {
            ++at;
            while (digit(at))
                ++at;
        } else {
            return false;
        }
        if (at < FText.size() && (FText[at] == 'e' || FText[at] == 'E')) {
            // The exponent belongs to the number only if digits follow it. In "1e+" the number
            // ends after the 1, and the "e" remains in the text for whoever reads on.
            size_t exponent = at + 1;
            if (exponent < FText.size() && (FText[exponent] == '+' || FText[exponent] == '-'))
                ++exponent;
            if (digit(exponent)) {
                while (digit(exponent))
                    ++exponent;
                at = exponent;
            }
        }
        FPosition = at;
        if (Skipping()) {
            AValue = {};
            return true;
        }
        const std::string_view written = FText.substr(start, at - start);
        const auto number = DecimalTextToNumber(written);
        if (!number)
            return false;
        AValue = MakeNumberValue(*number);
        // The written form is kept beside the number: for 1.50 NumberValue is 1.5 and StringValue
        // is "1.50".
        AValue.StringValue = std::string(written);
        return true;
    }

    // Comes last in the name lookup of ReadPrimary, so a variable or built-in with the same name
    // hides the event. The event has no value of its own here: a property must follow it, and a
    // property not listed below fails.
    bool ReadEventProperty(std::string_view AObjectName, TSimpleEventValue& AValue)
    {
        if (!Match("."))
            return false;
        std::string_view property;
        if (!ReadIdentifier(property))
            return false;
        if (Skipping()) {
            AValue = {};
            return true;
        }
        // Both the handler's own parameter name and plain "event" refer to the event; the
        // comparison minds case.
        const std::string_view eventName = FSite.EventName.empty() ? std::string_view("event") : FSite.EventName;
        if ((AObjectName != eventName && AObjectName != "event") || FSite.EventResult == nullptr)
            return false;
        const THtmlViewerDomEventResult& event = *FSite.EventResult;
        if (property == "type") {
            AValue = MakeStringValue(event.EventType);
        } else if (property == "detail") {
            switch (event.DetailKind) {
            case hdedUndefined: AValue = MakeUndefinedValue(); break;
            case hdedNull: AValue = MakeNullValue(); break;
            case hdedBoolean: AValue = MakeBooleanValue(ExprAsciiCaseEqual(event.DetailText, "true")); break;
            // The detail travels as text. Text that is not a decimal number fails the read, and
            // good text is kept as the written form.
            case hdedNumber: {
                const auto number = DecimalTextToNumber(event.DetailText);
                if (!number)
                    return false;
                AValue = MakeNumberValue(*number);
                AValue.StringValue = event.DetailText;
                break;
            }
            case hdedString: AValue = MakeStringValue(event.DetailText); break;
            }
        } else if (property == "bubbles") {
            AValue = MakeBooleanValue(event.Bubbles);
        } else if (property == "cancelable") {
            AValue = MakeBooleanValue(event.Cancelable);
        } else if (property == "composed") {
            AValue = MakeBooleanValue(event.Composed);
        } else if (property == "isTrusted") {
            AValue = MakeBooleanValue(event.IsTrusted);
        } else {
            return false;
        }
        return true;
    }

    // Takes up to 16 arguments: the check runs after each one is stored, so a comma after the
    // sixteenth fails. A comma directly before the closing parenthesis fails too, since an
    // argument must follow it. In skip mode the arguments are still parsed and collected as
    // placeholders.
    bool ReadArguments(std::vector<TSimpleEventValue>& AArguments)
    {
        if (!Match("("))
            return false;
        if (Match(")"))
            return true;
        for (;;) {
            TSimpleEventValue argument;
            if (!ReadConditional(argument))
                return false;
            AArguments.push_back(std::move(argument));
            if (Match(")"))
                return true;
            if (!Match(",") || AArguments.size() >= 16)
                return false;
        }
    }

    // FPosition must stand on the opening bracket. The literal is cut out whole and its items are
    // read by the collection code at the same site, so they see the same variables. In skip mode
    // only the closing bracket is searched for and the items stay unread.
    bool ReadBracketLiteral(char AOpen, char AClose, TSimpleEventValue& AValue)
    {
        size_t close = 0;
        if (!FindMatchingBracket(FText, FPosition, AOpen, AClose, close))
            return false;
        const std::string_view literal = FText.substr(FPosition, close + 1 - FPosition);
        FPosition = close + 1;
        if (Skipping()) {
            AValue = {};
            return true;
        }
        return AOpen == '[' ? ReadArrayLiteral(literal, FSite, AValue) : ReadObjectLiteral(literal, FSite, AValue);
    }

    // Names are tried in a fixed order: new, the constants, variables, built-ins, then the event.
    // A variable can therefore hide a built-in such as Set, but not true, null or undefined.
    bool ReadPrimary(TSimpleEventValue& AValue)
    {
        SkipScriptWhitespace(FText, FPosition);
        // Drawn in skip mode as well, so a long branch that is not taken still costs work.
        if (FPosition >= FText.size() || !Step())
            return false;
        const char c = FText[FPosition];
        std::string variableName;
        if (c == '[') {
            if (!ReadBracketLiteral('[', ']', AValue))
                return false;
        } else if (c == '{') {
            if (!ReadBracketLiteral('{', '}', AValue))
                return false;
        } else if (c == '(') {
            ++FPosition;
            if (!ReadConditional(AValue) || !Match(")"))
                return false;
        } else if (IsScriptQuote(c)) {
            std::string text;
            if (!ReadScriptStringLiteral(FText, FPosition, text))
                return false;
            AValue = Skipping() ? TSimpleEventValue() : MakeStringValue(text);
        } else if ((c >= '0' && c <= '9') || c == '.') {
            if (!ReadNumberLiteral(AValue))
                return false;
        } else if (IsScriptIdentifierStart(c)) {
            std::string_view name;
            ReadIdentifier(name);
            if (ExprAsciiCaseEqual(name, "new")) {
                std::string_view constructor;
                std::vector<TSimpleEventValue> arguments;
                if (!ReadIdentifier(constructor) || !ReadArguments(arguments))
                    return false;
                if (Skipping())
                    AValue = {};
                else if (!TryConstructBuiltin(constructor, arguments, FSite, AValue))
                    return false;
            } else if (name == "true" || name == "false") {
                AValue = MakeBooleanValue(name == "true");
            } else if (name == "null") {
                AValue = MakeNullValue();
            } else if (name == "undefined") {
                AValue = MakeUndefinedValue();
            } else if (FSite.StoredText && (name == "NAN" || name == "INF")) {
                // Stored texts name these two numbers directly because no decimal literal can
                // stand for them. Outside stored text NAN and INF are ordinary names.
                AValue = MakeNumberValue(name == "NAN" ? std::nan("") : HUGE_VAL);
            } else if (Skipping()) {
                // In skip mode a name counts as undefined before any lookup, so an unknown name in
                // a branch not taken is no error. The postfix chain after it is still read.
                AValue = {};
            } else if (FSite.Variables != nullptr && FSite.Variables->TryGetValue(std::string(name), AValue)) {
                // Remembered only when the primary is a variable, so that ReadPostfix knows where
                // to store a change.
                variableName = std::string(name);
            } else if (IsScriptBuiltinName(name)) {
                AValue = {};
                AValue.Kind = sevBuiltin;
                AValue.TypeName = std::string(name);
            } else if (!ReadEventProperty(name, AValue)) {
                return false;
            }
        } else {
            return false;
        }
        return ReadPostfix(AValue, variableName);
    }

    // Applies members, calls and indexes from left to right, each to the result of the one before.
    // The first character that starts none of them ends the chain with success and is left for the
    // caller.
    bool ReadPostfix(TSimpleEventValue& AValue, const std::string& AVariableName)
    {
        // Whether the current value is still the variable's own value, so that a change
        // made by a method belongs to the variable.
        bool isVariable = !AVariableName.empty();
        for (;;) {
            SkipScriptWhitespace(FText, FPosition);
            if (FPosition >= FText.size())
                return true;
            const char c = FText[FPosition];
            std::string_view member;
            bool isCall = false;
            std::vector<TSimpleEventValue> arguments;
            if (c == '.') {
                ++FPosition;
                if (!ReadIdentifier(member))
                    return false;
                if (Peek('(')) {
                    isCall = true;
                    if (!ReadArguments(arguments))
                        return false;
                }
            } else if (c == '[') {
                ++FPosition;
                TSimpleEventValue index;
                if (!ReadConditional(index) || !Match("]"))
                    return false;
                if (Skipping())
                    continue;
                if (!Step())
                    return false;
                TSimpleEventValue element;
                if (!TryEvaluateIndex(AValue, index, FSite, element))
                    return false;
                AValue = std::move(element);
                // An element is a value of its own, so later changes in the chain must not be
                // written over the variable.
                isVariable = false;
                continue;
            } else if (c == '(') {
                isCall = true;
                if (!ReadArguments(arguments))
                    return false;
            } else {
                return true;
            }
            // The arguments have been consumed by now, so the loop can go on with the next link
            // without making the call.
            if (Skipping())
                continue;
            if (!Step())
                return false;
            TSimpleEventValue result, updated;
            bool changed = false;
            if (!TryEvaluateMember(AValue, member, isCall, arguments, FSite, result, updated, changed))
                return false;
            // Methods hand back the changed value instead of altering the target, so it has to be
            // stored in the variable here. A change to a temporary value has no variable to go to,
            // and only the result goes on. If the variable cannot take the change, the evaluation
            // fails.
            if (changed && isVariable) {
                if (FSite.Variables == nullptr || !FSite.Variables->MutateValue(AVariableName, updated))
                    return false;
            }
            // The link to the variable survives only if the result has the same kind and the same
            // nonzero id. In s.add(1).add(2), when the first call returns s under its own id, the
            // second change is stored in s as well; a result with another id, or none, ends the
            // link.
            isVariable = isVariable && result.ReferenceId != 0 && result.Kind == AValue.Kind
                && result.ReferenceId == AValue.ReferenceId;
            AValue = std::move(result);
        }
    }

    std::string_view FText;
    const TScriptEvaluationSite& FSite;
    size_t FPosition = 0;
    // Number of skipped operands that the reader is currently inside; 0 means that values are
    // computed.
    int32_t FSkip = 0;
};

} // namespace

// Collects steps in the context and draws them from the budget in groups of 16: the first 15 calls
// only count, and the sixteenth draws all 16. Exhaustion is tested on each call, because other
// code, such as the collection reads, draws from the same budget in between. WorkLimitReached
// tells this failure apart from an ordinary one.
bool DrawScriptStep(TScriptEvaluationContext& AContext)
{
    TScriptWorkBudget* budget = AContext.Budget;
    if (budget == nullptr)
        return true;
    if (budget->Exhausted()) {
        AContext.WorkLimitReached = true;
        return false;
    }
    if (++AContext.PendingSteps < 16)
        return true;
    const int32_t steps = AContext.PendingSteps;
    AContext.PendingSteps = 0;
    if (!budget->DrawSteps(steps)) {
        AContext.WorkLimitReached = true;
        return false;
    }
    return true;
}

// APosition must stand on the opening quote and moves past the closing one only on success, while
// AValue may hold a partial text after a failure.
bool ReadScriptStringLiteral(std::string_view AText, size_t& APosition, std::string& AValue)
{
    AValue.clear();
    if (APosition >= AText.size() || !IsScriptQuote(AText[APosition]))
        return false;
    const char quote = AText[APosition];
    for (size_t at = APosition + 1; at < AText.size(); ++at) {
        const char c = AText[at];
        if (c == quote) {
            APosition = at + 1;
            return true;
        }
        if (c == '\\') {
            if (++at >= AText.size())
                return false;
            const char escaped = AText[at];
            AValue += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
            continue;
        }
        AValue += c;
    }
    return false;
}

// The table is indexed by the kind, so its order must stay that of the enumeration; a kind past
// sevBuiltin gets "undefined".
std::string_view ScriptValueKindName(TSimpleEventValueKind AKind)
{
    static constexpr std::string_view names[] = {"undefined", "null", "boolean", "number", "string", "array", "object",
        "error", "set", "map", "iterator", "builtin"};
    return AKind <= sevBuiltin ? names[AKind] : "undefined";
}

// Cuts UTF-8 text into one string per UTF-16 unit. A four-byte character takes two units in UTF-16
// and neither half can be written alone in UTF-8, so it yields two replacement characters: "a"
// followed by an emoji gives three units. A sequence cut short becomes one unit with the bytes it
// has.
std::vector<std::string> ScriptUtf16Units(std::string_view AText)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::vector<std::string> units;
    size_t at = 0;
    while (at < AText.size()) {
        const auto lead = static_cast<unsigned char>(AText[at]);
        size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t have = 1;
        // Counts only the continuation bytes that really follow, so a broken sequence does not
        // swallow the next character.
        while (have < length && at + have < AText.size()
            && (static_cast<unsigned char>(AText[at + have]) & 0xC0) == 0x80)
            ++have;
        if ((lead & 0xC0) == 0x80) {
            // a stray continuation byte counts as no unit of its own
            if (units.empty())
                units.emplace_back();
            units.back() += AText[at];
            ++at;
            continue;
        }
        if (length == 4 && have == 4) {
            units.emplace_back(replacement);
            units.emplace_back(replacement);
        } else {
            units.emplace_back(AText.substr(at, have));
        }
        at += have;
    }
    return units;
}

// Used for whole expressions and again for each item of a literal. Each entry adds a level of
// depth, which bounds nested literals as well as nested parentheses.
bool EvaluateExpressionAt(std::string_view AExpression, const TScriptEvaluationSite& ASite, TSimpleEventValue& AValue)
{
    TExprDepthGuard depth(*ASite.Context);
    if (!depth.Ok())
        return false;
    TExpressionReader reader(AExpression, ASite);
    return reader.ReadWhole(AValue);
}

// Entry for callers that hold an event and perhaps variables. A caller's context with a budget is
// charged across calls; without a context, or without a budget in it, this one evaluation gets a
// fresh budget.
bool EvaluateExpressionValue(std::string_view AExpression, std::string_view AEventName,
    const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, TSimpleEventValue& AValue,
    TScriptEvaluationContext* AContext)
{
    TScriptEvaluationContext ownContext;
    std::optional<TScriptWorkBudget> ownBudget;
    TScriptEvaluationContext* context = AContext != nullptr ? AContext : &ownContext;
    if (context->Budget == nullptr) {
        ownBudget.emplace();
        context->Budget = &*ownBudget;
    }
    TScriptEvaluationSite site;
    site.EventName = AEventName.empty() ? std::string_view("event") : AEventName;
    site.EventResult = &AEventResult;
    site.Variables = AVariables;
    site.Context = context;
    const bool ok = EvaluateExpressionAt(AExpression, site, AValue);
    // The budget lives in this function, so the caller's context must not keep a pointer to it
    // after the return.
    if (ownBudget)
        context->Budget = nullptr;
    return ok;
}

// AValue is false both for a false condition and for a failed evaluation; only the return value
// tells the two apart.
bool EvaluateExpressionBoolean(std::string_view AExpression, std::string_view AEventName,
    const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, bool& AValue,
    TScriptEvaluationContext* AContext)
{
    TSimpleEventValue value;
    const bool ok = EvaluateExpressionValue(AExpression, AEventName, AEventResult, AVariables, value, AContext);
    AValue = ok && ValueToBoolean(value);
    return ok;
}

}
