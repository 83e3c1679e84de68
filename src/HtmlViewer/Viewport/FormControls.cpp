// Form controls of the viewport: painting every control kind from its snapshot, the
// caret of the active text control, the validation bubble, lookups of control items,
// activation by mouse, submission with its script and host events, and the validity
// report.

#include "HtmlViewer/Viewport/FormControls.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/ScriptEventRuntime.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Text/TokenDrawing.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

// All four edges count as inside, so a point on an edge shared by two rects lies in both; the hit
// tests settle this by walking the items from the back and taking the first match.
bool Contains(const TRectF& ARect, TPointF APoint)
{
    return APoint.X >= ARect.Left && APoint.X <= ARect.Right && APoint.Y >= ARect.Top && APoint.Y <= ARect.Bottom;
}

bool IsBlankText(std::string_view AText) { return Velmora::Core::Trim(AText).empty(); }

// Negative amounts shrink the rect and nothing is clamped, so a rect smaller than twice the amount
// comes out with a negative size; PaintToggle tests the width for this reason.
TRectF Inflate(const TRectF& ARect, float AX, float AY)
{
    return { ARect.Left - AX, ARect.Top - AY, ARect.Right + AX, ARect.Bottom + AY };
}

// The floor of 11 holds for the painted text and for the caret height alike, since both take their
// size from here.
float ControlFontSize(const THtmlPaintItem& AItem) { return std::max(11.0f, AItem.FontSize); }

std::string ControlFontFamily(const THtmlPaintItem& AItem)
{
    return IsBlankText(AItem.FontFamily) ? std::string() : AItem.FontFamily;
}

void SetControlFont(IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem)
{
    ACanvas.SetFont(ControlFontSize(AItem), AItem.FontStyles, ControlFontFamily(AItem));
}

// A colour value of 0 stands for "not set" and falls back to the form text colour.
TAlphaColor ControlTextColor(const THtmlPaintItem& AItem)
{
    return AItem.FontColor != 0 ? AItem.FontColor : FormTextColor;
}

// A select has two shapes: the drop-down gets an arrow and a popup, the list box paints its rows
// in place and handles clicks on them itself.
bool IsDropDownSelect(const THtmlViewerFormControlSnapshot& AControl)
{
    return AControl.Kind == hfckSelect && !AControl.ListBox;
}

// Word-wrapped text, the block of lines centred vertically in the rect.
void FillWrappedCentredText(
    IHtmlCanvas& ACanvas, const TRectF& ARect, std::string_view AText, THtmlCanvasTextAlign AHorizontal)
{
    // Wrapping and line height both use the font that is current on the canvas, so the caller has
    // to set font and fill colour before the call.
    const std::vector<std::string> lines = WrapCanvasText(ACanvas, AText, std::max(0.0f, ARect.Width()), false);
    const float lineHeight = std::max(1.0f, ACanvas.FontSize() * 1.25f);
    // Three lines of 15 px in a rect from 0 to 100 start at 50 - 22.5 = 27.5. A block taller than
    // the rect starts above its top edge.
    float top = (ARect.Top + ARect.Bottom) / 2 - lineHeight * static_cast<float>(lines.size()) / 2;
    for (const std::string& line : lines) {
        // An empty line draws nothing but still moves the top down by one line, so blank lines
        // keep their space.
        if (!line.empty())
            ACanvas.FillText(
                { ARect.Left, top, ARect.Right, top + lineHeight }, line, AHorizontal, hctaCenter, mtdAuto, 1);
        top += lineHeight;
    }
}

void PaintSwitch(
    IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl, bool AActive)
{
    TRectF rect = AItem.Rect;
    const float h = rect.Height();
    // A track too narrow for its height is widened: at height 20, any width below 28 becomes 34.
    // Only this local copy of the rect changes; hit testing keeps using the item's own rect.
    if (h * 1.4f > rect.Width())
        rect.Right = rect.Left + h * 1.7f;
    ACanvas.FillRect(rect, h / 2, AControl.Checked ? FormSwitchOnColor : FormSwitchOffColor, 1);
    // The knob keeps 3 px of track on every side: a 20 px track gets a 14 px knob, from Left + 3
    // when off and from Right - 17 when on.
    const float d = std::max(1.0f, h - 6);
    const float left = AControl.Checked ? rect.Right - 3 - d : rect.Left + 3;
    const TRectF knob { left, rect.Top + 3, left + d, rect.Top + 3 + d };
    ACanvas.FillRect(knob, d / 2, 0xFFFFFFFF, 1);
    ACanvas.StrokeRect(knob, d / 2, FormSwitchKnobOutlineColor, 1, false);
    // The ring lies 2 px outside the track, and its radius grows by the same 2 px so that the
    // curves stay parallel.
    if (AActive)
        ACanvas.StrokeRect(Inflate(rect, 2, 2), h / 2 + 2, FormAccentColor, 2, false);
}

void PaintToggle(IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl)
{
    const TRectF& r = AItem.Rect;
    // The mark is a square of the shorter side, centred in the item, so a stretched item does not
    // distort the circle or the box.
    const float s = std::max(1.0f, std::min(r.Width(), r.Height()));
    const float left = r.Left + std::max(0.0f, (r.Width() - s) / 2);
    const float top = r.Top + std::max(0.0f, (r.Height() - s) / 2);
    const TRectF square { left, top, left + s, top + s };
    if (AControl.Kind == hfckRadio) {
        ACanvas.FillRect(square, s / 2, 0xFFFFFFFF, 1);
        ACanvas.StrokeRect(square, s / 2, FormToggleBorderColor, 1, false);
        if (AControl.Checked) {
            // The dot is inset by 5 px on each side: a 16 px circle gets a 6 px dot, while a
            // circle of 10 px or less leaves no width and is drawn without one.
            const TRectF dot = Inflate(square, -5, -5);
            if (dot.Width() > 0)
                ACanvas.FillRect(dot, dot.Width() / 2, FormAccentColor, 1);
        }
        return;
    }
    ACanvas.FillRect(square, 2, 0xFFFFFFFF, 1);
    ACanvas.StrokeRect(square, 2, FormToggleBorderColor, 1, false);
    if (AControl.Checked) {
        const float cy = (square.Top + square.Bottom) / 2;
        // The tick is two strokes that share the point 8 px from the left and 4 px above the
        // bottom; both have to move together or the tick breaks apart.
        ACanvas.DrawLine({ square.Left + 4, cy }, { square.Left + 8, square.Bottom - 4 }, FormAccentColor, 2, false, 1);
        ACanvas.DrawLine(
            { square.Left + 8, square.Bottom - 4 }, { square.Right - 3, square.Top + 4 }, FormAccentColor, 2, false, 1);
    }
}

void PaintListBoxRows(
    IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, const THtmlViewerFormControlSnapshot& AControl, bool AActive)
{
    const TRectF& r = AItem.Rect;
    // The minimum of 1 only protects the division below; the loop tests the unclamped count, so a
    // count of 0 paints no rows.
    const int32_t visible = std::max(1, AControl.VisibleOptionCount);
    // Two pixels are left free at the top and at the bottom: a height of 84 with 4 visible rows
    // gives rows of 20 px. HandleFormControlClick repeats this formula to turn a click into a row,
    // so both must change together.
    const float rowHeight = std::max(1.0f, (r.Height() - 4) / static_cast<float>(visible));
    SetControlFont(ACanvas, AItem);
    const int32_t count = static_cast<int32_t>(AControl.Options.size());
    for (int32_t i = 0; i < AControl.VisibleOptionCount && AControl.TopOptionIndex + i < count; ++i) {
        const int32_t index = AControl.TopOptionIndex + i;
        const THtmlViewerFormOptionSnapshot& option = AControl.Options[static_cast<size_t>(index)];
        const float top = r.Top + 2 + static_cast<float>(i) * rowHeight;
        // The bottom is capped because rows forced up to the 1 px minimum can add up to more than
        // the inner height.
        const TRectF row { r.Left + 2, top, r.Right - 2, std::min(r.Bottom - 2, top + rowHeight) };
        if (option.Selected)
            ACanvas.FillRect(row, 0, AActive ? FormAccentColor : FormListInactiveSelectionColor, 1);
        // Disabled wins over selected, so a disabled option keeps its own colour even on the
        // selection fill. White text is used only on the accent fill of the active list box.
        const TAlphaColor color = option.Disabled ? FormDisabledOptionColor
            : option.Selected && AActive          ? 0xFFFFFFFF
                                                  : ControlTextColor(AItem);
        ACanvas.SetFillColor(color);
        ACanvas.FillText(
            { row.Left + 6, row.Top, row.Right - 4, row.Bottom }, option.Text, hctaLeading, hctaCenter, mtdAuto, 1);
        // ActiveOptionIndex counts from the start of Options, not from the first visible row, so
        // it is compared with the scrolled index.
        if (AActive && index == AControl.ActiveOptionIndex)
            ACanvas.StrokeRect(Inflate(row, -1, -1), 0, FormActiveOptionOutlineColor, 1, false);
    }
}

THtmlCanvasTextAlign HorizontalAlignOf(THtmlTextAlign AAlign)
{
    return AAlign == mtaCenter ? hctaCenter : AAlign == mtaRight ? hctaTrailing : hctaLeading;
}

}

// The lookups by node and by point both go through this test, so a control hidden by visibility
// can be neither found nor clicked.
bool IsFormControlItem(const THtmlPaintItem& AItem)
{
    return AItem.FormControlKind != hfckNone && AItem.SourceNodeId != 0 && !AItem.VisibilityHidden;
}

// ---------------------------------------------------------------------------------------
// Painting

void PaintFormControl(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem)
{
    // The item supplies geometry and style, the snapshot supplies the state such as value, checked
    // and options. Without a snapshot nothing is drawn, not even the box.
    THtmlViewerFormControlSnapshot control;
    if (!AViewport.FFormState || !AViewport.FFormState->TryGetControl(AItem.SourceNodeId, control))
        return;
    // The disabled opacity replaces the item's own instead of multiplying it. An enabled control
    // never drops below 0.05, so an item opacity of 0 still paints faintly.
    const float opacity = control.Disabled ? FormDisabledOpacity : std::max(0.05f, AItem.Opacity);
    const bool active = AItem.SourceNodeId == AViewport.FActiveFormControlNodeId;
    const TRectF& rect = AItem.Rect;
    // Each return below this point restores the state first; a new early return has to do the
    // same, or the opacity carries over to whatever is painted next.
    ACanvas.SaveState();
    ACanvas.MultiplyOpacity(opacity);
    // Switches, checkboxes and radios return before the box code, so the item's fill, border and
    // shadow do not apply to them.
    if (control.Kind == hfckCheckbox && control.Switch) {
        PaintSwitch(ACanvas, AItem, control, active);
        ACanvas.RestoreState();
        return;
    }
    if (control.Kind == hfckCheckbox || control.Kind == hfckRadio) {
        PaintToggle(ACanvas, AItem, control);
        ACanvas.RestoreState();
        return;
    }
    // The box of every other kind.
    const float radius
        = std::min(std::max(0.0f, AItem.CornerRadius), std::max(0.0f, std::min(rect.Width(), rect.Height()) / 2));
    // The shadow comes first so that the fill and border cover its inner part. If no draw context
    // can be made, the control is painted without a shadow.
    if (AItem.HasShadow)
        if (const auto context = CreateTextPaintItemDrawContext(&AViewport))
            context->DrawSoftShadow(ACanvas, rect, radius);
    FillRectColorOrGradient(&ACanvas, rect, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
        AItem.LinearGradientStops, radius);
    if (AItem.StrokeThickness > 0)
        DrawBoxBorderSides(&ACanvas, rect, AItem.StrokeColor, AItem.StrokeThickness, radius, AItem.StrokeEdges,
            AItem.StrokeSideWidths, AItem.StrokeSideColors, AItem.StrokeDashed);
    // The ring is drawn after the border and on the same rect and radius, so it lies over the
    // border rather than around it.
    if (active)
        ACanvas.StrokeRect(rect, radius, FormAccentColor, 2, false);
    if (control.Kind == hfckSelect && control.ListBox) {
        PaintListBoxRows(ACanvas, AItem, control, active);
        ACanvas.RestoreState();
        return;
    }
    TRectF textRect = GetFormFieldTextRect(AItem);
    // The 18 px on the right are kept free for the arrow; the max stops a very narrow control from
    // getting a text rect of negative width.
    if (IsDropDownSelect(control))
        textRect.Right = std::max(textRect.Left, textRect.Right - 18);
    ACanvas.SetFillColor(ControlTextColor(AItem));
    SetControlFont(ACanvas, AItem);
    const bool field = control.Kind == hfckText || control.Kind == hfckPassword;
    // The field painter takes over only while this control is active, owns the field state and has
    // text. An empty field falls through to DisplayText.
    if (field && active && AViewport.FFieldNodeId == control.NodeId && !control.EditValue.empty()) {
        PaintFormFieldText(AViewport, ACanvas, AItem, control, textRect, 1);
    } else if (!control.DisplayText.empty()) {
        if (control.Kind == hfckTextarea) {
            FillWrappedCentredText(ACanvas, textRect, control.DisplayText, HorizontalAlignOf(AItem.TextAlign));
        } else {
            // The inner save limits the clip to the text. Without it the arrow below, which
            // reaches to the right of the text rect, would be cut off.
            ACanvas.SaveState();
            ACanvas.IntersectClipRect(textRect);
            ACanvas.FillText(textRect, control.DisplayText, HorizontalAlignOf(AItem.TextAlign), hctaCenter, mtdAuto, 1);
            ACanvas.RestoreState();
        }
    }
    if (IsDropDownSelect(control)) {
        ACanvas.SetFillColor(FormArrowColor);
        // The arrow follows the popup: it points up only while this very select is the open one,
        // and down otherwise.
        const bool open = AViewport.FOpenSelectNodeId == control.NodeId;
        ACanvas.FillText({ rect.Right - 24, rect.Top, rect.Right - 4, rect.Bottom }, open ? "\u25B2" : "\u25BC",
            hctaCenter, hctaCenter, mtdLtr, 1);
    }
    ACanvas.RestoreState();
}

bool IsFormFieldCaretActive(THtmlViewerViewport& AViewport)
{
    // The caret needs a read-only document with the keyboard focus on the canvas; an active
    // control alone is not enough. The form state is tested here too, and PaintFormFieldCaret
    // relies on that when it uses FFormState without a test of its own.
    if (AViewport.FEditable || AViewport.FActiveFormControlNodeId == 0 || !AViewport.Canvas()
        || !AViewport.Canvas()->hasFocus() || !AViewport.FFormState)
        return false;
    THtmlViewerFormControlSnapshot control;
    if (!AViewport.FFormState->TryGetControl(AViewport.FActiveFormControlNodeId, control))
        return false;
    return (control.Kind == hfckText || control.Kind == hfckPassword || control.Kind == hfckTextarea)
        && !control.Disabled && !control.ReadOnly;
}

void PaintFormFieldCaret(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas)
{
    if (!AViewport.FCaretVisible || !IsFormFieldCaretActive(AViewport))
        return;
    THtmlPaintItem item;
    THtmlViewerFormControlSnapshot control;
    if (!TryGetFormControlPaintItem(AViewport, AViewport.FActiveFormControlNodeId, item)
        || !AViewport.FFormState->TryGetControl(AViewport.FActiveFormControlNodeId, control))
        return;
    const TRectF textRect = GetFormFieldTextRect(item);
    // With an empty value DisplayText is not measured, so the caret stays at the left edge of the
    // text rect.
    std::string caretText = control.Value.empty() ? std::string() : control.DisplayText;
    if (control.Kind == hfckTextarea) {
        // In a textarea the caret stands after the last line: for "one\ntwo" only "two" is
        // measured.
        const size_t feed = caretText.rfind('\n');
        if (feed != std::string::npos)
            caretText = caretText.substr(feed + 1);
    }
    float x = textRect.Left;
    const bool field = control.Kind == hfckText || control.Kind == hfckPassword;
    if (field && AViewport.FFieldNodeId == control.NodeId) {
        // A caret away from its anchor means a selection, and a selection is shown without a
        // caret.
        if (AViewport.FFieldCaret != AViewport.FFieldAnchor)
            return;
        // Measured in the caret text: a placeholder does not move the caret.
        const std::string prefix(std::string_view(caretText).substr(
            0, Utf16UnitsToBytes(caretText, static_cast<size_t>(std::max(0, AViewport.FFieldCaret)))));
        // FFieldCaret counts UTF-16 units while the text is UTF-8, hence the conversion to bytes
        // for the prefix. With a prefix 50 px wide and a scroll of 30 the caret stands 20 px right
        // of the text edge.
        x = textRect.Left - AViewport.FFieldScroll + MeasureFormFieldText(item, prefix);
    } else if (!caretText.empty()) {
        x = textRect.Left + MeasureFormFieldText(item, caretText);
    }
    // The half pixel centres the 1 px line on a pixel column, so 100.3 becomes 100.5 and stays
    // sharp. The cap keeps the caret inside the rect when the text is wider.
    x = std::min(std::round(x) + 0.5f, textRect.Right - 1);
    const float cy = (textRect.Top + textRect.Bottom) / 2;
    const float f = ControlFontSize(item);
    // The line is 1.2 times the font size and centred in the text rect: 18 px for a 15 px font.
    ACanvas.DrawLine({ x, cy - 0.6f * f }, { x, cy + 0.6f * f }, ControlTextColor(item), 1, false, 1);
}

bool TryGetFormValidationBubbleRect(
    THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AMessage, TRectF& ARect)
{
    ARect = {};
    THtmlPaintItem item;
    if (ANodeId == 0 || AMessage.empty() || !TryGetFormControlPaintItem(AViewport, ANodeId, item))
        return false;
    const double w = AViewport.GetDocumentViewportWidth();
    const double length = static_cast<double>(Utf16Length(AMessage));
    // The width is estimated, not measured: 6.2 px for each UTF-16 unit plus 24, at least 140,
    // then limited to the document and to 360. Twenty units give 148; sixty would need 396 and get
    // 360, or 192 in a document 200 px wide. Text that does not fit wraps.
    const double width = std::min(std::max(100.0, std::min(360.0, w - 8)), std::max(140.0, length * 6.2 + 24));
    // The bubble starts at the control's left edge but is pulled back to end 4 px before the right
    // side of the document. The left margin of 4 is applied last, so it wins when both cannot be
    // kept.
    const double x = std::max(4.0, std::min(static_cast<double>(item.Rect.Left), w - width - 4));
    double y = item.Rect.Bottom + 6.0;
    // The bubble moves above the control only if it would pass the canvas bottom and the control
    // lies at 54 or lower, so the new top is never negative. Otherwise it stays 6 px below.
    if (AViewport.Canvas() && y + FormBubbleHeight > AViewport.Canvas()->height() && item.Rect.Top >= 54)
        y = item.Rect.Top - 54.0;
    ARect = { static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
        static_cast<float>(y + FormBubbleHeight) };
    return true;
}

void PaintFormValidationBubble(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas)
{
    THtmlViewerFormControlSnapshot control;
    TRectF rect;
    // The message is looked up anew at each paint, so the bubble disappears once the control is
    // valid, even if the reported node is still set.
    if (!TryGetFormValidationMessage(AViewport, control, rect))
        return;
    ACanvas.SaveState();
    ACanvas.FillRect(rect, 4, FormBubbleFillColor, 0.98f);
    ACanvas.StrokeRect(rect, 4, FormBubbleBorderColor, 1, false);
    ACanvas.SetFillColor(0xFFFFFFFF);
    // The font has to be set before the text call, because the message is wrapped with the canvas
    // font.
    ACanvas.SetFont(12, 0, ACanvas.FontFamily());
    FillWrappedCentredText(ACanvas, Inflate(rect, -10, -6), control.ValidationMessage, hctaLeading);
    ACanvas.RestoreState();
}

// ---------------------------------------------------------------------------------------
// Lookups and activation

bool TryGetFormControlPaintItem(THtmlViewerViewport& AViewport, uint64_t ANodeId, THtmlPaintItem& AItem)
{
    AItem = {};
    if (ANodeId == 0)
        return false;
    // The walk starts at the back, so if several items show the same node, the last one in the
    // list is used. The caller gets a copy, which stays usable when FItems is rebuilt.
    for (auto it = AViewport.FItems.rbegin(); it != AViewport.FItems.rend(); ++it) {
        if (IsFormControlItem(*it) && it->SourceNodeId == ANodeId) {
            AItem = *it;
            return true;
        }
    }
    return false;
}

bool TryGetFormControlNodeAt(TPointF APoint, const std::vector<THtmlPaintItem>& AItems, uint64_t& ANodeId)
{
    ANodeId = 0;
    for (auto it = AItems.rbegin(); it != AItems.rend(); ++it) {
        if (IsFormControlItem(*it) && Contains(it->Rect, APoint)) {
            ANodeId = it->SourceNodeId;
            return true;
        }
    }
    return false;
}

namespace {

// Text that reaches the viewport as typed or composed text (the input method) while a
// control has the keyboard goes to that control; owned by the viewport.
class TViewerFormTextInput final : public QObject, public IHtmlViewerFormTextInput {
public:
    explicit TViewerFormTextInput(THtmlViewerViewport& AViewport)
        : QObject(&AViewport)
        , FViewport(AViewport)
    {
    }
    bool TryGetControl(uint64_t ANodeId, THtmlFormTextControl& AControl) override
    {
        AControl = {};
        THtmlViewerFormControlSnapshot control;
        if (!FViewport.FFormState || !FViewport.FFormState->TryGetControl(ANodeId, control))
            return false;
        // A control of another kind still returns true and is only marked hftkOther, so the caller
        // has to check the kind before it sends text.
        AControl.Kind = control.Kind == hfckText ? hftkText
            : control.Kind == hfckPassword       ? hftkPassword
            : control.Kind == hfckTextarea       ? hftkTextarea
                                                 : hftkOther;
        AControl.Disabled = control.Disabled;
        AControl.ReadOnly = control.ReadOnly;
        return true;
    }
    bool AppendControlText(uint64_t ANodeId, std::string_view AText) override
    {
        return FViewport.FFormState && FViewport.FFormState->AppendControlText(ANodeId, AText);
    }
    bool InsertTextIntoActiveField(std::string_view AText) override
    {
        // The incoming text is UTF-8, but the field's selection works on UTF-16, hence the
        // conversion.
        return ReplaceFieldSelection(FViewport, Velmora::Core::Utf8ToUtf16(AText));
    }

private:
    THtmlViewerViewport& FViewport;
};

}

void SetActiveFormControl(THtmlViewerViewport& AViewport, uint64_t ANodeId)
{
    // The adapter is created once, on the first activation of a control, and kept afterwards. It
    // is a QObject child of the viewport, which deletes it, so nothing here may delete it.
    if (ANodeId != 0 && !AViewport.FFormTextInput)
        AViewport.FFormTextInput = new TViewerFormTextInput(AViewport);
    // Activating the active control again changes nothing: a second click neither commits the
    // value nor resets the field state.
    if (AViewport.FActiveFormControlNodeId == ANodeId)
        return;
    // The control being left is committed while its id is still stored; after the assignment below
    // it would no longer be known.
    if (AViewport.FActiveFormControlNodeId != 0 && AViewport.FFormState)
        AViewport.FFormState->CommitControlChange(AViewport.FActiveFormControlNodeId);
    AViewport.FActiveFormControlNodeId = ANodeId;
    // Field binding, drag and a half-typed surrogate pair belong to the control that was left.
    // Kept, the high surrogate could join with the first character typed into the next control.
    AViewport.FFieldNodeId = 0;
    AViewport.FFieldDragging = false;
    AViewport.FFormPendingHighSurrogate = 0;
    AViewport.RestartCaretBlink();
}

bool HandleFormControlClick(THtmlViewerViewport& AViewport, TPointF APoint, THtmlShiftState AShift)
{
    // 1.
    uint64_t node = 0;
    THtmlViewerFormControlSnapshot control;
    // A click outside the form controls returns before anything is changed: the active control, an
    // open popup and a reported message all stay as they are.
    if (!AViewport.FFormState || !TryGetFormControlNodeAt(APoint, AViewport.FItems, node)
        || !AViewport.FFormState->TryGetControl(node, control))
        return false;
    // 2.
    ClearReportedFormValidation(AViewport);
    // Only the popup of another select is closed here; a click on the open select itself is left
    // to OpenSelectPopup.
    if (AViewport.FOpenSelectNodeId != 0 && AViewport.FOpenSelectNodeId != node)
        CloseSelectPopup(AViewport, false);
    // This commits the control that had the keyboard, so a click on a submit button builds its
    // submission from the committed value.
    SetActiveFormControl(AViewport, node);
    // 3.
    if (IsDropDownSelect(control))
        return OpenSelectPopup(AViewport, node);
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    // 4.
    if (control.Kind == hfckSelect) {
        // The node lookup returns only the id, so the item under the point is searched again for
        // its rect, which the row calculation needs.
        for (auto it = AViewport.FItems.rbegin(); it != AViewport.FItems.rend(); ++it) {
            if (!IsFormControlItem(*it) || it->SourceNodeId != node || it->FormControlKind != hfckSelect
                || !Contains(it->Rect, APoint))
                continue;
            const float rowHeight
                = std::max(1.0f, (it->Rect.Height() - 4) / static_cast<float>(std::max(1, control.VisibleOptionCount)));
            // With the item at 100, rows of 20 px and 5 options scrolled away, a click at 145
            // gives floor(43 / 20) + 5 = 7. Rounding down matters in the top 2 px, where a cast
            // alone would turn the negative fraction into row 0.
            const int32_t index
                = static_cast<int32_t>(std::floor((APoint.Y - it->Rect.Top - 2) / rowHeight)) + control.TopOptionIndex;
            // Ctrl or Command both toggles the option and keeps the others selected; Shift extends
            // the selection. Clicks outside the options select nothing but still count as handled.
            if (index >= 0 && index < static_cast<int32_t>(control.Options.size()))
                AViewport.FFormState->SelectOption(node, index, ctrl, (AShift & ssShift) != 0, ctrl);
            break;
        }
        AViewport.RepaintCanvas();
        return true;
    }
    // 5.
    THtmlViewerFormActivation activation = hfaNone;
    // The form state carries out the activation; only submitting and asking for a file come back
    // here, because they need the viewport's events.
    const bool activated = AViewport.FFormState->ActivateControl(node, activation);
    if (activated) {
        if (activation == hfaSubmit) {
            // The coordinates stay 0, 0 unless an image submit button was clicked. They count from
            // the item's top left corner in whole pixels: a click at 52.7 on a button starting at
            // 40 gives x = 12.
            int32_t x = 0;
            int32_t y = 0;
            for (auto it = AViewport.FItems.rbegin(); it != AViewport.FItems.rend(); ++it) {
                if (IsFormControlItem(*it) && it->SourceNodeId == node && it->FormControlKind == hfckImageSubmit
                    && Contains(it->Rect, APoint)) {
                    x = static_cast<int32_t>(std::floor(std::max(0.0f, APoint.X - it->Rect.Left)));
                    y = static_cast<int32_t>(std::floor(std::max(0.0f, APoint.Y - it->Rect.Top)));
                    break;
                }
            }
            SubmitFormFromControl(AViewport, node, x, y);
        } else if (activation == hfaRequestFile) {
            RequestFormControlFile(AViewport, node);
        }
        AViewport.RepaintCanvas();
    }
    return activated;
}

// ---------------------------------------------------------------------------------------
// Submission and validity

namespace {

// True means that the submission was built and announced, also when a script prevented it. The
// callers have already tested FFormState, which is used here without a check.
bool FireSubmission(THtmlViewerViewport& AViewport, const THtmlViewerFormSubmission& ASubmission)
{
    ClearReportedFormValidation(AViewport);
    THtmlViewerDomEventResult result;
    // The script's submit event runs before the host's handler, and a script that prevents the
    // default keeps the host from being called at all.
    const bool ran = AViewport.FFormState->DispatchScriptEvent("submit", ASubmission.FormNodeId, true, true, result);
    if (ran && result.DefaultPrevented)
        return true;
    if (AViewport.FOnFormSubmit)
        AViewport.FOnFormSubmit(&AViewport, ASubmission);
    return true;
}

}

bool SubmitFormFromControl(THtmlViewerViewport& AViewport, uint64_t AControlNodeId, int32_t AImageX, int32_t AImageY)
{
    if (!AViewport.FFormState)
        return false;
    THtmlViewerFormSubmission submission;
    if (AViewport.FFormState->BuildSubmission(AControlNodeId, {}, submission, AImageX, AImageY))
        return FireSubmission(AViewport, submission);
    // A submission that cannot be built ends in a validity report, which picks the control to
    // show.
    ReportFormValidity(AViewport, AControlNodeId);
    return false;
}

bool SubmitFormImplicitly(THtmlViewerViewport& AViewport, uint64_t AControlNodeId)
{
    if (!AViewport.FFormState)
        return false;
    // The control keeps the keyboard here, so no change of the active control commits its value as
    // it does for a click. Without this call the submission would be built before the typed change
    // is committed.
    AViewport.FFormState->CommitControlChange(AControlNodeId);
    THtmlViewerFormSubmission submission;
    if (AViewport.FFormState->BuildImplicitSubmission(AControlNodeId, {}, submission))
        return FireSubmission(AViewport, submission);
    ReportFormValidity(AViewport, AControlNodeId);
    return false;
}

void ReportFormValidity(THtmlViewerViewport& AViewport, uint64_t AControlNodeId)
{
    if (!AViewport.FFormState)
        return;
    // 1.
    AViewport.FReportedFormControlNodeId = 0;
    // The list is taken before any handler runs, so changes that handlers make to the form do not
    // alter which controls are visited.
    const std::vector<THtmlViewerFormControlSnapshot> invalid
        = AViewport.FFormState->GetInvalidControls(AControlNodeId);
    // 2.
    uint64_t reported = 0;
    // Each invalid control gets its script and host event, even after the one to report has been
    // chosen.
    for (const THtmlViewerFormControlSnapshot& each : invalid) {
        THtmlViewerDomEventResult result;
        const bool ran = AViewport.FFormState->DispatchScriptEvent("invalid", each.NodeId, false, true, result);
        const bool scriptPrevented = ran && result.DefaultPrevented;
        THtmlViewerFormControlSnapshot fresh;
        // The script may have changed the control, so the host is given its state read afresh; the
        // earlier snapshot serves only if the control can no longer be found.
        if (!AViewport.FFormState->TryGetControl(each.NodeId, fresh))
            fresh = each;
        bool preventDefault = false;
        if (AViewport.FOnFormInvalid)
            AViewport.FOnFormInvalid(&AViewport, fresh, preventDefault);
        // The first control that neither script nor host has claimed is reported. If the script
        // prevents the first of three, the second gets the bubble; if all are prevented, none
        // does.
        if (reported == 0 && !scriptPrevented && !preventDefault)
            reported = each.NodeId;
    }
    AViewport.FReportedFormControlNodeId = reported;
    // 3.
    if (reported != 0) {
        // The reported control also becomes the active one, which commits the previous control's
        // pending change.
        SetActiveFormControl(AViewport, reported);
        THtmlPaintItem item;
        THtmlViewerFormControlSnapshot control;
        TRectF bubble;
        if (TryGetFormControlPaintItem(AViewport, reported, item)
            && AViewport.FFormState->TryGetControl(reported, control)
            && TryGetFormValidationBubbleRect(AViewport, reported, control.ValidationMessage, bubble)) {
            const float scrollY = static_cast<float>(AViewport.verticalScrollBar()->value());
            const float height = static_cast<float>(AViewport.viewport()->height());
            // Scrolling happens only if the bubble is not wholly in view, and then puts the
            // control 12 px below the top. At scroll 0 and height 600, a bubble ending at 640
            // under a control at 590 scrolls to 578.
            if (scrollY > bubble.Top || bubble.Bottom > scrollY + height)
                AViewport.verticalScrollBar()->setValue(static_cast<int>(std::max(0.0f, item.Rect.Top - 12)));
        }
    }
    // 4.
    AViewport.RepaintCanvas();
}

void ClearReportedFormValidation(THtmlViewerViewport& AViewport)
{
    // With nothing reported there is no repaint, so click and submit paths can call this freely.
    if (AViewport.FReportedFormControlNodeId == 0)
        return;
    AViewport.FReportedFormControlNodeId = 0;
    AViewport.RepaintCanvas();
}

void RequestFormControlFile(THtmlViewerViewport& AViewport, uint64_t ANodeId)
{
    THtmlViewerFormControlSnapshot control;
    // The host is asked only for an enabled file control. Nothing is returned here; a chosen file
    // enters the form through SetFormControlFile or SetFormControlFiles.
    if (!AViewport.FOnFormFileRequest || !AViewport.FFormState || !AViewport.FFormState->TryGetControl(ANodeId, control)
        || control.Kind != hfckFile || control.Disabled)
        return;
    AViewport.FOnFormFileRequest(&AViewport, control);
}

void PasteIntoFormControl(THtmlViewerViewport& AViewport)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !AViewport.FFormState || AViewport.FActiveFormControlNodeId == 0)
        return;
    const QString text = clipboard->text();
    // Clipboard text goes to AppendControlText as UTF-8, not through ReplaceFieldSelection as
    // input method text does. An empty clipboard leaves the control untouched.
    if (!text.isEmpty())
        AViewport.FFormState->AppendControlText(AViewport.FActiveFormControlNodeId, text.toStdString());
}

// ---------------------------------------------------------------------------------------
// Public operations

bool TryGetFormControlAt(THtmlViewerViewport& AViewport, TPointF APoint, THtmlViewerFormControlSnapshot& AControl)
{
    AControl = {};
    uint64_t node = 0;
    return AViewport.FFormState && TryGetFormControlNodeAt(APoint, AViewport.FItems, node)
        && AViewport.FFormState->TryGetControl(node, AControl);
}

bool TryGetFirstFormControl(THtmlViewerViewport& AViewport, THtmlViewerFormControlKinds AKinds,
    THtmlViewerFormControlSnapshot& AControl, TPointF& APoint)
{
    AControl = {};
    APoint = { 0, 0 };
    if (!AViewport.FFormState)
        return false;
    // Unlike the hit tests this walks forward, so the first match in item order is returned.
    for (const THtmlPaintItem& item : AViewport.FItems) {
        // AKinds is a bit set with one bit for each kind value, so kind 3 is bit 8; a set of 0
        // accepts every kind.
        if (!IsFormControlItem(item) || (AKinds != 0 && (AKinds & (1u << item.FormControlKind)) == 0))
            continue;
        THtmlViewerFormControlSnapshot control;
        if (!AViewport.FFormState->TryGetControl(item.SourceNodeId, control) || control.Disabled)
            continue;
        AControl = control;
        // The centre of the item is a point that the caller can pass on to ActivateFormControlAt.
        APoint = { (item.Rect.Left + item.Rect.Right) / 2, (item.Rect.Top + item.Rect.Bottom) / 2 };
        return true;
    }
    return false;
}

namespace {

// The message and the picture are touched only if the form state reports a change; a refused call
// leaves the bubble standing.
bool AfterProgrammaticChange(THtmlViewerViewport& AViewport, bool AChanged)
{
    if (AChanged) {
        ClearReportedFormValidation(AViewport);
        AViewport.RepaintCanvas();
    }
    return AChanged;
}

}

bool SetFormControlValue(THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AValue)
{
    return AViewport.FFormState
        && AfterProgrammaticChange(AViewport, AViewport.FFormState->SetControlValue(ANodeId, AValue));
}

bool SetFormControlCustomValidity(THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AMessage)
{
    if (!AViewport.FFormState || !AViewport.FFormState->SetCustomValidity(ANodeId, AMessage))
        return false;
    // An empty message on the reported control takes its bubble away, and the clearing repaints by
    // itself. Any other case needs the explicit repaint, so that a visible bubble shows the new
    // text.
    if (ANodeId == AViewport.FReportedFormControlNodeId && AMessage.empty())
        ClearReportedFormValidation(AViewport);
    else
        AViewport.RepaintCanvas();
    return true;
}

bool SelectFormControlOption(
    THtmlViewerViewport& AViewport, uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend, bool AAdditive)
{
    return AViewport.FFormState
        && AfterProgrammaticChange(
            AViewport, AViewport.FFormState->SelectOption(ANodeId, AOptionIndex, AToggle, AExtend, AAdditive));
}

bool SetFormControlFiles(
    THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles)
{
    return AViewport.FFormState
        && AfterProgrammaticChange(AViewport, AViewport.FFormState->SetControlFiles(ANodeId, AFiles));
}

bool SetFormControlFile(THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AFileName,
    const std::string& AContentType, const std::string& AData)
{
    return AViewport.FFormState
        && AfterProgrammaticChange(
            AViewport, AViewport.FFormState->SetControlFile(ANodeId, AFileName, AContentType, AData));
}

bool ActivateFormControlAt(THtmlViewerViewport& AViewport, TPointF APoint)
{
    // This takes the same path as a mouse click without modifier keys, including the commit of the
    // previous control and the opening of a drop-down.
    return HandleFormControlClick(AViewport, APoint, 0);
}

int32_t ScriptStartupDispatchCount(THtmlViewerViewport& AViewport)
{
    return AViewport.FFormState ? AViewport.FFormState->ScriptStartupDispatchCount() : 0;
}

bool TryGetScriptStartupDispatch(THtmlViewerViewport& AViewport, int32_t AIndex, THtmlViewerDomEventResult& AResult)
{
    AResult = {};
    return AViewport.FFormState && AViewport.FFormState->TryGetScriptStartupDispatch(AIndex, AResult);
}

bool TryGetFormValidationMessage(
    THtmlViewerViewport& AViewport, THtmlViewerFormControlSnapshot& AControl, TRectF& ABounds)
{
    AControl = {};
    ABounds = {};
    if (!AViewport.FFormState || AViewport.FReportedFormControlNodeId == 0)
        return false;
    THtmlViewerFormControlSnapshot control;
    // The stored node alone is not enough: the control must still exist, still be invalid and have
    // a message.
    if (!AViewport.FFormState->TryGetControl(AViewport.FReportedFormControlNodeId, control) || control.Valid
        || control.ValidationMessage.empty())
        return false;
    TRectF bounds;
    if (!TryGetFormValidationBubbleRect(AViewport, control.NodeId, control.ValidationMessage, bounds))
        return false;
    // The results are filled only once the bubble rect is known, so on false both stay cleared.
    AControl = control;
    ABounds = bounds;
    return true;
}

bool DispatchFormControlKeyInput(
    THtmlViewerViewport& AViewport, uint16_t& AKey, char16_t& AKeyChar, THtmlShiftState AShift)
{
    if (!AViewport.FFormState || !HandleFormControlKeyDown(AViewport, AKey, AKeyChar, AShift))
        return false;
    // Key and character are both zeroed once a control has used them, so that the caller does not
    // act on the same key again.
    AKey = 0;
    AKeyChar = 0;
    return true;
}

}
