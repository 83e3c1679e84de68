/*
 * Keeps the bindings of a running script as a stack of name maps and fills it by scanning script
 * text ahead of execution. The bottom map is the function scope, and blocks push and pop maps
 * above it. HoistListenerDeclarations checks a whole body and predeclares its top level, while
 * PredeclareBlockLexicals does the same for the let and const names of one block. This must come
 * before DeclareBinding, which refuses a let or const that was not predeclared. Reads and writes
 * then search from the innermost map outwards, and a touch of an uninitialised binding is recorded
 * in one shared flag.
 */
#include "HtmlViewer/Script/ScriptScopes.h"

#include "HtmlViewer/Script/ScriptScanning.h"

#include <unordered_set>

namespace HtmlViewer {

namespace {

// Used to match keywords in any letter case, so "LET" counts as "let". Binding names are not
// passed through it and stay case sensitive.
std::string ScopesLowerAscii(std::string_view AText)
{
    std::string out(AText);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The first non-whitespace byte before APosition, or 0.
char ScopesCharBefore(std::string_view AText, size_t APosition)
{
    while (APosition > 0 && IsScriptWhitespace(AText[APosition - 1]))
        --APosition;
    return APosition > 0 ? AText[APosition - 1] : 0;
}

size_t ScopesIdentifierEnd(std::string_view AText, size_t AStart)
{
    size_t end = AStart;
    while (end < AText.size() && IsScriptIdentifierPart(AText[end]))
        ++end;
    return end;
}

// Skips the string that opens at APosition; false when it does not close.
bool ScopesSkipString(std::string_view AText, size_t& APosition)
{
    // APosition must stand on the opening quote, because that byte decides which quote closes the
    // string: in 'a"b' the double quote is plain content.
    const char quote = AText[APosition];
    for (size_t i = APosition + 1; i < AText.size(); ++i) {
        // The byte after a backslash is skipped, so an escaped quote does not close the string. A
        // backslash as the last byte runs off the end and counts as unclosed.
        if (AText[i] == '\\') {
            ++i;
        } else if (AText[i] == quote) {
            APosition = i + 1;
            return true;
        }
    }
    APosition = AText.size();
    return false;
}

// The names met in one brace level during the scan. VarSeen also holds each var declared in blocks
// nested inside this level, so that a later let or const here can clash with it. The vectors keep
// source order, which the hash containers do not.
struct TScanScope {
    std::unordered_map<std::string, TSimpleEventBindingKind> Lexical;
    std::vector<std::string> LexicalOrder;
    std::unordered_set<std::string> VarSeen;
    std::vector<std::string> VarOrder;
};

} // namespace

// The function scope exists from the start and LeaveBlock keeps it, so front() and back() are
// valid at any time.
TSimpleEventEnvironment::TSimpleEventEnvironment() { FScopes.emplace_back(); }

void TSimpleEventEnvironment::EnterBlock() { FScopes.emplace_back(); }

void TSimpleEventEnvironment::LeaveBlock()
{
    if (FScopes.size() > 1)
        FScopes.pop_back();
}

TSimpleEventBinding* TSimpleEventEnvironment::FindBinding(const std::string& AName)
{
    // Innermost first, so an inner name hides an outer one even while the inner one is still
    // uninitialised. The pointer leads into the scope's map and must not be kept past the
    // LeaveBlock that drops it.
    for (auto scope = FScopes.rbegin(); scope != FScopes.rend(); ++scope) {
        const auto found = scope->find(AName);
        if (found != scope->end())
            return &found->second;
    }
    return nullptr;
}

bool TSimpleEventEnvironment::PredeclareBinding(const std::string& AName, TSimpleEventBindingKind AKind)
{
    TScope& target = AKind == sebkVar ? FScopes.front() : FScopes.back();
    const auto found = target.find(AName);
    // A repeated var succeeds and keeps the value already stored. A name shared with a let or
    // const in the same map fails.
    if (found != target.end())
        return found->second.Kind == sebkVar && AKind == sebkVar;
    TSimpleEventBinding binding;
    binding.Kind = AKind;
    // A var can be read as undefined before its declaration runs, while a let or const stays
    // unreadable until DeclareBinding.
    binding.Initialized = AKind == sebkVar;
    target.emplace(AName, std::move(binding));
    return true;
}

bool TSimpleEventEnvironment::DeclareBinding(
    const std::string& AName, const TSimpleEventValue& AValue, TSimpleEventBindingKind AKind, bool AHasInitializer)
{
    if (AKind == sebkConst && !AHasInitializer)
        return false;
    // The binding must already wait, uninitialised and of the same kind, in the innermost scope.
    // Running one let twice in the same scope therefore fails, and each pass through a block needs
    // a fresh, predeclared scope. AValue is stored even without an initializer.
    if (AKind != sebkVar) {
        const auto found = FScopes.back().find(AName);
        if (found == FScopes.back().end() || found->second.Kind != AKind || found->second.Initialized)
            return false;
        found->second.Value = AValue;
        found->second.Initialized = true;
        return true;
    }
    TScope& function = FScopes.front();
    auto found = function.find(AName);
    if (found == function.end()) {
        PredeclareBinding(AName, sebkVar);
        found = function.find(AName);
    }
    if (found->second.Kind != sebkVar)
        return false;
    // "var x;" after "x = 5" leaves the 5 in place.
    if (AHasInitializer)
        found->second.Value = AValue;
    found->second.Initialized = true;
    return true;
}

bool TSimpleEventEnvironment::TryGetValue(const std::string& AName, TSimpleEventValue& AValue)
{
    // The result is reset first, so a failed read leaves undefined in AValue. False covers both an
    // unknown name and an uninitialised one, and only the latter sets the flag.
    AValue = TSimpleEventValue();
    TSimpleEventBinding* binding = FindBinding(AName);
    if (!binding)
        return false;
    if (!binding->Initialized) {
        FUninitializedAccess = true;
        return false;
    }
    AValue = binding->Value;
    return true;
}

bool TSimpleEventEnvironment::Assign(const std::string& AName, const TSimpleEventValue& AValue, bool ACreateIfMissing)
{
    TSimpleEventBinding* binding = FindBinding(AName);
    if (!binding) {
        if (!ACreateIfMissing)
            return false;
        TSimpleEventBinding created;
        created.Kind = sebkVar;
        created.Initialized = true;
        created.Value = AValue;
        // The name goes into the function scope, so it outlives the block that assigned it.
        FScopes.front().emplace(AName, std::move(created));
        return true;
    }
    // Tested before the const rule, so assigning to a const ahead of its declaration sets the
    // flag, while assigning to an initialised one only returns false.
    if (!binding->Initialized) {
        FUninitializedAccess = true;
        return false;
    }
    if (binding->Kind == sebkConst)
        return false;
    binding->Value = AValue;
    return true;
}

bool TSimpleEventEnvironment::MutateValue(const std::string& AName, const TSimpleEventValue& AValue)
{
    TSimpleEventBinding* binding = FindBinding(AName);
    if (!binding)
        return false;
    if (!binding->Initialized) {
        FUninitializedAccess = true;
        return false;
    }
    // There is no const test here, since const protects the binding and not the content of its
    // composite.
    binding->Value = AValue;
    return true;
}

bool IsForHeadKeyword(std::string_view AText, size_t APosition)
{
    // Walks backwards from the keyword over whitespace, "(", whitespace and a word. For "for (let
    // i" with APosition 5 it passes the "(" at 4 and reads the word at 0 to 3. The clamp covers a
    // position past the end.
    size_t p = std::min(APosition, AText.size());
    while (p > 0 && IsScriptWhitespace(AText[p - 1]))
        --p;
    if (p == 0 || AText[p - 1] != '(')
        return false;
    --p;
    while (p > 0 && IsScriptWhitespace(AText[p - 1]))
        --p;
    const size_t wordEnd = p;
    while (p > 0 && IsScriptIdentifierPart(AText[p - 1]))
        --p;
    return ScopesLowerAscii(AText.substr(p, wordEnd - p)) == "for";
}

// Nothing is predeclared until the whole text has passed the scan, so an early error leaves
// AEnvironment unchanged.
bool HoistListenerDeclarations(std::string_view ABody, TSimpleEventEnvironment* AEnvironment)
{
    if (!AEnvironment)
        return false;
    std::vector<TScanScope> scopes(1);
    size_t i = 0;
    while (i < ABody.size()) {
        const char c = ABody[i];
        // Strings go first, so braces and keywords inside them are not counted.
        if (IsScriptQuote(c)) {
            if (!ScopesSkipString(ABody, i))
                return false;
            continue;
        }
        if (c == '{') {
            scopes.emplace_back();
            ++i;
            continue;
        }
        if (c == '}') {
            if (scopes.size() == 1)
                return false;
            scopes.pop_back();
            ++i;
            continue;
        }
        if (!IsScriptIdentifierStart(c)) {
            ++i;
            continue;
        }
        const size_t wordEnd = ScopesIdentifierEnd(ABody, i);
        const std::string keyword = ScopesLowerAscii(ABody.substr(i, wordEnd - i));
        const bool isVar = keyword == "var";
        const bool isLexical = keyword == "let" || keyword == "const";
        // The whole word is skipped, so the end of "outlet" is not taken for a let.
        if (!isVar && !isLexical) {
            i = wordEnd;
            continue;
        }
        size_t nameStart = wordEnd;
        SkipScriptWhitespace(ABody, nameStart);
        // Passes over a property such as "a.let", a let or const in a for head, and a keyword with
        // no name after it. A var in a for head carries on and is hoisted.
        if (ScopesCharBefore(ABody, i) == '.' || (isLexical && IsForHeadKeyword(ABody, i))
            || nameStart >= ABody.size() || !IsScriptIdentifierStart(ABody[nameStart])) {
            i = wordEnd;
            continue;
        }
        const size_t nameEnd = ScopesIdentifierEnd(ABody, nameStart);
        const std::string name(ABody.substr(nameStart, nameEnd - nameStart));
        i = nameEnd;
        if (isVar) {
            // A var passes through each open block, so it clashes with a lexical name in any of
            // them and is noted in all of them. In "{ var x; } let x;" the top level already holds
            // x when the let arrives, and the scan fails.
            for (auto& scope : scopes) {
                if (scope.Lexical.count(name))
                    return false;
                if (scope.VarSeen.insert(name).second)
                    scope.VarOrder.push_back(name);
            }
            continue;
        }
        const TSimpleEventBindingKind kind = keyword == "let" ? sebkLet : sebkConst;
        if (kind == sebkConst) {
            size_t after = nameEnd;
            SkipScriptWhitespace(ABody, after);
            if (after >= ABody.size() || ABody[after] != '=')
                return false;
        }
        TScanScope& innermost = scopes.back();
        if (innermost.Lexical.count(name) || innermost.VarSeen.count(name))
            return false;
        innermost.Lexical.emplace(name, kind);
        innermost.LexicalOrder.push_back(name);
    }
    if (scopes.size() != 1)
        return false;
    // Only the top level is handed over. It holds each var of the body, while nested let and const
    // names were just checked here and wait for PredeclareBlockLexicals.
    const TScanScope& top = scopes.front();
    for (const auto& name : top.LexicalOrder)
        if (!AEnvironment->PredeclareBinding(name, top.Lexical.at(name)))
            return false;
    for (const auto& name : top.VarOrder)
        if (!AEnvironment->PredeclareBinding(name, sebkVar))
            return false;
    return true;
}

// Call it after EnterBlock, since the names go into the innermost scope, and pass the text without
// the block's own braces, or depth would hide its names. Names added before a failure stay.
bool PredeclareBlockLexicals(std::string_view ABlockText, TSimpleEventEnvironment* AEnvironment)
{
    if (!AEnvironment)
        return false;
    int64_t depth = 0;
    size_t i = 0;
    while (i < ABlockText.size()) {
        const char c = ABlockText[i];
        if (IsScriptQuote(c)) {
            if (!ScopesSkipString(ABlockText, i))
                return false;
            continue;
        }
        if (c == '{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == '}') {
            if (--depth < 0)
                return false;
            ++i;
            continue;
        }
        if (!IsScriptIdentifierStart(c)) {
            ++i;
            continue;
        }
        const size_t wordEnd = ScopesIdentifierEnd(ABlockText, i);
        // Names in deeper braces belong to those blocks and are left alone.
        if (depth != 0) {
            i = wordEnd;
            continue;
        }
        const std::string keyword = ScopesLowerAscii(ABlockText.substr(i, wordEnd - i));
        size_t nameStart = wordEnd;
        SkipScriptWhitespace(ABlockText, nameStart);
        if ((keyword == "let" || keyword == "const") && ScopesCharBefore(ABlockText, i) != '.'
            && !IsForHeadKeyword(ABlockText, i) && nameStart < ABlockText.size()
            && IsScriptIdentifierStart(ABlockText[nameStart])) {
            const size_t nameEnd = ScopesIdentifierEnd(ABlockText, nameStart);
            if (!AEnvironment->PredeclareBinding(
                    std::string(ABlockText.substr(nameStart, nameEnd - nameStart)), keyword == "let" ? sebkLet : sebkConst))
                return false;
            i = nameEnd;
            continue;
        }
        i = wordEnd;
    }
    return depth == 0;
}

}
