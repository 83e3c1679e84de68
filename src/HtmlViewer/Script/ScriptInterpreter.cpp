#include "HtmlViewer/Script/ScriptInterpreter.h"

#include "HtmlViewer/Script/ScriptBindings.h"
#include "HtmlViewer/Script/ScriptLoopHeads.h"
#include "HtmlViewer/Script/ScriptScanning.h"

#include <optional>

namespace HtmlViewer {

namespace {

bool InterpKeywordAt(std::string_view AText, size_t AAt, std::string_view AKeyword)
{
    return AAt < AText.size() && AText[AAt] == AKeyword[0] && AText.substr(AAt, AKeyword.size()) == AKeyword
        && (AAt + AKeyword.size() >= AText.size() || !IsScriptIdentifierPart(AText[AAt + AKeyword.size()]));
}

// A "(" at APosition (after blanks) and its ")": the text between them; APosition moves
// past the ")".
bool InterpReadParenthesised(std::string_view AText, size_t& APosition, std::string_view& AInner)
{
    SkipScriptWhitespace(AText, APosition);
    size_t close = 0;
    if (APosition >= AText.size() || AText[APosition] != '('
        || !FindMatchingBracket(AText, APosition, '(', ')', close))
        return false;
    AInner = AText.substr(APosition + 1, close - APosition - 1);
    APosition = close + 1;
    return true;
}

// A statement or block from APosition (after blanks); AIsBlock when it began with "{".
bool InterpReadBody(std::string_view AText, size_t& APosition, std::string& ABody, bool& AIsBlock)
{
    SkipScriptWhitespace(AText, APosition);
    AIsBlock = APosition < AText.size() && AText[APosition] == '{';
    size_t next = 0;
    if (!ReadStatement(AText, APosition, ABody, next))
        return false;
    APosition = next;
    return true;
}

bool InterpSpace(char AChar) { return AChar == ' ' || (AChar >= '\t' && AChar <= '\r'); }

std::string_view InterpTail(std::string_view AText)
{
    while (!AText.empty() && InterpSpace(AText.back()))
        AText.remove_suffix(1);
    if (!AText.empty() && AText.back() == ';')
        AText.remove_suffix(1);
    while (!AText.empty() && InterpSpace(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

bool InterpLowerKeywordAt(std::string_view AText, size_t AAt, std::string_view AKeyword)
{
    if (AAt + AKeyword.size() > AText.size())
        return false;
    for (size_t i = 0; i < AKeyword.size(); ++i) {
        char c = AText[AAt + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (c != AKeyword[i])
            return false;
    }
    return true;
}

// (let|const|var)? NAME as a loop head's left part; AKind is empty without a keyword.
bool InterpReadLoopVariable(
    std::string_view AText, std::string& AKind, std::string& AName, bool AAllowVar, size_t* AEnd = nullptr)
{
    size_t at = 0;
    while (at < AText.size() && InterpSpace(AText[at]))
        ++at;
    AKind.clear();
    for (const std::string_view keyword : {std::string_view("let"), std::string_view("const"), std::string_view("var")}) {
        if (!AAllowVar && keyword == "var")
            continue;
        if (InterpLowerKeywordAt(AText, at, keyword) && at + keyword.size() < AText.size()
            && InterpSpace(AText[at + keyword.size()])) {
            AKind = std::string(keyword);
            at += keyword.size();
            while (at < AText.size() && InterpSpace(AText[at]))
                ++at;
            break;
        }
    }
    auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; };
    if (at >= AText.size() || !start(AText[at]))
        return false;
    const size_t begin = at;
    while (at < AText.size() && (start(AText[at]) || (AText[at] >= '0' && AText[at] <= '9')))
        ++at;
    AName = std::string(AText.substr(begin, at - begin));
    if (AEnd != nullptr)
        *AEnd = at;
    return true;
}

class TStatementInterpreter {
public:
    TStatementInterpreter(TScriptStatementRun& ARun) : FRun(ARun)
    {
        FSite.EventName = ARun.EventObjectName;
        FSite.EventResult = ARun.EventResult;
        FSite.Variables = ARun.Variables;
        FSite.Context = ARun.Context;
    }

    void Run(std::string_view ABody, int32_t ADepth, bool AOwnBlock, TScriptCompletion& AOut)
    {
        AOut = {};
        if (TrimScriptText(ABody).empty())
            return;
        if (ADepth >= TScriptStatementRun::MaxDepth) {
            // A body this deep is not run, and none of its text counts.
            AOut.Failed = true;
            return;
        }
        TSimpleEventEnvironment& variables = *FRun.Variables;
        if (AOwnBlock) {
            variables.EnterBlock();
            if (!PredeclareBlockLexicals(ABody, &variables)) {
                variables.LeaveBlock();
                AOut.Failed = true;
                return;
            }
        }
        size_t at = 0;
        while (at < ABody.size()) {
            variables.ClearAccessError();
            SkipScriptWhitespace(ABody, at);
            if (at >= ABody.size())
                break;
            if (!Step()) {
                AOut.Failed = true;
                break;
            }
            const bool goOn = RunStatement(ABody, at, ADepth, AOut);
            if (!goOn || AOut.Any())
                break;
        }
        if (AOwnBlock)
            variables.LeaveBlock();
    }

private:
    bool Step() { return DrawScriptStep(*FRun.Context); }

    bool Append(std::string_view AText, TScriptCompletion& AOut)
    {
        if (FRun.ExecutedText.size() + AText.size() > TScriptStatementRun::MaxExecutedTextBytes) {
            AOut.Failed = true;
            return false;
        }
        FRun.ExecutedText += AText;
        return true;
    }

    bool Evaluate(std::string_view AText, TSimpleEventValue& AValue)
    {
        return EvaluateExpressionAt(AText, FSite, AValue);
    }

    bool Condition(std::string_view AText, bool& ATruth)
    {
        TSimpleEventValue value;
        if (!Evaluate(AText, value))
            return false;
        ATruth = ValueToBoolean(value);
        return true;
    }

    static void PropagateBlock(const TScriptCompletion& AInner, TScriptCompletion& AOut) { AOut = AInner; }

    // One loop iteration: false when the loop ends (AOut may carry a flag).
    bool Iterate(std::string_view ABody, bool AIsBlock, int32_t ADepth, TScriptCompletion& AOut)
    {
        if (FRun.LoopBudget <= 0 || !Step()) {
            AOut.Failed = true;
            return false;
        }
        --FRun.LoopBudget;
        TScriptCompletion inner;
        Run(ABody, ADepth + 1, AIsBlock, inner);
        if (inner.Failed || inner.Thrown || inner.Returned) {
            AOut = inner;
            return false;
        }
        return !inner.BreakPending;
    }

    // Runs one statement at APosition and moves past it; false stops the statement loop.
    bool RunStatement(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut)
    {
        if (ABody[APosition] == '{')
            return RunBlock(ABody, APosition, ADepth, AOut);
        if (InterpKeywordAt(ABody, APosition, "try"))
            return RunTry(ABody, APosition, ADepth, AOut);
        if (InterpKeywordAt(ABody, APosition, "do"))
            return RunDoWhile(ABody, APosition, ADepth, AOut);
        if (InterpKeywordAt(ABody, APosition, "switch"))
            return RunSwitch(ABody, APosition, ADepth, AOut);
        if (InterpKeywordAt(ABody, APosition, "for"))
            return RunFor(ABody, APosition, ADepth, AOut, false);
        if (InterpKeywordAt(ABody, APosition, "while"))
            return RunFor(ABody, APosition, ADepth, AOut, true);
        if (InterpKeywordAt(ABody, APosition, "if"))
            return RunIf(ABody, APosition, ADepth, AOut);
        return RunSimple(ABody, APosition, ADepth, AOut);
    }

    bool RunBlock(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut)
    {
        size_t close = 0;
        if (!FindMatchingBracket(ABody, APosition, '{', '}', close)) {
            AOut.Failed = true;
            return false;
        }
        TScriptCompletion inner;
        Run(ABody.substr(APosition + 1, close - APosition - 1), ADepth + 1, true, inner);
        PropagateBlock(inner, AOut);
        APosition = close + 1;
        return true;
    }

    bool RunIf(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut)
    {
        size_t at = APosition + 2;
        std::string_view condition;
        std::string thenBody, elseBody;
        bool thenBlock = false, elseBlock = false, hasElse = false;
        if (!InterpReadParenthesised(ABody, at, condition) || !InterpReadBody(ABody, at, thenBody, thenBlock)) {
            AOut.Failed = true;
            return false;
        }
        size_t afterThen = at;
        SkipScriptWhitespace(ABody, afterThen);
        if (InterpKeywordAt(ABody, afterThen, "else")) {
            at = afterThen + 4;
            hasElse = true;
            if (!InterpReadBody(ABody, at, elseBody, elseBlock)) {
                AOut.Failed = true;
                return false;
            }
        }
        APosition = at;
        bool truth = false;
        if (!Condition(condition, truth)) {
            // An if whose condition cannot be evaluated runs neither branch, and neither
            // branch's text may count as run.
            AOut.Failed = true;
            return false;
        }
        TScriptCompletion inner;
        if (truth)
            Run(thenBody, ADepth + 1, thenBlock, inner);
        else if (hasElse)
            Run(elseBody, ADepth + 1, elseBlock, inner);
        PropagateBlock(inner, AOut);
        return true;
    }

    bool RunDoWhile(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut)
    {
        size_t at = APosition + 2;
        std::string body;
        bool isBlock = false;
        std::string_view condition;
        if (!InterpReadBody(ABody, at, body, isBlock)) {
            AOut.Failed = true;
            return false;
        }
        SkipScriptWhitespace(ABody, at);
        if (!InterpKeywordAt(ABody, at, "while")) {
            AOut.Failed = true;
            return false;
        }
        at += 5;
        if (!InterpReadParenthesised(ABody, at, condition)) {
            AOut.Failed = true;
            return false;
        }
        SkipScriptWhitespace(ABody, at);
        if (at < ABody.size() && ABody[at] == ';')
            ++at;
        APosition = at;
        for (;;) {
            if (!Iterate(body, isBlock, ADepth, AOut))
                break;
            bool truth = false;
            if (!Condition(condition, truth)) {
                AOut.Failed = true;
                break;
            }
            if (!truth)
                break;
        }
        return !AOut.Any();
    }

    bool RunSwitch(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut)
    {
        size_t at = APosition + 6;
        std::string_view discriminant;
        if (!InterpReadParenthesised(ABody, at, discriminant)) {
            AOut.Failed = true;
            return false;
        }
        SkipScriptWhitespace(ABody, at);
        size_t close = 0;
        if (at >= ABody.size() || ABody[at] != '{' || !FindMatchingBracket(ABody, at, '{', '}', close)) {
            AOut.Failed = true;
            return false;
        }
        const std::string_view switchBody = ABody.substr(at + 1, close - at - 1);
        APosition = close + 1;
        std::string runText, allClauses;
        if (!TrySelectSwitchClauses(switchBody, discriminant, FSite, runText, allClauses)) {
            AOut.Failed = true;
            return false;
        }
        TSimpleEventEnvironment& variables = *FRun.Variables;
        variables.EnterBlock();
        if (!PredeclareBlockLexicals(allClauses, &variables)) {
            variables.LeaveBlock();
            AOut.Failed = true;
            return false;
        }
        TScriptCompletion inner;
        Run(runText, ADepth + 1, false, inner);
        variables.LeaveBlock();
        inner.BreakPending = false;
        AOut = inner;
        return !AOut.Any();
    }

    bool RunFor(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut, bool AIsWhile)
    {
        size_t at = APosition + (AIsWhile ? 5 : 3);
        std::string_view header;
        std::string body;
        bool isBlock = false;
        if (!InterpReadParenthesised(ABody, at, header) || !InterpReadBody(ABody, at, body, isBlock)) {
            AOut.Failed = true;
            return false;
        }
        APosition = at;
        std::string init, test, update;
        if (AIsWhile) {
            test = std::string(header);
        } else {
            std::string left, keyword, right;
            if (SplitForInOfHeader(header, left, keyword, right))
                return RunForInOf(left, keyword, right, body, isBlock, ADepth, AOut);
            if (!SplitForHeader(header, init, test, update)) {
                AOut.Failed = true;
                return false;
            }
        }
        TSimpleEventEnvironment& variables = *FRun.Variables;
        bool scoped = false;
        std::string kind, name;
        if (!init.empty() && InterpReadLoopVariable(init, kind, name, false) && !kind.empty()) {
            // the name must be followed by a word boundary
            variables.EnterBlock();
            scoped = true;
            if (!variables.PredeclareBinding(name, kind == "const" ? sebkConst : sebkLet)) {
                variables.LeaveBlock();
                AOut.Failed = true;
                return false;
            }
        }
        bool failed = false;
        if (!init.empty()) {
            if (!ExecuteBindingStatement(init, FRun.EventObjectName, *FRun.EventResult, FRun.Variables, failed, FRun.Context)
                || failed)
                AOut.Failed = true;
        }
        while (!AOut.Failed) {
            if (!test.empty()) {
                bool truth = false;
                if (!Condition(test, truth)) {
                    AOut.Failed = true;
                    break;
                }
                if (!truth)
                    break;
            }
            if (!Iterate(body, isBlock, ADepth, AOut))
                break;
            if (!update.empty()
                && (!ExecuteBindingStatement(update, FRun.EventObjectName, *FRun.EventResult, FRun.Variables, failed,
                        FRun.Context)
                    || failed)) {
                AOut.Failed = true;
                break;
            }
        }
        if (scoped)
            variables.LeaveBlock();
        return !AOut.Any();
    }

    bool RunForInOf(const std::string& ALeft, const std::string& AKeyword, const std::string& ARight,
        const std::string& ABody, bool AIsBlock, int32_t ADepth, TScriptCompletion& AOut)
    {
        std::string kind, name;
        size_t end = 0;
        // Nothing but blanks may follow the name: no destructuring, no initialiser.
        if (!InterpReadLoopVariable(ALeft, kind, name, true, &end)
            || !TrimScriptText(std::string_view(ALeft).substr(end)).empty()) {
            AOut.Failed = true;
            return false;
        }
        std::vector<TSimpleEventValue> values;
        if (!TryGetIterationValues(ARight, AKeyword, FSite, values)) {
            AOut.Failed = true;
            return false;
        }
        TSimpleEventEnvironment& variables = *FRun.Variables;
        const TSimpleEventBindingKind bindingKind = kind == "const" ? sebkConst : kind == "let" ? sebkLet : sebkVar;
        for (const TSimpleEventValue& value : values) {
            const bool scoped = kind == "let" || kind == "const";
            bool bound = false;
            if (scoped) {
                variables.EnterBlock();
                bound = variables.PredeclareBinding(name, bindingKind)
                    && variables.DeclareBinding(name, value, bindingKind, true);
            } else if (kind == "var") {
                bound = variables.DeclareBinding(name, value, sebkVar, true);
            } else {
                bound = variables.Assign(name, value, false);
            }
            bool goOn = false;
            if (!bound)
                AOut.Failed = true;
            else
                goOn = Iterate(ABody, AIsBlock, ADepth, AOut);
            if (scoped)
                variables.LeaveBlock();
            if (!goOn || AOut.Any())
                break;
        }
        return !AOut.Any();
    }

    bool ReadBraced(std::string_view ABody, size_t& AAt, std::string& ABlock)
    {
        SkipScriptWhitespace(ABody, AAt);
        if (AAt >= ABody.size() || ABody[AAt] != '{')
            return false;
        size_t next = 0;
        if (!ReadStatement(ABody, AAt, ABlock, next))
            return false;
        AAt = next;
        return true;
    }

    bool RunTry(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut)
    {
        size_t at = APosition + 3;
        std::string tryBlock, catchBlock, finallyBlock, parameter;
        bool hasCatch = false, hasFinally = false;
        if (!ReadBraced(ABody, at, tryBlock)) {
            AOut.Failed = true;
            return false;
        }
        size_t look = at;
        SkipScriptWhitespace(ABody, look);
        if (InterpKeywordAt(ABody, look, "catch")) {
            at = look + 5;
            hasCatch = true;
            SkipScriptWhitespace(ABody, at);
            if (at < ABody.size() && ABody[at] == '(') {
                std::string_view inner;
                if (!InterpReadParenthesised(ABody, at, inner)) {
                    AOut.Failed = true;
                    return false;
                }
                parameter = std::string(TrimScriptText(inner));
                std::string kind, name;
                if (!InterpReadLoopVariable(parameter, kind, name, false) || !kind.empty() || name != parameter) {
                    AOut.Failed = true;
                    return false;
                }
            }
            if (!ReadBraced(ABody, at, catchBlock)) {
                AOut.Failed = true;
                return false;
            }
        }
        look = at;
        SkipScriptWhitespace(ABody, look);
        if (InterpKeywordAt(ABody, look, "finally")) {
            at = look + 7;
            hasFinally = true;
            if (!ReadBraced(ABody, at, finallyBlock)) {
                AOut.Failed = true;
                return false;
            }
        }
        if (!hasCatch && !hasFinally) {
            AOut.Failed = true;
            return false;
        }
        APosition = at;
        TScriptCompletion pending;
        Run(tryBlock, ADepth + 1, true, pending);
        if (pending.Thrown && hasCatch) {
            TSimpleEventEnvironment& variables = *FRun.Variables;
            if (!parameter.empty()) {
                variables.EnterBlock();
                const TSimpleEventValue thrown = pending.ThrownValue;
                if (variables.PredeclareBinding(parameter, sebkLet) && variables.DeclareBinding(parameter, thrown, sebkLet, true)
                    && PredeclareBlockLexicals(catchBlock, &variables)) {
                    Run(catchBlock, ADepth + 1, false, pending);
                } else {
                    pending = {};
                    pending.Failed = true;
                }
                variables.LeaveBlock();
            } else {
                Run(catchBlock, ADepth + 1, true, pending);
            }
        }
        if (hasFinally) {
            TScriptCompletion final;
            Run(finallyBlock, ADepth + 1, true, final);
            if (final.Any())
                pending = final;
        }
        AOut = pending;
        return !AOut.Any();
    }

    bool RunSimple(std::string_view ABody, size_t& APosition, int32_t ADepth, TScriptCompletion& AOut)
    {
        (void)ADepth;
        std::string statement;
        size_t next = 0;
        bool last = false;
        if (!ReadStatement(ABody, APosition, statement, next)) {
            statement = std::string(ABody.substr(APosition));
            next = ABody.size();
            last = true;
        }
        APosition = next;
        // break and continue, in any letter case
        const std::string_view key = TrimScriptText(InterpTail(TrimScriptText(statement)));
        if (key.size() == 5 && InterpLowerKeywordAt(key, 0, "break")) {
            AOut.BreakPending = true;
            return false;
        }
        if (key.size() == 8 && InterpLowerKeywordAt(key, 0, "continue")) {
            AOut.ContinuePending = true;
            return false;
        }
        // throw, in any letter case, with an operand after blanks or tabs
        size_t at = 0;
        while (at < statement.size() && InterpSpace(statement[at]))
            ++at;
        const bool throwWord = InterpLowerKeywordAt(statement, at, "throw");
        if (throwWord && at + 5 < statement.size() && (statement[at + 5] == ' ' || statement[at + 5] == '\t')) {
            const std::string_view operand = TrimScriptText(InterpTail(std::string_view(statement).substr(at + 5)));
            TSimpleEventValue value;
            if (operand.empty() || !Evaluate(operand, value)) {
                AOut.Failed = true;
                return false;
            }
            AOut.Thrown = true;
            AOut.ThrownValue = std::move(value);
            return false;
        }
        if (throwWord && (at + 5 >= statement.size() || !IsScriptIdentifierPart(statement[at + 5]))) {
            AOut.Failed = true;
            return false;
        }
        // return, in any letter case, with an optional operand after blanks
        if (InterpLowerKeywordAt(statement, at, "return")) {
            const std::string_view rest = std::string_view(statement).substr(at + 6);
            const std::string_view operand = TrimScriptText(InterpTail(rest));
            const bool recognised = operand.empty() ? TrimScriptText(InterpTail(rest)).empty()
                                                    : (!rest.empty() && InterpSpace(rest[0]));
            if (recognised) {
                TSimpleEventValue value;
                if (!operand.empty() && !Evaluate(operand, value)) {
                    AOut.Failed = true;
                    return false;
                }
                AOut.Returned = true;
                return false;
            }
        }
        bool failed = false;
        if (ExecuteBindingStatement(statement, FRun.EventObjectName, *FRun.EventResult, FRun.Variables, failed,
                FRun.Context)) {
            if (failed)
                AOut.Failed = true;
            return !failed && !last;
        }
        const std::string substituted = SubstituteBindings(statement, FRun.Variables);
        if (FRun.Variables->HadUninitializedAccess()) {
            AOut.Failed = true;
            return false;
        }
        if (!Append(substituted, AOut))
            return false;
        return !last;
    }

    TScriptStatementRun& FRun;
    TScriptEvaluationSite FSite;
};

} // namespace

void ExecuteStatements(std::string_view ABody, int32_t ADepth, bool AOwnBlock, TScriptStatementRun& ARun,
    TScriptCompletion& ACompletion)
{
    TStatementInterpreter interpreter(ARun);
    interpreter.Run(ABody, ADepth, AOwnBlock, ACompletion);
}

std::string StripScriptComments(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    enum { Normal, InString, LineComment, BlockComment } state = Normal;
    char quote = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        switch (state) {
        case Normal:
            if (IsScriptQuote(c)) {
                quote = c;
                state = InString;
                out += c;
            } else if (c == '/' && i + 1 < AText.size() && AText[i + 1] == '/') {
                state = LineComment;
                ++i;
            } else if (c == '/' && i + 1 < AText.size() && AText[i + 1] == '*') {
                state = BlockComment;
                ++i; // the "*" stays the character before the next one
            } else {
                out += c;
            }
            break;
        case InString:
            out += c;
            if (c == '\\' && i + 1 < AText.size())
                out += AText[++i];
            else if (c == quote)
                state = Normal;
            break;
        case LineComment:
            if (c == '\r' || c == '\n') {
                out += c;
                state = Normal;
            }
            break;
        case BlockComment:
            if (c == '/' && AText[i - 1] == '*')
                state = Normal;
            break;
        }
    }
    return out;
}

}
