#pragma once

// Web fonts of a document's font-face rules. Registrations belong to the document that
// declares them (a THtmlWebFontScope the document loader owns): each font gets a
// family name unique to its registration, the CSS name is mapped to it only inside
// that scope, and the font is released with the scope. Other documents never see it:
// a mail's font-face named "Arial" cannot redraw the next mail or the program.
// Resolution (TextMeasurement.h) sees the scope that is active on the calling thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace HtmlViewer {

class IHtmlTextBackend;

inline constexpr size_t MaxWebFontInputBytes = 8u * 1024u * 1024u;
inline constexpr size_t MaxWebFontSfntBytes = 32u * 1024u * 1024u;

// Data of more than 3 bytes beginning with "wOFF" or "wOF2".
bool IsWebFontContainer(std::string_view AData);
// WOFF 1.0 (zlib) or WOFF2 (Brotli, transformed tables) to sfnt bytes; false and empty
// output on any failure. The sizes a container declares are checked against the
// limits before anything is allocated.
bool UnpackWebFontContainer(std::string_view AData, std::string& ASfnt);

class THtmlWebFontScope {
public:
    // The fonts go to the given back end (the process back end when null).
    explicit THtmlWebFontScope(std::shared_ptr<IHtmlTextBackend> ABackend = nullptr);
    ~THtmlWebFontScope();
    THtmlWebFontScope(const THtmlWebFontScope&) = delete;
    THtmlWebFontScope& operator=(const THtmlWebFontScope&) = delete;

    // True when the family can now be used in this scope (newly registered, or the same
    // family and bytes were registered before).
    bool RegisterWebFont(std::string_view AFamily, std::string_view AData);
    bool IsWebFontFamily(std::string_view AFamily) const;
    // The internal family of the CSS family (the last registration wins); empty when
    // the family is not a web family of this scope.
    std::string InternalFamily(std::string_view AFamily) const;
    // True unless the family is a web family here whose font lacks a glyph for one of
    // the code points (controls, spaces and bidi formatting characters not counted).
    bool CoversText(std::string_view AFamily, std::string_view AText) const;
    size_t RegisteredFontCount() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Makes a scope the active one of the calling thread for its lifetime (restoring the
// previous one after it).
class THtmlWebFontScopeActivation {
public:
    explicit THtmlWebFontScopeActivation(const THtmlWebFontScope* AScope);
    ~THtmlWebFontScopeActivation();
    THtmlWebFontScopeActivation(const THtmlWebFontScopeActivation&) = delete;
    THtmlWebFontScopeActivation& operator=(const THtmlWebFontScopeActivation&) = delete;

private:
    const THtmlWebFontScope* FPrevious;
};

const THtmlWebFontScope* ActiveWebFontScope();
// Whether the family is a web family of the active scope.
bool IsWebFontFamily(std::string_view AFamily);

}
