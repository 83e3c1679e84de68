// Message paging and mail item reading of TExchangeEwsClient.

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Ews/EwsTimeZones.h"

#include <algorithm>

namespace Velmora::Infrastructure {

namespace {

// The ids are sent without a ChangeKey, so the request refers to the item as it is now and not to
// a particular version.
std::string ItemIdsXml(const std::vector<std::string>& AIds)
{
    std::string xml;
    for (const std::string& id : AIds)
        xml += "<t:ItemId Id=\"" + XmlEscape(id) + "\" />";
    return xml;
}

std::string FullItemBody(const std::vector<std::string>& AIds)
{
    return "<m:GetItem><m:ItemShape><t:BaseShape>AllProperties</t:BaseShape><t:BodyType>Best</t:BodyType><t:AdditionalProperties>"
           "<t:ExtendedFieldURI PropertyTag=\"0x007D\" PropertyType=\"String\" /></t:AdditionalProperties></m:ItemShape><m:ItemIds>"
        + ItemIdsXml(AIds) + "</m:ItemIds></m:GetItem>";
}

}

// Returns the raw answer after checking it; the document parsed here serves only that check, and
// the caller parses the text again. AViewXml and AAdditionalPropertiesXml are inserted as finished
// XML, so their values have to be escaped beforehand.
std::string TExchangeEwsClient::FindItems(const std::string& AEwsUrl, const std::string& AFolderSpecifier, const std::string& AViewXml,
    const std::string& ABaseShape, const std::string& AAdditionalPropertiesXml)
{
    std::string body = "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>" + XmlEscape(ABaseShape) + "</t:BaseShape>"
        + AAdditionalPropertiesXml + "</m:ItemShape>" + AViewXml + "<m:ParentFolderIds>" + EwsFolderIdXml(AFolderSpecifier)
        + "</m:ParentFolderIds></m:FindItem>";
    std::string answer = ExecuteXml(AEwsUrl, WrapSoapEnvelope(body));
    TEwsXmlDocument doc = LoadEwsXml(answer);
    pugi::xml_node code = FindXmlElement(*doc, "ResponseCode");
    std::string codeText = code ? EwsElementText(code) : std::string();
    // An answer without a ResponseCode counts as a failure too; the message then shows empty
    // parentheses.
    if (!code || !Core::AsciiEqualsIgnoreCase(codeText, "NoError"))
        throw Core::EInvalidOperation(Core::FormatMessage("Exchange konnte den Ordner %s nicht lesen (%s).", {AFolderSpecifier, codeText}));
    return answer;
}

// The answer is appended only after the check has passed. A batch that throws thus leaves AAnswers
// as it was, and ReadMessagePages can read its ids again one by one without producing duplicates.
void TExchangeEwsClient::FetchItemBatch(
    const std::string& AEwsUrl, const std::vector<std::string>& AIds, const std::string& ALabel, std::vector<std::string>& AAnswers)
{
    std::string answer = ExecuteXml(AEwsUrl, WrapSoapEnvelope(FullItemBody(AIds)));
    CheckEwsResponse(answer, ALabel);
    AAnswers.push_back(std::move(answer));
}

// Lists the messages first and then reads in full only those for which the lookup has no usable
// copy. Messages rebuilt from the cache come first in the result, followed by the ones read in
// full, so the result is not sorted by date; AServerWindow.ServerIds keeps the order of the
// listing.
std::vector<TEwsMailItem> TExchangeEwsClient::ReadMessagePages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId, const std::string& ADistinguishedFolderId, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc,
    int32_t AStartOffset, bool AAllPages, const TEwsCachedMessageLookup& ACachedMessageLookup, TEwsMessageWindow& AServerWindow,
    int32_t& ANextOffset)
{
    AServerWindow = {};
    int32_t offset = std::max(AStartOffset, 0);
    // Set before the first request, so the caller has a valid offset to resume from even if that
    // request throws.
    ANextOffset = offset;
    // A page has 1 to 250 entries: a request for 0 becomes 1, one for 1000 becomes 250.
    int32_t pageSize = std::clamp(APageSize, 1, 250);
    // Without a start date there is no restriction, and the loop below then stops after one page
    // even if AAllPages is set. This keeps an open-ended call from reading the whole folder.
    bool windowed = AMinimumReceivedUtc.MillisecondsSinceEpoch() > 0;
    std::string restriction = windowed ? ReceivedSinceRestriction(AMinimumReceivedUtc) : std::string();
    const std::string properties = "<t:AdditionalProperties><t:FieldURI FieldURI=\"item:DateTimeReceived\" />"
                                   "<t:FieldURI FieldURI=\"item:ReminderIsSet\" /><t:FieldURI FieldURI=\"item:Flag\" />"
                                   "<t:FieldURI FieldURI=\"item:Categories\" /></t:AdditionalProperties>";

    // Listing: the documents stay alive while their item nodes are classified.
    std::vector<TEwsXmlDocument> pages;
    std::vector<pugi::xml_node> listed;
    for (;;) {
        // The newest messages come first, so a single page holds the latest ones. The schema fixes
        // the order of the elements: view, restriction, sort order.
        std::string view = "<m:IndexedPageItemView MaxEntriesReturned=\"" + std::to_string(pageSize) + "\" Offset=\"" + std::to_string(offset)
            + "\" BasePoint=\"Beginning\" />" + restriction
            + "<m:SortOrder><t:FieldOrder Order=\"Descending\"><t:FieldURI FieldURI=\"item:DateTimeReceived\" /></t:FieldOrder></m:SortOrder>";
        pages.push_back(LoadEwsXml(FindItems(AEwsUrl, ADistinguishedFolderId, view, "Default", properties)));
        pugi::xml_node document = *pages.back();
        size_t children = 0;
        std::vector<pugi::xml_node> items = CollectEwsMailItems(document, &children);
        listed.insert(listed.end(), items.begin(), items.end());
        pugi::xml_node root = FindXmlElement(document, "RootFolder");
        if (!root)
            throw Core::EInvalidOperation("Exchange lieferte keine lesbare Nachrichtenliste.");
        AServerWindow.IncludesLastItemInRange = ParseEwsBool(EwsAttributeText(root, "IncludesLastItemInRange"));
        int32_t next = 0;
        // If the server names no next offset, it is computed from the items read: offset 250 with
        // 40 items gives 290.
        if (!ParseEwsInt32(EwsAttributeText(root, "IndexedPagingOffset"), next))
            next = offset + static_cast<int32_t>(items.size());
        ANextOffset = next;
        // One page is enough unless the caller wants all pages of a date window. ANextOffset is
        // already set at this point, so a caller reading page by page can continue there.
        if (!AAllPages || !windowed || AServerWindow.IncludesLastItemInRange)
            break;
        // An empty page or an offset that does not grow would repeat the request endlessly.
        // Throwing also keeps a partly read window from being taken for the complete one.
        if (children == 0 || next <= offset)
            throw Core::EInvalidOperation("Exchange konnte den eingestellten Nachrichtenzeitraum nicht vollständig paginieren.");
        offset = next;
        WorkerYieldPoint();
    }

    std::vector<TEwsMailItem> result;
    std::vector<std::string> toFetch;
    size_t counter = 0;
    for (pugi::xml_node item : listed) {
        if (++counter % 16 == 0)
            WorkerYieldPoint();
        std::string id = EwsAttributeText(XmlChildElement(item, "ItemId"), "Id");
        if (id.empty())
            continue;
        // Records each listed id before any full read, so the window also contains ids whose
        // message could not be read and is absent from the result.
        AServerWindow.ServerIds.push_back(id);
        Core::TDateTime received = ParseEwsDateTime(EwsOwnChildText(item, "DateTimeReceived"));
        // Only times after the epoch count; otherwise one entry without a usable date would become
        // the oldest and distort the window.
        if (received.MillisecondsSinceEpoch() > 0
            && (AServerWindow.OldestReceivedUtc.IsNone() || received < AServerWindow.OldestReceivedUtc))
            AServerWindow.OldestReceivedUtc = received;
        Core::TEntityId localId = Core::StableEntityId("exchange-message:" + AAccountId, id);
        Domain::TMailMessage stored;
        // A cached copy is used only if its subject and body show no misdecoded characters. A
        // damaged copy is read again in full, which gives the repair further down a chance. The
        // lookup has to come before the text tests, because it fills stored.
        if (ACachedMessageLookup && ACachedMessageLookup(localId, stored) && !Domain::LooksMisdecoded(stored.Subject)
            && Domain::CountMisdecodedCharacters(stored.BodyText) == 0) {
            // Combines the stored message with the node just listed. The listing requests flag,
            // categories and reminder for this reason, as they can change while the text stays the
            // same.
            result.push_back(RebuildEwsMailItem(item, stored, AAccountId, AFolderId));
            continue;
        }
        toFetch.push_back(id);
    }

    // Full reads in batches of ten; a failing batch is read again id by id, and an id
    // that fails alone is left out.
    std::vector<std::string> answers;
    // 23 ids give batches of 10, 10 and 3; std::min keeps the last batch within the list.
    for (size_t start = 0; start < toFetch.size(); start += 10) {
        std::vector<std::string> batch(toFetch.begin() + static_cast<std::ptrdiff_t>(start),
            toFetch.begin() + static_cast<std::ptrdiff_t>(std::min(start + 10, toFetch.size())));
        try {
            FetchItemBatch(AEwsUrl, batch, ADistinguishedFolderId + " Nachrichten lesen", answers);
        } catch (const std::exception&) {
            for (const std::string& id : batch) {
                try {
                    FetchItemBatch(AEwsUrl, {id}, ADistinguishedFolderId + " Nachricht lesen", answers);
                } catch (const std::exception&) {
                }
            }
        }
    }
    for (const std::string& answer : answers) {
        TEwsXmlDocument doc = LoadEwsXml(answer);
        for (pugi::xml_node element : CollectEwsMailItems(*doc)) {
            TEwsMailItem item = ReadEwsMailItem(element, AAccountId, AFolderId, ADistinguishedFolderId);
            if (item.Message.ServerId.empty())
                continue;
            Domain::TMailMessage& m = item.Message;
            // A damaged text triggers a second request for the original message. That repair is
            // optional: if it throws or finds nothing, the item stays as first read.
            if (Domain::LooksMisdecoded(m.Subject) || Domain::CountMisdecodedCharacters(m.BodyText) > 0) {
                std::string subject, html, plain;
                bool read = false;
                try {
                    read = TryReadOriginalMessageText(AEwsUrl, m.ServerId, subject, html, plain);
                } catch (const std::exception&) {
                    read = false;
                }
                if (read) {
                    if (!subject.empty() && QuestionMarkCount(subject) < QuestionMarkCount(m.Subject))
                        m.Subject = Domain::RepairMisdecodedText(subject);
                    std::string fromHtml = Core::Trim(html).empty() ? std::string() : Domain::HtmlToPlainText(html);
                    // The plain text is preferred. The text derived from HTML takes its place when
                    // the plain text is blank, or when it is not blank itself and has fewer
                    // misdecoded characters: 1 against 3 selects the HTML, 2 against 2 keeps the
                    // plain text.
                    std::string candidate = (Core::Trim(plain).empty()
                                                || (!Core::Trim(fromHtml).empty()
                                                    && Domain::CountMisdecodedCharacters(fromHtml) < Domain::CountMisdecodedCharacters(plain)))
                        ? fromHtml
                        : plain;
                    // The body is replaced only by a strictly better text. The HTML part changes
                    // under the same condition, so it is not swapped while the old text is kept.
                    if (!Core::Trim(candidate).empty() && Domain::CountMisdecodedCharacters(candidate) < Domain::CountMisdecodedCharacters(m.BodyText)) {
                        if (!Core::Trim(html).empty()) {
                            m.BodyKind = Domain::mbkHtml;
                            m.BodyHtml = Domain::RepairMisdecodedText(html);
                        }
                        m.BodyText = Domain::RepairMisdecodedText(candidate);
                    }
                }
            }
            // Fetches the contents of all attachments of a message in one request. No catch
            // surrounds it, so a failure here ends the whole read, unlike a failed item batch.
            if (!item.Attachments.empty()) {
                std::string ids;
                for (const TEwsAttachmentData& attachment : item.Attachments)
                    ids += "<t:AttachmentId Id=\"" + XmlEscape(attachment.ServerId) + "\" />";
                std::string attachments = PostSoapRequest(AEwsUrl,
                    WrapSoapEnvelope("<m:GetAttachment><m:AttachmentShape><t:IncludeMimeContent>false</t:IncludeMimeContent></m:AttachmentShape>"
                                     "<m:AttachmentIds>"
                        + ids + "</m:AttachmentIds></m:GetAttachment>"));
                CheckEwsResponse(attachments, "Anlagen lesen");
                TEwsXmlDocument attachmentDoc = LoadEwsXml(attachments);
                for (pugi::xml_node file : FindXmlElements(*attachmentDoc, "FileAttachment")) {
                    std::string id = EwsAttributeText(XmlChildElement(file, "AttachmentId"), "Id");
                    std::string content = EwsOwnChildText(file, "Content");
                    // Contents are assigned by attachment id, so the order of the answer does not
                    // matter. An attachment that is not returned as FileAttachment, or has no
                    // content, keeps its entry with Content unchanged.
                    for (TEwsAttachmentData& attachment : item.Attachments) {
                        if (attachment.ServerId == id && !content.empty())
                            attachment.Content = DecodeEwsBase64(content);
                    }
                }
            }
            result.push_back(std::move(item));
        }
    }
    return result;
}

// For callers that need only the messages; the window is filled and discarded.
std::vector<TEwsMailItem> TExchangeEwsClient::GetMessages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId, const std::string& ADistinguishedFolderId, int32_t AMaximum, const TEwsCachedMessageLookup& ACachedMessageLookup)
{
    TEwsMessageWindow window;
    return GetMessages(AEwsUrl, AAccountId, AFolderId, ADistinguishedFolderId, AMaximum, ACachedMessageLookup, window);
}

std::vector<TEwsMailItem> TExchangeEwsClient::GetMessages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId, const std::string& ADistinguishedFolderId, int32_t AMaximum, const TEwsCachedMessageLookup& ACachedMessageLookup,
    TEwsMessageWindow& AServerWindow)
{
    // The empty start date means no date window, so exactly one page is read although true is
    // passed for all pages. AMaximum acts as the page size and is therefore capped at 250.
    int32_t next = 0;
    return ReadMessagePages(
        AEwsUrl, AAccountId, AFolderId, ADistinguishedFolderId, AMaximum, {}, 0, true, ACachedMessageLookup, AServerWindow, next);
}

std::vector<TEwsMailItem> TExchangeEwsClient::GetMessages(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId, const std::string& ADistinguishedFolderId, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc,
    const TEwsCachedMessageLookup& ACachedMessageLookup, TEwsMessageWindow& AServerWindow)
{
    // Here the start date decides: with one, all pages back to that date are read and APageSize
    // only sets the size of each request; without one, a single page is read. The next offset is
    // not needed and is dropped.
    int32_t next = 0;
    return ReadMessagePages(AEwsUrl, AAccountId, AFolderId, ADistinguishedFolderId, APageSize, AMinimumReceivedUtc, 0, true,
        ACachedMessageLookup, AServerWindow, next);
}

// Reads one page per call. The caller passes the returned ANextOffset as AOffset of the next call
// and finds out from AServerWindow.IncludesLastItemInRange when to stop.
std::vector<TEwsMailItem> TExchangeEwsClient::GetMessagesPage(const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId, const std::string& ADistinguishedFolderId, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc,
    int32_t AOffset, const TEwsCachedMessageLookup& ACachedMessageLookup, TEwsMessageWindow& AServerWindow, int32_t& ANextOffset)
{
    return ReadMessagePages(AEwsUrl, AAccountId, AFolderId, ADistinguishedFolderId, APageSize, AMinimumReceivedUtc, AOffset, false,
        ACachedMessageLookup, AServerWindow, ANextOffset);
}

// Asks the server which of the ids still exist and returns the ids found, as the server reports
// them. With an expected folder given, a message that now lies in another folder does not count as
// existing. Blank ids are skipped.
std::vector<std::string> TExchangeEwsClient::GetExistingMessageServerIds(
    const std::string& AEwsUrl, const std::vector<std::string>& AServerIds, const std::string& AExpectedFolderServerId)
{
    std::vector<std::string> existing;
    std::string_view expected = Core::Trim(AExpectedFolderServerId);
    for (size_t start = 0; start < AServerIds.size(); start += 100) {
        std::vector<std::string> batch;
        // Takes up to 100 ids per request, so 250 ids lead to 100, 100 and 50. Blank ids are left
        // out without being replaced, so a batch can be smaller.
        for (size_t i = start; i < std::min(start + 100, AServerIds.size()); ++i) {
            if (!Core::Trim(AServerIds[i]).empty())
                batch.push_back(AServerIds[i]);
        }
        if (batch.empty())
            continue;
        std::string answer = PostSoapRequest(AEwsUrl,
            WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
                             "<t:FieldURI FieldURI=\"item:ParentFolderId\" /></t:AdditionalProperties></m:ItemShape><m:ItemIds>"
                + ItemIdsXml(batch) + "</m:ItemIds></m:GetItem>"));
        // The codes are evaluated per message instead of through CheckEwsResponse, because an id
        // that is no longer found is an expected answer here and must not end the check of the
        // others.
        TEwsXmlDocument doc = LoadEwsXml(answer);
        std::vector<pugi::xml_node> messages = FindXmlElements(*doc, "GetItemResponseMessage");
        // An answer without any response message says nothing about the ids. Returning an empty
        // list would make every message look deleted.
        if (messages.empty())
            throw Core::EInvalidOperation("Exchange lieferte keine Antwort auf die Nachrichtenprüfung.");
        for (pugi::xml_node message : messages) {
            std::string code = EwsChildText(message, "ResponseCode");
            if (Core::AsciiEqualsIgnoreCase(code, "NoError")) {
                std::vector<pugi::xml_node> items = CollectEwsMailItems(message);
                if (items.empty())
                    continue;
                std::string id = EwsAttributeText(XmlChildElement(items.front(), "ItemId"), "Id");
                std::string parent = EwsAttributeText(XmlChildElement(items.front(), "ParentFolderId"), "Id");
                // The folder is compared only if both sides are known. When the server names no
                // parent, the message counts as existing, so missing information does not make it
                // look removed.
                if (!id.empty() && (expected.empty() || parent.empty() || parent == expected))
                    existing.push_back(id);
            } else if (!Core::AsciiEqualsIgnoreCase(code, "ErrorItemNotFound") && !Core::AsciiEqualsIgnoreCase(code, "ErrorInvalidIdMalformed")
                && !Core::AsciiEqualsIgnoreCase(code, "ErrorInvalidIdEmpty")
                && !Core::AsciiEqualsIgnoreCase(code, "ErrorInvalidIdNotAnItemAttachmentId")) {
                // The codes excluded above mean that the id no longer leads to a message, and the
                // id is simply left out. Any other error leaves the question open, so the call
                // fails instead of reporting the message as gone.
                throw Core::EInvalidOperation(Core::FormatMessage("Exchange-Nachrichtenprüfung fehlgeschlagen (%s).", {code}));
            }
        }
        WorkerYieldPoint();
    }
    return existing;
}

// Reads the current version key of one item. An empty key is turned into an exception, so a caller
// that gets a value back can use it without testing it.
std::string TExchangeEwsClient::GetCurrentChangeKey(const std::string& AEwsUrl, const std::string& AItemId)
{
    std::string answer = ExecuteXml(AEwsUrl, WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape></m:ItemShape><m:ItemIds>"
                                                              "<t:ItemId Id=\""
            + XmlEscape(AItemId) + "\" /></m:ItemIds></m:GetItem>"));
    CheckEwsResponse(answer, "Nachrichtenversion lesen");
    TEwsXmlDocument doc = LoadEwsXml(answer);
    std::string changeKey = EwsAttributeText(FindXmlElement(*doc, "ItemId"), "ChangeKey");
    if (changeKey.empty())
        throw Core::EInvalidOperation("Exchange lieferte keinen ChangeKey für die Nachricht.");
    return changeKey;
}

// Reads a message a second time from its MIME source and its stored HTML property, for cases where
// the normal read gave damaged text. The three outputs are cleared first; false means that no
// original text was found, while errors of the request leave as exceptions.
bool TExchangeEwsClient::TryReadOriginalMessageText(
    const std::string& AEwsUrl, const std::string& AItemId, std::string& ASubject, std::string& AHtml, std::string& APlain)
{
    ASubject.clear();
    AHtml.clear();
    APlain.clear();
    if (Core::Trim(AItemId).empty())
        return false;
    std::string answer = PostSoapRequest(AEwsUrl,
        WrapSoapEnvelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:IncludeMimeContent>true</t:IncludeMimeContent>"
                         "<t:AdditionalProperties><t:ExtendedFieldURI PropertyTag=\"0x1013\" PropertyType=\"Binary\" />"
                         "<t:ExtendedFieldURI PropertyTag=\"0x3FDE\" PropertyType=\"Integer\" /></t:AdditionalProperties></m:ItemShape>"
                         "<m:ItemIds><t:ItemId Id=\""
            + XmlEscape(AItemId) + "\" /></m:ItemIds></m:GetItem>"));
    CheckEwsResponse(answer, "Originalnachricht lesen");
    TEwsXmlDocument doc = LoadEwsXml(answer);
    std::string propertyHtml;
    std::string htmlBytes = DecodeEwsBase64(EwsExtendedPropertyByTag(*doc, "0x1013"));
    if (!htmlBytes.empty()) {
        // 65001 is the code page number of UTF-8 and serves as the default when the message names
        // none.
        int32_t codePage = 65001;
        if (!ParseEwsInt32(EwsExtendedPropertyByTag(*doc, "0x3FDE"), codePage))
            codePage = 65001;
        propertyHtml = DecodeCodePageText(htmlBytes, codePage);
    }
    std::string mime = DecodeEwsBase64(EwsChildText(*doc, "MimeContent"));
    // The MIME content is required: without it the method returns false with empty outputs, even
    // if the HTML property could be decoded.
    if (mime.empty())
        return false;
    ReadOriginalMimeText(mime, ASubject, AHtml, APlain);
    // The property HTML replaces the MIME texts if those gave no plain text, or if it yields text
    // with fewer misdecoded characters. Both outputs are set together, so HTML and plain text come
    // from the same source. The subject still comes from the MIME content.
    if (!Core::Trim(propertyHtml).empty()) {
        std::string fromHtml = Domain::HtmlToPlainText(propertyHtml);
        if (Core::Trim(APlain).empty()
            || (!fromHtml.empty() && Domain::CountMisdecodedCharacters(fromHtml) < Domain::CountMisdecodedCharacters(APlain))) {
            AHtml = propertyHtml;
            APlain = fromHtml;
        }
    }
    // One non-empty part is enough for success, so the caller has to test each output before using
    // it, as ReadMessagePages does.
    return !ASubject.empty() || !AHtml.empty() || !APlain.empty();
}

}
