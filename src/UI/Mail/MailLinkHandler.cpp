/*
 * Takes a link through a fixed order of steps: completing the scheme, jumping to a fragment,
 * testing the target, asking the user, and opening it. A refusal returns false before the next
 * step runs, and callbacks in the services replace the built-in prompts and opener.
 */
#include "UI/Mail/MailLinkHandler.h"

#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/MailViewUrls.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "UI/Dialogs/LinkSafetyDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <exception>

namespace Velmora::UI {

bool OpenMailLink(HtmlViewer::THtmlViewerViewport* AViewport, const Domain::TMailMessage& AMessage, const std::string& AHref,
    bool AConfirm, const TMailLinkServices& AServices)
{
    const std::string target = HtmlViewer::CompleteLinkUrlScheme(AHref);
    if (Core::Trim(target).empty())
        return false;
    auto showError = [&AServices](const std::string& AText) {
        const std::string title = LocalizedText("common.error", "Fehler");
        if (AServices.ShowError)
            AServices.ShowError(title, AText);
        else
            PromptError(title, AText);
    };
    // Settled before the test for openable links, since a fragment stays inside the document.
    // Without a viewport the jump counts as not followed.
    if (HtmlViewer::IsFragmentLink(target))
        return AViewport != nullptr && AViewport->ScrollToHtmlFragment(Core::TrimCopy(target));
    if (!Infrastructure::IsOpenableLink(target)) {
        showError(LocalizedText("mail.link.unsupported", "Dieser Link kann aus Sicherheitsgründen nicht geöffnet werden."));
        return false;
    }
    if (AConfirm) {
        bool open = false;
        if (AServices.Confirm) {
            open = AServices.Confirm(AMessage.FromName, AMessage.FromAddress, target);
        } else if (auto* dialog = SharedDialogAs<TVelLinkSafetyDialog>("TVelLinkSafetyDialog")) {
            open = dialog->Execute(AMessage.FromName, AMessage.FromAddress, target);
        }
        if (!open)
            return false;
    }
    // An exception derived from std::exception becomes a prompt and a false result, whichever
    // opener raised it; other types pass through to the caller.
    try {
        if (AServices.OpenExternal)
            AServices.OpenExternal(target);
        else
            Infrastructure::OpenExternalLink(target);
        return true;
    } catch (const std::exception& error) {
        showError(LocalizedText("mail.link.open_failed", "Der Link konnte nicht geöffnet werden.") + "\r\n" + error.what());
        return false;
    }
}

}
