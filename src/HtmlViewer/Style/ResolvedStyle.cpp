/*
 * Keeps the custom properties (--name) of a resolved style, copies positions between the
 * background and object groups, and puts a named CSS property back to its initial value. Custom
 * properties live in two parallel vectors, names and values, with a hash table from folded name to
 * position; setting and reading both go through the same index lookup. Resets go through a table
 * from property name to a small function that copies the fields behind that property from a
 * default style. That default style is the single source of initial values, so a new field needs a
 * line in the reset functions of the properties that write it.
 */
#include "HtmlViewer/Style/ResolvedStyle.h"

#include <unordered_map>

#include "Core/ScanWork.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

// FNV-1a over the A-Z folded name, never 0 (the table's empty key).
uint64_t FoldedNameHash(std::string_view AName)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    // The cast to uint8_t matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise
    // be sign-extended and flip the upper 56 bits of the hash. The multiplication wraps at 64
    // bits, which unsigned arithmetic defines.
    for (char c : AName)
        hash = (hash ^ static_cast<uint8_t>(AsciiLowerChar(c))) * 0x100000001B3ull;
    // A name that hashes to 0 shares key 1 with a name that really hashes to 1. That is an
    // ordinary collision, which IndexOfCustomProperty settles by comparing the names.
    return hash == 0 ? 1 : hash;
}

}

// Returns the position shared by CustomPropertyNames and CustomPropertyValues, or -1. The name is
// taken as given, without trimming, while SetCustomProperty stores trimmed names, so a caller
// passes the bare name. Names that FastSameText treats as equal have to give equal hashes, or the
// table would miss them.
int THtmlResolvedStyle::IndexOfCustomProperty(std::string_view AName) const
{
    // One unit is counted for each lookup, however long the fallback scan below turns out to be.
    Velmora::Core::CountScanWork(1);
    const int* found = CustomPropertyIndex.Table.Find(FoldedNameHash(AName));
    // A hit in the table only proves that the hashes agree, so the stored name is compared before
    // its position is trusted.
    if (found != nullptr && FastSameText(CustomPropertyNames[static_cast<size_t>(*found)], AName))
        return *found;
    // Each name is entered under its hash when it is added, so an absent hash proves an absent
    // name and the scan can be skipped. This keeps the common miss cheap.
    if (found == nullptr)
        return -1;
    // Two names with one hash: the later one is found by a scan.
    for (size_t i = 0; i < CustomPropertyNames.size(); ++i)
        if (FastSameText(CustomPropertyNames[i], AName))
            return static_cast<int>(i);
    // The hash was present but belongs to another name, and the wanted name was never added.
    return -1;
}

// Adds a custom property or overwrites its value in place, so a name keeps the position it got
// first and the table entry stays right. A value that trims to nothing is still stored, which
// keeps a property set to empty distinct from one never set. AValue must not be a view into this
// style's own CustomPropertyValues, since adding an entry can reallocate that vector before the
// value is read.
void THtmlResolvedStyle::SetCustomProperty(std::string_view AName, std::string_view AValue)
{
    std::string_view name = CssTrim(AName);
    // A blank name is ignored, and nothing is stored for it.
    if (name.empty())
        return;
    int index = IndexOfCustomProperty(name);
    if (index < 0) {
        // The size has to be read before the name is appended: with three names stored, the new
        // one gets index 3, which is where emplace_back then puts it.
        index = static_cast<int>(CustomPropertyNames.size());
        // On a hash collision the first name keeps the table entry. If names A and B share a hash
        // and sit at 0 and 1, the table still says 0; a lookup of B finds A there, sees the names
        // differ and reaches 1 by the scan.
        CustomPropertyIndex.Table.TryEmplace(FoldedNameHash(name), index);
        CustomPropertyNames.emplace_back(name);
        // An empty value is appended together with the name so both vectors keep the same length;
        // the assignment below then fills it as it would for an existing property.
        CustomPropertyValues.emplace_back();
    }
    CustomPropertyValues[static_cast<size_t>(index)].assign(CssTrim(AValue));
}

// Copies the value out and returns true, also when the stored value is empty. The result therefore
// has to be read from the return value and not from whether AValue is empty.
bool THtmlResolvedStyle::TryGetCustomProperty(std::string_view AName, std::string& AValue) const
{
    int index = IndexOfCustomProperty(AName);
    // The second test guards the read below, because the index was found in the names vector and
    // is used on the values vector.
    if (index < 0 || static_cast<size_t>(index) >= CustomPropertyValues.size()) {
        // Clearing on a miss keeps text from an earlier call from being taken for this property's
        // value.
        AValue.clear();
        return false;
    }
    AValue = CustomPropertyValues[static_cast<size_t>(index)];
    return true;
}

// This style is the source and ATarget the destination. The whole group moves at once, keywords,
// flags and numbers, because a flag copied without its number would pair a new unit with an old
// amount. ATarget may be this same style, as the fields read and the fields written don't overlap.
void THtmlResolvedStyle::CopyBackgroundPositionToObjectPosition(THtmlResolvedStyle& ATarget) const
{
    ATarget.ObjectPositionX = BackgroundPositionX;
    ATarget.ObjectPositionY = BackgroundPositionY;
    ATarget.HasObjectPositionXPercent = HasBackgroundPositionXPercent;
    ATarget.HasObjectPositionYPercent = HasBackgroundPositionYPercent;
    ATarget.HasObjectPositionXPx = HasBackgroundPositionXPx;
    ATarget.HasObjectPositionYPx = HasBackgroundPositionYPx;
    ATarget.ObjectPositionXPercent = BackgroundPositionXPercent;
    ATarget.ObjectPositionYPercent = BackgroundPositionYPercent;
    ATarget.ObjectPositionXPx = BackgroundPositionXPx;
    ATarget.ObjectPositionYPx = BackgroundPositionYPx;
}

// The inverse of CopyBackgroundPositionToObjectPosition, field for field. A new position field has
// to be added to both methods and to both position reset functions below, or it is lost on the
// way.
void THtmlResolvedStyle::CopyObjectPositionToBackgroundPosition(THtmlResolvedStyle& ATarget) const
{
    ATarget.BackgroundPositionX = ObjectPositionX;
    ATarget.BackgroundPositionY = ObjectPositionY;
    ATarget.HasBackgroundPositionXPercent = HasObjectPositionXPercent;
    ATarget.HasBackgroundPositionYPercent = HasObjectPositionYPercent;
    ATarget.HasBackgroundPositionXPx = HasObjectPositionXPx;
    ATarget.HasBackgroundPositionYPx = HasObjectPositionYPx;
    ATarget.BackgroundPositionXPercent = ObjectPositionXPercent;
    ATarget.BackgroundPositionYPercent = ObjectPositionYPercent;
    ATarget.BackgroundPositionXPx = ObjectPositionXPx;
    ATarget.BackgroundPositionYPx = ObjectPositionYPx;
}

// Value-initialises the style, so the result is whatever the member defaults of THtmlResolvedStyle
// give. Changing one of those defaults also changes what ResetCssPropertyToInitial restores.
THtmlResolvedStyle DefaultResolvedStyle()
{
    return THtmlResolvedStyle {};
}

// Membership in a fixed list decides the answer, and a name that isn't listed, custom properties
// included, counts as not inherited. The list is separate from the reset table and the two don't
// cover the same names: "font" is listed here but has no reset entry.
bool IsInheritedCssProperty(std::string_view APropertyName)
{
    return FastMatchText(APropertyName,
        { "color", "font", "font-size", "font-family", "font-weight", "font-style", "text-decoration",
            "text-decoration-line", "white-space", "text-align", "direction", "line-height", "text-transform",
            "letter-spacing", "word-break", "overflow-wrap", "word-wrap", "visibility", "list-style-type" });
}

namespace {

    using S = THtmlResolvedStyle;
    using TReset = void (*)(S&, const S&);

// Copies one field from the defaults d to the style s. It works only inside functions whose
// parameters carry exactly these two names, which is why the reset functions all use them, and it
// is undefined again after the table.
#define VEL_COPY(field) s.field = d.field

    // Called only by the reset of display. It restores the fields of a container, such as
    // FlexDirection and the template texts, and also fields of an item, such as FlexGrow and
    // GridAreaName, so resetting display reaches well beyond the Display field.
    void ResetFlexAndGridOfDisplay(S& s, const S& d)
    {
        VEL_COPY(IsFlexContainer);
        VEL_COPY(FlexDirection);
        VEL_COPY(FlexWrap);
        VEL_COPY(FlexGap);
        VEL_COPY(FlexJustify);
        VEL_COPY(FlexAlignItems);
        VEL_COPY(FlexGrow);
        VEL_COPY(FlexShrink);
        VEL_COPY(FlexBasisPx);
        VEL_COPY(FlexBasisPercent);
        VEL_COPY(FlexOrder);
        VEL_COPY(HasFlexAlignSelf);
        VEL_COPY(FlexAlignSelf);
        VEL_COPY(IsGridContainer);
        VEL_COPY(GridAlignContent);
        VEL_COPY(GridJustifyItems);
        VEL_COPY(GridAutoFlow);
        VEL_COPY(GridAutoFlowDense);
        VEL_COPY(GridColumnGap);
        VEL_COPY(GridRowGap);
        VEL_COPY(GridTemplateColumnsText);
        VEL_COPY(GridTemplateRowsText);
        VEL_COPY(GridTemplateAreasText);
        VEL_COPY(GridAutoColumnsText);
        VEL_COPY(GridAutoRowsText);
        VEL_COPY(GridAreaName);
        VEL_COPY(GridColumnStart);
        VEL_COPY(GridColumnSpan);
        VEL_COPY(GridRowStart);
        VEL_COPY(GridRowSpan);
        VEL_COPY(HasGridJustifySelf);
        VEL_COPY(GridJustifySelf);
    }

    // GridColumnEndIsSpan says how GridColumnEnd is to be read, so the two go back together; a
    // flag left behind would turn a line number into a span count. Shared by grid-column and
    // grid-area.
    void ResetGridColumn(S& s, const S& d)
    {
        VEL_COPY(GridColumnStart);
        VEL_COPY(GridColumnEnd);
        VEL_COPY(GridColumnEndIsSpan);
        VEL_COPY(GridColumnSpan);
    }

    void ResetGridRow(S& s, const S& d)
    {
        VEL_COPY(GridRowStart);
        VEL_COPY(GridRowEnd);
        VEL_COPY(GridRowEndIsSpan);
        VEL_COPY(GridRowSpan);
    }

    // A url and a linear gradient are kept in separate fields although one property sets either,
    // so both are cleared. Otherwise a gradient would survive the reset of a style that had one.
    void ResetBackgroundImage(S& s, const S& d)
    {
        VEL_COPY(BackgroundImageUrl);
        VEL_COPY(HasLinearGradient);
        VEL_COPY(LinearGradientAngleDeg);
        VEL_COPY(LinearGradientStops);
    }

    // The size is spread over a keyword field, percentages with their flags, and pixel amounts.
    // All forms are restored, because the reset doesn't know which one the earlier declaration
    // used.
    void ResetBackgroundSize(S& s, const S& d)
    {
        VEL_COPY(BackgroundSize);
        VEL_COPY(HasBackgroundWidthPercent);
        VEL_COPY(HasBackgroundHeightPercent);
        VEL_COPY(BackgroundWidthPercent);
        VEL_COPY(BackgroundHeightPercent);
        VEL_COPY(BackgroundWidthPx);
        VEL_COPY(BackgroundHeightPx);
    }

    void ResetBackgroundPosition(S& s, const S& d)
    {
        VEL_COPY(BackgroundPositionX);
        VEL_COPY(BackgroundPositionY);
        VEL_COPY(HasBackgroundPositionXPercent);
        VEL_COPY(HasBackgroundPositionYPercent);
        VEL_COPY(HasBackgroundPositionXPx);
        VEL_COPY(HasBackgroundPositionYPx);
        VEL_COPY(BackgroundPositionXPercent);
        VEL_COPY(BackgroundPositionYPercent);
        VEL_COPY(BackgroundPositionXPx);
        VEL_COPY(BackgroundPositionYPx);
    }

    // Mirrors ResetBackgroundPosition on the object fields. The two groups are independent:
    // resetting background leaves the object position alone.
    void ResetObjectPosition(S& s, const S& d)
    {
        VEL_COPY(ObjectPositionX);
        VEL_COPY(ObjectPositionY);
        VEL_COPY(HasObjectPositionXPercent);
        VEL_COPY(HasObjectPositionYPercent);
        VEL_COPY(HasObjectPositionXPx);
        VEL_COPY(HasObjectPositionYPx);
        VEL_COPY(ObjectPositionXPercent);
        VEL_COPY(ObjectPositionYPercent);
        VEL_COPY(ObjectPositionXPx);
        VEL_COPY(ObjectPositionYPx);
    }

    // Pixels and percent are separate fields, and both go back so that a percentage set earlier
    // can't outlive the reset. The other three sides work the same way.
    void ResetPaddingLeft(S& s, const S& d)
    {
        VEL_COPY(PaddingLeft);
        VEL_COPY(PaddingLeftPercent);
    }
    void ResetPaddingTop(S& s, const S& d)
    {
        VEL_COPY(PaddingTop);
        VEL_COPY(PaddingTopPercent);
    }
    void ResetPaddingRight(S& s, const S& d)
    {
        VEL_COPY(PaddingRight);
        VEL_COPY(PaddingRightPercent);
    }
    void ResetPaddingBottom(S& s, const S& d)
    {
        VEL_COPY(PaddingBottom);
        VEL_COPY(PaddingBottomPercent);
    }
    // Besides the amount, a horizontal margin has an auto flag; restoring only the amount would
    // leave the margin automatic.
    void ResetMarginLeft(S& s, const S& d)
    {
        VEL_COPY(MarginLeft);
        VEL_COPY(MarginLeftAuto);
    }
    void ResetMarginRight(S& s, const S& d)
    {
        VEL_COPY(MarginRight);
        VEL_COPY(MarginRightAuto);
    }

    // The flag tells an offset of 0 from no offset at all, so it has to be restored with the
    // number. The other three sides follow the same pattern.
    void ResetInsetLeft(S& s, const S& d)
    {
        VEL_COPY(HasPositionLeft);
        VEL_COPY(PositionLeftPx);
    }
    void ResetInsetTop(S& s, const S& d)
    {
        VEL_COPY(HasPositionTop);
        VEL_COPY(PositionTopPx);
    }
    void ResetInsetRight(S& s, const S& d)
    {
        VEL_COPY(HasPositionRight);
        VEL_COPY(PositionRightPx);
    }
    void ResetInsetBottom(S& s, const S& d)
    {
        VEL_COPY(HasPositionBottom);
        VEL_COPY(PositionBottomPx);
    }

    // Shared values and per-side widths and colours are restored as one unit, so no side keeps a
    // value of its own once the common ones are back to initial.
    void ResetBorder(S& s, const S& d)
    {
        VEL_COPY(BorderColor);
        VEL_COPY(BorderWidth);
        VEL_COPY(BorderDashed);
        VEL_COPY(BorderEdges);
        VEL_COPY(BorderSideWidths);
        VEL_COPY(BorderSideColors);
    }

    // Built once, on the first call; the language makes other threads wait for that
    // initialisation, and the table is only read afterwards. Keys are string views that don't own
    // their text, so each must come from a string literal or other storage that lives as long as
    // the table. The values are plain function pointers, so a lambda used here can't capture
    // anything.
    const std::unordered_map<std::string_view, TReset>& ResetTable()
    {
        static const std::unordered_map<std::string_view, TReset> table = [] {
            std::unordered_map<std::string_view, TReset> t;
            t["display"] = [](S& s, const S& d) {
                VEL_COPY(Display);
                VEL_COPY(IsInlineBlock);
                ResetFlexAndGridOfDisplay(s, d);
            };
            t["flex-direction"] = [](S& s, const S& d) { VEL_COPY(FlexDirection); };
            t["flex-wrap"] = [](S& s, const S& d) { VEL_COPY(FlexWrap); };
            t["flex-flow"] = [](S& s, const S& d) {
                VEL_COPY(FlexDirection);
                VEL_COPY(FlexWrap);
            };
            t["flex-grow"] = [](S& s, const S& d) { VEL_COPY(FlexGrow); };
            t["flex-shrink"] = [](S& s, const S& d) { VEL_COPY(FlexShrink); };
            t["flex-basis"] = [](S& s, const S& d) {
                VEL_COPY(FlexBasisIntrinsicSize);
                VEL_COPY(FlexBasisPx);
                VEL_COPY(FlexBasisPercent);
            };
            t["order"] = [](S& s, const S& d) { VEL_COPY(FlexOrder); };
            t["align-self"] = [](S& s, const S& d) {
                VEL_COPY(HasFlexAlignSelf);
                VEL_COPY(FlexAlignSelf);
            };
            t["justify-self"] = [](S& s, const S& d) {
                VEL_COPY(HasGridJustifySelf);
                VEL_COPY(GridJustifySelf);
            };
            t["gap"] = [](S& s, const S& d) {
                VEL_COPY(FlexGap);
                VEL_COPY(GridColumnGap);
                VEL_COPY(GridRowGap);
            };
            // The single FlexGap goes with the column gap. With FlexGap 8, GridColumnGap 8 and
            // GridRowGap 4, resetting column-gap restores the first two and keeps the 4, while
            // resetting row-gap restores only the 4.
            t["column-gap"] = [](S& s, const S& d) {
                VEL_COPY(FlexGap);
                VEL_COPY(GridColumnGap);
            };
            t["row-gap"] = [](S& s, const S& d) { VEL_COPY(GridRowGap); };
            t["justify-content"] = [](S& s, const S& d) { VEL_COPY(FlexJustify); };
            t["align-content"] = [](S& s, const S& d) { VEL_COPY(GridAlignContent); };
            t["align-items"] = [](S& s, const S& d) { VEL_COPY(FlexAlignItems); };
            t["justify-items"] = [](S& s, const S& d) { VEL_COPY(GridJustifyItems); };
            t["grid-auto-flow"] = [](S& s, const S& d) {
                VEL_COPY(GridAutoFlow);
                VEL_COPY(GridAutoFlowDense);
            };
            t["grid-auto-columns"] = [](S& s, const S& d) { VEL_COPY(GridAutoColumnsText); };
            t["grid-auto-rows"] = [](S& s, const S& d) { VEL_COPY(GridAutoRowsText); };
            // Restores the same two fields as align-content and justify-content together.
            // Justification has one field, FlexJustify, under both names, and place-items below
            // pairs its fields likewise.
            t["place-content"] = [](S& s, const S& d) {
                VEL_COPY(GridAlignContent);
                VEL_COPY(FlexJustify);
            };
            t["place-items"] = [](S& s, const S& d) {
                VEL_COPY(FlexAlignItems);
                VEL_COPY(GridJustifyItems);
            };
            t["place-self"] = [](S& s, const S& d) {
                VEL_COPY(HasFlexAlignSelf);
                VEL_COPY(FlexAlignSelf);
                VEL_COPY(HasGridJustifySelf);
                VEL_COPY(GridJustifySelf);
            };
            t["grid-template-columns"] = [](S& s, const S& d) { VEL_COPY(GridTemplateColumnsText); };
            t["grid-template-rows"] = [](S& s, const S& d) { VEL_COPY(GridTemplateRowsText); };
            t["grid-template-areas"] = [](S& s, const S& d) { VEL_COPY(GridTemplateAreasText); };
            t["grid-template"] = [](S& s, const S& d) {
                VEL_COPY(GridTemplateColumnsText);
                VEL_COPY(GridTemplateRowsText);
                VEL_COPY(GridTemplateAreasText);
            };
            t["grid-column"] = ResetGridColumn;
            t["grid-row"] = ResetGridRow;
            t["grid-column-start"] = [](S& s, const S& d) { VEL_COPY(GridColumnStart); };
            t["grid-column-end"] = [](S& s, const S& d) {
                VEL_COPY(GridColumnEnd);
                VEL_COPY(GridColumnEndIsSpan);
            };
            t["grid-row-start"] = [](S& s, const S& d) { VEL_COPY(GridRowStart); };
            t["grid-row-end"] = [](S& s, const S& d) {
                VEL_COPY(GridRowEnd);
                VEL_COPY(GridRowEndIsSpan);
            };
            t["grid-area"] = [](S& s, const S& d) {
                VEL_COPY(GridAreaName);
                ResetGridColumn(s, d);
                ResetGridRow(s, d);
            };
            // The mark for a size taken from a legacy font tag describes the size it came with, so
            // it must not remain beside the initial size.
            t["font-size"] = [](S& s, const S& d) {
                VEL_COPY(FontSize);
                VEL_COPY(FontSizeFromLegacyFontTag);
            };
            t["font-family"] = [](S& s, const S& d) { VEL_COPY(FontFamily); };
            t["font-weight"] = [](S& s, const S& d) { VEL_COPY(Bold); };
            t["font-style"] = [](S& s, const S& d) { VEL_COPY(Italic); };
            t["text-decoration"] = [](S& s, const S& d) {
                VEL_COPY(Underline);
                VEL_COPY(StrikeThrough);
            };
            // An alias must come after the entry it copies: operator[] on a missing key inserts a
            // null function pointer, and the reset would then call it. Inserting the new key is
            // harmless to the copy, since a rehash of unordered_map doesn't invalidate references
            // to its elements.
            t["text-decoration-line"] = t["text-decoration"];
            // One keyword is stored as three flags, so all three are restored; a partial reset
            // could leave a combination that belongs to no keyword.
            t["white-space"] = [](S& s, const S& d) {
                VEL_COPY(PreserveWhitespace);
                VEL_COPY(PreserveLineBreaks);
                VEL_COPY(NoWrapText);
            };
            t["color"] = [](S& s, const S& d) { VEL_COPY(FontColor); };
            // As a shorthand it restores what the colour, image, repeat, size and position entries
            // restore separately. A field added to one of the helpers is picked up here too,
            // whereas a new background longhand needs its own line.
            t["background"] = [](S& s, const S& d) {
                VEL_COPY(BackgroundColor);
                ResetBackgroundImage(s, d);
                VEL_COPY(BackgroundRepeat);
                ResetBackgroundSize(s, d);
                ResetBackgroundPosition(s, d);
            };
            t["background-color"] = [](S& s, const S& d) { VEL_COPY(BackgroundColor); };
            t["background-image"] = ResetBackgroundImage;
            t["background-size"] = ResetBackgroundSize;
            t["background-repeat"] = [](S& s, const S& d) { VEL_COPY(BackgroundRepeat); };
            t["background-position"] = ResetBackgroundPosition;
            t["background-position-x"] = ResetBackgroundPosition;
            t["background-position-y"] = ResetBackgroundPosition;
            t["object-fit"] = [](S& s, const S& d) { VEL_COPY(ObjectFit); };
            t["object-position"] = ResetObjectPosition;
            t["object-position-x"] = ResetObjectPosition;
            t["object-position-y"] = ResetObjectPosition;
            t["padding"] = [](S& s, const S& d) {
                ResetPaddingLeft(s, d);
                ResetPaddingTop(s, d);
                ResetPaddingRight(s, d);
                ResetPaddingBottom(s, d);
            };
            t["padding-left"] = ResetPaddingLeft;
            // Logical names map to physical sides in a fixed way: inline start is left, inline end
            // right, block start top and block end bottom. TextDirection isn't consulted. Margins
            // and insets use the same mapping.
            t["padding-inline-start"] = ResetPaddingLeft;
            t["padding-top"] = ResetPaddingTop;
            t["padding-block-start"] = ResetPaddingTop;
            t["padding-right"] = ResetPaddingRight;
            t["padding-inline-end"] = ResetPaddingRight;
            t["padding-bottom"] = ResetPaddingBottom;
            t["padding-block-end"] = ResetPaddingBottom;
            t["padding-inline"] = [](S& s, const S& d) {
                ResetPaddingLeft(s, d);
                ResetPaddingRight(s, d);
            };
            t["padding-block"] = [](S& s, const S& d) {
                ResetPaddingTop(s, d);
                ResetPaddingBottom(s, d);
            };
            // Top and bottom margins each carry a quirky mark that goes back with its amount,
            // while left and right carry an auto flag, handled by their helpers.
            t["margin"] = [](S& s, const S& d) {
                VEL_COPY(MarginTop);
                VEL_COPY(MarginTopQuirky);
                VEL_COPY(MarginBottom);
                VEL_COPY(MarginBottomQuirky);
                ResetMarginLeft(s, d);
                ResetMarginRight(s, d);
            };
            t["margin-top"] = [](S& s, const S& d) {
                VEL_COPY(MarginTop);
                VEL_COPY(MarginTopQuirky);
            };
            t["margin-block-start"] = t["margin-top"];
            t["margin-bottom"] = [](S& s, const S& d) {
                VEL_COPY(MarginBottom);
                VEL_COPY(MarginBottomQuirky);
            };
            t["margin-block-end"] = t["margin-bottom"];
            t["margin-block"] = [](S& s, const S& d) {
                VEL_COPY(MarginTop);
                VEL_COPY(MarginTopQuirky);
                VEL_COPY(MarginBottom);
                VEL_COPY(MarginBottomQuirky);
            };
            t["margin-left"] = ResetMarginLeft;
            t["margin-inline-start"] = ResetMarginLeft;
            t["margin-right"] = ResetMarginRight;
            t["margin-inline-end"] = ResetMarginRight;
            t["margin-inline"] = [](S& s, const S& d) {
                ResetMarginLeft(s, d);
                ResetMarginRight(s, d);
            };
            t["text-indent"] = [](S& s, const S& d) { VEL_COPY(TextIndent); };
            // One flag serves both axes, so the two axis names below share this function.
            t["overflow"] = [](S& s, const S& d) { VEL_COPY(OverflowHidden); };
            t["overflow-x"] = t["overflow"];
            t["overflow-y"] = t["overflow"];
            t["visibility"] = [](S& s, const S& d) { VEL_COPY(VisibilityHidden); };
            t["opacity"] = [](S& s, const S& d) { VEL_COPY(Opacity); };
            // Each component of the transform has its own field, and all return with HasTransform
            // so that no old angle or scale is left for a later transform to pick up. The origin
            // is a property of its own and keeps its value.
            t["transform"] = [](S& s, const S& d) {
                VEL_COPY(HasTransform);
                VEL_COPY(TransformTranslateX);
                VEL_COPY(TransformTranslateY);
                VEL_COPY(TransformScaleX);
                VEL_COPY(TransformScaleY);
                VEL_COPY(TransformRotationDeg);
                VEL_COPY(TransformSkewXDeg);
                VEL_COPY(TransformSkewYDeg);
            };
            t["transform-origin"] = [](S& s, const S& d) {
                VEL_COPY(TransformOriginX);
                VEL_COPY(TransformOriginY);
                VEL_COPY(TransformOriginXIsPercent);
                VEL_COPY(TransformOriginYIsPercent);
            };
            t["filter"] = [](S& s, const S& d) {
                VEL_COPY(HasFilter);
                VEL_COPY(FilterBlurPx);
                VEL_COPY(FilterBrightness);
                VEL_COPY(FilterGrayscale);
            };
            t["isolation"] = [](S& s, const S& d) { VEL_COPY(IsolationIsolate); };
            // Each inset is a number plus a flag for its unit: 10 with the flag set is 10 percent,
            // without it a length. Number and flag therefore always go back in pairs.
            t["clip-path"] = [](S& s, const S& d) {
                VEL_COPY(HasClipPathInset);
                VEL_COPY(ClipPathInsetTop);
                VEL_COPY(ClipPathInsetRight);
                VEL_COPY(ClipPathInsetBottom);
                VEL_COPY(ClipPathInsetLeft);
                VEL_COPY(ClipPathInsetTopIsPercent);
                VEL_COPY(ClipPathInsetRightIsPercent);
                VEL_COPY(ClipPathInsetBottomIsPercent);
                VEL_COPY(ClipPathInsetLeftIsPercent);
            };
            t["text-align"] = [](S& s, const S& d) { VEL_COPY(TextAlign); };
            t["direction"] = [](S& s, const S& d) { VEL_COPY(TextDirection); };
            t["unicode-bidi"] = [](S& s, const S& d) { VEL_COPY(UnicodeBidiKind); };
            // After the reset VerticalAlignGiven is as in a fresh style, so the element looks like
            // one that was never given a vertical-align.
            t["vertical-align"] = [](S& s, const S& d) {
                VEL_COPY(VerticalAlign);
                VEL_COPY(VerticalAlignGiven);
            };
            t["text-transform"] = [](S& s, const S& d) { VEL_COPY(TextTransform); };
            t["list-style"] = [](S& s, const S& d) { VEL_COPY(ListStyleType); };
            t["list-style-type"] = t["list-style"];
            t["letter-spacing"] = [](S& s, const S& d) { VEL_COPY(LetterSpacing); };
            t["word-break"] = [](S& s, const S& d) { VEL_COPY(WordBreakKind); };
            t["overflow-wrap"] = [](S& s, const S& d) { VEL_COPY(OverflowWrapKind); };
            t["word-wrap"] = t["overflow-wrap"];
            t["border-collapse"] = [](S& s, const S& d) { VEL_COPY(BorderCollapse); };
            t["border-spacing"] = [](S& s, const S& d) { VEL_COPY(BorderSpacing); };
            t["table-layout"] = [](S& s, const S& d) { VEL_COPY(TableLayoutFixed); };
            // A width can be held as an intrinsic keyword, in pixels or as a percentage, and the
            // reset clears all three since any of them may have been set. The minimum and maximum
            // widths have the same three forms.
            t["width"] = [](S& s, const S& d) {
                VEL_COPY(WidthIntrinsicSize);
                VEL_COPY(WidthPx);
                VEL_COPY(WidthPercent);
            };
            t["min-width"] = [](S& s, const S& d) {
                VEL_COPY(MinWidthIntrinsicSize);
                VEL_COPY(MinWidthPx);
                VEL_COPY(MinWidthPercent);
            };
            t["max-width"] = [](S& s, const S& d) {
                VEL_COPY(MaxWidthIntrinsicSize);
                VEL_COPY(MaxWidthPx);
                VEL_COPY(MaxWidthPercent);
            };
            t["height"] = [](S& s, const S& d) {
                VEL_COPY(HeightIntrinsicSize);
                VEL_COPY(HeightPx);
            };
            t["min-height"] = [](S& s, const S& d) {
                VEL_COPY(MinHeightIntrinsicSize);
                VEL_COPY(MinHeightPx);
            };
            // HasMaxHeightPx separates a limit of 0 pixels from no limit, so it must return
            // together with the pixel value.
            t["max-height"] = [](S& s, const S& d) {
                VEL_COPY(MaxHeightIntrinsicSize);
                VEL_COPY(MaxHeightPx);
                VEL_COPY(HasMaxHeightPx);
            };
            t["aspect-ratio"] = [](S& s, const S& d) {
                VEL_COPY(HasAspectRatio);
                VEL_COPY(AspectRatioWidth);
                VEL_COPY(AspectRatioHeight);
            };
            t["border-radius"] = [](S& s, const S& d) { VEL_COPY(BorderRadius); };
            t["box-sizing"] = [](S& s, const S& d) { VEL_COPY(BoxSizingKind); };
            t["box-shadow"] = [](S& s, const S& d) { VEL_COPY(HasShadow); };
            t["float"] = [](S& s, const S& d) { VEL_COPY(FloatKind); };
            t["clear"] = [](S& s, const S& d) { VEL_COPY(ClearKind); };
            t["position"] = [](S& s, const S& d) { VEL_COPY(PositionKind); };
            t["inset"] = [](S& s, const S& d) {
                ResetInsetLeft(s, d);
                ResetInsetTop(s, d);
                ResetInsetRight(s, d);
                ResetInsetBottom(s, d);
            };
            t["inset-inline"] = [](S& s, const S& d) {
                ResetInsetLeft(s, d);
                ResetInsetRight(s, d);
            };
            t["inset-block"] = [](S& s, const S& d) {
                ResetInsetTop(s, d);
                ResetInsetBottom(s, d);
            };
            t["inset-inline-start"] = ResetInsetLeft;
            t["inset-inline-end"] = ResetInsetRight;
            t["inset-block-start"] = ResetInsetTop;
            t["inset-block-end"] = ResetInsetBottom;
            t["left"] = ResetInsetLeft;
            t["top"] = ResetInsetTop;
            t["right"] = ResetInsetRight;
            t["bottom"] = ResetInsetBottom;
            t["z-index"] = [](S& s, const S& d) { VEL_COPY(ZIndex); };
            t["line-height"] = [](S& s, const S& d) {
                VEL_COPY(LineHeight);
                VEL_COPY(LineHeightIsUnitless);
                VEL_COPY(LineHeightMultiplier);
            };
            // The list itself lasts only for the loop, but the views in it point to string
            // literals, so the keys stored in the table remain valid.
            for (std::string_view name :
                { "border", "border-top", "border-bottom", "border-left", "border-right", "border-color",
                    "border-width", "border-top-color", "border-right-color", "border-bottom-color",
                    "border-left-color", "border-top-width", "border-right-width", "border-bottom-width",
                    "border-left-width" })
                t[name] = ResetBorder;
            return t;
        }();
        return table;
    }

#undef VEL_COPY

}

// Applies one table entry to AStyle, for example "margin-left" restores MarginLeft and
// MarginLeftAuto and nothing else. Names without an entry, custom properties among them, leave the
// style unchanged and give the caller no sign of it.
void ResetCssPropertyToInitial(THtmlResolvedStyle& AStyle, std::string_view APropertyName)
{
    const auto& table = ResetTable();
    // The match is exact, byte for byte: "Margin-Left" or a name with a space around it finds
    // nothing, so the name must arrive trimmed and in lower case.
    auto found = table.find(APropertyName);
    if (found == table.end())
        return;
    // Made once and shared by later calls, which spares building a whole style for each reset. The
    // reset functions take it as const and only read from it.
    static const THtmlResolvedStyle initial = DefaultResolvedStyle();
    found->second(AStyle, initial);
}

}
