/*
 * Follows the help learner through a full round: connect it to a data folder and a vault, teach it
 * one class, disconnect, connect again and find the class still there. The learner is shared by
 * the program and reached through HelpLearner, which returns null while nothing is connected. A
 * private keyring session stands behind the vault for the length of the inner block.
 */
#include "UI/Learning/HelpLearningSeam.h"

#include "Infrastructure/Storage/PlatformCredentialVault.h"
#include "velLearn/HelpLearning.h"
#include "../../Infrastructure/Storage/SecretServiceSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace Velmora;

namespace {

// The main window's road: its data root and its platform vault (gnome-keyring on a
// private bus) reach the help learner through the seam.
TEST(HelpLearningSeam, TheProgramsVaultKeepsTheHelpStoreKey)
{
    char pattern[] = "/tmp/velui-kr-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        // The session works inside the temporary folder. The block ends it before the folder is
        // removed.
        Infrastructure::StorageTesting::TSecretServiceSession session(folder);
        session.StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
        auto vault = std::make_shared<Infrastructure::TPlatformCredentialVault>();
        const std::string root = folder + "/daten";
        UI::ConnectHelpLearning(root, vault);
        velLearn::IvlLearnerRef learner = velLearn::HelpLearner();
        ASSERT_NE(learner, nullptr);
        learner->Learn({velLearn::MakeFeature("w:drucken", 1)}, "drucken", 2, "hilfe-chat");
        // The test gives up its own reference first, so it does not keep the learner alive beyond
        // the disconnect.
        learner.reset();
        UI::DisconnectHelpLearning();
        EXPECT_EQ(velLearn::HelpLearner(), nullptr);
        // The store is looked for after the disconnect, when what was learned must have reached
        // the disk.
        EXPECT_TRUE(std::filesystem::exists(root + "/Learning/Velmora.learn"));
        std::string key;
        EXPECT_TRUE(vault->TryGetSecret(velLearn::HelpStoreKeyEntry, key));
        EXPECT_EQ(key.size(), 64u);

        // The same folder and vault are connected again. Finding "drucken" shows that the store
        // was read back and did not start empty.
        UI::ConnectHelpLearning(root, vault);
        learner = velLearn::HelpLearner();
        ASSERT_NE(learner, nullptr);
        EXPECT_EQ(learner->ClassNames(), std::vector<std::string>{"drucken"});
        learner.reset();
        // Without a vault the help runs without learning.
        UI::ConnectHelpLearning(root, nullptr);
        EXPECT_EQ(velLearn::HelpLearner(), nullptr);
        UI::DisconnectHelpLearning();
    }
    // The error code overload does not throw, so a failed cleanup does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}
