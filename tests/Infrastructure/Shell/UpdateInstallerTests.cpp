/*
 * Checks the updater from the offer to the launch: validating the metadata, verifying the signed
 * manifest, downloading, and starting the setup. A throwaway release key signs the manifests, and
 * the fixtures install its public half through SetUpdateTrust, a setting that lasts beyond the
 * call and is cleared after each test. The metadata tests need no server. The download tests fetch
 * from a local nginx and compare messages and leftover files. The launch test takes the setup a
 * download returned and alters its file between attempts. openssl and python3 must be installed.
 */
#include "Infrastructure/Shell/UpdateInstaller.h"

#include "../Net/TestPeers.h"
#include "Core/Digest.h"
#include "Core/Exceptions.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include "TestDeadline.h"

namespace {

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::Testing;
namespace fs = std::filesystem;

// The manifests and the trust settings share this value and KeyId, so an unchanged offer matches
// on both.
constexpr const char* ApplicationGuid = "5f0c2d7e-8a41-4b3c-9d2e-1f6a7b8c9d0e";
constexpr const char* KeyId = "velmora-release-2026";

// Serves as the setup to download and to launch. When it has not been built, the download tests
// are skipped.
const std::string StubSetup = std::string(VELMORA_BIN_DIR) + "/velupdatestub";

// A release key made with openssl; manifests are signed with "openssl dgst" and the DER
// signature turned into raw r||s with python3-cryptography, as the release tooling does.
class TReleaseKey {
public:
    // Creates a new key pair in the given folder and keeps the public point in memory. A failing
    // step throws with its name, so no half-made key is ever used.
    explicit TReleaseKey(const std::string& AFolder)
        : FFolder(AFolder)
        , FKey(AFolder + "/release.pem")
    {
        Check(RunProgram({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", FKey}) == 0, "ecparam");
        const std::string der = AFolder + "/release.pub.der";
        Check(RunProgram({"openssl", "ec", "-in", FKey, "-pubout", "-outform", "DER", "-out", der}) == 0, "ec -pubout");
        const std::string spki = ReadFile(der);
        // The SubjectPublicKeyInfo of a P-256 key ends in the uncompressed point 04||X||Y.
        Check(spki.size() > 65 && static_cast<unsigned char>(spki[spki.size() - 65]) == 0x04, "point");
        // Copies X and then Y and leaves out the 04 in front of them. In the usual 91-byte
        // encoding the 04 is at index 26 and the point fills 27 to 90.
        for (size_t i = 0; i < 64; ++i)
            FPublic[i] = static_cast<uint8_t>(spki[spki.size() - 64 + i]);
    }
    const std::array<uint8_t, 64>& PublicPoint() const { return FPublic; }

    // Base64 of the raw 64-byte signature over the text's bytes.
    std::string Sign(const std::string& AText) const
    {
        // The file names are fixed, so each call overwrites the files of the one before. Two keys
        // therefore need folders of their own.
        const std::string input = FFolder + "/manifest.json";
        const std::string signature = FFolder + "/manifest.sig";
        WriteFile(input, AText);
        Check(RunProgram({"openssl", "dgst", "-sha256", "-sign", FKey, "-out", signature, input}) == 0, "dgst -sign");
        std::string output;
        // openssl writes r and s as DER integers of varying length. The script pads each to 32
        // bytes, so the result is always 64 bytes, or 88 Base64 characters. sys.stdout.write adds
        // no newline.
        Check(RunProgram({"python3", "-c",
                  "import sys, base64\n"
                  "from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature\n"
                  "r, s = decode_dss_signature(open(sys.argv[1], 'rb').read())\n"
                  "sys.stdout.write(base64.b64encode(r.to_bytes(32, 'big') + s.to_bytes(32, 'big')).decode())\n",
                  signature},
                  &output)
                == 0,
            "r||s");
        return output;
    }

private:
    // Throws because gtest's fatal assertions cannot be used in a constructor or in a function
    // that returns a value, which is where this is called.
    static void Check(bool AOk, const char* AStep)
    {
        if (!AOk)
            throw std::runtime_error(std::string("release key: ") + AStep);
    }
    std::string FFolder;
    std::string FKey;
    std::array<uint8_t, 64> FPublic {};
};

// Takes the version and the size members separately from the offer, so a test can sign a manifest
// that contradicts it. Nothing is escaped, so the values must not contain quotes or backslashes.
// ASizeMembers follows a comma and must not be empty.
std::string ManifestFor(const TUpdateOffer& AOffer, const std::string& AVersion, const std::string& ASizeMembers)
{
    return std::string("{\"application_guid\":\"") + ApplicationGuid + "\",\"version\":\"" + AVersion + "\",\"release_channel\":\""
        + AOffer.ReleaseChannel + "\",\"artifact_type\":\"setup\",\"platform_os\":\"linux\",\"cpu_arch\":\"x64\",\"file_name\":\""
        + AOffer.FileName + "\",\"checksum_sha256\":\"" + AOffer.ChecksumSha256
        + "\",\"signature_algorithm\":\"ecdsa-p256-sha256\",\"signing_key_id\":\"" + KeyId + "\"," + ASizeMembers + "}";
}

// The folder and the key are made once per suite because creating a key starts external programs.
// The trust settings are installed anew for each test, since a test may clear them.
class UpdateInstallerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The key writes into the folder, so the folder comes first here and goes last in
        // TearDownTestSuite.
        Folder = std::make_unique<TTempFolder>();
        Key = std::make_unique<TReleaseKey>(Folder->Path());
    }
    static void TearDownTestSuite()
    {
        Key.reset();
        Folder.reset();
    }
    void SetUp() override
    {
        TUpdateTrust trust;
        trust.ReleaseHost = "updates.test";
        trust.ReleasePublicKey = Key->PublicPoint();
        trust.SigningKeyId = KeyId;
        trust.ApplicationId = ApplicationGuid;
        trust.BuildVersion = "1.4.0.0";
        SetUpdateTrust(trust);
    }
    // Clears the trust settings so that the next test does not inherit this key and host.
    void TearDown() override { SetUpdateTrust({}); }

    // A complete, validly signed offer of version 1.4.2.0 for the bytes described.
    static TUpdateOffer SignedOffer(int64_t ASize, const std::string& ADigest, const std::string& AUrl = "https://updates.test/setup.run")
    {
        TUpdateOffer offer;
        offer.UpdateAvailable = true;
        offer.LatestVersion = "1.4.2.0";
        offer.ReleaseChannel = "stable";
        offer.ChecksumSha256 = ADigest;
        offer.SignatureAlgorithm = "ecdsa-p256-sha256";
        offer.SigningKeyId = KeyId;
        offer.DownloadPageUrl = AUrl;
        offer.ArtifactType = "setup";
        offer.PlatformOs = "linux";
        offer.CpuArch = "x64";
        offer.FileName = "velmora-setup.run";
        offer.FileSize = ASize;
        // Comes last because the manifest is built from the fields set above; a field changed
        // later no longer matches what was signed.
        Resign(offer, ManifestFor(offer, offer.LatestVersion, "\"file_size_bytes\":" + std::to_string(ASize)));
        return offer;
    }
    // Replaces the text and its signature together, so the signature check passes and another
    // check has to refuse the offer. Cases about the signature change just one of the two.
    static void Resign(TUpdateOffer& AOffer, const std::string& AManifest)
    {
        AOffer.UpdateManifestText = AManifest;
        AOffer.UpdateManifestSignature = Key->Sign(AManifest);
    }

    static inline std::unique_ptr<TTempFolder> Folder;
    static inline std::unique_ptr<TReleaseKey> Key;
};

// Has the form of a SHA-256 digest but belongs to no file. That is enough where nothing is
// downloaded.
const std::string SomeDigest = std::string(64, 'a');

TEST_F(UpdateInstallerTest, EachCheckOfTheOfferFailsWithItsMessage)
{
    struct TCase {
        const char* Name;
        std::function<void(TUpdateOffer&)> Change;
        const char* Message; // empty: the offer passes
    };
    // Signed once; each case changes its own copy, so the cases cannot affect one another.
    const TUpdateOffer good = SignedOffer(4096, SomeDigest);
    // Builds on the unchanged offer. A case that alters LatestVersion must pass the same version
    // here, or the comparison with the manifest would refuse it first.
    auto manifest = [&](const std::string& AVersion, const std::string& ASize) { return ManifestFor(good, AVersion, ASize); };
    const std::string size = "\"file_size_bytes\":4096";
    // Many cases leave the manifest as it was signed, so their messages also show which check
    // comes first. A manifest that is not JSON is reported as invalid although its signature no
    // longer fits either, and only text that still parses and matches, such as one with an added
    // newline, gets as far as the signature message. The URL is not part of the manifest, so the
    // case with port 443 passes without a new signature. 536870913 is 512 MiB plus one byte.
    const TCase cases[] = {
        {"valid", [](TUpdateOffer&) {}, ""},
        {"no new version", [](TUpdateOffer& o) { o.UpdateAvailable = false; }, "Die Updateinformation enthält keine neue Version."},
        {"windows", [](TUpdateOffer& o) { o.PlatformOs = "windows"; }, "Das angebotene Update ist kein Linux-Setup."},
        {"package", [](TUpdateOffer& o) { o.ArtifactType = "deb"; }, "Das angebotene Update ist kein Linux-Setup."},
        {"arm", [](TUpdateOffer& o) { o.CpuArch = "arm64"; }, "Das angebotene Setup passt nicht zur Velmora-Architektur."},
        {"folder part", [](TUpdateOffer& o) { o.FileName = "sub/setup.run"; }, "Der Dateiname des Updates ist ungültig."},
        {"other extension", [](TUpdateOffer& o) { o.FileName = "setup.msi"; }, "Der Dateiname des Updates ist ungültig."},
        {"size 0", [](TUpdateOffer& o) { o.FileSize = 0; }, "Die gemeldete Größe des Updates ist ungültig."},
        {"size over 512 MiB", [](TUpdateOffer& o) { o.FileSize = 536870913; }, "Die gemeldete Größe des Updates ist ungültig."},
        {"short digest", [](TUpdateOffer& o) { o.ChecksumSha256.pop_back(); }, "Für das Update fehlt eine gültige SHA-256-Prüfsumme."},
        {"digest not hex", [](TUpdateOffer& o) { o.ChecksumSha256[3] = 'g'; }, "Für das Update fehlt eine gültige SHA-256-Prüfsumme."},
        {"algorithm", [](TUpdateOffer& o) { o.SignatureAlgorithm = "rsa-sha256"; }, "Das Update wurde nicht mit dem erwarteten Freigabeschlüssel signiert."},
        {"key id", [](TUpdateOffer& o) { o.SigningKeyId = "velmora-release-2025"; }, "Das Update wurde nicht mit dem erwarteten Freigabeschlüssel signiert."},
        {"port 8443", [](TUpdateOffer& o) { o.DownloadPageUrl = "https://updates.test:8443/setup.run"; }, "Der Update-Download stammt nicht vom freigegebenen velReg-Server."},
        {"http", [](TUpdateOffer& o) { o.DownloadPageUrl = "http://updates.test/setup.run"; }, "Der Update-Download stammt nicht vom freigegebenen velReg-Server."},
        {"user name", [](TUpdateOffer& o) { o.DownloadPageUrl = "https://me@updates.test/setup.run"; }, "Der Update-Download stammt nicht vom freigegebenen velReg-Server."},
        {"fragment", [](TUpdateOffer& o) { o.DownloadPageUrl = "https://updates.test/setup.run#x"; }, "Der Update-Download stammt nicht vom freigegebenen velReg-Server."},
        {"other host", [](TUpdateOffer& o) { o.DownloadPageUrl = "https://updates.test.evil.test/setup.run"; }, "Der Update-Download stammt nicht vom freigegebenen velReg-Server."},
        {"control character", [](TUpdateOffer& o) { o.DownloadPageUrl = "https://updates.test/setup.run\t"; }, "Der Update-Download stammt nicht vom freigegebenen velReg-Server."},
        {"port 443 and a query", [](TUpdateOffer& o) { o.DownloadPageUrl = "https://UPDATES.test:443/a/setup.run?v=2"; }, ""},
        {"not json", [](TUpdateOffer& o) { o.UpdateManifestText = "{\"version\":"; }, "Das signierte Update-Manifest ist ungültig."},
        {"not an object", [](TUpdateOffer& o) { o.UpdateManifestText = "[1, 2]"; }, "Das signierte Update-Manifest ist ungültig."},
        {"version digit", [&](TUpdateOffer& o) { Resign(o, manifest("1.4.3.0", size)); }, "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein."},
        {"version letter case", [&](TUpdateOffer& o) { o.LatestVersion = "1.4.2.0-RC1"; Resign(o, manifest("1.4.2.0-rc1", size)); }, ""},
        {"size in the manifest", [&](TUpdateOffer& o) { Resign(o, manifest("1.4.2.0", "\"file_size_bytes\":4097")); }, "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein."},
        {"package size", [&](TUpdateOffer& o) { Resign(o, manifest("1.4.2.0", "\"file_size_bytes\":0,\"package_size_bytes\":4096")); }, ""},
        {"size as a string", [&](TUpdateOffer& o) { Resign(o, manifest("1.4.2.0", "\"file_size_bytes\":\"4096\"")); }, ""},
        {"no size", [&](TUpdateOffer& o) { Resign(o, manifest("1.4.2.0", "\"x\":1")); }, "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein."},
        {"other application", [&](TUpdateOffer& o) {
             std::string text = manifest("1.4.2.0", size);
             // Changes the first digit of the identifier from 5 to 6. The text stays valid JSON
             // and is signed again, so the application is the only mismatch.
             text.replace(text.find(ApplicationGuid), 1, "6");
             Resign(o, text);
         }, "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein."},
        {"same version as the build", [&](TUpdateOffer& o) { o.LatestVersion = "1.4.0.0"; Resign(o, manifest("1.4.0.0", size)); }, "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein."},
        {"older version", [&](TUpdateOffer& o) { o.LatestVersion = "1.3.9.9"; Resign(o, manifest("1.3.9.9", size)); }, "Die Update-Metadaten stimmen nicht mit dem signierten Manifest überein."},
        {"newer by the last number", [&](TUpdateOffer& o) { o.LatestVersion = "1.4.0.1"; Resign(o, manifest("1.4.0.1", size)); }, ""},
        {"trailing newline after signing", [](TUpdateOffer& o) { o.UpdateManifestText += "\n"; }, "Die Signatur des Update-Manifests ist ungültig."},
        {"signature of another manifest", [&](TUpdateOffer& o) { o.UpdateManifestSignature = Key->Sign(manifest("1.4.2.0", size) + " "); }, "Die Signatur des Update-Manifests ist ungültig."},
    };
    for (const TCase& item : cases) {
        TUpdateOffer offer = good;
        item.Change(offer);
        // The old text must be gone afterwards, also when the offer passes and there is no message
        // to report.
        std::string error = "stale";
        EXPECT_EQ(TVelmoraUpdateInstaller::ValidateUpdateInfo(offer, error), std::string(item.Message).empty()) << item.Name;
        EXPECT_EQ(error, item.Message) << item.Name;
    }
}

TEST_F(UpdateInstallerTest, NoUrlIsTrustedWithoutAConfiguredReleaseHost)
{
    const TUpdateOffer offer = SignedOffer(4096, SomeDigest);
    // The same URL and offer pass while the trust settings of SetUp are in force; clearing them is
    // the only difference.
    SetUpdateTrust({});
    std::string error;
    EXPECT_FALSE(TVelmoraUpdateInstaller::IsTrustedUpdateUrl("https://updates.test/setup.run"));
    EXPECT_FALSE(TVelmoraUpdateInstaller::ValidateUpdateInfo(offer, error));
}

TEST_F(UpdateInstallerTest, TheSignatureCoversTheManifestBytesWithTheReleaseKey)
{
    // Far from a complete manifest: this check looks at bytes and signature and does not read the
    // fields.
    const std::string manifest = "{\"version\":\"1.4.2.0\"}";
    const std::string signature = Key->Sign(manifest);
    EXPECT_TRUE(TVelmoraUpdateInstaller::VerifyManifestSignature(manifest, signature));
    EXPECT_TRUE(TVelmoraUpdateInstaller::VerifyManifestSignature(manifest, " " + signature + "\n")) << "the signature text is trimmed";

    std::string changed = manifest;
    changed[12] = '5';
    // The decoded signature, from which the cases with 63 and 65 bytes are cut and extended.
    const std::string raw = [&] {
        std::string output;
        RunProgram({"python3", "-c", "import sys, base64; sys.stdout.buffer.write(base64.b64decode(sys.argv[1]))", signature}, &output);
        return output;
    }();
    ASSERT_EQ(raw.size(), 64u);
    // The bytes go in through standard input because a program argument cannot contain the NUL
    // bytes of the last case.
    auto base64 = [](const std::string& ABytes) {
        std::string output;
        RunProgram({"python3", "-c", "import sys, base64; sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())"}, &output, ABytes);
        return output;
    };
    TTempFolder other;
    // Uses a folder of its own; in the shared one it would overwrite the release key.
    const TReleaseKey otherKey(other.Path());
    // Each input differs from the accepted pair in one respect. 64 bytes encode to 88 characters
    // ending in "==", so cutting at 86 removes exactly the padding. The "*" replaces one character
    // and keeps the length. The zero signature has the right length, but ECDSA allows neither r
    // nor s to be 0.
    const std::pair<const char*, std::pair<std::string, std::string>> refused[] = {
        {"one byte of the manifest changed", {changed, signature}},
        {"63 bytes", {manifest, base64(raw.substr(0, 63))}},
        {"65 bytes", {manifest, base64(raw + "x")}},
        {"bad base64", {manifest, signature.substr(0, 40) + "*" + signature.substr(41)}},
        {"no padding", {manifest, signature.substr(0, 86)}},
        {"another key", {manifest, otherKey.Sign(manifest)}},
        {"empty", {manifest, ""}},
        {"all zero", {manifest, base64(std::string(64, '\0'))}},
    };
    for (const auto& [name, input] : refused)
        EXPECT_FALSE(TVelmoraUpdateInstaller::VerifyManifestSignature(input.first, input.second)) << name;
}

TEST(UpdateInstallerParameters, TheScopeTargetAndLegacyFolderFollowTheInstallation)
{
    TTempFolder home;
    const char* oldHome = std::getenv("HOME");
    // A copy, because the setenv that follows may invalidate the pointer from getenv.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    const std::string pid = "--pid=" + std::to_string(::getpid());
    const std::string tail[] = {"--silent", "--restart-application", "--velmora-update=1"};
    struct TCase {
        std::string Program;
        std::vector<std::string> Expected;
    };
    // The program's folder decides the result. Below HOME the scope is "user", elsewhere "system".
    // A folder named Brimvale, in either letter case shown, is replaced by its sibling Velmora and
    // passed on as --legacy-dir, which comes before the pid. So /opt/Brimvale/velmora gives
    // --dir=/opt/Velmora and --legacy-dir=/opt/Brimvale.
    const TCase cases[] = {
        {home.Path() + "/.local/opt/Velmora/velmora",
            {"--scope=user", "--dir=" + home.Path() + "/.local/opt/Velmora", tail[0], tail[1], tail[2], pid}},
        {"/opt/Velmora/velmora", {"--scope=system", "--dir=/opt/Velmora", tail[0], tail[1], tail[2], pid}},
        {"/opt/Brimvale/velmora", {"--scope=system", "--dir=/opt/Velmora", tail[0], tail[1], tail[2], "--legacy-dir=/opt/Brimvale", pid}},
        {home.Path() + "/BRIMVALE/velmora",
            {"--scope=user", "--dir=" + home.Path() + "/Velmora", tail[0], tail[1], tail[2], "--legacy-dir=" + home.Path() + "/BRIMVALE", pid}},
        // A folder that only starts like the home folder is not below it.
        {home.Path() + "-other/Velmora/velmora", {"--scope=system", "--dir=" + home.Path() + "-other/Velmora", tail[0], tail[1], tail[2], pid}},
    };
    for (const TCase& item : cases)
        EXPECT_EQ(TVelmoraUpdateInstaller::BuildInstallerParameters(item.Program), item.Expected) << item.Program;
    // A quote, a line break and an escape character. The \x1b ends before the "m" because that is
    // not a hex digit.
    for (const std::string bad : {"/opt/Vel\"mora/velmora", "/opt/Vel\nmora/velmora", "/opt/Vel\x1bmora/velmora"}) {
        try {
            TVelmoraUpdateInstaller::BuildInstallerParameters(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "Der Installationspfad enthält ungültige Zeichen.");
        }
    }
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(UpdateInstallerPackages, TheLinuxPackageCommandReadsAsItRuns)
{
    // The && keeps the install from running when refreshing the package lists failed.
    EXPECT_EQ(TVelmoraUpdateInstaller::BuildLinuxPackageUpdateCommand(), "/usr/bin/apt-get update && /usr/bin/apt-get install -y velmora");
}

// Files shaped like executables of other kinds, each of the size of the real setup.
std::string PaddedTo(std::string ABytes, size_t ASize)
{
    // Fills up with NUL bytes; a text longer than ASize would be cut.
    ABytes.resize(ASize, '\0');
    return ABytes;
}

// nginx with TLS on a loopback port for the release host "updates.test" and a foreign host
// "mirror.test"; the connect-to mapping keeps the URLs on port 443.
class UpdateDownloadTest : public UpdateInstallerTest {
protected:
    // Hides the function of the same name in the base class, so it has to call that one itself to
    // get the folder and the key.
    static void SetUpTestSuite()
    {
        UpdateInstallerTest::SetUpTestSuite();
        // Leaves Nginx null, which is how SetUp knows to skip each test.
        if (!ProgramExists("/usr/sbin/nginx") || !fs::exists(StubSetup))
            return;
        Pki = std::make_unique<TTestPki>(Folder->Path());
        TCertificateRequest request;
        request.CommonName = "updates.test";
        // One certificate covers both hosts. A redirect to mirror.test thus cannot fail on the
        // certificate, and the refusal must come from the host rule.
        request.DnsNames = {"updates.test", "mirror.test"};
        const TTestIdentity identity = Pki->Issue("nginx", request);
        // The nginx certificate is issued by this authority. Its file goes into the folder that
        // SetUp hands to SetTlsProgramFolder.
        WriteFile(Folder->File("cacert.pem"), ReadFile(Pki->CaFile()));
        const std::string www = Folder->File("www");
        fs::create_directories(www);
        Setup = ReadFile(StubSetup);
        WriteFile(www + "/setup.run", Setup);
        // A setup large enough that a slow transfer of it can be cancelled midway.
        Large = Setup + std::string(4 << 20, 'L');
        WriteFile(www + "/large.run", Large);
        std::string elf32 = Setup;
        // Byte 4 of an ELF file holds its class, and 1 means 32-bit. The magic bytes before it
        // stay intact, so a check of those alone would accept the file.
        elf32[4] = 1;
        WriteFile(www + "/elf32.run", elf32);
        WriteFile(www + "/script.run", PaddedTo("#!/bin/sh\nexit 0\n", Setup.size()));
        std::string pe = PaddedTo("MZ", Setup.size());
        // In a Windows executable the offset of the PE header is stored at byte 60; here it points
        // to 64, where the next line puts the signature. The explicit length of 6 is needed
        // because the literal contains NUL bytes.
        pe[60] = 64;
        pe.replace(64, 6, std::string("PE\0\0\x4c\x01", 6));
        WriteFile(www + "/pe.run", pe);

        // Chosen before the configuration is put together, because both server blocks listen on
        // it.
        Port = FreeLoopbackPort();
        std::string locations;
        for (const char* code : {"301", "302", "303", "307", "308"}) {
            // /r<code>/<n> redirects n times, with relative, absolute-path and absolute URLs.
            const std::string base = std::string("/r") + code;
            // Starting at /r301/3 the client goes to /2, then /1, then /setup.run: three
            // redirects. Starting at /4 adds a fourth. The "../setup.run" of the last step
            // resolves against /r301/ and so ends at the root.
            locations += "location = " + base + "/4 { return " + code + " " + base + "/3; }\n";
            locations += "location = " + base + "/3 { return " + code + " https://updates.test" + base + "/2; }\n";
            locations += "location = " + base + "/2 { return " + code + " " + base + "/1; }\n";
            locations += "location = " + base + "/1 { return " + code + " ../setup.run; }\n";
        }
        // Both servers share this address and certificate; nginx tells them apart by the host name
        // the client asks for.
        const std::string tls = " listen 127.0.0.1:" + std::to_string(Port) + " ssl; ssl_certificate " + identity.CertFile
            + "; ssl_certificate_key " + identity.KeyFile + ";";
        const std::string tmp = Folder->File("tmp");
        // With "daemon off" and "master_process off" nginx stays in the single process that
        // TPeerProcess starts, so ending that process ends the server. The temporary paths lie in
        // the test folder and need no rights elsewhere. Without "absolute_redirect off" nginx
        // would turn a Location that starts with a slash into a full URL with its loopback port,
        // and the redirect tests would fail on that port.
        const std::string config = "daemon off; master_process off; pid " + Folder->File("nginx.pid") + "; error_log "
            + Folder->File("error.log") + ";\nevents {}\nhttp { access_log " + Folder->File("access.log") + "; client_body_temp_path "
            + tmp + "; proxy_temp_path " + tmp + "; fastcgi_temp_path " + tmp + "; uwsgi_temp_path " + tmp + "; scgi_temp_path " + tmp
            + "; default_type application/octet-stream; absolute_redirect off;\n"
            + "server {" + tls + " server_name updates.test; root " + www + ";\n" + locations
            + "location = /elsewhere { return 302 https://mirror.test/setup.run; }\n"
            + "location = /port { return 302 https://updates.test:8443/setup.run; }\n"
            + "location = /empty-location { add_header Location \"\" always; return 302; }\n"
            // Server-side includes drop the length: the answer comes chunked.
            + "location = /chunked/setup.run { ssi on; ssi_types *; alias " + www + "/setup.run; }\n"
            + "location = /slow/setup.run { limit_rate 8k; alias " + www + "/setup.run; }\n"
            + "location = /slow/large.run { limit_rate 256k; alias " + www + "/large.run; }\n"
            + "}\n"
            + "server {" + tls + " server_name mirror.test; root " + www + "; }\n}\n";
        fs::create_directories(tmp);
        WriteFile(Folder->File("nginx.conf"), config);
        // -e names the error log for the time before the configuration is read, so early start
        // errors also land in the test folder and can go into the exception text below.
        Nginx = std::make_unique<TPeerProcess>(
            std::vector<std::string> {"/usr/sbin/nginx", "-p", Folder->Path(), "-e", Folder->File("error.log"), "-c", Folder->File("nginx.conf")},
            Folder->File("nginx.out"));
        if (!Nginx->WaitForPort(Port))
            throw std::runtime_error("nginx did not start: " + ReadFile(Folder->File("nginx.out")) + ReadFile(Folder->File("error.log")));
    }
    static void TearDownTestSuite()
    {
        // The server stops before the base class deletes the folder it serves from. The connect-to
        // mapping is set in SetUp but outlives a test, so it is cleared here.
        Nginx.reset();
        Pki.reset();
        SetHttpConnectTo({});
        UpdateInstallerTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        // The skip returns before anything is set, so the environment and the trust settings stay
        // as they were.
        if (!Nginx)
            GTEST_SKIP() << "no nginx or no stub setup";
        UpdateInstallerTest::SetUp();
        SetHttpConnectTo({"updates.test:443:127.0.0.1:" + std::to_string(Port), "mirror.test:443:127.0.0.1:" + std::to_string(Port)});
        SetTlsProgramFolder(Folder->Path());
        // A new cache folder per test, so FilesInUpdates starts out empty and shows only what this
        // test left behind.
        Cache = std::make_unique<TTempFolder>();
        ::setenv("XDG_CACHE_HOME", Cache->Path().c_str(), 1);
    }
    // gtest calls this after a skipped SetUp too. Cache is null then, which reset() accepts.
    void TearDown() override
    {
        ::unsetenv("XDG_CACHE_HOME");
        Cache.reset();
        UpdateInstallerTest::TearDown();
    }

    std::string Updates() const { return Cache->Path() + "/velmora/updates"; }
    // A folder that was never created counts as empty, so tests of refused downloads need not care
    // how far the installer got. The names are sorted because directory_iterator promises no
    // order.
    std::vector<std::string> FilesInUpdates() const
    {
        std::vector<std::string> names;
        if (fs::exists(Updates()))
            for (const auto& entry : fs::directory_iterator(Updates()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Announces the size and digest of ABytes and signs them, whatever the server really sends for
    // APath. The file name does not follow the path, so each download of a test aims at the same
    // target name.
    static TUpdateOffer OfferFor(const std::string& ABytes, const std::string& APath)
    {
        return SignedOffer(static_cast<int64_t>(ABytes.size()), Core::Sha256Hex(ABytes), "https://updates.test" + APath);
    }
    struct TOutcome {
        bool Ok = false;
        TVerifiedSetup Setup;
        std::string Error;
    };
    // Uses a new installer per call. By default it reports no progress and cannot be cancelled.
    static TOutcome Download(const TUpdateOffer& AOffer, TVelmoraUpdateProgress AProgress = {}, TVelmoraUpdateCancelled ACancelled = {})
    {
        TOutcome outcome;
        TVelmoraUpdateInstaller installer(std::move(AProgress), std::move(ACancelled));
        outcome.Ok = installer.DownloadAndVerify(AOffer, outcome.Setup, outcome.Error);
        return outcome;
    }

    // Shared by the whole suite, since starting nginx for each test would be slow. Cache is the
    // exception and belongs to a single test.
    static inline std::unique_ptr<TTestPki> Pki;
    static inline std::unique_ptr<TPeerProcess> Nginx;
    static inline uint16_t Port = 0;
    static inline std::string Setup;
    static inline std::string Large;
    std::unique_ptr<TTempFolder> Cache;
};

TEST_F(UpdateDownloadTest, AVerifiedSetupLandsInTheUsersOwnFolder)
{
    std::vector<std::pair<int64_t, int64_t>> reports;
    TOutcome outcome = Download(OfferFor(Setup, "/setup.run"), [&](int64_t AReceived, int64_t ATotal) { reports.emplace_back(AReceived, ATotal); });
    ASSERT_TRUE(outcome.Ok) << outcome.Error;
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Setup.FileName, Updates() + "/velmora-setup.run");
    EXPECT_EQ(ReadFile(outcome.Setup.FileName), Setup);
    EXPECT_EQ(FilesInUpdates(), std::vector<std::string> {"velmora-setup.run"});
    struct stat info {};
    ASSERT_EQ(::stat(Updates().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_FALSE(reports.empty());
    // The last report must have reached the end, with the total known from the announced length.
    EXPECT_EQ(reports.back(), std::make_pair(static_cast<int64_t>(Setup.size()), static_cast<int64_t>(Setup.size())));
    // nginx writes its access line after the last byte went out: the client can be done first.
    std::string log;
    Velmora::TestWait::WaitUntil("nginx's access line", [&] {
        log = ReadFile(Folder->File("access.log"));
        return log.find("GET /setup.run") != std::string::npos;
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    EXPECT_NE(log.find("GET /setup.run"), std::string::npos);
}

TEST_F(UpdateDownloadTest, RedirectsAreFollowedThreeTimesOnTheReleaseHostOnly)
{
    for (const char* code : {"301", "302", "303", "307", "308"}) {
        const std::string base = std::string("/r") + code;
        TOutcome three = Download(OfferFor(Setup, base + "/3"));
        EXPECT_TRUE(three.Ok) << code << ": " << three.Error;
        TOutcome four = Download(OfferFor(Setup, base + "/4"));
        EXPECT_FALSE(four.Ok) << code;
        EXPECT_EQ(four.Error, "Der Update-Download enthält zu viele Weiterleitungen.") << code;
        // The file comes from the download with three redirects just before; the failed one must
        // neither delete it nor add a partial file.
        EXPECT_EQ(FilesInUpdates(), std::vector<std::string> {"velmora-setup.run"}) << code << ": the earlier setup stays, no part file";
    }
    // Another host, another port on the right host and an empty target all end in the same
    // message.
    for (const char* path : {"/elsewhere", "/port", "/empty-location"}) {
        TOutcome moved = Download(OfferFor(Setup, path));
        EXPECT_FALSE(moved.Ok) << path;
        EXPECT_EQ(moved.Error, "Der Update-Download wurde auf einen nicht freigegebenen Server umgeleitet.") << path;
    }
    EXPECT_EQ(ReadFile(Folder->File("access.log")).find("mirror.test"), std::string::npos);
}

TEST_F(UpdateDownloadTest, AFailedDownloadSaysWhyAndLeavesNoPartFile)
{
    // Must be changed exactly as in SetUpTestSuite. If the bytes differed from those served, the
    // digest check would refuse the file before its format is looked at.
    std::string elf32 = Setup;
    elf32[4] = 1;
    std::string pe = PaddedTo("MZ", Setup.size());
    pe[60] = 64;
    pe.replace(64, 6, std::string("PE\0\0\x4c\x01", 6));
    TUpdateOffer longer = OfferFor(Setup, "/setup.run");
    TUpdateOffer shorter = OfferFor(Setup, "/setup.run");
    TUpdateOffer otherDigest = OfferFor(Setup, "/setup.run");
    // Signs the wrong size as well, so the metadata agrees with itself and the mismatch can appear
    // only in the transfer.
    auto resize = [&](TUpdateOffer& AOffer, int64_t ASize) {
        AOffer.FileSize = ASize;
        Resign(AOffer, ManifestFor(AOffer, AOffer.LatestVersion, "\"file_size_bytes\":" + std::to_string(ASize)));
    };
    resize(longer, static_cast<int64_t>(Setup.size()) + 1);
    resize(shorter, static_cast<int64_t>(Setup.size()) - 1);
    // The size is right and the manifest is signed, which leaves the digest as the only thing
    // wrong.
    otherDigest.ChecksumSha256 = Core::Sha256Hex(Setup + "x");
    Resign(otherDigest, ManifestFor(otherDigest, otherDigest.LatestVersion, "\"file_size_bytes\":" + std::to_string(Setup.size())));
    const std::pair<TUpdateOffer, const char*> cases[] = {
        {OfferFor(Setup, "/missing.run"), "Der velReg-Server antwortete mit HTTP 404."},
        {longer, "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein."},
        {shorter, "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein."},
        {otherDigest, "Die SHA-256-Prüfsumme des Downloads ist ungültig."},
        {OfferFor(elf32, "/elf32.run"), "Die heruntergeladene Datei ist kein gültiges Linux-Setup."},
        {OfferFor(PaddedTo("#!/bin/sh\nexit 0\n", Setup.size()), "/script.run"), "Die heruntergeladene Datei ist kein gültiges Linux-Setup."},
        {OfferFor(pe, "/pe.run"), "Die heruntergeladene Datei ist kein gültiges Linux-Setup."},
    };
    // No download in this test succeeds, so the folder has to be empty each time.
    for (const auto& [offer, message] : cases) {
        TOutcome outcome = Download(offer);
        EXPECT_FALSE(outcome.Ok) << offer.DownloadPageUrl;
        EXPECT_EQ(outcome.Error, message) << offer.DownloadPageUrl;
        EXPECT_TRUE(outcome.Setup.IsEmpty());
        EXPECT_EQ(FilesInUpdates(), std::vector<std::string> {}) << offer.DownloadPageUrl;
    }
}

TEST_F(UpdateDownloadTest, ChunkedAndSlowAnswersArriveWhole)
{
    std::vector<std::pair<int64_t, int64_t>> reports;
    TOutcome chunked = Download(OfferFor(Setup, "/chunked/setup.run"), [&](int64_t AReceived, int64_t ATotal) { reports.emplace_back(AReceived, ATotal); });
    ASSERT_TRUE(chunked.Ok) << chunked.Error;
    ASSERT_FALSE(reports.empty());
    // Without an announced length there is no total to report, so a progress display must cope
    // with zero or less.
    EXPECT_LE(reports.back().second, 0) << "a chunked answer announces no length";
    EXPECT_EQ(reports.back().first, static_cast<int64_t>(Setup.size()));

    // Drops the reports of the chunked download, which would otherwise count among those of the
    // slow one.
    reports.clear();
    TOutcome slow = Download(OfferFor(Setup, "/slow/setup.run"), [&](int64_t AReceived, int64_t ATotal) { reports.emplace_back(AReceived, ATotal); });
    ASSERT_TRUE(slow.Ok) << slow.Error;
    EXPECT_EQ(ReadFile(slow.Setup.FileName), Setup);
    // Counts the reports strictly between nothing and everything. Reporting just the start and the
    // end would give 0.
    EXPECT_GT(std::count_if(reports.begin(), reports.end(), [&](const auto& r) { return r.first > 0 && r.first < static_cast<int64_t>(Setup.size()); }), 0)
        << "progress is reported while the bytes come in";
}

TEST_F(UpdateDownloadTest, AnAnnouncedLengthBeyondTheOfferStopsAtOnce)
{
    // The large file announces 4 MiB more than the offer allows: nothing of it is kept.
    TUpdateOffer offer = OfferFor(Setup, "/slow/large.run");
    // Keeps the largest value seen, so bytes reported at any moment of the transfer would show at
    // the end.
    int64_t mostReceived = 0;
    TOutcome outcome = Download(offer, [&](int64_t AReceived, int64_t) { mostReceived = std::max(mostReceived, AReceived); });
    EXPECT_FALSE(outcome.Ok);
    EXPECT_EQ(outcome.Error, "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein.");
    EXPECT_EQ(mostReceived, 0) << "stopped on the headers";
    EXPECT_EQ(FilesInUpdates(), std::vector<std::string> {});
}

TEST_F(UpdateDownloadTest, CancellingMidTransferEndsTheDownload)
{
    // Atomic, so the test holds even when the callbacks run on a thread other than the one that
    // waits.
    std::atomic<bool> cancel {false};
    std::atomic<int64_t> seen {0};
    const auto start = std::chrono::steady_clock::now();
    TOutcome outcome = Download(
        OfferFor(Large, "/slow/large.run"),
        [&](int64_t AReceived, int64_t) {
            // The first bytes to arrive request the cancellation, so it takes effect during the
            // transfer and not before it.
            seen = AReceived;
            if (AReceived > 0)
                cancel = true;
        },
        [&] { return cancel.load(); });
    EXPECT_FALSE(outcome.Ok);
    EXPECT_EQ(outcome.Error, "Der Update-Download wurde abgebrochen.");
    EXPECT_LT(seen.load(), static_cast<int64_t>(Large.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(16)) << "the 16 s transfer did not run to its end";
    EXPECT_EQ(FilesInUpdates(), std::vector<std::string> {});

    // Cancelled from the very first question on. The message is the same as in the middle of a
    // transfer.
    TOutcome before = Download(OfferFor(Setup, "/setup.run"), {}, [] { return true; });
    EXPECT_EQ(before.Error, "Der Update-Download wurde abgebrochen.");
}

TEST_F(UpdateDownloadTest, AFolderThatIsNotTheUsersOwnIsRefused)
{
    // Creates just the parent, so that the updates folder itself can be a link. Its target is a
    // real, writable folder, and a check that follows links would accept it.
    fs::create_directories(Cache->Path() + "/velmora");
    TTempFolder elsewhere;
    fs::create_directory_symlink(elsewhere.Path(), Updates());
    TOutcome outcome = Download(OfferFor(Setup, "/setup.run"));
    EXPECT_FALSE(outcome.Ok);
    // Looks for a part of the message, since the rest is not fixed here.
    EXPECT_NE(outcome.Error.find("kein eigener Ordner"), std::string::npos) << outcome.Error;
    EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "nothing was written through the link";
}

// The launch: the setup runs from the descriptor it was checked through, with the argument
// list of the installation and this process as its parent.
TEST_F(UpdateDownloadTest, TheSetupStartsOnlyAsItWasVerified)
{
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    TTempFolder home;
    ::setenv("HOME", home.Path().c_str(), 1);
    // A path below the temporary HOME, so the launch uses the arguments for scope "user". No file
    // is created there.
    const std::string program = home.Path() + "/.local/opt/Velmora/velmora";
    const std::string record = home.File("record.txt");
    ::setenv("VELMORA_UPDATE_STUB_RECORD", record.c_str(), 1);
    // Returns an empty text when no record appears in time, so the comparison fails with a
    // readable difference.
    auto awaitRecord = [&] {
        Velmora::TestWait::WaitUntil("the stand-in setup's record", [&] { return fs::exists(record); },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
        return fs::exists(record) ? ReadFile(record) : std::string();
    };

    TOutcome outcome = Download(OfferFor(Setup, "/setup.run"));
    ASSERT_TRUE(outcome.Ok) << outcome.Error;
    std::string error = "stale";
    ASSERT_TRUE(TVelmoraUpdateInstaller::LaunchInstaller(outcome.Setup, program, error)) << error;
    EXPECT_EQ(error, "");
    // The parent's process id comes first, then the path of the setup, then one argument per line
    // in order. The id of this very process shows that no shell or helper stands in between.
    std::string expected = "ppid=" + std::to_string(::getpid()) + "\n" + outcome.Setup.FileName + "\n";
    for (const std::string& parameter : TVelmoraUpdateInstaller::BuildInstallerParameters(program))
        expected += parameter + "\n";
    EXPECT_EQ(awaitRecord(), expected);
    // Removed so that a record found at the end would prove a later start.
    fs::remove(record);
    // The stand-in may still be running after it wrote its record, and while it runs its file
    // cannot be opened for writing (ETXTBSY): the changes below would not reach it.
    ASSERT_TRUE(Velmora::TestWait::WaitUntil("the stand-in setup's end", [&] {
        // Opened without O_TRUNC, so the probe leaves the content alone. An error other than
        // ETXTBSY also ends the wait.
        const int fd = ::open(outcome.Setup.FileName.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0 || errno != ETXTBSY;
    }));

    // Changed after the verification: same size, other bytes; then another size; then gone.
    std::string changed = Setup;
    // Flipping one bit of the last byte keeps the size, so just the digest can notice the change.
    changed[Setup.size() - 1] ^= 1;
    WriteFile(outcome.Setup.FileName, changed);
    EXPECT_FALSE(TVelmoraUpdateInstaller::LaunchInstaller(outcome.Setup, program, error));
    EXPECT_EQ(error, "Die SHA-256-Prüfsumme des Downloads ist ungültig.");
    // Size and digest are both wrong now; the message shows that the size is checked first.
    WriteFile(outcome.Setup.FileName, Setup + "x");
    EXPECT_FALSE(TVelmoraUpdateInstaller::LaunchInstaller(outcome.Setup, program, error));
    EXPECT_EQ(error, "Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein.");
    fs::remove(outcome.Setup.FileName);
    // The link leads to a file with exactly the verified bytes. Size and digest would match, so
    // the refusal has to come from its being a link.
    fs::create_symlink(StubSetup, outcome.Setup.FileName);
    EXPECT_FALSE(TVelmoraUpdateInstaller::LaunchInstaller(outcome.Setup, program, error)) << "a link in its place is not the verified file";
    EXPECT_EQ(error, "Das geprüfte Update-Setup wurde nicht gefunden.");
    fs::remove(outcome.Setup.FileName);
    EXPECT_FALSE(TVelmoraUpdateInstaller::LaunchInstaller(outcome.Setup, program, error));
    EXPECT_EQ(error, "Das geprüfte Update-Setup wurde nicht gefunden.");

    // The verified bytes, but the system refuses to run them.
    WriteFile(outcome.Setup.FileName, Setup);
    // Without the execute bit the content still passes the checks, and the failure comes from the
    // attempt to start it.
    fs::permissions(outcome.Setup.FileName, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(TVelmoraUpdateInstaller::LaunchInstaller(outcome.Setup, program, error));
    EXPECT_EQ(error, "Das Update-Setup konnte nicht gestartet werden.");
    // The file still cannot be executed, yet the path is reported: the arguments are built before
    // the start is tried.
    EXPECT_FALSE(TVelmoraUpdateInstaller::LaunchInstaller(outcome.Setup, "/opt/Vel\"mora/velmora", error));
    EXPECT_EQ(error, "Der Installationspfad enthält ungültige Zeichen.");
    EXPECT_FALSE(fs::exists(record)) << "nothing ran";

    ::unsetenv("VELMORA_UPDATE_STUB_RECORD");
    ::setenv("HOME", savedHome.c_str(), 1);
}

}
