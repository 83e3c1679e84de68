/*
 * Plain value types with no tree access: byte-sized enumerations, a small bit set of inline
 * formats, and two records that describe character style and object layout. The bit set uses the
 * ordinals of THtmlEditorInlineFormat as bit positions, and the character style holds two such
 * sets side by side.
 */
#pragma once

// Enumerations and records the editing commands and the editor surface exchange. The
// value order is part of the interface: the editor surface passes and stores them.

#include <cstdint>
#include <string>

namespace HtmlViewer {

enum THtmlEditorParagraphAlignment : uint8_t { hepaLeft, hepaCenter, hepaRight, hepaJustify };
enum THtmlEditorObjectAnchor : uint8_t { heoaInline, heoaCharacter, heoaParagraph, heoaPage };
enum THtmlEditorTextWrap : uint8_t { hetwInline, hetwSquareLeft, hetwSquareRight, hetwTopBottom, hetwInFront };
enum THtmlEditorParagraphStyle : uint8_t {
    hepsNormal,
    hepsHeading1,
    hepsHeading2,
    hepsHeading3,
    hepsHeading4,
    hepsHeading5,
    hepsHeading6,
    hepsQuote,
    hepsPreformatted,
    hepsMixed,
};
enum THtmlEditorListKind : uint8_t { helkNone, helkBullet, helkNumbered, helkMixed };
enum THtmlEditorListStyle : uint8_t {
    helsAutomatic,
    helsDisc,
    helsCircle,
    helsSquare,
    helsDecimal,
    helsDecimalLeadingZero,
    helsLowerAlpha,
    helsUpperAlpha,
    helsLowerRoman,
    helsUpperRoman,
    helsNone,
    helsMixed,
};
enum THtmlEditorTabAlignment : uint8_t { hetaLeft, hetaCenter, hetaRight, hetaDecimal };
enum THtmlEditorTabLeader : uint8_t { hetlNone, hetlDots, hetlDashes, hetlUnderline, hetlMiddleDot };
enum THtmlEditorInlineFormat : uint8_t { heifBold, heifItalic, heifUnderline, heifStrikeThrough };

// A set of THtmlEditorInlineFormat (bit n = the value with ordinal n).
struct THtmlEditorInlineFormats {
    // One byte has room for ordinals 0 to 7. Including bold (0) and underline (2) gives 1 + 4 = 5;
    // excluding bold then leaves 4.
    uint8_t Bits = 0;

    constexpr bool Contains(THtmlEditorInlineFormat AFormat) const { return (Bits & (1u << AFormat)) != 0; }
    constexpr void Include(THtmlEditorInlineFormat AFormat) { Bits = static_cast<uint8_t>(Bits | (1u << AFormat)); }
    // The complement is computed in a wider type and has high bits set; the cast brings the result
    // back to one byte.
    constexpr void Exclude(THtmlEditorInlineFormat AFormat) { Bits = static_cast<uint8_t>(Bits & ~(1u << AFormat)); }
    constexpr bool Empty() const { return Bits == 0; }
    friend constexpr bool operator==(THtmlEditorInlineFormats, THtmlEditorInlineFormats) = default;
};

// With two sets, a format can be in DefinedFormats but not in EnabledFormats, which keeps "defined
// as off" apart from "not defined".
struct THtmlEditorCharacterStyle {
    THtmlEditorInlineFormats DefinedFormats;
    THtmlEditorInlineFormats EnabledFormats;
    // The flag, not the string, says whether a value is defined, so an empty string can be a
    // defined value.
    bool FontFamilyDefined = false;
    std::string FontFamilyCss;
    bool FontSizeDefined = false;
    std::string FontSizeCss;
    bool FontColorDefined = false;
    std::string FontColorCss;
    bool BackgroundColorDefined = false;
    std::string BackgroundColorCss;
};

// A default layout is inline in both Anchor and Wrap, with all offsets, distances and the order at
// zero.
struct THtmlEditorObjectLayout {
    std::string ObjectId;
    THtmlEditorObjectAnchor Anchor = heoaInline;
    THtmlEditorTextWrap Wrap = hetwInline;
    float OffsetX = 0;
    float OffsetY = 0;
    float DistanceLeft = 0;
    float DistanceTop = 0;
    float DistanceRight = 0;
    float DistanceBottom = 0;
    int32_t ZOrder = 0;
};

// True when no format and none of the four value flags is defined.
bool IsEditorCharacterStyleEmpty(const THtmlEditorCharacterStyle& AStyle);

}
