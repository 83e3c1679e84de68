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
};

// Always true: the writer needs no Outlook.
bool IsMsgExportAvailable();

// Writes the message and those attachments whose LocalPath is a file (their plain
// content, decrypted when the file is encrypted) to a temporary sibling of the target,
// then renames it over the target. A failure (an attachment file that cannot be read
// among them) leaves an existing target unchanged and no temporary file.
void ExportMessageToMsg(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName);

// The message properties in the order written.
std::vector<TMsgProperty> BuildMsgMessageProperties(const Domain::TMailMessage& AMessage, uint32_t AAttachmentCount);

}
