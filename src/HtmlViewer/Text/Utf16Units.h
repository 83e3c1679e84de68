#pragma once

// Editor offsets, node-id counters and serialised spans count UTF-16 code units, while
// the text itself is UTF-8. These convert between the two. A malformed byte counts as
// one unit (it reads as U+FFFD); a code point above U+FFFF counts as two.

#include <cstddef>
#include <string_view>

namespace HtmlViewer {

size_t Utf16Length(std::string_view AText);
// Utf16Length(AText) < ALimit, counting no further than ALimit units.
bool Utf16LengthBelow(std::string_view AText, size_t ALimit);
// The UTF-16 length while it is below ALimit; counting stops on reaching it, so a longer
// text gives ALimit or a few units more.
size_t Utf16LengthUpTo(std::string_view AText, size_t ALimit);
// The same as an editor offset.
inline int Utf16Size(std::string_view AText)
{
    return static_cast<int>(Utf16Length(AText));
}

// Byte offset of the UTF-16 offset AUnits (clamped to the text). An offset that falls
// between the two halves of a surrogate pair names the place before that character.
size_t Utf16UnitsToBytes(std::string_view AText, size_t AUnits);

}
