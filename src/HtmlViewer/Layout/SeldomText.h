/*
 * Holds an optional string behind a single owning pointer and offers the reading side of
 * std::string on top of it. Writes that bring new text end in Assign, which keeps one rule: the
 * pointer is null exactly when the text is empty. Reads go through Str, which falls back to one
 * shared empty string, so callers need no null check of their own. The template at the end lets a
 * layout block pick this type for its std::string fields at compile time and keep other field
 * types as they are.
 */
#pragma once

// A text field of a layout record that most records leave empty (a link, a table key,
// a grid template, a list marker): one pointer, null while empty, instead of a string
// inline. A long mail has a block per paragraph, and a dozen empty strings made a
// quarter of each block. Reads give the text as a const std::string&.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace HtmlViewer {

class TSeldomText {
public:
    // A default-made field owns nothing and reads as the empty string.
    TSeldomText() = default;
    TSeldomText(const std::string& AText) { Assign(AText); }
    TSeldomText(std::string&& AText) { Assign(std::move(AText)); }
    TSeldomText(std::string_view AText) { Assign(std::string(AText)); }
    // AText must not be null, since std::string is built from it directly; an empty literal leaves
    // the field null.
    TSeldomText(const char* AText) { Assign(std::string(AText)); }
    // Copying is deep: each field owns its own string, so a change to one copy does not show in
    // the other.
    TSeldomText(const TSeldomText& AOther) { Assign(AOther.Str()); }
    // Moving hands over the pointer, so the source is left null and reads as empty, which still
    // fits the rule that empty means null.
    TSeldomText(TSeldomText&&) noexcept = default;
    TSeldomText& operator=(const TSeldomText& AOther)
    {
        if (this != &AOther)
            Assign(AOther.Str());
        return *this;
    }
    TSeldomText& operator=(TSeldomText&&) noexcept = default;
    TSeldomText& operator=(const std::string& AText)
    {
        Assign(AText);
        return *this;
    }
    TSeldomText& operator=(std::string&& AText)
    {
        Assign(std::move(AText));
        return *this;
    }
    TSeldomText& operator=(std::string_view AText)
    {
        Assign(std::string(AText));
        return *this;
    }
    TSeldomText& operator=(const char* AText)
    {
        Assign(std::string(AText));
        return *this;
    }

    // The reference lasts only until the field is cleared, moved from, set to empty or destroyed;
    // a longer-lived reader has to copy the text.
    const std::string& Str() const { return FText ? *FText : Empty(); }
    operator const std::string&() const { return Str(); }
    operator std::string_view() const { return Str(); }

    // Testing the pointer is enough because Assign never leaves an empty string behind it, and no
    // method hands out the string for writing.
    bool empty() const { return !FText; }
    size_t size() const { return Str().size(); }
    size_t length() const { return Str().size(); }
    size_t capacity() const { return FText ? FText->capacity() : 0; }
    const char* c_str() const { return Str().c_str(); }
    const char* data() const { return Str().data(); }
    std::string::const_iterator begin() const { return Str().begin(); }
    std::string::const_iterator end() const { return Str().end(); }
    char operator[](size_t AIndex) const { return Str()[AIndex]; }
    size_t find(std::string_view AText, size_t AFrom = 0) const { return Str().find(AText, AFrom); }
    size_t find(char AChar, size_t AFrom = 0) const { return Str().find(AChar, AFrom); }
    size_t rfind(std::string_view AText, size_t AFrom = std::string::npos) const { return Str().rfind(AText, AFrom); }
    size_t rfind(char AChar, size_t AFrom = std::string::npos) const { return Str().rfind(AChar, AFrom); }
    std::string substr(size_t AFrom = 0, size_t ACount = std::string::npos) const { return Str().substr(AFrom, ACount); }
    int compare(std::string_view AText) const { return Str().compare(AText); }
    bool starts_with(std::string_view AText) const { return Str().starts_with(AText); }
    bool ends_with(std::string_view AText) const { return Str().ends_with(AText); }
    void clear() { FText.reset(); }
    void shrink_to_fit()
    {
        if (FText)
            FText->shrink_to_fit();
    }
    TSeldomText& operator+=(std::string_view AText)
    {
        // The joined text is a new string before Assign touches the field, so AText may be a view
        // into this same field. Adding nothing to an empty field allocates nothing.
        if (!AText.empty())
            Assign(Str() + std::string(AText));
        return *this;
    }

    // The comparisons look at the text, not at the pointers, so two fields with equal text are
    // equal even though each owns its string.
    friend bool operator==(const TSeldomText& A, const TSeldomText& B) { return A.Str() == B.Str(); }
    friend bool operator==(const TSeldomText& A, const std::string& B) { return A.Str() == B; }
    friend bool operator==(const TSeldomText& A, std::string_view B) { return A.Str() == B; }
    friend bool operator==(const TSeldomText& A, const char* B) { return A.Str() == B; }
    friend std::string operator+(const TSeldomText& A, std::string_view B) { return A.Str() + std::string(B); }
    friend std::string operator+(std::string_view A, const TSeldomText& B) { return std::string(A) + B.Str(); }
    friend std::string operator+(const std::string& A, const TSeldomText& B) { return A + B.Str(); }
    friend std::string operator+(const char* A, const TSeldomText& B) { return std::string(A) + B.Str(); }
    friend std::ostream& operator<<(std::ostream& AOut, const TSeldomText& AText) { return AOut << AText.Str(); }

private:
    // One object for the whole program: begin() and end() of an empty field must come from the
    // same string to form a valid range.
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }
    void Assign(std::string AText)
    {
        // AText is taken by value, so it is complete before the old string goes. Empty text frees
        // the string, a filled field reuses its string object, and only a null field allocates a
        // new one.
        if (AText.empty())
            FText.reset();
        else if (FText)
            *FText = std::move(AText);
        else
            FText = std::make_unique<std::string>(std::move(AText));
    }

    std::unique_ptr<std::string> FText;
};

// The type a layout block keeps a style field in: a seldom text for a string.
template <typename T> struct TLayoutBlockFieldType {
    using Held = T;
};
// Only std::string itself is mapped; a std::string_view or a number keeps its own type through the
// general template.
template <> struct TLayoutBlockFieldType<std::string> {
    using Held = TSeldomText;
};

}
