#pragma once

// How the message views resolve inline images: the stored attachments of a message as
// the HTML engine's attachment records, and the engine's content reader over the
// store's attachment envelope. Encrypted attachments are decrypted in memory and shown
// as data URLs; their plaintext never becomes a file.

#include <string>
#include <vector>

#include "HtmlViewer/MailPrep/MailViewUrls.h"

namespace Velmora::Domain {
struct TMailAttachment;
}

namespace Velmora::UI {

class TStoredMailAttachmentContentReader final : public HtmlViewer::IMailAttachmentContentReader {
public:
    bool AttachmentFileExists(const std::string& APath) override;
    bool IsProtectedAttachment(const std::string& APath) override;
    std::string ReadAttachmentContent(const std::string& APath) override;
};

std::vector<HtmlViewer::TMailViewAttachment> ToMailViewAttachments(const std::vector<Domain::TMailAttachment>& AAttachments);

// ReplaceCidUrls over the stored attachments of a message.
std::string ResolveInlineImages(const std::string& AHtml, const std::vector<Domain::TMailAttachment>& AAttachments);

}
