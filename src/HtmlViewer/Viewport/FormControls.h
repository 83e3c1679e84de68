#pragma once

// The document's form controls as the viewport draws and drives them. The viewer creates
// no native controls: every control is a paint item of the scene, painted here from the
// current snapshot of the form state, and every click and key on it goes through the
// form state, which owns values, options, validity and submissions. The viewport adds
// the active control with its caret, the validation bubble, the select pop-up, the
// editing model of single-line text fields (caret, anchor, horizontal scroll) and the
// host events: a built submission, a file request and an invalid control. Nothing here
// sends anything; the host decides what a submission does.
//
// Areas: painting, clicks, submission and validity (FormControls.cpp), keys and text
// fields (FormKeyboard.cpp), the drop-down pop-up (SelectPopup.cpp). Main thread only;
// nothing raises for missing state, an operation then answers false or paints nothing.

#include "HtmlViewer/Forms/FormRecords.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Viewport/ViewerKeys.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;
struct THtmlViewerDomEventResult;

// Colours of the control painter.
inline constexpr TAlphaColor FormTextColor = 0xFF202124;
inline constexpr TAlphaColor FormDisabledOptionColor = 0xFF9AA0A6;
inline constexpr TAlphaColor FormAccentColor = 0xFF1769E0;
inline constexpr TAlphaColor FormToggleBorderColor = 0xFF747B84;
inline constexpr TAlphaColor FormSwitchOnColor = 0xFF0793C3;
inline constexpr TAlphaColor FormSwitchOffColor = 0xFFD8E2EB;
inline constexpr TAlphaColor FormSwitchKnobOutlineColor = 0x3D10182B;
inline constexpr TAlphaColor FormListInactiveSelectionColor = 0xFFD5E5FA;
inline constexpr TAlphaColor FormActiveOptionOutlineColor = 0xFF174EA6;
inline constexpr TAlphaColor FormArrowColor = 0xFF4B5159;
inline constexpr TAlphaColor FormBubbleFillColor = 0xFF202124;
inline constexpr TAlphaColor FormBubbleBorderColor = 0xFF5F6368;
inline constexpr float FormDisabledOpacity = 0.45f;
inline constexpr float FormBubbleHeight = 48;

// ---- Painting ----
// A form-control item: a kind, a node and not hidden.
bool IsFormControlItem(const THtmlPaintItem& AItem);
void PaintFormControl(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem);
bool IsFormFieldCaretActive(THtmlViewerViewport& AViewport);
void PaintFormFieldCaret(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas);
bool TryGetFormValidationBubbleRect(
    THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AMessage, TRectF& ARect);
void PaintFormValidationBubble(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas);

// ---- Lookups, activation, clicks ----
bool TryGetFormControlPaintItem(THtmlViewerViewport& AViewport, uint64_t ANodeId, THtmlPaintItem& AItem);
// The topmost form-control item of AItems whose rect holds the point.
bool TryGetFormControlNodeAt(TPointF APoint, const std::vector<THtmlPaintItem>& AItems, uint64_t& ANodeId);
void SetActiveFormControl(THtmlViewerViewport& AViewport, uint64_t ANodeId);
bool HandleFormControlClick(THtmlViewerViewport& AViewport, TPointF APoint, THtmlShiftState AShift);
bool SubmitFormFromControl(THtmlViewerViewport& AViewport, uint64_t AControlNodeId, int32_t AImageX, int32_t AImageY);
bool SubmitFormImplicitly(THtmlViewerViewport& AViewport, uint64_t AControlNodeId);
void ReportFormValidity(THtmlViewerViewport& AViewport, uint64_t AControlNodeId);
void ClearReportedFormValidation(THtmlViewerViewport& AViewport);
void RequestFormControlFile(THtmlViewerViewport& AViewport, uint64_t ANodeId);
void PasteIntoFormControl(THtmlViewerViewport& AViewport);

// ---- Public form operations (the viewer control forwards them) ----
bool TryGetFormControlAt(THtmlViewerViewport& AViewport, TPointF APoint, THtmlViewerFormControlSnapshot& AControl);
bool TryGetFirstFormControl(THtmlViewerViewport& AViewport, THtmlViewerFormControlKinds AKinds,
    THtmlViewerFormControlSnapshot& AControl, TPointF& APoint);
bool SetFormControlValue(THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AValue);
bool SetFormControlCustomValidity(THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AMessage);
bool SelectFormControlOption(
    THtmlViewerViewport& AViewport, uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend, bool AAdditive);
bool SetFormControlFiles(
    THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles);
bool SetFormControlFile(THtmlViewerViewport& AViewport, uint64_t ANodeId, const std::string& AFileName,
    const std::string& AContentType, const std::string& AData);
bool ActivateFormControlAt(THtmlViewerViewport& AViewport, TPointF APoint);
int32_t ScriptStartupDispatchCount(THtmlViewerViewport& AViewport);
bool TryGetScriptStartupDispatch(THtmlViewerViewport& AViewport, int32_t AIndex, THtmlViewerDomEventResult& AResult);
bool TryGetFormValidationMessage(
    THtmlViewerViewport& AViewport, THtmlViewerFormControlSnapshot& AControl, TRectF& ABounds);
// The form key handling for a host; a handled key comes back as 0 and #0.
bool DispatchFormControlKeyInput(
    THtmlViewerViewport& AViewport, uint16_t& AKey, char16_t& AKeyChar, THtmlShiftState AShift);

// ---- Keys and text fields ----
bool HandleFormControlKeyDown(THtmlViewerViewport& AViewport, uint16_t AKey, char16_t AKeyChar, THtmlShiftState AShift);
bool TryGetActiveTextField(THtmlViewerViewport& AViewport, THtmlViewerFormControlSnapshot& AControl);
void SyncFieldEditState(THtmlViewerViewport& AViewport, const THtmlViewerFormControlSnapshot& AControl);
bool ReplaceFieldSelection(THtmlViewerViewport& AViewport, std::u16string_view AText);
bool DeleteFieldText(THtmlViewerViewport& AViewport, bool AForward, bool AByWord);
void SetFieldCaret(THtmlViewerViewport& AViewport, int32_t APosition, bool AExtend);
std::string GetFieldSelectedText(THtmlViewerViewport& AViewport);
int32_t FieldCaretIndexAt(THtmlViewerViewport& AViewport, TPointF APoint);
void EnsureFieldCaretVisible(THtmlViewerViewport& AViewport, const THtmlPaintItem& AItem, const std::string& AText);
void HandleFieldMouseDown(THtmlViewerViewport& AViewport, TPointF APoint, THtmlShiftState AShift);
void HandleFieldMouseMove(THtmlViewerViewport& AViewport, TPointF APoint);
void PaintFormFieldText(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    const THtmlViewerFormControlSnapshot& AControl, const TRectF& ATextRect, float AOpacity);
// Width of field text in the item's font; trailing white space counts.
float MeasureFormFieldText(const THtmlPaintItem& AItem, std::string_view AText);
TRectF GetFormFieldTextRect(const THtmlPaintItem& AItem);
// Positions are UTF-16 code units of AText.
int32_t FindFieldWordBoundary(std::u16string_view AText, int32_t APosition, bool AForward);
int32_t StepFieldCaret(std::u16string_view AText, int32_t APosition, bool AForward);
bool IsFieldWordChar(char16_t AChar);

// ---- Select pop-up ----
inline constexpr float SelectPopupRowHeight = 25;
inline constexpr float SelectPopupHeaderHeight = 21;
inline constexpr int32_t SelectPopupMaxRows = 8;
bool OpenSelectPopup(THtmlViewerViewport& AViewport, uint64_t ANodeId);
void CloseSelectPopup(THtmlViewerViewport& AViewport, bool AReturnFocus);
// The pop-up closed itself (a click outside it).
void SelectPopupClosed(THtmlViewerViewport& AViewport);
void EnsureSelectPopupOptionVisible(THtmlViewerViewport& AViewport);
void PositionSelectPopup(THtmlViewerViewport& AViewport);
// The pop-up's size for the open select; false when none is open.
bool TryGetSelectPopupSize(THtmlViewerViewport& AViewport, float& AWidth, float& AHeight);
void PaintSelectPopup(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, float AWidth, float AHeight);
bool SelectPopupOptionAt(THtmlViewerViewport& AViewport, TPointF APoint, float AWidth);
bool SelectTypeAhead(THtmlViewerViewport& AViewport, const THtmlViewerFormControlSnapshot& AControl, char16_t AChar);
bool IsFormSelectPopupOpen(THtmlViewerViewport& AViewport, uint64_t ANodeId);
bool ActivateOpenFormSelectOption(THtmlViewerViewport& AViewport, int32_t AOptionIndex);
// The clock of type-ahead in milliseconds (a steady clock); tests put their own in place,
// null puts the steady clock back.
void SetSelectTypeAheadClock(std::function<int64_t()> AClock);

}
