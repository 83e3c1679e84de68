#pragma once

// Modified UTF-7 of mailbox names (RFC 3501 §5.1.3): printable ASCII stands for itself
// except "&", which is written "&-"; every other run of characters is "&", the
// modified base64 (with "," for "/") of its UTF-16 code units, and "-".

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

std::string EncodeImapUtf7(std::string_view AUtf8);
// Returns the UTF-8 name; a malformed sequence is kept as it stands.
std::string DecodeImapUtf7(std::string_view AName);

}
