/*
 * Feeds a message's stored attachments to the HTML engine so that the cid references in its HTML
 * can be replaced. ResolveInlineImages converts the attachment records, then hands them to
 * ReplaceCidUrls with a reader that checks and loads files through the attachment envelope
 * functions.
 */
#include "UI/Mail/MailAttachmentContent.h"

#include <filesystem>

#include "Domain/MailEntities.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

namespace Velmora::UI {

bool TStoredMailAttachmentContentReader::AttachmentFileExists(const std::string& APath)
{
    // With the error_code overload a missing or unreachable path gives false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(APath, error);
}

bool TStoredMailAttachmentContentReader::IsProtectedAttachment(const std::string& APath)
{
    return Infrastructure::IsAttachmentEnvelope(APath);
}

std::string TStoredMailAttachmentContentReader::ReadAttachmentContent(const std::string& APath)
{
    return Infrastructure::ReadAttachmentContentInMemory(APath);
}

std::vector<HtmlViewer::TMailViewAttachment> ToMailViewAttachments(const std::vector<Domain::TMailAttachment>& AAttachments)
{
    std::vector<HtmlViewer::TMailViewAttachment> result;
    result.reserve(AAttachments.size());
    for (const auto& attachment : AAttachments)
        result.push_back({ attachment.ContentId, attachment.IsInline, attachment.LocalPath, attachment.ContentType });
    return result;
}

std::string ResolveInlineImages(const std::string& AHtml, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    TStoredMailAttachmentContentReader reader;
    return HtmlViewer::ReplaceCidUrls(AHtml, ToMailViewAttachments(AAttachments), reader);
}

}
