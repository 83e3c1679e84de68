#include "HtmlViewer/Text/FastText.h"

#include "Core/Utf8.h"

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

bool FastSameTextOfEqualSize(std::string_view A, std::string_view B)
{
    return SameFolded(A.data(), B.data(), A.size());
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
    // The same ASCII folding as the Core search, which finds the candidates (the first
    // character in either case) with memchr instead of folding every byte.
    const size_t found = Velmora::Core::AsciiFindIgnoreCase(AText, ASubText, AOffset - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

}
