#pragma once

// The computed style of one element: the record the cascade writes and layout, mail
// preparation and the viewer read. A plain value; children start from a copy of their
// parent's record.
//
// Units: lengths are CSS pixels (float); percentages sit in fields of their own as the
// number before "%"; colours are 0xAARRGGBB; angles are degrees. The field order is
// fixed: the resolved-style cache key feeds the fields in this order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Dom/FlatKeyTable.h"
#include "HtmlViewer/Style/StyleFields.h"

namespace HtmlViewer {

using TAlphaColor = uint32_t;

enum THtmlDisplayKind : uint8_t {
    mdInline,
    mdBlock,
    mdListItem,
    mdTable,
    mdTableRow,
    mdTableCell,
    mdImage,
    mdButton,
    mdRule,
    mdHidden,
};
enum THtmlTextAlign : uint8_t { mtaAuto, mtaLeft, mtaCenter, mtaRight, mtaJustify };
enum THtmlTextDirectionKind : uint8_t { mtdAuto, mtdLtr, mtdRtl };
enum THtmlUnicodeBidiKind : uint8_t {
    mubNormal,
    mubEmbed,
    mubBidiOverride,
    mubIsolate,
    mubIsolateOverride,
    mubPlainText,
};
enum THtmlVerticalAlign : uint8_t { mvaTop, mvaMiddle, mvaBottom };
enum THtmlTextTransformKind : uint8_t { mttNone, mttUppercase, mttLowercase, mttCapitalize };
enum THtmlListStyleType : uint8_t {
    mlstDisc,
    mlstCircle,
    mlstSquare,
    mlstDecimal,
    mlstDecimalLeadingZero,
    mlstLowerAlpha,
    mlstUpperAlpha,
    mlstLowerRoman,
    mlstUpperRoman,
    mlstNone,
};
enum THtmlWordBreakKind : uint8_t { mwbNormal, mwbBreakAll, mwbKeepAll };
enum THtmlOverflowWrapKind : uint8_t { mowNormal, mowBreakWord, mowAnywhere };
enum THtmlBackgroundSizeKind : uint8_t { mbsAuto, mbsCover, mbsContain };
enum THtmlBackgroundRepeatKind : uint8_t { mbrRepeat, mbrNoRepeat, mbrRepeatX, mbrRepeatY };
enum THtmlBackgroundPositionKind : uint8_t { mbpAuto, mbpLeft, mbpCenter, mbpRight, mbpTop, mbpBottom };
enum THtmlObjectFitKind : uint8_t { mofFill, mofContain, mofCover, mofNone, mofScaleDown };
enum THtmlBoxSizingKind : uint8_t { mbxContentBox, mbxBorderBox };
enum THtmlFloatKind : uint8_t { mfNone, mfLeft, mfRight };
enum THtmlClearKind : uint8_t { mcNone, mcLeft, mcRight, mcBoth };
enum THtmlPositionKind : uint8_t { mpStatic, mpRelative, mpAbsolute };
enum THtmlFlexDirectionKind : uint8_t { mfdRow, mfdColumn };
enum THtmlFlexWrapKind : uint8_t { mfwNoWrap, mfwWrap };
enum THtmlFlexJustifyKind : uint8_t {
    mfjStart,
    mfjCenter,
    mfjEnd,
    mfjSpaceBetween,
    mfjSpaceAround,
    mfjSpaceEvenly,
};
enum THtmlFlexAlignItemsKind : uint8_t { mfaStretch, mfaStart, mfaCenter, mfaEnd, mfaBaseline };
enum THtmlGridAutoFlowKind : uint8_t { mgafRow, mgafColumn };
enum THtmlIntrinsicSizeKind : uint8_t { misNone, misMinContent, misMaxContent, misFitContent };

struct THtmlIntrinsicSizeSpec {
    THtmlIntrinsicSizeKind Kind = misNone;
    float LimitPx = 0; // the pixel limit of fit-content(), 0 when none
    float LimitPercent = 0; // the percentage limit of fit-content(), 0..100
    bool HasPercentLimit = false;
    bool operator==(const THtmlIntrinsicSizeSpec&) const = default;
};

struct THtmlLinearGradientStop {
    TAlphaColor Color = 0;
    float Offset = 0; // 0..1 along the gradient line
    bool operator==(const THtmlLinearGradientStop&) const = default;
};

enum THtmlBorderEdge : uint8_t { hbeTop, hbeRight, hbeBottom, hbeLeft };
// Bit n set: the side with ordinal n has a border.
using THtmlBorderEdges = uint8_t;
inline constexpr THtmlBorderEdges AllBorderEdges = 15;
constexpr THtmlBorderEdges BorderEdgeBit(THtmlBorderEdge AEdge)
{
    return static_cast<THtmlBorderEdges>(1u << AEdge);
}
using THtmlBorderSideWidths = std::array<float, 4>;
using THtmlBorderSideColors = std::array<TAlphaColor, 4>;

struct THtmlResolvedStyle {
    THtmlDisplayKind Display = mdInline;
    bool IsInlineBlock = false;
    bool ReplacedIsBlock = false;
    float FontSize = 16;
    bool FontSizeFromLegacyFontTag = false;
    std::string FontFamily = "Times New Roman";
    TAlphaColor FontColor = 0xFF000000;
    VEL_STYLE_BACKGROUND_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_FONT_STYLES_FIELDS(VEL_DECLARE_STYLE_FIELD)
    bool Monospace = false;
    VEL_STYLE_WHITE_SPACE_FIELDS(VEL_DECLARE_STYLE_FIELD)
    int32_t HeadingLevel = 0;
    float LineHeight = 0; // px; 0 = normal
    bool LineHeightIsUnitless = false;
    float LineHeightMultiplier = 0;
    VEL_STYLE_MARGINS_FIELDS(VEL_DECLARE_STYLE_FIELD)
    // Whether the top (bottom) margin is the default one of the element's kind that a
    // table cell or the body of a quirks mode document leaves out at its edge (a
    // paragraph's both, a list's top); a margin the author gives that side clears it.
    bool MarginTopQuirky = false;
    bool MarginBottomQuirky = false;
    VEL_STYLE_BOX_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_INTRINSIC_WIDTHS_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_WIDTHS_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_HEIGHTS_FIELDS(VEL_DECLARE_STYLE_FIELD)
    float BorderRadius = 0;
    float TextIndent = 0;
    THtmlListStyleType ListStyleType = mlstDisc;
    VEL_STYLE_EFFECTS_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_BACKGROUND_LAYER_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_OBJECT_FIT_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_POSITION_FIELDS(VEL_DECLARE_STYLE_FIELD)
    VEL_STYLE_FLEX_GRID_FIELDS(VEL_DECLARE_STYLE_FIELD)
    THtmlTextAlign TextAlign = mtaAuto;
    VEL_STYLE_TEXT_KINDS_FIELDS(VEL_DECLARE_STYLE_FIELD)
    // Whether the element's own style or valign attribute gives its vertical alignment
    // (top included): a table cell that nothing aligns is centred in its row.
    bool VerticalAlignGiven = false;
    bool BorderCollapse = false;
    float BorderSpacing = 0;
    bool TableLayoutFixed = false;
    bool IsTableHeader = false;
    std::string LinkHref;
    std::vector<std::string> CustomPropertyNames;
    std::vector<std::string> CustomPropertyValues;
    // Position of each name in the two lists by a hash of the A-Z folded name, so a var()
    // is one look-up. One flat array: a style with tens of thousands of custom properties
    // is copied to every element below it, and a node per entry made most of the cost of
    // those copies. Derived from the names, so two styles with equal names compare equal
    // whatever their tables hold.
    struct TCustomPropertyIndex {
        TFlatKeyTable<int> Table;
        bool operator==(const TCustomPropertyIndex&) const { return true; }
    };
    TCustomPropertyIndex CustomPropertyIndex;

    bool operator==(const THtmlResolvedStyle&) const = default;

    // 0-based index of the custom property (A-Z folded comparison), -1 when absent.
    int IndexOfCustomProperty(std::string_view AName) const;
    // Ignores a blank name; otherwise stores the trimmed value under the trimmed name,
    // in place when the name exists, appended at the end when it does not.
    void SetCustomProperty(std::string_view AName, std::string_view AValue);
    bool TryGetCustomProperty(std::string_view AName, std::string& AValue) const;

    // The ten background-position fields into the target's ten object-position fields
    // (kinds, flags, values in order), and the other way round.
    void CopyBackgroundPositionToObjectPosition(THtmlResolvedStyle& ATarget) const;
    void CopyObjectPositionToBackgroundPosition(THtmlResolvedStyle& ATarget) const;
};

// Every field at its initial value.
THtmlResolvedStyle DefaultResolvedStyle();

// The 19 property names whose values children take over by default (A-Z folded).
bool IsInheritedCssProperty(std::string_view APropertyName);

// Copies the initial values of the fields that belong to the lower-case property name
// into AStyle; names without fields ("font", "border-style", custom properties, unknown
// names) change nothing.
void ResetCssPropertyToInitial(THtmlResolvedStyle& AStyle, std::string_view APropertyName);

}
