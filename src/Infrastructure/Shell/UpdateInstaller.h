#pragma once

// The update installer: turns an offer of the update service into a verified setup on
// disk and, when the program ends, starts that setup so that it replaces the program.
//
// Nothing the offer says is trusted unless the release key signed it: the offer must match
// a signed manifest naming a newer version than this build, the download must come from
// the release host over HTTPS, and the file must have the announced size and SHA-256 and
// be an x86-64 Linux executable. The download folder belongs to the user alone, and the
// file is checked again from the descriptor that runs it, so a setup changed after the
// download never starts.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

// The update service's offer; only the fields the installer, the update dialog and the
// main window read.
struct TUpdateOffer {
    bool UpdateAvailable = false;
    std::string LatestVersion;
    std::string ReleaseChannel;
    bool Mandatory = false;
    std::string Title;
    std::string ChecksumSha256;
    std::string SignatureAlgorithm;
    std::string SigningKeyId;
    // Base64 of the 64-byte signature (r then s) over UpdateManifestText.
    std::string UpdateManifestSignature;
    // The signed manifest, a JSON object.
    std::string UpdateManifestText;
    std::string DownloadPageUrl;
    std::string ArtifactType;
    std::string PlatformOs;
    std::string CpuArch;
    std::string FileName;
    int64_t FileSize = 0;
};

// What the build trusts. The program ships with nothing trusted (no release host) until the
// project has a release key of its own; tests install theirs.
struct TUpdateTrust {
    std::string ReleaseHost;
    // The release key, an ECDSA P-256 public point: X then Y, 32 bytes each, big-endian.
    std::array<uint8_t, 64> ReleasePublicKey {};
    std::string SigningKeyId;
    // The application's GUID, 36 lower-case characters with hyphens.
    std::string ApplicationId;
    // The running build's version; an offer must name a greater one.
    std::string BuildVersion = "1.0.0.0";
};

TUpdateTrust UpdateTrust();
void SetUpdateTrust(TUpdateTrust ATrust);

// A setup that passed every check, with what it was checked against: the launch checks the
// file again against the same size and digest.
struct TVerifiedSetup {
    std::string FileName;
    int64_t FileSize = 0;
    std::string ChecksumSha256;

    bool IsEmpty() const { return FileName.empty(); }
};

// Answers true when the download is to stop.
using TVelmoraUpdateCancelled = std::function<bool()>;
// Bytes received and the total; the total is 0 or negative when the server sent no length.
using TVelmoraUpdateProgress = std::function<void(int64_t AReceived, int64_t ATotal)>;

class TVelmoraUpdateInstaller {
public:
    // The folder downloads go to: "velmora/updates" below $XDG_CACHE_HOME (or ~/.cache).
    static std::string DownloadFolder();

    TVelmoraUpdateInstaller(TVelmoraUpdateProgress AProgress, TVelmoraUpdateCancelled ACancelled);

    // Checks the offer without touching the network; on false AError says why.
    static bool ValidateUpdateInfo(const TUpdateOffer& AOffer, std::string& AError);

    // Validates, downloads and verifies. On true ASetup names the verified setup; on false
    // it is empty, AError is set and no part file is left. Never raises. The callbacks are
    // called on the calling thread, from inside the transfer.
    bool DownloadAndVerify(const TUpdateOffer& AOffer, TVerifiedSetup& ASetup, std::string& AError);

    // True when ABase64Signature is exactly 64 bytes of strict base64 and the release key's
    // ECDSA P-256 signature over the SHA-256 of AManifestText, taken byte for byte.
    static bool VerifyManifestSignature(const std::string& AManifestText, const std::string& ABase64Signature);

    // The setup's arguments for replacing the installation that holds the program file.
    // Raises EArgumentException for a path holding a double quote or a control character.
    static std::vector<std::string> BuildInstallerParameters(const std::string& AApplicationFileName);

    // Checks the setup once more from the descriptor that then runs it, and starts it with
    // the parameters above: directly for an installation below the home folder, through
    // pkexec otherwise. Never raises.
    static bool LaunchInstaller(const TVerifiedSetup& ASetup, const std::string& AApplicationFileName, std::string& AError);

    // For installations managed by the system's package manager; nothing in the program
    // calls these.
    static std::string BuildLinuxPackageUpdateCommand();
    static bool LaunchLinuxPackageUpdate(std::string& AError);

    // True for a file of at least 256 bytes that is a 64-bit little-endian x86-64 ELF
    // executable or shared object. Reads through the descriptor from its start.
    static bool IsSetupExecutable(int AFileDescriptor);

    // A trusted update URL: https on port 443 of the release host, no user, password or
    // fragment, no control character.
    static bool IsTrustedUpdateUrl(const std::string& AUrl);

private:
    TVelmoraUpdateCancelled FCancelled;
    TVelmoraUpdateProgress FProgress;
};

}
