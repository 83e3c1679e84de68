#include "Infrastructure/Files/MessageFiles.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Velmora::Infrastructure {

namespace {

constexpr size_t EmlPreviewCodePoints = 300;
// Longest name of a file on disk (NAME_MAX), the "0001-" prefix included.
constexpr size_t EmlMaxFileNameBytes = 255;

std::string ReadEmlFileBytes(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        throw Core::EFileNotFoundException(Core::FormatMessage("Datei nicht gefunden: %s", {AFileName}));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw EInOutError(Core::FormatMessage("Die Datei %s kann nicht gelesen werden.", {AFileName}));
    return bytes.str();
}

// The first text part of that type whose text is not blank (the message's own body is
// its only part when it is no multipart).
std::string FindEmlBodyText(const TImapParsedMessage& AMessage, std::string_view AContentTypePrefix)
{
    for (const TImapMimePart& part : AMessage.Parts)
        if (!part.IsAttachment && Core::AsciiStartsWithIgnoreCase(part.ContentType, AContentTypePrefix)
            && !Core::Trim(part.Content).empty())
            return part.Content;
    return {};
}

std::string EmlPreview(std::string_view AText)
{
    std::string preview(Core::LeftCodePoints(AText, EmlPreviewCodePoints));
    for (char& c : preview)
        if (c == '\r' || c == '\n')
            c = ' ';
    return preview;
}

// The last path component ("/" or "\" separate), as a name from a stranger's file may
// carry either.
std::string EmlNamePart(std::string_view AName)
{
    const size_t cut = AName.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? AName : AName.substr(cut + 1));
}

}

Domain::TMailMessage ImportEmlMessage(Application::IMailRepository& ARepository, const std::string& AFileName,
    const std::string& AAttachmentRoot, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId)
{
    // 1. The file as a MIME message.
    const std::string bytes = ReadEmlFileBytes(AFileName);
    TImapParsedMessage parsed;
    ParseImapMessage(bytes, parsed);

    // 2. A new message of the folder.
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.AccountId = AAccountId;
    message.FolderId = AFolderId;
    // 3. One conversation per References chain, else per subject.
    const std::string references = Core::TrimCopy(parsed.References);
    message.ConversationId = !references.empty()
        ? Core::StableEntityId("eml-conversation", references)
        : Core::StableEntityId("eml-conversation", Domain::LinguisticLowerCase(Core::Trim(parsed.Subject)));
    // 4. Header fields.
    message.InternetMessageId = parsed.MessageId;
    message.InReplyTo = Core::TrimCopy(parsed.InReplyTo);
    message.References = references;
    message.FromName = parsed.FromName;
    message.FromAddress = parsed.FromAddress;
    message.ToAddresses = parsed.ToAddresses;
    message.CcAddresses = parsed.CcAddresses;
    message.BccAddresses = parsed.BccAddresses;
    message.Subject = parsed.Subject;
    // 5. Bodies.
    message.BodyText = FindEmlBodyText(parsed, "text/plain");
    message.BodyHtml = FindEmlBodyText(parsed, "text/html");
    message.BodyKind = Core::Trim(message.BodyHtml).empty() ? Domain::mbkPlainText : Domain::mbkHtml;
    // 6. Preview.
    message.Preview = EmlPreview(Core::Trim(message.BodyText).empty() ? message.BodyHtml : message.BodyText);
    // 7. The Date header brings its own offset, from which the parser gives UTC; a file
    // without a usable date gets the time of the import.
    message.ReceivedUtc = parsed.DateUtc.IsNone() ? Core::TDateTime::Now() : parsed.DateUtc;
    message.SentUtc = message.ReceivedUtc;
    // 8.
    message.IsRead = false;
    message.HasAttachments = parsed.AttachmentCount() > 0;
    message.Priority = Domain::mpNormal;
    message.SendState = Domain::mssNone;
    // 9.
    ARepository.SaveMessage(message);

    // 10. Attachments by part position, encrypted below a protected root.
    const std::string folder = StorageFiles::JoinPath(AAttachmentRoot, message.Id);
    for (size_t n = 0; n < parsed.Parts.size(); ++n) {
        const TImapMimePart& part = parsed.Parts[n];
        if (!part.IsAttachment)
            continue;
        if (int error = StorageFiles::CreatePrivateDirectories(folder); error != 0)
            throw EInOutError(Core::FormatMessage("Der Ordner %s kann nicht angelegt werden: %s", {folder, StorageFiles::SystemErrorText(error)}),
                error);
        const std::string name = EmlNamePart(part.FileName);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%.4zu-", n);
        const std::string path
            = StorageFiles::JoinPath(folder, ShortenAttachmentFileName(std::string(prefix) + name, EmlMaxFileNameBytes));
        std::istringstream content(part.Content);
        WriteAttachmentStream(path, &content, false);
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = message.Id;
        attachment.FileName = name;
        attachment.ContentType = part.ContentType;
        attachment.ContentId = part.ContentId;
        attachment.IsInline = !Core::Trim(part.ContentId).empty();
        attachment.LocalPath = path;
        attachment.SizeBytes = AttachmentContentSize(path);
        ARepository.SaveAttachment(attachment);
    }
    // 11.
    return message;
}

}
