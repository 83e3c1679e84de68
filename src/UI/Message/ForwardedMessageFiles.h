#pragma once

// Forwarding a message as an attached .msg file: the file's name and the forward's
// subject, and where the file lives until the forward is sent.
//
// The .msg holds the message in clear (body and attachments, also of a protected store),
// so it never goes to the shared temporary folder: every forward gets a folder of its own
// ("Velmora-forwarded-<GUID>", 0700) inside a private folder of this user under
// $XDG_RUNTIME_DIR, else under $XDG_CACHE_HOME; the file is made 0600. The folders go when
// the program ends, and what an ended program left goes at the next first use. Sending
// the forward copies the file into the store first (the submission worker), so the copy
// here is only needed while the compose window holds it.

#include <string>

namespace Velmora::UI {

// The trimmed subject ("Nachricht" when blank) with every character that file names on
// other systems forbid (U+0000..U+001F and " * / : < > ? \ |) turned into "_", cut to at
// most 96 characters and trimmed again.
std::string ForwardedMessageFileBase(const std::string& ASubject);
// The subject unchanged when it starts with "WG:" (any case), else "WG: " before it.
std::string ForwardedMessageSubject(const std::string& ASubject);
// A new private folder for one forward (made, 0700); raises with a readable message when
// none can be had.
std::string NewForwardedMessageFolder();
// Makes the written file private to this user (0600).
void ProtectForwardedMessageFile(const std::string& APath);
// Removes the folders this process made (the program's end; also run at exit).
void RemoveForwardedMessageFiles();

}
