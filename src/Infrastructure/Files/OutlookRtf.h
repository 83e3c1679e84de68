#pragma once

// The RTF body of an Outlook item (PidTagRtfCompressed): the compressed form Outlook
// stores ([MS-OXRTFCP]: a dictionary coder over a 4096-byte ring that starts with a
// fixed RTF preamble, or the uncompressed "MELA" form), and the body inside the RTF. An
// HTML body that Outlook kept as RTF (\fromhtml, [MS-OXRTFEX]) comes back as its HTML,
// a plain body kept as RTF (\fromtext) as its text, and any other RTF as the plain text
// of its paragraphs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure::OutlookItems {

// The RTF bytes of a PidTagRtfCompressed value; none when the header is not one of the
// two forms or the data ends before its header says.
std::optional<std::string> DecompressOutlookRtf(std::string_view AData);

struct TOutlookRtfBody {
    enum TKind : uint8_t { rbkText, rbkHtml } Kind = rbkText;
    // UTF-8: the encapsulated HTML, or the text (paragraphs ended by CR LF).
    std::string Content;
    // The text as an RTF reader shows it (for HTML its text without the tags).
    std::string Text;
};

// The body the RTF holds; its 8-bit text is in the code page the RTF names
// (\ansicpg), else in ADefaultCodePage.
TOutlookRtfBody ReadOutlookRtfBody(std::string_view ARtf, uint32_t ADefaultCodePage);

}
