#pragma once

// The Internet message ids that the compose and outbox services give to outgoing mail
// (RFC 5322 §3.6.4): "<" + a random GUID in upper-case hexadecimal without braces + "@" +
// the local message-id domain + ">".

#include <string>

namespace Velmora::Application {

// The domain after "@"; "velmora.local" unless set.
std::string LocalMessageIdDomain();
// An empty (after trimming) domain restores the default.
void SetLocalMessageIdDomain(const std::string& ADomain);

// Raises Core::EInvalidOperation when the system gives no random bytes.
std::string NewInternetMessageId();

}
