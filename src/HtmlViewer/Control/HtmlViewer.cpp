/*
 * Implements a Qt widget that owns one viewport child and forwards loading, remote images, forms,
 * editing and events to it. The viewport holds the document and most of the event handlers, so
 * most getters and setters here reach straight into it. In the other direction, AdoptViewport
 * installs this control as the viewport's hooks and connects callbacks that end in the Do methods,
 * which a derived control can replace. A load first decides whether script events are on, then
 * either gives raw HTML to an editable viewport or prepares it and passes on the blocks and
 * preload hints. Two controls can swap viewports, documents included, while the handlers collected
 * in TControlHandlers stay with their control.
 */
#include "HtmlViewer/Control/HtmlViewer.h"

#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/ClipboardExport.h"
#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/SceneDump.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QPalette>
#include <QResizeEvent>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>

namespace HtmlViewer {

namespace {

// The handlers that stay with a control when its viewport changes.
struct TControlHandlers {
    // The order of these fields matters: Take fills them by position. LinkClick and LinkHover have
    // the same type, so exchanging those two would still compile and would deliver hover events to
    // the click handler.
    THtmlViewerLinkClickEvent LinkClick;
    THtmlViewerLinkActivateEvent LinkActivate;
    THtmlViewerLinkClickEvent LinkHover;
    THtmlViewerEditCommandEvent EditCommand;
    THtmlViewerTextEditEvent TextEdit;
    bool Editable = false;
    THtmlViewerFormSubmitEvent FormSubmit;
    THtmlViewerFormFileRequestEvent FormFileRequest;
    THtmlViewerFormInvalidEvent FormInvalid;

    // Copies the handlers and leaves the viewport unchanged. In an exchange both viewports must be
    // read before either is written, otherwise one control's handlers would be overwritten before
    // they were saved.
    static TControlHandlers Take(const THtmlViewerViewport& AViewport)
    {
        return { AViewport.FOnLinkClick, AViewport.FOnLinkActivate, AViewport.FOnLinkHover, AViewport.FOnEditCommand,
            AViewport.FOnTextEdit, AViewport.FEditable, AViewport.FOnFormSubmit, AViewport.FOnFormFileRequest,
            AViewport.FOnFormInvalid };
    }
    void GiveTo(THtmlViewerViewport& AViewport) const
    {
        AViewport.FOnLinkClick = LinkClick;
        AViewport.FOnLinkActivate = LinkActivate;
        AViewport.FOnLinkHover = LinkHover;
        AViewport.FOnEditCommand = EditCommand;
        AViewport.FOnTextEdit = TextEdit;
        AViewport.FOnFormSubmit = FormSubmit;
        AViewport.FOnFormFileRequest = FormFileRequest;
        AViewport.FOnFormInvalid = FormInvalid;
        // Editable state goes through the setter rather than straight into the field as the
        // handlers do, and it comes last, so the viewport already has its new handlers when the
        // mode is applied.
        AViewport.SetEditable(Editable);
    }
};

}

THtmlViewer::THtmlViewer(QWidget* AOwner)
    : QWidget(AOwner)
    , FImageLoaderThreads(std::make_unique<TImageLoaderThreadsUse>())
    , FClipboard(CreateQtViewerClipboard())
{
    // The viewport fills the control; nothing of it shows outside.
    AdoptViewport(new THtmlViewerViewport(this));
    // Gives the new viewport the control's initial padding; AdoptViewport does not set padding
    // itself, so each caller applies it afterwards.
    ApplyContentPadding();
}

THtmlViewer::~THtmlViewer()
{
    // The viewport goes first, while this control is whole: nothing it does on its way
    // out may reach the hooks of a half-destroyed control.
    if (FViewport) {
        FViewport->SetControlHooks(nullptr);
        // Deleting the child here also takes it off Qt's child list, so the QWidget destructor
        // does not delete it a second time.
        delete FViewport;
        FViewport = nullptr;
    }
    // The viewport released its remote demands, so loads in flight are cancelled rather
    // than waited for when the last holder of the loader threads stops them.
}

// Shared by the constructor and the exchange. It overwrites FViewport without freeing the viewport
// held before, so a caller that replaces one must already have kept the old pointer and must find
// it a new owner.
void THtmlViewer::AdoptViewport(THtmlViewerViewport* AViewport)
{
    FViewport = AViewport;
    // Ownership follows the control that shows the viewport: it is freed with this control
    // and with no other.
    AViewport->setParent(this);
    // Changing the parent does not resize a widget, so the viewport is fitted to this control
    // explicitly instead of waiting for the next resize event.
    AViewport->setGeometry(rect());
    // Below a short document the page goes on in the document's white.
    QPalette palette = AViewport->viewport()->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(DefaultDocumentBackgroundColor));
    AViewport->viewport()->setPalette(palette);
    // Without automatic filling Qt would not paint the palette's window colour behind the canvas.
    AViewport->viewport()->setAutoFillBackground(true);
    // Qt hides a widget when its parent changes, even if it was visible before, so it has to be
    // shown again after each adoption.
    AViewport->show();
    AViewport->SetControlHooks(this);
    // The callbacks capture this control. Assigning them anew on each adoption replaces those of
    // the previous owner, which would otherwise go on receiving the events of a viewport it no
    // longer shows.
    AViewport->FOnImageResize = [this](QObject*, uint64_t ANodeId, int32_t AWidth, int32_t AHeight) {
        DoImageResize(ANodeId, AWidth, AHeight);
    };
    AViewport->FOnImageMove
        = [this](QObject*, uint64_t ANodeId, const THtmlTextSourceRange& ARange, float ADx, float ADy, bool AValid) {
              DoImageMove(ANodeId, ARange, ADx, ADy, AValid);
          };
    AViewport->FOnResolveEditableObject = [this](QObject*, uint64_t ASource, uint64_t& AObject) {
        DoResolveEditableObject(ASource, AObject);
    };
    AViewport->FOnRemoteImagesLoadComplete = [this](QObject*, bool ASucceeded) { DoRemoteImagesLoadComplete(ASucceeded); };
}

void THtmlViewer::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // FViewport is null once the destructor has deleted it, hence the test.
    if (FViewport)
        FViewport->setGeometry(rect());
}

void THtmlViewer::ApplyContentPadding()
{
    if (FViewport)
        FViewport->SetPadding(FContentPadding, FContentPadding, FContentPadding, FContentPadding);
}

void THtmlViewer::ApplyScriptEvents()
{
    // Script events need all three: a read-only viewport, the engine enabled and the internal
    // engine chosen. The load methods call this first, so a change of these settings counts from
    // the next load.
    FViewport->SetScriptEventsEnabled(!FViewport->FEditable && FEnableJavaScriptEngine && FJavaScriptEngine == hjseInternal);
}

// Lays the current document out again at once: the dirty flags must be set before the lifecycle
// runs, since they tell it what to redo.
void THtmlViewer::RelayoutExact()
{
    FViewport->AddDocumentDirtyFlags(DocumentRelayoutFlags);
    FViewport->RunDocumentLifecycle(false);
}

// ---------------------------------------------------------------------------------------
// Loading

THtmlViewerPrepareOptions THtmlViewer::BuildPrepareOptions() const
{
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(FViewport->GetDocumentViewportWidth());
    // A control that has not been given a size yet may have height 0; the default viewport height
    // is then kept.
    if (FViewport->height() > 0)
        options.ViewportHeight = static_cast<float>(FViewport->height());
    options.EnableJavaScriptEngine = FEnableJavaScriptEngine;
    options.JavaScriptEngine = FJavaScriptEngine;
    options.JavaScriptDelayMs = FJavaScriptDelayMs;
    options.BaseUrl = FJavaScriptBaseUrl;
    return options;
}

void THtmlViewer::LoadHtml(const std::string& AHtml)
{
    ApplyScriptEvents();
    if (FViewport->FEditable) {
        // An editable viewport receives the HTML as it is, without the preparation pipeline and
        // its script options.
        FViewport->LoadHtml(AHtml);
        return;
    }
    // An exception of the preparation reaches the caller before the document changes.
    const THtmlPreparedDocument document = PrepareHtmlDocumentWithOptions(AHtml, BuildPrepareOptions());
    LoadPreparedHtml(document.PreparedHtml, document.Blocks, document.PreloadHints, document.SourceHtml);
}

// For callers that have prepared HTML but no hints: the hints are discovered here, against the
// script base URL, and no separate script source is passed on.
void THtmlViewer::LoadPreparedHtml(const THtmlSharedText& AHtml, const THtmlLayoutBlockArray& ABlocks)
{
    ApplyScriptEvents();
    const auto started = std::chrono::steady_clock::now();
    FViewport->SetDocumentPreloadHints(DiscoverPreloadHints(AHtml, FJavaScriptBaseUrl));
    // The steady clock keeps the measurement free of system clock changes. The cast drops
    // fractions, so 2.9 ms is logged as 2 ms.
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    WriteComponentLog(MailHtmlLogChannel,
        "load-prepared preload-hints=" + std::to_string(elapsed) + "ms html=" + std::to_string(AHtml.size()));
    FViewport->LoadPreparedHtml(AHtml, ABlocks, {});
}

// Takes hints and script source from the caller, as LoadHtml does with the result of its
// preparation, so nothing is searched for a second time.
void THtmlViewer::LoadPreparedHtml(const THtmlSharedText& AHtml, const THtmlLayoutBlockArray& ABlocks,
    const std::vector<THtmlBrowserPreloadHint>& APreloadHints, const std::string& AScriptSourceHtml)
{
    ApplyScriptEvents();
    FViewport->SetDocumentPreloadHints(APreloadHints);
    FViewport->LoadPreparedHtml(AHtml, ABlocks, AScriptSourceHtml);
}

void THtmlViewer::SetDocumentPreloadHints(const std::vector<THtmlBrowserPreloadHint>& AHints)
{
    FViewport->SetDocumentPreloadHints(AHints);
}

void THtmlViewer::ShowLoading(const std::string& AText) { FViewport->ShowLoading(AText); }

void THtmlViewer::ShowDocumentSkeleton(int32_t AImagePlaceholderCount)
{
    FViewport->ShowDocumentSkeleton(AImagePlaceholderCount);
}

void THtmlViewer::Clear() { FViewport->Clear(); }

// ---------------------------------------------------------------------------------------
// Remote images and document

void THtmlViewer::SetAllowRemoteImages(bool AValue) { FViewport->SetAllowRemoteImages(AValue); }
// This setting is kept in the viewport and is not part of TControlHandlers, so after an exchange
// the control reports the value that came with the other viewport.
bool THtmlViewer::AllowRemoteImages() const { return FViewport->FAllowRemoteImages; }
void THtmlViewer::LoadRemoteImages() { FViewport->LoadRemoteImages(); }
void THtmlViewer::CancelRemoteImagesLoad() { FViewport->CancelRemoteImagesLoad(); }
int32_t THtmlViewer::GetPendingImageLoadCount() const { return FViewport->GetPendingImageLoadCount(); }
// Returns a reference to text held for the current viewport, not a copy; take a copy if it must
// outlive the next load.
const std::string& THtmlViewer::Html() const { return FViewport->FHtml; }
std::string THtmlViewer::GetDocumentText() const { return FViewport->GetDocumentText(); }
bool THtmlViewer::Editable() const { return FViewport->FEditable; }
void THtmlViewer::SetEditable(bool AValue) { FViewport->SetEditable(AValue); }
bool THtmlViewer::PreferDeferredFirstPaint() const { return FViewport->FPreferDeferredFirstPaint; }
void THtmlViewer::SetPreferDeferredFirstPaint(bool AValue) { FViewport->SetPreferDeferredFirstPaint(AValue); }

void THtmlViewer::SetContentPadding(float AValue)
{
    // Negative padding becomes 0, and so does NaN, because std::max returns its first argument
    // when the comparison is false.
    const float value = std::max(0.0f, AValue);
    // Differences below 0.01 are ignored to spare a layout: going from 10 to 10.005 does nothing,
    // going from 10 to 10.5 is applied.
    if (std::fabs(FContentPadding - value) < 0.01f)
        return;
    FContentPadding = value;
    ApplyContentPadding();
    // With a document the changed padding alters the space for the text, so a full layout is
    // needed; without one a repaint is enough.
    if (!FViewport->FHtml.empty())
        RelayoutExact();
    else
        FViewport->RepaintCanvas();
}

// ---------------------------------------------------------------------------------------
// Events

void THtmlViewer::SetOnLinkClick(THtmlViewerLinkClickEvent AHandler) { FViewport->FOnLinkClick = std::move(AHandler); }
// Returns a copy of the handler, so changing the result does not affect the viewport; only the
// setter does.
THtmlViewerLinkClickEvent THtmlViewer::OnLinkClick() const { return FViewport->FOnLinkClick; }
void THtmlViewer::SetOnLinkActivate(THtmlViewerLinkActivateEvent AHandler)
{
    FViewport->FOnLinkActivate = std::move(AHandler);
}
THtmlViewerLinkActivateEvent THtmlViewer::OnLinkActivate() const { return FViewport->FOnLinkActivate; }
void THtmlViewer::SetOnLinkHover(THtmlViewerLinkClickEvent AHandler) { FViewport->FOnLinkHover = std::move(AHandler); }
THtmlViewerLinkClickEvent THtmlViewer::OnLinkHover() const { return FViewport->FOnLinkHover; }
void THtmlViewer::SetOnFormSubmit(THtmlViewerFormSubmitEvent AHandler) { FViewport->FOnFormSubmit = std::move(AHandler); }
THtmlViewerFormSubmitEvent THtmlViewer::OnFormSubmit() const { return FViewport->FOnFormSubmit; }
void THtmlViewer::SetOnFormFileRequest(THtmlViewerFormFileRequestEvent AHandler)
{
    FViewport->FOnFormFileRequest = std::move(AHandler);
}
THtmlViewerFormFileRequestEvent THtmlViewer::OnFormFileRequest() const { return FViewport->FOnFormFileRequest; }
void THtmlViewer::SetOnFormInvalid(THtmlViewerFormInvalidEvent AHandler) { FViewport->FOnFormInvalid = std::move(AHandler); }
THtmlViewerFormInvalidEvent THtmlViewer::OnFormInvalid() const { return FViewport->FOnFormInvalid; }

// Forms and scripts: forwarded to the viewport's forms unchanged.
bool THtmlViewer::TryGetFormControlAt(TPointF APoint, THtmlViewerFormControlSnapshot& AControl) const
{
    // The namespace prefix is required here and in the methods below: inside the class the plain
    // name finds the member function, which hides the free function of the same name.
    return HtmlViewer::TryGetFormControlAt(*FViewport, APoint, AControl);
}
bool THtmlViewer::TryGetFirstFormControl(THtmlViewerFormControlKinds AKinds, THtmlViewerFormControlSnapshot& AControl,
    TPointF& APoint) const
{
    return HtmlViewer::TryGetFirstFormControl(*FViewport, AKinds, AControl, APoint);
}
bool THtmlViewer::SetFormControlValue(uint64_t ANodeId, const std::string& AValue)
{
    return HtmlViewer::SetFormControlValue(*FViewport, ANodeId, AValue);
}
bool THtmlViewer::SetFormControlCustomValidity(uint64_t ANodeId, const std::string& AMessage)
{
    return HtmlViewer::SetFormControlCustomValidity(*FViewport, ANodeId, AMessage);
}
bool THtmlViewer::SelectFormControlOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend,
    bool AAdditive)
{
    return HtmlViewer::SelectFormControlOption(*FViewport, ANodeId, AOptionIndex, AToggle, AExtend, AAdditive);
}
bool THtmlViewer::SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles)
{
    return HtmlViewer::SetFormControlFiles(*FViewport, ANodeId, AFiles);
}
bool THtmlViewer::SetFormControlFile(uint64_t ANodeId, const std::string& AFileName, const std::string& AContentType,
    const std::string& AData)
{
    return HtmlViewer::SetFormControlFile(*FViewport, ANodeId, AFileName, AContentType, AData);
}
bool THtmlViewer::ActivateFormControlAt(TPointF APoint) { return HtmlViewer::ActivateFormControlAt(*FViewport, APoint); }
bool THtmlViewer::IsFormSelectPopupOpen(uint64_t ANodeId) const
{
    return HtmlViewer::IsFormSelectPopupOpen(*FViewport, ANodeId);
}
bool THtmlViewer::ActivateOpenFormSelectOption(int32_t AOptionIndex)
{
    return HtmlViewer::ActivateOpenFormSelectOption(*FViewport, AOptionIndex);
}
// Key and character are passed on by reference, so whatever the forms code changes in them reaches
// the caller.
bool THtmlViewer::DispatchFormControlKeyInput(uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift)
{
    return HtmlViewer::DispatchFormControlKeyInput(*FViewport, AKey, AKeyChar, AShift);
}
bool THtmlViewer::TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl, TRectF& ABounds) const
{
    return HtmlViewer::TryGetFormValidationMessage(*FViewport, AControl, ABounds);
}
int32_t THtmlViewer::ScriptStartupDispatchCount() const { return HtmlViewer::ScriptStartupDispatchCount(*FViewport); }
bool THtmlViewer::TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const
{
    return HtmlViewer::TryGetScriptStartupDispatch(*FViewport, AIndex, AResult);
}
void THtmlViewer::SetOnEditCommand(THtmlViewerEditCommandEvent AHandler) { FViewport->FOnEditCommand = std::move(AHandler); }
THtmlViewerEditCommandEvent THtmlViewer::OnEditCommand() const { return FViewport->FOnEditCommand; }
void THtmlViewer::SetOnSelectionChanged(THtmlViewerNotifyEvent AHandler)
{
    FViewport->FOnSelectionChanged = std::move(AHandler);
}
THtmlViewerNotifyEvent THtmlViewer::OnSelectionChanged() const { return FViewport->FOnSelectionChanged; }
void THtmlViewer::SetOnTextEdit(THtmlViewerTextEditEvent AHandler) { FViewport->FOnTextEdit = std::move(AHandler); }
THtmlViewerTextEditEvent THtmlViewer::OnTextEdit() const { return FViewport->FOnTextEdit; }

// ---------------------------------------------------------------------------------------
// Virtual operations

void THtmlViewer::DoCopySelection(const THtmlTextSourceRange& ARange, const std::string& AText, bool& AHandled)
{
    // The selection as HTML with its text (or a selected image with its PNG); when
    // nothing was written, the viewport copies the plain selection text itself.
    AHandled = false;
    // Without a document AHandled stays false and the copy is left to the viewport.
    if (FViewport->FHtml.empty())
        return;
    THtmlViewerCopyRequest request;
    request.DocumentHtml = FViewport->FHtml;
    request.SelectedText = AText;
    request.Range = ARange;
    // A selected image takes precedence: the test for a full text selection on the next line runs
    // only when no image was found.
    request.HasImage = TryGetSelectedImageClipboardData(*FViewport, request.ImageDataUrl, request.ImagePng);
    request.EntireTextSelected = !request.HasImage && FViewport->IsEntireTextSelected();
    AHandled = CopySelectionAsHtml(*FClipboard, request);
}

void THtmlViewer::SetClipboard(std::shared_ptr<IHtmlViewerClipboard> AClipboard)
{
    // Passing null restores the Qt clipboard, so FClipboard stays set and DoCopySelection can use
    // it without a test.
    FClipboard = AClipboard ? std::move(AClipboard) : CreateQtViewerClipboard();
}

void THtmlViewer::DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
    const std::string& AReplacement, bool& AAccepted)
{
    AAccepted = false;
    // An edit command handler has the final word: when it refuses, the text edit handler is not
    // asked instead.
    if (FViewport->FOnEditCommand) {
        FViewport->FOnEditCommand(this, AAction, ARange, AReplacement, AAccepted);
        return;
    }
    // Without a command handler only text replacement has a fallback; every other action stays
    // refused.
    if (AAction == heaReplaceText)
        DoTextEdit(ARange, AReplacement, AAccepted);
}

void THtmlViewer::DoPaste(bool& AHandled) { AHandled = false; }

void THtmlViewer::DoTextEdit(const THtmlTextSourceRange& ARange, const std::string& AReplacement, bool& AAccepted)
{
    // Refused unless a handler accepts, so a control without a text edit handler leaves the
    // document unchanged through this path.
    AAccepted = false;
    if (FViewport->FOnTextEdit)
        FViewport->FOnTextEdit(this, ARange, AReplacement, AAccepted);
}

void THtmlViewer::DoImageResize(uint64_t, int32_t, int32_t) {}

void THtmlViewer::DoImageMove(uint64_t, const THtmlTextSourceRange&, float, float, bool) {}

// The base control knows no editable objects and answers 0 for any source node; a derived editor
// supplies the real mapping.
void THtmlViewer::DoResolveEditableObject(uint64_t, uint64_t& AObjectNodeId) { AObjectNodeId = 0; }

void THtmlViewer::DoRemoteImagesLoadComplete(bool ASucceeded)
{
    // This handler is a field of the control, not of the viewport, so it needs no saving in an
    // exchange.
    if (FOnRemoteImagesLoadComplete)
        FOnRemoteImagesLoadComplete(this, ASucceeded);
}

// Ctrl+A on the canvas arrives here; an editor surface deriving from the control may
// narrow what "all" means, the control itself selects the viewport's whole text.
void THtmlViewer::SelectAll() { FViewport->SelectAll(); }

// ---------------------------------------------------------------------------------------
// Exchange

void THtmlViewer::ExchangeViewportWith(THtmlViewer* AOther)
{
    // An exchange with null, with itself or with a control lacking a viewport does nothing.
    if (!AOther || AOther == this || !FViewport || !AOther->FViewport)
        return;
    THtmlViewerViewport* const first = FViewport;
    THtmlViewerViewport* const second = AOther->FViewport;
    // 1-2.
    const float firstWidth = first->GetDocumentViewportWidth();
    // The widths are read before any geometry changes; they are what step 4 compares against.
    const float secondWidth = second->GetDocumentViewportWidth();
    const TControlHandlers mine = TControlHandlers::Take(*first);
    const TControlHandlers theirs = TControlHandlers::Take(*second);
    // 3. No resize relayout while the viewports change hands.
    first->FSuppressResizeRebuild = true;
    second->FSuppressResizeRebuild = true;
    // The destructor lifts the suppression on every way out, exceptions included. It runs at the
    // end of the function, so resizes stay suppressed through step 4, which is why that step lays
    // out explicitly.
    struct TRestore {
        THtmlViewerViewport* A;
        THtmlViewerViewport* B;
        ~TRestore()
        {
            A->FSuppressResizeRebuild = false;
            B->FSuppressResizeRebuild = false;
        }
    } restore { first, second };
    // Each control takes the other's viewport as its own child, so each viewport is freed
    // with the control that shows it and calls back into that control.
    AdoptViewport(second);
    // Between the two adoptions both controls point to the second viewport; this call ends that
    // state, so nothing that can return early belongs between them. It works from the saved
    // pointer because this control's FViewport has already been overwritten.
    AOther->AdoptViewport(first);
    // The handlers go crosswise: the second viewport now belongs to this control and therefore
    // gets this control's handlers.
    mine.GiveTo(*second);
    theirs.GiveTo(*first);
    ApplyContentPadding();
    AOther->ApplyContentPadding();
    // 4. A document laid out at another width is laid out again.
    if (!second->FHtml.empty() && std::fabs(second->GetDocumentViewportWidth() - secondWidth) > 0.5f)
        RelayoutExact();
    // Each viewport is compared with its own earlier width, after geometry and padding are in
    // place. One laid out at 600 and now 800 wide is laid out again through its new owner; a
    // change from 600 to 600.3 is within the tolerance and keeps its layout.
    if (!first->FHtml.empty() && std::fabs(first->GetDocumentViewportWidth() - firstWidth) > 0.5f)
        AOther->RelayoutExact();
    // 5.
    second->RepaintCanvas();
    first->RepaintCanvas();
}

// The ordered JSON type keeps keys in the order they were inserted, so the dump's layout follows
// the code that builds it.
nlohmann::ordered_json THtmlViewer::BuildSceneDumpJson()
{
    return HtmlViewer::BuildSceneDumpJson(*FViewport);
}

}
