/*
 * Hands attachment paths to the storage functions that know the envelope, and stops a send or
 * export when an attachment's file is not there.
 */
#include "Infrastructure/Mime/AttachmentFileReader.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <filesystem>

namespace Velmora::Infrastructure {

bool TStoredAttachmentFileReader::AttachmentFileExists(const std::string& APath)
{
    std::error_code error;
    // With error_code the check answers false instead of throwing when the path cannot be
    // examined; a directory gives false too.
    return !APath.empty() && std::filesystem::is_regular_file(APath, error);
}

std::string TStoredAttachmentFileReader::ReadableAttachmentPath(const std::string& APath)
{
    // The qualified name reaches the free function; unqualified, the member would find and call
    // itself.
    return Infrastructure::ReadableAttachmentPath(APath);
}

std::string TStoredAttachmentFileReader::ReadAttachmentBytes(const std::string& APath)
{
    std::vector<uint8_t> bytes = Infrastructure::ReadAttachmentBytes(APath);
    return std::string(bytes.begin(), bytes.end());
}

void RequireAttachmentFile(IAttachmentFileReader& AReader, const Domain::TMailAttachment& AAttachment)
{
    if (Core::Trim(AAttachment.LocalPath).empty() || !AReader.AttachmentFileExists(AAttachment.LocalPath))
        throw Core::EFileNotFoundException(
            Core::FormatMessage("Die Anlagendatei für %s wurde nicht gefunden: %s", {AAttachment.FileName, AAttachment.LocalPath}));
}

}
