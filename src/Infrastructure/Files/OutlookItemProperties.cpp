/*
 * Turns the MAPI properties of one Outlook item into the import's record. Property ids are looked
 * up through IOutlookProperties, and the small converters here bring 8-bit and UTF-16 strings,
 * FILETIME values and raw integers into UTF-8 text and plain values. ReadItemProperties has to
 * come first, since it yields the code page that AddRecipient and ReadAttachmentProperties need
 * for 8-bit strings. An embedded message goes the other way: EmbeddedMessageAttachment renders its
 * finished record as Internet message text, pulling the attachments from that record through
 * pseudo paths.
 */
#include "Infrastructure/Files/OutlookItemProperties.h"
#include "Infrastructure/Files/OutlookRtf.h"
#include "Infrastructure/Mime/AttachmentFileReader.h"
#include "Infrastructure/Mime/MimeBuilder.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <unicode/ucnv.h>

#include <charconv>
#include <cstring>

namespace Velmora::Infrastructure::OutlookItems {

uint16_t Le16(std::string_view ABytes, size_t AAt)
{
    // Each byte passes through uint8_t first, as a signed char of 0x80 or more would spread its
    // sign bits over the result. Bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(static_cast<uint8_t>(ABytes[AAt]) | (static_cast<uint8_t>(ABytes[AAt + 1]) << 8));
}

uint32_t Le32(std::string_view ABytes, size_t AAt)
{
    uint32_t v = 0;
    // From the highest byte down: 78 56 34 12 grows from 0x12 over 0x1234 to 0x12345678.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(ABytes[AAt + i]);
    return v;
}

// The upper half is widened before the shift; shifting a 32-bit value by 32 is undefined.
uint64_t Le64(std::string_view ABytes, size_t AAt) { return Le32(ABytes, AAt) | (static_cast<uint64_t>(Le32(ABytes, AAt + 4)) << 32); }

std::string Utf16LeToUtf8(std::string_view ABytes)
{
    std::u16string units;
    units.reserve(ABytes.size() / 2);
    // An odd last byte has no partner and is dropped: five bytes give two units.
    for (size_t i = 0; i + 1 < ABytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<uint8_t>(ABytes[i]) | (static_cast<uint8_t>(ABytes[i + 1]) << 8));
    // Only zeros at the end go; one inside the text stays.
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    return Core::Utf16ToUtf8(units);
}

std::string CodePageToUtf8(std::string_view ABytes, uint32_t ACodePage)
{
    if (ABytes.empty())
        return {};
    // Bytes labelled UTF-8 that are not valid are repaired, not refused. Unlabelled bytes that are
    // not valid UTF-8 go on to the converters below.
    if (ACodePage == CodePageUtf8 || (ACodePage == 0 && Core::IsValidUtf8(ABytes)))
        return Core::IsValidUtf8(ABytes) ? std::string(ABytes) : Core::SanitizeUtf8(ABytes);
    const uint32_t codePage = ACodePage == 0 ? CodePageWindows1252 : ACodePage;
    // ICU lists code pages under differing names, so the spellings are tried in turn and the first
    // that opens and converts wins.
    for (const std::string& name : { "windows-" + std::to_string(codePage), "cp" + std::to_string(codePage),
             "ibm-" + std::to_string(codePage) }) {
        // A fresh status for each name: ICU functions return at once when handed an earlier
        // failure.
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name.c_str(), &status);
        if (!converter || U_FAILURE(status))
            continue;
        ucnv_close(converter);
        // Room for four UTF-8 bytes per input byte. A result that still did not fit would be an
        // ICU error and count as a failed name.
        std::string out(ABytes.size() * 4 + 4, '\0');
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), ABytes.data(),
            static_cast<int32_t>(ABytes.size()), &status);
        if (U_SUCCESS(status)) {
            out.resize(static_cast<size_t>(length));
            return out;
        }
    }
    // The last resort. An unknown page such as 99999 is read as Windows-1252, and if that fails
    // too, as UTF-8, whose branch above needs no converter. So the recursion ends after two steps
    // at most.
    return CodePageToUtf8(ABytes, CodePageWindows1252 == codePage ? CodePageUtf8 : CodePageWindows1252);
}

Core::TDateTime FileTimeToDateTime(uint64_t AFileTime)
{
    if (AFileTime == 0 || AFileTime == 0x7FFFFFFFFFFFFFFFull)
        return {};
    // FILETIME counts 100 ns steps from 1601. Dividing while still unsigned brings even the
    // largest input into the signed range: 116444736000000000 becomes 11644473600000 ms, less the
    // offset 0, which is 1970-01-01.
    const int64_t ms = static_cast<int64_t>(AFileTime / 10000) - FileTimeUnixOffsetMs;
    const Core::TDateTime value = Core::TDateTime::FromUnixMilliseconds(ms);
    return value.MillisecondsSinceEpoch() > 0 ? value : Core::TDateTime();
}

std::string UpperHex(std::string_view ABytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that the shift gives an index from 0 to 15. A 16-byte GUID becomes 32
    // characters.
    for (unsigned char c : ABytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string TrimmedText(std::string_view AText) { return Core::TrimCopy(AText); }

// A missing property and an empty one look the same to the caller; the fallbacks in this file test
// for empty text only.
std::string TextOf(IOutlookProperties& AProperties, uint16_t AId, uint32_t ACodePage)
{
    std::string value;
    return AProperties.Text(AId, ACodePage, value) ? value : std::string();
}

uint32_t IntegerOf(IOutlookProperties& AProperties, uint16_t AId, uint32_t ADefault)
{
    uint32_t value = 0;
    return AProperties.Integer(AId, value) ? value : ADefault;
}

namespace {

// Outlook's own fields among the public strings are no user-defined fields: the
// categories ("Keywords") and the names in URL or URN form.
bool IsUserPropertyName(std::string_view AName)
{
    return !Core::Trim(AName).empty() && AName != "Keywords" && AName.find(':') == std::string_view::npos
        && AName.find('/') == std::string_view::npos;
}

// Shortest round-trip form with a point, whatever the locale.
std::string FormatDouble(double AValue)
{
    char buffer[64];
    // to_chars writes no terminating zero, hence the string is built from the range up to end.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::vector<TOutlookUserProperty> UserPropertiesOf(IOutlookProperties& AProperties, uint32_t ACodePage)
{
    std::vector<TOutlookUserProperty> out;
    for (const TOutlookNamedValue& named : AProperties.PublicStringValues()) {
        if (!IsUserPropertyName(named.Name))
            continue;
        TOutlookUserProperty p;
        // Type keeps its default 1 (text) for both string cases; the other cases set their own
        // number.
        p.Name = named.Name;
        switch (named.Type) {
        case PtUnicode: p.Value = Utf16LeToUtf8(named.Data); break;
        case PtString8: p.Value = CodePageToUtf8(named.Data, ACodePage); break;
        case PtDouble: {
            double d = 0;
            // Fixed carries the eight bytes of the double as they are; they are copied, not
            // converted as a number.
            std::memcpy(&d, &named.Fixed, sizeof d);
            p.Type = 3;
            p.Value = FormatDouble(d);
            break;
        }
        case PtCurrency:
            p.Type = 14;
            // Currency is a signed integer in ten-thousandths: 123450 gives "12.345". The cast to
            // signed comes first so that negative amounts keep their sign.
            p.Value = FormatDouble(static_cast<double>(static_cast<int64_t>(named.Fixed)) / 10000.0);
            break;
        case PtTime:
            p.Type = 5;
            p.Value = FileTimeToDateTime(named.Fixed).ToIso8601();
            break;
        case PtBoolean:
            p.Type = 6;
            // A Boolean is 16 bits wide; whatever stands above them in Fixed is ignored.
            p.Value = (named.Fixed & 0xFFFF) != 0 ? "true" : "false";
            break;
        case PtInteger16:
        case PtInteger32:
            p.Type = 20;
            // The low 32 bits are read as signed, so 0xFFFFFFFF gives "-1".
            p.Value = std::to_string(static_cast<int32_t>(named.Fixed & 0xFFFFFFFFu));
            break;
        // Continues the loop over the properties, so a type without a case, such as binary, adds
        // no field.
        default: continue;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Outlook's categories: the named property "Keywords", a multi-valued string (one
// category a value; a single string is read as one).
std::vector<std::string> CategoriesOf(IOutlookProperties& AProperties, uint32_t ACodePage)
{
    std::vector<std::string> out;
    for (const TOutlookNamedValue& named : AProperties.PublicStringValues()) {
        if (named.Name != "Keywords")
            continue;
        std::vector<std::string> values = named.Values;
        if (named.Type == PtUnicode || named.Type == PtString8)
            values = { named.Data };
        for (const std::string& raw : values) {
            const bool wide = named.Type == PtUnicode || named.Type == PtMultipleUnicode;
            std::string value = wide ? Utf16LeToUtf8(raw) : std::string(raw);
            if (!wide) {
                // Terminating zeros are cut here because CodePageToUtf8 keeps them; Utf16LeToUtf8
                // cuts its own.
                while (!value.empty() && value.back() == '\0')
                    value.pop_back();
                value = CodePageToUtf8(value, ACodePage);
            }
            if (!Core::Trim(value).empty())
                out.push_back(Core::TrimCopy(value));
        }
    }
    return out;
}

// "Name <address>", the name quoted when it holds what would split the list.
std::string FormatRecipient(const std::string& AName, const std::string& AAddress)
{
    // With neither name nor address the result is empty, which AddRecipient takes as nothing to
    // add.
    if (AAddress.empty())
        return AName;
    if (AName.empty() || AName == AAddress)
        return AAddress;
    if (AName.find_first_of(",;\"<>") == std::string::npos)
        return AName + " <" + AAddress + ">";
    // A name such as Sales, North would read as two recipients in the list, so it is put in
    // quotes, with quotes and backslashes inside it escaped.
    std::string quoted = "\"";
    for (char c : AName) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\" <" + AAddress + ">";
}

}

void AddRecipient(TOutlookRecipients& AList, IOutlookProperties& ARecipient, uint32_t ACodePage)
{
    const std::string name = TrimmedText(TextOf(ARecipient, 0x3001, ACodePage));
    std::string address = TrimmedText(TextOf(ARecipient, 0x39FE, ACodePage)); // PidTagSmtpAddress
    if (address.empty()) {
        const std::string type = TextOf(ARecipient, 0x3002, ACodePage);
        const std::string email = TrimmedText(TextOf(ARecipient, 0x3003, ACodePage));
        // An "EX" address is an Exchange directory path, not something mail can be sent to. It is
        // used only when it holds an "@"; otherwise the recipient stands by name alone.
        if (!Core::AsciiEqualsIgnoreCase(type, "EX") || email.find('@') != std::string::npos)
            address = email;
    }
    const std::string entry = FormatRecipient(name, address);
    if (entry.empty())
        return;
    std::string* list = &AList.To;
    // Only the low four bits are the type, the upper ones are flags: 0x10000002 still means Cc. A
    // missing type counts as 1, and values other than 2 and 3 go to To.
    switch (IntegerOf(ARecipient, 0x0C15, 1) & 0x0F) { // PidTagRecipientType
    case 2: list = &AList.Cc; break;
    case 3: list = &AList.Bcc; break;
    default: break;
    }
    if (!list->empty())
        *list += "; ";
    *list += entry;
}

// The message's own properties into the record; recipients and attachments are the
// reader's.
TOutlookItemRecord ReadItemProperties(IOutlookProperties& AMessage, uint32_t& ACodePage)
{
    TOutlookItemRecord item;
    // Settled before the first string is read, as each TextOf below depends on it. When both
    // properties are missing it stays 0, and CodePageToUtf8 then judges by the bytes.
    ACodePage = IntegerOf(AMessage, 0x3FFD, 0); // PidTagMessageCodepage
    const uint32_t internetCodePage = IntegerOf(AMessage, 0x3FDE, 0); // PidTagInternetCodepage
    if (ACodePage == 0)
        ACodePage = internetCodePage;
    item.MessageClass = TrimmedText(TextOf(AMessage, 0x001A, ACodePage));
    item.Subject = TextOf(AMessage, 0x0037, ACodePage);
    item.SenderName = TextOf(AMessage, 0x0C1A, ACodePage);
    item.SenderAddress = TextOf(AMessage, 0x0C1F, ACodePage);
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(TextOf(AMessage, 0x0C1E, ACodePage)), "EX")) {
        // An Exchange sender: the SMTP address the item keeps beside the Exchange one.
        std::string smtp = TrimmedText(TextOf(AMessage, 0x5D01, ACodePage)); // PidTagSenderSmtpAddress
        if (smtp.empty())
            smtp = TrimmedText(TextOf(AMessage, 0x5D02, ACodePage)); // PidTagSentRepresentingSmtpAddress
        // Without a stored SMTP address the Exchange one read above stays.
        if (!smtp.empty())
            item.SenderAddress = smtp;
    }
    item.ToAddresses = TextOf(AMessage, 0x0E04, ACodePage);
    item.CcAddresses = TextOf(AMessage, 0x0E03, ACodePage);
    item.BccAddresses = TextOf(AMessage, 0x0E02, ACodePage);
    item.Body = TextOf(AMessage, 0x1000, ACodePage);
    std::string html;
    // HTML held as binary is in the Internet code page, which may differ from that of the item's
    // 8-bit strings. An item without the binary form may still hold the HTML as a string property.
    if (AMessage.Binary(0x1013, html))
        item.Html = CodePageToUtf8(html, internetCodePage);
    else
        item.Html = TextOf(AMessage, 0x1013, internetCodePage);
    // A body Outlook kept only as compressed RTF (PidTagRtfCompressed): the HTML it
    // encapsulates, or its text.
    std::string rtf;
    // The RTF is unpacked only when the HTML is blank, and below its text fills only a blank plain
    // body, so a body stored directly wins.
    if (Core::Trim(item.Html).empty() && AMessage.Binary(0x1009, rtf))
        if (const std::optional<std::string> raw = DecompressOutlookRtf(rtf)) {
            const TOutlookRtfBody body = ReadOutlookRtfBody(*raw, ACodePage != 0 ? ACodePage : internetCodePage);
            if (body.Kind == TOutlookRtfBody::rbkHtml)
                item.Html = body.Content;
            if (Core::Trim(item.Body).empty())
                item.Body = body.Text;
        }
    item.InternetMessageId = TrimmedText(TextOf(AMessage, 0x1035, ACodePage));
    uint64_t time = 0;
    if (AMessage.Time(0x0E06, time))
        item.ReceivedUtc = FileTimeToDateTime(time);
    if (AMessage.Time(0x0039, time))
        item.SentUtc = FileTimeToDateTime(time);
    // Bit 0 is the read mark: 0x11 is read, 0x10 is not. An item without flags counts as read.
    item.IsRead = (IntegerOf(AMessage, 0x0E07, 1) & 1) != 0; // PidTagMessageFlags: read
    item.IsFlagged = IntegerOf(AMessage, 0x1090, 0) != 0; // PidTagFlagStatus
    item.Importance = static_cast<int32_t>(IntegerOf(AMessage, 0x0017, 1)); // PidTagImportance
    // Outlook's ConversationID: PidTagConversationId, else the GUID part of the
    // conversation index; the entry id when there is neither.
    std::string key;
    std::string index;
    // The fixed part of a conversation index is 22 bytes: six of marker and time, then the 16-byte
    // GUID, hence the offset and the minimum length. Replies append bytes behind it; leaving them
    // out gives the whole thread one key.
    if (AMessage.Binary(0x3013, key) && !key.empty())
        item.ConversationKey = UpperHex(key);
    else if (AMessage.Binary(0x0071, index) && index.size() >= 22)
        item.ConversationKey = UpperHex(std::string_view(index).substr(6, 16));
    else if (AMessage.Binary(0x0FFF, key) && !key.empty())
        item.ConversationKey = UpperHex(key);
    item.UserProperties = UserPropertiesOf(AMessage, ACodePage);
    item.Categories = CategoriesOf(AMessage, ACodePage);
    return item;
}

// An attachment stored by value, or false for the other methods.
bool ReadAttachmentProperties(IOutlookProperties& AAttachment, uint32_t ACodePage, TOutlookAttachmentRecord& ARecord)
{
    // A missing method counts as by value. On false the record is untouched; on true its Content
    // is still for the caller to set.
    if (IntegerOf(AAttachment, 0x3705, 1) != 1) // PidTagAttachMethod: by value
        return false;
    // The long file name first, then the short one, then the display name; a blank one counts as
    // missing.
    ARecord.FileName = TextOf(AAttachment, 0x3707, ACodePage);
    if (Core::Trim(ARecord.FileName).empty())
        ARecord.FileName = TextOf(AAttachment, 0x3704, ACodePage);
    if (Core::Trim(ARecord.FileName).empty())
        ARecord.FileName = TextOf(AAttachment, 0x3001, ACodePage);
    ARecord.ContentType = TrimmedText(TextOf(AAttachment, 0x370E, ACodePage));
    ARecord.ContentId = TrimmedText(TextOf(AAttachment, 0x3712, ACodePage));
    return true;
}


namespace {

// The attachments of an embedded message, read from its record instead of files.
class TEmbeddedAttachmentReader final : public IAttachmentFileReader {
public:
    // Keeps only a reference, so the record has to outlive the reader.
    explicit TEmbeddedAttachmentReader(const TOutlookItemRecord& AMessage)
        : FMessage(AMessage)
    {
    }
    bool AttachmentFileExists(const std::string& APath) override { return Index(APath) < FMessage.Attachments.size(); }
    // The content is read from the record, from no file.
    std::string ReadableAttachmentPath(const std::string&) override { return {}; }
    std::string ReadAttachmentBytes(const std::string& APath) override
    {
        // A path that names no attachment raises std::out_of_range here; AttachmentFileExists
        // answers false for it.
        const TOutlookAttachmentRecord& record = FMessage.Attachments.at(Index(APath));
        return record.Content ? record.Content() : std::string();
    }

private:
    static size_t Index(const std::string& APath)
    {
        // The prefix is nine characters long: "embedded:12" gives 12. A path without it gives
        // SIZE_MAX, beyond the end of the attachment list.
        return APath.starts_with("embedded:") ? static_cast<size_t>(std::strtoul(APath.c_str() + 9, nullptr, 10)) : SIZE_MAX;
    }
    const TOutlookItemRecord& FMessage;
};

// A header value on one line.
std::string OneLine(std::string AText)
{
    // A line break inside a value would end its header line and turn the rest into a header of its
    // own.
    for (char& c : AText)
        if (c == '\r' || c == '\n')
            c = ' ';
    return AText;
}

}

void TEmbeddedMessageWalk::CheckCancelled() const
{
    // A null pointer and an empty function both mean that nobody can cancel.
    if (Cancelled && *Cancelled && (*Cancelled)())
        throw Core::EAbort("Outlook import cancelled.");
}

TOutlookAttachmentRecord EmbeddedMessageAttachment(const TOutlookItemRecord& AMessage, const std::string& ADisplayName)
{
    Domain::TMailMessage message;
    message.Subject = OneLine(AMessage.Subject);
    message.FromName = OneLine(AMessage.SenderName);
    message.FromAddress = OneLine(AMessage.SenderAddress);
    message.ToAddresses = OneLine(AMessage.ToAddresses);
    message.CcAddresses = OneLine(AMessage.CcAddresses);
    message.InternetMessageId = OneLine(AMessage.InternetMessageId);
    // An item without a submit time is dated by its delivery time.
    message.SentUtc = AMessage.SentUtc.IsNone() ? AMessage.ReceivedUtc : AMessage.SentUtc;
    message.BodyText = AMessage.Body;
    message.BodyHtml = AMessage.Html;
    message.BodyKind = Core::Trim(AMessage.Html).empty() ? Domain::mbkPlainText : Domain::mbkHtml;
    std::vector<Domain::TMailAttachment> attachments;
    for (size_t n = 0; n < AMessage.Attachments.size(); ++n) {
        const TOutlookAttachmentRecord& source = AMessage.Attachments[n];
        Domain::TMailAttachment attachment;
        attachment.FileName = OneLine(source.FileName);
        attachment.ContentType = OneLine(source.ContentType);
        attachment.ContentId = OneLine(source.ContentId);
        attachment.IsInline = !source.ContentId.empty();
        // The position in the record serves as the path; TEmbeddedAttachmentReader turns it back
        // into the index, so both must use the same form.
        attachment.LocalPath = "embedded:" + std::to_string(n);
        attachments.push_back(std::move(attachment));
    }
    TEmbeddedAttachmentReader reader(AMessage);
    // The reader is local and refers to AMessage, so the text is built in full here.
    const std::string text = BuildMimeBytes(Domain::TMailAccount {}, message, attachments, &reader);
    TOutlookAttachmentRecord record;
    std::string name = TrimmedText(ADisplayName);
    if (name.empty())
        name = TrimmedText(AMessage.Subject);
    if (name.empty())
        name = "Nachricht";
    // "Report" becomes "Report.eml", while "report.EML" stays as it is.
    if (!Core::AsciiEndsWithIgnoreCase(name, ".eml"))
        name += ".eml";
    record.FileName = name;
    record.ContentType = "message/rfc822";
    // The lambda holds its own copy of the text, so it can be called repeatedly and after AMessage
    // is gone.
    record.Content = [text] { return text; };
    return record;
}

}
