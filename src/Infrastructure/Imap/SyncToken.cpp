/*
 * Reads and edits the entries of a folder's sync token, always building a new string and leaving
 * the input as it is. Lookups and removals split the token at "|", trim each piece and compare it
 * with the prefix from KeyPrefix; setting a value removes the key first and then appends it.
 * Encoded values go through the same plain functions, with base64 applied before storing and
 * undone after reading.
 */
#include "Infrastructure/Imap/SyncToken.h"

#include "Core/Utf8.h"

#include <vector>

namespace Velmora::Infrastructure {

namespace {

constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The colon belongs to the prefix, so key "uid" does not match an entry "uidnext:5", and a bare
// marker matches no key.
std::string KeyPrefix(std::string_view AKey)
{
    return Core::AsciiLowerCase(Core::Trim(AKey)) + ":";
}

// Splits at every "|", keeping empty pieces.
std::vector<std::string_view> SplitEntries(std::string_view AToken)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t bar = AToken.find('|', start);
        if (bar == std::string_view::npos) {
            pieces.push_back(AToken.substr(start));
            return pieces;
        }
        pieces.push_back(AToken.substr(start, bar - start));
        start = bar + 1;
    }
}

bool HasKey(std::string_view ATrimmedEntry, const std::string& APrefix)
{
    return Core::AsciiStartsWithIgnoreCase(ATrimmedEntry, APrefix);
}

std::string EncodeBase64Wrapped(std::string_view AData)
{
    std::string out;
    size_t column = 0;
    auto put = [&](char c) {
        // The break is written only when a further character follows, so the text never ends in CR
        // LF: 57 bytes give exactly 76 characters and no break, 58 bytes start a second line.
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    size_t i = 0;
    for (; i + 2 < AData.size(); i += 3) {
        // The casts through uint8_t keep bytes from 0x80 up from being sign-extended over their
        // neighbours.
        uint32_t v = (uint32_t(uint8_t(AData[i])) << 16) | (uint32_t(uint8_t(AData[i + 1])) << 8) | uint8_t(AData[i + 2]);
        put(Base64Alphabet[(v >> 18) & 63]);
        put(Base64Alphabet[(v >> 12) & 63]);
        put(Base64Alphabet[(v >> 6) & 63]);
        put(Base64Alphabet[v & 63]);
    }
    size_t rest = AData.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t(uint8_t(AData[i])) << 16;
        put(Base64Alphabet[(v >> 18) & 63]);
        put(Base64Alphabet[(v >> 12) & 63]);
        put('=');
        put('=');
    } else if (rest == 2) {
        uint32_t v = (uint32_t(uint8_t(AData[i])) << 16) | (uint32_t(uint8_t(AData[i + 1])) << 8);
        put(Base64Alphabet[(v >> 18) & 63]);
        put(Base64Alphabet[(v >> 12) & 63]);
        put(Base64Alphabet[(v >> 6) & 63]);
        put('=');
    }
    return out;
}

// Decodes standard base64, skipping every character outside the alphabet; a final
// group of two or three characters yields its one or two bytes.
bool DecodeBase64Lenient(std::string_view AText, std::string& AOut)
{
    uint32_t accumulator = 0;
    int bits = 0;
    int groupChars = 0;
    for (char c : AText) {
        size_t value = Base64Alphabet.find(c);
        if (value == std::string_view::npos)
            continue;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        groupChars = (groupChars + 1) % 4;
        // At most 6 bits wait before a character adds 6 more, so one byte per character is enough.
        // Older bits shifted out at the top of the accumulator have been written already.
        if (bits >= 8) {
            bits -= 8;
            AOut += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    // A single character left over in its group carries no whole byte.
    return groupChars != 1;
}

}

// The first entry of the key wins. With key "A", the token "x| a: 5 |a:6" gives " 5": the entry is
// trimmed, the part after the colon is not.
std::string SyncTokenValue(std::string_view AToken, std::string_view AKey)
{
    std::string prefix = KeyPrefix(AKey);
    for (std::string_view piece : SplitEntries(AToken)) {
        std::string_view entry = Core::Trim(piece);
        if (HasKey(entry, prefix))
            return std::string(entry.substr(prefix.size()));
    }
    return {};
}

std::string SyncTokenDecodedValue(std::string_view AToken, std::string_view AKey)
{
    std::string text = SyncTokenValue(AToken, AKey);
    // Must come before decoding: "-" and "_" are outside the alphabet and would be skipped
    // silently, giving wrong bytes.
    for (char& c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (text.size() % 4 != 0)
        text += '=';
    if (text.empty())
        return {};
    std::string bytes;
    // The decoder may have filled part of bytes before it fails; nothing of that is returned.
    if (!DecodeBase64Lenient(text, bytes) || !Core::IsValidUtf8(bytes))
        return {};
    return bytes;
}

// Drops every entry of the key, duplicates included. Without "b", the token "a:1||B:2| x" becomes
// "a:1|x".
std::string RemoveSyncTokenValue(std::string_view AToken, std::string_view AKey)
{
    std::string prefix = KeyPrefix(AKey);
    std::string out;
    for (std::string_view piece : SplitEntries(AToken)) {
        std::string_view entry = Core::Trim(piece);
        if (entry.empty() || HasKey(entry, prefix))
            continue;
        if (!out.empty())
            out += '|';
        out += entry;
    }
    return out;
}

// Removing first leaves exactly one entry of the key, at the end: setting "A" to "2" in "a:1|x"
// gives "x|a:2". A "|" inside the value would split it on the next read.
std::string SetSyncTokenValue(std::string_view AToken, std::string_view AKey, std::string_view AValue)
{
    std::string out = RemoveSyncTokenValue(AToken, AKey);
    std::string_view value = Core::Trim(AValue);
    if (value.empty())
        return out;
    if (!out.empty())
        out += '|';
    out += Core::AsciiLowerCase(Core::Trim(AKey));
    out += ':';
    out += value;
    return out;
}

std::string SetSyncTokenEncodedValue(std::string_view AToken, std::string_view AKey, std::string_view AValue)
{
    // Only a truly empty value removes the key; a single space is stored, as "IA".
    if (AValue.empty())
        return RemoveSyncTokenValue(AToken, AKey);
    std::string encoded = EncodeBase64Wrapped(AValue);
    // A line holds 19 whole groups of four, so the padding never stands alone on a line and
    // removing it cannot leave a CR LF at the end.
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    for (char& c : encoded) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return SetSyncTokenValue(AToken, AKey, encoded);
}

}
