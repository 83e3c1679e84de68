#pragma once

// The bindings of one listener execution: a function scope at the bottom, block scopes
// pushed and popped around braces, "var" hoisted to the function scope, "let" and
// "const" created uninitialised ahead of their declaration, and "const" protected
// against assignment. Touching a binding in its temporal dead zone raises nothing: it
// sets a flag the interpreter reads after each statement. Names compare exactly.

#include "HtmlViewer/Script/ScriptValues.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

enum TSimpleEventBindingKind : uint8_t { sebkVar, sebkLet, sebkConst };

struct TSimpleEventBinding {
    bool Initialized = false;
    TSimpleEventBindingKind Kind = sebkVar;
    TSimpleEventValue Value;
};

class TSimpleEventEnvironment {
public:
    TSimpleEventEnvironment();

    void EnterBlock();
    // The function scope is never removed.
    void LeaveBlock();
    size_t ScopeCount() const { return FScopes.size(); }

    // Creates the binding ahead of its declaration: "var" in the function scope and
    // initialised, "let" and "const" in the innermost scope and uninitialised. Only a
    // repeated "var" may meet an existing name.
    bool PredeclareBinding(const std::string& AName, TSimpleEventBindingKind AKind);
    // The declaration statement itself.
    bool DeclareBinding(const std::string& AName, const TSimpleEventValue& AValue, TSimpleEventBindingKind AKind,
        bool AHasInitializer);
    bool TryGetValue(const std::string& AName, TSimpleEventValue& AValue);
    // Refuses a const (without setting the flag); ACreateIfMissing adds a function-level
    // var for an undeclared name.
    bool Assign(const std::string& AName, const TSimpleEventValue& AValue, bool ACreateIfMissing);
    // Stores back a composite a method changed, into a const too.
    bool MutateValue(const std::string& AName, const TSimpleEventValue& AValue);

    void ClearAccessError() { FUninitializedAccess = false; }
    bool HadUninitializedAccess() const { return FUninitializedAccess; }

private:
    using TScope = std::unordered_map<std::string, TSimpleEventBinding>;
    TSimpleEventBinding* FindBinding(const std::string& AName);

    std::vector<TScope> FScopes;
    bool FUninitializedAccess = false;
};

// The declaration scan over a whole listener body, with its early errors (a let or
// const meeting another declaration of the name in its block, a var meeting a lexical
// name of an enclosing block, a const without "=", unbalanced braces, an open string);
// on success every top-level let and const and every var are predeclared in
// AEnvironment. Strings are skipped, comments are not recognised.
bool HoistListenerDeclarations(std::string_view ABody, TSimpleEventEnvironment* AEnvironment);

// Predeclares the let and const names at the own level of a block's inner text; false
// when one cannot be predeclared or strings and braces do not balance.
bool PredeclareBlockLexicals(std::string_view ABlockText, TSimpleEventEnvironment* AEnvironment);

// True when the keyword at APosition is the first thing after the "(" of a "for".
bool IsForHeadKeyword(std::string_view AText, size_t APosition);

}
