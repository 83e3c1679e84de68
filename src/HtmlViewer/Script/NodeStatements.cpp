/*
 * Applies the DOM changes that simple script statements on one variable ask for, by matching each
 * supported statement form with a regular expression instead of running the script.
 * ApplyNodeStatements handles attributes, text and class lists, then hands over to
 * ApplyStyleAndPropertyStatements for styles, dataset entries and properties. Nearly all forms go
 * through ApplyNodeForm, which finds the matches, works out the value and changes the targets. A
 * shared TScriptStatementScope carries the step budget, the tree root and the nodes taken out of
 * the tree.
 */
#include "HtmlViewer/Script/NodeStatements.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ClassLists.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Script/ElementPrimitives.h"
#include "HtmlViewer/Script/InlineStyles.h"
#include "HtmlViewer/Script/ScriptBudget.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

// One search of a statement pattern over a text costs a step per 64 bytes.
int64_t NodeStatementScanCost(std::string_view AText)
{
    // The added 1 makes even an empty text cost a step: 63 bytes cost 1, 64 bytes cost 2.
    return static_cast<int64_t>(AText.size() / 64 + 1);
}

// The whole list is one capture group, so the assigned value is group 2 in patterns built from it.
// Order does not matter: on "maxLength = 5" the engine tries "max" first, finds no "=" after it
// and goes on to "maxLength". A name added here also needs a mapping in TryMapReflectedProperty.
const std::string ReflectedPropertyAlternatives = "(title|lang|dir|value|name|type|placeholder|href|src|alt|role|rel|"
                                                  "target|download|accept|action|method|enctype|autocomplete|pattern|"
                                                  "min|max|step|rows|cols|htmlFor|tabIndex|maxLength|minLength|colSpan|"
                                                  "rowSpan|contentEditable|inputMode|spellcheck|draggable)";
// Kept apart from the reflected names because the assigned value is evaluated as a condition, not
// as a string. Names added here need a mapping in TryMapBooleanProperty.
const std::string BooleanPropertyAlternatives = "(hidden|disabled|checked|selected|multiple|required|readOnly|"
                                                "autofocus|open|controls|loop|muted|autoplay)";

// Runs one form: every match of APattern over the statement text, left to right; for
// each, AValue works out the value once (false skips the match) and AApply changes one
// target. Every usable target draws a step; a spent budget ends the form.
template <typename TValue, typename TApply>
void ApplyNodeForm(TScriptStatementScope& AScope, std::string_view AStatementText, const std::string& APattern,
    const std::vector<THtmlNode*>& ATargets, int32_t& AMutationCount, TValue AValue, TApply AApply)
{
    // The search is paid for before it runs, so a spent budget also saves the cost of the regular
    // expression.
    if (!AScope.Draw(NodeStatementScanCost(AStatementText)))
        return;
    for (const TRegExMatch& match : CachedRegExMatchesEx(AStatementText, APattern, roNone)) {
        std::string value;
        if (!AScope.Draw(1) || !AValue(match, value))
            continue;
        for (THtmlNode* target : ATargets) {
            if (!AScope.Draw(1))
                return;
            // Checked for each match anew, because an earlier change may have taken the target out
            // of the tree. The count rises only when AApply reports a real change.
            if (AScope.Connected(target) && AApply(target, match, value))
                ++AMutationCount;
        }
    }
}

}

// Without a budget every draw succeeds; otherwise false tells the caller to leave the work undone.
bool TScriptStatementScope::Draw(int64_t ASteps)
{
    return Budget == nullptr || Budget->DrawSteps(ASteps);
}

// Walks up the parents until it meets Root and charges one step per node visited, both ends
// included: a grandchild of Root costs 3. False means that the node is null, that it hangs outside
// the tree, or that the budget refused the walk.
bool TScriptStatementScope::Connected(const THtmlNode* ANode)
{
    int64_t walked = 0;
    for (const THtmlNode* at = ANode; at != nullptr; at = at->Parent) {
        ++walked;
        if (at == Root)
            return Draw(walked);
    }
    // A failed walk is charged as well; the result of the draw is irrelevant, as the answer is
    // false either way.
    Draw(walked);
    return false;
}

// Replaces all children of an element with one text node and answers true only if something
// changed. An empty text still leaves one empty text node behind.
bool TScriptStatementScope::SetText(THtmlNode* ANode, std::string_view AText)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    // Applies only when that text node is the sole child; with further children the content is
    // rebuilt even if the visible text would stay the same.
    if (ANode->Children.Count() == 1 && ANode->Children[0]->Kind == hnText && ANode->Children[0]->Text == AText)
        return false;
    // Drawn before the first child is touched, so a refusal leaves the element as it was.
    if (!Draw(static_cast<int64_t>(ANode->Children.Count()) + NodeStatementScanCost(AText)))
        return false;
    // The old children move to Owned instead of being destroyed, so raw pointers to them, such as
    // entries in a target list, stay valid. Clearing Parent makes Connected fail for them and for
    // everything below them.
    for (auto& child : ANode->Children.TakeAll()) {
        child->Parent = nullptr;
        Owned.push_back(std::move(child));
    }
    auto text = THtmlNode::Create(hnText);
    text->Text = std::string(AText);
    text->SyntaxModified = true;
    ANode->AppendChild(std::move(text));
    return true;
}

int64_t CountScriptTreeNodes(const THtmlNode* ARoot)
{
    if (ARoot == nullptr)
        return 0;
    int64_t count = 0;
    // An explicit stack instead of recursion, so a deeply nested tree cannot exhaust the call
    // stack. The root itself is counted.
    std::vector<const THtmlNode*> pending { ARoot };
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        ++count;
        for (int i = 0; i < node->Children.Count(); ++i)
            pending.push_back(node->Children[i]);
    }
    return count;
}

// Picks the branch of a conditional body that applies and returns only the text between its
// braces. For "if (a) { x(); } else { y(); }" with a true condition that is " x(); ". A condition
// that cannot be evaluated leaves the body unchanged.
std::string ResolveStaticIfElse(std::string_view AScriptText, std::string_view ABodyText, float AViewportWidth)
{
    const TRegExMatch both = CachedRegExMatchEx(ABodyText,
        "(?is)if\\s*\\(\\s*([^)]+?)\\s*\\)\\s*\\{([\\s\\S]*?)\\}\\s*else\\s*\\{([\\s\\S]*?)\\}", roNone);
    bool value = false;
    if (both.Success && EvaluateStaticCondition(AScriptText, both.Groups[1].Value, AViewportWidth, value))
        return value ? both.Groups[2].Value : both.Groups[3].Value;
    const TRegExMatch single
        = CachedRegExMatchEx(ABodyText, "(?is)if\\s*\\(\\s*([^)]+?)\\s*\\)\\s*\\{([\\s\\S]*?)\\}", roNone);
    // A false condition without an else branch gives an empty text, so no statements remain to
    // apply.
    if (single.Success && EvaluateStaticCondition(AScriptText, single.Groups[1].Value, AViewportWidth, value))
        return value ? single.Groups[2].Value : std::string();
    return std::string(ABodyText);
}

// Each form runs over the whole statement text before the next one starts. When two forms touch
// the same attribute, the order of the calls below therefore decides which change comes last, not
// the order in the text.
void ApplyNodeStatements(TScriptStatementScope& AScope, std::string_view AScriptText, std::string_view AVariableName,
    std::string_view AStatementText, float AViewportWidth, const std::vector<THtmlNode*>& ATargets,
    int32_t& AMutationCount)
{
    // The flags ignore case and let "." match line breaks. The word boundary keeps a variable
    // "box" from matching inside "mybox", and escaping makes a "$" in the name literal.
    const std::string head = "(?is)\\b" + EscapeScriptRegExText(AVariableName);
    // For forms whose arguments are read straight from the match groups; there is no value to work
    // out.
    const auto literal = [](const TRegExMatch&, std::string&) { return true; };
    const auto resolved = [&](int AGroup) {
        // AGroup is copied because it is a parameter of the outer lambda, which has returned by
        // the time this one runs. An expression that cannot be resolved makes ApplyNodeForm skip
        // the match.
        return [&, AGroup](const TRegExMatch& AMatch, std::string& AValue) {
            return AScope.Draw(NodeStatementScanCost(AScriptText))
                && ResolveStringValue(AScriptText, AMatch.Groups[static_cast<size_t>(AGroup)].Value, AValue);
        };
    };

    ApplyNodeForm(AScope, AStatementText, head + "\\s*\\.\\s*removeAttribute\\(\\s*(['\"])([^'\"]+)\\1\\s*\\)\\s*;",
        ATargets, AMutationCount, literal,
        [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string&) {
            return RemoveElementAttribute(ANode, AMatch.Groups[2].Value);
        });
    // Groups 1 and 3 hold the quotes, and the back references demand the same quote at the end. In
    // box.setAttribute("title", "it's"); group 2 is title and group 4 is it's.
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*setAttribute\\(\\s*(['\"])([^'\"]+)\\1\\s*,\\s*(['\"])(.*?)\\3\\s*\\)\\s*;", ATargets,
        AMutationCount, literal, [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string&) {
            return SetElementAttribute(ANode, AMatch.Groups[2].Value, AMatch.Groups[4].Value);
        });
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*toggleAttribute\\(\\s*(['\"])([^'\"]+)\\1\\s*(?:,\\s*(true|false)\\s*)?\\)\\s*;", ATargets,
        AMutationCount, literal, [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string&) {
            // Tells a missing second argument from an explicit false: toggleAttribute("hidden")
            // gives hasForce false, toggleAttribute("hidden", false) gives hasForce true and force
            // false.
            const bool hasForce = CachedRegExIsMatchEx(AMatch.Value, ",\\s*(?:true|false)\\s*\\)", roNone);
            const bool force = CachedRegExIsMatchEx(AMatch.Value, ",\\s*true\\s*\\)", roNone);
            return ToggleElementAttribute(ANode, AMatch.Groups[2].Value, hasForce, force);
        });
    ApplyNodeForm(AScope, AStatementText, head + "\\s*\\.\\s*(?:textContent|innerText)\\s*=\\s*([^;]+?)\\s*;",
        ATargets, AMutationCount, resolved(1),
        [&](THtmlNode* ANode, const TRegExMatch&, const std::string& AValue) { return AScope.SetText(ANode, AValue); });
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*(replaceChildren|append|prepend)\\s*\\(\\s*([^;]*?)\\s*\\)\\s*;", ATargets, AMutationCount,
        resolved(2), [&](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string& AValue) {
            // The pattern ignores case, so the captured method name is lowered before it is
            // compared.
            const std::string method = Velmora::Core::AsciiLowerCase(AMatch.Groups[1].Value);
            if (method == "replacechildren")
                return AScope.SetText(ANode, AValue);
            // SetText draws its own cost, so only the insertion of a text child has to be paid for
            // here.
            return AScope.Draw(NodeStatementScanCost(AValue)) && InsertElementTextChild(ANode, AValue, method == "prepend");
        });
    // ApplyClassListStatements does not receive the scope, so its searches and a step per target
    // are paid for in advance. A refusal also skips the style and property forms that follow.
    if (!AScope.Draw(NodeStatementScanCost(AStatementText) * 2 + static_cast<int64_t>(ATargets.size())))
        return;
    ApplyClassListStatements(AVariableName, AStatementText, ATargets, AMutationCount,
        [&](THtmlNode* ANode) { return AScope.Draw(1) && AScope.Connected(ANode); });
    ApplyStyleAndPropertyStatements(AScope, AScriptText, AVariableName, AStatementText, AViewportWidth, ATargets,
        AMutationCount);
}

void ApplyStyleAndPropertyStatements(TScriptStatementScope& AScope, std::string_view AScriptText,
    std::string_view AVariableName, std::string_view AStatementText, float AViewportWidth,
    const std::vector<THtmlNode*>& ATargets, int32_t& AMutationCount)
{
    const std::string head = "(?is)\\b" + EscapeScriptRegExText(AVariableName);
    // A delete statement has the keyword in front of the variable and needs its own start of
    // pattern.
    const std::string deleteHead = "(?is)\\bdelete\\s+" + EscapeScriptRegExText(AVariableName);
    const auto literal = [](const TRegExMatch&, std::string&) { return true; };
    const auto resolved = [&](int AGroup) {
        return [&, AGroup](const TRegExMatch& AMatch, std::string& AValue) {
            return AScope.Draw(NodeStatementScanCost(AScriptText))
                && ResolveStringValue(AScriptText, AMatch.Groups[static_cast<size_t>(AGroup)].Value, AValue);
        };
    };
    // Every style change re-reads and re-writes the declaration list: one more step per 64 bytes of it.
    const auto styleCost = [&](THtmlNode* ANode) { return AScope.Draw(NodeStatementScanCost(ANode->Attr("style"))); };

    ApplyNodeForm(AScope, AStatementText, head + "\\s*\\.\\s*style\\s*\\.\\s*cssText\\s*=\\s*([^;]+?)\\s*;", ATargets,
        AMutationCount, resolved(1), [&](THtmlNode* ANode, const TRegExMatch&, const std::string& AValue) {
            return styleCost(ANode) && SetStyleCssText(ANode, AValue);
        });
    // The value in group 3 is a quoted string or a single identifier, not a longer expression. The
    // optional third argument has no group, so ExtractSetPropertyPriority reads it from the whole
    // match.
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*style\\s*\\.\\s*setProperty\\s*\\(\\s*(['\"])([^'\"]+)\\1\\s*,\\s*"
               "((?:'[^']*'|\"[^\"]*\"|[A-Za-z_$][A-Za-z0-9_$]*))\\s*(?:,\\s*['\"][^'\"]*['\"]\\s*)?\\)\\s*;",
        ATargets, AMutationCount, resolved(3), [&](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string& AValue) {
            return styleCost(ANode)
                && SetStyleProperty(ANode, AMatch.Groups[2].Value, AValue, ExtractSetPropertyPriority(AMatch.Value));
        });
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*style\\s*\\.\\s*removeProperty\\s*\\(\\s*(['\"])([^'\"]+)\\1\\s*\\)\\s*;", ATargets,
        AMutationCount, literal, [&](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string&) {
            return styleCost(ANode) && RemoveStyleProperty(ANode, AMatch.Groups[2].Value);
        });
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*style\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*([^;]+?)\\s*;", ATargets, AMutationCount,
        [&](const TRegExMatch& AMatch, std::string& AValue) {
            // The general property pattern matches "style.cssText = ..." as well. That form has
            // been applied above, and here cssText would be taken for the name of a CSS property.
            return Velmora::Core::AsciiLowerCase(AMatch.Groups[1].Value) != "csstext" && resolved(2)(AMatch, AValue);
        },
        [&](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string& AValue) {
            return styleCost(ANode) && SetStyleProperty(ANode, AMatch.Groups[1].Value, AValue, {});
        });
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*dataset\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*=\\s*([^;]+?)\\s*;", ATargets,
        AMutationCount, resolved(2), [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string& AValue) {
            return SetDatasetValue(ANode, AMatch.Groups[1].Value, AValue);
        });
    // The quote takes group 1 in the bracket form, which moves the name to group 2 and the value
    // to group 3, one further than in the dot form.
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*dataset\\s*\\[\\s*(['\"])([^'\"]+)\\1\\s*\\]\\s*=\\s*([^;]+?)\\s*;", ATargets,
        AMutationCount, resolved(3), [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string& AValue) {
            return SetDatasetValue(ANode, AMatch.Groups[2].Value, AValue);
        });
    ApplyNodeForm(AScope, AStatementText, deleteHead + "\\s*\\.\\s*dataset\\s*\\.\\s*([A-Za-z_$][A-Za-z0-9_$]*)\\s*;",
        ATargets, AMutationCount, literal, [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string&) {
            return DeleteDatasetValue(ANode, AMatch.Groups[1].Value);
        });
    ApplyNodeForm(AScope, AStatementText,
        deleteHead + "\\s*\\.\\s*dataset\\s*\\[\\s*(['\"])([^'\"]+)\\1\\s*\\]\\s*;", ATargets, AMutationCount, literal,
        [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string&) {
            return DeleteDatasetValue(ANode, AMatch.Groups[2].Value);
        });
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*" + ReflectedPropertyAlternatives + "\\s*=\\s*([^;]+?)\\s*;", ATargets, AMutationCount,
        resolved(2), [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string& AValue) {
            std::string attribute;
            // The pattern admits only the listed names, which have to stay in step with the ones
            // this mapping knows.
            TryMapReflectedProperty(AMatch.Groups[1].Value, attribute);
            return SetElementAttribute(ANode, attribute, AValue);
        });
    ApplyNodeForm(AScope, AStatementText,
        head + "\\s*\\.\\s*" + BooleanPropertyAlternatives + "\\s*=\\s*([^;]+?)\\s*;", ATargets, AMutationCount,
        [&](const TRegExMatch& AMatch, std::string& AValue) {
            bool condition = false;
            if (!AScope.Draw(NodeStatementScanCost(AScriptText))
                || !EvaluateStaticCondition(AScriptText, AMatch.Groups[2].Value, AViewportWidth, condition))
                return false;
            // ApplyNodeForm passes values on as strings, so true travels as "1" and false as an
            // empty string, and the second callback turns it back with !AValue.empty(). The
            // condition is evaluated once per match, not once per target.
            AValue = condition ? "1" : "";
            return true;
        },
        [](THtmlNode* ANode, const TRegExMatch& AMatch, const std::string& AValue) {
            std::string attribute;
            TryMapBooleanProperty(AMatch.Groups[1].Value, attribute);
            // The force argument is always given, so the assignment sets a definite state;
            // repeating "x.hidden = true;" does not flip the attribute back.
            return ToggleElementAttribute(ANode, attribute, true, !AValue.empty());
        });
}

}
