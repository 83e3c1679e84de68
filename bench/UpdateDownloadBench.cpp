// The update installer's DownloadAndVerify of a 512 MiB setup from nginx over TLS on
// loopback, against curl -o of the same URL followed by sha256sum, in the same run and
// alternating, three rounds each. Prints the medians, their ratio (goal: at most 1.5) and
// how much the process's peak resident memory grew during our downloads (goal: under
// 32 MiB; the digest is streamed, never taken over a buffered file).
//
//   build-release/bin/UpdateDownloadBench

#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Shell/UpdateInstaller.h"

#include "../tests/Infrastructure/Net/TestPeers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::Testing;

namespace {

// 512 shifted left by 20 is 536,870,912 bytes. The generated file, the offer and the signed
// manifest all take their size from this constant, so they change together.
constexpr int64_t SetupBytes = 512ll << 20;

// VmHWM is the kernel's high-water mark of this process's resident memory, in kB; child processes
// are not counted in it. stol skips the blanks before the number and stops at the unit. Gives 0
// when the line is absent.
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double Seconds(std::chrono::steady_clock::duration ADuration) { return std::chrono::duration<double>(ADuration).count(); }

// Sorts its own copy, so the caller keeps the order of the rounds. The list must not be empty; of
// three values index 1 is taken, and of an even count the upper of the middle two.
double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// Throws on a failed step, and main does not catch it, so no figures are printed from an
// incomplete setup.
void Check(bool AOk, const std::string& AWhat)
{
    if (!AOk)
        throw std::runtime_error(AWhat);
}

}

int main()
{
    // Declared first, so it is destroyed after nginx and the PKI, which both work with paths
    // inside it.
    TTempFolder folder;
    // The setup: a real x86-64 executable's first bytes, then noise up to 512 MiB.
    const std::string setupFile = folder.File("setup.run");
    {
        std::string head = ReadFile("/bin/true");
        // The enclosing block closes the stream, which flushes the last bytes before sha256sum
        // reads the file.
        std::ofstream out(setupFile, std::ios::binary);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        // A fixed seed gives the same noise in every run.
        std::mt19937_64 random(11);
        // 131,072 words of 8 bytes make blocks of 1 MiB.
        std::vector<uint64_t> block(1 << 17);
        for (int64_t written = static_cast<int64_t>(head.size()); written < SetupBytes;) {
            for (uint64_t& word : block)
                word = random();
            // The last block is cut so that the total is exact: after a head of 30,000 bytes come
            // 511 full blocks and then 1,018,576 bytes.
            const int64_t count = std::min<int64_t>(SetupBytes - written, static_cast<int64_t>(block.size() * 8));
            out.write(reinterpret_cast<const char*>(block.data()), count);
            written += count;
        }
    }
    std::string digest;
    Check(RunProgram({"sha256sum", setupFile}, &digest) == 0, "sha256sum");
    // sha256sum prints 64 hex digits and then the file name; only the digits are kept.
    digest = digest.substr(0, 64);

    // The release key and the signed manifest, as the release tooling makes them.
    const std::string key = folder.File("release.pem");
    Check(RunProgram({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key}) == 0, "ecparam");
    Check(RunProgram({"openssl", "ec", "-in", key, "-pubout", "-outform", "DER", "-out", folder.File("pub.der")}) == 0, "ec");
    const std::string spki = ReadFile(folder.File("pub.der"));
    TUpdateTrust trust;
    trust.ReleaseHost = "updates.test";
    // The DER form of an uncompressed P-256 public key ends with X and Y, 32 bytes each, so the
    // last 64 bytes are the raw key.
    for (size_t i = 0; i < 64; ++i)
        trust.ReleasePublicKey[i] = static_cast<uint8_t>(spki[spki.size() - 64 + i]);
    trust.SigningKeyId = "bench-key";
    trust.ApplicationId = "5f0c2d7e-8a41-4b3c-9d2e-1f6a7b8c9d0e";
    SetUpdateTrust(trust);
    TUpdateOffer offer;
    offer.UpdateAvailable = true;
    offer.LatestVersion = "9.0.0.0";
    offer.ReleaseChannel = "stable";
    offer.ChecksumSha256 = digest;
    offer.SignatureAlgorithm = "ecdsa-p256-sha256";
    offer.SigningKeyId = trust.SigningKeyId;
    offer.DownloadPageUrl = "https://updates.test/setup.run";
    offer.ArtifactType = "setup";
    offer.PlatformOs = "linux";
    offer.CpuArch = "x64";
    offer.FileName = "velmora-setup.run";
    offer.FileSize = SetupBytes;
    // These values repeat the offer's fields above; change both together.
    offer.UpdateManifestText = "{\"application_guid\":\"" + trust.ApplicationId
        + "\",\"version\":\"9.0.0.0\",\"release_channel\":\"stable\",\"artifact_type\":\"setup\",\"platform_os\":\"linux\","
          "\"cpu_arch\":\"x64\",\"file_name\":\"velmora-setup.run\",\"checksum_sha256\":\""
        + digest + "\",\"signature_algorithm\":\"ecdsa-p256-sha256\",\"signing_key_id\":\"bench-key\",\"file_size_bytes\":"
        + std::to_string(SetupBytes) + "}";
    // The signature is made over this file, so it covers exactly the bytes of UpdateManifestText;
    // changing the text after this point would invalidate it.
    WriteFile(folder.File("manifest.json"), offer.UpdateManifestText);
    Check(RunProgram({"openssl", "dgst", "-sha256", "-sign", key, "-out", folder.File("manifest.sig"), folder.File("manifest.json")}) == 0, "dgst");
    // openssl writes an ECDSA signature as DER, where r and s vary in length. The script turns it
    // into r and s of 32 bytes each, big-endian, and prints the 64 bytes as base64 without a
    // newline.
    Check(RunProgram({"python3", "-c",
              "import sys, base64\n"
              "from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature\n"
              "r, s = decode_dss_signature(open(sys.argv[1], 'rb').read())\n"
              "sys.stdout.write(base64.b64encode(r.to_bytes(32, 'big') + s.to_bytes(32, 'big')).decode())\n",
              folder.File("manifest.sig")},
              &offer.UpdateManifestSignature)
            == 0,
        "r||s");

    TTestPki pki(folder.Path());
    TCertificateRequest request;
    request.CommonName = "updates.test";
    request.DnsNames = {"updates.test"};
    const TTestIdentity identity = pki.Issue("nginx", request);
    WriteFile(folder.File("cacert.pem"), ReadFile(pki.CaFile()));
    const uint16_t port = FreeLoopbackPort();
    const std::string tmp = folder.File("tmp");
    std::filesystem::create_directories(tmp);
    // Without daemon and master process, nginx stays the one foreground process that was started
    // here. The temp paths keep its working files inside the folder.
    WriteFile(folder.File("nginx.conf"),
        "daemon off; master_process off; pid " + folder.File("nginx.pid") + "; error_log " + folder.File("error.log")
            + ";\nevents {}\nhttp { access_log off; client_body_temp_path " + tmp + "; proxy_temp_path " + tmp + "; fastcgi_temp_path "
            + tmp + "; uwsgi_temp_path " + tmp + "; scgi_temp_path " + tmp + "; default_type application/octet-stream;\nserver { listen 127.0.0.1:"
            + std::to_string(port) + " ssl; ssl_certificate " + identity.CertFile + "; ssl_certificate_key " + identity.KeyFile
            + "; server_name updates.test; root " + folder.Path() + "; } }\n");
    TPeerProcess nginx({"/usr/sbin/nginx", "-p", folder.Path(), "-e", folder.File("error.log"), "-c", folder.File("nginx.conf")}, folder.File("nginx.out"));
    Check(nginx.WaitForPort(port), "nginx did not start");
    // Connections for updates.test:443 go to the loopback port, while the URL and the certificate
    // check keep the host name. Both sides of the comparison use this same route.
    const std::string route = "updates.test:443:127.0.0.1:" + std::to_string(port);
    SetHttpConnectTo({route});
    SetTlsProgramFolder(folder.Path());
    ::setenv("XDG_CACHE_HOME", folder.File("cache").c_str(), 1);

    std::vector<double> ours, peer;
    long peakGrowthKiB = 0;
    const std::string peerFile = folder.File("peer.run");
    for (int round = 0; round < 3; ++round) {
        // The high-water mark does not fall between rounds, so a round counts only what it adds to
        // earlier peaks. If the first goes from 40,000 to 52,000 KiB and the second needs 50,000,
        // they give 12,000 and 0, and the maximum keeps 12,000.
        const long before = PeakResidentKiB();
        auto start = std::chrono::steady_clock::now();
        TVelmoraUpdateInstaller installer({}, {});
        TVerifiedSetup setup;
        std::string error;
        Check(installer.DownloadAndVerify(offer, setup, error), "DownloadAndVerify: " + error);
        ours.push_back(Seconds(std::chrono::steady_clock::now() - start));
        peakGrowthKiB = std::max(peakGrowthKiB, PeakResidentKiB() - before);
        // Removed after the time is taken, so the deletion is not part of the figure.
        std::filesystem::remove(setup.FileName);

        start = std::chrono::steady_clock::now();
        // With -f curl exits with an error on an HTTP failure instead of saving the error page.
        Check(RunProgram({"curl", "-s", "-f", "--cacert", folder.File("cacert.pem"), "--connect-to", route, "-o", peerFile,
                  "https://updates.test/setup.run"})
                == 0,
            "curl");
        std::string peerDigest;
        Check(RunProgram({"sha256sum", peerFile}, &peerDigest) == 0 && peerDigest.substr(0, 64) == digest, "sha256sum of the peer's file");
        // The peer's time includes starting both programs and comparing the digest.
        peer.push_back(Seconds(std::chrono::steady_clock::now() - start));
        std::filesystem::remove(peerFile);
    }
    const double oursMedian = Median(ours);
    const double peerMedian = Median(peer);
    std::printf("DownloadAndVerify 512 MiB: %.2f s; curl -o + sha256sum: %.2f s; ratio %.2f (goal <= 1.5)\n", oursMedian, peerMedian,
        oursMedian / peerMedian);
    std::printf("peak resident memory growth during the downloads: %.1f MiB (goal < 32 MiB)\n", peakGrowthKiB / 1024.0);
    SetHttpConnectTo({});
    return 0;
}
