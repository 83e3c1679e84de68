#pragma once

// The events of the HTML viewer and the hooks through which a viewport calls back into
// the control that currently shows it. Events live in the viewport (ViewerViewport.h) and
// are fired with a sender: the viewport for its own events, the control for the edit,
// text-edit and remote-images-complete events it fires itself.
//
// The hooks are the control's virtual operations; a derived editor surface overrides
// them. A viewport addresses whichever control holds it now (set by the control when it
// creates or takes over a viewport), never the control that happened to create it.

#include "HtmlViewer/Text/Selection.h"

#include <cstdint>
#include <functional>
#include <string>

class QObject;

namespace HtmlViewer {

struct THtmlViewerLinkActivation {
    std::string Href;
    bool HasDownloadAttribute = false;
    std::string SuggestedFileName;
};

enum THtmlViewerEditAction : uint8_t {
    heaReplaceText,
    heaInsertParagraph,
    heaInsertLineBreak,
    heaDeleteBackward,
    heaDeleteForward,
    heaUndo,
    heaRedo,
    heaTabForward,
    heaTabBackward,
    heaToggleBold,
    heaToggleItalic,
    heaToggleUnderline,
    heaToggleStrikeThrough,
    heaDeleteSelectionFallback,
};

using THtmlViewerNotifyEvent = std::function<void(QObject* ASender)>;
using THtmlViewerLinkClickEvent = std::function<void(QObject* ASender, const std::string& AHref)>;
using THtmlViewerLinkActivateEvent = std::function<void(QObject* ASender, const THtmlViewerLinkActivation& ALink)>;
using THtmlViewerEditCommandEvent = std::function<void(QObject* ASender, THtmlViewerEditAction AAction,
    const THtmlTextSourceRange& ARange, const std::string& AReplacement, bool& AAccepted)>;
using THtmlViewerTextEditEvent = std::function<void(QObject* ASender, const THtmlTextSourceRange& ARange,
    const std::string& AReplacement, bool& AAccepted)>;
using THtmlViewerRemoteImagesLoadCompleteEvent = std::function<void(QObject* ASender, bool ASucceeded)>;
using THtmlViewerImageResizeEvent
    = std::function<void(QObject* ASender, uint64_t ANodeId, int32_t AWidthPx, int32_t AHeightPx)>;
using THtmlViewerImageMoveEvent = std::function<void(QObject* ASender, uint64_t ANodeId,
    const THtmlTextSourceRange& ATargetRange, float ADeltaX, float ADeltaY, bool ATargetValid)>;
using THtmlViewerResolveEditableObjectEvent
    = std::function<void(QObject* ASender, uint64_t ASourceNodeId, uint64_t& AObjectNodeId)>;

// Form events: a built submission (the host decides what it does; the viewer sends
// nothing), a file control asking for files, an invalid control (the host may prevent
// the validation bubble).
struct THtmlViewerFormSubmission;
struct THtmlViewerFormControlSnapshot;
using THtmlViewerFormSubmitEvent = std::function<void(QObject* ASender, const THtmlViewerFormSubmission& ASubmission)>;
using THtmlViewerFormFileRequestEvent
    = std::function<void(QObject* ASender, const THtmlViewerFormControlSnapshot& AControl)>;
using THtmlViewerFormInvalidEvent
    = std::function<void(QObject* ASender, const THtmlViewerFormControlSnapshot& AControl, bool& APreventDefault)>;

// The control's side of a viewport: what the viewport hands to its control instead of
// doing it itself.
class IHtmlViewerControlHooks {
public:
    virtual void DoCopySelection(const THtmlTextSourceRange& ARange, const std::string& AText, bool& AHandled) = 0;
    virtual void DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
        const std::string& AReplacement, bool& AAccepted)
        = 0;
    virtual void DoPaste(bool& AHandled) = 0;
    virtual void DoTextEdit(const THtmlTextSourceRange& ARange, const std::string& AReplacement, bool& AAccepted) = 0;
    virtual void SelectAll() = 0;

protected:
    ~IHtmlViewerControlHooks() = default;
};

}
