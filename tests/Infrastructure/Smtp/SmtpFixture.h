/*
 * Base fixture that prepares certificates, the TLS folder and a vault in SetUp, starts the peer on
 * demand in StartSink and reads the stored mails in Received. StartSink must come before Received,
 * since it sets the output folder that Received searches. A derived fixture that overrides SetUp
 * or TearDown has to call the base version too.
 */
#pragma once

// Starts the aiosmtpd peer (tests/Infrastructure/peers/smtp_sink.py) on a free loopback
// port with a certificate of a test authority that the TLS policy trusts through
// "cacert.pem", and reads what it received.

#include "Infrastructure/Net/Tls.h"

#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

namespace Velmora::Infrastructure::Testing {

// Keeps the message text apart from the envelope, so a test can tell a recipient named in the
// headers from one named only to the server.
struct TReceivedMail {
    std::string Data;
    nlohmann::json Envelope;
};

class SmtpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interpreter is looked up before it is run. GTEST_SKIP returns from this function
        // only, so a derived SetUp must ask IsSkipped before using FPki or FVault.
        if (!ProgramExists("/usr/bin/python3") || RunProgram({"/usr/bin/python3", "-c", "import aiosmtpd"}) != 0)
            GTEST_SKIP() << "aiosmtpd is not installed (package python3-aiosmtpd)";
        FPki = std::make_unique<TTestPki>(FFolder.Path());
        TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = {"localhost"};
        request.IpAddresses = {"127.0.0.1"};
        FServer = FPki->Issue("smtp", request);
        WriteFile(FFolder.File("cacert.pem"), ReadFile(FPki->CaFile()));
        SetTlsProgramFolder(FFolder.Path());
        FVault = std::make_shared<TMemoryVault>();
    }
    void TearDown() override
    {
        // Also runs after a skipped SetUp, when FSink is still null.
        FSink.reset();
        SetTlsProgramFolder({});
    }

    // MODE: "starttls", "implicit" or "plain".
    uint16_t StartSink(const std::string& AMode)
    {
        FSink.reset();
        FOutDir = FFolder.File("out-" + AMode);
        std::filesystem::create_directories(FOutDir);
        uint16_t port = FreeLoopbackPort();
        FSink = std::make_unique<TPeerProcess>(std::vector<std::string> {"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/smtp_sink.py",
                                                   std::to_string(port), AMode, FOutDir, FServer.CertFile, FServer.KeyFile},
            FFolder.File("sink.log"));
        EXPECT_TRUE(FSink->WaitForPort(port)) << ReadFile(FFolder.File("sink.log"));
        return port;
    }

    std::vector<TReceivedMail> Received() const
    {
        std::vector<TReceivedMail> mails;
        // Counts up from 0001 and stops at the first missing number: with 0001.eml and 0002.eml
        // present, the loop ends at n = 3 and returns two mails.
        for (int n = 1;; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d", n);
            std::string base = FOutDir + "/" + name;
            if (!std::filesystem::exists(base + ".eml"))
                break;
            mails.push_back({ReadFile(base + ".eml"), nlohmann::json::parse(ReadFile(base + ".json"))});
        }
        return mails;
    }

    // Declared first and therefore destroyed last, after the members that use files in it.
    TTempFolder FFolder;
    std::unique_ptr<TTestPki> FPki;
    TTestIdentity FServer;
    std::shared_ptr<TMemoryVault> FVault;
    std::unique_ptr<TPeerProcess> FSink;
    std::string FOutDir;
};

}
