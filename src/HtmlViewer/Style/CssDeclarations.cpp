/*
 * Turns declaration text into a parsed block and applies such a block to a THtmlResolvedStyle.
 * Parsing looks each property name up in one table of applier functions; applying walks the items
 * in text order, resolves var() and the CSS-wide keywords, then calls the applier found at parse
 * time. Line height waits until the walk is over, because it depends on the final font size.
 * Margins, paddings and two colours can have their effect found in advance by running the applier
 * on two unlike styles. A memo behind a mutex shares parsed blocks between callers by their text.
 */
#include "HtmlViewer/Style/CssDeclarations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "Core/ScanWork.h"
#include "HtmlViewer/Style/CssBoxValues.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Style/CssFonts.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

// One context serves the whole walk of a block: V and L are replaced for each declaration that
// reaches an applier, while the line-height fields gather what is applied after the last one. V
// and L are views, so the strings behind them must outlive the applier call. FindFixedEffect and
// ApplyCssDeclarationBlock fill this struct by position, so a field added or moved here has to be
// matched in both initialiser lists.
struct THtmlCssApplyContext {
        THtmlResolvedStyle& S;
        std::string_view V; // the value after var() substitution
        std::string_view L; // V trimmed and lower-cased, for keyword tests
        // The bases go to ParseCssLength and TryParseIntrinsicSize: WBase for width, left and
        // right and their kin, HBase for height, top and bottom.
        float WBase = 0;
        float HBase = 0;
        // What relative font sizes refer to: the parent's size, so that applying a
        // block again gives the same size.
        float ParentFontSize = 0;
        // The line-height applier records its value here instead of applying it. With several such
        // declarations the last one applied wins, since each overwrites the record.
        bool HasLineHeight = false;
        std::string LineHeight;
        // The line-height declaration last applied when its value needed no
        // substitution (its value read beforehand); nil otherwise.
        const THtmlCssDeclaration* LineHeightDeclaration = nullptr;
        // The line-height applier needs both fields: Current leads it to the value read at parse
        // time, and Substituted tells it that the text came out of a var(), for which no value was
        // read beforehand.
        const THtmlCssDeclaration* Current = nullptr;
        bool Substituted = false;
        // Kept apart from LineHeight because it has lower rank: it counts when the walk met no
        // line-height and the style has no line height above 0.
        bool HasMsoLineHeight = false;
        std::string MsoLineHeight;
};

namespace {

    using THandler = THtmlCssApplier;

    // Takes neither WBase nor HBase, so the result doesn't depend on the size of the container.
    // The appliers pass the field's present value as ACurrent.
    float Len16(const THtmlCssApplyContext& c, float ACurrent)
    {
        return ParseCssLengthEm16(c.V, ACurrent);
    }

    float LenPx(const THtmlCssApplyContext& c, float ACurrent)
    {
        return ParseCssLengthPx(c.V, ACurrent);
    }



    // The value auto clears the flag and leaves FlexAlignSelf as it was, so a reader has to test
    // HasFlexAlignSelf first. The value comes as a parameter and not through the context, because
    // place-self passes one half of its own value.
    void ApplyAlignSelf(THtmlResolvedStyle& s, std::string_view AValue)
    {
        if (CssTrimLower(AValue) == "auto") {
            s.HasFlexAlignSelf = false;
            return;
        }
        s.HasFlexAlignSelf = true;
        s.FlexAlignSelf = ParseAlignItemsValue(AValue, s.FlexAlignSelf);
    }

    void ApplyJustifySelf(THtmlResolvedStyle& s, std::string_view AValue)
    {
        if (CssTrimLower(AValue) == "auto") {
            s.HasGridJustifySelf = false;
            return;
        }
        s.HasGridJustifySelf = true;
        s.GridJustifySelf = ParseAlignItemsValue(AValue, s.GridJustifySelf);
    }

    // width, min-width and max-width share one grammar.
    void ApplyWidthGroup(THtmlCssApplyContext& c, THtmlIntrinsicSizeSpec& ASpec, float& APx, float& APercent,
        bool ANoneIsAuto)
    {
        // Callers choose whether none means auto: min-width and max-width pass true, width passes
        // false, so "width: none" goes on to the parsers below.
        if (c.L == "auto" || (ANoneIsAuto && c.L == "none")) {
            ClearIntrinsicSizeSpec(ASpec);
            APercent = 0;
            APx = 0;
            return;
        }
        // The intrinsic size, the percentage and the pixel width exclude one another. Each branch
        // clears the two it doesn't set, otherwise a later declaration would leave the earlier
        // one's value beside its own.
        if (TryParseIntrinsicSize(c.V, c.WBase, ASpec)) {
            APercent = 0;
            APx = 0;
            return;
        }
        ClearIntrinsicSizeSpec(ASpec);
        // A percentage above 0 is stored as such for later layout: "50%" gives APercent 50 and APx
        // 0. Anything else is read as a length against WBase, with 0 rather than the earlier width
        // as the fallback.
        APercent = ParseCssPercentNumber(c.V);
        APx = APercent > 0 ? 0 : ParseCssLength(c.V, 0, c.WBase, 0);
    }

    // Looks for the word anywhere in the value, so "solid 2px red" and "2px solid red" both pass.
    // The border shorthands leave the style untouched when none of the three words is there.
    bool HasBorderStyleWord(std::string_view ALower)
    {
        return Contains(ALower, "solid") || Contains(ALower, "dashed") || Contains(ALower, "dotted");
    }

    // BorderColor is not part of the reset; with no edge bits and zero widths the border is gone
    // without it.
    void ClearBorder(THtmlResolvedStyle& s)
    {
        s.BorderWidth = 0;
        s.BorderDashed = false;
        s.BorderEdges = 0;
        s.BorderSideWidths = {};
        s.BorderSideColors = {};
    }

    // Updates one side together with the summary fields that the four sides share. BorderWidth is
    // raised to the widest side and BorderDashed stays set once a side has set it, because a
    // single side must not undo what another one put there. From a BorderWidth of 0, "border-top:
    // 1px solid" followed by "border-left: 3px dashed" ends with side widths 1 and 3, BorderWidth
    // 3 and BorderDashed true.
    void ApplyBorderSide(THtmlCssApplyContext& c, THtmlBorderEdge AEdge)
    {
        THtmlResolvedStyle& s = c.S;
        size_t side = AEdge;
        if (c.L == "none" || c.L == "0") {
            s.BorderSideWidths[side] = 0;
            s.BorderSideColors[side] = 0;
            s.BorderEdges = static_cast<THtmlBorderEdges>(s.BorderEdges & ~BorderEdgeBit(AEdge));
            return;
        }
        if (!HasBorderStyleWord(c.L))
            return;
        s.BorderDashed = s.BorderDashed || Contains(c.L, "dashed") || Contains(c.L, "dotted");
        float w = 1;
        // A shorthand may leave the width out, as in "solid red"; it then counts as 1. The reset
        // also drops whatever the parser may have written before it gave up.
        if (!TryParseBorderWidth(c.V, 1, w))
            w = 1;
        s.BorderWidth = std::max(s.BorderWidth, w);
        s.BorderEdges = static_cast<THtmlBorderEdges>(s.BorderEdges | BorderEdgeBit(AEdge));
        TAlphaColor color = 0;
        // Without a colour of its own the border takes the font colour that the style has at this
        // point of the walk.
        s.BorderColor = TryExtractBorderColor(c.V, s.FontColor, color) ? color : s.FontColor;
        s.BorderSideWidths[side] = w;
        s.BorderSideColors[side] = s.BorderColor;
    }

    // The edge bit follows the width: "border-left-width: 0" takes the left edge out of
    // BorderEdges, and a positive width puts it in even when no border shorthand came before. A
    // negative width is stored as 0 for the side and clears the bit as well.
    void ApplyBorderSideWidth(THtmlCssApplyContext& c, THtmlBorderEdge AEdge)
    {
        THtmlResolvedStyle& s = c.S;
        float w = Len16(c, s.BorderSideWidths[AEdge]);
        s.BorderSideWidths[AEdge] = std::max(0.0f, w);
        s.BorderWidth = std::max(s.BorderWidth, w);
        if (w > 0)
            s.BorderEdges = static_cast<THtmlBorderEdges>(s.BorderEdges | BorderEdgeBit(AEdge));
        else
            s.BorderEdges = static_cast<THtmlBorderEdges>(s.BorderEdges & ~BorderEdgeBit(AEdge));
    }

    // The side's present colour is the default for the parser. BorderColor takes the same colour,
    // so after several sides it holds that of the last one applied.
    void ApplyBorderSideColor(THtmlCssApplyContext& c, THtmlBorderEdge AEdge)
    {
        THtmlResolvedStyle& s = c.S;
        TAlphaColor color = c.L == "currentcolor" ? s.FontColor : ParseCssColorDef(c.V, s.BorderSideColors[AEdge]);
        s.BorderSideColors[AEdge] = color;
        s.BorderColor = color;
    }

    // AHas is what tells "left: 0" from "left: auto", since APx is 0 in both cases. The caller
    // picks the base, WBase for left and right and HBase for top and bottom, so one function
    // serves four properties.
    void ApplyLeftRight(THtmlCssApplyContext& c, bool& AHas, float& APx, float ABase)
    {
        if (c.L == "auto") {
            AHas = false;
            APx = 0;
            return;
        }
        AHas = true;
        APx = ParseCssLength(c.V, APx, ABase, 0);
    }

    void ClearOtherBackgroundAxis(THtmlResolvedStyle& s, bool AClearY)
    {
        if (AClearY) {
            s.BackgroundPositionY = mbpAuto;
            s.HasBackgroundPositionYPercent = s.HasBackgroundPositionYPx = false;
            s.BackgroundPositionYPercent = s.BackgroundPositionYPx = 0;
        } else {
            s.BackgroundPositionX = mbpAuto;
            s.HasBackgroundPositionXPercent = s.HasBackgroundPositionXPx = false;
            s.BackgroundPositionXPercent = s.BackgroundPositionXPx = 0;
        }
    }

    void CenterOtherObjectAxis(THtmlResolvedStyle& s, bool ACenterY)
    {
        if (ACenterY) {
            s.ObjectPositionY = mbpCenter;
            s.HasObjectPositionYPercent = true;
            s.HasObjectPositionYPx = false;
            s.ObjectPositionYPercent = 50;
            s.ObjectPositionYPx = 0;
        } else {
            s.ObjectPositionX = mbpCenter;
            s.HasObjectPositionXPercent = true;
            s.HasObjectPositionXPx = false;
            s.ObjectPositionXPercent = 50;
            s.ObjectPositionXPx = 0;
        }
    }

    void ApplyBackgroundImage(THtmlCssApplyContext& c)
    {
        THtmlResolvedStyle& s = c.S;
        s.HasLinearGradient = ParseLinearGradient(c.V, s.LinearGradientAngleDeg, s.LinearGradientStops);
        if (s.HasLinearGradient) {
            s.BackgroundImageUrl.clear();
        } else {
            // ParseLinearGradient may fail after it has set the angle. For "linear-gradient(90deg,
            // red)" it reads 90, then finds a single stop and returns false. Without this reset
            // the style would keep 90 beside HasLinearGradient false.
            s.LinearGradientAngleDeg = 180;
            s.LinearGradientStops.clear();
            s.BackgroundImageUrl = ExtractCssUrl(c.V);
        }
    }

    // Built once, on the first call, and read without a lock after that, which holds as long as
    // nobody changes the map later. The keys are views of string literals, which live as long as
    // the program; a key made from a temporary string would dangle. A name that isn't in the table
    // gets a null Handler at parse time and has no effect on the style unless it is a custom
    // property or carries a CSS-wide keyword.
    const std::unordered_map<std::string_view, THandler>& PropertyTable()
    {
        static const std::unordered_map<std::string_view, THandler> table = [] {
            std::unordered_map<std::string_view, THandler> t;
            t["display"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                // Cleared before the value is looked at, so that any value but inline-block drops
                // the flag. An inline-block has the same Display as a block and differs by this
                // flag alone.
                s.IsInlineBlock = false;
                std::string_view v = c.L;
                if (v == "none")
                    s.Display = mdHidden;
                else if (v == "block")
                    s.Display = mdBlock;
                else if (v == "flex" || v == "inline-flex") {
                    s.Display = mdBlock;
                    s.IsFlexContainer = true;
                    s.IsGridContainer = false;
                    s.FlexDirection = mfdRow;
                } else if (v == "grid" || v == "inline-grid") {
                    s.Display = mdBlock;
                    s.IsFlexContainer = false;
                    s.IsGridContainer = true;
                } else if (v == "inline")
                    s.Display = mdInline;
                else if (v == "inline-block") {
                    s.Display = mdBlock;
                    s.IsInlineBlock = true;
                } else if (v == "table")
                    s.Display = mdTable;
                else if (v == "table-row")
                    s.Display = mdTableRow;
                else if (v == "table-cell")
                    s.Display = mdTableCell;
            };
            t["flex-direction"] = [](THtmlCssApplyContext& c) {
                c.S.FlexDirection = (c.L == "column" || c.L == "column-reverse") ? mfdColumn : mfdRow;
            };
            t["flex-wrap"] = [](THtmlCssApplyContext& c) {
                // The word nowrap contains "wrap" and has to be ruled out first. The substring
                // test lets wrap-reverse count as wrapping too.
                c.S.FlexWrap = c.L != "nowrap" && Contains(c.L, "wrap") ? mfwWrap : mfwNoWrap;
            };
            t["flex-flow"] = [](THtmlCssApplyContext& c) { ApplyFlexFlow(c.V, c.S); };
            t["gap"] = [](THtmlCssApplyContext& c) {
                c.S.FlexGap = Len16(c, c.S.FlexGap);
                c.S.GridColumnGap = Len16(c, c.S.GridColumnGap);
                c.S.GridRowGap = Len16(c, c.S.GridRowGap);
            };
            t["column-gap"] = [](THtmlCssApplyContext& c) {
                // The style has a single gap for flex containers, which gap and column-gap set;
                // row-gap writes the grid field alone.
                c.S.FlexGap = Len16(c, c.S.FlexGap);
                c.S.GridColumnGap = Len16(c, c.S.GridColumnGap);
            };
            t["row-gap"] = [](THtmlCssApplyContext& c) { c.S.GridRowGap = Len16(c, c.S.GridRowGap); };
            t["justify-content"] = [](THtmlCssApplyContext& c) {
                c.S.FlexJustify = ParseJustifyContentValue(c.V, c.S.FlexJustify);
            };
            t["align-content"] = [](THtmlCssApplyContext& c) {
                c.S.GridAlignContent = ParseJustifyContentValue(c.V, c.S.GridAlignContent);
            };
            t["align-items"] = [](THtmlCssApplyContext& c) {
                c.S.FlexAlignItems = ParseAlignItemsValue(c.V, c.S.FlexAlignItems);
            };
            t["justify-items"] = [](THtmlCssApplyContext& c) {
                c.S.GridJustifyItems = ParseAlignItemsValue(c.V, c.S.GridJustifyItems);
            };
            t["align-self"] = [](THtmlCssApplyContext& c) { ApplyAlignSelf(c.S, c.V); };
            t["justify-self"] = [](THtmlCssApplyContext& c) { ApplyJustifySelf(c.S, c.V); };
            t["place-content"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitSlashPair(c.V, first, second);
                // The first half is the align value and the second the justify value, the order
                // that CSS uses for the place- shorthands. Swapping the halves would compile and
                // turn the axes round.
                c.S.GridAlignContent = ParseJustifyContentValue(first, c.S.GridAlignContent);
                c.S.FlexJustify = ParseJustifyContentValue(second, c.S.FlexJustify);
            };
            t["place-items"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitSlashPair(c.V, first, second);
                c.S.FlexAlignItems = ParseAlignItemsValue(first, c.S.FlexAlignItems);
                c.S.GridJustifyItems = ParseAlignItemsValue(second, c.S.GridJustifyItems);
            };
            t["place-self"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitSlashPair(c.V, first, second);
                ApplyAlignSelf(c.S, first);
                ApplyJustifySelf(c.S, second);
            };
            t["flex-grow"] = [](THtmlCssApplyContext& c) { c.S.FlexGrow = std::max(0.0f, LenPx(c, c.S.FlexGrow)); };
            t["flex-shrink"] = [](THtmlCssApplyContext& c) {
                c.S.FlexShrink = std::max(0.0f, LenPx(c, c.S.FlexShrink));
            };
            t["flex-basis"] = [](THtmlCssApplyContext& c) { ApplyFlexBasis(c.V, c.S); };
            t["flex"] = [](THtmlCssApplyContext& c) { ApplyFlexShorthand(c.V, c.S); };
            t["order"] = [](THtmlCssApplyContext& c) {
                // Text that isn't an integer leaves the earlier order in place; z-index below
                // follows the same rule.
                int value = 0;
                if (TryStrToIntInvariant(c.V, value))
                    c.S.FlexOrder = value;
            };
            t["grid-auto-flow"] = [](THtmlCssApplyContext& c) { ApplyGridAutoFlow(c.V, c.S); };
            // The track and area texts are stored trimmed but unread, so malformed text reaches
            // the style as well, and the code that lays out the grid has to cope with it.
            t["grid-auto-columns"] = [](THtmlCssApplyContext& c) { c.S.GridAutoColumnsText = CssTrim(c.V); };
            t["grid-auto-rows"] = [](THtmlCssApplyContext& c) { c.S.GridAutoRowsText = CssTrim(c.V); };
            t["grid-template-columns"] = [](THtmlCssApplyContext& c) { c.S.GridTemplateColumnsText = CssTrim(c.V); };
            t["grid-template-rows"] = [](THtmlCssApplyContext& c) { c.S.GridTemplateRowsText = CssTrim(c.V); };
            t["grid-template-areas"] = [](THtmlCssApplyContext& c) { c.S.GridTemplateAreasText = CssTrim(c.V); };
            t["grid-template"] = [](THtmlCssApplyContext& c) { ApplyGridTemplate(c.V, c.S); };
            t["grid-area"] = [](THtmlCssApplyContext& c) { ApplyGridArea(c.V, c.S); };
            t["grid-column"] = [](THtmlCssApplyContext& c) {
                ParseGridLinePair(
                    c.V, c.S.GridColumnStart, c.S.GridColumnEnd, c.S.GridColumnEndIsSpan, c.S.GridColumnSpan);
            };
            t["grid-row"] = [](THtmlCssApplyContext& c) {
                ParseGridLinePair(c.V, c.S.GridRowStart, c.S.GridRowEnd, c.S.GridRowEndIsSpan, c.S.GridRowSpan);
            };
            t["grid-column-start"] = [](THtmlCssApplyContext& c) {
                // ParseGridLineValue needs somewhere to put its span flag. A start line has no use
                // for it here, so it goes into a local and is dropped; the end lines pass a field
                // of the style.
                bool span = false;
                ParseGridLineValue(c.V, c.S.GridColumnStart, span);
            };
            t["grid-row-start"] = [](THtmlCssApplyContext& c) {
                bool span = false;
                ParseGridLineValue(c.V, c.S.GridRowStart, span);
            };
            t["grid-column-end"] = [](THtmlCssApplyContext& c) {
                ParseGridLineValue(c.V, c.S.GridColumnEnd, c.S.GridColumnEndIsSpan);
            };
            t["grid-row-end"] = [](THtmlCssApplyContext& c) {
                ParseGridLineValue(c.V, c.S.GridRowEnd, c.S.GridRowEndIsSpan);
            };
            t["font-size"] = [](THtmlCssApplyContext& c) {
                // The clamp stores "200px" as 144 and "0" as 1. FontSize therefore stays above 0
                // after this applier, which the line-height arithmetic at the end of the walk
                // relies on.
                c.S.FontSize = std::clamp(ParseCssFontSize(c.V, c.S.FontSize, c.ParentFontSize), 1.0f, 144.0f);
                c.S.FontSizeFromLegacyFontTag = false;
            };
            t["font-family"] = [](THtmlCssApplyContext& c) { c.S.FontFamily = NormalizeFontFamilyList(c.V); };
            t["font-weight"] = [](THtmlCssApplyContext& c) {
                // A keyword is not an integer and counts as weight 0, so "normal" gives false and
                // "bold" is caught by the text test. Among numbers, 500 is not bold and 600 is.
                int weight = 0;
                if (!TryStrToIntInvariant(c.V, weight))
                    weight = 0;
                c.S.Bold = c.L == "bold" || weight >= 600;
            };
            t["font-style"] = [](THtmlCssApplyContext& c) { c.S.Italic = c.L == "italic"; };
            t["font"] = [](THtmlCssApplyContext& c) {
                ApplyFontShorthand(c.V, c.S, c.ParentFontSize);
                c.S.FontSizeFromLegacyFontTag = false;
            };
            t["text-decoration"] = [](THtmlCssApplyContext& c) {
                // The value may carry a colour or a line style as well, as in "underline dotted
                // red", hence the substring tests. Both lines can be on at once, and none switches
                // both off.
                if (Contains(c.L, "none")) {
                    c.S.Underline = false;
                    c.S.StrikeThrough = false;
                } else {
                    c.S.Underline = Contains(c.L, "underline");
                    c.S.StrikeThrough = Contains(c.L, "line-through");
                }
            };
            // Aliases copy an applier that is already stored, so they must come after the line
            // that sets it. Asked for too early, operator[] would insert an empty entry, and the
            // alias would do nothing.
            t["text-decoration-line"] = t["text-decoration"];
            t["white-space"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                // One keyword is spread over three independent flags. The value pre sets all
                // three, pre-wrap keeps spaces and line breaks, pre-line keeps line breaks, nowrap
                // stops wrapping, and any other value, normal included, clears them.
                c.S.PreserveWhitespace = v == "pre" || v == "pre-wrap";
                c.S.PreserveLineBreaks = v == "pre" || v == "pre-wrap" || v == "pre-line";
                c.S.NoWrapText = v == "nowrap" || v == "pre";
            };
            t["text-transform"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                c.S.TextTransform = v == "uppercase" ? mttUppercase
                    : v == "lowercase"               ? mttLowercase
                    : v == "capitalize"              ? mttCapitalize
                                                     : mttNone;
            };
            t["letter-spacing"] = [](THtmlCssApplyContext& c) {
                c.S.LetterSpacing = c.L == "normal" ? 0 : LenPx(c, c.S.LetterSpacing);
            };
            t["word-break"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                if (v == "break-all")
                    c.S.WordBreakKind = mwbBreakAll;
                else if (v == "keep-all")
                    c.S.WordBreakKind = mwbKeepAll;
                else if (v == "break-word") {
                    // This value acts through the other property: it sets OverflowWrapKind and
                    // puts word-break back to normal. The remaining values of word-break leave
                    // OverflowWrapKind alone.
                    c.S.WordBreakKind = mwbNormal;
                    c.S.OverflowWrapKind = mowBreakWord;
                } else
                    c.S.WordBreakKind = mwbNormal;
            };
            t["overflow-wrap"] = [](THtmlCssApplyContext& c) {
                c.S.OverflowWrapKind = c.L == "anywhere" ? mowAnywhere : c.L == "break-word" ? mowBreakWord : mowNormal;
            };
            t["word-wrap"] = t["overflow-wrap"];
            t["color"] = [](THtmlCssApplyContext& c) { c.S.FontColor = ParseCssColorDef(c.V, c.S.FontColor); };
            t["background"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                // Image, gradient and colour are set afresh by the shorthand, so what it doesn't
                // name is cleared: "background: red" drops an earlier url and gradient. The colour
                // falls back to 0 here, whereas background-color falls back to the colour already
                // there.
                s.BackgroundImageUrl.clear();
                s.HasLinearGradient = ParseLinearGradient(c.V, s.LinearGradientAngleDeg, s.LinearGradientStops);
                if (!s.HasLinearGradient) {
                    s.LinearGradientAngleDeg = 180;
                    s.LinearGradientStops.clear();
                }
                // The test runs on lower-cased text so that "URL(" is found too, but the address
                // is taken from V, because lower-casing would alter a path in which case matters.
                if (Contains(AsciiLower(c.V), "url("))
                    s.BackgroundImageUrl = ExtractCssUrl(c.V);
                s.BackgroundColor = ParseCssBackgroundColorDef(c.V, s.FontColor, 0);
                s.BackgroundRepeat = ParseBackgroundRepeat(c.V, s.BackgroundRepeat);
                std::string size = ExtractBackgroundSizeFromShorthand(c.V);
                // An empty result means that the shorthand names no size. The size set earlier
                // then stays, and ApplyBackgroundSize is not run on empty text.
                if (!size.empty())
                    ApplyBackgroundSize(size, s);
                ApplyBackgroundPosition(c.V, s);
            };
            t["background-color"] = [](THtmlCssApplyContext& c) {
                c.S.BackgroundColor = c.L == "currentcolor" ? c.S.FontColor : ParseCssColorDef(c.V, c.S.BackgroundColor);
            };
            t["background-image"] = ApplyBackgroundImage;
            t["background-size"] = [](THtmlCssApplyContext& c) { ApplyBackgroundSize(c.V, c.S); };
            t["background-repeat"] = [](THtmlCssApplyContext& c) {
                c.S.BackgroundRepeat = ParseBackgroundRepeat(c.V, c.S.BackgroundRepeat);
            };
            t["background-position"] = [](THtmlCssApplyContext& c) { ApplyBackgroundPosition(c.V, c.S); };
            t["background-position-x"] = [](THtmlCssApplyContext& c) {
                ApplyBackgroundPosition(c.V, c.S);
                ClearOtherBackgroundAxis(c.S, true);
            };
            t["background-position-y"] = [](THtmlCssApplyContext& c) {
                ApplyBackgroundPosition(c.V, c.S);
                ClearOtherBackgroundAxis(c.S, false);
            };
            t["object-fit"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                c.S.ObjectFit = v == "contain" ? mofContain
                    : v == "cover"             ? mofCover
                    : v == "none"              ? mofNone
                    : v == "scale-down"        ? mofScaleDown
                                               : mofFill;
            };
            t["object-position"] = [](THtmlCssApplyContext& c) { ApplyObjectPosition(c.V, c.S); };
            t["object-position-x"] = [](THtmlCssApplyContext& c) {
                ApplyObjectPosition(c.V, c.S);
                CenterOtherObjectAxis(c.S, true);
            };
            t["object-position-y"] = [](THtmlCssApplyContext& c) {
                ApplyObjectPosition(c.V, c.S);
                CenterOtherObjectAxis(c.S, false);
            };
            t["padding-left"] = [](THtmlCssApplyContext& c) {
                ParsePaddingSide(c.V, c.S.PaddingLeft, c.S.PaddingLeftPercent);
            };
            // Logical sides are plain aliases of physical ones: inline-start is left, inline-end
            // is right, block-start is top and block-end is bottom. The margin and inset
            // properties below use the same mapping.
            t["padding-inline-start"] = t["padding-left"];
            t["padding-top"] = [](THtmlCssApplyContext& c) {
                ParsePaddingSide(c.V, c.S.PaddingTop, c.S.PaddingTopPercent);
            };
            t["padding-block-start"] = t["padding-top"];
            t["padding-right"] = [](THtmlCssApplyContext& c) {
                ParsePaddingSide(c.V, c.S.PaddingRight, c.S.PaddingRightPercent);
            };
            t["padding-inline-end"] = t["padding-right"];
            t["padding-bottom"] = [](THtmlCssApplyContext& c) {
                ParsePaddingSide(c.V, c.S.PaddingBottom, c.S.PaddingBottomPercent);
            };
            t["padding-block-end"] = t["padding-bottom"];
            t["padding"] = [](THtmlCssApplyContext& c) { ApplyPaddingShorthand(c.V, c.S); };
            t["padding-inline"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitPairValue(c.V, first, second);
                ParsePaddingSide(first, c.S.PaddingLeft, c.S.PaddingLeftPercent);
                ParsePaddingSide(second, c.S.PaddingRight, c.S.PaddingRightPercent);
            };
            t["padding-block"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitPairValue(c.V, first, second);
                ParsePaddingSide(first, c.S.PaddingTop, c.S.PaddingTopPercent);
                ParsePaddingSide(second, c.S.PaddingBottom, c.S.PaddingBottomPercent);
            };
            t["margin-top"] = [](THtmlCssApplyContext& c) {
                c.S.MarginTop = Len16(c, c.S.MarginTop);
                // An applier here that sets the top or bottom margin also clears the matching
                // quirky flag, and a new one should do so too. Since the flags are written along
                // with the margins, they are listed among the fixed-effect fields further down.
                c.S.MarginTopQuirky = false;
            };
            t["margin-block-start"] = t["margin-top"];
            t["margin-bottom"] = [](THtmlCssApplyContext& c) {
                c.S.MarginBottom = Len16(c, c.S.MarginBottom);
                c.S.MarginBottomQuirky = false;
            };
            t["margin-block-end"] = t["margin-bottom"];
            t["margin-left"] = [](THtmlCssApplyContext& c) {
                // With auto the old number stays in MarginLeft, so readers have to test the flag
                // before they use the margin. A later length clears the flag again.
                if (c.L == "auto")
                    c.S.MarginLeftAuto = true;
                else {
                    c.S.MarginLeftAuto = false;
                    c.S.MarginLeft = Len16(c, c.S.MarginLeft);
                }
            };
            t["margin-right"] = [](THtmlCssApplyContext& c) {
                if (c.L == "auto")
                    c.S.MarginRightAuto = true;
                else {
                    c.S.MarginRightAuto = false;
                    c.S.MarginRight = Len16(c, c.S.MarginRight);
                }
            };
            t["margin"] = [](THtmlCssApplyContext& c) { ApplyMarginShorthand(c.V, c.S); };
            t["margin-inline"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitPairValue(c.V, first, second);
                ParseMarginSide(first, c.S.MarginLeftAuto, c.S.MarginLeft);
                ParseMarginSide(second, c.S.MarginRightAuto, c.S.MarginRight);
            };
            t["margin-block"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitPairValue(c.V, first, second);
                c.S.MarginTop = ParseCssLengthEm16(first, c.S.MarginTop);
                c.S.MarginBottom = ParseCssLengthEm16(second, c.S.MarginBottom);
                c.S.MarginTopQuirky = c.S.MarginBottomQuirky = false;
            };
            t["margin-inline-start"] = [](THtmlCssApplyContext& c) {
                ParseMarginSide(c.V, c.S.MarginLeftAuto, c.S.MarginLeft);
            };
            t["margin-inline-end"] = [](THtmlCssApplyContext& c) {
                ParseMarginSide(c.V, c.S.MarginRightAuto, c.S.MarginRight);
            };
            t["text-indent"] = [](THtmlCssApplyContext& c) { c.S.TextIndent = Len16(c, c.S.TextIndent); };
            t["overflow"] = [](THtmlCssApplyContext& c) { c.S.OverflowHidden = Contains(c.L, "hidden"); };
            t["overflow-x"] = [](THtmlCssApplyContext& c) {
                // One flag covers both axes, so an axis may switch it on but not off: "overflow-x:
                // visible" must not undo the hidden of overflow-y. The overflow property sets the
                // flag either way.
                c.S.OverflowHidden = c.S.OverflowHidden || c.L == "hidden" || c.L == "clip";
            };
            t["overflow-y"] = t["overflow-x"];
            t["opacity"] = [](THtmlCssApplyContext& c) {
                // Out-of-range values are drawn to the nearest end, so 1.5 becomes 1 and -0.2
                // becomes 0. The fallback is 1, not the opacity that the style already has.
                c.S.Opacity = std::clamp(ParseCssLengthPx(c.V, 1), 0.0f, 1.0f);
            };
            t["transform"] = [](THtmlCssApplyContext& c) {
                THtmlTransformValues values;
                THtmlResolvedStyle& s = c.S;
                s.HasTransform = TryParseTransform(c.V, values);
                // The parser may have filled part of the values before it failed. They are
                // replaced by a default-built set, so the fields copied below don't hold half of a
                // rejected transform; clip-path does the same with its inset.
                if (!s.HasTransform)
                    values = THtmlTransformValues {};
                s.TransformTranslateX = values.TranslateX;
                s.TransformTranslateY = values.TranslateY;
                s.TransformScaleX = values.ScaleX;
                s.TransformScaleY = values.ScaleY;
                s.TransformRotationDeg = values.Rotation;
                s.TransformSkewXDeg = values.SkewX;
                s.TransformSkewYDeg = values.SkewY;
            };
            t["transform-origin"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                TryParseTransformOrigin(c.V, s.TransformOriginX, s.TransformOriginY, s.TransformOriginXIsPercent,
                    s.TransformOriginYIsPercent);
            };
            t["filter"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                s.HasFilter = TryParseFilter(c.V, s.FilterBlurPx, s.FilterBrightness, s.FilterGrayscale);
                // Blur 0, brightness 1 and grayscale 0 change nothing in a picture, so the fields
                // are harmless even to code that reads them without testing HasFilter.
                if (!s.HasFilter) {
                    s.FilterBlurPx = 0;
                    s.FilterBrightness = 1;
                    s.FilterGrayscale = 0;
                }
            };
            t["isolation"] = [](THtmlCssApplyContext& c) { c.S.IsolationIsolate = c.L == "isolate"; };
            t["clip-path"] = [](THtmlCssApplyContext& c) {
                THtmlClipInset inset;
                THtmlResolvedStyle& s = c.S;
                s.HasClipPathInset = TryParseClipPathInset(c.V, inset);
                if (!s.HasClipPathInset)
                    inset = THtmlClipInset {};
                s.ClipPathInsetTop = inset.Top;
                s.ClipPathInsetRight = inset.Right;
                s.ClipPathInsetBottom = inset.Bottom;
                s.ClipPathInsetLeft = inset.Left;
                s.ClipPathInsetTopIsPercent = inset.TopIsPercent;
                s.ClipPathInsetRightIsPercent = inset.RightIsPercent;
                s.ClipPathInsetBottomIsPercent = inset.BottomIsPercent;
                s.ClipPathInsetLeftIsPercent = inset.LeftIsPercent;
            };
            t["visibility"] = [](THtmlCssApplyContext& c) {
                if (c.L == "hidden" || c.L == "collapse")
                    c.S.VisibilityHidden = true;
                else if (c.L == "visible")
                    c.S.VisibilityHidden = false;
            };
            t["text-align"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                if (v == "center")
                    c.S.TextAlign = mtaCenter;
                else if (v == "right")
                    c.S.TextAlign = mtaRight;
                else if (v == "justify")
                    c.S.TextAlign = mtaJustify;
                else if (v == "left")
                    c.S.TextAlign = mtaLeft;
            };
            t["direction"] = [](THtmlCssApplyContext& c) {
                c.S.TextDirection = c.L == "rtl" ? mtdRtl : c.L == "ltr" ? mtdLtr : mtdAuto;
            };
            t["unicode-bidi"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                c.S.UnicodeBidiKind = v == "embed" ? mubEmbed
                    : v == "bidi-override"         ? mubBidiOverride
                    : v == "isolate"               ? mubIsolate
                    : v == "isolate-override"      ? mubIsolateOverride
                    : v == "plaintext"             ? mubPlainText
                                                   : mubNormal;
            };
            t["vertical-align"] = [](THtmlCssApplyContext& c) {
                c.S.VerticalAlign = (c.L == "middle" || c.L == "center") ? mvaMiddle
                    : c.L == "bottom"                                    ? mvaBottom
                                                                         : mvaTop;
                // Set for any value, including those that fall back to mvaTop, so a declared
                // alignment can be told from one that was not declared.
                c.S.VerticalAlignGiven = true;
            };
            t["border-collapse"] = [](THtmlCssApplyContext& c) { c.S.BorderCollapse = c.L == "collapse"; };
            t["border-spacing"] = [](THtmlCssApplyContext& c) { c.S.BorderSpacing = LenPx(c, c.S.BorderSpacing); };
            t["table-layout"] = [](THtmlCssApplyContext& c) { c.S.TableLayoutFixed = c.L == "fixed"; };
            t["width"] = [](THtmlCssApplyContext& c) {
                ApplyWidthGroup(c, c.S.WidthIntrinsicSize, c.S.WidthPx, c.S.WidthPercent, false);
            };
            t["min-width"] = [](THtmlCssApplyContext& c) {
                ApplyWidthGroup(c, c.S.MinWidthIntrinsicSize, c.S.MinWidthPx, c.S.MinWidthPercent, true);
            };
            t["max-width"] = [](THtmlCssApplyContext& c) {
                ApplyWidthGroup(c, c.S.MaxWidthIntrinsicSize, c.S.MaxWidthPx, c.S.MaxWidthPercent, true);
            };
            t["height"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                if (c.L == "auto") {
                    ClearIntrinsicSizeSpec(s.HeightIntrinsicSize);
                    s.HeightPx = 0;
                } else if (TryParseIntrinsicSize(c.V, c.HBase, s.HeightIntrinsicSize)) {
                    s.HeightPx = 0;
                } else {
                    ClearIntrinsicSizeSpec(s.HeightIntrinsicSize);
                    // Unlike width, height has no percentage field here; a percentage goes to
                    // ParseCssLength together with HBase and comes back as pixels.
                    s.HeightPx = ParseCssLength(c.V, s.HeightPx, c.HBase, 0);
                }
            };
            t["min-height"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                if (c.L == "auto" || c.L == "none") {
                    ClearIntrinsicSizeSpec(s.MinHeightIntrinsicSize);
                    s.MinHeightPx = 0;
                } else if (TryParseIntrinsicSize(c.V, c.HBase, s.MinHeightIntrinsicSize)) {
                    s.MinHeightPx = 0;
                } else {
                    ClearIntrinsicSizeSpec(s.MinHeightIntrinsicSize);
                    s.MinHeightPx = std::max(0.0f, ParseCssLength(c.V, s.MinHeightPx, c.HBase, 0));
                }
            };
            t["max-height"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                if (c.L == "none" || c.L == "auto") {
                    ClearIntrinsicSizeSpec(s.MaxHeightIntrinsicSize);
                    s.MaxHeightPx = 0;
                    // MaxHeightPx is 0 both for "max-height: 0" and for no limit at all; this flag
                    // tells them apart. It is also true beside 0 for an intrinsic size, where the
                    // limit lies in MaxHeightIntrinsicSize.
                    s.HasMaxHeightPx = false;
                } else if (TryParseIntrinsicSize(c.V, c.HBase, s.MaxHeightIntrinsicSize)) {
                    s.MaxHeightPx = 0;
                    s.HasMaxHeightPx = true;
                } else {
                    ClearIntrinsicSizeSpec(s.MaxHeightIntrinsicSize);
                    s.MaxHeightPx = std::max(0.0f, ParseCssLength(c.V, 0, c.HBase, 0));
                    s.HasMaxHeightPx = true;
                }
            };
            t["aspect-ratio"] = [](THtmlCssApplyContext& c) {
                c.S.HasAspectRatio = TryParseAspectRatio(c.V, c.S.AspectRatioWidth, c.S.AspectRatioHeight);
            };
            t["border-radius"] = [](THtmlCssApplyContext& c) {
                // From 50% up the radius is stored as the fixed 10000, so 50% and 80% give the
                // same result. Lengths and smaller percentages go through Len16.
                if (EndsWith(c.L, "%") && ParseCssPercentNumber(c.V) >= 50)
                    c.S.BorderRadius = 10000;
                else
                    c.S.BorderRadius = Len16(c, c.S.BorderRadius);
            };
            t["box-sizing"] = [](THtmlCssApplyContext& c) {
                c.S.BoxSizingKind = c.L == "border-box" ? mbxBorderBox : mbxContentBox;
            };
            t["box-shadow"] = [](THtmlCssApplyContext& c) { c.S.HasShadow = HasVisibleBoxShadow(c.V); };
            t["float"] = [](THtmlCssApplyContext& c) {
                c.S.FloatKind = c.L == "left" ? mfLeft : c.L == "right" ? mfRight : mfNone;
            };
            t["clear"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                c.S.ClearKind = v == "left"   ? mcLeft
                    : v == "right"            ? mcRight
                    : (v == "both" || v == "all") ? mcBoth
                                                  : mcNone;
            };
            t["position"] = [](THtmlCssApplyContext& c) {
                std::string_view v = c.L;
                // A fixed box is placed like an absolute one. Values not named here, sticky among
                // them, count as static.
                c.S.PositionKind = (v == "absolute" || v == "fixed") ? mpAbsolute : v == "relative" ? mpRelative : mpStatic;
            };
            t["inset"] = [](THtmlCssApplyContext& c) { ApplyInsetShorthand(c.V, c.S); };
            t["inset-inline"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitPairValue(c.V, first, second);
                ParseInsetSide(first, c.S.HasPositionLeft, c.S.PositionLeftPx);
                ParseInsetSide(second, c.S.HasPositionRight, c.S.PositionRightPx);
            };
            t["inset-block"] = [](THtmlCssApplyContext& c) {
                std::string first;
                std::string second;
                SplitPairValue(c.V, first, second);
                ParseInsetSide(first, c.S.HasPositionTop, c.S.PositionTopPx);
                ParseInsetSide(second, c.S.HasPositionBottom, c.S.PositionBottomPx);
            };
            t["inset-inline-start"] = [](THtmlCssApplyContext& c) {
                ParseInsetSide(c.V, c.S.HasPositionLeft, c.S.PositionLeftPx);
            };
            t["inset-inline-end"] = [](THtmlCssApplyContext& c) {
                ParseInsetSide(c.V, c.S.HasPositionRight, c.S.PositionRightPx);
            };
            t["inset-block-start"] = [](THtmlCssApplyContext& c) {
                ParseInsetSide(c.V, c.S.HasPositionTop, c.S.PositionTopPx);
            };
            t["inset-block-end"] = [](THtmlCssApplyContext& c) {
                ParseInsetSide(c.V, c.S.HasPositionBottom, c.S.PositionBottomPx);
            };
            t["left"] = [](THtmlCssApplyContext& c) { ApplyLeftRight(c, c.S.HasPositionLeft, c.S.PositionLeftPx, c.WBase); };
            t["right"] = [](THtmlCssApplyContext& c) {
                ApplyLeftRight(c, c.S.HasPositionRight, c.S.PositionRightPx, c.WBase);
            };
            t["top"] = [](THtmlCssApplyContext& c) { ApplyLeftRight(c, c.S.HasPositionTop, c.S.PositionTopPx, c.HBase); };
            t["bottom"] = [](THtmlCssApplyContext& c) {
                ApplyLeftRight(c, c.S.HasPositionBottom, c.S.PositionBottomPx, c.HBase);
            };
            t["z-index"] = [](THtmlCssApplyContext& c) {
                int value = 0;
                if (TryStrToIntInvariant(c.V, value))
                    c.S.ZIndex = value;
            };
            t["line-height"] = [](THtmlCssApplyContext& c) {
                c.HasLineHeight = true;
                // Applying is put off because a font-size may still follow: "line-height: 1.5;
                // font-size: 20px" has to give 30. The pointer is set or cleared on each call, so
                // a later line-height with var() can't leave an earlier declaration's value in
                // force.
                c.LineHeightDeclaration = c.Substituted ? nullptr : c.Current;
                // A value read at parse time is used through the pointer and needs no copy. Other
                // text is copied, since V may look into a buffer that the next var() substitution
                // overwrites.
                if (c.LineHeightDeclaration == nullptr || c.LineHeightDeclaration->LineHeight.Kind == 0)
                    c.LineHeight = std::string(c.V);
            };
            t["mso-line-height-alt"] = [](THtmlCssApplyContext& c) {
                c.HasMsoLineHeight = true;
                c.MsoLineHeight = std::string(c.V);
            };
            t["border"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                if (c.L == "none" || c.L == "0") {
                    ClearBorder(s);
                    return;
                }
                if (!HasBorderStyleWord(c.L))
                    return;
                // Assigned outright, because the shorthand covers the four sides at once;
                // ApplyBorderSide has to keep the mark left by the other sides.
                s.BorderDashed = Contains(c.L, "dashed") || Contains(c.L, "dotted");
                float w = 1;
                if (!TryParseBorderWidth(c.V, 1, w))
                    w = 1;
                s.BorderWidth = std::max(s.BorderWidth, w);
                s.BorderEdges = AllBorderEdges;
                TAlphaColor color = 0;
                s.BorderColor = TryExtractBorderColor(c.V, s.FontColor, color) ? color : s.FontColor;
                s.BorderSideWidths = { w, w, w, w };
                s.BorderSideColors = { s.BorderColor, s.BorderColor, s.BorderColor, s.BorderColor };
            };
            t["border-top"] = [](THtmlCssApplyContext& c) { ApplyBorderSide(c, hbeTop); };
            t["border-right"] = [](THtmlCssApplyContext& c) { ApplyBorderSide(c, hbeRight); };
            t["border-bottom"] = [](THtmlCssApplyContext& c) { ApplyBorderSide(c, hbeBottom); };
            t["border-left"] = [](THtmlCssApplyContext& c) { ApplyBorderSide(c, hbeLeft); };
            t["border-color"] = [](THtmlCssApplyContext& c) {
                // Parsed into a local first, so a value that can't be read leaves the colours of
                // the style as they were. The single BorderColor follows the top side.
                THtmlBorderSideColors colors {};
                if (TryParseBorderColors(c.V, c.S.FontColor, colors)) {
                    c.S.BorderSideColors = colors;
                    c.S.BorderColor = colors[hbeTop];
                }
            };
            t["border-style"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                s.BorderDashed = Contains(c.L, "dashed") || Contains(c.L, "dotted");
                // Only none takes the border away; side colours are kept. Other styles change
                // nothing but BorderDashed, so "border-style: solid" by itself gives no border a
                // width.
                if (c.L == "none") {
                    s.BorderWidth = 0;
                    s.BorderEdges = 0;
                    s.BorderSideWidths = {};
                }
            };
            t["border-width"] = [](THtmlCssApplyContext& c) {
                THtmlResolvedStyle& s = c.S;
                // One to four widths, top, right, bottom, left as for padding.
                const std::vector<std::string> tokens = SplitCssValueTokens(CleanCssValue(c.V), false);
                // A single width sets the four sides and BorderWidth alike, and a width of 0 or
                // less leaves no edges.
                if (tokens.size() <= 1) {
                    s.BorderWidth = Len16(c, s.BorderWidth);
                    s.BorderEdges = s.BorderWidth > 0 ? AllBorderEdges : 0;
                    s.BorderSideWidths = { s.BorderWidth, s.BorderWidth, s.BorderWidth, s.BorderWidth };
                    return;
                }
                // The result points into tokens, so tokens has to stay alive and unchanged while
                // it is in use.
                const auto side = DistributeBoxSides(tokens);
                // The summary fields are built up again from nothing. "1px 0" gives widths 1, 0,
                // 1, 0 with the top and bottom bits set, and BorderWidth ends as the widest side,
                // 1.
                s.BorderWidth = 0;
                s.BorderEdges = 0;
                // Relies on the edge values running top, right, bottom, left from hbeTop to
                // hbeLeft, the order in which DistributeBoxSides hands out the tokens. Another
                // order in the enum would move widths to the wrong sides.
                for (int edge = hbeTop; edge <= hbeLeft; ++edge) {
                    const float w = std::max(0.0f, ParseCssLengthEm16(*side[static_cast<size_t>(edge)], s.BorderSideWidths[edge]));
                    s.BorderSideWidths[edge] = w;
                    s.BorderWidth = std::max(s.BorderWidth, w);
                    if (w > 0)
                        s.BorderEdges = static_cast<THtmlBorderEdges>(s.BorderEdges | BorderEdgeBit(static_cast<THtmlBorderEdge>(edge)));
                }
            };
            t["border-top-width"] = [](THtmlCssApplyContext& c) { ApplyBorderSideWidth(c, hbeTop); };
            t["border-right-width"] = [](THtmlCssApplyContext& c) { ApplyBorderSideWidth(c, hbeRight); };
            t["border-bottom-width"] = [](THtmlCssApplyContext& c) { ApplyBorderSideWidth(c, hbeBottom); };
            t["border-left-width"] = [](THtmlCssApplyContext& c) { ApplyBorderSideWidth(c, hbeLeft); };
            t["border-top-color"] = [](THtmlCssApplyContext& c) { ApplyBorderSideColor(c, hbeTop); };
            t["border-right-color"] = [](THtmlCssApplyContext& c) { ApplyBorderSideColor(c, hbeRight); };
            t["border-bottom-color"] = [](THtmlCssApplyContext& c) { ApplyBorderSideColor(c, hbeBottom); };
            t["border-left-color"] = [](THtmlCssApplyContext& c) { ApplyBorderSideColor(c, hbeLeft); };
            t["list-style-type"] = [](THtmlCssApplyContext& c) {
                // The starting value merely gives the parser a variable to fill. A name it doesn't
                // know leaves the style's own type in place.
                THtmlListStyleType type = mlstDisc;
                if (ParseListStyleType(c.V, type))
                    c.S.ListStyleType = type;
            };
            t["list-style"] = [](THtmlCssApplyContext& c) {
                THtmlListStyleType type = mlstDisc;
                if (ParseListStyleShorthand(c.V, type))
                    c.S.ListStyleType = type;
            };
            return t;
        }();
        return table;
    }

    // 1 inherit, 2 unset, 3 initial or revert, 0 anything else.
    uint8_t CssWideKeyword(std::string_view ALower)
    {
        if (ALower == "inherit")
            return 1;
        if (ALower == "unset")
            return 2;
        return ALower == "initial" || ALower == "revert" ? 3 : 0;
    }

    // Has to run after the font size is final, since LineHeight is kept in pixels. The text "1.5"
    // with a font size of 20 stores LineHeight 30 plus the multiplier 1.5, from which the pixels
    // can be worked out again when the font size changes. The value normal is stored as 0.
    void ApplyLineHeightValue(THtmlResolvedStyle& s, const std::string& AValue)
    {
        if (CssTrimLower(AValue) == "normal") {
            s.LineHeight = 0;
            s.LineHeightIsUnitless = false;
            s.LineHeightMultiplier = 0;
            return;
        }
        s.LineHeight = ParseCssLineHeight(AValue, s.FontSize, s.LineHeight);
        s.LineHeightIsUnitless = TryParseUnitlessLineHeight(AValue, s.LineHeightMultiplier);
    }

    // ApplyLineHeightValue for a value read beforehand: the same arithmetic as
    // ParseCssLineHeight's for a plain number of at most 10.
    void ApplyReadLineHeight(THtmlResolvedStyle& s, const THtmlCssLineHeightValue& AValue)
    {
        // Kind 1 stands for normal and other kinds are taken as a number, so callers must rule out
        // Kind 0, which means that nothing was read.
        if (AValue.Kind == 1) {
            s.LineHeight = 0;
            s.LineHeightIsUnitless = false;
            s.LineHeightMultiplier = 0;
            return;
        }
        // Without a font size the number itself becomes the line height: 1.5 gives 30 for a size
        // of 20, but 1.5 for a size of 0.
        s.LineHeight = s.FontSize > 0 ? static_cast<float>(s.FontSize * AValue.Number) : static_cast<float>(AValue.Number);
        s.LineHeightIsUnitless = true;
        s.LineHeightMultiplier = AValue.Multiplier;
    }

    // A line-height value as ApplyReadLineHeight takes it, kept only when it gives what
    // ApplyLineHeightValue gives for two unlike font sizes, with and without a size.
    THtmlCssLineHeightValue ReadLineHeight(const std::string& AValue, std::string_view ALower)
    {
        THtmlCssLineHeightValue value;
        if (ALower == "normal") {
            value.Kind = 1;
            return value;
        }
        std::string number = ExtractCssNumberText(ALower);
        // The number has to be the entire text. For "1.5em" the extracted "1.5" differs from the
        // value, so an empty result is returned and the declaration takes the ordinary route.
        if (number.empty() || number != ALower || !TryParseUnitlessLineHeight(AValue, value.Multiplier))
            return {};
        value.Kind = 2;
        value.Number = StrToFloatInvariantDef(number, 0);
        // Kept per thread so that two large styles needn't be built for each value. What earlier
        // calls left in them doesn't matter, because the font size and line height are set before
        // each trial.
        thread_local THtmlResolvedStyle read;
        thread_local THtmlResolvedStyle parsed;
        // Both ways of applying are run and compared exactly, with 0 covering the branch for a
        // missing font size. Take "24" at size 13: the short way gives 312, and the value is
        // dropped if the parser gives anything else. The common start of 7.25 exposes a parser
        // that falls back to the present line height.
        for (float fontSize : { 0.0f, 13.0f, 29.5f }) {
            read.FontSize = parsed.FontSize = fontSize;
            read.LineHeight = parsed.LineHeight = 7.25f;
            ApplyReadLineHeight(read, value);
            ApplyLineHeightValue(parsed, AValue);
            if (read.LineHeight != parsed.LineHeight || read.LineHeightIsUnitless != parsed.LineHeightIsUnitless
                || read.LineHeightMultiplier != parsed.LineHeightMultiplier)
                return {};
        }
        return value;
    }

    // The fields a fixed effect may write, by bit of THtmlCssFixedEffect::Mask: the
    // floats first, then the flags, then the colours.
    constexpr float THtmlResolvedStyle::* FixedFloatFields[] = {
        &THtmlResolvedStyle::MarginTop,
        &THtmlResolvedStyle::MarginRight,
        &THtmlResolvedStyle::MarginBottom,
        &THtmlResolvedStyle::MarginLeft,
        &THtmlResolvedStyle::PaddingTop,
        &THtmlResolvedStyle::PaddingRight,
        &THtmlResolvedStyle::PaddingBottom,
        &THtmlResolvedStyle::PaddingLeft,
        &THtmlResolvedStyle::PaddingTopPercent,
        &THtmlResolvedStyle::PaddingRightPercent,
        &THtmlResolvedStyle::PaddingBottomPercent,
        &THtmlResolvedStyle::PaddingLeftPercent,
    };
    // Bits go on counting from the table before: the twelve floats take bits 0 to 11, these flags
    // bits 12 to 15 and the colours bits 16 and 17. A new field shifts the ones after it, which is
    // fine as long as the masks are made and read with the same tables.
    constexpr bool THtmlResolvedStyle::* FixedFlagFields[] = {
        &THtmlResolvedStyle::MarginLeftAuto,
        &THtmlResolvedStyle::MarginRightAuto,
        &THtmlResolvedStyle::MarginTopQuirky,
        &THtmlResolvedStyle::MarginBottomQuirky,
    };
    constexpr TAlphaColor THtmlResolvedStyle::* FixedColorFields[] = {
        &THtmlResolvedStyle::FontColor,
        &THtmlResolvedStyle::BackgroundColor,
    };
    constexpr size_t FixedFloatCount = std::size(FixedFloatFields);
    constexpr size_t FixedFlagCount = std::size(FixedFlagFields);
    constexpr size_t FixedColorCount = std::size(FixedColorFields);
    // Ties the tables to the arrays in THtmlCssFixedEffect. A field added to a table alone would
    // make the loops below index past the end of its array.
    static_assert(FixedFloatCount == std::tuple_size_v<decltype(THtmlCssFixedEffect::Floats)>);
    static_assert(FixedFlagCount == std::tuple_size_v<decltype(THtmlCssFixedEffect::Flags)>);
    static_assert(FixedColorCount == std::tuple_size_v<decltype(THtmlCssFixedEffect::Colors)>);

    // Replays an effect that FindFixedEffect recorded. One bit runs on through the three loops, so
    // their order must match the order there. "margin-top: 10px", for example, has the bits of
    // MarginTop (0) and MarginTopQuirky (14), a mask of 16385, and costs two writes without any
    // parsing.
    void ApplyFixedEffect(THtmlResolvedStyle& s, const THtmlCssFixedEffect& AEffect)
    {
        uint32_t bit = 1;
        for (size_t i = 0; i < FixedFloatCount; ++i, bit <<= 1)
            if (AEffect.Mask & bit)
                s.*FixedFloatFields[i] = AEffect.Floats[i];
        for (size_t i = 0; i < FixedFlagCount; ++i, bit <<= 1)
            if (AEffect.Mask & bit)
                s.*FixedFlagFields[i] = AEffect.Flags[i];
        for (size_t i = 0; i < FixedColorCount; ++i, bit <<= 1)
            if (AEffect.Mask & bit)
                s.*FixedColorFields[i] = AEffect.Colors[i];
    }

    // Properties whose appliers write only the fields above and read, besides those
    // fields, nothing but the font colour.
    bool MayHaveFixedEffect(std::string_view AName)
    {
        // The probing sees the listed fields and no others. If a property let in here had an
        // applier that wrote some further field, that write would be lost without notice, so a
        // change to a margin, padding or colour applier has to be checked against the three
        // tables.
        return StartsWith(AName, "margin") || StartsWith(AName, "padding") || AName == "color"
            || AName == "background-color";
    }

    // Two styles that differ in every field a fixed effect may write and in what the
    // appliers could read (font size and colour, widths, height).
    const std::array<THtmlResolvedStyle, 2>& FixedEffectProbes()
    {
        // Built once and then shared by threads as constant data; FindFixedEffect works on copies.
        static const std::array<THtmlResolvedStyle, 2> probes = [] {
            std::array<THtmlResolvedStyle, 2> result;
            for (size_t p = 0; p < 2; ++p) {
                THtmlResolvedStyle& s = result[p];
                // The numbers are far apart and odd, and a flag is true in one probe and false in
                // the other. Whatever an applier writes, at least one probe then changes, while a
                // result derived from the old value differs between the two.
                for (size_t i = 0; i < FixedFloatCount; ++i)
                    s.*FixedFloatFields[i] = p == 0 ? 1234.5f + static_cast<float>(i) : -987.25f - static_cast<float>(i);
                for (size_t i = 0; i < FixedFlagCount; ++i)
                    s.*FixedFlagFields[i] = p == 0;
                for (size_t i = 0; i < FixedColorCount; ++i)
                    s.*FixedColorFields[i] = p == 0 ? 0x12345678u + static_cast<TAlphaColor>(i) : 0x87654321u - static_cast<TAlphaColor>(i);
                s.FontSize = p == 0 ? 13 : 29.5f;
                s.WidthPx = p == 0 ? 300 : 700;
                s.MaxWidthPx = p == 0 ? 320 : 710;
                s.HeightPx = p == 0 ? 111 : 222;
            }
            return result;
        }();
        return probes;
    }

    // The declaration's effect when both probes come out of its applier with the same
    // values in every field it wrote and untouched elsewhere among the fields above.
    THtmlCssFixedEffect FindFixedEffect(const THtmlCssDeclaration& ADeclaration)
    {
        const auto& probes = FixedEffectProbes();
        // Assigned rather than built: the copies keep their storage between calls.
        thread_local std::array<THtmlResolvedStyle, 2> results;
        results = probes;
        // The two runs also get different bases and parent font sizes. An applier that reads one
        // of these gives itself away by unequal results, and its effect is then not treated as
        // fixed.
        for (size_t p = 0; p < 2; ++p) {
            THtmlCssApplyContext c { results[p], ADeclaration.Value, ADeclaration.Lower, p == 0 ? 320.0f : 710.0f,
                p == 0 ? 111.0f : 222.0f, p == 0 ? 13.0f : 29.5f, false, {}, nullptr, &ADeclaration, false, false,
                {} };
            ADeclaration.Handler(c);
        }
        THtmlCssFixedEffect effect;
        uint32_t bit = 1;
        auto take = [&](auto AField, auto& AValue) {
            auto first = results[0].*AField;
            auto second = results[1].*AField;
            // Both probes must be unchanged for a field to count as not written. "margin-top:
            // 1234.5px" leaves the first probe's value as it was but alters the second, so the
            // write is still noticed.
            bool untouched = first == probes[0].*AField && second == probes[1].*AField;
            if (!untouched) {
                // Unequal results mean that the effect depends on the style, and the whole
                // declaration is given up, not just this field. With "background-color:
                // currentcolor" the probes' different font colours end up in BackgroundColor, so
                // its applier runs at each application instead.
                if (!(first == second))
                    return false;
                effect.Mask |= bit;
                AValue = first;
            }
            // Moves on for untouched fields as well, otherwise the later bits would no longer
            // match their places in the tables.
            bit <<= 1;
            return true;
        };
        for (size_t i = 0; i < FixedFloatCount; ++i)
            if (!take(FixedFloatFields[i], effect.Floats[i]))
                return {};
        for (size_t i = 0; i < FixedFlagCount; ++i)
            if (!take(FixedFlagFields[i], effect.Flags[i]))
                return {};
        for (size_t i = 0; i < FixedColorCount; ++i)
            if (!take(FixedColorFields[i], effect.Colors[i]))
                return {};
        // The mask may still be 0, as for a colour that can't be read and leaves both probes
        // alone. Such a declaration counts as having no fixed effect and goes through its applier
        // when the block is applied.
        return effect;
    }

}

// Settles for each declaration whatever doesn't depend on the style it will meet. Items stay in
// text order and duplicates are kept, so the later one wins when the block is applied. Blank text
// gives an empty block. AReadAhead spends extra time here, running appliers on trial, to save it
// at each later application.
THtmlCssDeclarationBlock ParseCssDeclarationBlock(std::string_view ADeclarations, bool AReadAhead)
{
    THtmlCssDeclarationBlock block;
    if (CssTrim(ADeclarations).empty())
        return block;
    const auto& table = PropertyTable();
    for (const std::string& declaration : SplitCssDeclarations(ADeclarations)) {
        // The first colon ends the name, and later ones, as in a url(), stay in the value. A piece
        // without a colon is dropped and the rest of the list goes on.
        size_t colon = declaration.find(':');
        if (colon == std::string::npos)
            continue;
        THtmlCssDeclaration parsed;
        parsed.Name = CssTrimLower(std::string_view(declaration).substr(0, colon));
        std::string_view raw = std::string_view(declaration).substr(colon + 1);
        // Tries one '!' after another, so an earlier one that starts something else doesn't end
        // the search. The length test keeps the ten-character slice whole near the end of the
        // text, and letter case is ignored.
        for (size_t i = raw.find('!'); i != std::string_view::npos; i = raw.find('!', i + 1))
            if (i + 10 <= raw.size() && AsciiLower(raw.substr(i, 10)) == "!important") {
                parsed.Important = true;
                break;
            }
        parsed.Value = CleanCssValue(raw);
        parsed.IsCustomProperty = StartsWith(parsed.Name, "--");
        parsed.HasVariables = FindCssVariableReference(parsed.Value);
        // With a var() in the value the final text isn't known yet. Lower and Keyword then stay at
        // their defaults, and ApplyCssDeclarationBlock works them out after the substitution.
        if (!parsed.HasVariables) {
            parsed.Lower = CssTrimLower(parsed.Value);
            parsed.Keyword = CssWideKeyword(parsed.Lower);
        }
        auto handler = table.find(parsed.Name);
        parsed.Handler = handler == table.end() ? nullptr : handler->second;
        // Leaves out what can't be settled without the real style: substitutions, custom
        // properties, and keywords such as inherit, which are dealt with by the apply loop and not
        // by the applier.
        if (AReadAhead && parsed.Handler != nullptr && !parsed.HasVariables && !parsed.IsCustomProperty && parsed.Keyword == 0) {
            if (MayHaveFixedEffect(parsed.Name))
                parsed.Fixed = FindFixedEffect(parsed);
            else if (parsed.Name == "line-height")
                parsed.LineHeight = ReadLineHeight(parsed.Value, parsed.Lower);
        }
        (parsed.Important ? block.HasImportant : block.HasNormal) = true;
        block.Items.push_back(std::move(parsed));
    }
    // Lets the apply function take its short loop, so one item that still needs its applier is
    // enough to make this false. The test also holds when there are no items, which doesn't matter
    // because an empty block is turned away before the flag is read.
    block.AllRead = std::all_of(block.Items.begin(), block.Items.end(), [](const THtmlCssDeclaration& AItem) {
        return AItem.Fixed.Mask != 0 || AItem.LineHeight.Kind != 0;
    });
    return block;
}

namespace {

    // The memo behind SharedCssDeclarationBlock. Texts leave in the order they came once
    // either bound is passed; a block still in use elsewhere lives on with its users.
    struct TSharedBlockMemo {
        // Looked up by the caller's view of the text, without a copy of it.
        struct TTextHash {
            using is_transparent = void;
            size_t operator()(std::string_view AText) const { return std::hash<std::string_view> {}(AText); }
        };
        using TBlocks = std::unordered_map<std::string, std::shared_ptr<const THtmlCssDeclarationBlock>, TTextHash,
            std::equal_to<>>;
        // Guards the maps, the queue and the byte count together; they must change under one hold
        // of the lock or they would stop agreeing.
        std::mutex Lock;
        // By text, plain blocks first and read-ahead ones second.
        std::array<TBlocks, 2> Blocks;
        // Holds one entry per cached block, oldest first, with the flag that says which map it is
        // in. Its length equals Count().
        std::deque<std::pair<bool, std::string>> Order;
        // The sum of the text lengths in Order. A text is counted once per entry, although both
        // the map and the queue hold a copy of it.
        size_t TextBytes = 0;
        size_t Count() const { return Blocks[0].size() + Blocks[1].size(); }
    };

    TSharedBlockMemo& SharedBlockMemo()
    {
        static TSharedBlockMemo memo;
        return memo;
    }

    // Atomic because it is raised outside the memo's lock. Relaxed order is enough, since no other
    // data is published through it.
    std::atomic<uint64_t> SharedBlockParses { 0 };

}

// The text itself is the key, so two spellings of the same declarations, say with and without a
// space, are separate entries, as are the plain and the read-ahead block of one text. Blocks are
// constant and reference-counted, so callers may use them without the lock and keep them after
// they have left the memo.
std::shared_ptr<const THtmlCssDeclarationBlock> SharedCssDeclarationBlock(std::string_view ADeclarations,
    bool AReadAhead)
{
    // Blank texts share this one block and touch neither the lock nor the parse counter.
    static const auto empty = std::make_shared<const THtmlCssDeclarationBlock>();
    if (CssTrim(ADeclarations).empty())
        return empty;
    // Long texts are parsed on every call and not stored, so a single one can't push many short
    // entries out by its size.
    if (ADeclarations.size() > SharedCssDeclarationBlockLongestText) {
        SharedBlockParses.fetch_add(1, std::memory_order_relaxed);
        return std::make_shared<const THtmlCssDeclarationBlock>(ParseCssDeclarationBlock(ADeclarations, AReadAhead));
    }
    TSharedBlockMemo& memo = SharedBlockMemo();
    TSharedBlockMemo::TBlocks& blocks = memo.Blocks[AReadAhead ? 1 : 0];
    {
        // The inner braces release the lock before the parse; without them the second lock_guard
        // below would lock a mutex that this thread already holds.
        std::lock_guard<std::mutex> guard(memo.Lock);
        auto found = blocks.find(ADeclarations);
        if (found != blocks.end())
            return found->second;
    }
    // Parsed outside the lock; two threads parsing the same text keep the first block.
    SharedBlockParses.fetch_add(1, std::memory_order_relaxed);
    auto block = std::make_shared<const THtmlCssDeclarationBlock>(ParseCssDeclarationBlock(ADeclarations, AReadAhead));
    std::lock_guard<std::mutex> guard(memo.Lock);
    auto [position, inserted] = blocks.try_emplace(std::string(ADeclarations), block);
    // Another thread may have stored the same text in the meantime. Its block is returned and this
    // one dropped, and the queue and byte count must stay as they are, or the text would be
    // counted twice.
    if (!inserted)
        return position->second;
    memo.TextBytes += ADeclarations.size();
    memo.Order.emplace_back(AReadAhead, std::string(ADeclarations));
    // Two bounds apply, the number of entries and their total text, and one new entry may push out
    // several old ones. A lookup doesn't move an entry back in the queue, so age since insertion
    // decides, not use.
    while (memo.Order.size() > SharedCssDeclarationBlockCapacity || memo.TextBytes > SharedCssDeclarationBlockTextBytes) {
        const auto& [readAhead, text] = memo.Order.front();
        // Here text refers into the front of the queue, so both uses have to come before pop_front
        // destroys it.
        memo.TextBytes -= text.size();
        memo.Blocks[readAhead ? 1 : 0].erase(text);
        memo.Order.pop_front();
    }
    // Returns the local pointer, which stays valid no matter what the loop above removed.
    return block;
}

// Counts parses since the program began, including those of long texts and of threads that lost
// the race to store a block. Lookups answered from the memo and blank texts don't raise it.
uint64_t SharedCssDeclarationBlockParses()
{
    return SharedBlockParses.load(std::memory_order_relaxed);
}

// Takes the lock because another thread may be changing the maps. A text cached both plain and
// read-ahead counts as two.
size_t SharedCssDeclarationBlockCount()
{
    TSharedBlockMemo& memo = SharedBlockMemo();
    std::lock_guard<std::mutex> guard(memo.Lock);
    return memo.Count();
}

// Names were trimmed and lower-cased by the parser and are compared exactly, so APropertyName must
// be given in lower case. Shorthands aren't expanded: a block with "margin" has no "margin-top"
// here.
bool BlockHasDeclaration(const THtmlCssDeclarationBlock& ABlock, std::string_view APropertyName)
{
    for (const THtmlCssDeclaration& declaration : ABlock.Items)
        if (declaration.Name == APropertyName)
            return true;
    return false;
}

// The style is input as well as output, since many appliers fall back to the value already there,
// so the order of blocks and phases matters. A phase applies the declarations of its own kind, and
// a value of APhase that is neither normal nor important applies both kinds in one walk.
void ApplyCssDeclarationBlock(THtmlResolvedStyle& AStyle, const THtmlCssDeclarationBlock& ABlock, float AWidthBase,
    float AHeightBase, int APhase, float AParentFontSize)
{
    if ((APhase == CssPhaseNormal && !ABlock.HasNormal) || (APhase == CssPhaseImportant && !ABlock.HasImportant)
        || ABlock.empty())
        return;
    Velmora::Core::CountScanWork(ABlock.Items.size());
    if (ABlock.AllRead) {
        // What the loop below does for such a block, without its context.
        const THtmlCssDeclaration* lineHeight = nullptr;
        // Needs no bases and no parent font size, since the values were found not to depend on
        // them. An item without a fixed effect must be a line-height read beforehand, and the last
        // one in the phase counts.
        for (const THtmlCssDeclaration& declaration : ABlock.Items) {
            if ((declaration.Important && APhase == CssPhaseNormal) || (!declaration.Important && APhase == CssPhaseImportant))
                continue;
            if (declaration.Fixed.Mask != 0)
                ApplyFixedEffect(AStyle, declaration.Fixed);
            else
                lineHeight = &declaration;
        }
        if (lineHeight != nullptr)
            ApplyReadLineHeight(AStyle, lineHeight->LineHeight);
        else if (AStyle.LineHeightIsUnitless)
            AStyle.LineHeight = AStyle.FontSize * AStyle.LineHeightMultiplier;
        return;
    }
    THtmlCssApplyContext c { AStyle, {}, {}, AWidthBase, AHeightBase, AParentFontSize, false, {}, nullptr, nullptr, false,
        false, {} };
    // Settled once, before the walk, so a width declared in this very block doesn't change the
    // base for its other declarations. With no base given, a style with WidthPx 300 and MaxWidthPx
    // 320 uses 320.
    if (c.WBase <= 0)
        c.WBase = std::max(AStyle.WidthPx, AStyle.MaxWidthPx);
    if (c.HBase <= 0)
        c.HBase = AStyle.HeightPx;
    // Declared outside the loop because c.V and c.L look into them, and so that their storage is
    // reused from one substitution to the next.
    std::string substituted;
    std::string substitutedLower;
    for (const THtmlCssDeclaration& declaration : ABlock.Items) {
        if ((declaration.Important && APhase == CssPhaseNormal) || (!declaration.Important && APhase == CssPhaseImportant))
            continue;
        // Comes before the other tests because a fixed effect is recorded only for declarations
        // without variables or keywords.
        if (declaration.Fixed.Mask != 0) {
            ApplyFixedEffect(AStyle, declaration.Fixed);
            continue;
        }
        if (declaration.IsCustomProperty) {
            // An over-long substitution makes the declaration invalid: nothing is stored.
            if (TryResolveCssVariables(declaration.Value, AStyle, substituted))
                AStyle.SetCustomProperty(declaration.Name, substituted);
            continue;
        }
        uint8_t keyword = declaration.Keyword;
        if (declaration.HasVariables) {
            // When the references can't be resolved the declaration is skipped, and the value from
            // an earlier declaration stays.
            if (!TryResolveCssVariables(declaration.Value, AStyle, substituted))
                continue;
            substitutedLower = CssTrimLower(substituted);
            c.V = substituted;
            c.L = substitutedLower;
            // A var() can stand for a CSS-wide keyword, for instance when the custom property
            // holds "unset", so the test has to be repeated on the substituted text.
            keyword = CssWideKeyword(substitutedLower);
        } else {
            c.V = declaration.Value;
            c.L = declaration.Lower;
        }
        if (keyword == 1)
            continue;
        if (keyword == 2) {
            // For unset, an inherited property keeps the value that the style already holds, and
            // any other one goes back to its initial value.
            if (!IsInheritedCssProperty(declaration.Name))
                ResetCssPropertyToInitial(AStyle, declaration.Name);
            continue;
        }
        if (keyword == 3) {
            ResetCssPropertyToInitial(AStyle, declaration.Name);
            continue;
        }
        if (declaration.Handler != nullptr) {
            c.Current = &declaration;
            c.Substituted = declaration.HasVariables;
            declaration.Handler(c);
        }
    }
    // The order of these branches is the order of rank: a line-height read beforehand, then one
    // kept as text, then the mso-line-height-alt value where the style has no line height yet.
    // Otherwise a multiplier from before is applied to the present font size, so 1.5 with a font
    // size now 20 gives 30.
    if (c.HasLineHeight && c.LineHeightDeclaration != nullptr && c.LineHeightDeclaration->LineHeight.Kind != 0)
        ApplyReadLineHeight(AStyle, c.LineHeightDeclaration->LineHeight);
    else if (c.HasLineHeight)
        ApplyLineHeightValue(AStyle, c.LineHeight);
    else if (c.HasMsoLineHeight && AStyle.LineHeight <= 0)
        ApplyLineHeightValue(AStyle, c.MsoLineHeight);
    else if (AStyle.LineHeightIsUnitless)
        AStyle.LineHeight = AStyle.FontSize * AStyle.LineHeightMultiplier;
}

// Parses the text anew on each call. For text that is applied again and again, a block from
// SharedCssDeclarationBlock saves that work.
void ApplyCssDeclarations(THtmlResolvedStyle& AStyle, std::string_view ADeclarations, float AWidthBase,
    float AHeightBase, int APhase, float AParentFontSize)
{
    ApplyCssDeclarationBlock(AStyle, ParseCssDeclarationBlock(ADeclarations), AWidthBase, AHeightBase, APhase,
        AParentFontSize);
}

// Reads a colour at the start of the text and then a percentage after it. Failure means that the
// text doesn't begin with a colour, which ParseLinearGradient uses to recognise a leading
// direction. AHasOffset tells "red" from "red 0%", which both give Offset 0.
bool ParseGradientStop(std::string_view AText, THtmlLinearGradientStop& AStop, bool& AHasOffset)
{
    AHasOffset = false;
    std::string_view text = CssTrim(AText);
    TRegExMatch match
        = CachedRegExMatch(text, R"(^\s*(#[0-9a-fA-F]{3,8}|rgba?\s*\([^\)]+\)|hsla?\s*\([^\)]+\)|[a-zA-Z]+))");
    if (!match.Success || match.Groups.size() < 2)
        return false;
    TAlphaColor color = 0;
    // The last alternative of the pattern takes any word, so "to right" matches with "to" and is
    // turned down here because that isn't a colour.
    if (!TryParseCssColor(CssTrim(match.Groups[1].Value), color))
        return false;
    AStop.Color = color;
    AStop.Offset = 0;
    // The match index counts from 1: for "red 25%" it is 1 with length 3, so the rest starts at
    // position 3. Searching the rest alone keeps the percentages inside hsl() from being taken for
    // the offset.
    std::string_view rest = text.substr(match.Index - 1 + match.Length);
    TRegExMatch offset = CachedRegExMatch(rest, R"(([-+]?(?:\d+(?:[.,]\d+)?|[.,]\d+))\s*%)");
    if (offset.Success && offset.Groups.size() >= 2) {
        std::string number = offset.Groups[1].Value;
        std::replace(number.begin(), number.end(), ',', '.');
        // "25%" becomes 0.25 and "120%" is held at 1. An offset in another unit, such as pixels,
        // doesn't match the pattern, so the stop counts as having none and is placed by
        // interpolation.
        AStop.Offset = std::clamp(StrToFloatInvariantDef(number, 0) / 100.0f, 0.0f, 1.0f);
        AHasOffset = true;
    }
    return true;
}

// Gives the direction in degrees, with 0 pointing up and 90 to the right. Text that is neither in
// deg nor a known "to" side counts as 180, which is downwards. The corners are fixed at the
// diagonals, whatever the shape of the box.
float ParseGradientAngle(std::string_view AText)
{
    std::string t = CssTrimLower(AText);
    double angle = 180;
    if (EndsWith(t, "deg")) {
        std::string number = ExtractCssNumberText(t);
        angle = number.empty() ? 180 : StrToFloatInvariantDef(number, 180);
    } else if (StartsWith(t, "to ")) {
        std::string side(CssTrim(std::string_view(t).substr(3)));
        if (side == "top right" || side == "right top")
            angle = 45;
        else if (side == "right")
            angle = 90;
        else if (side == "bottom right" || side == "right bottom")
            angle = 135;
        else if (side == "bottom")
            angle = 180;
        else if (side == "bottom left" || side == "left bottom")
            angle = 225;
        else if (side == "left")
            angle = 270;
        else if (side == "top left" || side == "left top")
            angle = 315;
        else if (side == "top")
            angle = 0;
    }
    // Brings the angle into the range from 0 up to 360 for either sign: -90 has floor(-0.25) = -1
    // and becomes 270, while 450 has floor(1.25) = 1 and becomes 90.
    angle -= std::floor(angle / 360) * 360;
    return static_cast<float>(angle);
}

// Finds the first linear-gradient() anywhere in the value and fills the stops with offsets that
// don't decrease. On failure AStops is empty, but AAngle may already hold a direction, so callers
// have to reset it if they keep it.
bool ParseLinearGradient(std::string_view AValue, float& AAngle, std::vector<THtmlLinearGradientStop>& AStops)
{
    AAngle = 180;
    AStops.clear();
    std::string t = CssTrimLower(AValue);
    size_t start = t.find("linear-gradient(");
    if (start == std::string::npos)
        return false;
    // The name has 15 characters, so open is the position of the bracket itself. The count below
    // starts there and reaches 1 at once, which lets the brackets of an inner rgb() open and close
    // without ending the gradient.
    size_t open = start + 15;
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i] == '(')
            ++depth;
        else if (t[i] == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    // Turns down a gradient whose bracket isn't closed and one with nothing between the brackets.
    if (close == std::string::npos || close == open + 1)
        return false;
    std::vector<std::string> args = SplitCssCommaList(std::string_view(t).substr(open + 1, close - open - 1));
    if (args.size() < 2)
        return false;
    size_t first = 0;
    THtmlLinearGradientStop probe;
    bool probeOffset = false;
    // The first argument is tried as a colour stop. If it isn't one it is taken for the direction,
    // and the stops begin with the second argument; the probe itself is thrown away and read again
    // in the loop.
    if (!ParseGradientStop(args[0], probe, probeOffset)) {
        AAngle = ParseGradientAngle(args[0]);
        first = 1;
    }
    if (args.size() - first < 2)
        return false;
    std::vector<bool> hasOffset;
    for (size_t i = first; i < args.size(); ++i) {
        THtmlLinearGradientStop stop;
        bool offset = false;
        if (!ParseGradientStop(args[i], stop, offset)) {
            // One stop that can't be read rejects the gradient as a whole, and the stops gathered
            // so far are dropped so that the caller doesn't see half a list.
            AStops.clear();
            return false;
        }
        AStops.push_back(stop);
        hasOffset.push_back(offset);
    }
    // Ends without an offset are set to 0 and 1. This also guarantees that the inner search below
    // meets a stop with an offset before it runs off the list.
    if (!hasOffset.front()) {
        AStops.front().Offset = 0;
        hasOffset.front() = true;
    }
    if (!hasOffset.back()) {
        AStops.back().Offset = 1;
        hasOffset.back() = true;
    }
    size_t h = 0;
    // Goes from one stop with an offset, h, to the next one, k, and spreads those between them
    // evenly. In "red, yellow, lime, blue 90%" h is 0 and k is 3, the step is 0.3, and yellow and
    // lime land on 0.3 and 0.6.
    while (h + 1 < AStops.size()) {
        size_t k = h + 1;
        while (!hasOffset[k])
            ++k;
        // A stop may not lie before the one it follows: "red 60%, blue 30%" puts both at 0.6. It
        // has to happen before the interpolation, which would otherwise run backwards.
        if (AStops[h].Offset > AStops[k].Offset)
            AStops[k].Offset = AStops[h].Offset;
        for (size_t j = h + 1; j < k; ++j)
            AStops[j].Offset = AStops[h].Offset
                + (AStops[k].Offset - AStops[h].Offset) / static_cast<float>(k - h) * static_cast<float>(j - h);
        h = k;
    }
    return true;
}

// The latin names share the values of the alpha ones. For a name not in the map AType is left
// alone, so callers can keep what they had.
bool ParseListStyleType(std::string_view AText, THtmlListStyleType& AType)
{
    std::string t = CssTrimLower(AText);
    static const std::unordered_map<std::string_view, THtmlListStyleType> types = { { "disc", mlstDisc },
        { "circle", mlstCircle }, { "square", mlstSquare }, { "decimal", mlstDecimal },
        { "decimal-leading-zero", mlstDecimalLeadingZero }, { "lower-alpha", mlstLowerAlpha },
        { "lower-latin", mlstLowerAlpha }, { "upper-alpha", mlstUpperAlpha }, { "upper-latin", mlstUpperAlpha },
        { "lower-roman", mlstLowerRoman }, { "upper-roman", mlstUpperRoman }, { "none", mlstNone } };
    auto found = types.find(t);
    if (found == types.end())
        return false;
    AType = found->second;
    return true;
}

bool ParseListStyleShorthand(std::string_view AText, THtmlListStyleType& AType)
{
    std::string t = CssTrimLower(AText);
    // The split below cuts at spaces alone, so tabs are turned into spaces first.
    std::replace(t.begin(), t.end(), '\t', ' ');
    // The first word that names a type decides, and words for the position or an image are passed
    // over: "inside square" gives square.
    for (const std::string& token : SplitAtAnyOf(t, " "))
        if (ParseListStyleType(token, AType))
            return true;
    return false;
}

// Takes one to four values in the order top, right, bottom, left, with missing ones filled in as
// CSS does. "10px auto" gives 10 above and below and auto on both sides. A value without tokens
// leaves the style untouched.
void ApplyMarginShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    // Top-level spaces only: "calc(10px + 2em)" is one value.
    std::vector<std::string> tokens = SplitCssValueTokens(CleanCssValue(AValue), false);
    if (tokens.empty())
        return;
    auto side = DistributeBoxSides(tokens);
    auto token = [&](int ASide) -> const std::string& { return *side[static_cast<size_t>(ASide)]; };
    // The style has auto flags for left and right alone, so auto above or below becomes 0. The
    // present margin is passed along with the text for the other cases.
    AStyle.MarginTop = CssTrimLower(token(0)) == "auto" ? 0 : ParseCssLengthEm16(token(0), AStyle.MarginTop);
    ParseMarginSide(token(1), AStyle.MarginRightAuto, AStyle.MarginRight);
    AStyle.MarginBottom = CssTrimLower(token(2)) == "auto" ? 0 : ParseCssLengthEm16(token(2), AStyle.MarginBottom);
    ParseMarginSide(token(3), AStyle.MarginLeftAuto, AStyle.MarginLeft);
    AStyle.MarginTopQuirky = AStyle.MarginBottomQuirky = false;
}

// Sides are shared out as for margins. "5px 10%" gives 5 pixels above and below and 10 percent at
// the right and left, since each side carries its own pair of pixel and percentage fields.
void ApplyPaddingShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    // Top-level spaces only: "calc(10px + 2em)" is one value.
    std::vector<std::string> tokens = SplitCssValueTokens(CleanCssValue(AValue), false);
    if (tokens.empty())
        return;
    // Holds pointers into tokens, which therefore must not be changed until the last side has been
    // read.
    auto side = DistributeBoxSides(tokens);
    auto token = [&](int ASide) -> const std::string& { return *side[static_cast<size_t>(ASide)]; };
    ParsePaddingSide(token(0), AStyle.PaddingTop, AStyle.PaddingTopPercent);
    ParsePaddingSide(token(1), AStyle.PaddingRight, AStyle.PaddingRightPercent);
    ParsePaddingSide(token(2), AStyle.PaddingBottom, AStyle.PaddingBottomPercent);
    ParsePaddingSide(token(3), AStyle.PaddingLeft, AStyle.PaddingLeftPercent);
}

// Stores either a pixel value or a percentage and sets the other to 0, so a reader may add up the
// two parts. "10%" gives APx 0 and APercent 10, and a later "8px" gives 8 and 0. Padding can't be
// negative, so both are held at 0 or above.
void ParsePaddingSide(std::string_view AValue, float& APx, float& APercent)
{
    std::string t = CleanCssValue(AValue);
    if (EndsWith(t, "%")) {
        APx = 0;
        APercent = std::max(0.0f, ParseCssPercentNumber(t));
        return;
    }
    APx = std::max(0.0f, ParseCssLengthEm16(t, APx));
    APercent = 0;
}

}
