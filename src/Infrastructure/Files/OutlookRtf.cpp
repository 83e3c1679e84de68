/*
 * Turns the compressed RTF body of an Outlook item into usable text. DecompressOutlookRtf unpacks
 * the bytes with a 4096-byte ring buffer, and ReadOutlookRtfBody runs the resulting RTF through
 * TRtfBodyReader, a single-pass scanner with a stack of group states. The reader yields either
 * plain text or the HTML that was wrapped in the RTF, and it runs a second time to get plain text
 * from an HTML body. Bytes wait in a buffer until their code page is settled, so the output is
 * UTF-8 throughout.
 */
#include "Infrastructure/Files/OutlookRtf.h"

#include "Core/Utf8.h"
#include "Infrastructure/Files/OutlookItemProperties.h"

#include <array>
#include <cctype>
#include <cstring>
#include <vector>

namespace Velmora::Infrastructure::OutlookItems {

namespace {

// The ring's first 207 bytes ([MS-OXRTFCP] 2.1.2.1); the CR LF stands at 168.
constexpr std::string_view RtfPreamble = "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
                                         "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0"
                                         "\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// The decompressor starts writing right behind the preamble, and references count from the ring's
// start. A preamble of another length would make them point at the wrong text.
static_assert(RtfPreamble.size() == 207);

constexpr uint32_t CompressedMagic = 0x75465A4C; // "LZFu"
constexpr uint32_t UncompressedMagic = 0x414C454D; // "MELA"

// Destinations whose text is no body text.
bool IsSkippedDestination(std::string_view AWord)
{
    // Whole words are compared, so each variant needs its own entry: "header" does not cover
    // "headerl".
    static constexpr std::string_view names[] = { "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header",
        "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "listtable", "listoverridetable",
        "revtbl", "rsidtbl", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "generator",
        "filetbl", "pgdsctbl", "fldinst", "footnote", "annotation", "bkmkstart", "bkmkend" };
    for (std::string_view name : names)
        if (AWord == name)
            return true;
    return false;
}

// Encodes one code point as UTF-8 in one to four bytes. U+2014, for example, becomes E2 80 94.
// Surrogates must be joined before they get here.
void AppendCodePoint(std::string& AOut, uint32_t ACode)
{
    if (ACode < 0x80) {
        AOut += static_cast<char>(ACode);
    } else if (ACode < 0x800) {
        AOut += static_cast<char>(0xC0 | (ACode >> 6));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else if (ACode < 0x10000) {
        AOut += static_cast<char>(0xE0 | (ACode >> 12));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else {
        AOut += static_cast<char>(0xF0 | (ACode >> 18));
        AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    }
}

// Settings that hold for one RTF group. An opening brace copies them for the inner group and the
// closing brace brings the outer ones back, so no flag has to be reset by hand.
struct TRtfGroupState {
    bool Skip = false; // a destination whose text is dropped
    bool HtmlTag = false; // inside \*\htmltag: HTML of the encapsulated body
    bool HtmlRtf = false; // between \htmlrtf and \htmlrtf0: RTF only, no HTML
    int32_t FallbackCount = 1; // \uc
};

// Scans the RTF once from start to end. Read() consumes the state of the object, so a second pass
// needs a new reader.
class TRtfBodyReader {
public:
    // With ATextOnly the text an RTF reader shows: an encapsulated HTML body's text without
    // its tags.
    TRtfBodyReader(std::string_view ARtf, uint32_t ACodePage, bool ATextOnly)
        : FRtf(ARtf)
        , FCodePage(ACodePage)
        , FTextOnly(ATextOnly)
    {
    }

    TOutlookRtfBody Read()
    {
        // The bottom entry stands for text outside any group and is never popped, so back() is
        // valid even with surplus closing braces.
        std::vector<TRtfGroupState> stack(1);
        // True from an opening brace until the first word or text after it; a word names a
        // destination just in that place.
        bool groupStart = false;
        bool ignorable = false;
        int32_t skipFallback = 0;
        for (size_t i = 0; i < FRtf.size();) {
            TRtfGroupState& state = stack.back();
            const char c = FRtf[i];
            if (c == '{') {
                // Growing the vector may move its entries and leave the reference state dangling,
                // so the loop starts over and fetches it again.
                stack.push_back(stack.back());
                groupStart = true;
                ignorable = false;
                ++i;
                continue;
            }
            if (c == '}') {
                if (stack.size() > 1)
                    stack.pop_back();
                groupStart = false;
                ++i;
                continue;
            }
            // Bare line ends in the source are layout, not text. They leave groupStart alone, so a
            // destination word may follow on the next line.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                ++i;
                if (skipFallback > 0) {
                    --skipFallback;
                    continue;
                }
                groupStart = false;
                EmitByte(state, static_cast<uint8_t>(c));
                continue;
            }
            // A control symbol or word.
            if (i + 1 >= FRtf.size())
                break;
            const char next = FRtf[i + 1];
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                i += 2;
                // Leaves before groupStart is cleared below, so the word after \* is still seen as
                // the group's destination.
                if (next == '*') {
                    ignorable = true;
                    continue;
                }
                if (next == '\'') {
                    const std::string hex(FRtf.substr(i, 2));
                    // Advances by what is really there, so a \' cut off at the end of the input
                    // does not push the position past it.
                    i += std::min<size_t>(2, FRtf.size() - i);
                    // The whole \'xx counts as one fallback character, not as four.
                    if (skipFallback > 0) {
                        --skipFallback;
                        continue;
                    }
                    // \'e4 yields the byte E4, which is "ä" in code page 1252. Anything but two
                    // hex digits is dropped, which also keeps std::stoi from throwing.
                    if (hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(hex[0]))
                        && std::isxdigit(static_cast<unsigned char>(hex[1])))
                        EmitByte(state, static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
                } else if (next == '\\' || next == '{' || next == '}') {
                    EmitByte(state, static_cast<uint8_t>(next));
                } else if (next == '~') {
                    EmitCodePoint(state, 0xA0);
                } else if (next == '_') {
                    EmitByte(state, '-');
                } else if (next == '\r' || next == '\n') {
                    EmitText(state, "\r\n");
                }
                groupStart = false;
                continue;
            }
            size_t at = i + 1;
            while (at < FRtf.size() && std::isalpha(static_cast<unsigned char>(FRtf[at])))
                ++at;
            const std::string word(FRtf.substr(i + 1, at - i - 1));
            bool hasParameter = false;
            int64_t parameter = 0;
            bool negative = false;
            if (at < FRtf.size() && FRtf[at] == '-') {
                negative = true;
                ++at;
            }
            while (at < FRtf.size() && std::isdigit(static_cast<unsigned char>(FRtf[at]))) {
                hasParameter = true;
                // Further digits are read but ignored once the value reaches 100000000. It
                // therefore stays below 1000000000 and fits the 32-bit casts further down.
                if (parameter < 100000000)
                    parameter = parameter * 10 + (FRtf[at] - '0');
                ++at;
            }
            if (negative)
                parameter = -parameter;
            // One space after a word is its delimiter and belongs to it; a second one is text.
            if (at < FRtf.size() && FRtf[at] == ' ')
                ++at;
            i = at;
            const bool destination = groupStart;
            const bool wasIgnorable = ignorable;
            groupStart = false;
            ignorable = false;
            if (destination && wasIgnorable) {
                // {\*\htmltag...} holds HTML; any other optional destination is dropped.
                if (word == "htmltag")
                    state.HtmlTag = true;
                else
                    state.Skip = true;
                continue;
            }
            if (destination && IsSkippedDestination(word)) {
                state.Skip = true;
                continue;
            }
            // Tag text is emitted after this word has been seen and not before, as Emits() looks
            // at the kind. The word stands in the RTF header, ahead of the body.
            if (word == "fromhtml") {
                FKind = TOutlookRtfBody::rbkHtml;
            } else if (word == "ansicpg" && hasParameter && parameter > 0) {
                // Pending bytes were written under the old code page and must be converted before
                // it changes.
                Flush();
                FCodePage = static_cast<uint32_t>(parameter);
            } else if (word == "htmlrtf") {
                // \htmlrtf and \htmlrtf1 switch it on, \htmlrtf0 off. The end of the group also
                // restores the outer value.
                state.HtmlRtf = !hasParameter || parameter != 0;
            } else if (word == "par" || word == "line" || word == "sect" || word == "row") {
                EmitText(state, "\r\n");
            } else if (word == "tab" || word == "cell") {
                EmitText(state, "\t");
            } else if (word == "emdash") {
                EmitCodePoint(state, 0x2014);
            } else if (word == "endash") {
                EmitCodePoint(state, 0x2013);
            } else if (word == "lquote") {
                EmitCodePoint(state, 0x2018);
            } else if (word == "rquote") {
                EmitCodePoint(state, 0x2019);
            } else if (word == "ldblquote") {
                EmitCodePoint(state, 0x201C);
            } else if (word == "rdblquote") {
                EmitCodePoint(state, 0x201D);
            } else if (word == "bullet") {
                EmitCodePoint(state, 0x2022);
            } else if (word == "uc" && hasParameter) {
                state.FallbackCount = static_cast<int32_t>(std::max<int64_t>(0, parameter));
            } else if (word == "u" && hasParameter) {
                // The parameter is a signed 16-bit number, so larger code units arrive negative:
                // -4051 stands for 65536 - 4051 = 61485.
                EmitCodePoint(state, static_cast<uint32_t>(parameter < 0 ? parameter + 65536 : parameter));
                // Set even when the character itself was suppressed, because its fallback follows
                // in the input either way.
                skipFallback = state.FallbackCount;
            }
        }
        Flush();
        TOutlookRtfBody body;
        body.Kind = FKind;
        body.Content = std::move(FOut);
        return body;
    }

private:
    // Decides whether text in this state reaches the output. For text, tags are left out and
    // \htmlrtf parts kept; for HTML it is the other way round. HtmlTag is tested before Skip and
    // HtmlRtf, so a tag inside an \htmlrtf range still comes through.
    bool Emits(const TRtfGroupState& AState) const
    {
        if (FTextOnly)
            return !AState.Skip && !AState.HtmlTag;
        if (AState.HtmlTag)
            return FKind == TOutlookRtfBody::rbkHtml;
        return !AState.Skip && !AState.HtmlRtf;
    }
    // Bytes are collected and not converted singly, since a character may span several of them: in
    // code page 932, 82 A0 is one letter.
    void EmitByte(const TRtfGroupState& AState, uint8_t AByte)
    {
        if (Emits(AState))
            FPending += static_cast<char>(AByte);
    }
    void EmitText(const TRtfGroupState& AState, std::string_view AText)
    {
        if (Emits(AState))
            FPending += AText;
    }
    void EmitCodePoint(const TRtfGroupState& AState, uint32_t ACode)
    {
        if (!Emits(AState))
            return;
        // Earlier bytes have to reach FOut first, or the code point would overtake the text in
        // front of it.
        Flush();
        if (ACode >= 0xD800 && ACode < 0xDC00) {
            FHighSurrogate = ACode;
            return;
        }
        if (ACode >= 0xDC00 && ACode < 0xE000) {
            // Joins the two halves: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600. A low half with no high half waiting is dropped.
            if (FHighSurrogate != 0)
                AppendCodePoint(FOut, 0x10000 + ((FHighSurrogate - 0xD800) << 10) + (ACode - 0xDC00));
            FHighSurrogate = 0;
            return;
        }
        FHighSurrogate = 0;
        AppendCodePoint(FOut, ACode);
    }
    void Flush()
    {
        if (FPending.empty())
            return;
        // Code page 0 means that none is known; Windows-1252 is then assumed.
        FOut += CodePageToUtf8(FPending, FCodePage == 0 ? CodePageWindows1252 : FCodePage);
        FPending.clear();
    }

    std::string_view FRtf;
    uint32_t FCodePage;
    bool FTextOnly;
    TOutlookRtfBody::TKind FKind = TOutlookRtfBody::rbkText;
    std::string FPending;
    std::string FOut;
    // The first half of a surrogate pair waiting for the second; 0 when none is waiting.
    uint32_t FHighSurrogate = 0;
};

}

// Returns nullopt when the 16-byte header is incomplete or the magic is unknown. Data that breaks
// off later gives the text unpacked so far, so a result may be shorter than the header announces.
std::optional<std::string> DecompressOutlookRtf(std::string_view AData)
{
    if (AData.size() < 16)
        return std::nullopt;
    const uint32_t compressedSize = Le32(AData, 0);
    const uint32_t rawSize = Le32(AData, 4);
    const uint32_t magic = Le32(AData, 8);
    // The compressed size counts from the raw size field on.
    const std::string_view content = AData.substr(16, std::min<size_t>(AData.size() - 16, compressedSize >= 12 ? compressedSize - 12 : 0));
    if (magic == UncompressedMagic)
        return std::string(content.substr(0, std::min<size_t>(content.size(), rawSize)));
    if (magic != CompressedMagic)
        return std::nullopt;
    std::array<char, 4096> ring {};
    std::memcpy(ring.data(), RtfPreamble.data(), RtfPreamble.size());
    size_t write = RtfPreamble.size();
    std::string out;
    // rawSize comes from the data, so the advance allocation is capped at 64 MiB. Longer output
    // still works, as the string grows when needed.
    out.reserve(std::min<size_t>(rawSize, 64U << 20));
    size_t at = 0;
    while (at < content.size() && out.size() < rawSize) {
        const uint8_t control = static_cast<uint8_t>(content[at++]);
        // The control byte describes the next eight items, lowest bit first: 0 is a literal byte,
        // 1 a reference. 0x05 means reference, literal, reference and then five literals.
        for (int bit = 0; bit < 8 && out.size() < rawSize; ++bit) {
            if ((control & (1U << bit)) == 0) {
                if (at >= content.size())
                    return out;
                const char c = content[at++];
                out += c;
                ring[write] = c;
                write = (write + 1) % ring.size();
                continue;
            }
            if (at + 2 > content.size())
                return out;
            // High byte first, unlike the header fields. The bytes 12 34 give offset 0x123 = 291
            // and length 4 + 2 = 6.
            const uint16_t reference = static_cast<uint16_t>((static_cast<uint8_t>(content[at]) << 8) | static_cast<uint8_t>(content[at + 1]));
            at += 2;
            const size_t offset = reference >> 4;
            const size_t length = (reference & 0x0F) + 2;
            // A reference to the write position ends the data.
            if (offset == write)
                return out;
            // Copied byte by byte because source and target may overlap: an offset one before the
            // write position with length 5 repeats the last character five times. A block copy
            // would read bytes not yet written.
            for (size_t k = 0; k < length && out.size() < rawSize; ++k) {
                const char c = ring[(offset + k) % ring.size()];
                out += c;
                ring[write] = c;
                write = (write + 1) % ring.size();
            }
        }
    }
    return out;
}

// The first pass finds the kind and the content. Only an HTML body needs the second pass for its
// text; for a plain body, content and text are the same.
TOutlookRtfBody ReadOutlookRtfBody(std::string_view ARtf, uint32_t ADefaultCodePage)
{
    TOutlookRtfBody body = TRtfBodyReader(ARtf, ADefaultCodePage, false).Read();
    body.Text = body.Kind == TOutlookRtfBody::rbkHtml ? TRtfBodyReader(ARtf, ADefaultCodePage, true).Read().Content : body.Content;
    return body;
}

}
