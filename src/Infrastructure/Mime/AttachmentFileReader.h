#pragma once

// How the message builders read attachment files. Stored attachments may lie in the
// attachment envelope (encrypted per mailbox); TStoredAttachmentFileReader reads them
// through the envelope's file operations (a decrypted view copy for an envelope, the
// file itself otherwise). Tests and other callers may put their own reader in its place.

#include <string>

namespace Velmora::Domain {
struct TMailAttachment;
}

namespace Velmora::Infrastructure {

class IAttachmentFileReader {
public:
    virtual ~IAttachmentFileReader() = default;

    // True when a file exists at APath.
    virtual bool AttachmentFileExists(const std::string& APath) = 0;
    // The path from which the content can be read (for an envelope its decrypted view
    // copy); raises the file and decryption errors.
    virtual std::string ReadableAttachmentPath(const std::string& APath) = 0;
    // All bytes of the attachment's content.
    virtual std::string ReadAttachmentBytes(const std::string& APath) = 0;
};

class TStoredAttachmentFileReader final : public IAttachmentFileReader {
public:
    bool AttachmentFileExists(const std::string& APath) override;
    std::string ReadableAttachmentPath(const std::string& APath) override;
    std::string ReadAttachmentBytes(const std::string& APath) override;
};

// A message must not go out without one of its files: raises EFileNotFoundException
// naming the attachment and its path when the path is blank or no file is there.
void RequireAttachmentFile(IAttachmentFileReader& AReader, const Domain::TMailAttachment& AAttachment);

}
