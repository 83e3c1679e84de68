#include "Infrastructure/Mime/AttachmentFileReader.h"

#include "Infrastructure/Storage/AttachmentProtection.h"

#include <filesystem>

namespace Velmora::Infrastructure {

bool TStoredAttachmentFileReader::AttachmentFileExists(const std::string& APath)
{
    std::error_code error;
    return !APath.empty() && std::filesystem::is_regular_file(APath, error);
}

std::string TStoredAttachmentFileReader::ReadableAttachmentPath(const std::string& APath)
{
    return Infrastructure::ReadableAttachmentPath(APath);
}

std::string TStoredAttachmentFileReader::ReadAttachmentBytes(const std::string& APath)
{
    std::vector<uint8_t> bytes = Infrastructure::ReadAttachmentBytes(APath);
    return std::string(bytes.begin(), bytes.end());
}

}
