/*
 * Turns mail items of Exchange answers into mail messages with categories and file attachments,
 * and supplies the decoders for their raw content. A full read builds the message from the element
 * alone, while a rebuild lays the listed fields over a stored message. Where text may have been
 * damaged, the code compares two readings: the item's subject against the transport headers, and
 * MIME bytes as they are against a Windows-1252 reading. The functions keep no state between
 * calls.
 */
#include "Infrastructure/Ews/EwsMailItemReader.h"

#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Mime/GMimeSupport.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <gmime/gmime.h>
#include <openssl/evp.h>
#include <unicode/ucnv.h>

#include <charconv>
#include <unordered_set>

namespace Velmora::Infrastructure {

using Core::Trim;

// Decides what counts as mail for the whole reader; element kinds not listed here, such as
// CalendarItem, are passed over.
bool IsEwsMailItemElement(pugi::xml_node ANode)
{
    for (const char* kind : {"Message", "PostItem", "MeetingMessage", "MeetingRequest", "MeetingResponse", "MeetingCancellation"}) {
        if (HasXmlLocalName(ANode, kind))
            return true;
    }
    return false;
}

// AChildren, if given, receives the number of all element children of the Items lists, mail or
// not. It can therefore exceed the size of the result, which tells a caller how many entries the
// answer really held.
std::vector<pugi::xml_node> CollectEwsMailItems(pugi::xml_node ARoot, size_t* AChildren)
{
    std::vector<pugi::xml_node> items;
    size_t children = 0;
    // Items lists inside a mail item (an attached item, or markup of a hostile answer)
    // are part of that item, not entries of the answer.
    WalkXmlTree(ARoot, [&](pugi::xml_node node) {
        // The document node has to be let through, since ARoot may be the document itself and
        // skipping it would end the walk at once.
        if (node.type() != pugi::node_element && node.type() != pugi::node_document)
            return xwsSkipChildren;
        if (IsEwsMailItemElement(node))
            return xwsSkipChildren;
        if (!HasXmlLocalName(node, "Items"))
            return xwsEnter;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            ++children;
            if (IsEwsMailItemElement(child))
                items.push_back(child);
        }
        // The walk goes on into the list just read: its mail items are skipped when reached, and
        // the other children are searched for further Items lists.
        return xwsEnter;
    });
    if (AChildren)
        *AChildren = children;
    return items;
}

int QuestionMarkCount(std::string_view AText)
{
    int count = 0;
    size_t offset = 0;
    char32_t c = 0;
    while (Core::NextCodePoint(AText, offset, c)) {
        if (c == U'?' || c == Core::ReplacementCharacter)
            ++count;
    }
    return count;
}

// Unfolds the header block first and searches it afterwards, so a value spread over several lines
// is decoded as a whole. The first header of that name with a non-empty value wins.
std::string TransportHeaderValue(std::string_view AHeaders, std::string_view AName)
{
    std::vector<std::string> headers;
    size_t pos = 0;
    while (pos <= AHeaders.size()) {
        // CR LF counts as one line break, a lone CR or LF as one too. Taking CR LF as two would
        // produce an empty line and end the header block after its first line.
        size_t end = AHeaders.find_first_of("\r\n", pos);
        std::string_view line = AHeaders.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = AHeaders.size() + 1;
        else
            pos = end + ((AHeaders[end] == '\r' && end + 1 < AHeaders.size() && AHeaders[end + 1] == '\n') ? 2 : 1);
        // The first empty line ends the headers, so text after it that looks like a header is not
        // found.
        if (line.empty())
            break;
        // A line that starts with a blank continues the previous header: "Subject: A" followed by
        // a tab and "B" becomes "Subject: A B". At the very start there is nothing to continue, so
        // such a line stands alone.
        if ((line[0] == ' ' || line[0] == '\t') && !headers.empty())
            headers.back() += " " + std::string(Trim(line));
        else
            headers.emplace_back(line);
    }
    for (const std::string& header : headers) {
        size_t colon = header.find(':');
        if (colon == std::string::npos || !Core::AsciiEqualsIgnoreCase(Trim(std::string_view(header).substr(0, colon)), AName))
            continue;
        std::string_view value = Trim(std::string_view(header).substr(colon + 1));
        if (value.empty())
            continue;
        EnsureGMimeInitialized();
        std::string raw(value);
        TGMimeParserOptions options = EncodedWordReadingFor(raw);
        // GMime returns a newly allocated string, which is copied into text before g_free; the raw
        // value stands in if it returns null.
        char* decoded = g_mime_utils_header_decode_text(options.get(), raw.c_str());
        std::string text = decoded ? decoded : raw;
        g_free(decoded);
        return std::string(Trim(text));
    }
    return {};
}

// Duplicates are dropped without regard to ASCII letter case, and the first spelling stays:
// "Work", "work" gives "Work". Names that differ in the case of an umlaut remain separate.
std::vector<std::string> ReadEwsCategories(pugi::xml_node AItem)
{
    std::vector<std::string> categories;
    std::unordered_set<std::string> seen;
    for (pugi::xml_node entry : XmlChildElements(XmlChildElement(AItem, "Categories"), "String")) {
        std::string name = EwsElementText(entry);
        if (!name.empty() && seen.insert(Core::AsciiLowerCase(name)).second)
            categories.push_back(std::move(name));
    }
    return categories;
}

namespace {

std::string AddressList(pugi::xml_node AItem, std::string_view AListName)
{
    std::string joined;
    for (pugi::xml_node mailbox : XmlChildElements(XmlChildElement(AItem, AListName), "Mailbox")) {
        std::string address = EwsOwnChildText(mailbox, "EmailAddress");
        if (address.empty())
            continue;
        if (!joined.empty())
            joined += "; ";
        joined += address;
    }
    return joined;
}

std::string OwnItemId(pugi::xml_node AItem) { return EwsAttributeText(XmlChildElement(AItem, "ItemId"), "Id"); }

// The whole trimmed text must be a number that fits: "12 KB" and an overflowing value both give 0,
// not a partial result.
int64_t Int64OrZero(std::string_view AText)
{
    std::string_view text = Trim(AText);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Content ids arrive as "<image1@host>" and are kept as "image1@host". Brackets inside the text
// stay, and a text made of brackets alone becomes empty.
std::string StripAngleBrackets(std::string AText)
{
    size_t start = AText.find_first_not_of("<>");
    if (start == std::string::npos)
        return {};
    size_t end = AText.find_last_not_of("<>");
    return AText.substr(start, end - start + 1);
}

}

// Needs an item with its fields fully listed: what the element lacks ends up empty or at its
// default. RebuildEwsMailItem is the counterpart for an item whose message is already stored.
TEwsMailItem ReadEwsMailItem(
    pugi::xml_node AItem, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, std::string_view ADistinguishedFolderId)
{
    TEwsMailItem item;
    Domain::TMailMessage& m = item.Message;
    std::string itemId = OwnItemId(AItem);
    // The id is derived from the account and the server's item id, not drawn at random; the
    // account in the prefix keeps equal item ids of two accounts apart.
    m.Id = Core::StableEntityId("exchange-message:" + AAccountId, itemId);
    m.AccountId = AAccountId;
    m.FolderId = AFolderId;
    m.ServerId = itemId;
    if (HasXmlLocalName(AItem, "MeetingRequest"))
        m.MeetingKind = Domain::mmkRequest;
    else if (HasXmlLocalName(AItem, "MeetingResponse"))
        m.MeetingKind = Domain::mmkResponse;
    else if (HasXmlLocalName(AItem, "MeetingCancellation"))
        m.MeetingKind = Domain::mmkCancellation;
    m.InternetMessageId = EwsOwnChildText(AItem, "InternetMessageId");
    // The key falls back from the conversation id to the Internet message id and then to the item
    // id. A message with neither of the first two thus forms a conversation of its own instead of
    // sharing an empty key with others.
    std::string conversationKey = EwsAttributeText(XmlChildElement(AItem, "ConversationId"), "Id");
    if (conversationKey.empty())
        conversationKey = m.InternetMessageId;
    if (conversationKey.empty())
        conversationKey = itemId;
    m.ConversationId = Core::StableEntityId("exchange-conversation:" + AAccountId, conversationKey);
    // Sender stands in only when From is absent altogether; a From without a mailbox leaves name
    // and address empty.
    pugi::xml_node from = XmlChildElement(AItem, "From");
    if (!from)
        from = XmlChildElement(AItem, "Sender");
    if (pugi::xml_node mailbox = XmlChildElement(from, "Mailbox")) {
        m.FromName = EwsOwnChildText(mailbox, "Name");
        m.FromAddress = EwsOwnChildText(mailbox, "EmailAddress");
    }
    m.ToAddresses = AddressList(AItem, "ToRecipients");
    m.CcAddresses = AddressList(AItem, "CcRecipients");
    m.BccAddresses = AddressList(AItem, "BccRecipients");

    // The subject of the transport headers wins where the item's subject lost characters.
    std::string subject = EwsOwnChildText(AItem, "Subject");
    // Requested as 0x007D; Exchange answers with the tag written without leading zeros.
    std::string headers = EwsOwnExtendedPropertyByTag(AItem, "0x007D");
    if (headers.empty())
        headers = EwsOwnExtendedPropertyByTag(AItem, "0x7D");
    std::string headerSubject = TransportHeaderValue(headers, "Subject");
    if (!headerSubject.empty() && (subject.empty() || QuestionMarkCount(headerSubject) < QuestionMarkCount(subject)))
        subject = headerSubject;
    m.Subject = Domain::RepairMisdecodedText(subject);

    pugi::xml_node body = XmlChildElement(AItem, "Body");
    std::string bodyText = body ? EwsElementText(body) : std::string();
    // A missing body has no BodyType either, so it ends in the plain text branch with an empty
    // text.
    if (Core::AsciiEqualsIgnoreCase(EwsAttributeText(body, "BodyType"), "HTML")) {
        m.BodyKind = Domain::mbkHtml;
        m.BodyHtml = Domain::RepairMisdecodedText(bodyText);
        // The plain text comes from the HTML as received and is repaired afterwards by itself, so
        // both forms are filled for an HTML mail.
        m.BodyText = Domain::RepairMisdecodedText(Domain::HtmlToPlainText(bodyText));
    } else {
        m.BodyKind = Domain::mbkPlainText;
        m.BodyText = Domain::RepairMisdecodedText(bodyText);
    }
    m.Preview = Domain::MakePreviewText(m.BodyText, 240);
    // The server's preview serves when the body gives none, for example because the answer carried
    // no body.
    if (m.Preview.empty())
        m.Preview = Domain::MakePreviewText(Domain::RepairMisdecodedText(EwsOwnChildText(AItem, "Preview")), 240);
    m.ReceivedUtc = ParseEwsDateTime(EwsOwnChildText(AItem, "DateTimeReceived"));
    m.SentUtc = ParseEwsDateTime(EwsOwnChildText(AItem, "DateTimeSent"));
    m.IsRead = ParseEwsBool(EwsOwnChildText(AItem, "IsRead"));
    // The comparison is exact, so "NotFlagged" and "Complete" both count as not flagged.
    m.IsFlagged = EwsOwnChildText(XmlChildElement(AItem, "Flag"), "FlagStatus") == "Flagged";
    m.HasReminder = ParseEwsBool(EwsOwnChildText(AItem, "ReminderIsSet"));
    m.Priority = ParseEwsImportance(EwsOwnChildText(AItem, "Importance"));
    // The send state follows from the folder, not from the item; in other folders it keeps its
    // default.
    if (Core::AsciiEqualsIgnoreCase(ADistinguishedFolderId, "drafts"))
        m.SendState = Domain::mssDraft;
    else if (Core::AsciiEqualsIgnoreCase(ADistinguishedFolderId, "sentitems"))
        m.SendState = Domain::mssSent;
    item.Categories = ReadEwsCategories(AItem);

    for (pugi::xml_node file : XmlChildElements(XmlChildElement(AItem, "Attachments"), "FileAttachment")) {
        TEwsAttachmentData data;
        data.ServerId = EwsAttributeText(XmlChildElement(file, "AttachmentId"), "Id");
        // Exchange fetches attachment content by this id, and the local id is derived from it, so
        // an entry without one is left out.
        if (data.ServerId.empty())
            continue;
        Domain::TMailAttachment& a = data.Attachment;
        a.Id = Core::StableEntityId("exchange-attachment:" + AAccountId, data.ServerId);
        a.MessageId = m.Id;
        a.FileName = EwsOwnChildText(file, "Name");
        a.ContentType = EwsOwnChildText(file, "ContentType");
        a.ContentId = StripAngleBrackets(EwsOwnChildText(file, "ContentId"));
        a.SizeBytes = Int64OrZero(EwsOwnChildText(file, "Size"));
        a.IsInline = ParseEwsBool(EwsOwnChildText(file, "IsInline"));
        item.Attachments.push_back(std::move(data));
    }
    // Only file attachments count; attached items are not read.
    m.HasAttachments = !item.Attachments.empty();
    return item;
}

// Starts from a copy of the stored message, so its id, body and other fields the listing does not
// touch survive. Most listed fields replace the stored ones only when they are non-empty, because
// an absent field means "not reported", not "false" or "no date". The flag and the categories are
// taken from the element in any case. No attachments are read here.
TEwsMailItem RebuildEwsMailItem(pugi::xml_node AItem, const Domain::TMailMessage& AStored, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId)
{
    TEwsMailItem item;
    Domain::TMailMessage& m = item.Message;
    m = AStored;
    m.AccountId = AAccountId;
    m.FolderId = AFolderId;
    m.ServerId = OwnItemId(AItem);
    std::string subject = EwsOwnChildText(AItem, "Subject");
    if (!subject.empty())
        m.Subject = Domain::RepairMisdecodedText(subject);
    std::string listedPreview = EwsOwnChildText(AItem, "Preview");
    // A stored body makes the better preview; the listed one is used only while the body is still
    // blank, and without either the stored preview stays.
    if (!Trim(AStored.BodyText).empty())
        m.Preview = Domain::MakePreviewText(AStored.BodyText, 240);
    else if (!listedPreview.empty())
        m.Preview = Domain::MakePreviewText(Domain::RepairMisdecodedText(listedPreview), 240);
    if (std::string t = EwsOwnChildText(AItem, "IsRead"); !t.empty())
        m.IsRead = ParseEwsBool(t);
    if (std::string t = EwsOwnChildText(AItem, "ReminderIsSet"); !t.empty())
        m.HasReminder = ParseEwsBool(t);
    // The server's own statement is used here, since there is no attachment list to count as in
    // ReadEwsMailItem.
    if (std::string t = EwsOwnChildText(AItem, "HasAttachments"); !t.empty())
        m.HasAttachments = ParseEwsBool(t);
    if (std::string t = EwsOwnChildText(AItem, "Importance"); !t.empty())
        m.Priority = ParseEwsImportance(t);
    if (std::string t = EwsOwnChildText(AItem, "DateTimeReceived"); !t.empty())
        m.ReceivedUtc = ParseEwsDateTime(t);
    if (std::string t = EwsOwnChildText(AItem, "DateTimeSent"); !t.empty())
        m.SentUtc = ParseEwsDateTime(t);
    m.IsFlagged = EwsOwnChildText(XmlChildElement(AItem, "Flag"), "FlagStatus") == "Flagged";
    item.Categories = ReadEwsCategories(AItem);
    return item;
}

// Line breaks and spaces are removed first, because the length test needs the bare characters.
// Empty input, a length that is no multiple of 4 and characters the decoder refuses all give an
// empty string, so a caller cannot tell these cases apart.
std::string DecodeEwsBase64(std::string_view AText)
{
    std::string clean;
    clean.reserve(AText.size());
    for (char c : AText) {
        if (c != '\r' && c != '\n' && c != ' ')
            clean += c;
    }
    if (clean.empty() || clean.size() % 4 != 0)
        return {};
    std::string bytes(clean.size() / 4 * 3, '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), reinterpret_cast<const unsigned char*>(clean.data()),
        static_cast<int>(clean.size()));
    if (written < 0)
        return {};
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" reports 3 bytes, of which 2 are
    // padding, leaving the single byte "A". Without the cut, decoded files would gain trailing
    // zeros.
    size_t padding = clean.ends_with("==") ? 2 : clean.ends_with("=") ? 1 : 0;
    bytes.resize(static_cast<size_t>(written) - padding);
    return bytes;
}

std::string EncodeBase64(std::string_view ABytes)
{
    // Four characters per started group of three bytes, plus one for the terminating zero that
    // EVP_EncodeBlock writes. One byte needs 5 places and reports 4 written, so the resize below
    // drops the zero.
    std::string text((ABytes.size() + 2) / 3 * 4 + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(ABytes.data()),
        static_cast<int>(ABytes.size()));
    text.resize(static_cast<size_t>(written));
    return text;
}

// Converts bytes of a Windows code page to UTF-8. 1200 and 1201 are UTF-16 in little and big
// endian order, 65001 is UTF-8, and the rest goes through ICU. A page ICU does not know, or a
// failed conversion, falls back to reading the bytes as UTF-8.
std::string DecodeCodePageText(std::string_view ABytes, int32_t ACodePage)
{
    std::string text;
    if (ACodePage == 1200 || ACodePage == 1201) {
        std::u16string units;
        // The bytes 41 00 give U+0041 under 1200 and U+4100 under 1201. An odd last byte forms no
        // unit and is dropped.
        for (size_t i = 0; i + 1 < ABytes.size(); i += 2) {
            auto lo = static_cast<unsigned char>(ABytes[i]), hi = static_cast<unsigned char>(ABytes[i + 1]);
            units += static_cast<char16_t>(ACodePage == 1200 ? (hi << 8 | lo) : (lo << 8 | hi));
        }
        text = Core::Utf16ToUtf8(units);
    } else if (ACodePage == 65001) {
        text = RepairUtf8SurrogatePairs(ABytes);
    } else {
        // ICU knows the Windows code pages as "windows-N" or "cpN".
        std::string name;
        for (std::string candidate : {"windows-" + std::to_string(ACodePage), "cp" + std::to_string(ACodePage)}) {
            UErrorCode status = U_ZERO_ERROR;
            // The converter is opened only to learn whether ICU knows the name and is closed at
            // once; ucnv_convert below opens its own by name.
            if (UConverter* converter = ucnv_open(candidate.c_str(), &status); converter && U_SUCCESS(status)) {
                ucnv_close(converter);
                name = candidate;
                break;
            }
        }
        if (name.empty())
            return RepairUtf8SurrogatePairs(ABytes);
        // Ten input bytes get 44 bytes of room. Should that not suffice, ICU reports an overflow,
        // which U_FAILURE catches, so no truncated text is returned.
        std::string out(ABytes.size() * 4 + 4, '\0');
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), ABytes.data(),
            static_cast<int32_t>(ABytes.size()), &status);
        if (U_FAILURE(status))
            return RepairUtf8SurrogatePairs(ABytes);
        out.resize(static_cast<size_t>(length));
        text = std::move(out);
    }
    // A byte order mark in the source, also one from UTF-16, appears here as these three bytes and
    // would otherwise stay as an invisible first character.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return text;
}

namespace {

// Keeps the longest HTML part and the longest plain part that are not attachments; of equally long
// ones the first stays. When parsing fails the outputs are left untouched, so callers pass empty
// strings.
void ReadMimeReading(std::string_view ABytes, std::string& ASubject, std::string& AHtml, std::string& APlain)
{
    TImapParsedMessage parsed;
    if (!ParseImapMessage(ABytes, parsed))
        return;
    ASubject = Core::TrimCopy(parsed.Subject);
    for (const TImapMimePart& part : parsed.Parts) {
        if (part.IsAttachment)
            continue;
        if (Core::AsciiStartsWithIgnoreCase(part.ContentType, "text/html") && part.Content.size() > AHtml.size())
            AHtml = part.Content;
        else if (Core::AsciiStartsWithIgnoreCase(part.ContentType, "text/plain") && part.Content.size() > APlain.size())
            APlain = part.Content;
    }
}

}

// Reads the message twice, as it is and as Windows-1252, and picks the better reading separately
// for subject, HTML and plain text, so the results may come from different readings. The outputs
// are overwritten even when the function returns false, which means that all three are empty.
bool ReadOriginalMimeText(std::string_view AMimeBytes, std::string& ASubject, std::string& AHtml, std::string& APlain)
{
    std::string subject1, html1, plain1, subject2, html2, plain2;
    ReadMimeReading(AMimeBytes, subject1, html1, plain1);
    std::string rewritten;
    // Without a rewritten form the second set stays empty, and the choice is between the first
    // reading and nothing.
    if (ReparseAsWindows1252(AMimeBytes, rewritten))
        ReadMimeReading(rewritten, subject2, html2, plain2);
    ASubject = PreferBetterDecodedText(subject1, subject2);
    AHtml = PreferBetterDecodedText(html1, html2);
    APlain = PreferBetterDecodedText(plain1, plain2);
    return !ASubject.empty() || !AHtml.empty() || !APlain.empty();
}

}
