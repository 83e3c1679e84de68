#pragma once

// The link and selection events of the HTML viewer and the hooks through which a
// viewport calls back into the control that currently shows it. Events live in the
// viewport (ViewerViewport.h) and are fired with the viewport as sender.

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

using THtmlViewerNotifyEvent = std::function<void(QObject* ASender)>;
using THtmlViewerLinkClickEvent = std::function<void(QObject* ASender, const std::string& AHref)>;
using THtmlViewerLinkActivateEvent = std::function<void(QObject* ASender, const THtmlViewerLinkActivation& ALink)>;

// The control's side of a viewport: what the viewport hands to its control instead of
// doing it itself.
class IHtmlViewerControlHooks {
public:
    virtual void DoCopySelection(const THtmlTextSourceRange& ARange, const std::string& AText, bool& AHandled) = 0;
    virtual void SelectAll() = 0;

protected:
    ~IHtmlViewerControlHooks() = default;
};

}
