#pragma once

// Whether the remote images of a shown message may load without asking, and the
// user's answers: a consent per message (504 hours, and only while every image it
// covers is still in the persistent remote-image cache) and a policy for automatic
// downloads (block flag, trusted-senders flag, trusted addresses and domains).
//
// Both live in "velmora-remote-images.ini" beside the profile database, section
// [RemoteImageConsent] (per message "<id>" = ISO 8601 UTC moment with milliseconds and
// "<id>.resources" = Base64 of the LF-joined image URLs; a later entry of a key replaces
// an earlier one, and a consent that ended is both keys with empty values) and
// [RemoteImagePolicy]. Older
// consents in the user-interface settings "velmora-ui.ini" are honoured and copied
// over; that file belongs to the settings and is only read here. A legacy consent that
// was found expired, incomplete or revoked is listed in [RemoteImageLegacyConsentsDone]
// of our own file, so that it is not honoured again.
//
// A consent given or ended is appended as whole lines in one write when the consent
// section is the file's last; every other write replaces the file atomically (a
// temporary file in the same folder, flushed to disk, then renamed over it), so a crash
// leaves the old or the new file, never a mix. A file that cannot be parsed is not rewritten. One process-wide lock serialises
// every read-modify-write. No operation raises.
//
// Trusted senders: a From address can be forged, so the trusted lists apply only to a
// sender whose address the caller has verified (a DKIM or DMARC pass for the From
// domain, or a valid S/MIME signature).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/DateTime.h"

namespace HtmlViewer {

inline constexpr std::string_view RemoteImageConsentFileName = "velmora-remote-images.ini";
inline constexpr std::string_view LegacyUiSettingsFileName = "velmora-ui.ini";
inline constexpr int64_t RemoteImageConsentLifetimeHours = 504;

enum TRemoteImageSenderVerification : uint8_t { rsvUnverified, rsvVerified };

struct TRemoteImagePolicyFlags {
    bool BlockAutomaticDownloads = true;
    bool PermitTrustedSenders = true;
};

struct TRemoteImageSafeEntryCounts {
    int32_t Senders = 0;
    int32_t Domains = 0;
};

bool HasRemoteImageConsent(const std::string& AStorePath, const std::string& AMessageId);
bool HasRemoteImageConsentAt(const std::string& AStorePath, const std::string& AMessageId, Velmora::Core::TDateTime ANow);
bool GrantRemoteImageConsent(const std::string& AStorePath, const std::string& AMessageId,
    const std::vector<std::string>& AUrls);
bool GrantRemoteImageConsentAt(const std::string& AStorePath, const std::string& AMessageId,
    const std::vector<std::string>& AUrls, Velmora::Core::TDateTime AMoment);
void RevokeRemoteImageConsent(const std::string& AStorePath, const std::string& AMessageId);

std::string NormalizeSenderAddress(std::string_view ADisplayAddress);
std::string ExtractSenderDomain(std::string_view ADisplayAddress);

TRemoteImagePolicyFlags ReadRemoteImagePolicyFlags(const std::string& AStorePath);
bool WriteRemoteImagePolicyFlags(const std::string& AStorePath, const TRemoteImagePolicyFlags& AFlags);
bool CanAutoLoadRemoteImages(const std::string& AStorePath, const std::string& ASender,
    TRemoteImageSenderVerification AVerification);
bool AddRemoteImageSafeSender(const std::string& AStorePath, const std::string& ASender);
bool AddRemoteImageSafeDomain(const std::string& AStorePath, const std::string& ASender);
bool ClearRemoteImageSafeEntries(const std::string& AStorePath);
TRemoteImageSafeEntryCounts CountRemoteImageSafeEntries(const std::string& AStorePath);

// ISO 8601 text with a "Z" (or a numeric offset) and optional fraction as a moment;
// None when it does not parse.
Velmora::Core::TDateTime ParseIso8601Utc(std::string_view AText);

}
