#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

constexpr unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool SameFolded(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i] && Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

template <typename Range>
int IndexIn(std::string_view text, const Range& values)
{
    int index = 0;
    for (const auto& value : values) {
        if (FastSameText(text, value))
            return index;
        ++index;
    }
    return -1;
}

}

bool FastSameText(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && SameFolded(A.data(), B.data(), A.size());
}

int FastIndexText(std::string_view AText, std::initializer_list<std::string_view> AValues)
{
    return IndexIn(AText, AValues);
}

int FastIndexText(std::string_view AText, std::span<const std::string_view> AValues)
{
    return IndexIn(AText, AValues);
}

int FastIndexText(std::string_view AText, std::span<const std::string> AValues)
{
    return IndexIn(AText, AValues);
}

bool FastStartsText(std::string_view ASubText, std::string_view AText)
{
    if (ASubText.empty())
        return true;
    return AText.size() >= ASubText.size() && SameFolded(AText.data(), ASubText.data(), ASubText.size());
}

bool FastEndsText(std::string_view ASubText, std::string_view AText)
{
    if (ASubText.empty())
        return true;
    return AText.size() >= ASubText.size()
        && SameFolded(AText.data() + AText.size() - ASubText.size(), ASubText.data(), ASubText.size());
}

size_t FastPosText(std::string_view ASubText, std::string_view AText, size_t AOffset)
{
    if (AOffset < 1)
        AOffset = 1;
    if (ASubText.empty() || AText.size() < ASubText.size() + AOffset - 1)
        return 0;
    const size_t last = AText.size() - ASubText.size();
    const unsigned char first = Fold(ASubText[0]);
    for (size_t i = AOffset - 1; i <= last; ++i) {
        if (Fold(AText[i]) == first && SameFolded(AText.data() + i + 1, ASubText.data() + 1, ASubText.size() - 1))
            return i + 1;
    }
    return 0;
}

}
