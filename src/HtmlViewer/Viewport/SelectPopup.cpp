// The option list of an open drop-down select: opening and closing it, its size and
// scroll, painting, picking an option with the mouse, and type-ahead. The option model
// (selected, disabled, the active option) belongs to the form state; the pop-up widget
// is created once by the viewport and only shown while the viewer is on screen.

#include "HtmlViewer/Viewport/FormControls.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace HtmlViewer {

namespace {

constexpr TAlphaColor PopupBorderColor = 0xFF747B84;
constexpr TAlphaColor PopupHeaderFillColor = 0xFFF1F3F4;
constexpr TAlphaColor PopupHeaderTextColor = 0xFF5F6368;
constexpr TAlphaColor PopupSelectedFillColor = 0xFFDCE9FA;
// The pause is compared with a strict greater-than: a key 1000 ms after the last one still extends
// the search text, one 1001 ms after it starts a new text.
constexpr int64_t TypeAheadPauseMs = 1000;

// Holds the replaceable clock in a function-local static, shared by all viewports. An empty
// function means that the steady clock is read.
std::function<int64_t()>& TypeAheadClock()
{
    static std::function<int64_t()> clock;
    return clock;
}

int64_t TypeAheadNow()
{
    if (const auto& clock = TypeAheadClock())
        return clock();
    // The steady clock does not jump when the system time is changed, so differences between two
    // keys stay meaningful.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Node id 0 stands for "no select is open". AControl is filled from the form state at each call,
// so a caller that has changed the active option must call again to see the change.
bool TryGetOpenSelect(THtmlViewerViewport& AViewport, THtmlViewerFormControlSnapshot& AControl)
{
    return AViewport.FOpenSelectNodeId != 0 && AViewport.FFormState
        && AViewport.FFormState->TryGetControl(AViewport.FOpenSelectNodeId, AControl);
}

// Whether option AIndex is preceded by a group header row in the list shown from ATop.
bool StartsGroup(const THtmlViewerFormControlSnapshot& AControl, int32_t AIndex, int32_t ATop)
{
    // AIndex must be a valid option index. Size, painting and hit-testing all ask this function
    // with the same top option, which keeps their rows at the same heights.
    const THtmlViewerFormOptionSnapshot& option = AControl.Options[static_cast<size_t>(AIndex)];
    if (option.GroupLabel.empty())
        return false;
    // The first row shown repeats its group's header even when the group began above it. With
    // options 0 to 4 all in one group and ATop 2, row 2 gets a header and row 3 does not.
    if (AIndex == ATop || AIndex == 0)
        return true;
    // Only the option directly before is compared, so a label that comes back after another group
    // gets a header again, while a difference in ASCII case does not split a group.
    return !Velmora::Core::AsciiEqualsIgnoreCase(
        option.GroupLabel, AControl.Options[static_cast<size_t>(AIndex - 1)].GroupLabel);
}

// The direct child of the pop-up of type T (the classes carry no meta-object of their own,
// so they are told apart by their C++ type).
template <typename T> T* PopupChild(QWidget* APopup)
{
    if (APopup)
        for (QObject* child : APopup->children())
            if (T* found = dynamic_cast<T*>(child))
                return found;
    return nullptr;
}

QWidget* PopupSurface(THtmlViewerViewport& AViewport)
{
    return PopupChild<THtmlViewerSelectPopupSurface>(AViewport.SelectPopup());
}

// Reports the pop-up's own closing (a click outside it) to the viewport.
class TPopupCloseWatch : public QObject {
public:
    // The watch is a child of the pop-up, so Qt deletes it together with the pop-up.
    TPopupCloseWatch(THtmlViewerViewport* AViewport, QObject* AParent)
        : QObject(AParent)
        , FViewport(AViewport)
    {
    }
    // True while CloseSelectPopup hides the pop-up itself, so that this hide is not taken for one
    // made by the user.
    bool Closing = false;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // A hide counts as the user's own closing only while a select is still recorded as open
        // and the viewport is not being destroyed. The event is then passed on, so the pop-up
        // still handles it.
        if (AEvent->type() == QEvent::Hide && !Closing && FViewport->FOpenSelectNodeId != 0
            && !FViewport->IsDestroying())
            SelectPopupClosed(*FViewport);
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    THtmlViewerViewport* FViewport;
};

// Finds the watch among the pop-up's children and makes it on first use only. A second event
// filter would report the same closing twice.
TPopupCloseWatch* CloseWatch(THtmlViewerViewport& AViewport)
{
    QWidget* popup = AViewport.SelectPopup();
    if (!popup)
        return nullptr;
    auto* watch = PopupChild<TPopupCloseWatch>(popup);
    if (!watch) {
        watch = new TPopupCloseWatch(&AViewport, popup);
        popup->installEventFilter(watch);
    }
    return watch;
}

// Back to closed: the highlight returns to the current value.
void ForgetOpenSelect(THtmlViewerViewport& AViewport)
{
    THtmlViewerFormControlSnapshot control;
    // This must run before the node id below is set to 0, because the lookup goes by that id. The
    // first option that is selected and enabled becomes active; if there is none, the active
    // option stays where it is.
    if (TryGetOpenSelect(AViewport, control)) {
        for (const THtmlViewerFormOptionSnapshot& option : control.Options) {
            if (option.Selected && !option.Disabled) {
                AViewport.FFormState->MoveSelectActiveOption(control.NodeId, option.Index);
                break;
            }
        }
    }
    AViewport.FOpenSelectNodeId = 0;
    AViewport.FOpenSelectTopOptionIndex = 0;
    AViewport.FOpenSelectVisibleOptionCount = 0;
    // Dropping the typed text as well makes the next key start a new search, even within the
    // pause.
    AViewport.FSelectTypeAheadNodeId = 0;
    AViewport.FSelectTypeAheadText.clear();
    AViewport.FSelectTypeAheadTicks = 0;
}

// Only A to Z are folded, so letters such as É and é stay different. An empty prefix matches any
// text, but the type-ahead code passes at least one character.
bool StartsWithIgnoringAsciiCase(std::u16string_view AText, std::u16string_view APrefix)
{
    if (APrefix.size() > AText.size())
        return false;
    for (size_t i = 0; i < APrefix.size(); ++i) {
        char16_t a = AText[i];
        char16_t b = APrefix[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// Looks at each option once, from AStart to the end and then round from the beginning, skipping
// disabled ones. Returns the option's position, or -1 when nothing matches or the list is empty.
int32_t FindTypeAheadOption(const THtmlViewerFormControlSnapshot& AControl, std::u16string_view ASearch, int32_t AStart)
{
    const int32_t n = static_cast<int32_t>(AControl.Options.size());
    if (n == 0)
        return -1;
    for (int32_t k = 0; k < n; ++k) {
        // The double remainder keeps the index within 0 to n - 1. With five options and AStart 5
        // the search begins at 0, and with AStart -1 it begins at 4.
        const int32_t index = ((AStart + k) % n + n) % n;
        const THtmlViewerFormOptionSnapshot& option = AControl.Options[static_cast<size_t>(index)];
        if (option.Disabled)
            continue;
        std::u16string text = Velmora::Core::Utf8ToUtf16(option.Text);
        // Leading white space, including the no-break space 0xA0, is skipped so that an option
        // indented with it is still found by its first visible letter.
        size_t lead = 0;
        while (lead < text.size()
            && (text[lead] == u' ' || text[lead] == u'\t' || text[lead] == u'\n' || text[lead] == u'\r'
                || text[lead] == u'\f' || text[lead] == 0xA0))
            ++lead;
        if (StartsWithIgnoringAsciiCase(std::u16string_view(text).substr(lead), ASearch))
            return index;
    }
    return -1;
}

}

// An empty function puts the steady clock back.
void SetSelectTypeAheadClock(std::function<int64_t()> AClock) { TypeAheadClock() = std::move(AClock); }

bool OpenSelectPopup(THtmlViewerViewport& AViewport, uint64_t ANodeId)
{
    // 1.
    THtmlViewerFormControlSnapshot control;
    // A refused call leaves a list that is already open untouched, since nothing has been changed
    // up to here.
    if (!AViewport.FFormState || !AViewport.FFormState->TryGetControl(ANodeId, control) || control.Kind != hfckSelect
        || control.ListBox || control.Disabled || control.Options.empty())
        return false;
    // 2. A second click closes it.
    if (AViewport.FOpenSelectNodeId == ANodeId) {
        CloseSelectPopup(AViewport, true);
        return true;
    }
    // 3.
    if (AViewport.FOpenSelectNodeId != 0)
        CloseSelectPopup(AViewport, false);
    // The id is set only after another open select was closed, because closing resets the id, the
    // top option and the row count. That close does not return the focus to the canvas, as the new
    // pop-up is about to take it.
    AViewport.FOpenSelectNodeId = ANodeId;
    AViewport.FOpenSelectTopOptionIndex = 0;
    AViewport.FOpenSelectVisibleOptionCount
        = std::min(static_cast<int32_t>(control.Options.size()), SelectPopupMaxRows);
    // 4.
    const int32_t active = control.ActiveOptionIndex;
    // An active index that is out of range or on a disabled option is replaced by the first
    // enabled option. When all options are disabled the form state is left as it is.
    if (active < 0 || active >= static_cast<int32_t>(control.Options.size())
        || control.Options[static_cast<size_t>(active)].Disabled) {
        for (const THtmlViewerFormOptionSnapshot& option : control.Options) {
            if (!option.Disabled) {
                AViewport.FFormState->MoveSelectActiveOption(ANodeId, option.Index);
                break;
            }
        }
    }
    // 5.
    EnsureSelectPopupOptionVisible(AViewport);
    PositionSelectPopup(AViewport);
    // 6. Only a viewer on screen shows the pop-up.
    QWidget* popup = AViewport.SelectPopup();
    if (popup && AViewport.Canvas() && AViewport.Canvas()->isVisible()) {
        // The watch has to be in place before the pop-up is shown, or its first closing from
        // outside would go unnoticed and the select would stay recorded as open.
        CloseWatch(AViewport);
        popup->show();
        // The platform may place a window again when it is shown.
        PositionSelectPopup(AViewport);
        if (QWidget* surface = PopupSurface(AViewport))
            surface->setFocus(Qt::PopupFocusReason);
    }
    // 7.
    AViewport.RepaintCanvas();
    // The result is true even when the viewer is not on screen: the select then counts as open
    // although no window is shown.
    return true;
}

// The state is forgotten before the pop-up is hidden, so the hide event already finds no open
// select. Callers that pick an option do so before calling this, so the highlight is restored from
// a snapshot taken after the pick.
void CloseSelectPopup(THtmlViewerViewport& AViewport, bool AReturnFocus)
{
    // 1-2.
    ForgetOpenSelect(AViewport);
    // 3.
    if (QWidget* popup = AViewport.SelectPopup(); popup && popup->isVisible()) {
        TPopupCloseWatch* watch = CloseWatch(AViewport);
        if (watch)
            watch->Closing = true;
        popup->hide();
        if (watch)
            watch->Closing = false;
    }
    // 4.
    if (AReturnFocus && AViewport.Canvas() && AViewport.Canvas()->isVisible())
        AViewport.Canvas()->setFocus(Qt::PopupFocusReason);
    // 5.
    AViewport.RepaintCanvas();
}

// Called when the pop-up is already being hidden, so it only resets the state and repaints. It
// neither hides the window again nor moves the focus.
void SelectPopupClosed(THtmlViewerViewport& AViewport)
{
    ForgetOpenSelect(AViewport);
    if (!AViewport.IsDestroying())
        AViewport.RepaintCanvas();
}

// Scrolls by the smallest step that brings the active option into the list. With 8 visible rows,
// top 0 and active option 10, the top becomes 3 and rows 3 to 10 are shown.
void EnsureSelectPopupOptionVisible(THtmlViewerViewport& AViewport)
{
    THtmlViewerFormControlSnapshot control;
    if (!TryGetOpenSelect(AViewport, control))
        return;
    const int32_t count = static_cast<int32_t>(control.Options.size());
    const int32_t visible = std::min(count, SelectPopupMaxRows);
    AViewport.FOpenSelectVisibleOptionCount = visible;
    int32_t& top = AViewport.FOpenSelectTopOptionIndex;
    if (visible == 0) {
        top = 0;
        return;
    }
    const int32_t active = control.ActiveOptionIndex;
    if (active < top)
        top = active;
    else if (active >= top + visible)
        top = active - visible + 1;
    // Keeps the last page full and the top from going negative: 12 options with 8 visible allow a
    // top of at most 4, and an active index of -1 ends at top 0.
    top = std::clamp(top, 0, std::max(0, count - visible));
}

// Fails with both sizes 0 when no select is open or the select has no paint item. The height
// depends on the top option, because that decides how many group headers are shown.
bool TryGetSelectPopupSize(THtmlViewerViewport& AViewport, float& AWidth, float& AHeight)
{
    AWidth = 0;
    AHeight = 0;
    THtmlViewerFormControlSnapshot control;
    THtmlPaintItem item;
    if (!TryGetOpenSelect(AViewport, control) || !TryGetFormControlPaintItem(AViewport, control.NodeId, item))
        return false;
    const int32_t top = AViewport.FOpenSelectTopOptionIndex;
    int32_t headers = 0;
    for (int32_t k = 0;
         k < AViewport.FOpenSelectVisibleOptionCount && top + k < static_cast<int32_t>(control.Options.size()); ++k)
        if (StartsGroup(control, top + k, top))
            ++headers;
    AWidth = std::max(90.0f, item.Rect.Width());
    // The 2 added at the end leaves one pixel for the border above the first row and one below the
    // last.
    AHeight = std::max(27.0f,
        static_cast<float>(AViewport.FOpenSelectVisibleOptionCount) * SelectPopupRowHeight
            + static_cast<float>(headers) * SelectPopupHeaderHeight + 2);
    return true;
}

void PositionSelectPopup(THtmlViewerViewport& AViewport)
{
    // The scroll position must be settled first, since the headers counted for the height depend
    // on it.
    EnsureSelectPopupOptionVisible(AViewport);
    float width = 0;
    float height = 0;
    if (!TryGetSelectPopupSize(AViewport, width, height))
        return;
    THtmlPaintItem item;
    // The result needs no test here: TryGetSelectPopupSize has just found the same paint item.
    TryGetFormControlPaintItem(AViewport, AViewport.FOpenSelectNodeId, item);
    QWidget* popup = AViewport.SelectPopup();
    if (!popup)
        return;
    // Sizes are rounded up so that a fractional width or height does not cut off the last row or
    // the border.
    popup->resize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    // Below the select's rect on the canvas.
    if (AViewport.Canvas())
        popup->move(AViewport.Canvas()->mapToGlobal(
            QPoint(static_cast<int>(item.Rect.Left), static_cast<int>(std::ceil(item.Rect.Bottom)))));
    if (QWidget* surface = PopupSurface(AViewport))
        surface->update();
}

void PaintSelectPopup(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, float AWidth, float AHeight)
{
    THtmlViewerFormControlSnapshot control;
    if (!AViewport.Canvas() || !TryGetOpenSelect(AViewport, control))
        return;
    // 1.
    ACanvas.SaveState();
    ACanvas.FillRect({ 0, 0, AWidth, AHeight }, 2, 0xFFFFFFFF, 1);
    // The half-pixel inset puts the middle of the one-pixel line on pixel centres, so the border
    // fills whole pixels.
    ACanvas.StrokeRect({ 0.5f, 0.5f, AWidth - 0.5f, AHeight - 0.5f }, 2, PopupBorderColor, 1, false);
    // 2.
    const int32_t top = AViewport.FOpenSelectTopOptionIndex;
    // Rows start inside the border at 1. This walk over headers and rows must stay in step with
    // SelectPopupOptionAt, or a click would pick another option than the one painted there.
    float y = 1;
    for (int32_t k = 0;
         k < AViewport.FOpenSelectVisibleOptionCount && top + k < static_cast<int32_t>(control.Options.size()); ++k) {
        const int32_t i = top + k;
        const THtmlViewerFormOptionSnapshot& option = control.Options[static_cast<size_t>(i)];
        if (StartsGroup(control, i, top)) {
            const TRectF header { 1, y, AWidth - 1, y + SelectPopupHeaderHeight };
            ACanvas.FillRect(header, 0, PopupHeaderFillColor, 1);
            ACanvas.SetFont(13, hfsBold, ACanvas.FontFamily());
            ACanvas.SetFillColor(PopupHeaderTextColor);
            ACanvas.FillText({ header.Left + 8, header.Top, header.Right - 6, header.Bottom }, option.GroupLabel,
                hctaLeading, hctaCenter, mtdAuto, 1);
            y += SelectPopupHeaderHeight;
        }
        const TRectF row { 1, y, AWidth - 1, y + SelectPopupRowHeight };
        // The active row's fill wins over the selected one's, so an option that is both is painted
        // as active.
        const bool active = i == control.ActiveOptionIndex;
        if (active)
            ACanvas.FillRect(row, 0, FormAccentColor, 1);
        else if (option.Selected)
            ACanvas.FillRect(row, 0, PopupSelectedFillColor, 1);
        ACanvas.SetFont(13, 0, ACanvas.FontFamily());
        // A disabled option keeps its own text colour even when it is active.
        ACanvas.SetFillColor(option.Disabled ? FormDisabledOptionColor : active ? 0xFFFFFFFF : FormTextColor);
        const float indent = option.GroupLabel.empty() ? 0 : 12;
        ACanvas.FillText({ row.Left + 8 + indent, row.Top, row.Right - 6, row.Bottom }, option.Text, hctaLeading,
            hctaCenter, mtdAuto, 1);
        y += SelectPopupRowHeight;
    }
    ACanvas.RestoreState();
}

bool SelectPopupOptionAt(THtmlViewerViewport& AViewport, TPointF APoint, float AWidth)
{
    THtmlViewerFormControlSnapshot control;
    if (!TryGetOpenSelect(AViewport, control))
        return false;
    const int32_t top = AViewport.FOpenSelectTopOptionIndex;
    float y = 1;
    for (int32_t k = 0;
         k < AViewport.FOpenSelectVisibleOptionCount && top + k < static_cast<int32_t>(control.Options.size()); ++k) {
        const int32_t i = top + k;
        // A header only moves y on and is not tested itself, so a click on it matches no row and
        // the list stays open.
        if (StartsGroup(control, i, top))
            y += SelectPopupHeaderHeight;
        // Top and left edges belong to the row, bottom and right ones do not, so a point on the
        // line between two rows hits the lower one.
        if (APoint.X >= 1 && APoint.X < AWidth - 1 && APoint.Y >= y && APoint.Y < y + SelectPopupRowHeight) {
            const bool selected = AViewport.FFormState->SelectOption(control.NodeId, i, false, false, false);
            if (selected)
                CloseSelectPopup(AViewport, true);
            return selected;
        }
        y += SelectPopupRowHeight;
    }
    return false;
}

// Returns true for each printable character typed on a select, found or not, so the caller can
// treat the key as used.
bool SelectTypeAhead(THtmlViewerViewport& AViewport, const THtmlViewerFormControlSnapshot& AControl, char16_t AChar)
{
    // 1.
    if (AControl.Kind != hfckSelect || AChar < 32 || AChar == 127)
        return false;
    // 2.
    const int64_t now = TypeAheadNow();
    std::u16string buffer = Velmora::Core::Utf8ToUtf16(AViewport.FSelectTypeAheadText);
    if (AViewport.FSelectTypeAheadNodeId != AControl.NodeId || AViewport.FSelectTypeAheadTicks == 0
        || now - AViewport.FSelectTypeAheadTicks > TypeAheadPauseMs)
        buffer.clear();
    AViewport.FSelectTypeAheadNodeId = AControl.NodeId;
    // A time of 0 means that no key was typed before, so a clock reading 0 is stored as 1.
    AViewport.FSelectTypeAheadTicks = std::max<int64_t>(1, now);
    buffer.push_back(AChar);
    // 3. One letter pressed again and again steps through the options starting with it.
    std::u16string search = buffer;
    // "s" typed twice gives the buffer "ss" but the search "s", which moves on to the next option
    // starting with that letter.
    if (buffer.size() > 1 && std::all_of(buffer.begin(), buffer.end(), [&](char16_t c) { return c == buffer.front(); }))
        search = buffer.substr(0, 1);
    // 4-5.
    const int32_t start = search.size() == 1 ? AControl.ActiveOptionIndex + 1 : std::max(AControl.ActiveOptionIndex, 0);
    // A single letter starts behind the active option and so moves on. A longer text starts at the
    // active option itself, so typing on does not leave an option that still matches.
    int32_t found = FindTypeAheadOption(AControl, search, start);
    // 6.
    if (found < 0 && search.size() > 1) {
        // A longer text without a match is given up for its last letter: after "b", an "x" that
        // finds no "bx" searches for "x" behind the active option.
        buffer = std::u16string(1, AChar);
        found = FindTypeAheadOption(AControl, buffer, AControl.ActiveOptionIndex + 1);
    }
    // The typed buffer is stored rather than the shortened search, so a repeated letter followed
    // by another one is first looked up as a whole.
    AViewport.FSelectTypeAheadText = Velmora::Core::Utf16ToUtf8(buffer);
    // 7.
    if (found >= 0) {
        // In an open list only the highlight moves and the value waits for a pick. In a closed
        // select the found option is selected at once.
        if (AViewport.FOpenSelectNodeId == AControl.NodeId) {
            AViewport.FFormState->MoveSelectActiveOption(AControl.NodeId, found);
            EnsureSelectPopupOptionVisible(AViewport);
            PositionSelectPopup(AViewport);
        } else {
            AViewport.FFormState->SelectOption(AControl.NodeId, found, false, false, false);
        }
        AViewport.RepaintCanvas();
    }
    // 8.
    return true;
}

// Node id 0 asks whether any select is open.
bool IsFormSelectPopupOpen(THtmlViewerViewport& AViewport, uint64_t ANodeId)
{
    return AViewport.FOpenSelectNodeId != 0 && (ANodeId == 0 || ANodeId == AViewport.FOpenSelectNodeId);
}

bool ActivateOpenFormSelectOption(THtmlViewerViewport& AViewport, int32_t AOptionIndex)
{
    if (AViewport.FOpenSelectNodeId == 0 || !AViewport.FFormState)
        return false;
    // When the form state refuses the option, the list stays open.
    if (!AViewport.FFormState->SelectOption(AViewport.FOpenSelectNodeId, AOptionIndex, false, false, false))
        return false;
    CloseSelectPopup(AViewport, true);
    return true;
}

}
