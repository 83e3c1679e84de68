// What editing needs of the selection model and of the document lifecycle, kept in one
// place: making the selectable tokens current, placing the selection at a source range,
// announcing a selection change, and running the owed lifecycle phases after an edit.

#include "HtmlViewer/Viewport/EditingTokens.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"



namespace HtmlViewer {

namespace {

constexpr std::string_view ObjectReplacementChar = "\xEF\xBF\xBC"; // U+FFFC

}

bool TryMakeSelectableToken(const THtmlTextLayoutToken& AToken, THtmlSelectableTextToken& AResult)
{
    AResult = {};
    const bool object = AToken.Kind != mlrText;
    const bool lineBreak = AToken.Kind == mlrText && AToken.IsStructuralBreak;
    TRectF rect = AToken.Rect;
    // A zero-width line break gets 8 px so that it can be hit and carry a caret.
    if (lineBreak && rect.Right - rect.Left <= 0) {
        if (AToken.TextDirection == mtdRtl)
            rect.Left -= 8;
        else
            rect.Right += 8;
    }
    if (rect.Right - rect.Left <= 0 || rect.Bottom - rect.Top <= 0)
        return false;
    if (!object && !lineBreak && AToken.Text.empty())
        return false;
    if (object && AToken.SourceNodeId == 0)
        return false;
    AResult.Rect = rect;
    AResult.Direction = AToken.TextDirection;
    AResult.SourceNodeId = AToken.SourceNodeId;
    AResult.CollapsedTrailingWidth = AToken.CollapsedTrailingWidth;
    AResult.LineOriginX = AToken.LineOriginX;
    AResult.LineAvailableWidth = AToken.LineAvailableWidth;
    AResult.FontSize = AToken.FontSize;
    AResult.FontFamily = AToken.FontFamily;
    AResult.FontColor = AToken.FontColor;
    AResult.BackgroundColor = AToken.BackgroundColor;
    AResult.FontStyles = AToken.FontStyles;
    AResult.StrikeThrough = AToken.StrikeThrough;
    AResult.IsEditorPlaceholder = AToken.IsEditorPlaceholder;
    if (object || lineBreak) {
        AResult.Text = ObjectReplacementChar;
        AResult.SourceTextOffset = 0;
        AResult.SourceTextLength = 1;
        AResult.IsObject = true;
        AResult.IsImage = AToken.Kind == mlrImage;
        AResult.ImageUrl = AToken.Object().ImageKey;
        AResult.IsLineBreak = lineBreak;
    } else {
        AResult.Text = AToken.Text;
        AResult.SourceTextOffset = AToken.SourceTextOffset;
        AResult.SourceTextLength = AToken.SourceTextLength;
    }
    return true;
}

void AppendItemSelectableTokens(const THtmlPaintItem& AItem, THtmlSelectableTextTokens& ATokens)
{
    bool first = true;
    for (const THtmlTextLayoutToken& token : AItem.TextTokens) {
        THtmlSelectableTextToken selectable;
        if (!TryMakeSelectableToken(token, selectable))
            continue;
        selectable.StartsTextBlock = first;
        first = false;
        ATokens.push_back(std::move(selectable));
    }
}

void EnsureEditingSelectionTokens(THtmlViewerViewport& AViewport) { AViewport.EnsureSelectionTokens(); }

void NotifyEditingSelectionChanged(THtmlViewerViewport& AViewport)
{
    AViewport.RepaintCanvas();
    AViewport.DoSelectionChanged();
}

bool SetEditingSelectionSourceRange(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange)
{
    if (!AViewport.SetSelectionSourceRange(ARange))
        return false;
    AViewport.FNavigationGoalXValid = false;
    AViewport.FSelectedObjectNodeId = 0;
    ResetImageEditState(AViewport);
    AViewport.RepaintCanvas();
    return true;
}

void RunEditingDocumentLifecycle(THtmlViewerViewport& AViewport)
{
    // The trace holds this run's phases only, so it does not grow with every keystroke.
    AViewport.FLastLoadTrace.clear();
    AViewport.FLastLayoutUsedPartialUpdate = false;
    AViewport.RunDocumentLifecycle(false);
    ClearFragmentDirtyFlags(AViewport);
}

}
