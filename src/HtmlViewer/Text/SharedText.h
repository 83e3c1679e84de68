#pragma once

// An immutable text that copies share: the font family and script names that every
// layout token of a paragraph repeats. A token keeps a pointer where a string kept the
// name inline (and, past the small-string size, a heap copy per token); a line layout
// hands all its tokens of one family the same text (THtmlSharedTextPool).
//
// The prepared text of a mail is shared so too: the document, the prepared-document
// cache, the layout's digest memo and the viewer that shows it hold one buffer of a mail
// of tens of megabytes, not a copy each. Nothing changes a buffer once made (assigning
// makes a new one), so any thread may read it while others hold it. It reads as a const
// std::string, so that code written for a string of the text keeps working.

#include <atomic>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlSharedText {
public:
    THtmlSharedText() = default;
    THtmlSharedText(std::string_view AText) { assign(AText); }
    THtmlSharedText(const std::string& AText) { assign(AText); }
    // Takes the text's buffer over: no copy.
    THtmlSharedText(std::string&& AText)
    {
        if (!AText.empty())
            FText = std::make_shared<const std::string>(std::move(AText));
    }
    THtmlSharedText(const char* AText) { assign(std::string_view(AText)); }
    explicit THtmlSharedText(std::shared_ptr<const std::string> AText) : FText(std::move(AText))
    {
        if (FText && FText->empty())
            FText.reset();
    }

    const std::string& Str() const { return FText ? *FText : EmptyText(); }
    operator const std::string&() const { return Str(); }
    operator std::string_view() const { return Str(); }

    void assign(std::string_view AText)
    {
        if (AText.empty())
            FText.reset();
        else if (!FText || *FText != AText)
            FText = std::make_shared<const std::string>(AText);
    }
    void clear() { FText.reset(); }
    bool empty() const { return !FText; }
    size_t size() const { return FText ? FText->size() : 0; }
    const char* c_str() const { return Str().c_str(); }
    const char* data() const { return Str().data(); }
    std::string_view View() const { return Str(); }
    size_t length() const { return size(); }
    char operator[](size_t AIndex) const { return Str()[AIndex]; }
    std::string::const_iterator begin() const { return Str().begin(); }
    std::string::const_iterator end() const { return Str().end(); }
    size_t find(std::string_view AText, size_t APos = 0) const { return View().find(AText, APos); }
    size_t find(char AChar, size_t APos = 0) const { return View().find(AChar, APos); }
    size_t rfind(std::string_view AText, size_t APos = std::string::npos) const { return View().rfind(AText, APos); }
    std::string substr(size_t APos, size_t ALength = std::string::npos) const { return Str().substr(APos, ALength); }
    bool starts_with(std::string_view AText) const { return View().starts_with(AText); }
    bool ends_with(std::string_view AText) const { return View().ends_with(AText); }
    // The buffer (null for the empty text), for a holder that watches it without keeping it.
    const std::shared_ptr<const std::string>& Buffer() const { return FText; }
    // Whether both share one text (equal texts need not).
    bool SharesWith(const THtmlSharedText& AOther) const { return FText == AOther.FText; }

    friend bool operator==(const THtmlSharedText& A, const THtmlSharedText& B)
    {
        return A.FText == B.FText || A.View() == B.View();
    }
    friend bool operator==(const THtmlSharedText& A, std::string_view B) { return A.View() == B; }
    friend bool operator==(const THtmlSharedText& A, const std::string& B) { return A.View() == B; }
    friend bool operator==(const THtmlSharedText& A, const char* B) { return A.View() == B; }
    friend std::ostream& operator<<(std::ostream& AOut, const THtmlSharedText& AText) { return AOut << AText.View(); }

private:
    static const std::string& EmptyText()
    {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> FText;
};


// A name the line layout hands every token of a paragraph (font family, script, link
// address), shared as THtmlSharedText is but one pointer wide: the count lives with the
// text, so a token holds no second pointer per name. A long mail keeps a token per word
// and per line break, each with four names.
class THtmlSharedName {
public:
    THtmlSharedName() = default;
    THtmlSharedName(std::string_view AText) : FBlock(AText.empty() ? nullptr : new TBlock(AText)) { }
    THtmlSharedName(const std::string& AText) : THtmlSharedName(std::string_view(AText)) { }
    THtmlSharedName(const char* AText) : THtmlSharedName(std::string_view(AText)) { }
    THtmlSharedName(const THtmlSharedName& AOther) noexcept : FBlock(AOther.FBlock)
    {
        if (FBlock)
            FBlock->Count.fetch_add(1, std::memory_order_relaxed);
    }
    THtmlSharedName(THtmlSharedName&& AOther) noexcept : FBlock(AOther.FBlock) { AOther.FBlock = nullptr; }
    THtmlSharedName& operator=(const THtmlSharedName& AOther) noexcept
    {
        if (AOther.FBlock)
            AOther.FBlock->Count.fetch_add(1, std::memory_order_relaxed);
        Release(FBlock);
        FBlock = AOther.FBlock;
        return *this;
    }
    THtmlSharedName& operator=(THtmlSharedName&& AOther) noexcept
    {
        if (this != &AOther) {
            Release(FBlock);
            FBlock = AOther.FBlock;
            AOther.FBlock = nullptr;
        }
        return *this;
    }
    ~THtmlSharedName() { Release(FBlock); }

    const std::string& Str() const { return FBlock ? FBlock->Text : EmptyText(); }
    operator const std::string&() const { return Str(); }
    operator std::string_view() const { return Str(); }
    void clear()
    {
        Release(FBlock);
        FBlock = nullptr;
    }
    bool empty() const { return FBlock == nullptr; }
    size_t size() const { return Str().size(); }
    size_t length() const { return size(); }
    const char* c_str() const { return Str().c_str(); }
    const char* data() const { return Str().data(); }
    std::string_view View() const { return Str(); }
    std::string::const_iterator begin() const { return Str().begin(); }
    std::string::const_iterator end() const { return Str().end(); }
    bool starts_with(std::string_view AText) const { return View().starts_with(AText); }
    std::string substr(size_t APos, size_t ALength = std::string::npos) const { return Str().substr(APos, ALength); }
    // Whether both share one text (equal texts need not).
    bool SharesWith(const THtmlSharedName& AOther) const { return FBlock == AOther.FBlock; }

    friend bool operator==(const THtmlSharedName& A, const THtmlSharedName& B)
    {
        return A.FBlock == B.FBlock || A.View() == B.View();
    }
    friend bool operator==(const THtmlSharedName& A, const THtmlSharedText& B) { return A.View() == B.View(); }
    friend bool operator==(const THtmlSharedName& A, std::string_view B) { return A.View() == B; }
    friend bool operator==(const THtmlSharedName& A, const std::string& B) { return A.View() == B; }
    friend bool operator==(const THtmlSharedName& A, const char* B) { return A.View() == B; }
    friend std::ostream& operator<<(std::ostream& AOut, const THtmlSharedName& AText) { return AOut << AText.View(); }

private:
    struct TBlock {
        explicit TBlock(std::string_view AText) : Text(AText) { }
        std::atomic<long> Count { 1 };
        const std::string Text;
    };
    static void Release(TBlock* ABlock) noexcept
    {
        if (ABlock && ABlock->Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete ABlock;
    }
    static const std::string& EmptyText()
    {
        static const std::string empty;
        return empty;
    }
    TBlock* FBlock = nullptr;
};

// The texts last handed out: a text met again is the one handed out before. Layouts meet
// a few families, scripts and links; the pool keeps the last sixteen (the oldest goes
// first), and a text it let go lives on in the tokens that hold it.
template <typename TShared> class TSharedTextPool {
public:
    TShared Get(std::string_view AText)
    {
        if (AText.empty())
            return {};
        for (const TShared& text : FTexts)
            if (text.View() == AText)
                return text;
        if (FTexts.size() == MaxTexts)
            FTexts.erase(FTexts.begin());
        FTexts.emplace_back(AText);
        return FTexts.back();
    }
    size_t size() const { return FTexts.size(); }

private:
    static constexpr size_t MaxTexts = 16;
    std::vector<TShared> FTexts;
};

using THtmlSharedTextPool = TSharedTextPool<THtmlSharedText>;
using THtmlSharedNamePool = TSharedTextPool<THtmlSharedName>;

}
