#pragma once

// The field tables of block building: which fields of a layout block take the value of
// the resolved-style field of the same name, per operation. One list per operation so
// that a field added to both records is added in one place.

// Every namesake field (block emission), except TableLayoutFixed and LinkHref.
#define VEL_LAYOUT_EMITTED_STYLE_FIELDS(X) \
    X(IsInlineBlock) X(ReplacedIsBlock) X(BackgroundColor) X(BackgroundImageUrl) \
    X(HasLinearGradient) X(LinearGradientAngleDeg) X(LinearGradientStops) X(FontColor) \
    X(TextAlign) X(VerticalAlign) X(TextDirection) X(UnicodeBidiKind) \
    X(BorderColor) X(BorderWidth) X(BorderDashed) X(BorderEdges) \
    X(BorderSideWidths) X(BorderSideColors) X(PaddingLeft) X(PaddingTop) \
    X(PaddingRight) X(PaddingBottom) X(PaddingLeftPercent) X(PaddingTopPercent) \
    X(PaddingRightPercent) X(PaddingBottomPercent) X(MarginTop) X(MarginBottom) \
    X(MarginTopQuirky) X(MarginBottomQuirky) \
    X(MarginLeft) X(MarginRight) X(MarginLeftAuto) X(MarginRightAuto) \
    X(LineHeight) X(LetterSpacing) X(PreserveWhitespace) X(PreserveLineBreaks) \
    X(NoWrapText) X(WordBreakKind) X(OverflowWrapKind) X(FontSize) \
    X(FontFamily) X(Bold) X(Italic) X(Underline) \
    X(StrikeThrough) X(TextTransform) X(BorderRadius) X(HasShadow) \
    X(BoxSizingKind) X(WidthIntrinsicSize) X(MinWidthIntrinsicSize) X(MaxWidthIntrinsicSize) \
    X(MinWidthPx) X(MinWidthPercent) X(WidthPx) X(WidthPercent) \
    X(MaxWidthPx) X(MaxWidthPercent) X(HeightIntrinsicSize) X(MinHeightIntrinsicSize) \
    X(MaxHeightIntrinsicSize) X(HeightPx) X(MinHeightPx) X(MaxHeightPx) \
    X(HasMaxHeightPx) X(HasAspectRatio) X(AspectRatioWidth) X(AspectRatioHeight) \
    X(TextIndent) X(OverflowHidden) X(VisibilityHidden) X(Opacity) \
    X(HasTransform) X(TransformTranslateX) X(TransformTranslateY) X(TransformScaleX) \
    X(TransformScaleY) X(TransformRotationDeg) X(TransformOriginX) X(TransformOriginY) \
    X(TransformOriginXIsPercent) X(TransformOriginYIsPercent) X(TransformSkewXDeg) X(TransformSkewYDeg) \
    X(HasFilter) X(FilterBlurPx) X(FilterBrightness) X(FilterGrayscale) \
    X(IsolationIsolate) X(HasClipPathInset) X(ClipPathInsetTop) X(ClipPathInsetRight) \
    X(ClipPathInsetBottom) X(ClipPathInsetLeft) X(ClipPathInsetTopIsPercent) X(ClipPathInsetRightIsPercent) \
    X(ClipPathInsetBottomIsPercent) X(ClipPathInsetLeftIsPercent) X(BackgroundSize) X(BackgroundRepeat) \
    X(HasBackgroundWidthPercent) X(HasBackgroundHeightPercent) X(BackgroundWidthPercent) X(BackgroundHeightPercent) \
    X(BackgroundWidthPx) X(BackgroundHeightPx) X(BackgroundPositionX) X(BackgroundPositionY) \
    X(HasBackgroundPositionXPercent) X(HasBackgroundPositionYPercent) X(HasBackgroundPositionXPx) X(HasBackgroundPositionYPx) \
    X(BackgroundPositionXPercent) X(BackgroundPositionYPercent) X(BackgroundPositionXPx) X(BackgroundPositionYPx) \
    X(ObjectFit) X(ObjectPositionX) X(ObjectPositionY) X(HasObjectPositionXPercent) \
    X(HasObjectPositionYPercent) X(HasObjectPositionXPx) X(HasObjectPositionYPx) X(ObjectPositionXPercent) \
    X(ObjectPositionYPercent) X(ObjectPositionXPx) X(ObjectPositionYPx) X(FloatKind) \
    X(ClearKind) X(PositionKind) X(PositionLeftPx) X(PositionTopPx) \
    X(PositionRightPx) X(PositionBottomPx) X(HasPositionLeft) X(HasPositionTop) \
    X(HasPositionRight) X(HasPositionBottom) X(ZIndex) X(IsFlexContainer) \
    X(FlexDirection) X(FlexWrap) X(FlexGap) X(FlexJustify) \
    X(FlexAlignItems) X(FlexGrow) X(FlexShrink) X(FlexBasisIntrinsicSize) \
    X(FlexBasisPx) X(FlexBasisPercent) X(FlexOrder) X(HasFlexAlignSelf) \
    X(FlexAlignSelf) X(IsGridContainer) X(GridAlignContent) X(GridJustifyItems) \
    X(GridAutoFlow) X(GridAutoFlowDense) X(GridColumnGap) X(GridRowGap) \
    X(GridTemplateColumnsText) X(GridTemplateRowsText) X(GridTemplateAreasText) X(GridAutoColumnsText) \
    X(GridAutoRowsText) X(GridAreaName) X(GridColumnStart) X(GridColumnEnd) \
    X(GridColumnEndIsSpan) X(GridColumnSpan) X(GridRowStart) X(GridRowEnd) \
    X(GridRowEndIsSpan) X(GridRowSpan) X(HasGridJustifySelf) X(GridJustifySelf)

// A block begun from an element: its box and text style, without vertical alignment,
// text-transform, the replaced-block flag and its own flex and grid container fields.
#define VEL_LAYOUT_BEGUN_STYLE_FIELDS(X) \
    X(BackgroundColor) X(BackgroundImageUrl) X(HasLinearGradient) X(LinearGradientAngleDeg) \
    X(LinearGradientStops) X(BackgroundSize) X(BackgroundRepeat) X(HasBackgroundWidthPercent) \
    X(HasBackgroundHeightPercent) X(BackgroundWidthPercent) X(BackgroundHeightPercent) X(BackgroundWidthPx) \
    X(BackgroundHeightPx) X(BackgroundPositionX) X(BackgroundPositionY) X(HasBackgroundPositionXPercent) \
    X(HasBackgroundPositionYPercent) X(HasBackgroundPositionXPx) X(HasBackgroundPositionYPx) X(BackgroundPositionXPercent) \
    X(BackgroundPositionYPercent) X(BackgroundPositionXPx) X(BackgroundPositionYPx) X(FontSize) \
    X(FontFamily) X(FontColor) X(Bold) X(Italic) \
    X(Underline) X(StrikeThrough) X(TextAlign) X(TextDirection) \
    X(UnicodeBidiKind) X(LineHeight) X(LetterSpacing) X(PreserveWhitespace) \
    X(PreserveLineBreaks) X(NoWrapText) X(WordBreakKind) X(OverflowWrapKind) \
    X(TextIndent) X(BorderColor) X(BorderWidth) X(BorderDashed) \
    X(BorderEdges) X(BorderSideWidths) X(BorderSideColors) X(PaddingLeft) \
    X(PaddingTop) X(PaddingRight) X(PaddingBottom) X(PaddingLeftPercent) \
    X(PaddingTopPercent) X(PaddingRightPercent) X(PaddingBottomPercent) X(MarginTop) \
    X(MarginBottom) X(MarginLeft) X(MarginRight) X(MarginLeftAuto) \
    X(MarginTopQuirky) X(MarginBottomQuirky) \
    X(MarginRightAuto) X(HasShadow) X(BorderRadius) X(BoxSizingKind) \
    X(WidthIntrinsicSize) X(MinWidthIntrinsicSize) X(MaxWidthIntrinsicSize) X(MinWidthPx) \
    X(MinWidthPercent) X(WidthPx) X(WidthPercent) X(MaxWidthPx) \
    X(MaxWidthPercent) X(HeightIntrinsicSize) X(MinHeightIntrinsicSize) X(MaxHeightIntrinsicSize) \
    X(HeightPx) X(MinHeightPx) X(MaxHeightPx) X(HasMaxHeightPx) \
    X(HasAspectRatio) X(AspectRatioWidth) X(AspectRatioHeight) X(OverflowHidden) \
    X(VisibilityHidden) X(Opacity) X(HasTransform) X(TransformTranslateX) \
    X(TransformTranslateY) X(TransformScaleX) X(TransformScaleY) X(TransformRotationDeg) \
    X(TransformOriginX) X(TransformOriginY) X(TransformOriginXIsPercent) X(TransformOriginYIsPercent) \
    X(TransformSkewXDeg) X(TransformSkewYDeg) X(HasFilter) X(FilterBlurPx) \
    X(FilterBrightness) X(FilterGrayscale) X(IsolationIsolate) X(HasClipPathInset) \
    X(ClipPathInsetTop) X(ClipPathInsetRight) X(ClipPathInsetBottom) X(ClipPathInsetLeft) \
    X(ClipPathInsetTopIsPercent) X(ClipPathInsetRightIsPercent) X(ClipPathInsetBottomIsPercent) X(ClipPathInsetLeftIsPercent) \
    X(ObjectFit) X(ObjectPositionX) X(ObjectPositionY) X(HasObjectPositionXPercent) \
    X(HasObjectPositionYPercent) X(HasObjectPositionXPx) X(HasObjectPositionYPx) X(ObjectPositionXPercent) \
    X(ObjectPositionYPercent) X(ObjectPositionXPx) X(ObjectPositionYPx) X(FloatKind) \
    X(ClearKind) X(PositionKind) X(PositionLeftPx) X(PositionTopPx) \
    X(PositionRightPx) X(PositionBottomPx) X(HasPositionLeft) X(HasPositionTop) \
    X(HasPositionRight) X(HasPositionBottom) X(ZIndex) X(FlexGrow) \
    X(FlexShrink) X(FlexBasisIntrinsicSize) X(FlexBasisPx) X(FlexBasisPercent) \
    X(FlexOrder) X(HasFlexAlignSelf) X(FlexAlignSelf) X(GridAlignContent) \
    X(GridJustifyItems) X(GridAutoFlow) X(GridAutoFlowDense) X(GridTemplateColumnsText) \
    X(GridTemplateRowsText) X(GridTemplateAreasText) X(GridAutoColumnsText) X(GridAutoRowsText) \
    X(GridAreaName) X(GridColumnStart) X(GridColumnEnd) X(GridColumnEndIsSpan) \
    X(GridColumnSpan) X(GridRowStart) X(GridRowEnd) X(GridRowEndIsSpan) \
    X(GridRowSpan) X(HasGridJustifySelf) X(GridJustifySelf)

// The text style a block opened without an element takes from its first text.
#define VEL_LAYOUT_TEXT_STYLE_FIELDS(X) \
    X(FontSize) X(FontFamily) X(FontColor) X(Bold) \
    X(Italic) X(Underline) X(StrikeThrough) X(TextAlign) \
    X(TextDirection) X(UnicodeBidiKind) X(LineHeight) X(LetterSpacing) \
    X(PreserveWhitespace) X(PreserveLineBreaks) X(NoWrapText) X(WordBreakKind) \
    X(OverflowWrapKind) X(TextTransform) X(TextIndent)

// The flex and grid fields every block takes with its source and context fields.
#define VEL_LAYOUT_CONTEXT_STYLE_FIELDS(X) \
    X(IsFlexContainer) X(FlexDirection) X(FlexWrap) X(FlexGap) \
    X(FlexJustify) X(FlexAlignItems) X(FlexGrow) X(FlexShrink) \
    X(FlexBasisIntrinsicSize) X(FlexBasisPx) X(FlexBasisPercent) X(FlexOrder) \
    X(HasFlexAlignSelf) X(FlexAlignSelf) X(IsGridContainer) X(GridAlignContent) \
    X(GridJustifyItems) X(GridAutoFlow) X(GridAutoFlowDense) X(GridColumnGap) \
    X(GridRowGap) X(GridTemplateColumnsText) X(GridTemplateRowsText) X(GridTemplateAreasText) \
    X(GridAutoColumnsText) X(GridAutoRowsText) X(GridAreaName) X(GridColumnStart) \
    X(GridColumnEnd) X(GridColumnEndIsSpan) X(GridColumnSpan) X(GridRowStart) \
    X(GridRowEnd) X(GridRowEndIsSpan) X(GridRowSpan) X(HasGridJustifySelf) \
    X(GridJustifySelf)

// The background-image layer fields that travel with a background image taken over from
// a table (size, repeat, width/height and position with their flags).
#define VEL_LAYOUT_BACKGROUND_LAYER_FIELDS(X) \
    X(BackgroundSize) X(BackgroundRepeat) X(HasBackgroundWidthPercent) X(HasBackgroundHeightPercent) \
    X(BackgroundWidthPercent) X(BackgroundHeightPercent) X(BackgroundWidthPx) X(BackgroundHeightPx) \
    X(BackgroundPositionX) X(BackgroundPositionY) X(HasBackgroundPositionXPercent) X(HasBackgroundPositionYPercent) \
    X(HasBackgroundPositionXPx) X(HasBackgroundPositionYPx) X(BackgroundPositionXPercent) X(BackgroundPositionYPercent) \
    X(BackgroundPositionXPx) X(BackgroundPositionYPx)

// A table cell's box from its style: widths, indent, auto margins, overflow and
// visibility, transform, filter, isolation, clip path, background layer, float,
// clear, position and stacking; the paddings and their percentages.
#define VEL_LAYOUT_CELL_BOX_FIELDS(X) \
    X(MinWidthPx) X(MinWidthPercent) X(WidthPx) X(WidthPercent) X(MaxWidthPx) X(MaxWidthPercent) \
    X(TextIndent) X(MarginLeftAuto) X(MarginRightAuto) X(OverflowHidden) X(VisibilityHidden) X(Opacity) \
    X(HasTransform) X(TransformTranslateX) X(TransformTranslateY) X(TransformScaleX) X(TransformScaleY) \
    X(TransformRotationDeg) X(TransformOriginX) X(TransformOriginY) X(TransformOriginXIsPercent) \
    X(TransformOriginYIsPercent) X(TransformSkewXDeg) X(TransformSkewYDeg) \
    X(HasFilter) X(FilterBlurPx) X(FilterBrightness) X(FilterGrayscale) X(IsolationIsolate) \
    X(HasClipPathInset) X(ClipPathInsetTop) X(ClipPathInsetRight) X(ClipPathInsetBottom) X(ClipPathInsetLeft) \
    X(ClipPathInsetTopIsPercent) X(ClipPathInsetRightIsPercent) X(ClipPathInsetBottomIsPercent) \
    X(ClipPathInsetLeftIsPercent) VEL_LAYOUT_BACKGROUND_LAYER_FIELDS(X) \
    X(FloatKind) X(ClearKind) X(PositionKind) X(PositionLeftPx) X(PositionTopPx) X(PositionRightPx) \
    X(PositionBottomPx) X(HasPositionLeft) X(HasPositionTop) X(HasPositionRight) X(HasPositionBottom) X(ZIndex) \
    X(PaddingLeft) X(PaddingTop) X(PaddingRight) X(PaddingBottom) \
    X(PaddingLeftPercent) X(PaddingTopPercent) X(PaddingRightPercent) X(PaddingBottomPercent)

// A table cell's typography and text fields (Bold and HeightPx are set apart).
#define VEL_LAYOUT_CELL_TEXT_FIELDS(X) \
    X(TextDirection) X(UnicodeBidiKind) X(BackgroundColor) X(HasLinearGradient) X(LinearGradientAngleDeg) \
    X(LinearGradientStops) X(FontColor) X(FontFamily) X(FontSize) X(LineHeight) X(LetterSpacing) \
    X(PreserveWhitespace) X(PreserveLineBreaks) X(NoWrapText) X(WordBreakKind) X(OverflowWrapKind) \
    X(MinHeightPx) X(Italic) X(Underline) X(StrikeThrough) X(TextTransform) X(LinkHref)

// A table cell's border, corner, shadow and vertical alignment.
#define VEL_LAYOUT_CELL_BORDER_FIELDS(X) \
    X(BorderColor) X(BorderWidth) X(BorderDashed) X(BorderEdges) X(BorderSideWidths) X(BorderSideColors) \
    X(BorderRadius) X(HasShadow) X(VerticalAlign)
