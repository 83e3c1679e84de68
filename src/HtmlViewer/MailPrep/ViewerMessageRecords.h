#pragma once

// Plain records that describe a message and its attachments for the viewer. The
// mail preparation reads the attachment list to resolve inline (cid:) images.

#include <cstdint>
#include <string>
#include <vector>

namespace HtmlViewer {

struct TMailViewerAttachmentDto {
    std::string Id;
    std::string MessageId;
    std::string FileName;
    std::string MimeType;
    int64_t SizeBytes = 0;
    std::string StorageType;
    std::string FilePath;
    std::string ContentId;
    bool IsInline = false;
    std::string ContentBase64; // the content, for a data URL
};

struct TMailViewerMessageDto {
    std::string Id;
    std::string MailboxId;
    std::string FolderId;
    std::string MessageId;
    std::string ServerItemId;
    std::string FromDisplay;
    std::string FromEmail;
    std::string ToDisplay;
    std::string CcDisplay;
    std::string BccDisplay;
    std::string Subject;
    std::string ReceivedText;
    std::string PreviewText;
    std::string BodyPlain;
    std::string BodyHtml;
    int64_t SizeBytes = 0;
    bool HasAttachments = false;
    bool IsUnread = false;
    bool RemoteImagesAllowed = false;
    std::vector<TMailViewerAttachmentDto> Attachments;
};

}
