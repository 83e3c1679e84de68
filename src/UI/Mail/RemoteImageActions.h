#pragma once

// "Ansicht im Browser": the displayed message's prepared HTML as a file that the desktop's
// browser opens. The file holds decrypted mail, so it lives in memory only, in this
// process's folder "velmora-browser-view-<GUID>" (UI/Views/PrivateFolders.h: 0700, a
// memory-backed private runtime folder, else /dev/shm; never a disk), is made afresh with
// O_EXCL|O_NOFOLLOW and mode 0600, and is removed when the program ends (the folder also
// at exit; what a dead process left goes at the next start).
// The browser must not fetch what the reading pane blocks: the file starts with a
// Content-Security-Policy that allows only inline data, local files and inline styles,
// plus the message's remote image addresses that consent or policy let through.

#include <string>
#include <vector>

namespace Velmora::UI {

// A fragment inside the minimal document; a text holding "<html" (any case) unchanged.
std::string WrapHtmlDocumentForBrowser(const std::string& AHtml);
// The policy meta element, with the remote image addresses that may load (addresses with
// characters a policy or attribute cannot carry are left out, so they stay blocked).
std::string BrowserViewSecurityPolicy(const std::vector<std::string>& AAllowedImageUrls);
// This process's folder (made on first use); raises with a readable message when none can be had.
std::string BrowserViewFolder();
// "message-<id without braces, lower case>.html".
std::string BrowserViewFileName(const std::string& AMessageId);
// Writes the file (replacing an earlier one of the message) and returns its path; raises
// "Fuer diese Nachricht ist keine Browseransicht verfuegbar." for an id that is no entity
// id or blank HTML.
std::string WriteMessageBrowserFile(const std::string& AMessageId, const std::string& AHtml,
    const std::vector<std::string>& AAllowedImageUrls);
// Writes the file and hands it to the desktop (OpenFileWithShell); raises on failure.
void OpenMessageInBrowser(const std::string& AMessageId, const std::string& AHtml,
    const std::vector<std::string>& AAllowedImageUrls = {});
// Removes the files this process wrote (the program's end).
void RemoveBrowserViewFiles();

}
