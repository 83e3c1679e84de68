#pragma once

// Text routines the mail views use around the viewer: inline images (cid: references
// resolved to the stored attachment), the remote image URLs of a prepared document
// (for which a consent is stored), and links (completed with a scheme; only web, mail
// and in-document links are ever opened).
//
// Attachments kept in the store's encryption envelope are read into memory through
// IMailAttachmentContentReader and shown as data URLs: their plaintext never becomes a
// file. Only plain attachment files get a file: URL.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Resources/PreloadHints.h"

namespace HtmlViewer {

// What the views know of an attachment of the shown message.
struct TMailViewAttachment {
    std::string ContentId; // as stored, possibly in angle brackets
    bool IsInline = false;
    std::string LocalPath; // the stored file, possibly blank
    std::string ContentType;
};

// How the views reach stored attachment content. The program's implementation goes
// through the store's attachment envelope; tests use their own.
class IMailAttachmentContentReader {
public:
    virtual ~IMailAttachmentContentReader() = default;
    virtual bool AttachmentFileExists(const std::string& APath) = 0;
    // True when the file is encrypted: its content is read with ReadAttachmentContent
    // and never handed out as a path.
    virtual bool IsProtectedAttachment(const std::string& APath) = 0;
    // The plaintext bytes; raises the store's errors (a missing mailbox key).
    virtual std::string ReadAttachmentContent(const std::string& APath) = 0;
};

// Plain files only: a file exists when the file system has a regular file there, and
// nothing is protected.
class TPlainAttachmentFileReader final : public IMailAttachmentContentReader {
public:
    bool AttachmentFileExists(const std::string& APath) override;
    bool IsProtectedAttachment(const std::string&) override { return false; }
    std::string ReadAttachmentContent(const std::string& APath) override;
};

// Protected content above this size is not inlined (the reference stays unresolved).
inline constexpr size_t MaxInlineAttachmentBytes = 16 * 1024 * 1024;

std::string ReplaceCidUrls(std::string_view AHtml, const std::vector<TMailViewAttachment>& AAttachments,
    IMailAttachmentContentReader& AReader);
std::string ReplaceCidUrls(std::string_view AHtml, const std::vector<TMailViewAttachment>& AAttachments);
std::string NormalizeContentId(std::string_view AText);
std::string UrlDecodeKeepPlus(std::string_view AText);
// The file URL of a plain stored file ("\" read as "/", percent-encoded); empty for a
// blank path.
std::string BuildAttachmentFileUrl(std::string_view APath);
// The same without the blank test, for callers that trimmed already.
std::string BuildPlainFileUrl(std::string_view APath);
std::string PercentEncodeUtf8Path(std::string_view AText);
std::vector<std::string> CollectRemoteImageUrls(const std::vector<THtmlBrowserPreloadHint>& AHints);
std::string NormalizeRemoteImageUrl(std::string_view AUrl);
bool IsRemoteImageUrl(std::string_view AUrl);
std::string CompleteLinkUrlScheme(std::string_view ALink);
bool IsFragmentLink(std::string_view ALink);
// Whether the link handler may open a completed link: http, https and mailto links and
// in-document fragments. Script URLs, local files and relative paths are refused.
bool IsOpenableMailLink(std::string_view ACompletedLink);

}
