#pragma once

// The HTML viewer control: the widget that windows place wherever HTML is shown (the
// reading pane, the message window, help and legal texts), and the base of the HTML
// editor surface. It owns exactly one viewport (the engine: document, scene, images,
// selection), which fills it, and forwards its public operations there. It adds the
// script options with which raw HTML is prepared, the road from raw HTML to a prepared
// document (LoadHtml), the content padding, the events, and the virtual operations
// through which a derived editor surface takes over copying, edit commands, pasting,
// text edits, gestures on editable objects, the end of a remote-image load and
// select-all.
//
// Showing a mail without blocking the user interface: prepare it on a worker thread
// (PrepareHtmlDocumentWithOptions) and hand the result to the four-argument
// LoadPreparedHtml on the main thread. Remote images stay blocked until
// SetAllowRemoteImages(true) or LoadRemoteImages(); OnRemoteImagesLoadComplete reports
// the end of a LoadRemoteImages request.
//
// Main thread only.

#include "HtmlViewer/Forms/FormRecords.h"
#include "HtmlViewer/Layout/LayoutBlockArray.h"
#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Text/SharedText.h"
#include "HtmlViewer/Viewport/ViewerEvents.h"

#include <QWidget>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HtmlViewer {

class TImageLoaderThreadsUse;
struct THtmlViewerDomEventResult;
class THtmlViewerViewport;
class IHtmlViewerClipboard;

class THtmlViewer : public QWidget, public IHtmlViewerControlHooks {
public:
    static constexpr int32_t DefaultJavaScriptDelayMs = 1200;

    explicit THtmlViewer(QWidget* AOwner = nullptr);
    ~THtmlViewer() override;
    THtmlViewer(const THtmlViewer&) = delete;
    THtmlViewer& operator=(const THtmlViewer&) = delete;

    // The viewport this control shows now, for the operations it does not forward.
    THtmlViewerViewport* Viewport() const { return FViewport; }
    // The scene dump of the shown document (diagnostics; the caller owns the object).
    nlohmann::ordered_json BuildSceneDumpJson();

    // Loading and display.
    // Prepares raw HTML on the calling thread and shows it; an editable control lays the
    // HTML out as it is instead.
    void LoadHtml(const std::string& AHtml);
    // HTML already prepared and laid out; its preload hints are discovered here.
    void LoadPreparedHtml(const THtmlSharedText& AHtml, const THtmlLayoutBlockArray& ABlocks);
    // A prepared document (PreparedHtml, Blocks, PreloadHints and SourceHtml of a
    // THtmlPreparedDocument).
    void LoadPreparedHtml(const THtmlSharedText& AHtml, const THtmlLayoutBlockArray& ABlocks,
        const std::vector<THtmlBrowserPreloadHint>& APreloadHints, const std::string& AScriptSourceHtml);
    void SetDocumentPreloadHints(const std::vector<THtmlBrowserPreloadHint>& AHints);
    void ShowLoading(const std::string& AText);
    void ShowDocumentSkeleton(int32_t AImagePlaceholderCount);
    void Clear();
    // Swaps the two controls' viewports with their documents; handlers and edit mode stay
    // with the control. Each control owns the viewport it holds.
    void ExchangeViewportWith(THtmlViewer* AOther);

    // Remote images. The pending count is process-wide.
    void SetAllowRemoteImages(bool AValue);
    bool AllowRemoteImages() const;
    void LoadRemoteImages();
    void CancelRemoteImagesLoad();
    int32_t GetPendingImageLoadCount() const;

    // Document.
    const std::string& Html() const;
    std::string GetDocumentText() const;
    bool Editable() const;
    void SetEditable(bool AValue);
    bool PreferDeferredFirstPaint() const;
    void SetPreferDeferredFirstPaint(bool AValue);
    float ContentPadding() const { return FContentPadding; }
    void SetContentPadding(float AValue);

    // Script options of the preparation. There is no script runtime: mail script never
    // runs, and the options only name the engine the preparation reports.
    bool EnableJavaScriptEngine() const { return FEnableJavaScriptEngine; }
    void SetEnableJavaScriptEngine(bool AValue) { FEnableJavaScriptEngine = AValue; }
    THtmlViewerJavaScriptEngine JavaScriptEngine() const { return FJavaScriptEngine; }
    void SetJavaScriptEngine(THtmlViewerJavaScriptEngine AValue) { FJavaScriptEngine = AValue; }
    int32_t JavaScriptDelayMs() const { return FJavaScriptDelayMs; }
    void SetJavaScriptDelayMs(int32_t AValue) { FJavaScriptDelayMs = AValue; }
    const std::string& JavaScriptBaseUrl() const { return FJavaScriptBaseUrl; }
    void SetJavaScriptBaseUrl(const std::string& AValue) { FJavaScriptBaseUrl = AValue; }
    // The options LoadHtml prepares with now.
    THtmlViewerPrepareOptions BuildPrepareOptions() const;

    // Events. All but OnRemoteImagesLoadComplete live in the viewport, which fires them
    // with itself as sender; OnEditCommand, OnTextEdit and OnRemoteImagesLoadComplete
    // are fired by the control with the control as sender.
    void SetOnLinkClick(THtmlViewerLinkClickEvent AHandler);
    THtmlViewerLinkClickEvent OnLinkClick() const;
    void SetOnLinkActivate(THtmlViewerLinkActivateEvent AHandler);
    THtmlViewerLinkActivateEvent OnLinkActivate() const;
    void SetOnLinkHover(THtmlViewerLinkClickEvent AHandler);
    THtmlViewerLinkClickEvent OnLinkHover() const;
    void SetOnFormSubmit(THtmlViewerFormSubmitEvent AHandler);
    THtmlViewerFormSubmitEvent OnFormSubmit() const;
    void SetOnFormFileRequest(THtmlViewerFormFileRequestEvent AHandler);
    THtmlViewerFormFileRequestEvent OnFormFileRequest() const;
    void SetOnFormInvalid(THtmlViewerFormInvalidEvent AHandler);
    THtmlViewerFormInvalidEvent OnFormInvalid() const;

    // Forms and scripts of the shown document (forwarded to the viewport's forms). A
    // submission only reaches OnFormSubmit: the control never sends it.
    bool TryGetFormControlAt(TPointF APoint, THtmlViewerFormControlSnapshot& AControl) const;
    bool TryGetFirstFormControl(THtmlViewerFormControlKinds AKinds, THtmlViewerFormControlSnapshot& AControl,
        TPointF& APoint) const;
    bool SetFormControlValue(uint64_t ANodeId, const std::string& AValue);
    bool SetFormControlCustomValidity(uint64_t ANodeId, const std::string& AMessage);
    bool SelectFormControlOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend, bool AAdditive);
    bool SetFormControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles);
    bool SetFormControlFile(uint64_t ANodeId, const std::string& AFileName, const std::string& AContentType,
        const std::string& AData);
    bool ActivateFormControlAt(TPointF APoint);
    bool IsFormSelectPopupOpen(uint64_t ANodeId) const;
    bool ActivateOpenFormSelectOption(int32_t AOptionIndex);
    bool DispatchFormControlKeyInput(uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift);
    bool TryGetFormValidationMessage(THtmlViewerFormControlSnapshot& AControl, TRectF& ABounds) const;
    int32_t ScriptStartupDispatchCount() const;
    bool TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const;
    void SetOnEditCommand(THtmlViewerEditCommandEvent AHandler);
    THtmlViewerEditCommandEvent OnEditCommand() const;
    void SetOnSelectionChanged(THtmlViewerNotifyEvent AHandler);
    THtmlViewerNotifyEvent OnSelectionChanged() const;
    void SetOnTextEdit(THtmlViewerTextEditEvent AHandler);
    THtmlViewerTextEditEvent OnTextEdit() const;
    void SetOnRemoteImagesLoadComplete(THtmlViewerRemoteImagesLoadCompleteEvent AHandler)
    {
        FOnRemoteImagesLoadComplete = std::move(AHandler);
    }
    const THtmlViewerRemoteImagesLoadCompleteEvent& OnRemoteImagesLoadComplete() const
    {
        return FOnRemoteImagesLoadComplete;
    }

    // The operations a derived editor surface overrides.
    void DoCopySelection(const THtmlTextSourceRange& ARange, const std::string& AText, bool& AHandled) override;
    void DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange, const std::string& AReplacement,
        bool& AAccepted) override;
    void DoPaste(bool& AHandled) override;
    void DoTextEdit(const THtmlTextSourceRange& ARange, const std::string& AReplacement, bool& AAccepted) override;
    virtual void DoImageResize(uint64_t ANodeId, int32_t AWidthPx, int32_t AHeightPx);
    virtual void DoImageMove(uint64_t ANodeId, const THtmlTextSourceRange& ATargetRange, float ADeltaX, float ADeltaY,
        bool ATargetValid);
    virtual void DoResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId);
    virtual void DoRemoteImagesLoadComplete(bool ASucceeded);
    void SelectAll() override;

    // The clipboard copies go to: the desktop clipboard through Qt unless a host sets
    // another (null restores it).
    void SetClipboard(std::shared_ptr<IHtmlViewerClipboard> AClipboard);
    IHtmlViewerClipboard& Clipboard() const { return *FClipboard; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    // The image loader threads run while any viewer control exists.
    std::unique_ptr<TImageLoaderThreadsUse> FImageLoaderThreads;
    float FContentPadding = 0;
    THtmlViewerViewport* FViewport = nullptr;
    bool FEnableJavaScriptEngine = false;
    std::string FJavaScriptBaseUrl;
    int32_t FJavaScriptDelayMs = DefaultJavaScriptDelayMs;
    THtmlViewerJavaScriptEngine FJavaScriptEngine = hjseInternal;
    THtmlViewerRemoteImagesLoadCompleteEvent FOnRemoteImagesLoadComplete;
    std::shared_ptr<IHtmlViewerClipboard> FClipboard;

    // Takes AViewport as this control's: parent, owner, geometry and the hooks.
    void AdoptViewport(THtmlViewerViewport* AViewport);
    void ApplyContentPadding();
    void ApplyScriptEvents();
    void RelayoutExact();
};

}
