/*
 * Turns an account, a message and its attachments into a GMime message, plus the sender and
 * recipient addresses for the mail envelope. BuildMimeMessage sets the headers first, makes a part
 * of each file next, and last nests bodies and files into one tree. Bcc addresses reach the
 * envelope lists alone, so a sender needs EnvelopeRecipients besides ToBytes. GObject references
 * sit in owners or are given up once a container has taken its own, so a build refused half-way
 * releases its message and parts.
 */
#include "Infrastructure/Mime/MimeBuilder.h"

#include "Core/Exceptions.h"
#include "Core/Guid.h"
#include "Core/Utf8.h"
#include "Infrastructure/Mime/AttachmentFileReader.h"
#include "Infrastructure/Mime/GMimeSupport.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <tuple>

namespace Velmora::Infrastructure {

namespace {

// Gives up one reference instead of destroying the object: a list or message that has taken its
// own reference keeps the object alive after the pointer is gone.
template <typename T>
struct TGObjectDeleter {
    void operator()(T* AObject) const
    {
        if (AObject)
            g_object_unref(AObject);
    }
};
template <typename T>
using TGObject = std::unique_ptr<T, TGObjectDeleter<T>>;

// A CR or LF inside a header value could end the field and begin another one, so such a value
// raises EArgumentException and is not silently repaired. AField only names the field in the error
// text.
void RefuseLineBreaks(const std::string& AValue, const std::string& AField)
{
    if (AValue.find_first_of("\r\n") != std::string::npos)
        throw Core::EArgumentException(Core::FormatMessage("Das Feld %s darf keinen Zeilenumbruch enthalten.", {AField}));
}

std::string ReplaceSeparators(std::string AText)
{
    for (char& c : AText) {
        if (c == ';')
            c = ',';
    }
    return AText;
}

// Appends bare addresses without display names and leaves earlier entries of AOut in place. Groups
// are entered recursively, so their members become ordinary recipients; an entry with an empty
// address is passed over.
void CollectMailboxes(InternetAddressList* AList, std::vector<std::string>& AOut)
{
    int count = internet_address_list_length(AList);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(AList, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            if (addr && *addr)
                AOut.emplace_back(addr);
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), AOut);
        }
    }
}

// Parses a ";"/","-separated list into a GMime list; refuses line breaks.
TGObject<InternetAddressList> ParseList(const std::string& AText, const std::string& AField)
{
    RefuseLineBreaks(AText, AField);
    std::string text = ReplaceSeparators(AText);
    // Blank text and text GMime cannot parse both end as an empty list, so callers need no null
    // check and test the length instead.
    InternetAddressList* list = Core::Trim(text).empty() ? nullptr : internet_address_list_parse(nullptr, text.c_str());
    if (!list)
        list = internet_address_list_new();
    return TGObject<InternetAddressList>(list);
}

// Brings CR LF and lone CR to LF: "a\r\nb\rc" becomes "a\nb\nc". WriteMimeObject puts the CR LF
// line ends in when the message is written.
std::string NormalizeNewlines(const std::string& AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r') {
            out += '\n';
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        } else {
            out += AText[i];
        }
    }
    return out;
}

// The caller owns the returned reference and must release it after adding the part to a container.
GMimeObject* NewTextPart(const char* ASubtype, const std::string& AText)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(ASubtype);
    std::string text = NormalizeNewlines(AText);
    // The UTF-8 bytes as they are: g_mime_text_part_set_text would convert a text whose
    // characters all fit ISO-8859-1 into that charset, under the utf-8 label set here.
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    // DEFAULT says that the buffer holds plain, not yet encoded bytes; the quoted-printable set
    // below is applied on writing. Wrapper and part take their own references, which is why stream
    // and content can be released at once.
    GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_object_unref(stream);
    g_mime_part_set_content(GMIME_PART(part), content);
    g_object_unref(content);
    g_mime_text_part_set_charset(part, "utf-8");
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return GMIME_OBJECT(part);
}

// The caller releases the result. Whole seconds are kept: 1500 ms after the epoch becomes second
// 1.
GDateTime* LocalDateTimeAt(Core::TDateTime AUtc)
{
    // The offset in force at that instant (so a message from last winter keeps its
    // winter offset), not the machine's current one.
    auto seconds = static_cast<time_t>(AUtc.UnixMilliseconds() / 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    // tm_gmtoff counts seconds east of UTC, 3600 for +01:00. A zone with this fixed offset shifts
    // only the displayed time; the instant stays the same.
    GTimeZone* zone = g_time_zone_new_offset(static_cast<gint32>(local.tm_gmtoff));
    GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
    GDateTime* result = g_date_time_to_timezone(utc, zone);
    g_date_time_unref(utc);
    g_time_zone_unref(zone);
    return result;
}

std::string StripAngles(std::string_view AText)
{
    std::string_view text = Core::Trim(AText);
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Part is an owned reference until a multipart or the message body takes it over; from then on it
// is null.
struct TFilePart {
    GMimeObject* Part = nullptr;
    bool IsImage = false;
};

}

TMimeMessage::~TMimeMessage()
{
    if (FMessage)
        g_object_unref(static_cast<GMimeMessage*>(FMessage));
}

std::string TMimeMessage::ToBytes() const
{
    return WriteMimeObject(static_cast<GMimeMessage*>(FMessage));
}

std::vector<std::string> TMimeMessage::EnvelopeRecipients() const
{
    std::vector<std::string> all;
    for (const auto* list : {&FTo, &FCc, &FBcc}) {
        for (const std::string& address : *list) {
            bool seen = false;
            for (const std::string& existing : all)
                seen = seen || Core::AsciiEqualsIgnoreCase(existing, address);
            if (!seen)
                all.push_back(address);
        }
    }
    return all;
}

std::vector<std::string> ParseAddressList(const std::string& AText, const std::string& AField)
{
    EnsureGMimeInitialized();
    auto list = ParseList(AText, AField);
    std::vector<std::string> out;
    CollectMailboxes(list.get(), out);
    return out;
}

std::string ContentTypeForFileName(const std::string& AFileName)
{
    static const std::map<std::string, std::string> kTypes {{".txt", "text/plain"}, {".htm", "text/html"}, {".html", "text/html"},
        {".csv", "text/csv"}, {".ics", "text/calendar"}, {".vcf", "text/vcard"}, {".xml", "application/xml"}, {".json", "application/json"},
        {".pdf", "application/pdf"}, {".zip", "application/zip"}, {".gz", "application/gzip"}, {".7z", "application/x-7z-compressed"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".bmp", "image/bmp"},
        {".webp", "image/webp"}, {".svg", "image/svg+xml"}, {".tif", "image/tiff"}, {".tiff", "image/tiff"}, {".ico", "image/x-icon"},
        {".eml", "message/rfc822"}, {".mp3", "audio/mpeg"}, {".wav", "audio/wav"}, {".mp4", "video/mp4"},
        {".doc", "application/msword"}, {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xls", "application/vnd.ms-excel"}, {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".ppt", "application/vnd.ms-powerpoint"}, {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {".odt", "application/vnd.oasis.opendocument.text"}, {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {".rtf", "application/rtf"}};
    // Only the last extension counts, in any ASCII case: "Backup.tar.GZ" is looked up as ".gz". A
    // name without an extension finds no entry and falls back to application/octet-stream.
    std::string extension = Core::AsciiLowerCase(std::filesystem::path(AFileName).extension().string());
    auto found = kTypes.find(extension);
    return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// The first address of the message's own From wins, then the first of the account. If neither can
// be parsed, the trimmed account text is returned as it stands, which may be empty;
// BuildMimeMessage handles that case when it writes From.
std::string EnvelopeSender(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage)
{
    std::vector<std::string> from;
    if (!Core::Trim(AMessage.FromAddress).empty())
        from = ParseAddressList(AMessage.FromAddress, "From");
    if (from.empty())
        from = ParseAddressList(AAccount.EmailAddress, "From");
    return from.empty() ? Core::TrimCopy(AAccount.EmailAddress) : from.front();
}

// Uses the same local offset as the Date header of a built message, so both show one instant
// alike.
std::string FormatRfc5322Date(Core::TDateTime AUtc)
{
    EnsureGMimeInitialized();
    GDateTime* date = LocalDateTimeAt(AUtc);
    char* text = g_mime_utils_header_format_date(date);
    std::string result = text ? text : "";
    g_free(text);
    g_date_time_unref(date);
    return result;
}

// Throws when a header value holds a line break or a file is missing; no partly built message is
// returned. AReader may be null and is used only during the call.
std::unique_ptr<TMimeMessage> BuildMimeMessage(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, IAttachmentFileReader* AReader)
{
    EnsureGMimeInitialized();
    TStoredAttachmentFileReader storedReader;
    IAttachmentFileReader& reader = AReader ? *AReader : storedReader;

    std::unique_ptr<TMimeMessage> result(new TMimeMessage());
    GMimeMessage* message = g_mime_message_new(FALSE);
    // The result owns the message from here on, so a later exception releases it through the
    // destructor.
    result->FMessage = message;
    GMimeObject* header = GMIME_OBJECT(message);

    // 1. Subject.
    RefuseLineBreaks(AMessage.Subject, "Subject");
    g_mime_message_set_subject(message, AMessage.Subject.c_str(), "utf-8");

    // 2. Date.
    Core::TDateTime sent = AMessage.SentUtc.IsNone() ? Core::TDateTime::Now() : AMessage.SentUtc;
    // Without SentUtc the current time is used but not stored in AMessage, so two builds of such a
    // message can carry different dates.
    GDateTime* date = LocalDateTimeAt(sent);
    g_mime_message_set_date(message, date);
    g_date_time_unref(date);

    // 3. From.
    std::string fromName = Core::TrimCopy(AMessage.FromName);
    if (fromName.empty())
        fromName = AAccount.DisplayName;
    // Checked after the fallback, so that the account's display name is covered as well as the
    // message's own name.
    RefuseLineBreaks(fromName, "From");
    // One address serves both the From header and the envelope, which keeps the two from
    // differing.
    result->FFromAddress = EnvelopeSender(AAccount, AMessage);
    // Without an address there is no mailbox to name (a message read from a file may have
    // none): a name alone is written as an empty group (RFC 6854 §2.1), nothing at all
    // leaves the field out.
    if (!result->FFromAddress.empty())
        internet_address_list_add(g_mime_message_get_from(message),
            TGObject<InternetAddress>(internet_address_mailbox_new(fromName.c_str(), result->FFromAddress.c_str())).get());
    else if (!Core::Trim(fromName).empty())
        internet_address_list_add(
            g_mime_message_get_from(message), TGObject<InternetAddress>(internet_address_group_new(fromName.c_str())).get());
    else
        g_mime_object_remove_header(header, "From");

    // 4. Recipients; Bcc only in the envelope.
    auto to = ParseList(AMessage.ToAddresses, "To");
    auto cc = ParseList(AMessage.CcAddresses, "Cc");
    auto bcc = ParseList(AMessage.BccAddresses, "Bcc");
    // A header without an address is left out (GMime writes an empty one for an empty list).
    for (const auto& [type, list, name] : { std::tuple { GMIME_ADDRESS_TYPE_TO, to.get(), "To" },
             std::tuple { GMIME_ADDRESS_TYPE_CC, cc.get(), "Cc" } }) {
        if (internet_address_list_length(list) > 0)
            internet_address_list_append(g_mime_message_get_addresses(message, type), list);
        else
            g_mime_object_remove_header(header, name);
    }
    CollectMailboxes(to.get(), result->FTo);
    CollectMailboxes(cc.get(), result->FCc);
    CollectMailboxes(bcc.get(), result->FBcc);
    if (!Core::Trim(AMessage.ReplyToAddress).empty()) {
        auto replyTo = ParseList(AMessage.ReplyToAddress, "Reply-To");
        internet_address_list_append(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_REPLY_TO), replyTo.get());
    }

    // 5. Receipts, to the account's own address.
    std::string accountAddress = Core::TrimCopy(AAccount.EmailAddress);
    // The address is checked once for both receipt headers, even when neither is requested.
    RefuseLineBreaks(accountAddress, "Disposition-Notification-To");
    if (AMessage.RequestDeliveryReceipt)
        g_mime_object_set_header(header, "Return-Receipt-To", accountAddress.c_str(), nullptr);
    if (AMessage.RequestReadReceipt)
        g_mime_object_set_header(header, "Disposition-Notification-To", accountAddress.c_str(), nullptr);

    // 6. Priority.
    if (AMessage.Priority == Domain::mpHigh) {
        // Mail programs differ in which of these headers they read, so all three carry the same
        // level. On the X-Priority scale from 1 to 5 the normal value is 3; a message of normal
        // priority gets none of the headers.
        g_mime_object_set_header(header, "Priority", "urgent", nullptr);
        g_mime_object_set_header(header, "X-Priority", "2", nullptr);
        g_mime_object_set_header(header, "Importance", "high", nullptr);
    } else if (AMessage.Priority == Domain::mpLow) {
        g_mime_object_set_header(header, "Priority", "non-urgent", nullptr);
        g_mime_object_set_header(header, "X-Priority", "4", nullptr);
        g_mime_object_set_header(header, "Importance", "low", nullptr);
    }

    // 7. Message-ID.
    RefuseLineBreaks(AMessage.InternetMessageId, "Message-ID");
    std::string messageId = StripAngles(AMessage.InternetMessageId);
    if (messageId.empty()) {
        Core::TGuid guid;
        if (!Core::TryCreateRandomGuid(guid))
            throw Core::EInvalidOperation("A GUID could not be generated.");
        std::string braced = guid.ToBracedUpperString();
        // Cuts off the first and last character, the braces, so "{1B…9F}" becomes "1B…9F@"
        // followed by the domain. The id is not written back to AMessage: building the same
        // message again without an id creates a new one.
        messageId = braced.substr(1, braced.size() - 2) + "@" + MessageIdDomain;
    }
    g_mime_message_set_message_id(message, messageId.c_str());
    // The thread the message answers (RFC 5322 section 3.6.4). A folded header of the
    // original arrives with its line breaks; written here as one line of ids.
    for (const auto& [field, value] : {std::pair<const char*, const std::string*>{"In-Reply-To", &AMessage.InReplyTo},
             std::pair<const char*, const std::string*>{"References", &AMessage.References}}) {
        // Each run of blanks, tabs and line breaks becomes one blank, written only when another
        // character follows; leading and trailing runs vanish. "<a@x>\r\n\t<b@x>" becomes "<a@x>
        // <b@x>". The angle brackets stay, because this header text is set as it is.
        std::string ids;
        bool blank = false;
        for (char c : *value) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                blank = !ids.empty();
                continue;
            }
            if (blank)
                ids += ' ';
            blank = false;
            ids += c;
        }
        if (!ids.empty())
            g_mime_object_set_header(header, field, ids.c_str(), nullptr);
    }

    // 8./9. Bodies and files.
    bool hasText = !AMessage.BodyText.empty();
    bool hasHtml = !AMessage.BodyHtml.empty();
    std::vector<TFilePart> inlineParts;
    std::vector<TFilePart> attachmentParts;
    // Releases the parts that no container has taken, for instance when the third file is missing
    // after two parts were made. It is declared after the two lists and therefore destroyed before
    // them, while its pointers are still valid.
    struct TPartsGuard {
        std::vector<TFilePart>* Lists[2];
        ~TPartsGuard()
        {
            for (auto* list : Lists)
                for (TFilePart& p : *list)
                    if (p.Part)
                        g_object_unref(p.Part);
        }
    } guard {{&inlineParts, &attachmentParts}};

    for (const Domain::TMailAttachment& attachment : AAttachments) {
        RefuseLineBreaks(attachment.FileName, "Content-Disposition");
        RefuseLineBreaks(attachment.ContentType, "Content-Type");
        RefuseLineBreaks(attachment.ContentId, "Content-ID");
        // A missing file fails the build: the message must not go out without it.
        if (Core::Trim(attachment.LocalPath).empty() || !reader.AttachmentFileExists(attachment.LocalPath))
            throw Core::EInvalidOperation(
                Core::FormatMessage("Die Anlagendatei für %s wurde nicht gefunden: %s", {attachment.FileName, attachment.LocalPath}));
        // The file check comes first, so a missing inline file fails a plain text message too,
        // although that message would leave the file out.
        if (attachment.IsInline && !hasHtml)
            continue;  // inline files belong to an HTML body only
        std::string readable = reader.ReadableAttachmentPath(attachment.LocalPath);
        std::string bytes = reader.ReadAttachmentBytes(attachment.LocalPath);

        std::string contentType = Core::TrimCopy(attachment.ContentType);
        // An attachment without a file name is typed by the path it is read from.
        if (contentType.empty())
            contentType = ContentTypeForFileName(attachment.FileName.empty() ? readable : attachment.FileName);
        GMimeContentType* type = g_mime_content_type_parse(nullptr, contentType.c_str());
        const char* mediaType = type ? g_mime_content_type_get_media_type(type) : nullptr;
        const char* mediaSubtype = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
        GMimePart* part = g_mime_part_new_with_type(mediaType ? mediaType : "application", mediaSubtype ? mediaSubtype : "octet-stream");
        if (type) {
            g_mime_object_set_content_type(GMIME_OBJECT(part), type);
            // mediaType and mediaSubtype point into this object and are read again below; they
            // stay valid because the part has taken its own reference.
            g_object_unref(type);
        }
        // The part is put into its list before anything below can throw, so the guard already
        // covers it.
        TFilePart filePart {GMIME_OBJECT(part), mediaType && Core::AsciiEqualsIgnoreCase(mediaType, "image")};
        (attachment.IsInline ? inlineParts : attachmentParts).push_back(filePart);

        // RFC 2046 section 5.2.1: an embedded message is never encoded (7bit or 8bit only),
        // so that a reader finds its header and body as they were; its lines end as the
        // message's own do once written.
        const bool embeddedMessage = mediaType && mediaSubtype && Core::AsciiEqualsIgnoreCase(mediaType, "message")
            && Core::AsciiEqualsIgnoreCase(mediaSubtype, "rfc822");
        if (embeddedMessage)
            bytes = NormalizeNewlines(bytes);
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
        GMimeDataWrapper* wrapper = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
        g_mime_part_set_content(part, wrapper);
        g_object_unref(wrapper);
        g_object_unref(stream);
        if (!embeddedMessage) {
            // Base64 keeps the line end conversion on writing away from the file's content: the
            // receiver decodes exactly the bytes that were read.
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
        } else {
            // Where char is signed, a byte such as 0xC3 is negative and would pass as ASCII
            // without the cast.
            const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char AByte) { return static_cast<unsigned char>(AByte) < 0x80; });
            g_mime_part_set_content_encoding(part, ascii ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_8BIT);
        }

        // A part without a Content-ID is named after its file; content that is read from
        // no file (an embedded message's part) gets none.
        std::string contentId = StripAngles(attachment.ContentId);
        // An attachment read from "/data/logo.png" without an id gets "logo.png". The check for
        // line breaks is repeated below because this name has not been through it yet.
        if (contentId.empty())
            contentId = std::filesystem::path(readable).filename().string();
        RefuseLineBreaks(contentId, "Content-ID");
        if (!contentId.empty())
            g_mime_object_set_content_id(GMIME_OBJECT(part), contentId.c_str());
        // Only images are marked inline. Another file with IsInline still goes beside the HTML
        // body, but with the disposition "attachment".
        bool inlineDisposition = attachment.IsInline && filePart.IsImage;
        g_mime_object_set_disposition(GMIME_OBJECT(part), inlineDisposition ? "inline" : "attachment");
        if (!attachment.FileName.empty())
            g_mime_part_set_filename(part, attachment.FileName.c_str());
    }

    // The body structure.
    auto takeAll = [](std::vector<TFilePart>& AParts, GMimeMultipart* AInto) {
        for (TFilePart& p : AParts) {
            // The multipart takes its own reference, so the list's one is given up; the null keeps
            // the guard from releasing it a second time.
            g_mime_multipart_add(AInto, p.Part);
            g_object_unref(p.Part);
            p.Part = nullptr;
        }
    };
    // body holds one owned reference at each step, and wrapping hands it to the new container.
    // Text, HTML, an inline image and a PDF give mixed(alternative(plain, related(html, image)),
    // PDF); levels with nothing to hold are not created.
    GMimeObject* body = nullptr;
    if (hasText || hasHtml) {
        // The plain text goes first because multipart/alternative lists its versions from the
        // simplest to the preferred one. An HTML message without text gets a note in its place.
        GMimeObject* text = NewTextPart("plain", hasText ? AMessage.BodyText : std::string(HtmlViewerRequiredNote));
        if (hasHtml) {
            GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
            g_mime_multipart_add(alternative, text);
            g_object_unref(text);
            GMimeObject* html = NewTextPart("html", AMessage.BodyHtml);
            if (inlineParts.empty()) {
                g_mime_multipart_add(alternative, html);
            } else {
                GMimeMultipart* related = g_mime_multipart_new_with_subtype("related");
                // The type parameter names the type of the root part (RFC 2387). The HTML is added
                // first since the first part is the root by default.
                g_mime_object_set_content_type_parameter(GMIME_OBJECT(related), "type", "text/html");
                g_mime_multipart_add(related, html);
                takeAll(inlineParts, related);
                g_mime_multipart_add(alternative, GMIME_OBJECT(related));
                g_object_unref(related);
            }
            g_object_unref(html);
            body = GMIME_OBJECT(alternative);
        } else {
            body = text;
        }
        if (!attachmentParts.empty()) {
            GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
            g_mime_multipart_add(mixed, body);
            g_object_unref(body);
            takeAll(attachmentParts, mixed);
            body = GMIME_OBJECT(mixed);
        }
    } else if (attachmentParts.size() == 1) {
        // With no text and a single file, the file's part is the whole message content, without a
        // multipart around it. Ownership moves to body, hence the null in the list.
        body = attachmentParts.front().Part;
        attachmentParts.front().Part = nullptr;
    } else if (!attachmentParts.empty()) {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        takeAll(attachmentParts, mixed);
        body = GMIME_OBJECT(mixed);
    } else {
        // A message with neither text nor files still gets an empty text part, so that body is
        // never null below.
        body = NewTextPart("plain", "");
    }
    // The message takes its own reference; the release below leaves it as the sole owner of the
    // tree.
    g_mime_message_set_mime_part(message, body);
    g_object_unref(body);
    return result;
}

// For callers that need the bytes alone: the envelope addresses are lost with the temporary
// message, and Bcc recipients do not appear in the result.
std::string BuildMimeBytes(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, IAttachmentFileReader* AReader)
{
    return BuildMimeMessage(AAccount, AMessage, AAttachments, AReader)->ToBytes();
}

}
