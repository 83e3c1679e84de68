#pragma once

// Forwarding a message as an attached .msg file: where the file lives until the forward
// is sent, and the forward's subject.
//
// The .msg holds the message in clear (body and attachments, also of a protected store),
// so it lives in memory only: every forward gets a folder of its own
// ("Velmora-forwarded-<GUID>", 0700) inside this process's "velmora-forwarded-<GUID>"
// (UI/Views/PrivateFolders.h: a memory-backed private runtime folder, else /dev/shm); the
// file is made 0600. Its name is the neutral "Nachricht.msg": the subject stays inside
// the file and never becomes a file name (neither here nor in the store, which keeps the
// attachment under its name). The folders go when the program ends; what a dead process
// left goes at the next start. Sending the forward copies the file into the store first
// (the submission worker), so the copy here is only needed while the compose window
// holds it.

#include <string>

namespace Velmora::UI {

// The subject unchanged when it starts with "WG:" (any case), else "WG: " before it.
std::string ForwardedMessageSubject(const std::string& ASubject);
// A new private folder for one forward (made, 0700); raises with a readable message when
// none can be had.
std::string NewForwardedMessageFolder();
// "Nachricht.msg" in a new such folder.
std::string NewForwardedMessageFile();
// Makes the written file private to this user (0600).
void ProtectForwardedMessageFile(const std::string& APath);
// Removes the folders this process made, with its process folder (the program's end; the
// process folder also goes at exit).
void RemoveForwardedMessageFiles();

}
