#pragma once

// Node paths held by the layout records. A path of a deeply nested element runs to some
// kilobytes, and every block, fragment and constraint space of the element carries it
// (and the prepared document and the scene copy the blocks again), so the text is
// shared, never copied: THtmlNodePath is an immutable string that copies by reference,
// and THtmlFragmentPath a shared block path with a short suffix of its own (a line box,
// a cell, a flex line below the block).

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace HtmlViewer {

class THtmlNodePath {
public:
    THtmlNodePath() = default;
    THtmlNodePath(std::string AText)
        : FText(AText.empty() ? nullptr : std::make_shared<const std::string>(std::move(AText)))
    {
    }
    THtmlNodePath(const char* AText)
        : THtmlNodePath(std::string(AText))
    {
    }
    THtmlNodePath(std::string_view AText)
        : THtmlNodePath(std::string(AText))
    {
    }

    const std::string& Text() const { return FText != nullptr ? *FText : Empty(); }
    operator const std::string&() const { return Text(); }
    operator std::string_view() const { return Text(); }

    // Whether both hold the same shared text (equal paths built apart may not).
    bool SharesTextWith(const THtmlNodePath& AOther) const { return FText == AOther.FText; }

    bool empty() const { return FText == nullptr; }
    size_t size() const { return Text().size(); }
    const char* c_str() const { return Text().c_str(); }
    void clear() { FText.reset(); }
    size_t rfind(char AChar, size_t APos = std::string::npos) const { return Text().rfind(AChar, APos); }
    size_t find(std::string_view AText, size_t APos = 0) const { return Text().find(AText, APos); }
    std::string substr(size_t APos, size_t ALength = std::string::npos) const { return Text().substr(APos, ALength); }
    int compare(size_t APos, size_t ALength, std::string_view AText) const { return Text().compare(APos, ALength, AText); }
    bool starts_with(std::string_view AText) const { return Text().starts_with(AText); }
    bool ends_with(std::string_view AText) const { return Text().ends_with(AText); }

    friend bool operator==(const THtmlNodePath& A, const THtmlNodePath& B)
    {
        return A.FText == B.FText || A.Text() == B.Text();
    }
    friend bool operator==(const THtmlNodePath& A, std::string_view B) { return std::string_view(A.Text()) == B; }
    friend bool operator==(const THtmlNodePath& A, const std::string& B) { return A.Text() == B; }
    friend bool operator==(const THtmlNodePath& A, const char* B) { return std::string_view(A.Text()) == B; }
    friend std::string operator+(const THtmlNodePath& A, std::string_view B)
    {
        std::string text = A.Text();
        text += B;
        return text;
    }
    friend std::ostream& operator<<(std::ostream& AOut, const THtmlNodePath& APath) { return AOut << APath.Text(); }

private:
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> FText;
};

class THtmlFragmentPath {
public:
    THtmlFragmentPath() = default;
    THtmlFragmentPath(THtmlNodePath ABase, std::string ASuffix = {})
        : FBase(std::move(ABase))
        , FSuffix(std::move(ASuffix))
    {
    }
    THtmlFragmentPath(std::string AText)
        : FBase(std::move(AText))
    {
    }
    THtmlFragmentPath(const char* AText)
        : FBase(AText)
    {
    }

    const THtmlNodePath& Base() const { return FBase; }
    const std::string& Suffix() const { return FSuffix; }
    std::string Text() const { return FBase + FSuffix; }

    bool empty() const { return FBase.empty() && FSuffix.empty(); }
    size_t size() const { return FBase.size() + FSuffix.size(); }
    bool ends_with(std::string_view AText) const
    {
        if (AText.size() <= FSuffix.size())
            return FSuffix.ends_with(AText);
        return Text().ends_with(AText);
    }

    friend bool operator==(const THtmlFragmentPath& A, std::string_view B)
    {
        const std::string& base = A.FBase.Text();
        return B.size() == base.size() + A.FSuffix.size() && B.starts_with(base) && B.ends_with(A.FSuffix);
    }
    friend bool operator==(const THtmlFragmentPath& A, const std::string& B) { return A == std::string_view(B); }
    friend bool operator==(const THtmlFragmentPath& A, const char* B) { return A == std::string_view(B); }
    friend bool operator==(const THtmlFragmentPath& A, const THtmlFragmentPath& B)
    {
        return A.size() == B.size() && A.Text() == B.Text();
    }
    friend std::ostream& operator<<(std::ostream& AOut, const THtmlFragmentPath& APath)
    {
        return AOut << APath.FBase.Text() << APath.FSuffix;
    }

private:
    THtmlNodePath FBase;
    std::string FSuffix;
};

}
