#pragma once

// Checks the IMAP and SMTP settings that the automatic account set-up proposes, with
// the password just typed, before anything is stored: IMAP log-in and SELECT INBOX, then
// SMTP EHLO, STARTTLS and AUTH. Both sides must be encrypted. Raises on the first
// failure with the client's message; returns normally when both steps succeed.

#include "Domain/MailEntities.h"

#include <string>

namespace Velmora::Infrastructure {

void ProbeMailConnection(const Domain::TMailAccountSettings& ASettings, const std::string& APassword);

}
