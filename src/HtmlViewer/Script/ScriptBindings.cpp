/*
 * Runs the statements that change a binding and rewrites the text of other statements with the
 * values the bindings hold. A statement is matched by small scanners that move a position forward
 * through the text, and each of the three forms starts again from the beginning when the one
 * before it does not fit. Values come from the expression evaluator and reach the environment
 * through its declare and assign calls. The return value says whether a form matched, AFailed
 * whether that form went wrong.
 */
#include "HtmlViewer/Script/ScriptBindings.h"

#include "HtmlViewer/Script/ScriptScanning.h"

namespace HtmlViewer {

namespace {

void BindingSkipSpace(std::string_view AText, size_t& APosition)
{
    // A blank is a space or one of the bytes 9 to 13, tab to carriage return. The loop stops at
    // the end of the text, so the position stays valid for substr, which throws only beyond the
    // size.
    while (APosition < AText.size() && (AText[APosition] == ' ' || (AText[APosition] >= '\t' && AText[APosition] <= '\r')))
        ++APosition;
}

// [A-Za-z_$][A-Za-z0-9_$]*
bool BindingReadName(std::string_view AText, size_t& APosition, std::string& AName)
{
    auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; };
    auto part = [&](char c) { return start(c) || (c >= '0' && c <= '9'); };
    if (APosition >= AText.size() || !start(AText[APosition]))
        return false;
    const size_t begin = APosition;
    while (APosition < AText.size() && part(AText[APosition]))
        ++APosition;
    AName = std::string(AText.substr(begin, APosition - begin));
    return true;
}

// \s*;?\s*$ from APosition.
bool BindingRestIsEnd(std::string_view AText, size_t APosition)
{
    BindingSkipSpace(AText, APosition);
    if (APosition < AText.size() && AText[APosition] == ';')
        ++APosition;
    BindingSkipSpace(AText, APosition);
    return APosition == AText.size();
}

// The lazy group of "(.*?)\s*;?\s*$": the rest without its trailing blanks, one ";" and
// the blanks before that.
std::string_view BindingTailExpression(std::string_view AText)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!AText.empty() && space(AText.back()))
        AText.remove_suffix(1);
    // Only one semicolon goes: "a + 1 ; " becomes "a + 1", while "a;;" keeps its first one.
    if (!AText.empty() && AText.back() == ';')
        AText.remove_suffix(1);
    while (!AText.empty() && space(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

// Only AWord is folded to lower case, so AKeyword has to be passed in lower case.
bool BindingKeyword(std::string_view AWord, std::string_view AKeyword)
{
    if (AWord.size() != AKeyword.size())
        return false;
    for (size_t i = 0; i < AWord.size(); ++i) {
        char c = AWord[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (c != AKeyword[i])
            return false;
    }
    return true;
}

} // namespace

bool ExecuteBindingStatement(std::string_view AStatement, std::string_view AEventName,
    const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AEnvironment, bool& AFailed,
    TScriptEvaluationContext* AContext)
{
    AFailed = false;
    if (AEnvironment == nullptr)
        return false;
    const std::string_view text = AStatement;
    auto evaluate = [&](std::string_view AExpression, TSimpleEventValue& AValue) {
        return EvaluateExpressionValue(AExpression, AEventName, AEventResult, AEnvironment, AValue, AContext);
    };

    // 1. The update form: an optional prefix "++"/"--", a name, an optional postfix one.
    {
        size_t at = 0;
        BindingSkipSpace(text, at);
        std::string_view prefix, postfix;
        if (text.substr(at, 2) == "++" || text.substr(at, 2) == "--") {
            prefix = text.substr(at, 2);
            at += 2;
            BindingSkipSpace(text, at);
        }
        std::string name;
        if (BindingReadName(text, at, name)) {
            BindingSkipSpace(text, at);
            if (text.substr(at, 2) == "++" || text.substr(at, 2) == "--") {
                postfix = text.substr(at, 2);
                at += 2;
            }
            // The whole statement has to be the update, and at least one operator must be there. A
            // bare "x" or "x++ + 1" drops to the forms below.
            if (BindingRestIsEnd(text, at) && (!prefix.empty() || !postfix.empty())) {
                // An operator on both sides, as in "++x--", counts as handled but failed.
                if (!prefix.empty() && !postfix.empty()) {
                    AFailed = true;
                    return true;
                }
                const std::string_view op = prefix.empty() ? postfix : prefix;
                TSimpleEventValue value;
                std::optional<double> number;
                if (AEnvironment->TryGetValue(name, value))
                    number = ValueToNumber(value);
                if (!number || !AEnvironment->Assign(name, MakeNumberValue(op == "--" ? *number - 1 : *number + 1), false))
                    AFailed = true;
                return true;
            }
        }
    }

    // 2. The declaration form: let, const or var (any letter case), one name, an
    // optional initialiser.
    {
        size_t at = 0;
        BindingSkipSpace(text, at);
        std::string keyword;
        // The blank after the keyword is required. "letter = 1" is read as the one name "letter"
        // and goes on to the assignment form; so does "let = 1", because no name follows the
        // keyword.
        if (BindingReadName(text, at, keyword)
            && (BindingKeyword(keyword, "let") || BindingKeyword(keyword, "const") || BindingKeyword(keyword, "var"))
            && at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
            BindingSkipSpace(text, at);
            std::string name;
            if (BindingReadName(text, at, name)) {
                size_t afterName = at;
                BindingSkipSpace(text, afterName);
                const bool hasInitializer = afterName < text.size() && text[afterName] == '=';
                // A list such as "let a, b" has neither "=" nor the end after its first name. It
                // matches no form, and the call returns false.
                if (hasInitializer || BindingRestIsEnd(text, at)) {
                    TSimpleEventValue value;
                    if (hasInitializer) {
                        const std::string_view initializer =
                            TrimScriptText(BindingTailExpression(text.substr(afterName + 1)));
                        if (initializer.empty() || !evaluate(initializer, value)) {
                            AFailed = true;
                            return true;
                        }
                    }
                    const TSimpleEventBindingKind kind = BindingKeyword(keyword, "const") ? sebkConst
                        : BindingKeyword(keyword, "let")                                  ? sebkLet
                                                                                          : sebkVar;
                    // hasInitializer is passed on because the value alone cannot tell "let a" from
                    // an initialiser that gave the default value.
                    if (!AEnvironment->DeclareBinding(name, value, kind, hasInitializer))
                        AFailed = true;
                    return true;
                }
            }
        }
    }

    // 3. The assignment form: a name, "=" or a compound operator, an expression.
    size_t at = 0;
    BindingSkipSpace(text, at);
    std::string name;
    if (!BindingReadName(text, at, name))
        return false;
    BindingSkipSpace(text, at);
    static constexpr std::string_view operators[] = {"+=", "-=", "*=", "/=", "%=", "="};
    std::string_view op;
    for (const std::string_view candidate : operators) {
        if (text.substr(at, candidate.size()) == candidate) {
            op = candidate;
            break;
        }
    }
    // Anything else after the name, such as the "." of "a.b = 1" or the "(" of a call, means the
    // statement is not one for this function.
    if (op.empty())
        return false;
    at += op.size();
    const std::string_view expression = TrimScriptText(BindingTailExpression(text.substr(at)));
    TSimpleEventValue value;
    if (!evaluate(expression, value)) {
        AFailed = true;
        return true;
    }
    if (op == "=") {
        AFailed = !AEnvironment->Assign(name, value, true);
        return true;
    }
    TSimpleEventValue current;
    if (!AEnvironment->TryGetValue(name, current)) {
        AFailed = true;
        return true;
    }
    // The arithmetic of a compound assignment costs a step of its own. Without a context nothing
    // is drawn.
    if (AContext != nullptr && !DrawScriptStep(*AContext)) {
        AFailed = true;
        return true;
    }
    // The operator is taken without its "=": with x at 6, "x -= 2" applies "-" to 6 and 2 and
    // assigns 4.
    const auto result = ApplyArithmetic(current, value, op.substr(0, 1));
    AFailed = !result || !AEnvironment->Assign(name, *result, false);
    return true;
}

std::string SubstituteBindings(std::string_view AText, TSimpleEventEnvironment* AEnvironment)
{
    if (AText.empty() || AEnvironment == nullptr)
        return std::string(AText);
    std::string out;
    out.reserve(AText.size());
    char quote = 0;
    for (size_t i = 0; i < AText.size();) {
        const char c = AText[i];
        if (quote != 0) {
            out += c;
            // A backslash takes the next character along, so an escaped quote does not end the
            // string.
            if (c == '\\' && i + 1 < AText.size()) {
                out += AText[i + 1];
                i += 2;
                continue;
            }
            if (c == quote)
                quote = 0;
            ++i;
            continue;
        }
        if (IsScriptQuote(c)) {
            quote = c;
            out += c;
            ++i;
            continue;
        }
        if (!IsScriptIdentifierStart(c)) {
            out += c;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < AText.size() && IsScriptIdentifierPart(AText[end]))
            ++end;
        const std::string_view identifier = AText.substr(i, end - i);
        // Blanks are skipped backwards, so the x in "a . x" is also seen as a property name.
        size_t back = i;
        while (back > 0 && IsScriptWhitespace(AText[back - 1]))
            --back;
        TSimpleEventValue value;
        // The dot is tested first, so a property name is not looked up and cannot set the access
        // flag of a binding with the same name.
        if ((back > 0 && AText[back - 1] == '.') || !AEnvironment->TryGetValue(std::string(identifier), value))
            out += identifier;
        else
            out += ValueToSourceText(value);
        i = end;
    }
    return out;
}

}
