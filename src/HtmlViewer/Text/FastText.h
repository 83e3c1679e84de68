#pragma once

// Case-insensitive text tests that fold only the ASCII letters A-Z to a-z. Used
// wherever markup names, CSS keywords and URL schemes are compared: no locale, no
// temporary lower-case copies. Every other byte, including all bytes of a multi-byte
// UTF-8 sequence, compares exactly (so "Ä" and "ä" differ).
//
// Positions are 1-based byte positions into the UTF-8 text; 0 means "not found".

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace HtmlViewer {

// FastSameText of two texts of the same size. The sizes are compared where the call is
// made: the names a look-up passes over mostly differ in length from the one it seeks.
bool FastSameTextOfEqualSize(std::string_view A, std::string_view B);
inline bool FastSameText(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && FastSameTextOfEqualSize(A, B);
}

// 0-based index of the first entry equal to AText after folding; -1 when none.
int FastIndexText(std::string_view AText, std::initializer_list<std::string_view> AValues);
int FastIndexText(std::string_view AText, std::span<const std::string_view> AValues);
int FastIndexText(std::string_view AText, std::span<const std::string> AValues);

inline bool FastMatchText(std::string_view AText, std::initializer_list<std::string_view> AValues)
{
    return FastIndexText(AText, AValues) >= 0;
}
inline bool FastMatchText(std::string_view AText, std::span<const std::string_view> AValues)
{
    return FastIndexText(AText, AValues) >= 0;
}

// True when ASubText is empty; false when AText is shorter; otherwise whether AText
// begins (ends) with ASubText after folding.
bool FastStartsText(std::string_view ASubText, std::string_view AText);
bool FastEndsText(std::string_view ASubText, std::string_view AText);

// First position >= AOffset (values below 1 count as 1) where ASubText occurs in AText
// after folding; 0 when ASubText is empty, AText is too short or there is no match.
size_t FastPosText(std::string_view ASubText, std::string_view AText, size_t AOffset = 1);

// Note the argument order: the text first, then what is searched for.
inline bool FastContainsText(std::string_view AText, std::string_view ASubText)
{
    return FastPosText(ASubText, AText, 1) > 0;
}

// Velmora::Core::AsciiFindIgnoreCase(AText, ANeedle, AFrom) (0-based, npos when there is
// no match), with the candidates told by the needle's first byte and its byte at AKeyAt
// instead of its last one: for a needle whose last byte is common in the texts searched
// ("<style" ends in the "e" that "<table" ends in) while another is rare, the caller names
// the rare one. A key outside 1 .. ANeedle.size() - 1 searches as the Core function does.
size_t FastFindTextKeyed(std::string_view AText, std::string_view ANeedle, size_t AKeyAt, size_t AFrom = 0);

}
