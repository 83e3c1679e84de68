/*
 * Decodes, writes, measures, compares and repairs UTF-8. Counting, offsets, comparison, validation
 * and repair step through multi-byte text with one strict decoder, so they agree on where a code
 * point ends. The decoder reports bad input as U+FFFD with a one-byte move, and validation and
 * repair use that move to tell a bad byte from a real U+FFFD, which is three bytes long.
 */
#include "velReport/Data/TextUnits.h"

namespace velReport {

// pos must be below text.size(), because the lead byte is read without a check. Each path moves
// pos by at least one byte, so the loops built on this function end.
char32_t VrNextCodePoint(std::string_view text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length;
    char32_t value;
    char32_t minimum;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; they end in
    // the U+FFFD branch below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = byte(pos + k);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Values past U+10FFFF
    // and the surrogates, such as ED A0 80 for U+D800, are refused too.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += length;
    return value;
}

void VrAppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t VrCodePointCount(std::string_view text)
{
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count)
        VrNextCodePoint(text, pos);
    return count;
}

size_t VrUtf16Length(std::string_view text)
{
    size_t count = 0;
    for (size_t pos = 0; pos < text.size();)
        count += VrNextCodePoint(text, pos) >= 0x10000 ? 2 : 1;
    return count;
}

size_t VrCodePointOffset(std::string_view text, size_t index)
{
    size_t pos = 0;
    for (size_t k = 0; k < index && pos < text.size(); ++k)
        VrNextCodePoint(text, pos);
    return pos;
}

namespace {

// The code point's place in UTF-16 order.
uint32_t Utf16OrderKey(char32_t c)
{
    if (c < 0xD800)
        return c;
    // U+10000 gets key 0xD800 and U+10FFFF gets 0x10D7FF, so all of them stay below U+E000, whose
    // key is 0x11E000.
    if (c >= 0x10000)
        return 0xD800 + (c - 0x10000);
    return 0x110000 + c;
}

} // namespace

int VrCompareUtf16Order(std::string_view a, std::string_view b)
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    // No differing byte in the shared length: the shorter text is a prefix and sorts first.
    if (i == common)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Back to the start of the code point that differs.
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80)
        --i;
    size_t pa = i, pb = i;
    uint32_t ka = Utf16OrderKey(VrNextCodePoint(a, pa));
    uint32_t kb = Utf16OrderKey(VrNextCodePoint(b, pb));
    if (ka != kb)
        return ka < kb ? -1 : 1;
    // Two invalid sequences that both read as U+FFFD: bytes decide.
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

bool VrIsValidUtf8(std::string_view text)
{
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        size_t before = pos;
        char32_t c = VrNextCodePoint(text, pos);
        if (c == 0xFFFD && pos == before + 1)
            return false;
    }
    return true;
}

std::string VrRepairUtf8(std::string_view text)
{
    std::string out;
    // Only a starting size: each bad byte grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t before = pos;
        char32_t c = VrNextCodePoint(text, pos);
        if (c == 0xFFFD && pos == before + 1)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(before, pos - before));
    }
    return out;
}

} // namespace velReport
