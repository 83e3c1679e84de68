#pragma once

// The inline runs of a layout block or table cell, as the layout hands them to the
// paragraph model: one styled piece of text, an image or a form control each. Texts are
// UTF-8; source offsets and lengths count UTF-16 code units of the source node's text.

#include "HtmlViewer/Editing/EditorTypes.h"
#include "HtmlViewer/Forms/FormControlQueries.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Text/SharedText.h"
#include "HtmlViewer/Text/SideRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HtmlViewer {

enum THtmlLayoutRunKind : uint8_t { mlrText, mlrImage, mlrFormControl };

// What only an image or a form-control run or paragraph fragment carries, held apart from
// it: a long mail makes one per piece of text and per line break, and these fields were half
// of each. The run knows its image by its address, the fragment by its image key.
struct THtmlInlineObjectFields {
    std::string ImageAlt;
    float ImageWidth = 0;
    float ImageHeight = 0;
    float ImageWidthPercent = 0;
    float ImageMaxWidthPercent = 0;
    float ImageMaxWidthPx = 0;
    float ImageMaxHeightPx = 0;
    float ImageBorderRadius = 0;
    float ImageOffsetX = 0;
    float ImageOffsetY = 0;
    std::string FormControlKey;
    float FormControlWidth = 0;
    float FormControlHeight = 0;
    float FormControlMarginLeft = 0;
    float FormControlMarginTop = 0;
    float FormControlMarginRight = 0;
    float FormControlMarginBottom = 0;
    TAlphaColor FormControlBorderColor = 0;
    float FormControlBorderWidth = 0;
    float FormControlBorderRadius = 0;
    bool FormControlHasLinearGradient = false;
    float FormControlLinearGradientAngleDeg = 0;
    std::vector<THtmlLinearGradientStop> FormControlLinearGradientStops;
    bool FormControlHasShadow = false;
    float FormControlPaddingLeft = 0;
    float FormControlPaddingTop = 0;
    float FormControlPaddingRight = 0;
    float FormControlPaddingBottom = 0;
    THtmlTextAlign FormControlTextAlign = mtaAuto;
};

struct THtmlLayoutRunObject : THtmlInlineObjectFields {
    std::string ImageUrl;
    // An editor tab stop's position, alignment and leader (the interval, which every text
    // has, stays with the run).
    float TabPositionPx = 0;
    THtmlEditorTabAlignment TabAlignment = hetaLeft;
    THtmlEditorTabLeader TabLeader = hetlNone;
};

struct THtmlLayoutRun {
    // Grouped by alignment (texts, four-byte fields, flags and kinds): interleaved, their
    // padding made an eighth of the record, and a long mail's blocks keep one per text
    // and per line break.
    std::string Text;
    // Names the runs of a paragraph or a link repeat: shared, not copied per run, one
    // pointer each.
    THtmlSharedName FontFamily;
    THtmlSharedName LinkHref;
    uint64_t SourceNodeId = 0; // 0 = unmapped
    int32_t SourceTextOffset = 0;
    int32_t SourceTextLength = 0;
    float TabIntervalPx = 0;
    float FontSize = 0;
    TAlphaColor FontColor = 0;
    TAlphaColor BackgroundColor = 0;
    float LineHeight = 0;
    float LetterSpacing = 0;
    THtmlLayoutRunKind Kind = mlrText;
    THtmlTextDirectionKind TextDirection = mtdAuto;
    THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
    THtmlWordBreakKind WordBreakKind = mwbNormal;
    THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
    THtmlViewerFormControlKind FormControlKind = hfckNone;
    // One bit each: as bytes they pushed the run past its next eight-byte boundary.
    bool IsStructuralBreak : 1 = false; // a line break in the text closes the paragraph with this run
    bool IsTabStop : 1 = false;
    bool IsEditorPlaceholder : 1 = false;
    bool Bold : 1 = false;
    bool Italic : 1 = false;
    bool Underline : 1 = false;
    bool StrikeThrough : 1 = false;
    bool PreserveWhitespace : 1 = false;
    bool PreserveLineBreaks : 1 = false;
    bool NoWrapText : 1 = false;

    // The image and form-control fields: the shared empty record for a run that has
    // none; MutableObject() gives it a record of its own first.
    const THtmlLayoutRunObject& Object() const { return FObject.Get(); }
    THtmlLayoutRunObject& MutableObject() { return FObject.Mutable(); }
    bool HasObject() const { return FObject.IsSet(); }
    // The tab stop's position, alignment and leader: written into the record only when one
    // differs from the defaults of a text without a tab stop.
    void SetTabStop(float APositionPx, THtmlEditorTabAlignment AAlignment, THtmlEditorTabLeader ALeader)
    {
        const THtmlLayoutRunObject& current = Object();
        if (current.TabPositionPx == APositionPx && current.TabAlignment == AAlignment && current.TabLeader == ALeader)
            return;
        THtmlLayoutRunObject& object = MutableObject();
        object.TabPositionPx = APositionPx;
        object.TabAlignment = AAlignment;
        object.TabLeader = ALeader;
    }

private:
    TSharedSideRecord<THtmlLayoutRunObject> FObject;
};

}

// The table cell record belongs to the layout model; it needs the run above.
#include "HtmlViewer/Layout/LayoutCell.h"

namespace HtmlViewer {

// The form-control fields that runs, paragraph fragments and layout tokens share, copied
// from the side record of one to the next (width and height only where the target has
// them); the kind, kept in the records themselves, is copied by the caller.
template <typename TSource, typename TTarget>
void CopyFormControlFields(const TSource& ASource, TTarget& ATarget)
{
    ATarget.FormControlKey = ASource.FormControlKey;
    ATarget.FormControlMarginLeft = ASource.FormControlMarginLeft;
    ATarget.FormControlMarginTop = ASource.FormControlMarginTop;
    ATarget.FormControlMarginRight = ASource.FormControlMarginRight;
    ATarget.FormControlMarginBottom = ASource.FormControlMarginBottom;
    ATarget.FormControlBorderColor = ASource.FormControlBorderColor;
    ATarget.FormControlBorderWidth = ASource.FormControlBorderWidth;
    ATarget.FormControlBorderRadius = ASource.FormControlBorderRadius;
    ATarget.FormControlHasLinearGradient = ASource.FormControlHasLinearGradient;
    ATarget.FormControlLinearGradientAngleDeg = ASource.FormControlLinearGradientAngleDeg;
    ATarget.FormControlLinearGradientStops = ASource.FormControlLinearGradientStops;
    ATarget.FormControlHasShadow = ASource.FormControlHasShadow;
    ATarget.FormControlPaddingLeft = ASource.FormControlPaddingLeft;
    ATarget.FormControlPaddingTop = ASource.FormControlPaddingTop;
    ATarget.FormControlPaddingRight = ASource.FormControlPaddingRight;
    ATarget.FormControlPaddingBottom = ASource.FormControlPaddingBottom;
    ATarget.FormControlTextAlign = ASource.FormControlTextAlign;
    if constexpr (requires { ATarget.FormControlWidth; })
        ATarget.FormControlWidth = ASource.FormControlWidth;
    if constexpr (requires { ATarget.FormControlHeight; })
        ATarget.FormControlHeight = ASource.FormControlHeight;
}
}
