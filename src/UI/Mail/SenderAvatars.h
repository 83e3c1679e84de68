#pragma once

// Sender photos for the message list and the reading pane header: the contact photo
// index (address, photo file, version) matched against the senders of the loaded
// messages. The search runs on a worker of the mail frame; these are its pieces that
// need no window.

#include "Domain/Entities.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

struct TVelmoraSenderAvatarResult {
    Core::TEntityId MessageId;
    // A path the viewer can read (a decrypted view copy for an encrypted attachment file).
    std::string PhotoPath;
    // Changes whenever the photo changes: the index entry's version, "|", the file's
    // last-write time in UTC as "yyyymmddhhnnsszzz".
    std::string PhotoVersion;

    bool operator==(const TVelmoraSenderAvatarResult&) const = default;
};

// Trimmed; the text between the last "<" and the last ">" after it, trimmed; without a
// leading "mailto:" (any case); lower-cased.
std::string NormalizeAvatarAddress(std::string_view AText);

// For one photo file: the path the viewer reads and the file's time text; false (or an
// exception) when the file is missing or unreadable.
using TAvatarFileProbe = std::function<bool(const std::string& APath, std::string& AReadablePath, std::string& AFileTime)>;

// The probe over the file system and the attachment envelope.
TAvatarFileProbe DefaultAvatarFileProbe();

// The photo of each message's sender, in message order; each distinct photo path is
// probed once. Stops early (with what it found) once ATerminated answers true.
std::vector<TVelmoraSenderAvatarResult> FindSenderAvatars(const std::vector<Domain::TMailMessage>& AMessages,
    const std::vector<Domain::TContactAvatar>& AIndex, const TAvatarFileProbe& AProbe, const std::function<bool()>& ATerminated);

}
