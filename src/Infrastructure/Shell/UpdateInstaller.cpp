/*
 * Brings an offered update from its metadata to a running setup in two stages that the caller runs
 * in order. The first stage compares the offer with the signed manifest and the process-wide trust
 * settings, loads the file into a private cache folder under a ".part" name, and renames it once
 * size, SHA-256 and ELF header agree. It hands over a path, a size and a digest; the second stage
 * opens that path again, repeats those file checks and starts the setup in a child process. Errors
 * reach the caller as a false result with a German message, not as exceptions. A separate route
 * updates the installed package through pkexec and apt-get and shares nothing with the download.
 */
#include "Infrastructure/Shell/UpdateInstaller.h"

#include "Core/Base64.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Http/HttpClient.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed on unchanged to posix_spawn, fexecve and execve, so a child starts with the program's own
// environment.
extern char** environ;

namespace Velmora::Infrastructure {

namespace {

// Caps the size an offer may declare. The transfer is then limited by the declared size itself, so
// this is also the most the download writes.
constexpr int64_t MaxSetupBytes = 536870912; // 512 MiB
// Goes together with the machine number that IsSetupExecutable expects; a build for another
// processor has to change both.
constexpr const char* BuildArchitecture = "x64";
// Bodies of answers that are not the download (redirects, errors) are read and dropped;
// beyond this much the server is not answering as an update server does.
constexpr uint64_t MaxDiscardedBytes = 1 << 20;

constexpr const char* MsgNoNewVersion = "Die Updateinformation enthält keine neue Version.";
constexpr const char* MsgNotLinuxSetup = "Das angebotene Update ist kein Linux-Setup.";
constexpr const char* MsgWrongArchitecture = "Das angebotene Setup passt nicht zur Velmora-Architektur.";
constexpr const char* MsgBadFileName = "Der Dateiname des Updates ist ungültig.";
constexpr const char* MsgBadSize = "Die gemeldete Größe des Updates ist ungültig.";
constexpr const char* MsgNoChecksum = "Für das Update fehlt eine gültige SHA-256-Prüfsumme.";
constexpr const char* MsgWrongKey = "Das Update wurde nicht mit dem erwarteten Freigabeschlüssel signiert.";
constexpr const char* MsgUntrustedUrl = "Der Update-Download stammt nicht vom freigegebenen velReg-Server.";
constexpr const char* MsgBadManifest = "Das signierte Update-Manifest ist ungültig.";
constexpr const char* MsgManifestMismatch = "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein.";
constexpr const char* MsgBadSignature = "Die Signatur des Update-Manifests ist ungültig.";
constexpr const char* MsgCancelled = "Der Update-Download wurde abgebrochen.";
// The status goes in as text through FormatMessage, hence %s for a number.
constexpr const char* MsgHttpStatus = "Der velReg-Server antwortete mit HTTP %s.";
constexpr const char* MsgTooManyRedirects = "Der Update-Download enthält zu viele Weiterleitungen.";
constexpr const char* MsgUntrustedRedirect = "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet.";
// Covers a transfer that grows too long, a finished file of the wrong length, an oversized error
// or redirect body, and a file whose size differs at launch.
constexpr const char* MsgSizeMismatch = "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein.";
constexpr const char* MsgDigestMismatch = "Die SHA-256-Prüfsumme des Downloads ist ungültig.";
constexpr const char* MsgNoSetup = "Die heruntergeladene Datei ist kein gültiges Linux-Setup.";
constexpr const char* MsgSetupMissing = "Das geprüfte Update-Setup wurde nicht gefunden.";
constexpr const char* MsgBadInstallPath = "Der Installationspfad enthält ungültige Zeichen.";
constexpr const char* MsgLaunchFailed = "Das Update-Setup konnte nicht gestartet werden.";

// Guards GTrust. Code outside SetUpdateTrust reads the settings through CurrentTrust, which takes
// this lock.
std::mutex GTrustLock;
TUpdateTrust GTrust;

// Returns a copy, so the caller works on without the lock. Code that needs several fields to
// belong together takes one copy and reads them all from it.
TUpdateTrust CurrentTrust()
{
    std::lock_guard lock(GTrustLock);
    return GTrust;
}

bool SameText(std::string_view A, std::string_view B) { return Core::AsciiEqualsIgnoreCase(A, B); }

std::string SystemErrorText(int AError) { return std::strerror(AError); }

// A descriptor closed with the object.
struct TFd {
    // -1 means that no descriptor is held; Close and the destructor then do nothing.
    int Value = -1;
    TFd() = default;
    explicit TFd(int AValue)
        : Value(AValue)
    {
    }
    // Two owners of one descriptor would close it twice, and the second close could hit a file
    // opened meanwhile under the same number.
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() { Close(); }
    void Close()
    {
        if (Value >= 0)
            ::close(Value);
        // Makes Close repeatable: the download's failure path closes the file early and the
        // destructor runs again later.
        Value = -1;
    }
    int Release()
    {
        int value = Value;
        Value = -1;
        return value;
    }
};

// An incremental SHA-256. HexDigest finishes the calculation, so further data needs a Reset first.
struct TDigest {
    EVP_MD_CTX* Context = EVP_MD_CTX_new();
    TDigest() { Reset(); }
    ~TDigest() { EVP_MD_CTX_free(Context); }
    TDigest(const TDigest&) = delete;
    TDigest& operator=(const TDigest&) = delete;
    // Starts over in the same context, which gives each pass of the redirect loop an empty hash.
    void Reset()
    {
        if (!Context || EVP_DigestInit_ex(Context, EVP_sha256(), nullptr) != 1)
            throw Core::EInvalidOperation("SHA-256 ist nicht verfügbar.");
    }
    void Update(std::string_view ABytes) { EVP_DigestUpdate(Context, ABytes.data(), ABytes.size()); }
    std::string HexDigest()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(Context, digest, &length);
        static const char* hex = "0123456789abcdef";
        std::string text;
        // Each byte gives two lower-case digits, high half first: 0xA7 becomes "a7". The 32 bytes
        // of SHA-256 make 64 characters, the length IsHexDigest asks for.
        for (unsigned int i = 0; i < length; ++i) {
            text += hex[digest[i] >> 4];
            text += hex[digest[i] & 15];
        }
        return text;
    }
};

// The SHA-256 of everything the descriptor reads from its start; empty on a read error.
std::string DigestOfFile(int AFd)
{
    TDigest digest;
    std::string buffer(1 << 20, '\0');
    off_t offset = 0;
    for (;;) {
        // pread works with its own offset, so it starts at byte 0 wherever the descriptor stands
        // and leaves that position alone.
        ssize_t got = ::pread(AFd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        // The empty text cannot equal a 64-digit checksum, so a read error ends as a mismatch at
        // the caller.
        if (got < 0)
            return {};
        if (got == 0)
            break;
        digest.Update(std::string_view(buffer.data(), static_cast<size_t>(got)));
        offset += got;
    }
    return digest.HexDigest();
}

// Repeats short writes until nothing is left. On failure errno still tells the reason, and the
// caller must save it before its next system call.
bool WriteAll(int AFd, std::string_view ABytes)
{
    while (!ABytes.empty()) {
        ssize_t written = ::write(AFd, ABytes.data(), ABytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // After a short write only the rest is tried again: 4096 of 16384 bytes written leaves
        // 12288.
        ABytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Up to four dot-separated numbers, missing ones read as 0, and an optional label after
// "-" or "+" ("2.0.0.0-rc1") that does not take part in the order; false for anything else.
bool ParseVersion(std::string_view AText, std::array<uint64_t, 4>& AParts)
{
    AParts = {};
    std::string text = Core::TrimCopy(AText);
    size_t labelStart = text.find_first_of("-+");
    if (labelStart != std::string::npos) {
        // "2.0-" fails for its empty label, and "1.0-rc+5" fails because a second "+" is not
        // allowed inside the label.
        std::string_view label = std::string_view(text).substr(labelStart + 1);
        if (label.empty() || !std::all_of(label.begin(), label.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }))
            return false;
        text.resize(labelStart);
    }
    size_t part = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c == '.') {
            // Refuses an empty number, as in ".1" or "1..2", and a fifth one. The range test has
            // to come here, before the next digit is stored at AParts[part].
            if (digits == 0 || ++part >= AParts.size())
                return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            // Nine digits limit each number to 999999999, so the multiplication below cannot
            // overflow. Leading zeros count towards the nine.
            if (++digits > 9)
                return false;
            AParts[part] = AParts[part] * 10 + static_cast<uint64_t>(c - '0');
        } else {
            return false;
        }
    }
    // The counter is 0 for an empty text and after a trailing dot, so "" and "1.2." both fail.
    return digits > 0;
}

// Gives a manifest value as text, with integers written in decimal. A missing name and any other
// JSON type give an empty text, so callers that need a value must refuse the empty one themselves.
std::string ManifestText(const nlohmann::json& AManifest, const char* AName)
{
    auto it = AManifest.find(AName);
    if (it == AManifest.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    // Must stand before the test for integers, which is true for unsigned numbers as well; values
    // above INT64_MAX would otherwise be read as signed.
    if (it->is_number_unsigned())
        return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer())
        return std::to_string(it->get<int64_t>());
    return {};
}

// Returns 0 for a missing or unreadable number. That works as "no value" because an offer's size
// is at least 1 by the time it is compared.
int64_t ManifestNumber(const nlohmann::json& AManifest, const char* AName)
{
    auto it = AManifest.find(AName);
    if (it == AManifest.end())
        return 0;
    if (it->is_number_unsigned())
        return it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(it->get<uint64_t>());
    if (it->is_number_integer())
        return it->get<int64_t>();
    if (it->is_string()) {
        std::string text = Core::TrimCopy(it->get<std::string>());
        // Eighteen digits stay below INT64_MAX, which has nineteen, so stoll cannot raise a range
        // error. Signs and decimal points are refused too.
        if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoll(text);
    }
    return 0;
}

// The signature covers only the manifest text, so the offer's own fields count only as far as they
// equal the manifest's. An offer field that the download newly relies on belongs in the table
// below.
bool ManifestMatchesOffer(const nlohmann::json& AManifest, const TUpdateOffer& AOffer, const TUpdateTrust& ATrust)
{
    // Without the second test, unset trust settings would match a manifest that has no
    // application_guid, since both texts would be empty.
    if (!SameText(ManifestText(AManifest, "application_guid"), ATrust.ApplicationId) || ATrust.ApplicationId.empty())
        return false;
    // Manifest name and offer value side by side. Case is ignored, so a checksum in upper-case
    // digits matches the same one in lower case.
    const std::pair<const char*, const std::string*> texts[] = {
        {"version", &AOffer.LatestVersion},
        {"release_channel", &AOffer.ReleaseChannel},
        {"artifact_type", &AOffer.ArtifactType},
        {"platform_os", &AOffer.PlatformOs},
        {"cpu_arch", &AOffer.CpuArch},
        {"file_name", &AOffer.FileName},
        {"checksum_sha256", &AOffer.ChecksumSha256},
        {"signature_algorithm", &AOffer.SignatureAlgorithm},
        {"signing_key_id", &AOffer.SigningKeyId},
    };
    for (const auto& [name, value] : texts)
        if (!SameText(ManifestText(AManifest, name), *value))
            return false;
    // package_size_bytes is asked only when file_size_bytes is missing, unreadable or 0.
    int64_t size = ManifestNumber(AManifest, "file_size_bytes");
    if (size == 0)
        size = ManifestNumber(AManifest, "package_size_bytes");
    if (size != AOffer.FileSize)
        return false;
    // A validly signed older release must not install over a newer one.
    std::array<uint64_t, 4> offered {};
    std::array<uint64_t, 4> running {};
    // A version that cannot be read on either side refuses the offer; that includes an empty build
    // version in the trust settings.
    if (!ParseVersion(ManifestText(AManifest, "version"), offered) || !ParseVersion(ATrust.BuildVersion, running))
        return false;
    return offered > running;
}

// The name is used below the download folder's descriptor and is appended to its path, so it must
// not contain a slash or stand for a folder. Bytes from 128 up pass, which allows UTF-8 names.
bool IsBareSetupName(const std::string& AName)
{
    if (AName.empty() || AName == "." || AName == ".." || AName.find('/') != std::string::npos)
        return false;
    for (unsigned char c : AName)
        if (c < 32 || c == 127)
            return false;
    // Something must stand before the ending: "a.run" passes, ".run" alone does not. The ending
    // may be in any case.
    return AName.size() > 4 && SameText(std::string_view(AName).substr(AName.size() - 4), ".run");
}

bool IsHexDigest(const std::string& AText)
{
    return AText.size() == 64
        && std::all_of(AText.begin(), AText.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// Strict base64 of exactly 64 bytes: 86 alphabet characters and "==", nothing else.
bool DecodeSignature(const std::string& AText, std::string& ABytes)
{
    std::string text = Core::TrimCopy(AText);
    // 64 bytes are 21 groups of three, giving 84 characters, and one last byte, which gives two
    // characters and "==": 88 in all.
    if (text.size() != 88)
        return false;
    ABytes = Core::Base64Decode(text);
    // Encoding the bytes again allows just one spelling per signature, whatever the decoder
    // tolerates; set bits in the unused tail of the last character would show up as a difference.
    return ABytes.size() == 64 && Core::Base64Encode(ABytes) == text;
}

// Owns a libcurl URL handle. curl_url can return null when memory runs out, so users test Handle
// before they set an address.
struct TCurlUrlHandle {
    CURLU* Handle = curl_url();
    ~TCurlUrlHandle() { curl_url_cleanup(Handle); }
    // Tells whether the address itself names the part. With flags 0 libcurl does not fill in a
    // default, so an https address without a port has none here.
    bool Has(CURLUPart APart) const
    {
        char* value = nullptr;
        CURLUcode code = curl_url_get(Handle, APart, &value, 0);
        curl_free(value);
        return code == CURLUE_OK;
    }
    // The text belongs to libcurl and is copied before curl_free; a part that is not there gives
    // an empty text.
    std::string Part(CURLUPart APart) const
    {
        char* value = nullptr;
        std::string result;
        if (curl_url_get(Handle, APart, &value, 0) == CURLUE_OK && value)
            result = value;
        curl_free(value);
        return result;
    }
};

// ALocation resolved against ABase; empty when either does not parse.
std::string ResolveLocation(const std::string& ABase, const std::string& ALocation)
{
    TCurlUrlHandle url;
    if (!url.Handle || curl_url_set(url.Handle, CURLUPART_URL, ABase.c_str(), 0) != CURLUE_OK)
        return {};
    // Setting a second URL on a filled handle resolves it against the first: "c?x=1" on a base
    // path "/a/b" gives "/a/c?x=1", while an absolute address replaces the base.
    if (curl_url_set(url.Handle, CURLUPART_URL, ALocation.c_str(), 0) != CURLUE_OK)
        return {};
    return url.Part(CURLUPART_URL);
}

// HOME counts only as an absolute path; otherwise the user database decides. Empty means that no
// home is known, which callers must handle.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// Opens (creating with mode 0700) the folder AName below AParent; refuses a link, a
// non-folder and a folder of another user, and takes group and other rights away.
int OpenPrivateFolder(int AParent, const std::string& AName, const std::string& AShownPath, std::string& AError)
{
    // An existing entry is no error at this point; whether it will do is decided on the opened
    // descriptor below.
    if (::mkdirat(AParent, AName.c_str(), 0700) != 0 && errno != EEXIST) {
        AError = Core::FormatMessage("Der Update-Ordner %s kann nicht angelegt werden: %s", {AShownPath, SystemErrorText(errno)});
        return -1;
    }
    // The tests that follow look at this descriptor and the caller goes on using it, so the folder
    // that was checked is the folder that is used, even if the name is changed meanwhile.
    int fd = ::openat(AParent, AName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        if (fd >= 0)
            ::close(fd);
        AError = Core::FormatMessage("Der Update-Ordner %s ist kein eigener Ordner des Benutzers.", {AShownPath});
        return -1;
    }
    // Mode 0755 has 055 left under the mask and is set to 0700; 0700 leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    // The caller owns this descriptor and has to close it.
    return fd;
}

// Opens the download folder; -1 with AError set when it is not the user's own.
int OpenDownloadFolder(std::string& AError)
{
    std::string folder = TVelmoraUpdateInstaller::DownloadFolder();
    if (folder.empty()) {
        AError = "Der Update-Ordner kann nicht bestimmt werden.";
        return -1;
    }
    // Cuts off exactly what DownloadFolder appends: "/home/u/.cache/velmora/updates" gives
    // "/home/u/.cache". The two literals must change together.
    std::string cache = folder.substr(0, folder.size() - std::string("/velmora/updates").size());
    // Creates the last folder of the path only; its parent has to exist.
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        AError = Core::FormatMessage("Der Update-Ordner %s kann nicht angelegt werden: %s", {cache, SystemErrorText(errno)});
        return -1;
    }
    // The cache folder may be a link or have wider rights. The strict ownership rules begin with
    // the two folders below it.
    TFd base(::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.Value < 0) {
        AError = Core::FormatMessage("Der Update-Ordner %s kann nicht angelegt werden: %s", {cache, SystemErrorText(errno)});
        return -1;
    }
    TFd product(OpenPrivateFolder(base.Value, "velmora", cache + "/velmora", AError));
    if (product.Value < 0)
        return -1;
    return OpenPrivateFolder(product.Value, "updates", folder, AError);
}

// Why the transfer was stopped from our side.
enum TStopReason : uint8_t { srNone, srCancelled, srTooLarge, srWriteFailed };

// The argument vectors of a child process, kept alive while it starts.
struct TArgv {
    std::vector<std::string> Texts;
    // Points into Texts and ends with a null, as the exec functions expect. A later change to
    // Texts would leave these pointers stale.
    std::vector<char*> Pointers;
    explicit TArgv(std::vector<std::string> ATexts)
        : Texts(std::move(ATexts))
    {
        for (std::string& text : Texts)
            Pointers.push_back(text.data());
        Pointers.push_back(nullptr);
    }
};

// Runs a program with an argument vector (no shell) and waits for it; its exit status, or
// -1 when it could not start.
int RunAndWait(std::vector<std::string> AArguments)
{
    TArgv argv(std::move(AArguments));
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a full path.
    if (::posix_spawn(&pid, argv.Pointers[0], nullptr, nullptr, argv.Pointers.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal has no exit status and gives -1, just like one that did not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

TUpdateTrust UpdateTrust() { return CurrentTrust(); }

void SetUpdateTrust(TUpdateTrust ATrust)
{
    // The whole set changes under the lock, so a reader gets either the old or the new settings,
    // never a mixture.
    std::lock_guard lock(GTrustLock);
    GTrust = std::move(ATrust);
}

// XDG_CACHE_HOME counts only as an absolute path, otherwise ".cache" in the home folder serves;
// empty when no home is known. The path is worked out anew on each call, so the environment must
// not change during a download.
std::string TVelmoraUpdateInstaller::DownloadFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && *cache == '/') {
        base = cache;
    } else {
        std::string home = HomeFolder();
        if (home.empty())
            return {};
        base = home + "/.cache";
    }
    // "/data/cache//" becomes "/data/cache", while a lone "/" stays.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/velmora/updates";
}

// Either callback may be empty and is tested before use. Cancellation is asked before the download
// folder is opened, at each progress report and once more before the finished file is checked.
TVelmoraUpdateInstaller::TVelmoraUpdateInstaller(TVelmoraUpdateProgress AProgress, TVelmoraUpdateCancelled ACancelled)
    : FCancelled(std::move(ACancelled))
    , FProgress(std::move(AProgress))
{
}

// Applies to the offer's address and to every redirect target, so a redirect cannot lead to a
// place the offer itself could not have named.
bool TVelmoraUpdateInstaller::IsTrustedUpdateUrl(const std::string& AUrl)
{
    std::string text = Core::TrimCopy(AUrl);
    if (text.empty())
        return false;
    // Looks at the untrimmed text, so a line break at either end refuses the address instead of
    // being trimmed away.
    for (unsigned char c : AUrl)
        if (c < 32)
            return false;
    TCurlUrlHandle url;
    if (!url.Handle || curl_url_set(url.Handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return false;
    const std::string host = CurrentTrust().ReleaseHost;
    // The whole host name is compared: a subdomain of the release host does not pass. Without a
    // configured host no address passes.
    if (host.empty() || !SameText(url.Part(CURLUPART_SCHEME), "https") || !SameText(url.Part(CURLUPART_HOST), host))
        return false;
    // A port is present only when it is written out; its absence means the https default, 443.
    if (url.Has(CURLUPART_PORT) && url.Part(CURLUPART_PORT) != "443")
        return false;
    return !url.Has(CURLUPART_USER) && !url.Has(CURLUPART_PASSWORD) && !url.Has(CURLUPART_FRAGMENT);
}

// Runs from simple field tests to the signature, and the first failure sets the message. An offer
// counts only after the last test, since the values compared on the way are not yet known to be
// signed.
bool TVelmoraUpdateInstaller::ValidateUpdateInfo(const TUpdateOffer& AOffer, std::string& AError)
{
    AError.clear();
    const TUpdateTrust trust = CurrentTrust();
    auto fail = [&](const char* AMessage) {
        AError = AMessage;
        return false;
    };
    if (!AOffer.UpdateAvailable)
        return fail(MsgNoNewVersion);
    if (!SameText(AOffer.PlatformOs, "linux") || !SameText(AOffer.ArtifactType, "setup"))
        return fail(MsgNotLinuxSetup);
    if (!SameText(AOffer.CpuArch, BuildArchitecture))
        return fail(MsgWrongArchitecture);
    if (!IsBareSetupName(AOffer.FileName))
        return fail(MsgBadFileName);
    // Later code casts this size to an unsigned type and relies on it being positive.
    if (AOffer.FileSize < 1 || AOffer.FileSize > MaxSetupBytes)
        return fail(MsgBadSize);
    if (!IsHexDigest(AOffer.ChecksumSha256))
        return fail(MsgNoChecksum);
    if (!SameText(AOffer.SignatureAlgorithm, "ecdsa-p256-sha256") || !SameText(AOffer.SigningKeyId, trust.SigningKeyId))
        return fail(MsgWrongKey);
    if (!IsTrustedUpdateUrl(AOffer.DownloadPageUrl))
        return fail(MsgUntrustedUrl);
    // The last argument turns exceptions off; bad JSON comes back as a discarded value, which the
    // next line catches.
    nlohmann::json manifest = nlohmann::json::parse(AOffer.UpdateManifestText, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return fail(MsgBadManifest);
    if (!ManifestMatchesOffer(manifest, AOffer, trust))
        return fail(MsgManifestMismatch);
    // The signature is checked over the manifest's bytes as received. Parsing the text and writing
    // it out again could change spacing or order and make a good signature fail.
    if (!VerifyManifestSignature(AOffer.UpdateManifestText, AOffer.UpdateManifestSignature))
        return fail(MsgBadSignature);
    return true;
}

// The signature comes as two bare 32-byte numbers, but OpenSSL verifies ECDSA in DER form. So the
// key is built from its raw point, the signature is re-encoded, and then the text is verified.
bool TVelmoraUpdateInstaller::VerifyManifestSignature(const std::string& AManifestText, const std::string& ABase64Signature)
{
    std::string signature;
    if (!DecodeSignature(ABase64Signature, signature))
        return false;
    const TUpdateTrust trust = CurrentTrust();
    unsigned char point[65];
    // 0x04 marks an uncompressed point: one marker byte and two coordinates of 32 bytes make the
    // 65. The stored key leaves the marker out.
    point[0] = 0x04;
    std::copy(trust.ReleasePublicKey.begin(), trust.ReleasePublicKey.end(), point + 1);

    // Turns true only in the last step. Each break before it lands at the common clean-up with the
    // result still false.
    bool verified = false;
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* keyContext = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_MD_CTX* verifier = nullptr;
    ECDSA_SIG* ecdsa = nullptr;
    BIGNUM* r = nullptr;
    BIGNUM* s = nullptr;
    unsigned char* der = nullptr;
    do {
        if (!builder || !OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0)
            || !OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point))
            break;
        // The builder refers to the point bytes without copying them until this call, so the array
        // has to live at least that long.
        params = OSSL_PARAM_BLD_to_param(builder);
        keyContext = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
        if (!params || !keyContext || EVP_PKEY_fromdata_init(keyContext) != 1
            || EVP_PKEY_fromdata(keyContext, &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
            break;
        const auto* bytes = reinterpret_cast<const unsigned char*>(signature.data());
        // The first 32 bytes are r and the last 32 are s, both big-endian.
        r = BN_bin2bn(bytes, 32, nullptr);
        s = BN_bin2bn(bytes + 32, 32, nullptr);
        ecdsa = ECDSA_SIG_new();
        // ECDSA_SIG_set0 takes over r and s only on success; after a failure they are still freed
        // below.
        if (!r || !s || !ecdsa || ECDSA_SIG_set0(ecdsa, r, s) != 1)
            break;
        r = s = nullptr; // owned by the signature now
        // With a null target OpenSSL allocates the buffer itself, hence the OPENSSL_free in the
        // clean-up.
        int derLength = i2d_ECDSA_SIG(ecdsa, &der);
        verifier = EVP_MD_CTX_new();
        if (derLength <= 0 || !verifier || EVP_DigestVerifyInit(verifier, nullptr, EVP_sha256(), nullptr, key) != 1)
            break;
        // Only 1 means a valid signature; 0 is a mismatch and a negative value an error. SHA-256
        // is applied inside, so the text goes in unhashed.
        verified = EVP_DigestVerify(verifier, der, static_cast<size_t>(derLength),
                       reinterpret_cast<const unsigned char*>(AManifestText.data()), AManifestText.size())
            == 1;
    } while (false);
    // These functions accept null, so the clean-up fits every point at which the block can be
    // left.
    OPENSSL_free(der);
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(ecdsa);
    EVP_MD_CTX_free(verifier);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(keyContext);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    return verified;
}

// Looks at the file type and the ELF header only. It reads with pread, so the descriptor's
// position stays as it was.
bool TVelmoraUpdateInstaller::IsSetupExecutable(int AFileDescriptor)
{
    struct stat info {};
    if (::fstat(AFileDescriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 256)
        return false;
    // Twenty bytes reach just to the end of the machine field, which lies at offsets 18 and 19.
    unsigned char header[20];
    if (::pread(AFileDescriptor, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return false;
    if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return false;
    if (header[4] != 2 || header[5] != 1) // 64-bit, little-endian
        return false;
    // The low byte comes first: 0x3E and 0x00 give 62. Type 3 is needed because
    // position-independent programs carry it.
    const unsigned type = header[16] | (header[17] << 8);
    const unsigned machine = header[18] | (header[19] << 8);
    return (type == 2 || type == 3) && machine == 62; // ET_EXEC or ET_DYN, EM_X86_64
}

bool TVelmoraUpdateInstaller::DownloadAndVerify(const TUpdateOffer& AOffer, TVerifiedSetup& ASetup, std::string& AError)
{
    // Emptied first and filled only at the very end, so a failed call leaves no usable result
    // behind.
    ASetup = {};
    AError.clear();
    if (!ValidateUpdateInfo(AOffer, AError))
        return false;
    if (FCancelled && FCancelled()) {
        AError = MsgCancelled;
        return false;
    }

    TFd folder(OpenDownloadFolder(AError));
    if (folder.Value < 0)
        return false;
    const std::string partName = AOffer.FileName + ".part";
    TFd part;
    // Every failure after this point goes through here and removes the partial file. The message
    // is built before the call, so errno is read before close and unlink can change it.
    auto fail = [&](std::string AMessage) {
        part.Close();
        ::unlinkat(folder.Value, partName.c_str(), 0);
        AError = std::move(AMessage);
        return false;
    };

    try {
        ::unlinkat(folder.Value, partName.c_str(), 0);
        // The leftover of an earlier run was just removed, and O_EXCL insists on a new file.
        // Reading is needed for the header check, and mode 0700 gives the execute right the launch
        // needs.
        part.Value = ::openat(folder.Value, partName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (part.Value < 0)
            return fail(Core::FormatMessage("Die Update-Datei kann nicht angelegt werden: %s", {SystemErrorText(errno)}));

        const uint64_t limit = static_cast<uint64_t>(AOffer.FileSize);
        TDigest digest;
        uint64_t received = 0;
        uint64_t discarded = 0;
        // The callbacks note here why they stopped the transfer, because the exception that
        // follows is handled by this value alone.
        TStopReason stop = srNone;
        int writeError = 0;
        auto isDownload = [](int32_t AStatus) { return AStatus >= 200 && AStatus <= 299; };

        THttpRequest request;
        request.ConnectTimeoutMs = 15000;
        request.ResponseTimeoutMs = 600000;
        request.UserAgent = "Velmora Update/" + AOffer.LatestVersion;
        request.BodySink = [&](int32_t AStatus, std::string_view ABytes) {
            if (!isDownload(AStatus)) {
                discarded += ABytes.size();
                if (discarded > MaxDiscardedBytes) {
                    stop = srTooLarge;
                    return false;
                }
                return true;
            }
            // Tested before writing, so the file never grows past the limit: with 900 of 1000
            // bytes stored, a block of 200 is refused whole.
            if (received + ABytes.size() > limit) {
                stop = srTooLarge;
                return false;
            }
            if (!WriteAll(part.Value, ABytes)) {
                writeError = errno;
                stop = srWriteFailed;
                return false;
            }
            // Comes after the complete write, so digest and counter describe what the file holds.
            digest.Update(ABytes);
            received += ABytes.size();
            return true;
        };
        request.OnProgress = [&](int32_t AStatus, uint64_t AReceived, int64_t ATotal) {
            if (FCancelled && FCancelled()) {
                stop = srCancelled;
                return false;
            }
            if (!isDownload(AStatus))
                return true;
            // Stops early when the server announces too much. A total of 0 or less says nothing,
            // and the count in BodySink still applies.
            if (ATotal > 0 && static_cast<uint64_t>(ATotal) > limit) {
                stop = srTooLarge;
                return false;
            }
            if (FProgress)
                FProgress(static_cast<int64_t>(AReceived), ATotal);
            return true;
        };

        std::string url = AOffer.DownloadPageUrl;
        // Redirects are followed here, one request at a time, so that each target can be checked
        // first. Three are followed; a fourth redirect answer fails, which makes four requests at
        // most.
        for (int redirects = 0;; ++redirects) {
            // Shortening a file does not move the write position, so both calls are needed before
            // the next request writes from byte 0.
            if (::ftruncate(part.Value, 0) != 0 || ::lseek(part.Value, 0, SEEK_SET) != 0)
                return fail(Core::FormatMessage("Die Update-Datei kann nicht geschrieben werden: %s", {SystemErrorText(errno)}));
            digest.Reset();
            received = 0;
            discarded = 0;
            request.Url = url;
            THttpResponse response;
            try {
                response = ExecuteHttpRequest(request);
            } catch (const EHttpAborted&) {
                switch (stop) {
                case srTooLarge: return fail(MsgSizeMismatch);
                case srWriteFailed:
                    return fail(Core::FormatMessage("Die Update-Datei kann nicht geschrieben werden: %s", {SystemErrorText(writeError)}));
                // Also taken when a transfer was aborted without a noted reason.
                default: return fail(MsgCancelled);
                }
            }
            const int32_t status = response.StatusCode;
            if (isDownload(status))
                break;
            if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
                return fail(Core::FormatMessage(MsgHttpStatus, {std::to_string(status)}));
            if (redirects >= 3)
                return fail(MsgTooManyRedirects);
            const std::string location = Core::TrimCopy(response.Header("Location"));
            // A relative target is resolved against the address of the current request, not the
            // first one. A missing Location header leaves the text empty and ends as an untrusted
            // redirect.
            const std::string next = location.empty() ? std::string() : ResolveLocation(url, location);
            if (next.empty() || !IsTrustedUpdateUrl(next))
                return fail(MsgUntrustedRedirect);
            url = next;
        }

        if (FCancelled && FCancelled())
            return fail(MsgCancelled);
        struct stat info {};
        // Brings the content to disk before the rename, so that after a crash the final name does
        // not stand for a half-written file.
        if (::fsync(part.Value) != 0 || ::fstat(part.Value, &info) != 0)
            return fail(Core::FormatMessage("Die Update-Datei kann nicht geschrieben werden: %s", {SystemErrorText(errno)}));
        // Finds a transfer that ended too early; one that is too long was already stopped in
        // BodySink.
        if (info.st_size != AOffer.FileSize || received != limit)
            return fail(MsgSizeMismatch);
        if (!SameText(digest.HexDigest(), AOffer.ChecksumSha256))
            return fail(MsgDigestMismatch);
        if (!IsSetupExecutable(part.Value))
            return fail(MsgNoSetup);
        // Linux does not execute a file that is still open for writing. Should the rename fail,
        // the second Close in fail does nothing.
        part.Close();
        // Replaces an earlier setup of that name in one step.
        if (::renameat(folder.Value, partName.c_str(), folder.Value, AOffer.FileName.c_str()) != 0)
            return fail(Core::FormatMessage("Die Update-Datei kann nicht abgelegt werden: %s", {SystemErrorText(errno)}));
        ::fsync(folder.Value);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // Only a path is handed over, not the open file, which is why LaunchInstaller checks size,
    // digest and header again.
    ASetup.FileName = DownloadFolder() + "/" + AOffer.FileName;
    ASetup.FileSize = AOffer.FileSize;
    ASetup.ChecksumSha256 = Core::AsciiLowerCase(AOffer.ChecksumSha256);
    return true;
}

// The scope must stay the first element, because LaunchInstaller reads it there to decide how to
// start the setup.
std::vector<std::string> TVelmoraUpdateInstaller::BuildInstallerParameters(const std::string& AApplicationFileName)
{
    for (unsigned char c : AApplicationFileName)
        if (c == '"' || c < 32 || c == 127)
            throw Core::EArgumentException(MsgBadInstallPath);
    std::string program = AApplicationFileName;
    if (program.empty() || program.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            throw Core::EArgumentException(MsgBadInstallPath);
        // The path is joined, not resolved: "bin/app" started in "/opt/x" gives "/opt/x/bin/app",
        // and ".." would remain. An empty name yields the current folder.
        program = std::string(cwd) + "/" + program;
    }
    size_t slash = program.find_last_of('/');
    std::string folder = program.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // A program directly under the root, such as "/app", leaves nothing before its slash.
    if (folder.empty())
        folder = "/";

    std::string home = HomeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // The added slashes compare whole folder names, so "/home/ab" does not count as lying in
    // "/home/a". An unknown home or "/" means a system-wide installation.
    const bool perUser = home.size() > 1 && (folder + "/").starts_with(home + "/");

    std::string target = folder;
    size_t nameStart = folder.find_last_of('/');
    std::string lastName = folder.substr(nameStart + 1);
    // "/opt/Brimvale" becomes "/opt/Velmora". At the root nameStart is 0, so "/" is kept and no
    // second slash is added, which gives "/Velmora".
    if (SameText(lastName, "Brimvale"))
        target = folder.substr(0, std::max<size_t>(nameStart, 1)) + (nameStart == 0 ? "" : "/") + "Velmora";

    std::vector<std::string> parameters {perUser ? "--scope=user" : "--scope=system", "--dir=" + target, "--silent",
        "--restart-application", "--velmora-update=1"};
    // Present only when the folder name changes; it gives the setup the present folder beside the
    // new one.
    if (target != folder)
        parameters.push_back("--legacy-dir=" + folder);
    // Taken before the fork, so it names the running program and not the child.
    parameters.push_back("--pid=" + std::to_string(::getpid()));
    return parameters;
}

bool TVelmoraUpdateInstaller::LaunchInstaller(const TVerifiedSetup& ASetup, const std::string& AApplicationFileName, std::string& AError)
{
    AError.clear();
    // The setup is opened once; the same descriptor is checked and, for the user's own
    // installation, is what runs, so a file swapped in afterwards never does.
    TFd setup(ASetup.FileName.empty() ? -1 : ::open(ASetup.FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // O_NONBLOCK keeps the open from hanging on a named pipe; the test for a regular file then
    // refuses it.
    if (setup.Value < 0 || ::fstat(setup.Value, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        AError = MsgSetupMissing;
        return false;
    }
    // The cheap test comes first and spares hashing a file that cannot match.
    if (info.st_size != ASetup.FileSize) {
        AError = MsgSizeMismatch;
        return false;
    }
    // Refusing an empty expected checksum matters because DigestOfFile returns an empty text on a
    // read error, and the two would otherwise be equal.
    if (!SameText(DigestOfFile(setup.Value), ASetup.ChecksumSha256) || ASetup.ChecksumSha256.empty()) {
        AError = MsgDigestMismatch;
        return false;
    }
    if (!IsSetupExecutable(setup.Value)) {
        AError = MsgNoSetup;
        return false;
    }
    std::vector<std::string> parameters;
    try {
        parameters = BuildInstallerParameters(AApplicationFileName);
    } catch (const std::exception& error) {
        AError = error.what();
        return false;
    }
    const bool perUser = parameters.front() == "--scope=user";
    std::vector<std::string> arguments;
    if (!perUser)
        arguments.push_back("/usr/bin/pkexec");
    // For a user installation this is the setup's own argv[0]; after pkexec it names the program
    // that pkexec is to run.
    arguments.push_back(ASetup.FileName);
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    // The argument vector and the working folder are prepared before the fork, since the child
    // must not allocate memory.
    TArgv argv(std::move(arguments));
    const size_t slash = ASetup.FileName.find_last_of('/');
    const std::string workingFolder = slash == 0 ? "/" : ASetup.FileName.substr(0, slash);

    // The child tells through this pipe why it could not start the setup; a successful
    // start closes it unwritten.
    int report[2];
    // O_CLOEXEC does the closing: a successful exec drops the child's write end, and the parent's
    // read then returns 0.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        AError = MsgLaunchFailed;
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        AError = MsgLaunchFailed;
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on: the parent has other threads.
        ::setsid();
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (::chdir(workingFolder.c_str()) == 0) {
            if (perUser)
                ::fexecve(setup.Value, argv.Pointers.data(), environ);
            else
                ::execve(argv.Pointers[0], argv.Pointers.data(), environ);
        }
        // Reached only when chdir or the exec call failed, as a successful exec does not return;
        // errno belongs to whichever of them it was.
        int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    // The parent had to close its own write end first, or the read below would wait forever after
    // a successful start.
    int childError = 0;
    ssize_t got;
    do
        got = ::read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Bytes in the pipe mean that the start failed; the child exits at once and is collected here.
    // For a system-wide installation, an empty pipe tells only that pkexec itself has started.
    if (got > 0) {
        ::waitpid(child, nullptr, 0);
        AError = MsgLaunchFailed;
        return false;
    }
    // The setup runs on and outlives the program; it waits for the process named by --pid.
    return true;
}

// The command as one line of text. LaunchLinuxPackageUpdate does not use it but runs the same two
// steps as argument vectors, so both must change together.
std::string TVelmoraUpdateInstaller::BuildLinuxPackageUpdateCommand() { return "/usr/bin/apt-get update && /usr/bin/apt-get install -y velmora"; }

bool TVelmoraUpdateInstaller::LaunchLinuxPackageUpdate(std::string& AError)
{
    AError.clear();
    // Blocks until both steps are done; the installation runs only when the package lists were
    // updated with status 0. Each step is its own pkexec call.
    if (RunAndWait({"/usr/bin/pkexec", "/usr/bin/apt-get", "update"}) != 0
        || RunAndWait({"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", "velmora"}) != 0) {
        AError = "Die Aktualisierung über die Linux-Paketverwaltung ist fehlgeschlagen.";
        return false;
    }
    return true;
}

}
