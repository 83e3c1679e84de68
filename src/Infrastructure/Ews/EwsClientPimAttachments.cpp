// File attachments of Exchange appointments, contacts, tasks and notes: listing,
// content download, upload of a local file and deletion. A contact's photo is such an
// attachment with the contact-photo flag.

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <filesystem>

namespace Velmora::Infrastructure {

namespace {

// Every call here puts a trimmed, XML-escaped server id into a SOAP body, posts it with
// PostSoapRequest and hands the answer to CheckEwsResponse before anything is read from it. The
// ServerId that GetPimAttachments or CreatePimAttachment stores is the id that
// GetPimAttachmentContent and DeletePimAttachment expect later. Blank ids are caught before any
// request: listing, download and deletion treat them as nothing to do, while an upload throws
// because it has no parent item.
bool BlankAttachmentText(std::string_view AText) { return Core::Trim(AText).empty(); }

}

std::vector<TEwsPimAttachmentData> TExchangeEwsClient::GetPimAttachments(
    const std::string& AEwsUrl, const Core::TEntityId& AItemId, const std::string& AItemKind, const std::string& AServerItemId)
{
    std::vector<TEwsPimAttachmentData> result;
    if (BlankAttachmentText(AServerItemId))
        return result;
    // Only ids and the attachment list are requested, so the answer describes the files without
    // their bytes; GetPimAttachmentContent fetches those one attachment at a time.
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                         "<t:FieldURI FieldURI=\"item:Attachments\" /></t:AdditionalProperties></m:ItemShape><m:ItemIds><t:ItemId Id=\""
            + XmlEscape(Core::Trim(AServerItemId)) + "\" /></m:ItemIds></m:GetItem>"));
    CheckEwsResponse(answer, "PIM-Anlagen lesen");
    TEwsXmlDocument document = LoadEwsXml(answer);
    std::string kind = Core::AsciiLowerCase(Core::Trim(AItemKind));
    for (pugi::xml_node file : FindXmlElements(*document, "FileAttachment")) {
        // Without a server id the entry could be neither downloaded nor deleted later, so it is
        // left out of the list.
        std::string id = EwsAttributeText(FindXmlElement(file, "AttachmentId"), "Id");
        if (id.empty())
            continue;
        TEwsPimAttachmentData data;
        // This is a reference into data, so every field has to be set before data is moved into
        // result.
        Domain::TOutlookItemAttachment& a = data.Attachment;
        // The key combines the local item id with the server's attachment id and leaves out the
        // file name, so two files of the same name on one item still have different keys.
        a.Id = Core::StableEntityId("exchange-pim-attachment:" + AItemId, id);
        a.ItemId = AItemId;
        a.ItemKind = kind;
        a.FileName = Domain::RepairMisdecodedText(EwsChildText(file, "Name"));
        a.ContentType = EwsChildText(file, "ContentType");
        std::string size = EwsChildText(file, "Size");
        char* end = nullptr;
        long long bytes = size.empty() ? 0 : std::strtoll(size.c_str(), &end, 10);
        // The whole text must be a positive number: "2048" gives 2048, while "12 KB" stops at the
        // blank and gives 0, as does "-5". For an empty text end stays null, which also gives 0.
        a.SizeBytes = end && *end == '\0' && bytes > 0 ? bytes : 0;
        a.ServerId = id;
        a.SyncState = Domain::oassSynchronized;
        a.IsInline = ParseEwsBool(EwsChildText(file, "IsInline"));
        a.IsContactPhoto = ParseEwsBool(EwsChildText(file, "IsContactPhoto"));
        result.push_back(std::move(data));
    }
    return result;
}

std::string TExchangeEwsClient::GetPimAttachmentContent(const std::string& AEwsUrl, const std::string& AServerAttachmentId)
{
    if (BlankAttachmentText(AServerAttachmentId))
        return {};
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:GetAttachment><m:AttachmentShape><t:IncludeMimeContent>false</t:IncludeMimeContent></m:AttachmentShape>"
                         "<m:AttachmentIds><t:AttachmentId Id=\""
            + XmlEscape(Core::Trim(AServerAttachmentId)) + "\" /></m:AttachmentIds></m:GetAttachment>"));
    CheckEwsResponse(answer, "PIM-Anlageninhalt lesen");
    TEwsXmlDocument document = LoadEwsXml(answer);
    pugi::xml_node file = FindXmlElement(*document, "FileAttachment");
    // An answer without a file element gives an empty string, the same result as a file without
    // content, so callers can't tell the two apart.
    if (!file)
        return {};
    pugi::xml_node content = FindXmlElement(file, "Content");
    std::string text;
    // Line breaks and blanks are dropped before decoding: "QUJD", a line break and "REVG" become
    // "QUJDREVG", which decodes to "ABCDEF".
    for (char c : std::string_view(content ? content.text().get() : ""))
        if (c != '\r' && c != '\n' && c != ' ')
            text += c;
    return text.empty() ? std::string() : Core::Base64Decode(text);
}

// AAttachment is both input and output. SyncState and LastError change only after Exchange has
// returned an id, so after an exception they still hold their earlier values.
void TExchangeEwsClient::CreatePimAttachment(
    const std::string& AEwsUrl, const std::string& AServerItemId, Domain::TOutlookItemAttachment& AAttachment)
{
    if (BlankAttachmentText(AServerItemId))
        throw Core::EArgumentException("Die Exchange-PIM-Kennung fehlt.");
    // With the error_code overload a path that can't be examined yields false instead of a
    // filesystem exception, so it ends in the same "not available" error as a missing file or a
    // directory.
    std::error_code error;
    if (BlankAttachmentText(AAttachment.LocalPath) || !std::filesystem::is_regular_file(AAttachment.LocalPath, error))
        throw Core::EFileNotFoundException(Core::FormatMessage("Die Anlage \"%s\" ist lokal nicht verfügbar.", {AAttachment.FileName}));
    std::vector<uint8_t> bytes = ReadAttachmentBytes(AAttachment.LocalPath);
    // File and encoded text are both held in memory, and Base64 adds about a third: 3 MB of data
    // become 4 MB of text.
    std::string content = Core::Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The EWS schema fixes the order of the child elements, so a new one must go in at its schema
    // position. Content needs no escaping because the Base64 alphabet has no XML special
    // characters.
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:CreateAttachment><m:ParentItemId Id=\"" + XmlEscape(Core::Trim(AServerItemId))
            + "\" /><m:Attachments><t:FileAttachment><t:Name>" + XmlEscape(AAttachment.FileName) + "</t:Name><t:ContentType>"
            + XmlEscape(AAttachment.ContentType) + "</t:ContentType><t:IsInline>" + (AAttachment.IsInline ? "true" : "false")
            + "</t:IsInline><t:IsContactPhoto>" + (AAttachment.IsContactPhoto ? "true" : "false") + "</t:IsContactPhoto><t:Content>" + content
            + "</t:Content></t:FileAttachment></m:Attachments></m:CreateAttachment>"));
    CheckEwsResponse(answer, "PIM-Anlage hochladen");
    AAttachment.ServerId = EwsAttributeText(FindXmlElement(*LoadEwsXml(answer), "AttachmentId"), "Id");
    if (AAttachment.ServerId.empty())
        throw Core::EInvalidOperation("Exchange hat für die PIM-Anlage keine Kennung zurückgegeben.");
    AAttachment.SyncState = Domain::oassSynchronized;
    AAttachment.LastError.clear();
}

void TExchangeEwsClient::DeletePimAttachment(const std::string& AEwsUrl, const std::string& AServerAttachmentId)
{
    // An attachment without a server id has nothing to remove on the server, so this counts as
    // done and sends no request.
    if (BlankAttachmentText(AServerAttachmentId))
        return;
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:DeleteAttachment><m:AttachmentIds><t:AttachmentId Id=\"" + XmlEscape(Core::Trim(AServerAttachmentId))
            + "\" /></m:AttachmentIds></m:DeleteAttachment>"));
    CheckEwsResponse(answer, "PIM-Anlage löschen");
}

}
