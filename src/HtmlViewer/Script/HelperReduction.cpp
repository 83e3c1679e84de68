// The reduction of an instantiated helper body to the one expression that stands for its
// result: local declarations are recorded, assignments replace a local's text, if
// statements become conditional expressions, and the final return's expression gets
// the locals written in.

#include "HtmlViewer/Script/ArrayFolds.h"
#include "HtmlViewer/Script/HelperLowering.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/RegEx.h"

#include <set>

namespace HtmlViewer {

namespace {

bool ReductionHasMarker(std::string_view AText) { return AText.find(UnsupportedLocalReferenceMarker) != std::string_view::npos; }

bool ReductionIsMarker(std::string_view AText) { return AsciiLower(AText) == UnsupportedLocalReferenceMarker; }

// The keyword AWord at APosition, not followed by an identifier character.
bool ReductionKeywordAt(std::string_view AText, size_t APosition, std::string_view AWord)
{
    return AText.compare(APosition, AWord.size(), AWord) == 0
        && (APosition + AWord.size() >= AText.size() || !IsScriptIdentifierPart(AText[APosition + AWord.size()]));
}

void ReductionForget(THelperLocals& ALocals, const std::vector<std::string>& ANames)
{
    for (const std::string& name : ANames) {
        ALocals.Scalars.erase(name);
        ALocals.Collections.erase(name);
        ALocals.Mutable.erase(name);
        for (size_t i = ALocals.Order.size(); i-- > 0;)
            if (ALocals.Order[i] == name) {
                ALocals.Order.erase(ALocals.Order.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
}

// The statements of a branch of an if statement, absorbed into copies of the tables;
// AAssigned gets the names of AOuter that the branch assigns.
bool ReductionLowerBranchBlock(std::string_view ABranch, std::string_view AEventArgument, THelperLocals& ALocals,
    const THelperLocals& AOuter, std::set<std::string>& AAssigned, THelperExpansionState* AState)
{
    AAssigned.clear();
    int32_t sum = 0;
    size_t at = 0;
    while (at < ABranch.size()) {
        SkipScriptWhitespace(ABranch, at);
        if (at >= ABranch.size())
            break;
        std::string statement;
        size_t next = at;
        if (!ReadStatement(ABranch, at, statement, next))
            return false;
        int32_t count = 0;
        if (LowerDeclarationStatement(statement, AEventArgument, false, ALocals, AState, count)) {
            sum += count;
        } else {
            std::string name, value;
            if (!LowerLocalAssignment(statement, ALocals, AState, name, value))
                return false;
            ALocals.Scalars[name] = std::move(value);
            if (AOuter.Scalars.count(name) > 0)
                AAssigned.insert(name);
            ++sum;
        }
        at = next;
    }
    return sum > 0;
}

std::string ReductionConditional(std::string_view ACondition, std::string_view AThen, std::string_view AElse)
{
    return "((" + std::string(ACondition) + ")?(" + std::string(AThen) + "):(" + std::string(AElse) + "))";
}

// The if statement at APosition ("if" itself). AExpression is set and ADone true when
// the statement ended the body with returns in both branches; otherwise APosition is
// after the statement and the merged assignments are in ALocals.
bool ReductionLowerIf(std::string_view ABody, size_t& APosition, std::string_view AEventArgument,
    THelperLocals& ALocals, THelperExpansionState* AState, bool& ADone, std::string& AExpression)
{
    ADone = false;
    size_t at = APosition + 2;
    SkipScriptWhitespace(ABody, at);
    size_t close = 0;
    if (at >= ABody.size() || !FindMatchingBracket(ABody, at, '(', ')', close))
        return false;
    const std::string condition(TrimScriptText(ABody.substr(at + 1, close - at - 1)));
    if (condition.empty())
        return false;
    std::string thenText, elseText;
    size_t next = close + 1;
    if (!ReadStatement(ABody, close + 1, thenText, next))
        return false;
    size_t end = next;
    SkipScriptWhitespace(ABody, end);
    bool hasElse = false;
    if (ReductionKeywordAt(ABody, end, "else")) {
        if (!ReadStatement(ABody, end + 4, elseText, next))
            return false;
        hasElse = true;
        end = next;
    } else {
        end = next;
    }
    std::string thenExpression;
    if (TryReadReturnExpression(thenText, thenExpression)) {
        std::string elseExpression;
        if (hasElse) {
            if (!TryReadReturnExpression(elseText, elseExpression))
                return false;
        } else {
            std::string following;
            if (!ReadStatement(ABody, end, following, next) || !TryReadReturnExpression(following, elseExpression))
                return false;
            end = next;
        }
        SkipScriptWhitespace(ABody, end);
        if (end != ABody.size())
            return false;
        const std::string cond = SubstituteLocals(condition, ALocals, AState);
        const std::string yes = SubstituteLocals(thenExpression, ALocals, AState);
        const std::string no = SubstituteLocals(elseExpression, ALocals, AState);
        if (ReductionHasMarker(cond) || ReductionHasMarker(yes) || ReductionHasMarker(no))
            return false;
        AExpression = ReductionConditional(cond, yes, no);
        ADone = true;
        return AState == nullptr || AState->WithinCap(AExpression);
    }
    THelperLocals thenLocals = ALocals;
    std::set<std::string> thenAssigned, elseAssigned;
    if (!ReductionLowerBranchBlock(thenText, AEventArgument, thenLocals, ALocals, thenAssigned, AState))
        return false;
    THelperLocals elseLocals = ALocals;
    if (hasElse && !ReductionLowerBranchBlock(elseText, AEventArgument, elseLocals, ALocals, elseAssigned, AState))
        return false;
    const std::string cond = SubstituteLocals(condition, ALocals, AState);
    if (ReductionHasMarker(cond))
        return false;
    std::set<std::string> assigned = thenAssigned;
    assigned.insert(elseAssigned.begin(), elseAssigned.end());
    for (const std::string& name : assigned) {
        const auto yes = thenLocals.Scalars.find(name);
        const auto no = elseLocals.Scalars.find(name);
        if (yes == thenLocals.Scalars.end() || no == elseLocals.Scalars.end())
            return false;
        std::string merged = ReductionConditional(cond, yes->second, no->second);
        if (AState != nullptr && !AState->WithinCap(merged))
            return false;
        ALocals.Scalars[name] = std::move(merged);
    }
    APosition = end;
    return true;
}

} // namespace

bool LowerDeclarationStatement(std::string_view AStatement, std::string_view AEventArgument, bool AVarAllowed,
    THelperLocals& ALocals, THelperExpansionState* AState, int32_t& ABindingCount)
{
    ABindingCount = 0;
    const TRegExMatch match = CachedRegExMatchEx(AStatement, R"re((?is)^\s*(const|let|var)\s+(.+?)\s*;\s*$)re", 0);
    if (!match.Success)
        return false;
    THelperDeclaration context;
    context.Keyword = GroupText(match, 1);
    context.EventArgument = std::string(AEventArgument);
    context.Locals = &ALocals;
    context.State = AState;
    if (!AVarAllowed && AsciiLower(context.Keyword) == "var")
        return false;
    std::vector<std::string> declarators;
    if (!SplitTopLevelList(GroupText(match, 2), declarators))
        return false;
    bool recorded = true;
    for (const std::string& raw : declarators) {
        const std::string_view declarator = TrimScriptText(raw);
        bool handled = false;
        if (!declarator.empty() && declarator[0] == '[') {
            handled = LowerArrayPattern(context, declarator);
        } else if (!declarator.empty() && declarator[0] == '{') {
            handled = LowerObjectPattern(context, declarator);
        } else {
            std::string initializer;
            if (context.Constant() && declarator.find('=') != std::string_view::npos) {
                const TRegExMatch parts = CachedRegExMatchEx(
                    declarator, R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*=\s*(.+?))?\s*$)re", 0);
                if (parts.Success)
                    initializer = std::string(TrimScriptText(GroupText(parts, 2)));
            }
            if (initializer.empty()) {
                handled = RecordScalarDeclarator(context, declarator);
            } else if (initializer[0] == '[' || initializer[0] == '{') {
                handled = RecordLiteralConstant(context, declarator);
            } else if (CachedRegExIsMatchEx(initializer, R"re((?is)^\s*[A-Za-z_$][A-Za-z0-9_$]*\s*\.\s*concat\s*\()re", 0)) {
                handled = RecordConcatConstant(context, declarator);
            } else if (CachedRegExIsMatchEx(initializer, R"re((?s)\.\s*(?:map|filter)\s*\()re", 0)) {
                handled = RecordPipelineConstant(context, declarator);
            } else if (CachedRegExIsMatchEx(initializer, R"re((?is)^\s*[A-Za-z_$][A-Za-z0-9_$]*\s*\.\s*slice\s*\()re", 0)) {
                handled = RecordSliceConstant(context, declarator);
            } else if (CachedRegExIsMatchEx(initializer, R"re(^[A-Za-z_$][A-Za-z0-9_$]*$)re", 0)
                && ALocals.Collections.count(initializer) > 0) {
                handled = RecordAliasConstant(context, declarator);
            } else if (CachedRegExIsMatchEx(initializer, R"re((?s)(?:\?|:)\s*[\[\{])re", 0)) {
                handled = false;
            } else {
                handled = RecordScalarDeclarator(context, declarator);
            }
        }
        if (!handled) {
            recorded = false;
            break;
        }
    }
    if (!recorded || context.BindingCount <= 0) {
        ReductionForget(ALocals, context.RecordedNames);
        return false;
    }
    ABindingCount = context.BindingCount;
    return true;
}

bool LowerLocalAssignment(std::string_view AStatement, const THelperLocals& ALocals, THelperExpansionState* AState,
    std::string& AName, std::string& AValue)
{
    AName.clear();
    AValue.clear();
    const auto assignable = [&](const std::string& AName, std::string& AOld) {
        const auto scalar = ALocals.Scalars.find(AName);
        const auto mutability = ALocals.Mutable.find(AName);
        if (scalar == ALocals.Scalars.end() || mutability == ALocals.Mutable.end() || !mutability->second)
            return false;
        AOld = scalar->second;
        return true;
    };
    std::string old;
    TRegExMatch match = CachedRegExMatchEx(
        AStatement, R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*(\+=|-=|\*=|/=|%=|=)\s*(.*?)\s*;\s*$)re", 0);
    if (match.Success) {
        const std::string name = GroupText(match, 1);
        const std::string op = GroupText(match, 2);
        std::string expression(TrimScriptText(GroupText(match, 3)));
        if (expression.empty() || !assignable(name, old))
            return false;
        expression = SubstituteLocals(expression, ALocals, AState);
        if (ReductionIsMarker(expression))
            return false;
        std::string value = op == "=" ? expression : "(" + old + ")" + op[0] + "(" + expression + ")";
        if (AState != nullptr && !AState->WithinCap(value))
            return false;
        AName = name;
        AValue = std::move(value);
        return true;
    }
    match = CachedRegExMatchEx(AStatement,
        R"re((?is)^\s*(?:(\+\+|--)\s*([A-Za-z_$][A-Za-z0-9_$]*)|([A-Za-z_$][A-Za-z0-9_$]*)\s*(\+\+|--))\s*;\s*$)re", 0);
    if (!match.Success)
        return false;
    const bool prefix = !GroupText(match, 1).empty();
    const std::string name = prefix ? GroupText(match, 2) : GroupText(match, 3);
    const std::string op = prefix ? GroupText(match, 1) : GroupText(match, 4);
    if (!assignable(name, old))
        return false;
    AName = name;
    AValue = "(+(" + old + "))" + (op == "++" ? "+1" : "-1");
    return AState == nullptr || AState->WithinCap(AValue);
}

bool ReduceHelperBody(std::string_view ABody, std::string_view AEventArgument, THelperExpansionState* AState,
    std::string& AExpression)
{
    AExpression.clear();
    if (TryReadReturnExpression(ABody, AExpression))
        return true;
    if (AState != nullptr && !AState->DrawWork(ABody.size()))
        return false;
    THelperLocals locals;
    size_t at = 0;
    while (true) {
        SkipScriptWhitespace(ABody, at);
        if (at >= ABody.size())
            return false;
        if (ReductionKeywordAt(ABody, at, "if")) {
            bool done = false;
            if (!ReductionLowerIf(ABody, at, AEventArgument, locals, AState, done, AExpression)) {
                AExpression.clear();
                return false;
            }
            if (done)
                return true;
            continue;
        }
        std::string statement;
        size_t next = at;
        if (!ReadStatement(ABody, at, statement, next))
            return false;
        std::string returned;
        if (TryReadReturnExpression(statement, returned)) {
            std::string expression = SubstituteLocals(returned, locals, AState);
            SkipScriptWhitespace(ABody, next);
            if (expression.empty() || ReductionHasMarker(expression) || next != ABody.size())
                return false;
            AExpression = std::move(expression);
            return true;
        }
        int32_t count = 0;
        if (LowerDeclarationStatement(statement, AEventArgument, true, locals, AState, count)) {
            at = next;
            continue;
        }
        std::string name, value;
        if (!LowerLocalAssignment(statement, locals, AState, name, value))
            return false;
        locals.Scalars[name] = std::move(value);
        at = next;
    }
}

}
