#pragma once

// A test that starts the program under Xvfb and openbox: one unlocked keyring on a private
// session bus for the whole suite, and a folder of its own per test, kept when the test
// failed so its traces and screenshots can be read.

#include "../Shell/ProgramRun.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"

#include "WmSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace Velmora::UI::ShellTesting {

class TProgramWmFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!WmSession::Available())
            return;
        GBusFolder = MakeTempFolder("wm-bus");
        GSession = std::make_unique<Velmora::Infrastructure::StorageTesting::TSecretServiceSession>(GBusFolder);
        GSession->StartKeyring(Velmora::Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        GSession.reset();
        if (!GBusFolder.empty())
            std::filesystem::remove_all(GBusFolder);
        GBusFolder.clear();
    }
    // Called from the suite's SetUp: skips the test without Xvfb or openbox.
    void PrepareProgramFolder(const char* AName)
    {
        if (!WmSession::Available())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        FFolder = MakeTempFolder(AName);
    }
    void TearDown() override
    {
        if (!FFolder.empty() && !HasFailure())
            std::filesystem::remove_all(FFolder);
    }

    static inline std::string GBusFolder;
    static inline std::unique_ptr<Velmora::Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    std::string FFolder;
};

}
