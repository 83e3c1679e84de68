#pragma once

// Stored texts of messages that reading leaves as they are. A stored text is decoded
// (DecodeStoredText; only in files of the placeholder form) and, for the texts meant
// for people, repaired (RepairMisdecodedText). Decoding changes only placeholders; the
// repair needs a quoted-printable "=", a character outside ASCII, a "?" or U+FFFD. A
// text of ASCII without a placeholder, and for a repaired one without "=" and "?",
// therefore reads exactly as it is stored, which lets the list readers and the store's
// text test skip both steps for most texts.

#include "Core/ByteWords.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace Velmora::Infrastructure {

// True when the character at AAt starts a placeholder.
inline bool StartsStoredTextMarker(std::string_view AText, size_t AAt)
{
    return AText.compare(AAt, StoredTextMarker.size(), StoredTextMarker) == 0;
}

// False when the repair (RepairMisdecodedText) leaves AText as it is for certain
// (RepairMayChange): it acts only on "=", "?", U+FFFD, malformed bytes and the pairs of
// characters that are UTF-8 read as Windows-1252, so umlauts on their own and Cyrillic,
// Greek or CJK text pass untouched.
inline bool MayNeedRepair(std::string_view AText)
{
    return Domain::RepairMayChange(AText);
}

// True when decoding (and, with ARepaired, the repair) leaves AText as it is. Eight
// bytes at a time where none of them is outside ASCII, "_" (a placeholder's start) or,
// for a repaired text, "=" or "?"; byte by byte in the other words. In a plain file
// only the repair can change a text.
inline bool IsPlainStoredText(std::string_view AText, bool ARepaired, TStoredTextForm AForm)
{
    if (AForm == stfPlain)
        return !ARepaired || !MayNeedRepair(AText);
    const bool markers = AForm == stfPlaceholders;
    using Core::ByteWordHolds;
    const size_t size = AText.size();
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            const uint64_t word = Core::LoadByteWord(AText.data() + i);
            if (Core::IsAsciiByteWord(word) && !(markers && ByteWordHolds(word, '_'))
                && !(ARepaired && (ByteWordHolds(word, '=') || ByteWordHolds(word, '?')))) {
                i += 8;
                continue;
            }
        }
        for (const size_t end = std::min(size, i + 8); i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(AText[i]);
            if (c >= 0x80 || (ARepaired && (c == '=' || c == '?')) || (markers && c == '_' && StartsStoredTextMarker(AText, i)))
                return false;
        }
    }
    return true;
}

}
