#pragma once

// The one way a link clicked in a displayed message leaves the program (the reading pane
// and the message window): a jump inside the document scrolls; a link of any scheme but
// https, http and mailto, or with a control character, is refused; with confirmation on,
// the link-safety dialog shows sender and target first (Cancel is its default); then the
// desktop opens it.

#include "Domain/MailEntities.h"

#include <functional>
#include <string>

namespace HtmlViewer {
class THtmlViewerViewport;
}

namespace Velmora::UI {

// What OpenMailLink reaches; every member may be left empty for the program's own.
struct TMailLinkServices {
    // The link-safety question; true to open. Empty: the shared link-safety dialog (none
    // existing counts as refused).
    std::function<bool(const std::string& ASenderName, const std::string& ASenderAddress, const std::string& ATarget)> Confirm;
    // The error prompt. Empty: the shared prompt dialog.
    std::function<void(const std::string& ATitle, const std::string& AText)> ShowError;
    // Hands the link to the desktop; raises on failure. Empty: OpenExternalLink.
    std::function<void(const std::string& ATarget)> OpenExternal;
};

// True when the link was followed (fragment scrolled to, or handed to the desktop).
bool OpenMailLink(HtmlViewer::THtmlViewerViewport* AViewport, const Domain::TMailMessage& AMessage, const std::string& AHref,
    bool AConfirm, const TMailLinkServices& AServices = {});

}
