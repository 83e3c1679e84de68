#pragma once

// The MAPI properties of one object of an Outlook file (a message, a recipient, an
// attachment) as both readers give them, and the mapping of a message's properties to
// the import's record. Shared by the .msg and .pst readers (OutlookMsgReader.cpp,
// OutlookPstReader.cpp); not used elsewhere.

#include "Infrastructure/Files/OutlookImport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure::OutlookItems {

inline constexpr uint16_t PtInteger16 = 0x0002;
inline constexpr uint16_t PtInteger32 = 0x0003;
inline constexpr uint16_t PtDouble = 0x0005;
inline constexpr uint16_t PtCurrency = 0x0006;
inline constexpr uint16_t PtBoolean = 0x000B;
inline constexpr uint16_t PtString8 = 0x001E;
inline constexpr uint16_t PtUnicode = 0x001F;
inline constexpr uint16_t PtTime = 0x0040;
inline constexpr uint16_t PtBinary = 0x0102;
inline constexpr uint16_t PtMultipleString8 = 0x101E;
inline constexpr uint16_t PtMultipleUnicode = 0x101F;

inline constexpr uint32_t CodePageUtf8 = 65001;
inline constexpr uint32_t CodePageWindows1252 = 1252;
inline constexpr int64_t FileTimeUnixOffsetMs = 11644473600000LL;

// PS_PUBLIC_STRINGS {00020329-0000-0000-C000-000000000046} as stored.
inline constexpr unsigned char PublicStringsGuid[16]
    = { 0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };

// Little-endian integers at AAt (the caller has checked that the bytes are there).
uint16_t Le16(std::string_view ABytes, size_t AAt);
uint32_t Le32(std::string_view ABytes, size_t AAt);
uint64_t Le64(std::string_view ABytes, size_t AAt);
// UTF-16LE bytes (terminating zeros dropped) as UTF-8.
std::string Utf16LeToUtf8(std::string_view ABytes);
// Bytes of a Windows code page as UTF-8. Without a code page, bytes that are valid UTF-8
// are taken as such (what earlier writers left unlabelled), others as Windows-1252.
std::string CodePageToUtf8(std::string_view ABytes, uint32_t ACodePage);
// None for 0, the "never" value and times before 1970.
Core::TDateTime FileTimeToDateTime(uint64_t AFileTime);
std::string UpperHex(std::string_view ABytes);
std::string TrimmedText(std::string_view AText);

// A named property's value with the name it has in the public-strings set.
struct TOutlookNamedValue {
    std::string Name;
    uint16_t Type = 0;
    uint64_t Fixed = 0;
    std::string Data;
    // The values of a multi-valued string, each as stored (UTF-16LE).
    std::vector<std::string> Values;
};

class IOutlookProperties {
public:
    virtual ~IOutlookProperties() = default;
    // A 16-bit, 32-bit or Boolean value.
    virtual bool Integer(uint16_t AId, uint32_t& AValue) = 0;
    virtual bool Time(uint16_t AId, uint64_t& AFileTime) = 0;
    // A Unicode or 8-bit string (in ACodePage) as UTF-8.
    virtual bool Text(uint16_t AId, uint32_t ACodePage, std::string& AValue) = 0;
    virtual bool Binary(uint16_t AId, std::string& AValue) = 0;
    virtual std::vector<TOutlookNamedValue> PublicStringValues() = 0;
};


std::string TextOf(IOutlookProperties& AProperties, uint16_t AId, uint32_t ACodePage);
uint32_t IntegerOf(IOutlookProperties& AProperties, uint16_t AId, uint32_t ADefault);

struct TOutlookRecipients {
    std::string To, Cc, Bcc;
};
// Appends the recipient as "Name <address>" to the list of its type (To when none).
void AddRecipient(TOutlookRecipients& AList, IOutlookProperties& ARecipient, uint32_t ACodePage);
// The message's own properties; ACodePage becomes the code page of its 8-bit strings.
// Recipients and attachments are the reader's.
TOutlookItemRecord ReadItemProperties(IOutlookProperties& AMessage, uint32_t& ACodePage);
// An embedded message as an attachment: its Internet message text (message/rfc822) under
// the attachment's display name, else the message's subject, with ".eml".
TOutlookAttachmentRecord EmbeddedMessageAttachment(const TOutlookItemRecord& AMessage, const std::string& ADisplayName);
// The walk of one item's embedded messages: the level reached, and the cancel question of
// the import (raises Core::EAbort when it answers true).
struct TEmbeddedMessageWalk {
    const std::function<bool()>* Cancelled = nullptr;
    int Depth = 0;
    // True when the messages embedded at the current level are still read.
    bool MayDescend() const { return Depth < MaxEmbeddedMessageDepth; }
    void CheckCancelled() const;
    TEmbeddedMessageWalk Inner() const { return { Cancelled, Depth + 1 }; }
};
// An attachment stored by value (its names and types), or false for the other methods.
bool ReadAttachmentProperties(IOutlookProperties& AAttachment, uint32_t ACodePage, TOutlookAttachmentRecord& ARecord);

}
