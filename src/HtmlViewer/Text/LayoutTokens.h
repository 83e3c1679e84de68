#pragma once

// Inline layout tokens: what the line layout produces and painting, hit testing,
// selection and the scene consume; the resume point of a layout cut off by a maximum
// height; the float areas lines flow around; the host's measuring interface; and the
// cutting of fragment text into tokens, which is where the engine's break opportunities
// live (white space, each CJK cluster, after a hyphen between letters, where the
// strong direction changes). Texts are UTF-8; offsets and lengths are UTF-16 units.

#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Text/ShapingRunSignature.h"
#include "HtmlViewer/Text/SharedText.h"
#include "HtmlViewer/Text/SideRecord.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    bool operator==(const TRectF&) const = default;
};

// What only an image, a form-control or a tab-stop token carries, held apart from the
// token: a long mail's text makes one token per word and per line break, and these fields
// were a third of each.
struct THtmlTextLayoutTokenObject {
    std::string ImageKey;
    std::string ImageAlt;
    std::string FormControlKey;
    std::vector<THtmlLinearGradientStop> FormControlLinearGradientStops;
    float ImageBorderRadius = 0;
    float ImageOffsetX = 0;
    float ImageOffsetY = 0;
    float FormControlMarginLeft = 0;
    float FormControlMarginTop = 0;
    float FormControlMarginRight = 0;
    float FormControlMarginBottom = 0;
    TAlphaColor FormControlBorderColor = 0;
    float FormControlBorderWidth = 0;
    float FormControlBorderRadius = 0;
    float FormControlLinearGradientAngleDeg = 0;
    float FormControlPaddingLeft = 0;
    float FormControlPaddingTop = 0;
    float FormControlPaddingRight = 0;
    float FormControlPaddingBottom = 0;
    float TabPositionPx = 0;
    bool FormControlHasLinearGradient = false;
    bool FormControlHasShadow = false;
    THtmlTextAlign FormControlTextAlign = mtaAuto;
    THtmlEditorTabAlignment TabAlignment = hetaLeft;
    THtmlEditorTabLeader TabLeader = hetlNone;
};

struct THtmlTextLayoutToken {
    // Provided, so that a token made in place (emplace_back(), T()) is set by the member
    // initialisers alone: the implicit constructor is first cleared whole there, and the
    // line layout makes tens of thousands of these records per layout.
    THtmlTextLayoutToken() { }

    // The image and form-control fields: the shared empty record for a token that has
    // none. MutableObject() gives the token a record of its own first (copies of a token
    // share one until either changes it).
    const THtmlTextLayoutTokenObject& Object() const { return FObject.Get(); }
    THtmlTextLayoutTokenObject& MutableObject() { return FObject.Mutable(); }
    bool HasObject() const { return FObject.IsSet(); }
    // The tab stop's position, alignment and leader (the interval, which every text has,
    // stays with the token): written into the record only when one differs from the
    // defaults of a text without a tab stop.
    void SetTabStop(float APositionPx, THtmlEditorTabAlignment AAlignment, THtmlEditorTabLeader ALeader)
    {
        const THtmlTextLayoutTokenObject& current = Object();
        if (current.TabPositionPx == APositionPx && current.TabAlignment == AAlignment && current.TabLeader == ALeader)
            return;
        THtmlTextLayoutTokenObject& object = MutableObject();
        object.TabPositionPx = APositionPx;
        object.TabAlignment = AAlignment;
        object.TabLeader = ALeader;
    }

    // Grouped by alignment (texts and lists, then four-byte fields, then flags and kinds):
    // interleaved, their padding made a tenth of the record, and a long mail keeps one
    // record per word and per line break.
    std::string Text;
    uint64_t SourceNodeId = 0;
    // Names every token of a paragraph (or of a link) repeats: shared, not copied per token.
    THtmlSharedName LinkHref;
    THtmlSharedName PrimaryScript;
    THtmlSharedName ShapingFontFamily;
    THtmlSharedName FontFamily;
    TRectF Rect;
    int32_t SourceParagraphIndex = 0;
    int32_t SourceFragmentIndex = 0;
    int32_t SourceTextOffset = 0;
    int32_t SourceTextLength = 0;
    float CollapsedTrailingWidth = 0;
    float TabIntervalPx = 0;
    int32_t BidiLevel = 0;
    int32_t EmbeddingLevelHint = 0;
    int32_t BidiContextDepth = 0;
    int32_t ClusterCount = 0;
    int32_t ShapingRunCount = 0;
    float FontSize = 0;
    TAlphaColor FontColor = 0;
    TAlphaColor BackgroundColor = 0;
    float LineHeight = 0;
    float LetterSpacing = 0;
    float BaselineOffset = 0;
    float LineOriginX = 0;
    float LineAvailableWidth = 0;
    THtmlShapingRunSignature ShapingRunSignature;
    // The kinds and styles in as many bits as their values need, and the flags one bit
    // each: as bytes they pushed the token past its next eight-byte boundary.
    // A field never spans two bytes, so each byte is filled whole: three bytes in all.
    THtmlLayoutRunKind Kind : 2 = mlrText;
    THtmlTextDirectionKind TextDirection : 2 = mtdAuto;
    THtmlFontStyles FontStyles : 4 = 0; // hfsBold | hfsItalic | hfsUnderline | hfsStrikeOut
    THtmlUnicodeBidiKind UnicodeBidiKind : 3 = mubNormal;
    THtmlViewerFormControlKind FormControlKind : 4 = hfckNone;
    bool IsStructuralBreak : 1 = false;
    bool IsEditorPlaceholder : 1 = false;
    bool IsTabStop : 1 = false;
    bool PreserveWhitespace : 1 = false;
    bool IsCollapsibleWhitespace : 1 = false;
    bool HasComplexClusters : 1 = false;
    bool HasBidiControls : 1 = false;
    bool NeedsComplexShaping : 1 = false;
    bool StrikeThrough : 1 = false;

private:
    TSharedSideRecord<THtmlTextLayoutTokenObject> FObject;
};

struct THtmlTextLayoutBreakToken {
    int32_t ParagraphIndex = 0;
    int32_t FragmentIndex = 0;
    int32_t FragmentTextOffset = 0;
    int32_t FragmentTextLength = 0;
    THtmlTextDirectionKind TextDirection = mtdAuto;
    int32_t EmbeddingLevelHint = 0;
    int32_t BidiContextDepth = 0;
    bool operator==(const THtmlTextLayoutBreakToken&) const = default;
};

struct THtmlTextFlowExclusions {
    std::vector<TRectF> LeftRects;
    std::vector<TRectF> RightRects;
};

class THtmlTokenLayoutMemo;

class IHtmlTextLayoutMetrics {
public:
    virtual ~IHtmlTextLayoutMetrics() = default;
    // A memo of the line layout's per-token facts (widths, shaping facts, line metrics)
    // that the host keeps across layouts of one document and thread (LineLayout.h);
    // null: every token is analysed and measured afresh.
    virtual THtmlTokenLayoutMemo* TokenLayoutMemo() { return nullptr; }
    virtual float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing)
        = 0;
    virtual float MeasureTextHeight(const std::string& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily)
        = 0;
    virtual float GetDocumentViewportWidth() = 0;
    virtual void ResolveInlineImageDimensions(const std::string& AImageKey, float AWidthHint, float AHeightHint,
        float& AWidth, float& AHeight)
        = 0;
};

// The next token of ARest for the fragment; ARest moves past the units it stands for
// (for a collapsed space, the one white-space cluster it replaces).
std::string TakeNextLayoutToken(std::string_view& ARest, const THtmlParagraphFragment& AFragment);
// The same without a copy: a view into ARest as it was before the call (" " for a
// collapsed space).
std::string_view TakeNextLayoutTokenView(std::string_view& ARest, const THtmlParagraphFragment& AFragment);
// Shortens AToken to its first direction run; the cut-off tail goes to ATail (to be put
// back in front of the rest) and ASourceLength becomes the head's length. False when
// nothing was cut.
bool SplitTokenAtDirectionChange(std::string_view ARawToken, std::string& AToken, std::string& ATail,
    int32_t& ASourceLength);
// The length in bytes of the head that SplitTokenAtDirectionChange keeps of a token that
// equals its raw text; 0 when it cuts nothing.
size_t DirectionRunHeadBytes(std::string_view AToken);
// Cuts a token wider than AWidth into a head that fits (at least one cluster) and the
// tail. The prefix widths come from one measurement of the token, not one per prefix.
bool SplitOverlongToken(IHtmlTextLayoutMetrics* AMetrics, std::string_view AText, float AWidth, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ADirection,
    std::string& AHead, std::string& ATail);
void AppendLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextLayoutToken& AToken);
int32_t CountCollapsibleWhitespaceTokens(std::span<const THtmlTextLayoutToken> ATokens);

bool IsNoBreakSpace(char32_t ACodePoint);
bool IsWhitespaceGrapheme(std::string_view ACluster);
bool IsWhitespaceOnly(std::string_view AText);
bool ContainsWhitespace(std::string_view AText);
bool StartsWithCjk(std::string_view ACluster);
bool BreaksAnywhere(const THtmlParagraphFragment& AFragment);
bool BreaksOverlongWords(const THtmlParagraphFragment& AFragment);

}
