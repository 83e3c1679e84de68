// Sending through Exchange Web Services: a message item sent at once (CreateItem with
// SendAndSaveCopy) or, with attachments, a draft that gets its files in one
// CreateAttachment and is then sent with SendItem; finished MIME text (S/MIME) as the
// MIME content of a new item; and the connection test.

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Http/MessageHandOver.h"
#include "Infrastructure/Mime/AttachmentFileReader.h"

namespace Velmora::Infrastructure {

namespace {

std::string SavedFolderXml(std::string_view ADistinguishedId)
{
    return "<m:SavedItemFolderId><t:DistinguishedFolderId Id=\"" + std::string(ADistinguishedId) + "\" /></m:SavedItemFolderId>";
}

std::string CreateItemBody(std::string_view ADisposition, std::string_view AFolder, const std::string& AMessageXml)
{
    return "<m:CreateItem MessageDisposition=\"" + std::string(ADisposition) + "\">" + SavedFolderXml(AFolder) + "<m:Items>" + AMessageXml
        + "</m:Items></m:CreateItem>";
}

std::string MessageItemXml(const Domain::TMailMessage& AMessage)
{
    bool html = AMessage.BodyKind == Domain::mbkHtml && !Core::Trim(AMessage.BodyHtml).empty();
    std::string importance = AMessage.Priority == Domain::mpLow ? "Low" : AMessage.Priority == Domain::mpHigh ? "High" : "Normal";
    return "<t:Message><t:Subject>" + XmlEscape(AMessage.Subject) + "</t:Subject><t:Body BodyType=\"" + (html ? "HTML" : "Text") + "\">"
        + XmlEscape(html ? AMessage.BodyHtml : AMessage.BodyText) + "</t:Body><t:Importance>" + importance + "</t:Importance>"
        + EwsMailboxListXml("ToRecipients", AMessage.ToAddresses) + EwsMailboxListXml("CcRecipients", AMessage.CcAddresses)
        + EwsMailboxListXml("BccRecipients", AMessage.BccAddresses) + "<t:IsReadReceiptRequested>"
        + (AMessage.RequestReadReceipt ? "true" : "false") + "</t:IsReadReceiptRequested><t:IsDeliveryReceiptRequested>"
        + (AMessage.RequestDeliveryReceipt ? "true" : "false") + "</t:IsDeliveryReceiptRequested>"
        + EwsMailboxListXml("From", AMessage.FromAddress) + EwsMailboxListXml("ReplyTo", AMessage.ReplyToAddress) + "</t:Message>";
}

std::string FileAttachmentXml(IAttachmentFileReader& AReader, const Domain::TMailAttachment& AAttachment)
{
    std::string xml = "<t:FileAttachment><t:Name>" + XmlEscape(AAttachment.FileName) + "</t:Name><t:ContentType>"
        + XmlEscape(AAttachment.ContentType) + "</t:ContentType>";
    if (AAttachment.IsInline)
        xml += "<t:ContentId>" + XmlEscape(AAttachment.ContentId) + "</t:ContentId><t:IsInline>true</t:IsInline>";
    return xml + "<t:Content>" + Core::Base64Encode(AReader.ReadAttachmentBytes(AAttachment.LocalPath), 76) + "</t:Content></t:FileAttachment>";
}

}

std::string TExchangeEwsClient::PostMessageHandOver(const std::string& AEwsUrl, const std::string& AXml)
{
    FSendOnce = true;
    try {
        std::string answer = HandOverMessage(EwsUrlHost(AEwsUrl), FOnMessageHandOver, [&] { return PostSoapRequest(AEwsUrl, AXml); });
        FSendOnce = false;
        return answer;
    } catch (...) {
        FSendOnce = false;
        throw;
    }
}

void TExchangeEwsClient::SetAttachmentReader(std::shared_ptr<IAttachmentFileReader> AReader) { FAttachmentReader = std::move(AReader); }

void TExchangeEwsClient::SendMessage(
    const std::string& AEwsUrl, const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    if (Core::Trim(AMessage.ToAddresses).empty() && Core::Trim(AMessage.CcAddresses).empty() && Core::Trim(AMessage.BccAddresses).empty())
        throw Core::EArgumentException("Für die Exchange-Nachricht fehlt ein Empfänger.");
    std::string message = MessageItemXml(AMessage);
    if (AAttachments.empty()) {
        std::string envelope = WrapSoapEnvelope(CreateItemBody("SendAndSaveCopy", "sentitems", message));
        CheckEwsResponse(PostMessageHandOver(AEwsUrl, envelope),
            "Nachricht senden");
        return;
    }
    // Every file is checked and read before the draft exists: a message never goes out
    // without one of its attachments, and a missing file leaves no draft behind.
    TStoredAttachmentFileReader storedReader;
    IAttachmentFileReader& reader = FAttachmentReader ? *FAttachmentReader : storedReader;
    std::string attachments;
    for (const Domain::TMailAttachment& attachment : AAttachments) {
        RequireAttachmentFile(reader, attachment);
        attachments += FileAttachmentXml(reader, attachment);
    }

    // The draft is made once: a lost answer is settled by finding it by its mark.
    std::string draftAnswer
        = CreateItemOnce(AEwsUrl, "<m:CreateItem MessageDisposition=\"SaveOnly\">", "<t:DistinguishedFolderId Id=\"drafts\" />", message);
    CheckEwsResponse(draftAnswer, "Nachrichtenentwurf anlegen");
    std::string id, changeKey;
    {
        TEwsXmlDocument doc = LoadEwsXml(draftAnswer);
        pugi::xml_node itemId = FindXmlElement(*doc, "ItemId");
        id = EwsAttributeText(itemId, "Id");
        changeKey = EwsAttributeText(itemId, "ChangeKey");
    }
    if (id.empty() || changeKey.empty())
        throw Core::EInvalidOperation("Exchange lieferte keine Entwurfskennung für die Nachricht.");

    std::string attachAnswer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:CreateAttachment><m:ParentItemId Id=\"" + XmlEscape(id) + "\" ChangeKey=\"" + XmlEscape(changeKey)
            + "\" /><m:Attachments>" + attachments + "</m:Attachments></m:CreateAttachment>"));
    CheckEwsResponse(attachAnswer, "Anlagen hinzufügen");
    {
        // Every added attachment changes the draft: the answer for the last one carries the
        // current change key, and SendItem with an older one is refused as a conflict.
        TEwsXmlDocument doc = LoadEwsXml(attachAnswer);
        for (pugi::xml_node attachmentId : FindXmlElements(*doc, "AttachmentId")) {
            std::string rootId = EwsAttributeText(attachmentId, "RootItemId");
            std::string rootChangeKey = EwsAttributeText(attachmentId, "RootItemChangeKey");
            if (!rootId.empty())
                id = rootId;
            if (!rootChangeKey.empty())
                changeKey = rootChangeKey;
        }
    }

    std::string sendEnvelope = WrapSoapEnvelope("<m:SendItem SaveItemToFolder=\"true\"><m:ItemIds><t:ItemId Id=\"" + XmlEscape(id)
        + "\" ChangeKey=\"" + XmlEscape(changeKey) + "\" /></m:ItemIds>" + SavedFolderXml("sentitems") + "</m:SendItem>");
    CheckEwsResponse(PostMessageHandOver(AEwsUrl, sendEnvelope),
        "Nachricht mit Anlagen senden");
}

void TExchangeEwsClient::SendMimeMessage(const std::string& AEwsUrl, const std::string& AMime, const std::string& ABccAddresses)
{
    if (AMime.empty())
        throw Core::EArgumentException("Die Exchange-MIME-Nachricht ist leer.");
    // Bcc recipients are not in the MIME headers; without the item's BccRecipients
    // Exchange would deliver only to To and Cc.
    std::string message = "<t:Message><t:MimeContent CharacterSet=\"UTF-8\">" + Core::Base64Encode(AMime, 76) + "</t:MimeContent>"
        + EwsMailboxListXml("BccRecipients", ABccAddresses) + "</t:Message>";
    std::string envelope = WrapSoapEnvelope(CreateItemBody("SendAndSaveCopy", "sentitems", message));
    CheckEwsResponse(PostMessageHandOver(AEwsUrl, envelope),
        "S/MIME-Nachricht senden");
}

void TExchangeEwsClient::TestConnection(const std::string& AEwsUrl)
{
    if (GetDefaultFolderSummaries(AEwsUrl).size() != 4)
        throw Core::EInvalidOperation("Exchange-Verbindungstest ist unvollständig.");
}

}
