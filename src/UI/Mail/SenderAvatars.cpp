/*
 * Matches message senders to contact photos by normalised address and returns one result for each
 * message whose photo can be read. FindSenderAvatars builds an address lookup from the index, then
 * walks the messages and asks the probe about each new photo path. The probe is passed in, so the
 * matching itself does not touch the file system.
 */
#include "UI/Mail/SenderAvatars.h"

#include "Core/Utf8.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <map>
#include <optional>
#include <unordered_map>

namespace Velmora::UI {

std::string NormalizeAvatarAddress(std::string_view AText)
{
    std::string text = Core::TrimCopy(AText);
    // Searching from the end skips angle brackets inside a display name. "Team <MAILTO:A@B>"
    // becomes "MAILTO:A@B", then "A@B" and at last "a@b". Without a proper pair the whole text is
    // kept.
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    if (open != std::string::npos && close != std::string::npos && open < close)
        text = Core::TrimCopy(std::string_view(text).substr(open + 1, close - open - 1));
    if (Core::AsciiStartsWithIgnoreCase(text, "mailto:"))
        text = Core::TrimCopy(std::string_view(text).substr(7));
    // Only ASCII letters change, so the bytes of UTF-8 characters stay intact and the locale plays
    // no part.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

TAvatarFileProbe DefaultAvatarFileProbe()
{
    return [](const std::string& APath, std::string& AReadablePath, std::string& AFileTime) {
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file passes, while a folder or a
        // missing path fails.
        if (::stat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        const std::time_t seconds = static_cast<std::time_t>(info.st_mtim.tv_sec);
        std::tm utc {};
        gmtime_r(&seconds, &utc);
        char text[96];
        // tm_year counts from 1900 and tm_mon from 0, hence the additions. Nanoseconds are cut to
        // milliseconds: 12345678 gives "012". The fixed widths keep every field in its place.
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
            utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(info.st_mtim.tv_nsec / 1000000));
        AFileTime = text;
        AReadablePath = Infrastructure::ReadableAttachmentPath(APath);
        return true;
    };
}

std::vector<TVelmoraSenderAvatarResult> FindSenderAvatars(const std::vector<Domain::TMailMessage>& AMessages,
    const std::vector<Domain::TContactAvatar>& AIndex, const TAvatarFileProbe& AProbe, const std::function<bool()>& ATerminated)
{
    // The values point into AIndex, which must stay unchanged for the length of the call.
    std::unordered_map<std::string, const Domain::TContactAvatar*> byAddress;
    for (const Domain::TContactAvatar& entry : AIndex) {
        std::string address = NormalizeAvatarAddress(entry.EmailAddress);
        // Empty addresses are left out, so a message without a sender matches no contact. When two
        // entries share an address, the later one wins.
        if (!address.empty())
            byAddress[address] = &entry;
    }
    // Per photo path: the result made the first time, or nothing when its probe failed.
    std::map<std::string, std::optional<TVelmoraSenderAvatarResult>> byPath;
    std::vector<TVelmoraSenderAvatarResult> results;
    for (const Domain::TMailMessage& message : AMessages) {
        // An empty function means the search cannot be cancelled.
        if (ATerminated && ATerminated())
            break;
        auto found = byAddress.find(NormalizeAvatarAddress(message.FromAddress));
        if (found == byAddress.end())
            continue;
        const std::string path = Core::TrimCopy(found->second->PhotoPath);
        if (path.empty())
            continue;
        // Failed probes are remembered too, so a missing photo is not tried again for each message
        // of that sender.
        auto known = byPath.find(path);
        if (known == byPath.end()) {
            std::optional<TVelmoraSenderAvatarResult> made;
            try {
                std::string readable, time;
                if (AProbe(path, readable, time)) {
                    made.emplace();
                    made->PhotoPath = readable;
                    made->PhotoVersion = found->second->Version + "|" + time;
                }
            } catch (...) {
                // An exception from the probe counts as no photo and does not stop the search for
                // the other senders.
                made.reset();
            }
            known = byPath.emplace(path, made).first;
        }
        if (!known->second)
            continue;
        // A copy for each message, since the cached result is shared and carries no message id.
        TVelmoraSenderAvatarResult result = *known->second;
        result.MessageId = message.Id;
        results.push_back(std::move(result));
    }
    return results;
}

}
