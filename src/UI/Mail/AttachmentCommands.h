#pragma once

// What the reading pane and the message window do with a received message's attachments:
// open one with the desktop, save one where the user chooses, save all into a folder.
//
// Names come from the sender, so they are cleaned before they become file names, and a
// received file that may run code (a launcher, a script, an executable) is never handed
// to the desktop: OpenFileWithShell refuses it and its message reaches the status bar.

#include "Domain/MailEntities.h"
#include "Infrastructure/Net/BrowserLauncher.h"

#include <functional>
#include <string>
#include <vector>

namespace Velmora::UI {

// The file-name part of an attachment's name as the sender gave it, made safe for this
// file system: no folder part ("/" or "\"), no NUL or other control character, never "."
// or ".."; AFallback (the attachment id) when nothing is left.
std::string SafeAttachmentFileName(const std::string& AName, const std::string& AFallback);
// A free name for AName in AFolder: AName itself, or its stem with " (2)", " (3)", ...
// before the extension.
std::string FreeAttachmentTarget(const std::string& AFolder, const std::string& AName);
// The attachment's content is stored here (its local path names an existing file).
bool AttachmentFileAvailable(const Domain::TMailAttachment& AAttachment);

using TAttachmentFileOpener = std::function<void(const std::string& AFile, Infrastructure::TFileExecutionPolicy APolicy)>;

// Opens the stored file's readable copy with the desktop (AOpener, else OpenFileWithShell),
// refusing files that may run code. Returns the status text: empty when it was opened.
std::string OpenAttachmentFile(const Domain::TMailAttachment* ASelected, const TAttachmentFileOpener& AOpener);
// Writes a plain copy to ATarget (its folder made), replacing a file there; the status text.
std::string SaveAttachmentCopy(const Domain::TMailAttachment& AAttachment, const std::string& ATarget);
// Writes a plain copy of every stored attachment that is not inline into AFolder under a
// free name; the status text with the count. Errors propagate.
std::string SaveAllAttachmentCopies(const std::vector<Domain::TMailAttachment>& AAttachments, const std::string& AFolder);

}
