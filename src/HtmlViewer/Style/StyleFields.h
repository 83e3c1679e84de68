#pragma once

// The style fields that the resolved style, the layout block and the table cell share,
// each declared once: X(Type, Name, StyleDefault, LayoutDefault). The resolved style
// starts a field at its CSS initial value, a block or a cell at the value it has before
// a style is copied into it (0, false, empty or the identity). A list names which
// records hold it: all three, or the style and the block only.

#define VEL_DECLARE_STYLE_FIELD(Type, Name, StyleDefault, LayoutDefault) Type Name = StyleDefault;
#define VEL_DECLARE_LAYOUT_FIELD(Type, Name, StyleDefault, LayoutDefault) Type Name = LayoutDefault;

// The background colour, image and linear gradient, and the shadow flag. (style, block and cell)
#define VEL_STYLE_BACKGROUND_FIELDS(X) \
    X(TAlphaColor, BackgroundColor, 0, 0) \
    X(std::string, BackgroundImageUrl, {}, {}) \
    X(bool, HasLinearGradient, false, false) \
    X(float, LinearGradientAngleDeg, 180, 0) \
    X(std::vector<THtmlLinearGradientStop>, LinearGradientStops, {}, {}) \
    X(bool, HasShadow, false, false)

// Weight and decorations. (style, block and cell)
#define VEL_STYLE_FONT_STYLES_FIELDS(X) \
    X(bool, Bold, false, false) \
    X(bool, Italic, false, false) \
    X(bool, Underline, false, false) \
    X(bool, StrikeThrough, false, false)

// White space, wrapping and letter spacing. (style, block and cell)
#define VEL_STYLE_WHITE_SPACE_FIELDS(X) \
    X(bool, PreserveWhitespace, false, false) \
    X(bool, PreserveLineBreaks, false, false) \
    X(bool, NoWrapText, false, false) \
    X(float, LetterSpacing, 0, 0)

// The four margins in px. (style and block)
#define VEL_STYLE_MARGINS_FIELDS(X) \
    X(float, MarginTop, 0, 0) \
    X(float, MarginBottom, 0, 0) \
    X(float, MarginLeft, 0, 0) \
    X(float, MarginRight, 0, 0)

// Auto margins, the paddings (px and percent), the border and the box sizing. (style, block and cell)
#define VEL_STYLE_BOX_FIELDS(X) \
    X(bool, MarginLeftAuto, false, false) \
    X(bool, MarginRightAuto, false, false) \
    X(float, PaddingLeft, 0, 0) \
    X(float, PaddingTop, 0, 0) \
    X(float, PaddingRight, 0, 0) \
    X(float, PaddingBottom, 0, 0) \
    X(float, PaddingLeftPercent, 0, 0) \
    X(float, PaddingTopPercent, 0, 0) \
    X(float, PaddingRightPercent, 0, 0) \
    X(float, PaddingBottomPercent, 0, 0) \
    X(TAlphaColor, BorderColor, 0, 0) \
    X(float, BorderWidth, 0, 0) \
    X(bool, BorderDashed, false, false) \
    X(THtmlBorderEdges, BorderEdges, 0, 0) \
    X(THtmlBorderSideWidths, BorderSideWidths, {}, {}) \
    X(THtmlBorderSideColors, BorderSideColors, {}, {}) \
    X(THtmlBoxSizingKind, BoxSizingKind, mbxContentBox, mbxContentBox)

// The keyword widths (min-content, fit-content and the like). (style and block)
#define VEL_STYLE_INTRINSIC_WIDTHS_FIELDS(X) \
    X(THtmlIntrinsicSizeSpec, WidthIntrinsicSize, {}, {}) \
    X(THtmlIntrinsicSizeSpec, MinWidthIntrinsicSize, {}, {}) \
    X(THtmlIntrinsicSizeSpec, MaxWidthIntrinsicSize, {}, {})

// Minimum, plain and maximum widths in px and percent. (style, block and cell)
#define VEL_STYLE_WIDTHS_FIELDS(X) \
    X(float, MinWidthPx, 0, 0) \
    X(float, MinWidthPercent, 0, 0) \
    X(float, WidthPx, 0, 0) \
    X(float, WidthPercent, 0, 0) \
    X(float, MaxWidthPx, 0, 0) \
    X(float, MaxWidthPercent, 0, 0)

// The keyword heights, the heights in px and the aspect ratio. (style and block)
#define VEL_STYLE_HEIGHTS_FIELDS(X) \
    X(THtmlIntrinsicSizeSpec, HeightIntrinsicSize, {}, {}) \
    X(THtmlIntrinsicSizeSpec, MinHeightIntrinsicSize, {}, {}) \
    X(THtmlIntrinsicSizeSpec, MaxHeightIntrinsicSize, {}, {}) \
    X(float, HeightPx, 0, 0) \
    X(float, MinHeightPx, 0, 0) \
    X(float, MaxHeightPx, 0, 0) \
    X(bool, HasMaxHeightPx, false, false) \
    X(bool, HasAspectRatio, false, false) \
    X(float, AspectRatioWidth, 0, 0) \
    X(float, AspectRatioHeight, 0, 0)

// Overflow, visibility, opacity, the 2D transform, the filters, isolation and the clip-path inset. (style, block and cell)
#define VEL_STYLE_EFFECTS_FIELDS(X) \
    X(bool, OverflowHidden, false, false) \
    X(bool, VisibilityHidden, false, false) \
    X(float, Opacity, 1, 1) \
    X(bool, HasTransform, false, false) \
    X(float, TransformTranslateX, 0, 0) \
    X(float, TransformTranslateY, 0, 0) \
    X(float, TransformScaleX, 1, 1) \
    X(float, TransformScaleY, 1, 1) \
    X(float, TransformRotationDeg, 0, 0) \
    X(float, TransformOriginX, 50, 0) \
    X(float, TransformOriginY, 50, 0) \
    X(bool, TransformOriginXIsPercent, true, false) \
    X(bool, TransformOriginYIsPercent, true, false) \
    X(float, TransformSkewXDeg, 0, 0) \
    X(float, TransformSkewYDeg, 0, 0) \
    X(bool, HasFilter, false, false) \
    X(float, FilterBlurPx, 0, 0) \
    X(float, FilterBrightness, 1, 1) \
    X(float, FilterGrayscale, 0, 0) \
    X(bool, IsolationIsolate, false, false) \
    X(bool, HasClipPathInset, false, false) \
    X(float, ClipPathInsetTop, 0, 0) \
    X(float, ClipPathInsetRight, 0, 0) \
    X(float, ClipPathInsetBottom, 0, 0) \
    X(float, ClipPathInsetLeft, 0, 0) \
    X(bool, ClipPathInsetTopIsPercent, false, false) \
    X(bool, ClipPathInsetRightIsPercent, false, false) \
    X(bool, ClipPathInsetBottomIsPercent, false, false) \
    X(bool, ClipPathInsetLeftIsPercent, false, false)

// The background image layer: size, repeat and position with their flags. (style, block and cell)
#define VEL_STYLE_BACKGROUND_LAYER_FIELDS(X) \
    X(THtmlBackgroundSizeKind, BackgroundSize, mbsAuto, mbsAuto) \
    X(THtmlBackgroundRepeatKind, BackgroundRepeat, mbrRepeat, mbrRepeat) \
    X(bool, HasBackgroundWidthPercent, false, false) \
    X(bool, HasBackgroundHeightPercent, false, false) \
    X(float, BackgroundWidthPercent, 0, 0) \
    X(float, BackgroundHeightPercent, 0, 0) \
    X(float, BackgroundWidthPx, 0, 0) \
    X(float, BackgroundHeightPx, 0, 0) \
    X(THtmlBackgroundPositionKind, BackgroundPositionX, mbpAuto, mbpAuto) \
    X(THtmlBackgroundPositionKind, BackgroundPositionY, mbpAuto, mbpAuto) \
    X(bool, HasBackgroundPositionXPercent, false, false) \
    X(bool, HasBackgroundPositionYPercent, false, false) \
    X(bool, HasBackgroundPositionXPx, false, false) \
    X(bool, HasBackgroundPositionYPx, false, false) \
    X(float, BackgroundPositionXPercent, 0, 0) \
    X(float, BackgroundPositionYPercent, 0, 0) \
    X(float, BackgroundPositionXPx, 0, 0) \
    X(float, BackgroundPositionYPx, 0, 0)

// object-fit and object-position. (style and block)
#define VEL_STYLE_OBJECT_FIT_FIELDS(X) \
    X(THtmlObjectFitKind, ObjectFit, mofFill, mofFill) \
    X(THtmlBackgroundPositionKind, ObjectPositionX, mbpCenter, mbpAuto) \
    X(THtmlBackgroundPositionKind, ObjectPositionY, mbpCenter, mbpAuto) \
    X(bool, HasObjectPositionXPercent, true, false) \
    X(bool, HasObjectPositionYPercent, true, false) \
    X(bool, HasObjectPositionXPx, false, false) \
    X(bool, HasObjectPositionYPx, false, false) \
    X(float, ObjectPositionXPercent, 50, 0) \
    X(float, ObjectPositionYPercent, 50, 0) \
    X(float, ObjectPositionXPx, 0, 0) \
    X(float, ObjectPositionYPx, 0, 0)

// Float, clear, the position scheme with its offsets, and the z-index. (style, block and cell)
#define VEL_STYLE_POSITION_FIELDS(X) \
    X(THtmlFloatKind, FloatKind, mfNone, mfNone) \
    X(THtmlClearKind, ClearKind, mcNone, mcNone) \
    X(THtmlPositionKind, PositionKind, mpStatic, mpStatic) \
    X(float, PositionLeftPx, 0, 0) \
    X(float, PositionTopPx, 0, 0) \
    X(float, PositionRightPx, 0, 0) \
    X(float, PositionBottomPx, 0, 0) \
    X(bool, HasPositionLeft, false, false) \
    X(bool, HasPositionTop, false, false) \
    X(bool, HasPositionRight, false, false) \
    X(bool, HasPositionBottom, false, false) \
    X(int32_t, ZIndex, 0, 0)

// The flex and grid container and item fields. (style and block)
#define VEL_STYLE_FLEX_GRID_FIELDS(X) \
    X(bool, IsFlexContainer, false, false) \
    X(THtmlFlexDirectionKind, FlexDirection, mfdRow, mfdRow) \
    X(THtmlFlexWrapKind, FlexWrap, mfwNoWrap, mfwNoWrap) \
    X(float, FlexGap, 0, 0) \
    X(THtmlFlexJustifyKind, FlexJustify, mfjStart, mfjStart) \
    X(THtmlFlexAlignItemsKind, FlexAlignItems, mfaStretch, mfaStretch) \
    X(float, FlexGrow, 0, 0) \
    X(float, FlexShrink, 1, 0) \
    X(THtmlIntrinsicSizeSpec, FlexBasisIntrinsicSize, {}, {}) \
    X(float, FlexBasisPx, 0, 0) \
    X(float, FlexBasisPercent, 0, 0) \
    X(int32_t, FlexOrder, 0, 0) \
    X(bool, HasFlexAlignSelf, false, false) \
    X(THtmlFlexAlignItemsKind, FlexAlignSelf, mfaStretch, mfaStretch) \
    X(bool, IsGridContainer, false, false) \
    X(THtmlFlexJustifyKind, GridAlignContent, mfjStart, mfjStart) \
    X(THtmlFlexAlignItemsKind, GridJustifyItems, mfaStretch, mfaStretch) \
    X(THtmlGridAutoFlowKind, GridAutoFlow, mgafRow, mgafRow) \
    X(bool, GridAutoFlowDense, false, false) \
    X(float, GridColumnGap, 0, 0) \
    X(float, GridRowGap, 0, 0) \
    X(std::string, GridTemplateColumnsText, {}, {}) \
    X(std::string, GridTemplateRowsText, {}, {}) \
    X(std::string, GridTemplateAreasText, {}, {}) \
    X(std::string, GridAutoColumnsText, {}, {}) \
    X(std::string, GridAutoRowsText, {}, {}) \
    X(std::string, GridAreaName, {}, {}) \
    X(int32_t, GridColumnStart, 0, 0) \
    X(int32_t, GridColumnEnd, 0, 0) \
    X(bool, GridColumnEndIsSpan, false, false) \
    X(int32_t, GridColumnSpan, 1, 0) \
    X(int32_t, GridRowStart, 0, 0) \
    X(int32_t, GridRowEnd, 0, 0) \
    X(bool, GridRowEndIsSpan, false, false) \
    X(int32_t, GridRowSpan, 1, 0) \
    X(bool, HasGridJustifySelf, false, false) \
    X(THtmlFlexAlignItemsKind, GridJustifySelf, mfaStretch, mfaStretch)

// Direction, bidi, vertical alignment, text-transform and breaking. (style, block and cell)
#define VEL_STYLE_TEXT_KINDS_FIELDS(X) \
    X(THtmlTextDirectionKind, TextDirection, mtdAuto, mtdAuto) \
    X(THtmlUnicodeBidiKind, UnicodeBidiKind, mubNormal, mubNormal) \
    X(THtmlVerticalAlign, VerticalAlign, mvaTop, mvaTop) \
    X(THtmlTextTransformKind, TextTransform, mttNone, mttNone) \
    X(THtmlWordBreakKind, WordBreakKind, mwbNormal, mwbNormal) \
    X(THtmlOverflowWrapKind, OverflowWrapKind, mowNormal, mowNormal)
