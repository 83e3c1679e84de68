// The local tables of a helper body under reduction: the substitution of recorded
// locals into an expression, the recorders of plain and collection declarators, the
// destructuring declarators, and the parameter list of a helper.

#include "HtmlViewer/Script/ArrayFolds.h"
#include "HtmlViewer/Script/HelperLowering.h"
#include "HtmlViewer/Script/ScriptBudget.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/RegEx.h"

#include <algorithm>
#include <charconv>

namespace HtmlViewer {

namespace {

// The dot also matches line breaks, so an initializer may span lines. The lazy group leaves
// trailing whitespace outside the captured value.
constexpr const char* LocalsNameValuePattern = R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(.+?)\s*$)re";
// The value is optional here, so the callers also look for "=" in the text to tell "a" from "a =
// 1".
constexpr const char* LocalsOptionalValuePattern = R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*=\s*(.+?))?\s*$)re";
constexpr const char* LocalsIdentifierPattern = R"re(^[A-Za-z_$][A-Za-z0-9_$]*$)re";
// No space is accepted between the dots and the name, so the callers can take the name as
// everything from the fourth character on.
constexpr const char* LocalsRestElementPattern = R"re(^\.\.\.[A-Za-z_$][A-Za-z0-9_$]*$)re";

bool LocalsIsIdentifier(std::string_view AText) { return CachedRegExIsMatchEx(AText, LocalsIdentifierPattern, 0); }

bool LocalsSameTextIgnoringCase(std::string_view A, std::string_view B) { return AsciiLower(A) == AsciiLower(B); }

// Substitution reports failure through this marker text instead of a flag, so its result has to be
// tested here before it is recorded.
bool LocalsIsMarker(std::string_view AText) { return LocalsSameTextIgnoringCase(AText, UnsupportedLocalReferenceMarker); }

bool LocalsTextFits(std::string_view AText, THelperExpansionState* AState)
{
    if (AState != nullptr)
        return AState->WithinCap(AText);
    // The byte length is tried first because UTF-8 text never has more UTF-16 units than bytes;
    // only a text longer than the limit in bytes needs the exact count.
    return AText.size() <= MaxLoweredTextUnits || Utf16UnitCount(AText) <= MaxLoweredTextUnits;
}

// True when AName occurs in AText as a whole identifier anywhere, strings included: a
// text without it has nothing to substitute.
bool LocalsMentions(std::string_view AText, std::string_view AName)
{
    // The search moves on by one character after a partial hit, so "cab ab" is passed over at
    // "cab" and still found to mention "ab".
    for (size_t at = AText.find(AName); at != std::string_view::npos; at = AText.find(AName, at + 1)) {
        const size_t end = at + AName.size();
        if ((at == 0 || !IsScriptIdentifierPart(AText[at - 1])) && (end >= AText.size() || !IsScriptIdentifierPart(AText[end])))
            return true;
    }
    return false;
}

// A pipeline is kept as two entries: the marker and the source text of a chain that has not been
// evaluated. Its entries are not elements.
bool LocalsIsPipeline(const std::vector<std::string>& AList)
{
    return AList.size() == 2 && AList[0] == StaticPipelineMarker;
}

// An object is kept as the marker followed by alternating keys and values, so its list has an odd
// length.
bool LocalsIsObject(const std::vector<std::string>& AList) { return !AList.empty() && AList[0] == ObjectRestMarker; }

// The name checks: not the event argument, not recorded before.
bool LocalsNameAllowed(const THelperDeclaration& AContext, std::string_view AName)
{
    if (LocalsSameTextIgnoringCase(AName, AContext.EventArgument))
        return false;
    // Every recorded name gets an entry in this table, whatever its kind, so finding one means
    // that the name is taken.
    return AContext.Locals->Mutable.find(std::string(AName)) == AContext.Locals->Mutable.end();
}

// Each local passes through here exactly once, whether scalar or collection. The order list
// decides the sequence in which SubstituteLocals replaces names, and the mutable entry is true for
// any keyword but const, which keeps the other recorders from copying from it.
void LocalsNoteRecorded(THelperDeclaration& AContext, const std::string& AName)
{
    AContext.Locals->Mutable[AName] = !AContext.Constant();
    AContext.Locals->Order.push_back(AName);
    AContext.RecordedNames.push_back(AName);
    ++AContext.BindingCount;
}

void LocalsRecordScalar(THelperDeclaration& AContext, const std::string& AName, std::string AValue)
{
    AContext.Locals->Scalars[AName] = std::move(AValue);
    LocalsNoteRecorded(AContext, AName);
}

void LocalsRecordCollection(THelperDeclaration& AContext, const std::string& AName, std::vector<std::string> AList)
{
    AContext.Locals->Collections[AName] = std::move(AList);
    LocalsNoteRecorded(AContext, AName);
}

// The name and initializer of "NAME = INITIALIZER".
bool LocalsSplitNameValue(std::string_view ADeclarator, std::string& AName, std::string& AInitializer)
{
    const TRegExMatch match = CachedRegExMatchEx(ADeclarator, LocalsNameValuePattern, 0);
    if (!match.Success)
        return false;
    AName = GroupText(match, 1);
    AInitializer = std::string(TrimScriptText(GroupText(match, 2)));
    // A successful split has a non-empty initializer, which lets the callers look at its first
    // character without a check.
    return !AInitializer.empty();
}

// A text beginning with AOpen whose matching close is its last character.
bool LocalsWholeBracketed(std::string_view AText, char AOpen, char AClose, std::string_view& AInner)
{
    if (AText.empty() || AText[0] != AOpen)
        return false;
    size_t close = 0;
    // The bracket opened first must close at the very end: "[a, b]" passes, while "[a][0]" closes
    // at index 2 and is refused. The inner text is a view into the argument, so it lives only as
    // long as that text.
    if (!FindMatchingBracket(AText, 0, AOpen, AClose, close) || close + 1 != AText.size())
        return false;
    AInner = AText.substr(1, close - 1);
    return true;
}

// The identifier characters at APosition.
std::string LocalsReadIdentifier(std::string_view AText, size_t& APosition)
{
    const size_t start = APosition;
    // Without an identifier at the position the result is empty and the position does not move.
    if (APosition >= AText.size() || !IsScriptIdentifierStart(AText[APosition]))
        return {};
    while (APosition < AText.size() && IsScriptIdentifierPart(AText[APosition]))
        ++APosition;
    return std::string(AText.substr(start, APosition - start));
}

// One ".NAME(...)" link of a chain: false when the link is not there (ALinkFound false)
// or is malformed or another method (ALinkFound true).
bool LocalsReadChainLink(std::string_view AText, size_t& APosition, std::string_view AMethod, bool& ALinkFound,
    std::string& AArguments)
{
    // The flag lets a caller tell the end of a chain, where it may stop, from a link it cannot
    // handle, where it must fail. On success the position is just behind the closing bracket,
    // ready for the next link.
    ALinkFound = false;
    SkipScriptWhitespace(AText, APosition);
    if (APosition >= AText.size() || AText[APosition] != '.')
        return false;
    ALinkFound = true;
    ++APosition;
    SkipScriptWhitespace(AText, APosition);
    // The method name must match exactly, letter case included.
    if (LocalsReadIdentifier(AText, APosition) != AMethod)
        return false;
    SkipScriptWhitespace(AText, APosition);
    size_t close = 0;
    if (APosition >= AText.size() || !FindMatchingBracket(AText, APosition, '(', ')', close))
        return false;
    AArguments = std::string(TrimScriptText(AText.substr(APosition + 1, close - APosition - 1)));
    APosition = close + 1;
    return true;
}

// The pipeline probe: the initializer's chain folds away when substituted.
bool LocalsPipelineFolds(std::string_view AInitializer, const THelperLocals& ALocals, THelperExpansionState* AState)
{
    // Asking for the length forces the whole chain to be worked out. If a map, filter or slice
    // call is left in the result, or the marker comes back, the chain could not be folded. The
    // probe text itself is thrown away.
    const std::string probe = SubstituteLocals(std::string(AInitializer) + ".length", ALocals, AState);
    return probe != UnsupportedLocalReferenceMarker
        && !CachedRegExIsMatchEx(probe, R"re((?s)\.\s*(?:map|filter|slice)\s*\()re", 0);
}

// Follows JavaScript's slice: a negative index counts from the end and both directions are
// clamped. With length 5, index 7 gives 5, index -2 gives 3 and index -9 gives 0, so the result
// lies between 0 and the length.
int64_t LocalsSliceIndex(int64_t AIndex, int64_t ALength)
{
    if (AIndex >= 0)
        return std::min(AIndex, ALength);
    if (AIndex > -ALength)
        return ALength + AIndex;
    return 0;
}

// The declarator split at its pattern: the pattern's inner text and the source.
bool LocalsSplitPattern(std::string_view ADeclarator, char AOpen, char AClose, std::string& AInner,
    std::string& ASource)
{
    // For "[a, b] = list" the inner text is "a, b" and the source is "list". Nothing but
    // whitespace may stand between the closing bracket and the "=".
    const std::string_view text = TrimScriptText(ADeclarator);
    size_t close = 0;
    if (text.empty() || text[0] != AOpen || !FindMatchingBracket(text, 0, AOpen, AClose, close))
        return false;
    AInner = std::string(text.substr(1, close - 1));
    const std::string_view rest = TrimScriptText(text.substr(close + 1));
    if (rest.empty() || rest[0] != '=')
        return false;
    ASource = std::string(TrimScriptText(rest.substr(1)));
    return !ASource.empty();
}

// On failure the marker text comes back as the value, so each caller checks for it before it
// stores the result.
std::string LocalsSubstituteOrMarker(std::string_view AText, THelperDeclaration& AContext)
{
    return SubstituteLocals(AText, *AContext.Locals, AContext.State);
}

} // namespace

bool THelperDeclaration::Constant() const { return LocalsSameTextIgnoringCase(Keyword, "const"); }

// Replaces collections first, in repeated passes, and then scalars in a single pass. Collections
// can need several passes because a pipeline is pasted as its unevaluated chain, which names
// another collection. Scalar values had earlier locals replaced when they were recorded, so one
// pass is enough for them. Any failure, from an unsupported use to an exhausted budget or a text
// over the cap, returns the marker.
std::string SubstituteLocals(std::string_view AText, const THelperLocals& ALocals, THelperExpansionState* AState)
{
    std::string result(AText);
    if (!LocalsTextFits(result, AState))
        return UnsupportedLocalReferenceMarker;
    const size_t count = ALocals.Collections.size();
    if (count > 0) {
        // A local called "Object" hides the built-in one, so the rewriter is then told not to
        // count on it.
        const bool objectShadowed = ALocals.Scalars.count("Object") > 0 || ALocals.Collections.count("Object") > 0;
        size_t pass = 0;
        bool changed = false;
        do {
            changed = false;
            ++pass;
            for (const std::string& name : ALocals.Order) {
                const auto found = ALocals.Collections.find(name);
                // Names the text does not mention are skipped before any work is drawn, so unused
                // locals cost no budget.
                if (found == ALocals.Collections.end() || !LocalsMentions(result, name))
                    continue;
                if (AState != nullptr && !AState->DrawWork(result.size()))
                    return UnsupportedLocalReferenceMarker;
                std::string next;
                if (LocalsIsPipeline(found->second)) {
                    // The chain is pasted without brackets so that the links behind the name
                    // continue it. If "evens" was recorded after "list" as "list.filter(...)", the
                    // first pass turns "evens.length" into "list.filter(...).length" and the
                    // second pass rewrites "list".
                    next = ReplaceIdentifier(result, name, found->second[1]);
                } else if (!RewriteCollectionReferences(
                               result, name, found->second, name != "Object" && !objectShadowed, next)) {
                    return UnsupportedLocalReferenceMarker;
                }
                if (!LocalsTextFits(next, AState))
                    return UnsupportedLocalReferenceMarker;
                if (next != result) {
                    changed = true;
                    result = std::move(next);
                }
            }
        } while (changed && pass <= count + 1);
        // The last permitted pass still changed something, so the text never settled and counts as
        // unsupported.
        if (changed)
            return UnsupportedLocalReferenceMarker;
    }
    for (const std::string& name : ALocals.Order) {
        const auto found = ALocals.Scalars.find(name);
        if (found == ALocals.Scalars.end() || !LocalsMentions(result, name))
            continue;
        if (AState != nullptr && !AState->DrawWork(result.size()))
            return UnsupportedLocalReferenceMarker;
        // The value is put in brackets so that it stays one operand: with a recorded as "1+2",
        // "a*3" becomes "(1+2)*3".
        result = ReplaceIdentifier(result, name, "(" + found->second + ")");
        if (!LocalsTextFits(result, AState))
            return UnsupportedLocalReferenceMarker;
    }
    return result;
}

bool RecordScalarDeclarator(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    const TRegExMatch match = CachedRegExMatchEx(ADeclarator, LocalsOptionalValuePattern, 0);
    if (!match.Success)
        return false;
    const std::string name = GroupText(match, 1);
    std::string value;
    // Without an initializer a let or var local starts as undefined, as in JavaScript, while a
    // const declarator is refused.
    if (ADeclarator.find('=') != std::string_view::npos) {
        value = std::string(TrimScriptText(GroupText(match, 2)));
    } else {
        if (AContext.Constant())
            return false;
        value = "undefined";
    }
    if (value.empty() || !LocalsNameAllowed(AContext, name))
        return false;
    // Earlier locals are replaced now, before this name is recorded, so the stored value no longer
    // refers to them and can be pasted as it is.
    value = LocalsSubstituteOrMarker(value, AContext);
    if (LocalsIsMarker(value))
        return false;
    LocalsRecordScalar(AContext, name, std::move(value));
    return true;
}

// Appends to the list without emptying it, so that a concat can add several literals in turn. An
// empty literal succeeds and adds nothing. A failure can leave some elements appended, so the
// caller has to drop the list.
bool CollectArrayLiteralElements(THelperDeclaration& AContext, std::string_view AText, std::vector<std::string>& AList)
{
    std::string_view inner;
    if (!LocalsWholeBracketed(TrimScriptText(AText), '[', ']', inner))
        return false;
    if (TrimScriptText(inner).empty())
        return true;
    std::vector<std::string> elements;
    if (!SplitTopLevelList(inner, elements))
        return false;
    for (const std::string& raw : elements) {
        const std::string_view element = TrimScriptText(raw);
        // An empty element is refused, so a literal with a hole in the middle is not recorded.
        if (element.empty())
            return false;
        // Only the name of a recorded constant list can be spread; its elements are copied in at
        // this position.
        if (element.substr(0, 3) == "...") {
            if (!AppendSpreadElements(AContext, TrimScriptText(element.substr(3)), AList))
                return false;
            continue;
        }
        std::string value = LocalsSubstituteOrMarker(element, AContext);
        // The count is checked before the element is added, so the list cannot grow past the
        // limit.
        if (LocalsIsMarker(value) || AList.size() >= MaxLocalCollectionElements)
            return false;
        AList.push_back(std::move(value));
    }
    return true;
}

// Copies the elements of a recorded list. It accepts constant lists only, because a name that can
// be assigned again may no longer hold the elements recorded for it.
bool AppendSpreadElements(THelperDeclaration& AContext, std::string_view AName, std::vector<std::string>& AList)
{
    if (!LocalsIsIdentifier(AName))
        return false;
    const std::string name(AName);
    const auto found = AContext.Locals->Collections.find(name);
    const auto mutability = AContext.Locals->Mutable.find(name);
    if (found == AContext.Locals->Collections.end() || mutability == AContext.Locals->Mutable.end()
        || mutability->second)
        return false;
    const std::vector<std::string>& source = found->second;
    // Objects and pipelines carry a marker and other text in their lists, which must not end up
    // among the elements.
    if (!source.empty() && (source[0] == ObjectRestMarker || source[0] == StaticPipelineMarker))
        return false;
    // The combined size is checked up front, so a source that does not fit adds nothing at all.
    if (source.size() + AList.size() > MaxLocalCollectionElements)
        return false;
    AList.insert(AList.end(), source.begin(), source.end());
    return true;
}

// Records a const declarator whose whole initializer is an array or object literal. The names are
// not available until the list is complete, since recording is the last step on both branches.
bool RecordLiteralConstant(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    std::string name, initializer;
    if (!AContext.Constant() || !LocalsSplitNameValue(ADeclarator, name, initializer))
        return false;
    if ((initializer[0] != '[' && initializer[0] != '{') || !LocalsNameAllowed(AContext, name))
        return false;
    const char open = initializer[0];
    const char close = open == '[' ? ']' : '}';
    std::string_view inner;
    // An initializer that merely begins with a literal, such as "[1, 2].length", is refused here.
    if (!LocalsWholeBracketed(initializer, open, close, inner))
        return false;
    std::vector<std::string> list;
    if (open == '[') {
        if (!CollectArrayLiteralElements(AContext, initializer, list))
            return false;
        LocalsRecordCollection(AContext, name, std::move(list));
        return true;
    }
    std::vector<std::string> items;
    // An empty object literal has no items to split and is recorded as the marker alone.
    if (!TrimScriptText(inner).empty() && !SplitTopLevelList(inner, items))
        return false;
    std::vector<std::pair<std::string, std::string>> properties;
    for (const std::string& item : items) {
        std::string key, value;
        const TRegExMatch match = CachedRegExMatchEx(item, R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*:\s*(.+?)\s*$)re", 0);
        if (match.Success) {
            key = GroupText(match, 1);
            value = std::string(TrimScriptText(GroupText(match, 2)));
        } else if (LocalsIsIdentifier(TrimScriptText(item))) {
            // The shorthand "{ a }" uses the name as key and as value; the substitution below then
            // replaces the value if "a" is a local. Quoted or computed keys, methods and spreads
            // match neither form and fail.
            key = value = std::string(TrimScriptText(item));
        } else {
            return false;
        }
        // In a literal, "__proto__: value" sets the prototype instead of adding a property, so the
        // key cannot be kept as an ordinary entry.
        if (key == "__proto__" || value.empty())
            return false;
        value = LocalsSubstituteOrMarker(value, AContext);
        if (LocalsIsMarker(value))
            return false;
        // A repeated key keeps its first place and takes the last value, as in JavaScript: "{a: 1,
        // b: 2, a: 3}" is kept as a with 3, then b with 2.
        const auto existing = std::find_if(
            properties.begin(), properties.end(), [&](const auto& AProperty) { return AProperty.first == key; });
        if (existing != properties.end())
            existing->second = std::move(value);
        else
            properties.emplace_back(std::move(key), std::move(value));
    }
    // The literal "{a: 1, b: 2}" becomes five entries: the marker, a, 1, b, 2. LowerObjectPattern
    // reads the pairs back from index 1.
    list.push_back(ObjectRestMarker);
    for (auto& [key, value] : properties) {
        list.push_back(key);
        list.push_back(std::move(value));
    }
    LocalsRecordCollection(AContext, name, std::move(list));
    return true;
}

// Works out "NAME = LIST.concat(...)" with one or two concat links at record time, so that the
// result is an ordinary list. The elements of the source list come first and each argument is
// appended in order.
bool RecordConcatConstant(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    std::string name, initializer;
    if (!AContext.Constant() || !LocalsSplitNameValue(ADeclarator, name, initializer)
        || !LocalsNameAllowed(AContext, name))
        return false;
    size_t at = 0;
    const std::string source = LocalsReadIdentifier(initializer, at);
    std::vector<std::string> list;
    // The source must be a constant plain list. Its elements are copied, so the source local stays
    // as it was.
    if (source.empty() || !AppendSpreadElements(AContext, source, list))
        return false;
    int32_t calls = 0;
    while (calls < 2) {
        bool linkFound = false;
        std::string arguments;
        if (!LocalsReadChainLink(initializer, at, "concat", linkFound, arguments)) {
            // A link that is present but is not a well-formed concat fails the declarator; if
            // there is no link, the chain has simply ended.
            if (linkFound)
                return false;
            break;
        }
        std::vector<std::string> parts;
        // A concat without arguments is accepted and adds nothing, so the result is then a copy of
        // the list so far.
        if (!arguments.empty() && !SplitTopLevelList(arguments, parts))
            return false;
        for (const std::string& raw : parts) {
            const std::string_view argument = TrimScriptText(raw);
            if (argument.empty())
                return false;
            // Array arguments are flattened by one level, as concat does: "[1, 2]" adds two
            // elements. A recorded collection adds its elements in the same way and fails if it is
            // an object, a pipeline or not constant.
            if (argument[0] == '[') {
                if (!CollectArrayLiteralElements(AContext, argument, list))
                    return false;
            } else if (LocalsIsIdentifier(argument) && AContext.Locals->Collections.count(std::string(argument)) > 0) {
                if (!AppendSpreadElements(AContext, argument, list))
                    return false;
            } else {
                std::string value = LocalsSubstituteOrMarker(argument, AContext);
                if (LocalsIsMarker(value) || list.size() >= MaxLocalCollectionElements)
                    return false;
                list.push_back(std::move(value));
            }
        }
        ++calls;
    }
    SkipScriptWhitespace(initializer, at);
    // At least one link is needed and nothing may follow the last one read. A third concat is left
    // unread by the loop and is refused here.
    if (calls == 0 || at != initializer.size())
        return false;
    LocalsRecordCollection(AContext, name, std::move(list));
    return true;
}

// Records a constant whose initializer is a map or filter chain on a recorded collection. The
// chain is not evaluated; its text is kept and pasted wherever the name is used, provided that a
// trial shows that it folds.
bool RecordPipelineConstant(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    std::string name, initializer;
    if (!AContext.Constant() || !LocalsSplitNameValue(ADeclarator, name, initializer)
        || !LocalsNameAllowed(AContext, name))
        return false;
    // A chain with neither map nor filter is not taken here; plain slices are the business of
    // RecordSliceConstant.
    if (!CachedRegExIsMatchEx(initializer, R"re((?s)\.\s*(?:map|filter)\s*\()re", 0))
        return false;
    const THelperLocals& locals = *AContext.Locals;
    const TRegExMatch objectForm = CachedRegExMatchEx(
        initializer, R"re((?is)^\s*Object\s*\.\s*(?:keys|values)\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\)\s*\.)re", 0);
    if (objectForm.Success) {
        // The form with Object.keys or Object.values relies on the built-in Object, so a local of
        // that name rules it out. The argument must be a recorded collection.
        if (locals.Scalars.count("Object") > 0 || locals.Collections.count("Object") > 0
            || locals.Collections.count(GroupText(objectForm, 1)) == 0)
            return false;
    } else {
        const TRegExMatch plain
            = CachedRegExMatchEx(initializer, R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.)re", 0);
        // Otherwise the chain has to start with the name of a recorded collection, since nothing
        // else has elements that are known here.
        if (!plain.Success || locals.Collections.count(GroupText(plain, 1)) == 0)
            return false;
    }
    // The trial comes before the recording, so a chain that cannot be folded does not become a
    // local that would fail at each use.
    if (!LocalsPipelineFolds(initializer, locals, AContext.State))
        return false;
    // The initializer is stored without substitution, and SubstituteLocals resolves the names in
    // it when it pastes the chain.
    LocalsRecordCollection(AContext, name, { StaticPipelineMarker, initializer });
    return true;
}

// Records "NAME = LIST.slice(...)" with one or two slice links. A plain list is cut at once and
// stored as a new list, while a slice of a pipeline stays a pipeline.
bool RecordSliceConstant(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    std::string name, initializer;
    if (!AContext.Constant() || !LocalsSplitNameValue(ADeclarator, name, initializer)
        || !LocalsNameAllowed(AContext, name))
        return false;
    size_t at = 0;
    const std::string source = LocalsReadIdentifier(initializer, at);
    const auto found = AContext.Locals->Collections.find(source);
    const auto mutability = AContext.Locals->Mutable.find(source);
    // An object has no elements to slice and is refused, but a pipeline is accepted and handled
    // apart below.
    if (source.empty() || found == AContext.Locals->Collections.end() || mutability == AContext.Locals->Mutable.end()
        || mutability->second || LocalsIsObject(found->second))
        return false;
    struct TLocalsSlice {
        int64_t Start = 0;
        // Tells a missing end, which means the length of the list, from an explicit end of 0.
        bool HasEnd = false;
        int64_t End = 0;
    };
    std::vector<TLocalsSlice> slices;
    // The links are all read before any is applied, because a pipeline source needs only to know
    // that they are well formed. A third link stays unread and fails the end check below.
    while (slices.size() < 2) {
        bool linkFound = false;
        std::string arguments;
        if (!LocalsReadChainLink(initializer, at, "slice", linkFound, arguments)) {
            if (linkFound)
                return false;
            break;
        }
        TLocalsSlice slice;
        if (!arguments.empty()) {
            std::vector<std::string> parts;
            if (!SplitTopLevelList(arguments, parts) || parts.size() > 2)
                return false;
            // The bounds must be integers that can be read from the text; an expression that
            // depends on run-time values fails.
            if (!ParseFoldIntegerArgument(TrimScriptText(parts[0]), slice.Start))
                return false;
            if (parts.size() == 2) {
                slice.HasEnd = true;
                if (!ParseFoldIntegerArgument(TrimScriptText(parts[1]), slice.End))
                    return false;
            }
        }
        slices.push_back(slice);
    }
    SkipScriptWhitespace(initializer, at);
    if (slices.empty() || at != initializer.size())
        return false;
    if (LocalsIsPipeline(found->second)) {
        // The elements of a pipeline are not known yet, so the slice is stored as part of the
        // chain once the trial shows that it folds.
        if (!LocalsPipelineFolds(initializer, *AContext.Locals, AContext.State))
            return false;
        LocalsRecordCollection(AContext, name, { StaticPipelineMarker, initializer });
        return true;
    }
    std::vector<std::string> elements = found->second;
    // Each link works on the result of the one before. Five elements under "slice(1).slice(0, -1)"
    // become the last four, and then, with length 4 and end 3, the middle three.
    for (const TLocalsSlice& slice : slices) {
        const int64_t length = static_cast<int64_t>(elements.size());
        const int64_t start = LocalsSliceIndex(slice.Start, length);
        int64_t end = slice.HasEnd ? LocalsSliceIndex(slice.End, length) : length;
        // An end before the start gives an empty list, as "slice(3, 1)" does in JavaScript;
        // without this the iterator range below would run backwards.
        end = std::max(end, start);
        elements = std::vector<std::string>(elements.begin() + start, elements.begin() + end);
    }
    LocalsRecordCollection(AContext, name, std::move(elements));
    return true;
}

// Records a second constant name for a recorded constant collection. The list is copied with its
// marker, so an alias of an object or a pipeline is again an object or a pipeline.
bool RecordAliasConstant(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    if (!AContext.Constant())
        return false;
    const TRegExMatch match = CachedRegExMatchEx(
        ADeclarator, R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*$)re", 0);
    if (!match.Success)
        return false;
    const std::string name = GroupText(match, 1);
    const std::string source = GroupText(match, 2);
    if (!LocalsNameAllowed(AContext, name))
        return false;
    const auto found = AContext.Locals->Collections.find(source);
    const auto mutability = AContext.Locals->Mutable.find(source);
    if (found == AContext.Locals->Collections.end() || mutability == AContext.Locals->Mutable.end()
        || mutability->second)
        return false;
    // The copy is taken before recording, which inserts into the same table that the iterator
    // points into.
    std::vector<std::string> copy = found->second;
    LocalsRecordCollection(AContext, name, std::move(copy));
    return true;
}

// Turns "[a, b = 1, ...r] = SOURCE" into one local for each name. The source is either an array
// literal or a recorded constant list or pipeline. Names are recorded as they are met, so a
// failure further on leaves the earlier ones in the tables and in the list of recorded names.
bool LowerArrayPattern(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    std::string pattern, source;
    if (!LocalsSplitPattern(ADeclarator, '[', ']', pattern, source))
        return false;
    std::vector<std::string> items;
    bool literal = false;
    bool pipeline = false;
    std::string_view sourceInner;
    if (LocalsWholeBracketed(source, '[', ']', sourceInner)) {
        literal = true;
        if (!SplitTopLevelList(sourceInner, items))
            return false;
    } else {
        const auto found = AContext.Locals->Collections.find(source);
        const auto mutability = AContext.Locals->Mutable.find(source);
        if (!LocalsIsIdentifier(source) || found == AContext.Locals->Collections.end()
            || mutability == AContext.Locals->Mutable.end() || mutability->second || LocalsIsObject(found->second))
            return false;
        pipeline = LocalsIsPipeline(found->second);
        // For a pipeline these are the marker and the chain, not elements, so the code below reads
        // such a source by name and index instead.
        items = found->second;
    }
    std::vector<std::string> elements;
    if (!SplitTopLevelList(pattern, elements))
        return false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::string_view element = TrimScriptText(elements[i]);
        // A hole takes no name but still counts as a position: in "[, b]" the name b reads index
        // 1.
        if (element.empty())
            continue;
        if (element.substr(0, 3) == "...") {
            // The rest element must be the last one, since it takes everything from its position
            // on.
            if (i + 1 != elements.size() || !CachedRegExIsMatchEx(element, LocalsRestElementPattern, 0))
                return false;
            const std::string name(element.substr(3));
            if (!LocalsNameAllowed(AContext, name))
                return false;
            std::vector<std::string> rest;
            if (pipeline) {
                // The rest of a pipeline is again a pipeline: "[a, ...r]" on "evens" records r as
                // "evens.slice(1)".
                rest = { StaticPipelineMarker, source + ".slice(" + std::to_string(i) + ")" };
            } else {
                // If the source has no more items than the names before it, the loop does not run
                // and the rest is an empty list. A hole in a literal source becomes undefined.
                for (size_t k = i; k < items.size(); ++k) {
                    std::string_view item = TrimScriptText(items[k]);
                    std::string value = LocalsSubstituteOrMarker(item.empty() ? "undefined" : item, AContext);
                    if (LocalsIsMarker(value))
                        return false;
                    rest.push_back(std::move(value));
                }
            }
            LocalsRecordCollection(AContext, name, std::move(rest));
            continue;
        }
        const TRegExMatch match = CachedRegExMatchEx(element, LocalsOptionalValuePattern, 0);
        if (!match.Success)
            return false;
        const std::string name = GroupText(match, 1);
        const bool hasDefault = element.find('=') != std::string_view::npos;
        const std::string fallback = hasDefault ? std::string(TrimScriptText(GroupText(match, 2))) : std::string();
        if (hasDefault && fallback.empty())
            return false;
        std::string value;
        if (!literal)
            value = source + "[" + std::to_string(i) + "]";
        else if (i < items.size())
            value = std::string(TrimScriptText(items[i]));
        else
            value = "undefined";
        // A hole in the literal leaves an empty text, which reads as undefined and so selects a
        // default if there is one.
        if (value.empty())
            value = "undefined";
        if (hasDefault && !literal)
            value = "(((" + value + ")===undefined)?(" + fallback + "):(" + value + "))";
        else if (hasDefault && LocalsSameTextIgnoringCase(value, "undefined"))
            value = fallback;
        if (!LocalsNameAllowed(AContext, name))
            return false;
        // The names to the left are already recorded at this point, so a default may use them: in
        // "[a, b = a]" the default of b becomes the value of a.
        value = LocalsSubstituteOrMarker(value, AContext);
        if (LocalsIsMarker(value) || Utf16UnitCount(value) > MaxLoweredTextUnits)
            return false;
        LocalsRecordScalar(AContext, name, std::move(value));
    }
    return true;
}

// Turns "{a, b: c = 1, ...r} = SOURCE" into one local for each name. The source's properties are
// first gathered as pairs, and each name then takes its pair out, which leaves the remainder for
// the rest element. As with array patterns, a failure part way leaves the names recorded so far.
bool LowerObjectPattern(THelperDeclaration& AContext, std::string_view ADeclarator)
{
    std::string pattern, source;
    if (!LocalsSplitPattern(ADeclarator, '{', '}', pattern, source))
        return false;
    std::vector<std::string> items;
    if (!SplitTopLevelList(pattern, items))
        return false;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string_view sourceInner;
    if (LocalsWholeBracketed(source, '{', '}', sourceInner)) {
        std::vector<std::string> parts;
        if (!SplitTopLevelList(sourceInner, parts))
            return false;
        for (const std::string& part : parts) {
            std::string key, value;
            const TRegExMatch match
                = CachedRegExMatchEx(part, R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*:\s*(.+?)\s*$)re", 0);
            if (match.Success) {
                key = GroupText(match, 1);
                value = std::string(TrimScriptText(GroupText(match, 2)));
            } else if (LocalsIsIdentifier(TrimScriptText(part))) {
                key = value = std::string(TrimScriptText(part));
            } else {
                return false;
            }
            if (value.empty())
                return false;
            // A later value for the same key replaces the earlier one in place, the same rule as
            // in RecordLiteralConstant.
            const auto existing = std::find_if(
                properties.begin(), properties.end(), [&](const auto& AProperty) { return AProperty.first == key; });
            if (existing != properties.end())
                existing->second = std::move(value);
            else
                properties.emplace_back(std::move(key), std::move(value));
        }
    } else {
        const auto found = AContext.Locals->Collections.find(source);
        const auto mutability = AContext.Locals->Mutable.find(source);
        if (!LocalsIsIdentifier(source) || found == AContext.Locals->Collections.end()
            || mutability == AContext.Locals->Mutable.end() || mutability->second || !LocalsIsObject(found->second)
            || found->second.size() % 2 == 0)
            return false;
        // Index 0 holds the marker, so keys stand at odd indexes with their values right behind
        // them.
        for (size_t k = 1; k + 1 < found->second.size(); k += 2)
            properties.emplace_back(found->second[k], found->second[k + 1]);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string_view item = TrimScriptText(items[i]);
        if (item.substr(0, 3) == "...") {
            if (i + 1 != items.size() || !CachedRegExIsMatchEx(item, LocalsRestElementPattern, 0))
                return false;
            const std::string name(item.substr(3));
            if (!LocalsNameAllowed(AContext, name))
                return false;
            std::vector<std::string> rest { ObjectRestMarker };
            // Only the pairs that no earlier name has taken are left here. For "{a, ...r}" on "{a:
            // 1, b: 2}" the rest is recorded as the marker, b, 2.
            for (const auto& [key, value] : properties) {
                std::string substituted = LocalsSubstituteOrMarker(value, AContext);
                if (LocalsIsMarker(substituted))
                    return false;
                rest.push_back(key);
                rest.push_back(std::move(substituted));
            }
            LocalsRecordCollection(AContext, name, std::move(rest));
            continue;
        }
        std::string key, name, fallback;
        // The renaming form "key: name = default" is tried first; without a colon the key and the
        // local share one name.
        TRegExMatch match = CachedRegExMatchEx(item,
            R"re((?is)^\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*:\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*=\s*(.+?))?\s*$)re", 0);
        if (match.Success) {
            key = GroupText(match, 1);
            name = GroupText(match, 2);
            fallback = GroupText(match, 3);
        } else {
            match = CachedRegExMatchEx(item, LocalsOptionalValuePattern, 0);
            if (!match.Success)
                return false;
            key = name = GroupText(match, 1);
            fallback = GroupText(match, 2);
        }
        const bool hasDefault = item.find('=') != std::string_view::npos;
        fallback = std::string(TrimScriptText(fallback));
        if (hasDefault && fallback.empty())
            return false;
        // A key that the source does not have reads as undefined, which then selects the default
        // if one is given.
        std::string value = "undefined";
        const auto property = std::find_if(
            properties.begin(), properties.end(), [&](const auto& AProperty) { return AProperty.first == key; });
        if (property != properties.end()) {
            value = property->second;
            // Taking the pair out is what keeps a named property from showing up again in the rest
            // object.
            properties.erase(property);
        }
        // The default is chosen from the text alone: it replaces a value that is missing or
        // written as "undefined", and any other value is kept without a run-time test.
        if (hasDefault && LocalsSameTextIgnoringCase(value, "undefined"))
            value = fallback;
        if (!LocalsNameAllowed(AContext, name))
            return false;
        value = LocalsSubstituteOrMarker(value, AContext);
        if (LocalsIsMarker(value))
            return false;
        LocalsRecordScalar(AContext, name, std::move(value));
    }
    return true;
}

// Splits a parameter list into names and defaults of equal length, where an empty default means
// that there is none. The rest index stays -1 without a rest parameter. A blank list succeeds with
// no names, so a caller that needs the event parameter has to check for that itself.
bool ParseHelperParameters(std::string_view AText, std::vector<std::string>& ANames,
    std::vector<std::string>& ADefaults, int32_t& ARestIndex)
{
    ANames.clear();
    ADefaults.clear();
    ARestIndex = -1;
    if (TrimScriptText(AText).empty())
        return true;
    std::vector<std::string> items;
    if (!SplitTopLevelList(AText, items))
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        const TRegExMatch match
            = CachedRegExMatchEx(item, R"re(^\s*(\.\.\.)?\s*([A-Za-z_$][A-Za-z0-9_$]*)(?:\s*=\s*(.+))?\s*$)re", 0);
        if (!match.Success)
            return false;
        const std::string name = GroupText(match, 2);
        const std::string fallback(TrimScriptText(GroupText(match, 3)));
        const bool hasDefault = item.find('=') != std::string::npos;
        // Parameters are bound by replacing their names in the body, so two with the same name
        // could not be told apart.
        if (std::find(ANames.begin(), ANames.end(), name) != ANames.end())
            return false;
        if (hasDefault && fallback.empty())
            return false;
        if (!GroupText(match, 1).empty()) {
            // The first place belongs to the event and cannot be a rest parameter. A rest
            // parameter must also come last and cannot have a default, as in JavaScript.
            if (i == 0 || i + 1 != items.size() || hasDefault)
                return false;
            ARestIndex = static_cast<int32_t>(i);
        }
        ANames.push_back(name);
        ADefaults.push_back(fallback);
    }
    return true;
}

}
