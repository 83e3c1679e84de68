// The vCard half of DavCodec.h: contacts read from CardDAV resources, new cards, and the
// write-back of a contact into the card the server last sent.

#include "Infrastructure/Dav/DavCodec.h"

#include "Domain/PostalAddresses.h"

#include "Core/Base64.h"
#include "Core/Digest.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Dav/DavCodecParts.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <algorithm>
#include <optional>

namespace Velmora::Infrastructure {

using namespace DavCodecParts;

namespace {

constexpr std::string_view ContactNamespace = "carddav-contact:";

// ---------------------------------------------------------------- contacts

// Which original line supplied which contact field, for the write-back.
enum TContactSlot : int { csFn, csN, csOrg, csTitle, csNote, csUrl, csCategories, csEmail1, csEmail2, csEmail3,
    csMobile, csBusiness, csOther, csBirthday, csAdrWork, csAdrHome, csAdrOther, csPhoto, csSlotCount };

// The seven parts of ADR (RFC 6350 §6.3.1), named for the address texts of the store.
constexpr std::string_view AdrPartNames[] = { "pobox", "extended", "street", "locality", "region", "code", "country" };

// Which address of the contact an ADR line is: by its TYPE, business first.
TContactSlot AdrSlotOf(std::string_view ALine)
{
    const size_t colon = ALine.find(':');
    const std::string head = Core::AsciiUpperCase(ALine.substr(0, colon == std::string_view::npos ? ALine.size() : colon));
    if (head.find("WORK") != std::string::npos)
        return csAdrWork;
    if (head.find("HOME") != std::string::npos)
        return csAdrHome;
    return csAdrOther;
}

std::string& AddressOfSlot(Domain::TContact& C, TContactSlot ASlot)
{
    return ASlot == csAdrWork ? C.PostalAddress : ASlot == csAdrHome ? C.HomeAddress : C.OtherAddress;
}

// The non-empty parts of an ADR value, in order, with their names.
std::vector<Domain::TPostalAddressPart> AdrParts(std::string_view ARaw);

// The parts of a structured value (RFC 6350 §3.3): split at each ";" that no backslash
// escapes, each part unescaped.
std::vector<std::string> StructuredParts(std::string_view ARaw)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < ARaw.size(); ++i) {
        const char c = ARaw[i];
        if (c == '\\' && i + 1 < ARaw.size()) {
            const char next = ARaw[++i];
            parts.back() += next == 'n' || next == 'N' ? '\n' : next;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::vector<Domain::TPostalAddressPart> AdrParts(std::string_view ARaw)
{
    const std::vector<std::string> values = StructuredParts(ARaw);
    std::vector<Domain::TPostalAddressPart> parts;
    for (size_t i = 0; i < values.size() && i < std::size(AdrPartNames); ++i)
        if (!Core::Trim(values[i]).empty())
            parts.push_back({ std::string(AdrPartNames[i]), values[i] });
    return parts;
}

// An ADR value from an address text: all of it in the street part.
std::string AdrValueOfText(const std::string& AText)
{
    // Lines within a part are escaped line breaks (RFC 6350 §3.4): a bare one would end the
    // content line and the server refuses the card.
    std::string street;
    for (const std::string& line : Domain::PostalAddressLines(AText))
        street += (street.empty() ? "" : "\\n") + EscapeICalText(line);
    return ";;" + street + ";;;;";
}

// A telephone number of vCard 4 is a URI (VALUE=uri, "tel:+47-..."): the number is the
// part after "tel:".
std::string PhoneNumberOf(const std::string& AValue)
{
    const std::string_view value = Core::Trim(AValue);
    return Core::AsciiStartsWithIgnoreCase(value, "tel:") ? Core::TrimCopy(value.substr(4)) : std::string(value);
}

// BDAY as a date: "yyyy-mm-dd", "yyyymmdd", or a date-time of which the date counts
// (RFC 6350 §6.2.5); none for anything else, such as a date without a year.
Core::TDateTime ReadBirthday(std::string_view AValue)
{
    std::string digits;
    for (const char c : Core::Trim(AValue)) {
        if (c == 'T' || c == 't')
            break;
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-')
            return {};
    }
    if (digits.size() != 8)
        return {};
    const int year = std::stoi(digits.substr(0, 4));
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    try {
        return Core::TDateTime::Encode(year, month, day);
    } catch (const std::exception&) {
        return {};
    }
}

std::string BirthdayText(Core::TDateTime ADate)
{
    if (ADate.IsNone())
        return {};
    const Core::TDateTimeParts p = ADate.Decode();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    return text;
}

// The photo of one PHOTO line: vCard 3 holds the picture inline as base64
// (ENCODING=b or BASE64, its TYPE the image format), vCard 4 as a data: URI
// ("data:image/png;base64,..."); any other value is a reference to the picture.
TDavContactPhoto ReadPhotoLine(std::string_view ALine)
{
    TDavContactPhoto photo;
    const std::string raw = Core::TrimCopy(ICalRawValue(ALine));
    if (raw.empty())
        return photo;
    photo.Version = Core::Sha256Hex(raw).substr(0, 32);
    const std::string encoding = Core::AsciiLowerCase(ICalParameter(ALine, "ENCODING"));
    if (encoding == "b" || encoding == "base64") {
        photo.Bytes = Core::Base64Decode(raw);
        const std::string type = Core::AsciiLowerCase(ICalParameter(ALine, "TYPE"));
        if (!type.empty())
            photo.MediaType = type.find('/') == std::string::npos ? "image/" + type : type;
        return photo;
    }
    if (Core::AsciiStartsWithIgnoreCase(raw, "data:")) {
        // Servers that treat the value as text store it escaped ("data:image/png\;base64\,...");
        // a URI holds no backslash of its own.
        std::string uri;
        for (size_t i = 0; i < raw.size(); ++i)
            uri += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
        const size_t comma = uri.find(',');
        if (comma == std::string::npos)
            return photo;
        const std::string head = Core::AsciiLowerCase(uri.substr(5, comma - 5));
        const size_t semicolon = head.find(';');
        photo.MediaType = head.substr(0, semicolon);
        // Without ";base64" the data is URL-encoded text, which no picture is.
        if (head.find(";base64") != std::string::npos)
            photo.Bytes = Core::Base64Decode(std::string_view(uri).substr(comma + 1));
        return photo;
    }
    photo.Uri = raw;
    return photo;
}

// The PHOTO line of a picture in the card's form: a data: URI for vCard 4, inline base64
// with the format as TYPE for vCard 3.
std::string PhotoLine(std::string_view ABytes, bool AVCard4)
{
    const std::string type = DavPhotoMediaType(ABytes);
    if (AVCard4)
        return "PHOTO:data:" + type + ";base64," + Core::Base64Encode(ABytes);
    return "PHOTO;ENCODING=b;TYPE=" + Core::AsciiUpperCase(type.substr(6)) + ":" + Core::Base64Encode(ABytes);
}

// The picture file a contact names; empty when it has none or it cannot be read.
std::string PhotoFileBytes(const Domain::TContact& C)
{
    if (Core::Trim(C.PhotoPath).empty())
        return {};
    try {
        const std::vector<uint8_t> bytes = ReadAttachmentBytes(Core::TrimCopy(C.PhotoPath));
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return {};
    }
}

struct TContactRead {
    Domain::TContact Contact;
    std::optional<size_t> Slots[csSlotCount];
};

TContactRead ReadContact(const std::vector<std::string>& ALines, const std::vector<size_t>& AIndices,
    std::string_view AAccountId, std::string_view AServerId)
{
    TContactRead read;
    Domain::TContact& c = read.Contact;
    c.Id = Core::StableEntityId(std::string(ContactNamespace) + std::string(AAccountId), AServerId);
    c.AccountId = std::string(AAccountId);
    c.ServerId = std::string(AServerId);
    for (size_t index : AIndices) {
        const std::string& line = ALines[index];
        const std::string name = ICalPropertyName(line);
        const std::string value = ICalPropertyValue(line);
        auto set = [&](std::string& AField, TContactSlot ASlot) {
            AField = value;
            read.Slots[ASlot] = index;
        };
        if (name == "FN")
            set(c.DisplayName, csFn);
        else if (name == "N") {
            std::vector<std::string> parts(1);
            for (char ch : value) {
                if (ch == ';')
                    parts.emplace_back();
                else
                    parts.back() += ch;
            }
            c.Surname = parts[0];
            c.GivenName = parts.size() > 1 ? parts[1] : "";
            c.MiddleName = parts.size() > 2 ? parts[2] : "";
            read.Slots[csN] = index;
        } else if (name == "ORG") {
            // The organisation's name, then its units: the first unit is the department.
            const std::vector<std::string> parts = StructuredParts(ICalRawValue(line));
            c.Company = parts[0];
            c.Department = parts.size() > 1 ? parts[1] : std::string();
            read.Slots[csOrg] = index;
        } else if (name == "BDAY") {
            c.Birthday = ReadBirthday(value);
            read.Slots[csBirthday] = index;
        } else if (name == "PHOTO") {
            if (!read.Slots[csPhoto]) {
                const TDavContactPhoto photo = ReadPhotoLine(line);
                c.PhotoServerId = photo.Uri.empty() ? (photo.Version.empty() ? std::string() : std::string(InlinePhotoId)) : photo.Uri;
                c.PhotoETag = photo.Version;
                read.Slots[csPhoto] = index;
            }
        } else if (name == "ADR") {
            const TContactSlot slot = AdrSlotOf(line);
            if (!read.Slots[slot]) {
                AddressOfSlot(c, slot) = Domain::PostalAddressText(AdrParts(ICalRawValue(line)));
                read.Slots[slot] = index;
            }
        }
        else if (name == "TITLE")
            set(c.JobTitle, csTitle);
        else if (name == "NOTE")
            set(c.Notes, csNote);
        else if (name == "URL")
            set(c.WebPage, csUrl);
        else if (name == "CATEGORIES")
            set(c.Categories, csCategories);
        else if (name == "EMAIL") {
            if (c.Email1.empty())
                set(c.Email1, csEmail1);
            else if (c.Email2.empty())
                set(c.Email2, csEmail2);
            else if (c.Email3.empty())
                set(c.Email3, csEmail3);
        } else if (name == "TEL") {
            if (Core::AsciiUpperCase(line).find("CELL") != std::string::npos)
                set(c.PhoneMobile, csMobile);
            else if (c.PhoneBusiness.empty())
                set(c.PhoneBusiness, csBusiness);
            else
                set(c.PhoneOther, csOther);
            for (std::string* phone : {&c.PhoneMobile, &c.PhoneBusiness, &c.PhoneOther})
                *phone = PhoneNumberOf(*phone);
        }
    }
    if (c.DisplayName.empty())
        c.DisplayName = Core::TrimCopy(c.GivenName + " " + c.Surname);
    return read;
}

// The lines of the whole text as one component when it has no BEGIN:VCARD.
std::vector<size_t> ContactLineIndices(const std::vector<std::string>& ALines, size_t& AEnd)
{
    const auto cards = FindComponents(ALines, "VCARD");
    if (!cards.empty()) {
        AEnd = cards.front().End;
        return cards.front().Lines;
    }
    std::vector<size_t> all(ALines.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    AEnd = ALines.size();
    return all;
}

}

std::string DavPhotoMediaType(std::string_view ABytes)
{
    if (ABytes.starts_with("\x89PNG"))
        return "image/png";
    if (ABytes.starts_with("GIF8"))
        return "image/gif";
    if (ABytes.starts_with("BM"))
        return "image/bmp";
    return "image/jpeg";
}

TDavContactPhoto ReadDavContactPhoto(std::string_view AText)
{
    const std::vector<std::string> lines = UnfoldICalLines(AText);
    size_t end = 0;
    for (const size_t index : ContactLineIndices(lines, end))
        if (ICalPropertyName(lines[index]) == "PHOTO")
            return ReadPhotoLine(lines[index]);
    return {};
}

Domain::TContact ParseDavContact(std::string_view AAccountId, std::string_view AServerId, std::string_view AText)
{
    const std::vector<std::string> lines = UnfoldICalLines(AText);
    size_t end = 0;
    return ReadContact(lines, ContactLineIndices(lines, end), AAccountId, AServerId).Contact;
}

void KeepFieldsTheCardDoesNotCarry(Domain::TContact& ARead, const Domain::TContact& ALocal)
{
    for (std::string Domain::TContact::*field : { &Domain::TContact::NickName, &Domain::TContact::FileAs,
             &Domain::TContact::OfficeLocation, &Domain::TContact::PhoneBusiness2, &Domain::TContact::PhoneHome,
             &Domain::TContact::PhoneHome2, &Domain::TContact::FaxBusiness, &Domain::TContact::FaxHome, &Domain::TContact::Pager,
             &Domain::TContact::SpouseName, &Domain::TContact::ManagerName, &Domain::TContact::AssistantName,
             &Domain::TContact::InstantMessagingAddress, &Domain::TContact::CertificatesJson,
             &Domain::TContact::BusinessCardLayoutJson })
        ARead.*field = ALocal.*field;
    ARead.Anniversary = ALocal.Anniversary;
    ARead.FollowUpUtc = ALocal.FollowUpUtc;
    ARead.IsPrivate = ALocal.IsPrivate;
}

std::string BuildDavContact(const Domain::TContact& C)
{
    std::string out;
    AppendLine(out, "BEGIN:VCARD");
    AppendLine(out, "VERSION:3.0");
    AppendLine(out, "UID:" + C.Id);
    AppendLine(out, "FN:" + EscapeDavText(C.DisplayName));
    AppendLine(out, "N:" + EscapeDavText(C.Surname) + ";" + EscapeDavText(C.GivenName) + ";"
            + EscapeDavText(C.MiddleName) + ";;");
    auto optional = [&](std::string_view APrefix, const std::string& AValue) {
        if (!AValue.empty())
            AppendLine(out, std::string(APrefix) + EscapeDavText(AValue));
    };
    optional("EMAIL;TYPE=INTERNET:", C.Email1);
    optional("EMAIL;TYPE=INTERNET:", C.Email2);
    optional("EMAIL;TYPE=INTERNET:", C.Email3);
    optional("TEL;TYPE=CELL:", C.PhoneMobile);
    optional("TEL;TYPE=WORK:", C.PhoneBusiness);
    optional("TEL;TYPE=OTHER:", C.PhoneOther);
    if (!C.Company.empty() || !C.Department.empty())
        AppendLine(out, "ORG:" + EscapeDavText(C.Company) + (C.Department.empty() ? "" : ";" + EscapeDavText(C.Department)));
    optional("TITLE:", C.JobTitle);
    optional("NOTE:", C.Notes);
    if (!C.Birthday.IsNone())
        AppendLine(out, "BDAY:" + BirthdayText(C.Birthday));
    for (const auto& [text, head] : { std::pair { &C.PostalAddress, "ADR;TYPE=WORK:" },
             std::pair { &C.HomeAddress, "ADR;TYPE=HOME:" }, std::pair { &C.OtherAddress, "ADR:" } })
        if (!Domain::PostalAddressLines(*text).empty())
            AppendLine(out, head + AdrValueOfText(*text));
    if (const std::string photo = PhotoFileBytes(C); !photo.empty())
        AppendLine(out, PhotoLine(photo, false));
    AppendLine(out, "END:VCARD");
    return out;
}

std::string MergeDavContact(std::string_view AOriginal, const Domain::TContact& C)
{
    const std::vector<std::string> lines = UnfoldICalLines(AOriginal);
    if (FindComponents(lines, "VCARD").empty())
        return BuildDavContact(C);
    size_t end = 0;
    const TContactRead old = ReadContact(lines, ContactLineIndices(lines, end), C.AccountId, C.ServerId);
    std::vector<TReplacement> replacements;
    // A changed field replaces the line it came from, keeping that line's parameters; a
    // cleared field removes it; a new one is added before END:VCARD.
    auto field = [&](TContactSlot ASlot, const std::string& AOld, const std::string& ANew, std::string_view AName) {
        if (AOld == ANew)
            return;
        TReplacement r;
        r.Line = old.Slots[ASlot];
        if (!ANew.empty()) {
            std::string head(AName);
            if (r.Line) {
                const std::string& line = lines[*r.Line];
                const size_t colon = line.size() - ICalRawValue(line).size() - 1;
                head = line.substr(0, colon);
            }
            // A number the server holds as a URI ("tel:...") stays one.
            const bool uri = r.Line && Core::AsciiStartsWithIgnoreCase(Core::Trim(ICalRawValue(lines[*r.Line])), "tel:");
            r.NewLines.push_back(head + ":" + (uri ? "tel:" : "") + EscapeDavText(ANew));
        }
        replacements.push_back(std::move(r));
    };
    // The store repairs mis-decoded text when it reads a record, so the record the user
    // edited holds the repaired value; compared with the repaired server value, a field
    // the user left alone is unchanged and its line stays as the server holds it.
    Domain::TContact o = old.Contact;
    Domain::RepairContactText(o);
    field(csFn, o.DisplayName, C.DisplayName, "FN");
    if (o.Surname != C.Surname || o.GivenName != C.GivenName || o.MiddleName != C.MiddleName) {
        TReplacement r;
        r.Line = old.Slots[csN];
        std::string tail = ";;";
        if (r.Line) {
            // Prefix and suffix (parts 4 and 5) stay as the server had them.
            const std::string_view raw = ICalRawValue(lines[*r.Line]);
            size_t cut = 0;
            for (int part = 0; part < 3 && cut != std::string_view::npos; ++part) {
                cut = raw.find(';', cut);
                while (cut != std::string_view::npos && cut > 0 && raw[cut - 1] == '\\')
                    cut = raw.find(';', cut + 1);
                if (cut != std::string_view::npos && part < 2)
                    ++cut;
            }
            tail = cut == std::string_view::npos ? ";;" : std::string(raw.substr(cut));
        }
        r.NewLines.push_back("N:" + EscapeDavText(C.Surname) + ";" + EscapeDavText(C.GivenName) + ";"
            + EscapeDavText(C.MiddleName) + tail);
        replacements.push_back(std::move(r));
    }
    if (o.Company != C.Company || o.Department != C.Department) {
        // ORG is the organisation and its units: the department is the first unit; units
        // after it stay as the server had them.
        TReplacement r;
        r.Line = old.Slots[csOrg];
        std::string head = "ORG";
        std::string units;
        if (r.Line) {
            const std::string& line = lines[*r.Line];
            head = line.substr(0, line.size() - ICalRawValue(line).size() - 1);
            const std::vector<std::string> parts = StructuredParts(ICalRawValue(line));
            for (size_t i = 2; i < parts.size(); ++i)
                units += ";" + EscapeDavText(parts[i]);
        }
        if (!C.Company.empty() || !C.Department.empty() || !units.empty())
            r.NewLines.push_back(head + ":" + EscapeDavText(C.Company)
                + (C.Department.empty() && units.empty() ? "" : ";" + EscapeDavText(C.Department)) + units);
        replacements.push_back(std::move(r));
    }
    if (o.Birthday != C.Birthday) {
        TReplacement r;
        r.Line = old.Slots[csBirthday];
        if (!C.Birthday.IsNone())
            r.NewLines.push_back("BDAY:" + BirthdayText(C.Birthday));
        replacements.push_back(std::move(r));
    }
    // An address changed in the program changes the parts of its ADR line that hold the
    // changed lines (the other parts and the line's parameters stay); a new one goes
    // into the street part of a new line; a cleared one removes its line.
    for (const auto& [slot, head] : { std::pair { csAdrWork, "ADR;TYPE=WORK" }, std::pair { csAdrHome, "ADR;TYPE=HOME" },
             std::pair { csAdrOther, "ADR" } }) {
        Domain::TContact copy = C;
        const std::string& now = AddressOfSlot(copy, slot);
        if (Domain::PostalAddressLines(AddressOfSlot(o, slot)) == Domain::PostalAddressLines(now))
            continue;
        TReplacement r;
        r.Line = old.Slots[slot];
        if (!r.Line) {
            r.NewLines.push_back(std::string(head) + ":" + AdrValueOfText(now));
        } else if (!Domain::PostalAddressLines(now).empty()) {
            const std::string& line = lines[*r.Line];
            const std::string_view raw = ICalRawValue(line);
            std::vector<std::string> values = StructuredParts(raw);
            values.resize(std::max(values.size(), std::size(AdrPartNames)));
            for (const Domain::TPostalAddressPart& change : Domain::PostalAddressChanges(now, AdrParts(raw), "street"))
                for (size_t i = 0; i < std::size(AdrPartNames); ++i)
                    if (AdrPartNames[i] == change.Name)
                        values[i] = change.Value;
            std::string value;
            for (size_t i = 0; i < values.size(); ++i) {
                std::string part;
                for (const std::string& each : Domain::PostalAddressLines(values[i]))
                    part += (part.empty() ? "" : "\\n") + EscapeICalText(each);
                value += (i == 0 ? "" : ";") + part;
            }
            r.NewLines.push_back(line.substr(0, line.size() - raw.size()) + value);
        }
        replacements.push_back(std::move(r));
    }
    field(csTitle, o.JobTitle, C.JobTitle, "TITLE");
    field(csNote, o.Notes, C.Notes, "NOTE");
    field(csUrl, o.WebPage, C.WebPage, "URL");
    field(csCategories, o.Categories, C.Categories, "CATEGORIES");
    field(csEmail1, o.Email1, C.Email1, "EMAIL;TYPE=INTERNET");
    field(csEmail2, o.Email2, C.Email2, "EMAIL;TYPE=INTERNET");
    field(csEmail3, o.Email3, C.Email3, "EMAIL;TYPE=INTERNET");
    field(csMobile, o.PhoneMobile, C.PhoneMobile, "TEL;TYPE=CELL");
    field(csBusiness, o.PhoneBusiness, C.PhoneBusiness, "TEL;TYPE=WORK");
    field(csOther, o.PhoneOther, C.PhoneOther, "TEL;TYPE=OTHER");
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(C.PhotoETag), PendingPhotoTag)) {
        // A picture chosen in the program replaces the server's; none removes it.
        TReplacement r;
        r.Line = old.Slots[csPhoto];
        const std::string photo = PhotoFileBytes(C);
        bool vcard4 = false;
        for (const size_t index : ContactLineIndices(lines, end))
            if (ICalPropertyName(lines[index]) == "VERSION")
                vcard4 = Core::Trim(ICalRawValue(lines[index])).starts_with("4");
        if (!photo.empty())
            r.NewLines.push_back(PhotoLine(photo, vcard4));
        if (!photo.empty() || Core::Trim(C.PhotoPath).empty())
            replacements.push_back(std::move(r));
    }
    return RewriteLines(lines, end, replacements);
}

}
