/*
 * Turns uses of a collection binding whose elements are known as source texts into plain script
 * expressions over those texts. RewriteCollectionReferences scans the body once, copies comments
 * and strings untouched, and at each other position tries the folds in a fixed order and then a
 * plain use of the name. The folds share one context: each matches its source, parses the call and
 * its callback, builds text by substituting names, and appends to the shared output only when it
 * has fully succeeded. A refused fold therefore leaves the output and the position as they were,
 * so the next one can try. Growing texts are held to a cap.
 */
#include "HtmlViewer/Script/ArrayFolds.h"

#include "HtmlViewer/Script/ScriptBudget.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Text/RegEx.h"

#include <charconv>

namespace HtmlViewer {

namespace {

// ASCII identifiers only: a callback parameter with any other letter does not match, and its fold
// is refused.
constexpr const char* FoldIdentifierPattern = R"re(^[A-Za-z_$][A-Za-z0-9_$]*$)re";

// A word at APosition that no identifier character touches on either side.
bool FoldWholeWordAt(std::string_view AText, size_t APosition, std::string_view AWord)
{
    // APosition may be at most the text's size, since compare throws std::out_of_range beyond it;
    // the callers test or loop on the size first. A word cut off by the end of the text already
    // compares unequal.
    if (AText.compare(APosition, AWord.size(), AWord) != 0 || APosition + AWord.size() > AText.size())
        return false;
    // Without this test the scan, which moves one character at a time, would find "items" inside
    // "myitems".
    if (APosition > 0 && IsScriptIdentifierPart(AText[APosition - 1]))
        return false;
    const size_t end = APosition + AWord.size();
    return end >= AText.size() || !IsScriptIdentifierPart(AText[end]);
}

// AWord at APosition, not followed by an identifier character.
bool FoldWordAt(std::string_view AText, size_t APosition, std::string_view AWord)
{
    // The size test stands first here, so a position at or past the end gives false and compare is
    // not reached.
    if (APosition + AWord.size() > AText.size() || AText.compare(APosition, AWord.size(), AWord) != 0)
        return false;
    const size_t end = APosition + AWord.size();
    return end >= AText.size() || !IsScriptIdentifierPart(AText[end]);
}

bool FoldIsIdentifier(std::string_view AText) { return CachedRegExIsMatchEx(AText, FoldIdentifierPattern, 0); }

// The function form of a callback: "function", a parameter list of AMinimum to
// AMaximum plain names, and a body that is one return statement.
bool FoldParseFunctionCallback(std::string_view AText, size_t AMinimum, size_t AMaximum,
    std::vector<std::string>& ANames, std::string& AExpression)
{
    size_t at = 0;
    SkipScriptWhitespace(AText, at);
    if (!FoldWordAt(AText, at, "function"))
        return false;
    // The length of "function".
    at += 8;
    SkipScriptWhitespace(AText, at);
    size_t close = 0;
    if (!FindMatchingBracket(AText, at, '(', ')', close))
        return false;
    std::vector<std::string> parts;
    if (!SplitTopLevelList(AText.substr(at + 1, close - at - 1), parts) || parts.size() < AMinimum
        || parts.size() > AMaximum)
        return false;
    ANames.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string name(TrimScriptText(parts[i]));
        // A value callback's second part may be empty ("function (v, )").
        if (name.empty() && i == 1 && AMinimum == 1 && parts.size() == 2) {
            // The empty name is kept so that names[1] exists; the caller stores it as IndexName,
            // and an empty IndexName means no index substitution. Reducers pass a minimum of 2 and
            // do not get this exemption.
            ANames.push_back(name);
            continue;
        }
        if (!FoldIsIdentifier(name))
            return false;
        // With two parameters of one name, the first substitution would take the places meant for
        // the second, so duplicates are refused.
        for (const std::string& earlier : ANames)
            if (earlier == name)
                return false;
        ANames.push_back(name);
    }
    at = close + 1;
    SkipScriptWhitespace(AText, at);
    size_t end = 0;
    if (!FindMatchingBracket(AText, at, '{', '}', end))
        return false;
    size_t rest = end + 1;
    SkipScriptWhitespace(AText, rest);
    // Only blanks may follow the closing brace. Text such as ".bind(x)" after the function makes
    // it something other than a plain callback.
    if (rest != AText.size())
        return false;
    return TryReadReturnExpression(AText.substr(at + 1, end - at - 1), AExpression);
}

// A ";" outside strings, comments and brackets with more than blanks after it: a
// second statement.
bool FoldHasTopLevelSemicolon(std::string_view AText)
{
    // Brackets are counted together without pairing their kinds. "a; b" gives true, "a;" gives
    // false, and the inner semicolon of "f(function(){x;y})" is at depth 2 and does not count.
    int64_t depth = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (IsScriptQuote(c)) {
            // Stops on the closing quote, which the outer loop then steps over. A backslash skips
            // the next character, so an escaped quote does not end the string.
            for (++i; i < AText.size() && AText[i] != c; ++i)
                if (AText[i] == '\\')
                    ++i;
        } else if (c == '/' && i + 1 < AText.size() && AText[i + 1] == '/') {
            while (i < AText.size() && AText[i] != '\n' && AText[i] != '\r')
                ++i;
        } else if (c == '/' && i + 1 < AText.size() && AText[i + 1] == '*') {
            const size_t close = AText.find("*/", i + 2);
            // Lands on the "/" of the terminator for the loop's own increment to pass. An unclosed
            // comment runs to the end of the text.
            i = close == std::string_view::npos ? AText.size() : close + 1;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ';' && depth <= 0 && !TrimScriptText(AText.substr(i + 1)).empty()) {
            return true;
        }
    }
    return false;
}

// UTF-8 text never has fewer bytes than UTF-16 units (a four-byte character is two units), so a
// byte size within the cap settles the question and the units are counted only for longer texts.
bool FoldWithinCap(std::string_view AText)
{
    return AText.size() <= MaxFoldTextUnits || Utf16UnitCount(AText) <= MaxFoldTextUnits;
}

std::string FoldDecimal(size_t AValue) { return std::to_string(AValue); }

}

// Recognises the collection itself: the bare binding name for pskArray, or Object.keys(name) and
// Object.values(name) for the other two kinds. On success AAfter is the position right behind the
// source, where the method call is expected; on failure it equals APosition.
bool TryMatchPipelineSource(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    size_t& AAfter)
{
    AAfter = APosition;
    const std::string_view body = AContext.Body;
    if (AContext.Elements == nullptr || AContext.BindingName.empty() || APosition >= body.size())
        return false;
    if (AKind == pskArray) {
        // Array and object forms exclude each other: an object binding never matches as pskArray,
        // and an array binding never matches as keys or values.
        if (AContext.ObjectRest() || !FoldWholeWordAt(body, APosition, AContext.BindingName))
            return false;
        AAfter = APosition + AContext.BindingName.size();
        return true;
    }
    if (!AContext.ObjectRest() || !AContext.AllowObjectForms || !FoldWholeWordAt(body, APosition, "Object"))
        return false;
    // Steps over "Object". Blanks are then allowed between all the tokens, so "Object . keys (
    // rest )" matches as well.
    size_t at = APosition + 6;
    SkipScriptWhitespace(body, at);
    if (at >= body.size() || body[at] != '.')
        return false;
    ++at;
    SkipScriptWhitespace(body, at);
    const std::string_view method = AKind == pskKeys ? "keys" : "values";
    if (!FoldWordAt(body, at, method))
        return false;
    at += method.size();
    SkipScriptWhitespace(body, at);
    if (at >= body.size() || body[at] != '(')
        return false;
    ++at;
    SkipScriptWhitespace(body, at);
    if (!FoldWordAt(body, at, AContext.BindingName))
        return false;
    at += AContext.BindingName.size();
    SkipScriptWhitespace(body, at);
    // The name must be the whole argument; "Object.keys(rest.a)" stops here and is refused.
    if (at >= body.size() || body[at] != ')')
        return false;
    AAfter = at + 1;
    return true;
}

size_t PipelineSourceCount(const TArrayFoldContext& AContext, TPipelineSourceKind AKind)
{
    if (AContext.Elements == nullptr)
        return 0;
    if (AKind == pskArray)
        return AContext.Elements->size();
    // For an object the list holds one leading slot and then key and value in turn, so 7 entries
    // make 3 pairs. The empty test keeps the subtraction from wrapping around.
    return AContext.Elements->empty() ? 0 : (AContext.Elements->size() - 1) / 2;
}

// The script text of one source element, with pair 1 of an object read from slots 3 (key) and 4
// (value). AIndex must be below PipelineSourceCount and Elements must be set; neither is checked
// here.
std::string PipelineSourceElement(const TArrayFoldContext& AContext, TPipelineSourceKind AKind, size_t AIndex)
{
    const std::vector<std::string>& elements = *AContext.Elements;
    switch (AKind) {
    case pskArray:
        // The parentheses keep the element a single operand wherever it is spliced in: "a+b" put
        // into "v*2" must give "(a+b)*2".
        return "(" + elements[AIndex] + ")";
    case pskKeys:
        return "\"" + elements[2 * AIndex + 1] + "\"";
    case pskValues:
        return "(" + elements[2 * AIndex + 2] + ")";
    }
    return {};
}

// Accepts the arrow forms "v => e", "(v) => e" and "(v, i) => e", and otherwise the function form
// with a single return. ACallback is empty after a failure, and IndexName is empty when the
// callback takes no index.
bool TryParseValueCallback(std::string_view AText, TFoldValueCallback& ACallback)
{
    ACallback = {};
    const TRegExMatch arrow = CachedRegExMatchEx(AText,
        R"re((?s)^\s*(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*))?\s*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>\s*(.+?)\s*$)re",
        0);
    if (arrow.Success) {
        // Group 3 is the name without parentheses and group 1 the one within them; just one of the
        // two can have matched.
        ACallback.ElementName = GroupText(arrow, 3).empty() ? GroupText(arrow, 1) : GroupText(arrow, 3);
        ACallback.IndexName = GroupText(arrow, 2);
        ACallback.Expression = std::string(TrimScriptText(GroupText(arrow, 4)));
        // An expression that starts with "{" is a block body, which cannot be spliced in as a
        // value. It is refused outright, since the function form below could not match an arrow
        // either.
        if (ACallback.Expression.empty() || ACallback.Expression[0] == '{'
            || ACallback.IndexName == ACallback.ElementName) {
            ACallback = {};
            return false;
        }
        return true;
    }
    std::vector<std::string> names;
    if (!FoldParseFunctionCallback(AText, 1, 2, names, ACallback.Expression)) {
        ACallback = {};
        return false;
    }
    ACallback.ElementName = names[0];
    ACallback.IndexName = names.size() > 1 ? names[1] : std::string();
    return true;
}

// The reducer counterpart of TryParseValueCallback: accumulator and element are required, the
// index is optional, and the arrow form needs its parentheses because there are at least two
// parameters.
bool TryParseReducerCallback(std::string_view AText, TFoldReducerCallback& ACallback)
{
    ACallback = {};
    const TRegExMatch arrow = CachedRegExMatchEx(AText,
        R"re((?s)^\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*))?\s*\)\s*=>\s*(.+?)\s*$)re",
        0);
    if (arrow.Success) {
        ACallback.AccumulatorName = GroupText(arrow, 1);
        ACallback.ElementName = GroupText(arrow, 2);
        ACallback.IndexName = GroupText(arrow, 3);
        ACallback.Expression = std::string(TrimScriptText(GroupText(arrow, 4)));
        // The names are replaced one after another in the same text, so any two that are equal
        // would make the result depend on the order of replacement.
        const bool clash = ACallback.AccumulatorName == ACallback.ElementName
            || (!ACallback.IndexName.empty()
                && (ACallback.IndexName == ACallback.AccumulatorName || ACallback.IndexName == ACallback.ElementName));
        if (ACallback.Expression.empty() || ACallback.Expression[0] == '{' || clash) {
            ACallback = {};
            return false;
        }
        return true;
    }
    std::vector<std::string> names;
    if (!FoldParseFunctionCallback(AText, 2, 3, names, ACallback.Expression)) {
        ACallback = {};
        return false;
    }
    ACallback.AccumulatorName = names[0];
    ACallback.ElementName = names[1];
    ACallback.IndexName = names.size() > 2 ? names[2] : std::string();
    return true;
}

// Strings in single or double quotes, decimal numbers with an optional sign, true, false, null and
// undefined. Such a text names no variable and has no effect when evaluated, so a fold may repeat
// it once per element.
bool IsStaticLiteral(std::string_view AText)
{
    return CachedRegExIsMatchEx(TrimScriptText(AText),
        R"re(^(?:"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?|true|false|null|undefined)$)re",
        0);
}

bool TryReadReturnExpression(std::string_view AText, std::string& AExpression)
{
    AExpression.clear();
    // The form with a closing semicolon is tried first so that the semicolon stays out of the
    // captured expression: "return a;" gives "a". The second pattern takes a body that ends
    // without one.
    TRegExMatch match = CachedRegExMatchEx(AText, R"re((?is)^\s*return\s+(.+?)\s*;\s*$)re", 0);
    if (!match.Success)
        match = CachedRegExMatchEx(AText, R"re((?is)^\s*return\s+(.+?)\s*$)re", 0);
    if (!match.Success)
        return false;
    AExpression = std::string(TrimScriptText(GroupText(match, 1)));
    // One statement only: code after the return never runs, so a text with a second
    // statement is no single return.
    if (FoldHasTopLevelSemicolon(AExpression)) {
        AExpression.clear();
        return false;
    }
    return !AExpression.empty();
}

// Reads ".name(arguments)" from APosition with blanks allowed between the parts. An empty AName
// accepts any identifier. AArguments is the raw text between the brackets, and AAfter the position
// behind the closing one, or APosition on failure.
bool ReadFoldMethodCall(std::string_view ABody, size_t APosition, std::string_view AName, std::string& AReadName,
    std::string& AArguments, size_t& AAfter)
{
    // The output string is cleared before AName is read, so AName must not be a view of the string
    // passed as AReadName. Callers that pass a name they have just read use a separate string for
    // the result.
    AReadName.clear();
    AArguments.clear();
    // APosition is a copy, so a caller may pass one variable both as the start and as AAfter.
    AAfter = APosition;
    size_t at = APosition;
    SkipScriptWhitespace(ABody, at);
    if (at >= ABody.size() || ABody[at] != '.')
        return false;
    ++at;
    SkipScriptWhitespace(ABody, at);
    if (!AName.empty()) {
        if (!FoldWordAt(ABody, at, AName))
            return false;
        AReadName = std::string(AName);
        at += AName.size();
    } else {
        if (at >= ABody.size() || !IsScriptIdentifierStart(ABody[at]))
            return false;
        const size_t start = at;
        while (at < ABody.size() && IsScriptIdentifierPart(ABody[at]))
            ++at;
        AReadName = std::string(ABody.substr(start, at - start));
    }
    SkipScriptWhitespace(ABody, at);
    size_t close = 0;
    if (!FindMatchingBracket(ABody, at, '(', ')', close))
        return false;
    AArguments = std::string(ABody.substr(at + 1, close - at - 1));
    AAfter = close + 1;
    return true;
}

bool ParseFoldIntegerArgument(std::string_view AText, int64_t& AValue)
{
    AValue = 0;
    const std::string_view text = TrimScriptText(AText);
    if (!CachedRegExIsMatchEx(text, R"re(^[+-]?\d+$)re", 0))
        return false;
    // The pattern has ensured at least one digit, so text[0] exists. std::from_chars takes a
    // leading minus but no plus, hence the step over it: "+5" is read as "5".
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), AValue);
    // A number too large for 64 bits is reported as an error here and refuses the fold.
    return error == std::errc() && end == text.data() + text.size();
}

// Gives the separator as script source with its quotes, ready to be spliced into a concatenation:
// join() gives "," in double quotes, which is the language's default, and join(' - ') keeps its
// single quotes. A variable or several arguments are refused.
bool ParseJoinSeparator(std::string_view AArguments, std::string& ASeparator)
{
    ASeparator.clear();
    if (TrimScriptText(AArguments).empty()) {
        ASeparator = "\",\"";
        return true;
    }
    std::vector<std::string> parts;
    if (!SplitTopLevelList(AArguments, parts) || parts.size() != 1)
        return false;
    const std::string_view part = TrimScriptText(parts[0]);
    if (part.size() < 2 || (part.front() != '"' && part.front() != '\'') || part.back() != part.front())
        return false;
    ASeparator = std::string(part);
    return true;
}

// An expression that counts at run time how many of the first ACount conditions hold. For the
// conditions a, b, c and a count of 2 it is "(0+((a)?1:0)+((b)?1:0))", which is also the index the
// third element has among the survivors.
std::string SurvivorCountText(const std::vector<std::string>& AConditions, size_t ACount)
{
    std::string text = "(0";
    for (size_t j = 0; j < ACount && j < AConditions.size(); ++j)
        text += "+((" + AConditions[j] + ")?1:0)";
    return text + ")";
}

// Tells at run time whether any of the first ACount elements survives: "(false||(a)||(b))" for two
// conditions, and "(false)" for a count of 0.
std::string AnySurvivorText(const std::vector<std::string>& AConditions, size_t ACount)
{
    std::string text = "(false";
    for (size_t j = 0; j < ACount && j < AConditions.size(); ++j)
        text += "||(" + AConditions[j] + ")";
    return text + ")";
}

// Array join writes null and undefined as empty strings, whereas plain concatenation would write
// the words. The expression is repeated three times, so the text grows accordingly.
std::string NullSafeStringText(std::string_view AExpression)
{
    const std::string x(AExpression);
    return "(((" + x + ")===null||(" + x + ")===undefined)?\"\":(" + x + "))";
}

namespace {

// A predicate over the source's elements; the text refuses past the fold cap.
bool FoldPredicate(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    std::string_view AMethod, size_t& AAfter)
{
    AAfter = APosition;
    size_t after = 0;
    if (!TryMatchPipelineSource(AContext, APosition, AKind, after))
        return false;
    std::string name, arguments;
    // The method is required by name, so a source followed by some other method ends here with
    // nothing written.
    if (!ReadFoldMethodCall(AContext.Body, after, AMethod, name, arguments, after))
        return false;
    std::vector<std::string> parts;
    TFoldValueCallback callback;
    // Exactly one argument: a second one would be the callback's "this" value, which substitution
    // into an expression cannot carry.
    if (!SplitTopLevelList(arguments, parts) || parts.size() != 1 || !TryParseValueCallback(parts[0], callback))
        return false;
    const size_t count = PipelineSourceCount(AContext, AKind);
    // some and every become one chain of "||" or "&&"; find and findIndex become nested
    // conditionals.
    const bool junction = AMethod == "some" || AMethod == "every";
    // A predicate's text grows with elements times callback length: past the cap the
    // fold refuses, as the reductions do. The units are counted as the text grows.
    std::string text;
    size_t units = 0;
    // Returns false as soon as the running total passes the cap. Counting each piece once avoids
    // measuring the whole text again for every element.
    const auto append = [&](std::string_view APiece) {
        text += APiece;
        units += Utf16UnitCount(APiece);
        return units <= MaxFoldTextUnits;
    };
    // Without elements there is no operand to write, so the constant stands in: some gives
    // "(false)" and every gives "(true)".
    if (junction && !append(count == 0 ? (AMethod == "some" ? "(false" : "(true") : "("))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const std::string element = PipelineSourceElement(AContext, AKind, i);
        std::string body = callback.Expression;
        // The index goes in before the element, so that an element text which happens to contain
        // the index name is not changed.
        if (!callback.IndexName.empty())
            body = ReplaceIdentifier(body, callback.IndexName, FoldDecimal(i));
        body = ReplaceIdentifier(body, callback.ElementName, AKind == pskArray ? element : "(" + element + ")");
        // With two elements, some gives "((p0)||(p1))" and find gives
        // "((p0)?e0:((p1)?e1:undefined))", where p is the substituted predicate and e the element.
        // findIndex has the position in place of e and ends in -1.
        const bool fits = junction
            ? append((i > 0 ? (AMethod == "some" ? "||(" : "&&(") : "(") + body + ")")
            : append("((" + body + ")?" + (AMethod == "find" ? element : FoldDecimal(i)) + ":");
        if (!fits)
            return false;
    }
    // Each element of a find or findIndex chain leaves one bracket open, so count closing ones
    // follow the fallback value.
    if (junction ? !append(")")
                 : !append((AMethod == "find" ? "undefined" : "-1") + std::string(count, ')')))
        return false;
    *AContext.Output += text;
    // Set together with the output, once nothing can fail any more.
    AAfter = after;
    return true;
}

bool FoldPredicateMethod(std::string_view AMethod)
{
    return AMethod == "some" || AMethod == "every" || AMethod == "find" || AMethod == "findIndex";
}

}

bool TryFoldArrayPredicate(const TArrayFoldContext& AContext, size_t APosition, std::string_view AMethod,
    size_t& AAfter)
{
    AAfter = APosition;
    return FoldPredicateMethod(AMethod) && FoldPredicate(AContext, APosition, pskArray, AMethod, AAfter);
}

bool TryFoldRestPredicate(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    std::string_view AMethod, size_t& AAfter)
{
    AAfter = APosition;
    // The array kind is excluded here because TryFoldArrayPredicate handles it; the rest of the
    // work is the same.
    return AKind != pskArray && FoldPredicateMethod(AMethod) && FoldPredicate(AContext, APosition, AKind, AMethod, AAfter);
}

// Unrolls a reduction into one nested expression. With the elements a and b, "reduce((s,v)=>s+v,
// 0)" starts as "(0)", becomes "(((0))+((a)))" after the first step, and is wrapped again by the
// second.
bool TryFoldReduce(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    std::string_view AMethod, size_t& AAfter)
{
    AAfter = APosition;
    if (AMethod != "reduce" && AMethod != "reduceRight")
        return false;
    size_t after = 0;
    if (!TryMatchPipelineSource(AContext, APosition, AKind, after))
        return false;
    std::string name, arguments;
    if (!ReadFoldMethodCall(AContext.Body, after, AMethod, name, arguments, after))
        return false;
    std::vector<std::string> parts;
    TFoldReducerCallback callback;
    // The initial value must be given. Without it the language starts from the first element and
    // throws on an empty array, which this expansion does not model.
    if (!SplitTopLevelList(arguments, parts) || parts.size() != 2 || !TryParseReducerCallback(parts[0], callback))
        return false;
    const std::string initial(TrimScriptText(parts[1]));
    if (initial.empty())
        return false;
    const size_t count = PipelineSourceCount(AContext, AKind);
    // With no elements this is already the result, as in the language.
    std::string accumulator = "(" + initial + ")";
    for (size_t step = 0; step < count; ++step) {
        // reduceRight visits the elements from the last to the first, but the index handed to the
        // callback is still the element's own position.
        const size_t i = AMethod == "reduce" ? step : count - 1 - step;
        std::string body = callback.Expression;
        if (!callback.IndexName.empty())
            body = ReplaceIdentifier(body, callback.IndexName, FoldDecimal(i));
        body = ReplaceIdentifier(body, callback.ElementName, "(" + PipelineSourceElement(AContext, AKind, i) + ")");
        // The accumulator goes in last, so the text built by earlier steps is not searched for
        // this step's index and element names.
        body = ReplaceIdentifier(body, callback.AccumulatorName, "(" + accumulator + ")");
        accumulator = "(" + body + ")";
        // Checked at every step: a callback that names the accumulator twice doubles the text per
        // element, so twenty elements would multiply it about a million times.
        if (!FoldWithinCap(accumulator))
            return false;
    }
    *AContext.Output += accumulator;
    AAfter = after;
    return true;
}

// Replaces a search for a literal by comparisons with "===". This agrees with includes as well,
// since the two rules differ only for NaN and no accepted literal is NaN.
bool TryFoldLiteralSearch(const TArrayFoldContext& AContext, size_t APosition, std::string_view AMethod,
    size_t& AAfter)
{
    AAfter = APosition;
    if (AMethod != "includes" && AMethod != "indexOf" && AMethod != "lastIndexOf")
        return false;
    size_t after = 0;
    if (!TryMatchPipelineSource(AContext, APosition, pskArray, after))
        return false;
    std::string name, arguments;
    if (!ReadFoldMethodCall(AContext.Body, after, AMethod, name, arguments, after))
        return false;
    std::vector<std::string> parts;
    // A second argument, the start position of the search, is not handled and refuses the fold.
    if (!SplitTopLevelList(arguments, parts) || parts.size() != 1)
        return false;
    const std::string literal(TrimScriptText(parts[0]));
    if (literal.empty() || !IsStaticLiteral(literal))
        return false;
    const size_t count = PipelineSourceCount(AContext, pskArray);
    // The text takes one comparison per element, so its length is bounded through the number of
    // elements and not through the text cap.
    if (count > MaxLiteralSearchElements)
        return false;
    std::string text;
    if (AMethod == "includes") {
        // For one element a and the literal 'x' this gives "(false||(((a))===('x')))"; with no
        // elements it stays "(false)".
        text = "(false";
        for (size_t i = 0; i < count; ++i)
            text += "||((" + PipelineSourceElement(AContext, pskArray, i) + ")===(" + literal + "))";
        text += ")";
    } else {
        std::string closing;
        for (size_t step = 0; step < count; ++step) {
            // The chain answers with the first comparison that holds, so lastIndexOf writes the
            // elements from the end to have the last match win.
            const size_t i = AMethod == "indexOf" ? step : count - 1 - step;
            text += "(((" + PipelineSourceElement(AContext, pskArray, i) + ")===(" + literal + "))?" + FoldDecimal(i)
                + ":";
            closing += ")";
        }
        text += "-1" + closing;
    }
    *AContext.Output += text;
    AAfter = after;
    return true;
}

namespace {

// ".", blanks, AName not followed by an identifier character, blanks; the position
// after it.
bool RestReadMember(std::string_view ABody, size_t& AAt, std::string_view AName)
{
    size_t at = AAt;
    SkipScriptWhitespace(ABody, at);
    if (at >= ABody.size() || ABody[at] != '.')
        return false;
    ++at;
    SkipScriptWhitespace(ABody, at);
    if (!FoldWordAt(ABody, at, AName))
        return false;
    at += AName.size();
    // The blanks behind the name are consumed here, so a caller that must end exactly at the name
    // has to find that end by itself.
    SkipScriptWhitespace(ABody, at);
    AAt = at;
    return true;
}

bool RestReadChar(std::string_view ABody, size_t& AAt, char AChar)
{
    size_t at = AAt;
    SkipScriptWhitespace(ABody, at);
    if (at >= ABody.size() || ABody[at] != AChar)
        return false;
    AAt = at + 1;
    return true;
}

// A quoted identifier: a quote, an identifier, the same quote.
bool RestReadQuotedIdentifier(std::string_view ABody, size_t& AAt, std::string& AIdentifier)
{
    size_t at = AAt;
    SkipScriptWhitespace(ABody, at);
    if (at >= ABody.size() || (ABody[at] != '"' && ABody[at] != '\''))
        return false;
    const char quote = ABody[at++];
    // Only identifier characters are accepted between the quotes, so no escape sequences need
    // decoding and the text can be compared with the stored keys directly.
    if (at >= ABody.size() || !IsScriptIdentifierStart(ABody[at]))
        return false;
    const size_t start = at;
    while (at < ABody.size() && IsScriptIdentifierPart(ABody[at]))
        ++at;
    if (at >= ABody.size() || ABody[at] != quote)
        return false;
    AIdentifier = std::string(ABody.substr(start, at - start));
    AAt = at + 1;
    return true;
}

// "[" digits "]"; at most 2147483647.
bool RestReadElementNumber(std::string_view ABody, size_t& AAt, int64_t& ANumber)
{
    size_t at = AAt;
    if (!RestReadChar(ABody, at, '['))
        return false;
    SkipScriptWhitespace(ABody, at);
    const size_t start = at;
    while (at < ABody.size() && ABody[at] >= '0' && ABody[at] <= '9')
        ++at;
    if (at == start)
        return false;
    const auto [end, error] = std::from_chars(ABody.data() + start, ABody.data() + at, ANumber);
    // The bound also lets callers cast the number to an unsigned index without a further test.
    if (error != std::errc() || end != ABody.data() + at || ANumber > 2147483647)
        return false;
    if (!RestReadChar(ABody, at, ']'))
        return false;
    AAt = at;
    return true;
}

// ".at(" an optional sign and digits ")".
bool RestReadAt(std::string_view ABody, size_t& AAt, int64_t& ANumber)
{
    size_t at = AAt;
    if (!RestReadMember(ABody, at, "at") || !RestReadChar(ABody, at, '('))
        return false;
    SkipScriptWhitespace(ABody, at);
    const size_t start = at;
    if (at < ABody.size() && (ABody[at] == '+' || ABody[at] == '-'))
        ++at;
    const size_t digits = at;
    while (at < ABody.size() && ABody[at] >= '0' && ABody[at] <= '9')
        ++at;
    if (at == digits)
        return false;
    // The minus stays in the range handed to std::from_chars, which reads it; a plus has to be
    // stepped over.
    const char* first = ABody.data() + start + (ABody[start] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, ABody.data() + at, ANumber);
    if (error != std::errc() || end != ABody.data() + at || !RestReadChar(ABody, at, ')'))
        return false;
    AAt = at;
    return true;
}

// ".name(" with its matching ")"; the text between.
bool RestReadCall(std::string_view ABody, size_t& AAt, std::string_view AName, std::string& AArguments)
{
    size_t at = AAt;
    if (!RestReadMember(ABody, at, AName))
        return false;
    size_t close = 0;
    if (!FindMatchingBracket(ABody, at, '(', ')', close))
        return false;
    AArguments = std::string(ABody.substr(at + 1, close - at - 1));
    AAt = close + 1;
    return true;
}

}

// Folds the remaining uses of Object.keys(name) and Object.values(name): length, an element by
// number or at(), join, and the literal searches. Keys are known text, so most key forms give a
// finished constant; values are script expressions, so their searches become comparisons made at
// run time.
bool TryFoldObjectRestForm(const TArrayFoldContext& AContext, size_t APosition, size_t& AAfter)
{
    AAfter = APosition;
    const std::string_view body = AContext.Body;
    const std::vector<std::string>* elements = AContext.Elements;
    size_t source = 0;
    const auto key = [&](size_t AIndex) { return "\"" + (*elements)[2 * AIndex + 1] + "\""; };
    const auto value = [&](size_t AIndex) { return (*elements)[2 * AIndex + 2]; };
    // The one place where the output and AAfter change, which keeps all refusals below free of
    // side effects.
    const auto done = [&](const std::string& AText, size_t AEnd) {
        *AContext.Output += AText;
        AAfter = AEnd;
        return true;
    };
    if (TryMatchPipelineSource(AContext, APosition, pskKeys, source)) {
        const size_t n = PipelineSourceCount(AContext, pskKeys);
        size_t at = source;
        std::string name;
        int64_t number = 0;
        // Each attempt starts with "at = source", since an earlier attempt may have read part of a
        // call and moved the position. The assignment is also the variable that the reader
        // receives by reference.
        if (RestReadMember(body, at = source, "length")) {
            // "length" ends the form; the blanks after it are not consumed.
            size_t end = source;
            SkipScriptWhitespace(body, end);
            // Steps over the dot, and further below over the six letters of "length".
            end += 1;
            SkipScriptWhitespace(body, end);
            end += 6;
            return done(FoldDecimal(n), end);
        }
        if (RestReadMember(body, at = source, "includes") && RestReadChar(body, at, '(')
            && RestReadQuotedIdentifier(body, at, name) && RestReadChar(body, at, ')')) {
            bool found = false;
            for (size_t i = 0; i < n; ++i)
                found = found || (*elements)[2 * i + 1] == name;
            return done(found ? "true" : "false", at);
        }
        // A number past the end is a valid read in the language, so it folds to undefined instead
        // of refusing: with 3 keys, [5] gives undefined.
        if (RestReadElementNumber(body, at = source, number))
            return done(static_cast<size_t>(number) < n ? key(static_cast<size_t>(number)) : "undefined", at);
        if (RestReadAt(body, at = source, number)) {
            // Negative positions count from the end: with 3 keys, at(-1) becomes 2 and at(-4)
            // becomes -1, which gives undefined.
            if (number < 0)
                number += static_cast<int64_t>(n);
            return done(number >= 0 && static_cast<size_t>(number) < n ? key(static_cast<size_t>(number)) : "undefined", at);
        }
        // Both methods take the first equal key, which gives the same answer as long as the keys
        // are distinct, as the keys of an object are.
        for (const char* method : { "indexOf", "lastIndexOf" })
            if (RestReadMember(body, at = source, method) && RestReadChar(body, at, '(')
                && RestReadQuotedIdentifier(body, at, name) && RestReadChar(body, at, ')')) {
                std::string text = "-1";
                for (size_t i = 0; i < n; ++i)
                    if ((*elements)[2 * i + 1] == name) {
                        text = FoldDecimal(i);
                        break;
                    }
                return done(text, at);
            }
        std::string arguments, separator;
        if (RestReadCall(body, at = source, "join", arguments) && ParseJoinSeparator(arguments, separator)) {
            // The empty string in front makes every "+" a string concatenation. The keys a and b
            // with the default separator give (""+"a"+(",")+"b"), and no keys give ("").
            std::string text = "(\"\"";
            for (size_t i = 0; i < n; ++i)
                text += (i > 0 ? "+(" + separator + ")" : std::string()) + "+" + key(i);
            return done(text + ")", at);
        }
        // The source was Object.keys but no form fits. When the outer scan later reaches the
        // binding name inside the call, RewritePlainUse finds it followed by ")" and the whole
        // rewrite fails.
        return false;
    }
    if (!TryMatchPipelineSource(AContext, APosition, pskValues, source))
        return false;
    const size_t n = PipelineSourceCount(AContext, pskValues);
    size_t at = source;
    int64_t number = 0;
    if (RestReadMember(body, at = source, "length")) {
        size_t end = source;
        SkipScriptWhitespace(body, end);
        end += 1;
        SkipScriptWhitespace(body, end);
        end += 6;
        return done(FoldDecimal(n), end);
    }
    if (RestReadElementNumber(body, at = source, number))
        return done(static_cast<size_t>(number) < n ? "(" + value(static_cast<size_t>(number)) + ")" : "undefined", at);
    if (RestReadAt(body, at = source, number)) {
        if (number < 0)
            number += static_cast<int64_t>(n);
        return done(number >= 0 && static_cast<size_t>(number) < n ? "(" + value(static_cast<size_t>(number)) + ")"
                                                                     : "undefined",
            at);
    }
    std::string arguments, separator;
    if (RestReadCall(body, at = source, "join", arguments)) {
        if (!ParseJoinSeparator(arguments, separator))
            return false;
        std::string text = "(\"\"";
        for (size_t i = 0; i < n; ++i)
            text += (i > 0 ? "+(" + separator + ")" : std::string()) + "+" + NullSafeStringText(value(i));
        // Unlike the keys, the values may be null or undefined at run time, hence the null-safe
        // text for each of them above.
        return done(text + ")", at);
    }
    for (const char* method : { "includes", "indexOf", "lastIndexOf" }) {
        if (!RestReadCall(body, at = source, method, arguments))
            continue;
        std::vector<std::string> parts;
        // Once the method name has matched, an unsuitable argument refuses at once; no later form
        // could accept the same call.
        if (!SplitTopLevelList(arguments, parts) || parts.size() != 1)
            return false;
        const std::string literal(TrimScriptText(parts[0]));
        if (literal.empty() || !IsStaticLiteral(literal))
            return false;
        std::string text;
        if (std::string_view(method) == "includes") {
            text = n == 0 ? "(false" : "(";
            for (size_t i = 0; i < n; ++i)
                text += (i > 0 ? "||" : "") + std::string("((") + value(i) + ")===(" + literal + "))";
            text += ")";
        } else {
            // With one value v and the literal 'x', indexOf gives "((v)===('x')?0:-1)". Each value
            // leaves one bracket open, which is closed after the -1.
            for (size_t step = 0; step < n; ++step) {
                const size_t i = std::string_view(method) == "indexOf" ? step : n - 1 - step;
                text += "((" + value(i) + ")===(" + literal + ")?" + FoldDecimal(i) + ":";
            }
            text += "-1" + std::string(n, ')');
        }
        return done(text, at);
    }
    return false;
}

namespace {

// The element texts of a pipeline while its steps are applied.
struct TPipelineWork {
    // The two lists run in parallel. An element is never removed from them: filter and slice only
    // add a run-time condition under which it still belongs, and map replaces its value text.
    std::vector<std::string> Values;
    // An empty text means that the element is present without a test. The steps fill either all
    // entries or none, so one non-empty entry tells that the whole list carries conditions.
    std::vector<std::string> Conditions;

    size_t Count() const { return Values.size(); }
    bool Conditional() const
    {
        for (const std::string& condition : Conditions)
            if (!condition.empty())
                return true;
        return false;
    }
    // The index the element has at run time after the steps so far: its fixed position while
    // nothing is conditional, otherwise the number of survivors in front of it.
    std::string Position(size_t AIndex) const
    {
        return Conditional() ? SurvivorCountText(Conditions, AIndex) : FoldDecimal(AIndex);
    }
    // The run-time length after the steps so far; Count() is only its upper limit.
    std::string Total() const { return Conditional() ? SurvivorCountText(Conditions, Count()) : FoldDecimal(Count()); }
};

// Decides which writer TryFoldStaticPipeline calls, PipelineWriteReduce or PipelineWriteTerminal.
enum TPipelineEndKind : uint8_t { pekReduce, pekTerminal };

// How a chain ends. Name decides which other fields count: Reducer and Initial for the reductions,
// Separator for join, Literal for the searches, Number for "[]" and at, Callback for some, every,
// find and findIndex.
struct TPipelineEnd {
    TPipelineEndKind Kind = pekTerminal;
    std::string Name; // the method, "[]" for an element number
    TFoldReducerCallback Reducer;
    std::string Initial;
    std::string Separator;
    std::string Literal;
    int64_t Number = 0;
    TFoldValueCallback Callback;
};

// Looks ahead at the method name without committing to it. The callers pass the original position
// on to ReadFoldMethodCall, which reads the dot and the name again.
bool PipelineIdentifierAfterDot(std::string_view ABody, size_t APosition, std::string& AName, size_t& AAfter)
{
    size_t at = APosition;
    SkipScriptWhitespace(ABody, at);
    if (at >= ABody.size() || ABody[at] != '.')
        return false;
    ++at;
    SkipScriptWhitespace(ABody, at);
    if (at >= ABody.size() || !IsScriptIdentifierStart(ABody[at]))
        return false;
    const size_t start = at;
    while (at < ABody.size() && IsScriptIdentifierPart(ABody[at]))
        ++at;
    AName = std::string(ABody.substr(start, at - start));
    AAfter = at;
    return true;
}

// The end of a chain at APosition: a reduction or a terminal.
bool PipelineReadEnd(std::string_view ABody, size_t APosition, bool AAllowReduce, TPipelineEnd& AEnd, size_t& AAfter)
{
    size_t at = APosition;
    SkipScriptWhitespace(ABody, at);
    // An element number has no sign, so AEnd.Number is never negative for "[]"; only at() can give
    // a negative one.
    if (at < ABody.size() && ABody[at] == '[') {
        ++at;
        SkipScriptWhitespace(ABody, at);
        const size_t start = at;
        while (at < ABody.size() && ABody[at] >= '0' && ABody[at] <= '9')
            ++at;
        if (at == start)
            return false;
        const auto [end, error] = std::from_chars(ABody.data() + start, ABody.data() + at, AEnd.Number);
        if (error != std::errc() || end != ABody.data() + at)
            return false;
        SkipScriptWhitespace(ABody, at);
        if (at >= ABody.size() || ABody[at] != ']')
            return false;
        AEnd.Kind = pekTerminal;
        AEnd.Name = "[]";
        AAfter = at + 1;
        return true;
    }
    std::string name;
    size_t afterName = 0;
    if (!PipelineIdentifierAfterDot(ABody, APosition, name, afterName))
        return false;
    // length takes no argument list, so it has to be recognised before the call is read.
    if (name == "length") {
        AEnd.Kind = pekTerminal;
        AEnd.Name = name;
        AAfter = afterName;
        return true;
    }
    std::string readName, arguments;
    size_t after = 0;
    if (!ReadFoldMethodCall(ABody, APosition, name, readName, arguments, after))
        return false;
    std::vector<std::string> parts;
    AEnd.Name = name;
    if (name == "reduce" || name == "reduceRight") {
        // TryFoldSingleTransform passes false, so there a reduction refuses the chain;
        // TryFoldStaticPipeline accepts it.
        if (!AAllowReduce || !SplitTopLevelList(arguments, parts) || parts.size() != 2
            || !TryParseReducerCallback(parts[0], AEnd.Reducer))
            return false;
        AEnd.Initial = std::string(TrimScriptText(parts[1]));
        if (AEnd.Initial.empty())
            return false;
        AEnd.Kind = pekReduce;
    } else if (name == "at") {
        if (!ParseFoldIntegerArgument(arguments, AEnd.Number))
            return false;
    } else if (name == "join") {
        if (!ParseJoinSeparator(arguments, AEnd.Separator))
            return false;
    } else if (name == "includes" || name == "indexOf" || name == "lastIndexOf") {
        if (!SplitTopLevelList(arguments, parts) || parts.size() != 1 || !IsStaticLiteral(parts[0]))
            return false;
        AEnd.Literal = std::string(TrimScriptText(parts[0]));
    } else if (name == "some" || name == "every" || name == "find" || name == "findIndex") {
        if (!SplitTopLevelList(arguments, parts) || parts.size() != 1 || !TryParseValueCallback(parts[0], AEnd.Callback))
            return false;
    } else {
        // Also reached for a further map, filter or slice that the step loop did not take, which
        // refuses the whole chain.
        return false;
    }
    AAfter = after;
    return true;
}

// Applies one map or filter to all elements. ABareIndex writes the index as a plain number, which
// suits only a first step, where no conditions exist yet; otherwise the run-time position is
// written in parentheses.
void PipelineApplyTransform(TPipelineWork& AWork, const TStaticPipelineStep& AStep, bool ABareIndex)
{
    const bool conditional = AWork.Conditional();
    // All results are built before any is stored. Position(i) reads the conditions of the earlier
    // elements, so storing a filter's result within the same loop would make later indexes count
    // by the new filter instead of by its input.
    std::vector<std::string> results(AWork.Count());
    for (size_t i = 0; i < AWork.Count(); ++i) {
        std::string body = AStep.CallbackExpression;
        if (!AStep.IndexName.empty())
            body = ReplaceIdentifier(body, AStep.IndexName, ABareIndex ? FoldDecimal(i) : "(" + AWork.Position(i) + ")");
        results[i] = ReplaceIdentifier(body, AStep.ValueName, "(" + AWork.Values[i] + ")");
    }
    for (size_t i = 0; i < AWork.Count(); ++i) {
        // map keeps the conditions, since an element that was filtered out stays out whatever its
        // new value. A filter after a filter joins both tests: "((c)&&(r))".
        if (AStep.TransformName == "map")
            AWork.Values[i] = results[i];
        else
            AWork.Conditions[i] = conditional ? "((" + AWork.Conditions[i] + ")&&(" + results[i] + "))" : results[i];
    }
}

// Turns slice bounds into conditions on each element's run-time position. The bounds refer to the
// survivors, whose number may be known only at run time, so the count n serves just to settle the
// cases that are certain.
void PipelineApplySlice(TPipelineWork& AWork, const TStaticPipelineStep& AStep)
{
    const bool conditional = AWork.Conditional();
    const int64_t n = static_cast<int64_t>(AWork.Count());
    const std::string total = AWork.Total();
    std::vector<std::string> slices(AWork.Count());
    for (size_t i = 0; i < AWork.Count(); ++i) {
        const std::string position = AWork.Position(i);
        std::string start, end;
        // At most n elements can survive, so a start at n or beyond keeps none. A start of 0, or
        // one at -n or below, keeps everything from the front and needs no test.
        if (AStep.SliceStart >= n)
            start = "false";
        else if (AStep.SliceStart > 0)
            start = "(" + position + ")>=" + std::to_string(AStep.SliceStart);
        else if (AStep.SliceStart < 0 && AStep.SliceStart > -n) {
            const std::string k = std::to_string(-AStep.SliceStart);
            // The start counted from the end. With 5 unconditional elements and slice(-2), element
            // 3 gives 3+2>=5 and stays, while element 2 gives 2+2>=5 and goes. The first part
            // keeps all when no more than k survive.
            start = "(((" + total + ")<=" + k + ")||((" + position + ")+" + k + ">=(" + total + ")))";
        }
        if (AStep.SliceHasEnd) {
            // An end at or below -n lies at or before the front whatever survives. Taking it out
            // here also means that the negation below only meets small numbers and cannot
            // overflow. An end at n or beyond needs no test.
            if (AStep.SliceEnd == 0 || AStep.SliceEnd <= -n)
                end = "false";
            else if (AStep.SliceEnd > 0 && AStep.SliceEnd < n)
                end = "(" + position + ")<" + std::to_string(AStep.SliceEnd);
            else if (AStep.SliceEnd < 0)
                end = "((" + position + ")+" + std::to_string(-AStep.SliceEnd) + "<(" + total + "))";
        }
        std::string condition;
        for (const std::string* part : { &start, &end }) {
            if (part->empty())
                continue;
            condition = condition.empty() ? "(" + *part + ")" : "(" + condition + "&&(" + *part + "))";
        }
        slices[i] = condition;
    }
    for (size_t i = 0; i < AWork.Count(); ++i) {
        // Neither bound restricts anything. The choice of cases depends on the step and n alone,
        // so this holds for all elements together and the conditions stay all set or all empty.
        if (slices[i].empty())
            continue;
        AWork.Conditions[i] = conditional ? "((" + AWork.Conditions[i] + ")&&(" + slices[i] + "))" : slices[i];
    }
}

// The reduction over a pipeline's result; AText is written only on success. It nests like
// TryFoldReduce, but a conditional element hands the accumulator on unchanged when its condition
// fails.
bool PipelineWriteReduce(const TPipelineWork& AWork, const TPipelineEnd& AEnd, std::string& AText)
{
    const bool conditional = AWork.Conditional();
    const size_t n = AWork.Count();
    std::string accumulator = "(" + AEnd.Initial + ")";
    for (size_t step = 0; step < n; ++step) {
        const size_t i = AEnd.Name == "reduce" ? step : n - 1 - step;
        std::string body = AEnd.Reducer.Expression;
        if (!AEnd.Reducer.IndexName.empty())
            body = ReplaceIdentifier(body, AEnd.Reducer.IndexName, "(" + AWork.Position(i) + ")");
        body = ReplaceIdentifier(body, AEnd.Reducer.ElementName, "(" + AWork.Values[i] + ")");
        body = ReplaceIdentifier(body, AEnd.Reducer.AccumulatorName, "(" + accumulator + ")");
        accumulator = conditional ? "(((" + AWork.Conditions[i] + ")?(" + body + "):(" + accumulator + ")))"
                                  : "(" + body + ")";
        // A conditional step repeats the accumulator in both branches, so a callback using it once
        // already doubles the text per element. The check has to come before the next step.
        if (!FoldWithinCap(accumulator))
            return false;
    }
    AText = accumulator;
    return true;
}

bool PipelineWriteTerminal(const TPipelineWork& AWork, const TPipelineEnd& AEnd, std::string& AText)
{
    const bool conditional = AWork.Conditional();
    const size_t n = AWork.Count();
    const std::vector<std::string>& V = AWork.Values;
    const std::vector<std::string>& C = AWork.Conditions;
    std::string text;
    // The terminal text may grow past the cap long before it ends: stop early.
    const auto add = [&](const std::string& APiece) {
        text += APiece;
        return text.size() <= 4 * MaxFoldTextUnits;
    };
    const std::string& name = AEnd.Name;
    if (name == "length") {
        text = conditional ? SurvivorCountText(C, n) : FoldDecimal(n);
    } else if (name == "[]" || name == "at") {
        int64_t k = AEnd.Number;
        if (!conditional) {
            if (name == "at" && k < 0)
                k += static_cast<int64_t>(n);
            // Without conditions the position is known now, so the result is one element or
            // undefined.
            text = k >= 0 && static_cast<size_t>(k) < n ? "(" + V[static_cast<size_t>(k)] + ")" : "undefined";
        } else {
            // The wanted position among the survivors. at(-1) becomes the run-time survivor count
            // plus -1; a position that is not negative is written as a constant.
            const std::string target = name == "at" && k < 0
                ? "(" + SurvivorCountText(C, n) + "+(" + std::to_string(k) + "))"
                : std::to_string(k);
            // Picks the surviving element whose number of earlier survivors equals the target.
            // Each element leaves one bracket open for the closing run after undefined.
            for (size_t i = 0; i < n; ++i)
                if (!add("(((" + C[i] + ")&&(" + SurvivorCountText(C, i) + "===(" + target + ")))?" + V[i] + ":"))
                    return false;
            text += "undefined" + std::string(n, ')');
        }
    } else if (name == "join") {
        text = "(\"\"";
        for (size_t i = 0; i < n; ++i) {
            bool fits;
            if (!conditional)
                fits = add((i > 0 ? "+(" + AEnd.Separator + ")" : std::string()) + "+" + NullSafeStringText(V[i]));
            else
                fits = add("+((" + C[i] + ")?("
                    + (i > 0 ? "(" + AnySurvivorText(C, i) + "?" + AEnd.Separator + ":\"\")+" : std::string())
                    + NullSafeStringText(V[i]) + "):\"\")");
            if (!fits)
                return false;
        }
        text += ")";
    } else if (name == "includes") {
        text = "(false";
        // A filtered-out element must not match, so its condition is tested together with the
        // comparison.
        for (size_t i = 0; i < n; ++i)
            if (!add(conditional ? "||((" + C[i] + ")&&((" + V[i] + ")===(" + AEnd.Literal + ")))"
                                 : "||((" + V[i] + ")===(" + AEnd.Literal + "))"))
                return false;
        text += ")";
    } else if (name == "indexOf" || name == "lastIndexOf") {
        for (size_t step = 0; step < n; ++step) {
            const size_t i = name == "indexOf" ? step : n - 1 - step;
            // With conditions the answer is the number of earlier survivors and not i, because the
            // script sees the index in the filtered array.
            const bool fits = conditional
                ? add("(((" + C[i] + ")&&((" + V[i] + ")===(" + AEnd.Literal + ")))?" + SurvivorCountText(C, i) + ":")
                : add("(((" + V[i] + ")===(" + AEnd.Literal + "))?" + FoldDecimal(i) + ":");
            if (!fits)
                return false;
        }
        text += "-1" + std::string(n, ')');
    } else {
        // What is left is some, every, find or findIndex, as PipelineReadEnd accepts no other
        // name. The opening false or true doubles as the result for no elements.
        const TFoldValueCallback& callback = AEnd.Callback;
        if (name == "some")
            text = "(false";
        else if (name == "every")
            text = "(true";
        for (size_t i = 0; i < n; ++i) {
            std::string body = callback.Expression;
            if (!callback.IndexName.empty())
                body = ReplaceIdentifier(body, callback.IndexName, "(" + AWork.Position(i) + ")");
            body = ReplaceIdentifier(body, callback.ElementName, "(" + V[i] + ")");
            const std::string g = conditional ? "((" + C[i] + ")&&(" + body + "))" : "(" + body + ")";
            bool fits;
            if (name == "some")
                fits = add("||" + g);
            else if (name == "every")
                fits = add("&&" + (conditional ? "((!(" + C[i] + "))||(" + body + "))" : "(" + body + ")"));
            else if (name == "find")
                fits = add("((" + g + ")?(" + V[i] + "):");
            else
                fits = add("((" + g + ")?" + AWork.Position(i) + ":");
            if (!fits)
                return false;
        }
        if (name == "some" || name == "every")
            text += ")";
        else
            text += (name == "find" ? "undefined" : "-1") + std::string(n, ')');
    }
    // The exact check in UTF-16 units over the finished text; AText stays untouched if it fails.
    if (!FoldWithinCap(text))
        return false;
    AText = std::move(text);
    return true;
}

TPipelineWork PipelineStartWork(const TArrayFoldContext& AContext, TPipelineSourceKind AKind)
{
    TPipelineWork work;
    const size_t n = PipelineSourceCount(AContext, AKind);
    work.Values.reserve(n);
    for (size_t i = 0; i < n; ++i)
        work.Values.push_back(PipelineSourceElement(AContext, AKind, i));
    // One empty condition per value: the steps index both lists with the same number and test for
    // emptiness.
    work.Conditions.assign(n, std::string());
    return work;
}

}

// Folds a chain such as "items.filter(f).map(g).slice(0,2).join()" in one go: read the steps, read
// the end, apply the steps in order to the element texts, then write the end's expression. At most
// two transforms and two slices are taken.
bool TryFoldStaticPipeline(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    size_t& AAfter)
{
    AAfter = APosition;
    size_t at = 0;
    if (!TryMatchPipelineSource(AContext, APosition, AKind, at))
        return false;
    const std::string_view body = AContext.Body;
    std::vector<TStaticPipelineStep> steps;
    int transforms = 0, slices = 0;
    while (steps.size() < 4) {
        std::string name;
        size_t afterName = 0;
        if (!PipelineIdentifierAfterDot(body, at, name, afterName))
            break;
        std::string readName, arguments;
        size_t after = 0;
        if (name == "map" || name == "filter") {
            std::vector<std::string> parts;
            TFoldValueCallback callback;
            // A malformed call leaves the loop with the position still in front of it.
            // PipelineReadEnd then meets the name map or filter, accepts neither, and so refuses
            // the chain; the same goes for a slice.
            if (!ReadFoldMethodCall(body, at, name, readName, arguments, after) || !SplitTopLevelList(arguments, parts)
                || parts.size() != 1 || !TryParseValueCallback(parts[0], callback))
                break;
            if (transforms == 2)
                return false;
            ++transforms;
            TStaticPipelineStep step;
            step.Kind = spsTransform;
            step.TransformName = name;
            step.ValueName = callback.ElementName;
            step.IndexName = callback.IndexName;
            step.CallbackExpression = callback.Expression;
            steps.push_back(std::move(step));
        } else if (name == "slice") {
            if (!ReadFoldMethodCall(body, at, name, readName, arguments, after))
                break;
            TStaticPipelineStep step;
            step.Kind = spsSlice;
            // slice() without arguments is still recorded as a step, with its bounds left at their
            // defaults.
            if (!TrimScriptText(arguments).empty()) {
                std::vector<std::string> parts;
                if (!SplitTopLevelList(arguments, parts) || parts.empty() || parts.size() > 2
                    || !ParseFoldIntegerArgument(parts[0], step.SliceStart))
                    break;
                if (parts.size() == 2) {
                    if (!ParseFoldIntegerArgument(parts[1], step.SliceEnd))
                        break;
                    // Needed because an end of 0 is a real bound that keeps nothing, unlike a
                    // missing end.
                    step.SliceHasEnd = true;
                }
            }
            if (slices == 2)
                return false;
            ++slices;
            steps.push_back(std::move(step));
        } else {
            break;
        }
        // Moves on only after the step has been recorded, so on leaving the loop the position is
        // where the end of the chain must begin.
        at = after;
    }
    // Without a map or filter the chain belongs to the other folds, which read a search, predicate
    // or reduction directly behind the source.
    if (transforms == 0)
        return false;
    TPipelineEnd end;
    size_t after = 0;
    if (!PipelineReadEnd(body, at, true, end, after))
        return false;
    TPipelineWork work = PipelineStartWork(AContext, AKind);
    for (const TStaticPipelineStep& step : steps) {
        if (step.Kind == spsTransform)
            PipelineApplyTransform(work, step, false);
        else
            PipelineApplySlice(work, step);
    }
    std::string text;
    if (!(end.Kind == pekReduce ? PipelineWriteReduce(work, end, text) : PipelineWriteTerminal(work, end, text)))
        return false;
    *AContext.Output += text;
    AAfter = after;
    return true;
}

// One map or filter followed by a terminal, with no slice and no reduction. It shares the parsing,
// the work lists and the terminal writer with TryFoldStaticPipeline and differs in the text by the
// index written without parentheses.
bool TryFoldSingleTransform(const TArrayFoldContext& AContext, size_t APosition, TPipelineSourceKind AKind,
    std::string_view AMethod, size_t& AAfter)
{
    AAfter = APosition;
    size_t at = 0;
    if (!TryMatchPipelineSource(AContext, APosition, AKind, at) || (AMethod != "map" && AMethod != "filter"))
        return false;
    std::string readName, arguments;
    std::vector<std::string> parts;
    TFoldValueCallback callback;
    if (!ReadFoldMethodCall(AContext.Body, at, AMethod, readName, arguments, at) || !SplitTopLevelList(arguments, parts)
        || parts.size() != 1 || !TryParseValueCallback(parts[0], callback))
        return false;
    TPipelineEnd end;
    size_t after = 0;
    if (!PipelineReadEnd(AContext.Body, at, false, end, after))
        return false;
    TStaticPipelineStep step;
    step.TransformName = std::string(AMethod);
    step.ValueName = callback.ElementName;
    step.IndexName = callback.IndexName;
    step.CallbackExpression = callback.Expression;
    TPipelineWork work = PipelineStartWork(AContext, AKind);
    PipelineApplyTransform(work, step, true);
    std::string text;
    if (!PipelineWriteTerminal(work, end, text))
        return false;
    *AContext.Output += text;
    AAfter = after;
    return true;
}

namespace {

// roNoUse lets the scan copy the character and go on, roRewritten means that output was written
// and the position moved, and roFailed ends the whole rewrite because a use of the name has no
// replacement.
enum TRewriteOutcome : uint8_t { roNoUse, roRewritten, roFailed };

// A plain use of the binding name at APosition (see RewriteCollectionReferences).
TRewriteOutcome RewritePlainUse(const TArrayFoldContext& AContext, size_t APosition, size_t& AAfter)
{
    const std::string_view body = AContext.Body;
    const std::string_view name = AContext.BindingName;
    // A position that does not hold the whole name is no use of the binding; from here on every
    // path returns roRewritten or roFailed.
    if (!FoldWholeWordAt(body, APosition, name))
        return roNoUse;
    const std::vector<std::string>& elements = *AContext.Elements;
    const bool object = AContext.ObjectRest();
    std::string& out = *AContext.Output;
    size_t at = APosition + name.size();
    SkipScriptWhitespace(body, at);
    if (at >= body.size())
        return roFailed;
    // The value of the first key equal to AKey, or "undefined".
    const auto valueOf = [&](std::string_view AKey) -> std::string {
        for (size_t i = 1; i + 1 < elements.size(); i += 2)
            if (elements[i] == AKey)
                return "(" + elements[i + 1] + ")";
        return "undefined";
    };
    if (body[at] == '.') {
        ++at;
        SkipScriptWhitespace(body, at);
        if (object) {
            if (at >= body.size() || !IsScriptIdentifierStart(body[at]))
                return roFailed;
            const size_t start = at;
            while (at < body.size() && IsScriptIdentifierPart(body[at]))
                ++at;
            const std::string_view member = body.substr(start, at - start);
            if (member == "hasOwnProperty") {
                // An own key of this name would be called in place of the built-in method, so the
                // answer would no longer follow from the key list.
                for (size_t i = 1; i + 1 < elements.size(); i += 2)
                    if (elements[i] == "hasOwnProperty")
                        return roFailed;
                std::string key;
                if (!RestReadChar(body, at, '(') || !RestReadQuotedIdentifier(body, at, key) || !RestReadChar(body, at, ')'))
                    return roFailed;
                // A key that is found gives its value in parentheses, so the bare word can only
                // mean a missing key. A key whose value is the text undefined gives "(undefined)"
                // and still counts as present.
                out += valueOf(key) == "undefined" ? "false" : "true";
                AAfter = at;
                return roRewritten;
            }
            // A key that is not in the list reads as undefined, as a missing property does.
            out += valueOf(member);
            AAfter = at;
            return roRewritten;
        }
        if (FoldWordAt(body, at, "length")) {
            out += FoldDecimal(elements.size());
            AAfter = at + 6;
            return roRewritten;
        }
        if (FoldWordAt(body, at, "join")) {
            at += 4;
            SkipScriptWhitespace(body, at);
            size_t close = 0;
            if (!FindMatchingBracket(body, at, '(', ')', close))
                return roFailed;
            std::string separator;
            if (!ParseJoinSeparator(body.substr(at + 1, close - at - 1), separator))
                return roFailed;
            std::string text = "(\"\"";
            for (size_t i = 0; i < elements.size(); ++i)
                text += (i > 0 ? "+(" + separator + ")" : std::string()) + "+(" + elements[i] + ")";
            out += text + ")";
            AAfter = close + 1;
            return roRewritten;
        }
        if (FoldWordAt(body, at, "at")) {
            at += 2;
            int64_t index = 0;
            SkipScriptWhitespace(body, at);
            if (at >= body.size() || body[at] != '(')
                return roFailed;
            ++at;
            SkipScriptWhitespace(body, at);
            const size_t start = at;
            if (at < body.size() && (body[at] == '+' || body[at] == '-'))
                ++at;
            const size_t digits = at;
            while (at < body.size() && body[at] >= '0' && body[at] <= '9')
                ++at;
            if (at == digits)
                return roFailed;
            const char* first = body.data() + start + (body[start] == '+' ? 1 : 0);
            const auto [end, error] = std::from_chars(first, body.data() + at, index);
            if (error != std::errc() || end != body.data() + at)
                return roFailed;
            SkipScriptWhitespace(body, at);
            if (at >= body.size() || body[at] != ')')
                return roFailed;
            // With 4 elements, at(-1) becomes 3 and at(-5) becomes -1, which gives undefined
            // below.
            if (index < 0)
                index += static_cast<int64_t>(elements.size());
            out += index >= 0 && static_cast<size_t>(index) < elements.size()
                ? "(" + elements[static_cast<size_t>(index)] + ")"
                : "undefined";
            AAfter = at + 1;
            return roRewritten;
        }
        return roFailed;
    }
    if (body[at] == '[') {
        ++at;
        SkipScriptWhitespace(body, at);
        if (object) {
            std::string key;
            if (!RestReadQuotedIdentifier(body, at, key) || !RestReadChar(body, at, ']'))
                return roFailed;
            out += valueOf(key);
            AAfter = at;
            return roRewritten;
        }
        const size_t start = at;
        while (at < body.size() && body[at] >= '0' && body[at] <= '9')
            ++at;
        if (at == start)
            return roFailed;
        int32_t index = -1;
        const auto [end, error] = std::from_chars(body.data() + start, body.data() + at, index);
        // A number too large for 32 bits is far beyond any element, so it is treated as out of
        // range and folds to undefined instead of failing the rewrite.
        if (error != std::errc() || end != body.data() + at)
            index = -1;
        SkipScriptWhitespace(body, at);
        if (at >= body.size() || body[at] != ']')
            return roFailed;
        out += index >= 0 && static_cast<size_t>(index) < elements.size()
            ? "(" + elements[static_cast<size_t>(index)] + ")"
            : "undefined";
        AAfter = at + 1;
        return roRewritten;
    }
    // Any other use, such as passing the name to a function, assigning it or comparing it, needs
    // the collection as a whole.
    return roFailed;
}

// The folds in their fixed order at APosition.
bool RewriteTryFolds(const TArrayFoldContext& AContext, size_t APosition, size_t& AAfter)
{
    // Chains with steps come first so that they are consumed as a whole. Each attempt resets
    // AAfter and writes output only on success, so trying one after another needs no cleanup.
    // Methods are compared as whole words, so findIndex and find cannot be confused.
    for (const TPipelineSourceKind kind : { pskArray, pskKeys, pskValues })
        if (TryFoldStaticPipeline(AContext, APosition, kind, AAfter))
            return true;
    for (const TPipelineSourceKind kind : { pskArray, pskKeys, pskValues })
        for (const char* method : { "map", "filter" })
            if (TryFoldSingleTransform(AContext, APosition, kind, method, AAfter))
                return true;
    for (const char* method : { "includes", "indexOf", "lastIndexOf" })
        if (TryFoldLiteralSearch(AContext, APosition, method, AAfter))
            return true;
    for (const char* method : { "some", "every", "findIndex", "find" })
        if (TryFoldArrayPredicate(AContext, APosition, method, AAfter))
            return true;
    for (const TPipelineSourceKind kind : { pskArray, pskKeys, pskValues })
        for (const char* method : { "reduce", "reduceRight" })
            if (TryFoldReduce(AContext, APosition, kind, method, AAfter))
                return true;
    for (const TPipelineSourceKind kind : { pskKeys, pskValues })
        for (const char* method : { "some", "every", "findIndex", "find" })
            if (TryFoldRestPredicate(AContext, APosition, kind, method, AAfter))
                return true;
    return TryFoldObjectRestForm(AContext, APosition, AAfter);
}

}

// Rewrites every use of the binding in ABody or none: AResult is filled only when the whole body
// went through, and is empty whenever the result is false. A body without any use is copied and
// counts as success.
bool RewriteCollectionReferences(std::string_view ABody, std::string_view ABindingName,
    const std::vector<std::string>& AElements, bool AAllowObjectForms, std::string& AResult)
{
    AResult.clear();
    if (ABindingName.empty())
        return false;
    std::string out;
    out.reserve(ABody.size());
    TArrayFoldContext context;
    context.Body = ABody;
    context.BindingName = ABindingName;
    context.Elements = &AElements;
    context.AllowObjectForms = AAllowObjectForms;
    context.Output = &out;
    // The scan has to know where strings and comments are, since the binding's name within them is
    // plain text. A string or comment still open at the end of the body is simply copied.
    enum { normal, lineComment, blockComment, inString } state = normal;
    char quote = 0;
    size_t i = 0;
    while (i < ABody.size()) {
        const char c = ABody[i];
        switch (state) {
        case lineComment:
            out += c;
            ++i;
            if (c == '\n' || c == '\r')
                state = normal;
            continue;
        case blockComment:
            out += c;
            ++i;
            if (c == '*' && i < ABody.size() && ABody[i] == '/') {
                out += '/';
                ++i;
                state = normal;
            }
            continue;
        case inString:
            out += c;
            ++i;
            // The escaped character is copied together with its backslash, so an escaped quote
            // does not end the string.
            if (c == '\\' && i < ABody.size()) {
                out += ABody[i];
                ++i;
            } else if (c == quote) {
                state = normal;
            }
            continue;
        case normal:
            break;
        }
        if (c == '/' && i + 1 < ABody.size() && (ABody[i + 1] == '/' || ABody[i + 1] == '*')) {
            state = ABody[i + 1] == '/' ? lineComment : blockComment;
            out.append(ABody.substr(i, 2));
            i += 2;
            continue;
        }
        if (IsScriptQuote(c)) {
            state = inString;
            quote = c;
            out += c;
            ++i;
            continue;
        }
        size_t after = i;
        // The folds go before the plain use, which fails on a call such as items.map(...) that a
        // fold can replace. Demanding progress keeps the loop from staying at one position.
        if (RewriteTryFolds(context, i, after) && after > i) {
            i = after;
            continue;
        }
        const TRewriteOutcome plain = RewritePlainUse(context, i, after);
        // One use without a replacement spoils the whole result, so the text gathered so far is
        // dropped.
        if (plain == roFailed)
            return false;
        if (plain == roRewritten) {
            // The scan continues behind the use that was read; the replacement text has gone to
            // the output and is not scanned again.
            i = after;
            continue;
        }
        out += c;
        ++i;
    }
    AResult = std::move(out);
    return true;
}

}
