/*
 * Fetches messages over IMAP, parses their MIME structure and stores them as mail rows with
 * attachment files, and deletes both again. A fetch is split into a sending and a reading half, so
 * that a caller can do other work in between. The raw bytes then pass through preparation, which
 * parses them, repairs wrongly decoded text and touches neither the connection nor the store. The
 * import takes that prepared result, or fetches and prepares by itself, settles the row's id, and
 * saves the row before its attachments. Parsing falls back from GMime to a lenient reading, so
 * that unusual bytes still give a readable message.
 */
#include "Infrastructure/Imap/ImapMessageImport.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Infrastructure/Mime/Smime.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Imap/ImapCommand.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapSession.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"
#include "Infrastructure/Imap/ImapSynchronizerRun.h"
#include "Infrastructure/Imap/SentMessageReconciliation.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"
#include "Infrastructure/Mime/GMimeSupport.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <unistd.h>

namespace Velmora::Infrastructure {

using Domain::TMailAttachment;
using Domain::TMailFolder;
using Domain::TMailMessage;

namespace {

// Owns one GObject reference.
template <typename T>
struct TGObject {
    T* Object = nullptr;
    // Takes over the caller's reference without adding one, so it suits the new objects that
    // GMime's constructors return. Null is allowed.
    explicit TGObject(T* AObject)
        : Object(AObject)
    {
    }
    ~TGObject()
    {
        if (Object)
            g_object_unref(Object);
    }
    // A copy would release the same reference a second time.
    TGObject(const TGObject&) = delete;
    TGObject& operator=(const TGObject&) = delete;
};

// For strings the caller has to free: copies the text and releases the GLib memory, with null
// giving an empty string. Strings that GMime still owns go through Text instead, since freeing
// those would corrupt the message object.
std::string TakeGString(char* AText)
{
    if (!AText)
        return {};
    std::string result(AText);
    g_free(AText);
    return result;
}

std::string Text(const char* AText) { return AText ? std::string(AText) : std::string(); }

std::string StreamBytes(GMimeStream* AStream)
{
    // The array belongs to the stream, so its bytes are copied before the stream is released. The
    // length comes from the array and not from a terminator, so zero bytes in binary content
    // survive.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(AStream));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

// Gives the content of a leaf part with its transfer encoding (base64, quoted-printable) undone,
// and an embedded message as its complete source, headers included. An object that is neither, or
// has no content, gives an empty string.
std::string DecodedContent(GMimeObject* AObject)
{
    TGObject<GMimeStream> stream(g_mime_stream_mem_new());
    if (GMIME_IS_PART(AObject)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(AObject));
        if (content)
            g_mime_data_wrapper_write_to_stream(content, stream.Object);
    } else if (GMIME_IS_MESSAGE_PART(AObject)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(AObject));
        if (inner)
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.Object);
    }
    return StreamBytes(stream.Object);
}

std::string MimeType(GMimeObject* AObject)
{
    GMimeContentType* type = g_mime_object_get_content_type(AObject);
    if (!type)
        return "text/plain";
    // Lower case is a rule here: FirstTextOfType compares with lower-case prefixes such as
    // "text/html" and is case-sensitive.
    return Core::AsciiLowerCase(TakeGString(g_mime_content_type_get_mime_type(type)));
}

// The text of a text part as UTF-8. Text labelled UTF-8 or US-ASCII (or not labelled)
// keeps its invalid bytes visible as U+FFFD, so that a wrong label can be told from the
// text; other charsets are converted by GMime.
std::string TextOf(GMimeTextPart* APart)
{
    std::string charset = Core::AsciiLowerCase(Text(g_mime_text_part_get_charset(APart)));
    if (!charset.empty() && charset != "utf-8" && charset != "utf8" && charset != "us-ascii")
        return TakeGString(g_mime_text_part_get_text(APart));
    std::string bytes = DecodedContent(GMIME_OBJECT(APart));
    return TakeGString(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
}

struct TCollect {
    std::vector<TImapMimePart>* Parts;
};

// A multipart whose boundary never occurs has no parts: the parser keeps all its text
// as the prologue. That text is the message's content, so it is kept as a plain text
// part (as Python's email keeps the payload and records a missing-boundary defect).
void CollectPayloadWithoutParts(GMimeMultipart* AMultipart, std::vector<TImapMimePart>& AParts)
{
    // With at least one part present the prologue is only the preamble in front of the first
    // boundary, which must not show up as message text.
    if (g_mime_multipart_get_count(AMultipart) > 0)
        return;
    const char* prologue = g_mime_multipart_get_prologue(AMultipart);
    if (!prologue || Core::Trim(prologue).empty())
        return;
    TImapMimePart part;
    part.ContentType = "text/plain";
    part.Content = Core::SanitizeUtf8(prologue);
    AParts.push_back(std::move(part));
}

// Callback of the GMime walk, also called directly for a message with a single part. It turns one
// leaf into a TImapMimePart; the parent argument is not used.
void CollectPart(GMimeObject*, GMimeObject* APart, gpointer AData)
{
    auto* collect = static_cast<TCollect*>(AData);
    if (GMIME_IS_MULTIPART(APart)) {
        CollectPayloadWithoutParts(GMIME_MULTIPART(APart), *collect->Parts);
        // The walk descends into nested multiparts by itself, so their children get calls of their
        // own and the container adds no part.
        return;
    }
    TImapMimePart part;
    part.ContentType = MimeType(APart);
    part.Disposition = Core::AsciiLowerCase(Text(g_mime_object_get_disposition(APart)));
    part.ContentId = Core::TrimCopy(Text(g_mime_object_get_header(APart, "Content-ID")));
    if (GMIME_IS_PART(APart))
        part.FileName = Text(g_mime_part_get_filename(GMIME_PART(APart)));
    else {
        // An embedded message is no GMimePart and has no file name accessor, so the name parameter
        // of its Content-Type is read instead.
        GMimeContentType* type = g_mime_object_get_content_type(APart);
        if (type)
            part.FileName = Text(g_mime_content_type_get_parameter(type, "name"));
    }
    bool text = GMIME_IS_TEXT_PART(APart);
    // A file name alone makes an attachment, even of an inline text part, and so does any type
    // that is not text. An unnamed inline image therefore counts, while an unnamed text/html part
    // without a disposition is body text.
    part.IsAttachment = part.Disposition == "attachment" || !part.FileName.empty() || !text;
    // Only body text is converted to UTF-8. A text attachment keeps its decoded bytes in their own
    // charset, because they are written to a file as they are.
    if (text && !part.IsAttachment)
        part.Content = TextOf(GMIME_TEXT_PART(APart));
    else
        part.Content = DecodedContent(APart);
    collect->Parts->push_back(std::move(part));
}

std::string FirstTextOfType(const TImapParsedMessage& AMessage, std::string_view AType)
{
    // Blank parts are passed over, so an empty first text part does not hide a later one that has
    // content.
    for (const auto& part : AMessage.Parts)
        if (!part.IsAttachment && part.ContentType.starts_with(AType) && !Core::Trim(part.Content).empty())
            return part.Content;
    return {};
}

int MonthNumber(std::string_view AName)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (Core::AsciiEqualsIgnoreCase(AName, months[i]))
            return i + 1;
    // Zero is no month, which lets the caller test for an unknown name.
    return 0;
}

// Reads up to ADigits digits and removes them from AText; on failure AText stays as it was, though
// AValue may have changed. With two digits wanted, "7-" gives 7 when shorter numbers are allowed
// and fails otherwise. The digit limit also keeps the value from overflowing.
bool ReadNumber(std::string_view& AText, size_t ADigits, int& AValue, bool AAllowShorter = false)
{
    size_t count = 0;
    AValue = 0;
    while (count < ADigits && count < AText.size() && AText[count] >= '0' && AText[count] <= '9') {
        AValue = AValue * 10 + (AText[count] - '0');
        ++count;
    }
    if (count == 0 || (count < ADigits && !AAllowShorter))
        return false;
    AText.remove_prefix(count);
    return true;
}

// Consumes the character only when it matches, so calls can be chained in one condition that stops
// at the first mismatch.
bool Expect(std::string_view& AText, char AChar)
{
    if (AText.empty() || AText.front() != AChar)
        return false;
    AText.remove_prefix(1);
    return true;
}

// RFC 9051 §9: date-time = DQUOTE date-day-fixed "-" date-month "-" date-year SP time SP zone DQUOTE
Core::TDateTime ParseImapDateTime(std::string_view AText)
{
    // The fixed-width day pads a single digit with a blank, as in " 7-Feb", hence the trim and the
    // shorter day allowed below.
    std::string_view text = Core::TrimLeft(AText);
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, zone = 0;
    // The size test guarantees the three letters of the month that substr and remove_prefix take
    // next; removing more than is there would be undefined.
    if (!ReadNumber(text, 2, day, true) || !Expect(text, '-') || text.size() < 4)
        return {};
    int month = MonthNumber(text.substr(0, 3));
    text.remove_prefix(3);
    if (month == 0 || !Expect(text, '-') || !ReadNumber(text, 4, year) || !Expect(text, ' ')
        || !ReadNumber(text, 2, hour) || !Expect(text, ':') || !ReadNumber(text, 2, minute) || !Expect(text, ':')
        || !ReadNumber(text, 2, second) || !Expect(text, ' ') || text.empty())
        return {};
    char sign = text.front();
    text.remove_prefix(1);
    if ((sign != '+' && sign != '-') || !ReadNumber(text, 4, zone) || !Core::Trim(text).empty())
        return {};
    // Second 60 is let through because a leap second is a legal time; the sum below counts it as
    // 59.
    if (day > Core::DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 60 || zone % 100 > 59)
        return {};
    // The zone was read as one number: +0530 gives 530, so 530 / 100 is 5 hours and 530 % 100 is
    // 30 minutes, together 19800 seconds. Subtracting the signed offset from the local time gives
    // UTC, so 12:00 +0530 becomes 06:30.
    int64_t offsetSeconds = (zone / 100 * 3600 + zone % 100 * 60) * (sign == '-' ? -1 : 1);
    int64_t seconds = Core::DaysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + std::min(second, 59);
    return Core::TDateTime::FromUnixSeconds(seconds - offsetSeconds);
}

Core::TDateTime FromGDateTime(GDateTime* ADate)
{
    // A missing or unreadable date arrives as null and becomes the empty date, which callers test
    // for. The reference stays with the caller.
    if (!ADate)
        return {};
    return Core::TDateTime::FromUnixSeconds(g_date_time_to_unix(ADate));
}

std::string FormatPartFileName(int AIndex, const std::string& AName)
{
    char prefix[32];
    // The part index keeps files of one message apart when two attachments share a name: index 3
    // with "a.pdf" gives "0003-a.pdf".
    std::snprintf(prefix, sizeof prefix, "%.4d-", AIndex);
    return prefix + AName;
}

std::string StripAngleEnds(std::string_view AText)
{
    // Only brackets at the two ends go, so "<img1>" becomes "img1" while a bracket in the middle
    // stays. Text made of brackets alone becomes empty, since neither loop runs past the other.
    size_t first = 0, last = AText.size();
    while (first < last && (AText[first] == '<' || AText[first] == '>'))
        ++first;
    while (last > first && (AText[last - 1] == '<' || AText[last - 1] == '>'))
        --last;
    return std::string(AText.substr(first, last - first));
}

// The full path with "." and ".." resolved, without following links of missing parts.
std::string NormalPath(const std::string& APath)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(APath, error);
    return path.lexically_normal().string();
}

bool InsideRoot(const std::string& ARoot, const std::string& APath)
{
    if (Core::Trim(ARoot).empty() || Core::Trim(APath).empty())
        return false;
    std::string root = NormalPath(ARoot);
    // The closing slash makes the comparison end at a folder name: without it "/data/att2/x" would
    // count as inside "/data/att".
    if (root.empty() || root.back() != '/')
        root += '/';
    std::string path = NormalPath(APath);
    // The path has to be longer than the root, so the root itself is not inside. Both sides are
    // normalized first, so "/data/att/../x" is compared as "/data/x" and rejected.
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
}

// Deletes a file only below the root; a path elsewhere is ignored without an error, as is a file
// already gone. Any other failure to unlink throws, so a caller that deletes the row next does not
// get that far.
void DeleteFileInsideRoot(const std::string& ARoot, const std::string& APath)
{
    if (!InsideRoot(ARoot, APath))
        return;
    std::error_code error;
    if (!std::filesystem::exists(APath, error))
        return;
    DropAttachmentViewCopy(APath);
    if (::unlink(APath.c_str()) != 0 && errno != ENOENT) {
        // Saved first, because later calls may change errno.
        int code = errno;
        throw EInOutError(std::strerror(code), code);
    }
}

std::string MessageFolder(const std::string& ARoot, const Core::TEntityId& AMessageId)
{
    return (std::filesystem::path(ARoot) / AMessageId).string();
}

}

int TImapParsedMessage::AttachmentCount() const
{
    int count = 0;
    for (const auto& part : Parts)
        if (part.IsAttachment)
            ++count;
    return count;
}

namespace {

// Calls AVisit(line without its line break, its offset, the next line's offset) for the
// lines from the start until AVisit returns false.
template <typename F>
void ForEachLine(std::string_view ABytes, F&& AVisit)
{
    // For "A\r\n\r\nB" the visits are ("A", 0, 3), ("", 3, 5) and ("B", 5, 6). A blank line
    // arrives as an empty view with either kind of line break, and a last line without a break has
    // the total size as its next offset. Empty input gives no visit.
    for (size_t at = 0; at < ABytes.size();) {
        const size_t end = ABytes.find('\n', at);
        const size_t next = end == std::string_view::npos ? ABytes.size() : end + 1;
        std::string_view line = ABytes.substr(at, (end == std::string_view::npos ? ABytes.size() : end) - at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!AVisit(line, at, next))
            return;
        at = next;
    }
}

// The end of the header block: the offset of the blank line that ends it, or the end
// of the bytes.
size_t HeaderBlockEnd(std::string_view ABytes)
{
    size_t end = ABytes.size();
    ForEachLine(ABytes, [&](std::string_view line, size_t at, size_t) {
        if (!line.empty())
            return true;
        end = at;
        return false;
    });
    return end;
}

bool IsUtf8Charset(std::string_view ACharset)
{
    // No declared charset counts as UTF-8, matching the default that ParseWithGMime applies to raw
    // header bytes.
    return ACharset.empty() || Core::AsciiEqualsIgnoreCase(ACharset, "utf-8") || Core::AsciiEqualsIgnoreCase(ACharset, "utf8")
        || Core::AsciiEqualsIgnoreCase(ACharset, "us-ascii");
}

// Declared ahead because ParseWithGMime calls it before its definition.
bool ParseMimeBytes(std::string_view ABytes, TImapParsedMessage& AMessage, std::string* ACharset = nullptr);

// Raw 8-bit header text is read in the charset the message declares; without one (or
// with UTF-8 declared) it is UTF-8 (RFC 6532 §3), and bytes that are not are
// undecodable: they become U+FFFD. Left to the MIME parser they would be read in the
// locale's charset or as ISO-8859-1, which turns a stray 0x80 into the control
// character U+0080. Only a message whose header block is not UTF-8 is parsed twice.
bool ParseWithGMime(std::string_view ABytes, TImapParsedMessage& AMessage)
{
    const size_t end = HeaderBlockEnd(ABytes);
    const std::string_view header = ABytes.substr(0, end);
    if (Core::IsValidUtf8(header))
        return ParseMimeBytes(ABytes, AMessage);
    std::string charset;
    if (!ParseMimeBytes(ABytes, AMessage, &charset))
        return false;
    // A different declared charset leaves the first parse standing; only undeclared or UTF-8
    // headers go on to the cleaned second parse.
    if (!IsUtf8Charset(charset))
        return true;
    // Only the header block is rewritten. The body is appended byte for byte, since its parts may
    // be binary or carry charsets of their own.
    std::string valid = Core::SanitizeUtf8(header);
    valid.append(ABytes.substr(end));
    return ParseMimeBytes(valid, AMessage);
}

// The MIME parser's reading of the bytes; ACharset receives the charset the message's
// Content-Type declares (empty when none, as for a multipart).
bool ParseMimeBytes(std::string_view ABytes, TImapParsedMessage& AMessage, std::string* ACharset)
{
    // The same AMessage may be parsed into twice, and without the reset the second pass would add
    // its parts to those of the first.
    AMessage = {};
    EnsureGMimeInitialized();
    TGObject<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(ABytes.data()), ABytes.size()));
    TGObject<GMimeParser> parser(g_mime_parser_new_with_stream(stream.Object));
    TGMimeParserOptions options = EncodedWordReadingFor(ABytes);
    TGObject<GMimeMessage> message(g_mime_parser_construct_message(parser.Object, options.get()));
    if (!message.Object)
        return false;
    GMimeObject* object = GMIME_OBJECT(message.Object);
    if (GMimeObject* body = g_mime_message_get_mime_part(message.Object); ACharset && body)
        *ACharset = Core::TrimCopy(Text(g_mime_object_get_content_type_parameter(body, "charset")));
    AMessage.MessageId = Core::TrimCopy(Text(g_mime_object_get_header(object, "Message-ID")));
    InternetAddressList* from = g_mime_message_get_from(message.Object);
    // Only the first From entry is kept. A group entry has a name but no mailbox, so its address
    // stays empty.
    if (from && internet_address_list_length(from) > 0) {
        InternetAddress* first = internet_address_list_get_address(from, 0);
        AMessage.FromName = Text(internet_address_get_name(first));
        if (INTERNET_ADDRESS_IS_MAILBOX(first))
            AMessage.FromAddress = Text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first)));
    }
    if (InternetAddressList* to = g_mime_message_get_to(message.Object))
        AMessage.ToAddresses = TakeGString(internet_address_list_to_string(to, nullptr, FALSE));
    if (InternetAddressList* cc = g_mime_message_get_cc(message.Object))
        AMessage.CcAddresses = TakeGString(internet_address_list_to_string(cc, nullptr, FALSE));
    if (InternetAddressList* bcc = g_mime_message_get_bcc(message.Object))
        AMessage.BccAddresses = TakeGString(internet_address_list_to_string(bcc, nullptr, FALSE));
    AMessage.Subject = Text(g_mime_message_get_subject(message.Object));
    AMessage.References = Text(g_mime_object_get_header(object, "References"));
    AMessage.InReplyTo = Text(g_mime_object_get_header(object, "In-Reply-To"));
    AMessage.DateUtc = FromGDateTime(g_mime_message_get_date(message.Object));
    TCollect collect {&AMessage.Parts};
    if (GMimeObject* body = g_mime_message_get_mime_part(message.Object)) {
        if (GMIME_IS_MULTIPART(body)) {
            // The walk reports the parts below a multipart but not the multipart it starts from,
            // so an outermost one without parts has to be handled here.
            CollectPayloadWithoutParts(GMIME_MULTIPART(body), AMessage.Parts);
            g_mime_multipart_foreach(GMIME_MULTIPART(body), CollectPart, &collect);
        } else
            CollectPart(object, body, &collect);
    }
    return true;
}

// A header field line (RFC 5322 §2.2): a name of printable characters other than ":"
// and blank, then ":".
bool IsHeaderFieldLine(std::string_view ALine)
{
    // "Note: bring it" passes as a field line, since its name has no blank; "Dear all: hello" does
    // not. A line that starts with a colon has no name and fails too.
    const size_t colon = ALine.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(ALine[i]);
        if (c < 33 || c > 126)
            return false;
    }
    return true;
}

// The line must not be empty, as front() would be undefined; both callers deal with blank lines
// first.
bool IsContinuationLine(std::string_view ALine) { return ALine.front() == ' ' || ALine.front() == '\t'; }

// What a lenient reader makes of bytes the MIME parser refuses: the header fields up to
// the first line that is none (continuation lines before the first field are dropped),
// the rest as a plain body; without any field, the whole bytes as the body.
bool ParseLeniently(std::string_view ABytes, TImapParsedMessage& AMessage)
{
    AMessage = {};
    std::string headers;
    size_t bodyStart = 0;
    ForEachLine(ABytes, [&](std::string_view line, size_t at, size_t next) {
        // The line counts as the start of the body until it is accepted as header. For "Subject:
        // a\r\nHello" the first line moves bodyStart to 12, and "Hello" stops the visit with
        // bodyStart still there, so no text is lost.
        bodyStart = at;
        if (line.empty()) {
            // The blank line separates the two blocks and belongs to neither.
            bodyStart = next;
            return false;
        }
        if (IsContinuationLine(line)) {
            if (!headers.empty())
                headers.append(line).append("\r\n");
        } else if (IsHeaderFieldLine(line)) {
            headers.append(line).append("\r\n");
        } else {
            return false;
        }
        bodyStart = next;
        return true;
    });
    if (!headers.empty()) {
        // The fields are joined again with a proper blank line before the rest, so GMime can
        // decode subject, addresses and any declared structure. Calling ParseWithGMime and not
        // ParseImapMessage keeps this from recursing.
        std::string rebuilt = headers + "\r\n" + std::string(ABytes.substr(bodyStart));
        if (ParseWithGMime(rebuilt, AMessage))
            return true;
    }
    AMessage = {};
    TImapMimePart part;
    part.ContentType = "text/plain";
    // Without a single field the offset is of no use: dropped continuation lines may have moved
    // it, and they belong to the text too.
    const std::string_view body = headers.empty() ? ABytes : ABytes.substr(bodyStart);
    part.Content = TakeGString(g_utf8_make_valid(body.data(), static_cast<gssize>(body.size())));
    AMessage.Parts.push_back(std::move(part));
    return true;
}

// Whether header fields are followed by text before (or without) the blank line: a
// line that is neither a field nor a continuation, with no field after it in that
// block. The MIME parser reads such lines as broken fields and drops them, and with no
// blank line at all the whole text would be lost; a stray line between two fields is
// left to the parser, which skips it.
bool HeaderFieldsRunIntoText(std::string_view ABytes)
{
    bool sawField = false;
    bool sawText = false;
    bool fieldAfterText = false;
    ForEachLine(ABytes, [&](std::string_view line, size_t, size_t) {
        if (line.empty())
            return false;
        if (IsContinuationLine(line))
            return true;
        if (IsHeaderFieldLine(line)) {
            // A field after stray text ends the scan and makes the answer false: "Subject",
            // "Hello", "To" is left to the parser, while "Subject", "Hello" and then a blank line
            // or the end gives true.
            fieldAfterText = sawText;
            sawField = true;
            return !fieldAfterText;
        }
        // When the first line is no field, such as an mbox "From " line, there is no header that
        // could run into text, and the usual parse decides.
        if (!sawField)
            return false;
        sawText = true;
        return true;
    });
    return sawText && !fieldAfterText;
}

}

bool ParseImapMessage(std::string_view ABytes, TImapParsedMessage& AMessage)
{
    // Tested ahead of the parser because GMime accepts such a message and drops the text, so its
    // success would not reveal the loss.
    if (HeaderFieldsRunIntoText(ABytes))
        return ParseLeniently(ABytes, AMessage);
    if (ParseWithGMime(ABytes, AMessage))
        return true;
    // Only blank bytes are given up on. Whatever else the parser refuses is read leniently, which
    // does not fail.
    if (Core::Trim(ABytes).empty())
        return false;
    return ParseLeniently(ABytes, AMessage);
}

std::string ImapHtmlBody(const TImapParsedMessage& AMessage) { return FirstTextOfType(AMessage, "text/html"); }

// Prefers a real plain text part and derives the text from the HTML body only when there is none
// with content. The result is empty when the message has neither.
std::string ImapPlainBody(const TImapParsedMessage& AMessage)
{
    std::string plain = FirstTextOfType(AMessage, "text/plain");
    if (!plain.empty())
        return plain;
    std::string html = ImapHtmlBody(AMessage);
    return html.empty() ? std::string() : Domain::HtmlToPlainText(html);
}

namespace {

// PreferBetterDecodedText for a first text that is repaired already.
std::string PreferBetterRepairedText(std::string a, std::string_view B)
{
    std::string b = Domain::RepairMisdecodedText(B);
    bool blankA = Core::Trim(a).empty();
    bool blankB = Core::Trim(b).empty();
    if (blankB && !blankA)
        return a;
    if (blankA && !blankB)
        return b;
    // A tie keeps the first text, so the labelled charset wins unless the other reading is really
    // better: with 2 wrong characters against 2 it stays, with 2 against 0 the second is taken.
    return Domain::CountMisdecodedCharacters(b) < Domain::CountMisdecodedCharacters(a) ? b : a;
}

}

std::string PreferBetterDecodedText(std::string_view A, std::string_view B)
{
    return PreferBetterRepairedText(Domain::RepairMisdecodedText(A), B);
}

bool ReparseAsWindows1252(std::string_view ABytes, std::string& ARewritten)
{
    // The rewrite works on bytes: reading each byte as the character of the same code
    // and writing back the low 8 bits is the identity.
    ARewritten = Domain::ForceWindows1252Charset(ABytes);
    // False means the rewrite changed nothing, so a second parse would only repeat the first.
    if (ARewritten == ABytes) {
        ARewritten.clear();
        return false;
    }
    return true;
}

std::string ImapConversationKey(const TImapParsedMessage& AMessage)
{
    std::string_view references = Core::Trim(AMessage.References);
    if (!references.empty()) {
        // The first entry of References names the start of the thread, so replies at different
        // depths share it: "<a> <b>" and "<a> <b> <c>" both give "<a>". With a single entry the
        // search finds no blank and substr takes the whole text.
        size_t blank = references.find_first_of(" \t\r\n");
        return std::string(references.substr(0, blank));
    }
    std::string_view inReplyTo = Core::Trim(AMessage.InReplyTo);
    if (!inReplyTo.empty())
        return std::string(inReplyTo);
    std::string subject = Core::AsciiLowerCase(Core::Trim(AMessage.Subject));
    // Prefixes come stacked in any order, so passes repeat until one strips nothing. "fw: re:
    // budget" loses "fw:" in the first pass and "re:" in the second. The subject is lower case by
    // now, so lower-case prefixes are enough.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (std::string_view prefix : {"re:", "aw:", "fw:", "wg:"})
            if (subject.starts_with(prefix)) {
                subject = std::string(Core::TrimLeft(std::string_view(subject).substr(prefix.size())));
                stripped = true;
            }
    }
    // The sender is part of this last key so that equal subjects from different people do not fall
    // into one conversation.
    return subject + "|" + Core::AsciiLowerCase(AMessage.FromAddress);
}

Core::TDateTime ParseImapInternalDate(std::string_view AText)
{
    std::string_view text = Core::Trim(AText);
    // Accepts the value with or without its item name and quotes; 12 is the length of
    // "INTERNALDATE".
    if (Core::AsciiStartsWithIgnoreCase(text, "INTERNALDATE"))
        text = Core::Trim(text.substr(12));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (Core::TDateTime date = ParseImapDateTime(text))
        return date;
    EnsureGMimeInitialized();
    // GMime wants a terminated string, which a view into a longer text does not guarantee.
    std::string copy(text);
    GDateTime* parsed = g_mime_utils_header_decode_date(copy.c_str());
    Core::TDateTime result = FromGDateTime(parsed);
    if (parsed)
        g_date_time_unref(parsed);
    // GMime's lenient parser also handles mail-style dates, but a result at or before the epoch is
    // treated as no date, so the caller goes on to its next source.
    return result.MillisecondsSinceEpoch() > 0 ? result : Core::TDateTime();
}

std::string ImapAttachmentFileName(std::string_view AName, int AIndex)
{
    std::string name = Core::TrimCopy(AName);
    // The number shown counts from one: part index 0 becomes "Anlage-1".
    if (name.empty())
        name = "Anlage-" + std::to_string(AIndex + 1);
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Control characters and those that are separators or reserved in file names become
        // underscores, so "a/b:c.txt" gives "a_b_c.txt". All of them are ASCII, so the bytes of
        // multi-byte UTF-8 characters are left alone. Testing below 32 first also covers the zero
        // byte, which strchr would find as its terminator.
        if (u < 32 || std::strchr("\"*/:<>?\\|", c))
            c = '_';
    }
    return name;
}

std::string ShortenAttachmentFileName(std::string_view AName, size_t AMaximumBytes)
{
    if (AName.size() <= AMaximumBytes)
        return std::string(AName);
    auto cutAtCharacter = [](std::string_view AText, size_t ALength) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. The cut moves back until it
        // stands in front of a first byte, so no half character is left and the result may be
        // slightly shorter than allowed.
        while (ALength > 0 && ALength < AText.size() && (static_cast<unsigned char>(AText[ALength]) & 0xC0) == 0x80)
            --ALength;
        return std::string(AText.substr(0, ALength));
    };
    std::string_view extension;
    size_t dot = AName.rfind('.');
    // A dot at the very start marks a hidden name and no extension, and an ending longer than 16
    // bytes with its dot is taken as part of the name.
    if (dot != std::string_view::npos && dot > 0 && AName.size() - dot <= 16)
        extension = AName.substr(dot);
    std::string_view stem = AName.substr(0, AName.size() - extension.size());
    // The limit has to be at least as large as the kept extension, up to 16 bytes, because the
    // subtraction is unsigned. With a limit of 10, "abcdefghijklmnop.pdf" keeps 10 - 4 = 6 bytes
    // of its stem and becomes "abcdef.pdf".
    return cutAtCharacter(stem, AMaximumBytes - extension.size()) + std::string(extension);
}

void SaveImapAttachments(Application::IMailRepository& AMails, const TImapParsedMessage& AMessage,
    const std::string& AAttachmentRoot, const Core::TEntityId& AMessageId)
{
    const std::string folder = MessageFolder(AAttachmentRoot, AMessageId);
    for (size_t i = 0; i < AMessage.Parts.size(); ++i) {
        const TImapMimePart& part = AMessage.Parts[i];
        if (!part.IsAttachment)
            continue;
        // The index is the position among all parts, body texts included, so it may have gaps. It
        // goes into both the file name and the id, and must be counted the same way on each import
        // of a message.
        const int index = static_cast<int>(i);
        TMailAttachment attachment;
        attachment.FileName = ImapAttachmentFileName(part.FileName, index);
        // The write makes the folder (0700, as every folder of the data root).
        attachment.LocalPath
            = (std::filesystem::path(folder) / FormatPartFileName(index, ShortenAttachmentFileName(attachment.FileName)))
                  .string();
        // The file is written before its row is saved, so a failed write throws without leaving a
        // row that points to nothing.
        WriteAttachmentBytes(attachment.LocalPath,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.Content.data()), part.Content.size()), true);
        // The index sets apart two parts with the same name and no Content-ID, which would
        // otherwise share one id.
        attachment.Id = Core::StableEntityId(
            AMessageId, part.ContentId + ":" + attachment.FileName + ":" + std::to_string(index));
        attachment.MessageId = AMessageId;
        attachment.ContentType = part.ContentType;
        attachment.ContentId = StripAngleEnds(part.ContentId);
        attachment.SizeBytes = AttachmentContentSize(attachment.LocalPath);
        // A Content-ID makes the part inline whatever its disposition says, since HTML bodies
        // refer to embedded images by that id.
        attachment.IsInline = Core::AsciiEqualsIgnoreCase(part.Disposition, "inline") || !attachment.ContentId.empty();
        AMails.SaveAttachment(attachment);
    }
}

// Leaves the stored attachments alone when their number matches the message and each file is still
// there; contents are not compared. Otherwise all of them are removed and saved anew, which also
// restores a single missing file.
void RefreshImapAttachments(Application::IMailRepository& AMails, const TImapParsedMessage& AMessage,
    const std::string& AAttachmentRoot, const Core::TEntityId& AMessageId)
{
    std::vector<TMailAttachment> stored = AMails.GetAttachments(AMessageId);
    const int expected = AMessage.AttachmentCount();
    if (static_cast<int>(stored.size()) == expected) {
        bool complete = true;
        for (const auto& attachment : stored) {
            std::error_code error;
            if (Core::Trim(attachment.LocalPath).empty() || !std::filesystem::exists(attachment.LocalPath, error)) {
                complete = false;
                break;
            }
        }
        if (complete)
            return;
    }
    for (const auto& attachment : stored) {
        // File before row: if the deletion throws, the row still knows the path and a later
        // attempt can find the file.
        DeleteFileInsideRoot(AAttachmentRoot, attachment.LocalPath);
        AMails.DeleteAttachment(attachment.Id);
    }
    if (expected > 0)
        SaveImapAttachments(AMails, AMessage, AAttachmentRoot, AMessageId);
}

namespace {

void DeleteImapAttachmentFiles(
    const std::vector<TMailAttachment>& AAttachments, const std::string& AAttachmentRoot, const Core::TEntityId& AMessageId)
{
    for (const auto& attachment : AAttachments)
        DeleteFileInsideRoot(AAttachmentRoot, attachment.LocalPath);
    // The folder path is built only from a root that is not blank and a well-formed id, so it
    // cannot come out as the root itself or as a relative path. The folder goes only when empty,
    // and failing to remove it is no error.
    if (!Core::Trim(AAttachmentRoot).empty() && Core::IsEntityId(AMessageId)) {
        std::string folder = MessageFolder(AAttachmentRoot, AMessageId);
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error))
            std::filesystem::remove(folder, error);
    }
}

}

void DeleteCachedImapMessage(
    Application::IMailRepository& AMails, const std::string& AAttachmentRoot, const Core::TEntityId& AMessageId)
{
    // The attachment rows hold the file paths, so they have to be read before the message is
    // deleted.
    DeleteImapAttachmentFiles(AMails.GetAttachments(AMessageId), AAttachmentRoot, AMessageId);
    AMails.DeleteCachedMessage(AMessageId);
}

// Deletes a message the server no longer has, unless a change to it is still queued. Returns false
// when the row was kept, and its files are then untouched. A repository without IMailSyncStateRows
// cannot make that check and deletes at once.
bool DeleteGoneImapMessage(Application::IMailRepository& AMails, const std::string& AAttachmentRoot,
    const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId)
{
    auto* rows = dynamic_cast<IMailSyncStateRows*>(&AMails);
    if (!rows) {
        DeleteCachedImapMessage(AMails, AAttachmentRoot, AMessageId);
        return true;
    }
    // The files go after the row, with the list read before it: a message that a change
    // queued meanwhile keeps keeps its attachments too.
    const std::vector<TMailAttachment> attachments = AMails.GetAttachments(AMessageId);
    if (!rows->DeleteGoneMessageUnlessQueued(AFolderId, AMessageId))
        return false;
    DeleteImapAttachmentFiles(attachments, AAttachmentRoot, AMessageId);
    return true;
}

bool FetchImapMessages(
    TVelImapClient& AClient, const std::vector<uint32_t>& AUids, std::map<uint32_t, TImapFetchedMessage>& AMessages)
{
    TImapPendingCommand pending;
    BeginFetchImapMessages(AClient, AUids, pending);
    return FinishFetchImapMessages(AClient, AUids, pending, AMessages);
}

void BeginFetchImapMessages(TVelImapClient& AClient, const std::vector<uint32_t>& AUids, TImapPendingCommand& APending)
{
    // A UID set cannot be empty in IMAP, so no command goes out for an empty list. The finishing
    // half makes the same test and must get the same list, or it would wait for an answer to
    // nothing. BODY.PEEK keeps the server from setting the \Seen flag.
    if (!AUids.empty())
        AClient.BeginUidFetch(ImapUidSet(AUids), "(UID FLAGS INTERNALDATE BODY.PEEK[])", APending);
}

// Reads the answer to BeginFetchImapMessages and merges it by UID. False means the command was
// refused, with AMessages left empty; true may still come with fewer messages than asked for,
// since those without a body are left out.
bool FinishFetchImapMessages(TVelImapClient& AClient, const std::vector<uint32_t>& AUids, TImapPendingCommand& APending,
    std::map<uint32_t, TImapFetchedMessage>& AMessages)
{
    AMessages.clear();
    if (AUids.empty())
        return true;
    std::vector<TImapFetchResponse> responses;
    if (!AClient.FinishUidFetch(APending, responses))
        return false;
    std::map<uint32_t, TImapFetchedMessage> fetched;
    std::set<uint32_t> withBody;
    for (auto& response : responses) {
        // A server may split the items of one message over several FETCH responses.
        if (!response.Uid)
            continue;
        // Creates the entry at the first response for a UID and finds it again for later ones, so
        // flags and body may arrive separately.
        TImapFetchedMessage& message = fetched[*response.Uid];
        if (response.Flags) {
            message.HasFlags = true;
            message.Flags = ImapFlagsFromList(*response.Flags);
        }
        if (response.InternalDate)
            message.InternalDate = *response.InternalDate;
        // A body too large to be read counts as delivered, with its size recorded and Raw left
        // empty, so the caller can tell it from a message the server did not send.
        if (response.OversizedLiteral) {
            message.OversizedBytes = *response.OversizedLiteral;
            withBody.insert(*response.Uid);
            continue;
        }
        for (auto& section : response.Sections)
            if (section.Section.empty() && !section.IsNil && !section.Origin) {
                message.Raw = std::move(section.Data);
                withBody.insert(*response.Uid);
            }
    }
    // Servers may send FETCH responses nobody asked for, such as flag changes of other messages;
    // only requested UIDs with a body are handed over. Entries are moved out, so each UID should
    // be in the list once.
    for (uint32_t uid : AUids)
        if (withBody.count(uid))
            AMessages[uid] = std::move(fetched[uid]);
    return true;
}

bool FetchImapMessageSizes(TVelImapClient& AClient, const std::vector<uint32_t>& AUids, std::map<uint32_t, uint64_t>& ASizes)
{
    ASizes.clear();
    if (AUids.empty())
        return true;
    std::vector<TImapFetchResponse> responses;
    if (!AClient.UidFetch(ImapUidSet(AUids), "(UID RFC822.SIZE)", responses))
        return false;
    // A UID without a size in the answer is missing from the map and does not appear as zero.
    for (const auto& response : responses)
        if (response.Uid && response.Rfc822Size)
            ASizes[*response.Uid] = *response.Rfc822Size;
    return true;
}

void PrepareImapMessage(std::string ARaw, TImapPreparedMessage& AMessage)
{
    AMessage = {};
    // The bytes stay with the result even when the parse fails, and the import checks the
    // signature on them later, so they are parsed in place and not consumed.
    AMessage.Raw = std::move(ARaw);
    TImapParsedMessage& first = AMessage.Parsed;
    if (!ParseImapMessage(AMessage.Raw, first))
        return;
    AMessage.Readable = true;
    // The windows-1252 reading can only win where the labelled one lost characters or
    // found no text at all (parts of the same structure decode to text in both
    // readings): otherwise the second parse is skipped.
    const std::string firstHtml = ImapHtmlBody(first);
    const std::string firstPlain = ImapPlainBody(first);
    // Each body is repaired once: the test and the choice below read the same text.
    std::string repairedHtml = Domain::RepairMisdecodedText(firstHtml);
    std::string repairedPlain = Domain::RepairMisdecodedText(firstPlain);
    // Blank text is not clean, so that a body which came out empty gets its chance in the second
    // reading.
    auto clean = [](const std::string& ARepaired) {
        return !Core::Trim(ARepaired).empty() && Domain::CountMisdecodedCharacters(ARepaired) == 0;
    };
    TImapParsedMessage second;
    bool hasSecond = false;
    std::string rewritten;
    // A missing HTML body is no reason for a second parse, but a missing plain text is. Clean
    // plain text without HTML skips it; one wrong character in either body asks for it.
    if (!(clean(repairedHtml) || Core::Trim(firstHtml).empty()) || !clean(repairedPlain))
        if (ReparseAsWindows1252(AMessage.Raw, rewritten))
            hasSecond = ParseImapMessage(rewritten, second);

    // Names, addresses and subject come from the first reading in any case; only the two bodies
    // are chosen between the readings.
    AMessage.FromName = Domain::RepairMisdecodedText(first.FromName);
    AMessage.ToAddresses = Domain::RepairMisdecodedText(first.ToAddresses);
    AMessage.CcAddresses = Domain::RepairMisdecodedText(first.CcAddresses);
    AMessage.Subject = Domain::RepairMisdecodedText(first.Subject);
    AMessage.BodyHtml = PreferBetterRepairedText(std::move(repairedHtml), hasSecond ? ImapHtmlBody(second) : std::string());
    AMessage.BodyText = PreferBetterRepairedText(std::move(repairedPlain), hasSecond ? ImapPlainBody(second) : std::string());
    AMessage.Preview = Domain::MakePreviewText(AMessage.BodyText, 240);
    AMessage.ConversationKey = ImapConversationKey(first);
}

// Stores one message and reports in ANew whether its row is new. Returns false, with nothing
// stored, when the message cannot be fetched or read. A prefetched message is used up by the call,
// because its contents are moved out.
bool ImportImapMessage(TImapRunContext& ARun, const TMailFolder& AFolder, const std::string& ARemoteName,
    uint32_t AUid, bool& ANew, TImapFetchedMessage* APrefetched)
{
    // Set ahead of the early returns, so a failed import does not leave the caller's old value.
    ANew = false;
    TImapPreparedMessage prepared;
    if (APrefetched && APrefetched->Prepared)
        prepared = std::move(*APrefetched->Prepared);
    else {
        std::string raw;
        if (APrefetched)
            raw = std::move(APrefetched->Raw);
        else if (!ARun.Client.UidFetchMessage(AUid, raw))
            return false;
        PrepareImapMessage(std::move(raw), prepared);
    }
    if (!prepared.Readable)
        return false;
    // Both references point into prepared, which therefore has to live to the end. The moves
    // further down take other members and leave Parsed and Raw intact.
    const TImapParsedMessage& first = prepared.Parsed;
    const std::string& raw = prepared.Raw;

    const std::string uidText = std::to_string(AUid);
    const std::string messageId = Core::TrimCopy(first.MessageId);
    TMailMessage message;
    // Built on the Message-ID, the key stays the same when the server gives the message a new UID.
    // Without one the UID takes its place, so UID 42 in INBOX ends the key with ":INBOX:42".
    const std::string key = ARun.Settings.IncomingHost + ":" + ARemoteName + ":" + (messageId.empty() ? uidText : messageId);
    // This id is provisional. A row that has it in the same folder, with this UID or with no
    // server id yet, is taken as the same message and updated; if it is held under UID 7 and this
    // one has UID 9, the key gets ":9" added.
    message.Id = Core::StableEntityId(ARun.Account.Id, key);
    // Message-IDs are not unique: another message with this one (a copy, a list's
    // duplicate, a resent mail) holds that row, here under its own UID or moved to another
    // folder, and this one gets a row of its own.
    if (TMailMessage holder; ARun.Mails.TryGetMessage(message.Id, holder)
        && (holder.FolderId != AFolder.Id || (!Core::Trim(holder.ServerId).empty() && Core::Trim(holder.ServerId) != uidText)))
        message.Id = Core::StableEntityId(ARun.Account.Id, key + ":" + uidText);
    // The user changed the message that had this id under another UID (deleted it, moved
    // it, marked it): this one, new mail that shares its Message-ID, is another message,
    // which those changes do not reach.
    else if (auto* rows = dynamic_cast<IMailSyncStateRows*>(&ARun.Mails);
             rows && rows->ChangedUnderAnotherServerId(AFolder.Id, message.Id, uidText))
        message.Id = Core::StableEntityId(ARun.Account.Id, key + ":" + uidText);
    message.AccountId = ARun.Account.Id;
    message.FolderId = AFolder.Id;
    message.ConversationId = Core::StableEntityId(ARun.Account.Id, prepared.ConversationKey);
    message.InternetMessageId = first.MessageId;
    message.InReplyTo = Core::TrimCopy(first.InReplyTo);
    message.References = Core::TrimCopy(first.References);
    message.ServerId = uidText;
    message.FromName = std::move(prepared.FromName);
    message.FromAddress = first.FromAddress;
    message.ToAddresses = std::move(prepared.ToAddresses);
    message.CcAddresses = std::move(prepared.CcAddresses);
    message.Subject = std::move(prepared.Subject);
    message.BodyHtml = std::move(prepared.BodyHtml);
    message.BodyText = std::move(prepared.BodyText);
    message.Preview = std::move(prepared.Preview);
    message.BodyKind = Core::Trim(message.BodyHtml).empty() ? Domain::mbkPlainText : Domain::mbkHtml;

    // The date comes from the message's own header, then from the server's INTERNALDATE, then from
    // the clock, so a stored message has a date in any case.
    Core::TDateTime received = first.DateUtc.MillisecondsSinceEpoch() > 0 ? first.DateUtc : Core::TDateTime();
    if (!received) {
        std::string internalDate;
        // With prefetched data no further command is sent, even when its date is empty.
        if (APrefetched)
            received = ParseImapInternalDate(APrefetched->InternalDate);
        else if (ARun.Client.UidFetchInternalDate(AUid, internalDate))
            received = ParseImapInternalDate(internalDate);
    }
    if (!received)
        received = Core::TDateTime::Now();
    message.ReceivedUtc = received;
    message.SentUtc = received;

    TImapMessageFlags flags = 0;
    // The comma expression copies the prefetched flags and then tests whether the server sent any.
    // Without flags the two fields keep their defaults and are not set from a zero that means
    // unknown.
    if (APrefetched ? (flags = APrefetched->Flags, APrefetched->HasFlags) : ARun.Client.UidFetchFlags(AUid, flags)) {
        message.IsRead = (flags & imfSeen) != 0;
        message.IsFlagged = (flags & imfFlagged) != 0;
    }
    message.HasAttachments = first.AttachmentCount() > 0;
    message.Priority = Domain::mpNormal;
    message.SendState = AFolder.Kind == Domain::mfkSent ? Domain::mssSent : Domain::mssNone;
    // A received message records a valid signature of its From address as msmSign: the
    // sender counts as verified (trusted senders then load remote images).
    if (ARun.Certificates && HasValidSignatureFrom(raw, first.FromAddress, *ARun.Certificates))
        message.SecurityMode = Domain::msmSign;

    TMailMessage existing;
    // Has to be asked before SaveMessage, after which the row would be found in any case.
    bool existed = ARun.Mails.TryGetMessage(message.Id, existing);
    if (AFolder.Kind == Domain::mfkSent) {
        if (ARun.SentCandidates)
            ReconcileSentMessage(*ARun.SentCandidates, message);
        else
            ReconcileSentMessage(&ARun.Mails, message);
        // Asked again because reconciling works on the message and the stored sent mail, and the
        // answer must fit the row that is saved next.
        existed = ARun.Mails.TryGetMessage(message.Id, existing);
    }
    // The row is saved ahead of its attachments, which refer to it by id.
    ARun.Mails.SaveMessage(message);
    // A message new to the store has no attachment rows (they go with their message), so
    // there are none to compare or replace.
    if (existed)
        RefreshImapAttachments(ARun.Mails, first, ARun.AttachmentRoot, message.Id);
    else if (first.AttachmentCount() > 0)
        SaveImapAttachments(ARun.Mails, first, ARun.AttachmentRoot, message.Id);
    if (!existed) {
        // Called after the attachments are stored, so a receiver can already load them. Only new
        // inbox messages are announced, while the counter includes new ones in every folder.
        if (AFolder.Kind == Domain::mfkInbox && ARun.MessageImported)
            ARun.MessageImported(message);
        ++ARun.ImportedCount;
    }
    ANew = !existed;
    return true;
}

}
