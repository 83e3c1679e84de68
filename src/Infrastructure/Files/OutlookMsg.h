#pragma once

// Outlook message files (.msg) without Outlook: an OLE compound file laid out as the
// Outlook Item (.msg) File Format [MS-OXMSG] describes, written through libgsf's
// compound-file writer (streams below 4096 bytes go to the mini stream).
//
// Layout: the storage "__nameid_version1.0" with three empty streams (no named
// properties); the stream "__properties_version1.0" with a 32-byte header (next
// attachment id and attachment count: the attachments written) and one 16-byte entry
// per property (tag, flags 6, then the fixed value or the size of a variable value,
// +2 for a UTF-16 string's terminator that the stream itself does not hold); one
// "__substg1.0_<TAG>" stream per string or binary value (UTF-16LE without terminator);
// one storage "__attach_version1.0_#<N>" per attachment whose file exists, with an
// 8-byte header of zeros. No recipient storages: the recipients are in the display
// properties and the transport headers.

#include "Domain/MailEntities.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

// One property to be written; the order of a list is the order of writing.
struct TMsgProperty {
    uint32_t Tag = 0;
    std::string Data;
    uint64_t FixedValue = 0;
    bool IsVariable = false;
    bool IsUnicode = false;
    // The values of a multi-valued string (PtypMultipleString, type 0x101F), as UTF-16LE
    // without terminator: one "__substg1.0_<TAG>-<N>" stream each beside the stream of
    // their lengths.
    std::vector<std::string> Values;
};

// Always true: the writer needs no Outlook.
bool IsMsgExportAvailable();

// Writes the message and those attachments whose LocalPath is a file (their plain
// content, decrypted when the file is encrypted) to a temporary sibling of the target,
// then renames it over the target. A failure (an attachment file that cannot be read
// among them) leaves an existing target unchanged and no temporary file.
void ExportMessageToMsg(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName);

// The same file as an Outlook template (.oft): beside the message table its importance
// (PidTagImportance), Bcc (PidTagDisplayBcc) and the user-defined fields of
// NativePropertiesJson as named properties of the public-strings set, in a root storage of
// Outlook's template class; written under a ".partial.oft" sibling first.
void ExportMessageToOft(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName);

// One user-defined field of NativePropertiesJson as a named property: its name and its
// value with the MAPI type of the field's type (the tag's id is the writer's).
struct TMsgUserProperty {
    std::string Name;
    TMsgProperty Value;
};
// The fields of the JSON array in order: numbers (3, 12, 14) as doubles, dates (5) as
// times, yes/no (6) as Booleans, durations and integers (7, 20, 21) as 32-bit integers,
// each as text when the value does not read as such; every other type as text. Elements
// without a name and a text that is no array are left out.
std::vector<TMsgUserProperty> ReadMsgUserPropertiesJson(const std::string& AJson);

// A compound file of any property lists in the .msg layout: the message's, one storage
// per recipient ("__recip_version1.0_#N") and per attachment, the named properties as
// public-strings names for ids 0x8000 + their position. Written in place, for files of
// layouts the message writer does not make. An attachment whose place in
// EmbeddedMessages holds a message gets it as its embedded message (the storage
// "__substg1.0_3701000D"; its names are those of the file).
struct TMsgFileContent {
    std::vector<TMsgProperty> Message;
    std::vector<std::vector<TMsgProperty>> Recipients;
    std::vector<std::vector<TMsgProperty>> Attachments;
    std::vector<std::string> Names;
    std::vector<TMsgFileContent> EmbeddedMessages;
};
void WriteMsgPropertyFile(const std::string& AFileName, const TMsgFileContent& AContent);

// The message properties in the order written.
std::vector<TMsgProperty> BuildMsgMessageProperties(const Domain::TMailMessage& AMessage, uint32_t AAttachmentCount);

}
