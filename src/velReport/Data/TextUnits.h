#pragma once
// UTF-8 walking for the report texts: code points (what LEFT, MID and RIGHT count),
// UTF-16 code units (what LEN counts and the order texts compare in), and the repair of
// invalid sequences in outside text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velReport {

// The code point at pos, pos moved behind it. An invalid or cut sequence gives U+FFFD and
// moves one byte on.
char32_t VrNextCodePoint(std::string_view text, size_t& pos);
void VrAppendUtf8(std::string& out, char32_t codePoint);
// Number of code points, and of UTF-16 code units.
size_t VrCodePointCount(std::string_view text);
size_t VrUtf16Length(std::string_view text);
// Byte offset of code point index (clamped to the text's end).
size_t VrCodePointOffset(std::string_view text, size_t index);
// Ordinal comparison in UTF-16 code-unit order (code points from U+10000 sort before
// U+E000..U+FFFF there): negative, 0 or positive.
int VrCompareUtf16Order(std::string_view a, std::string_view b);
// True when the text is valid UTF-8; VrRepairUtf8 replaces each invalid byte by U+FFFD.
bool VrIsValidUtf8(std::string_view text);
std::string VrRepairUtf8(std::string_view text);

} // namespace velReport
