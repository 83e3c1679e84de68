/*
 * Runs the process-wide help learner against a private keyring session and a temporary data root,
 * and checks what it leaves on disk and in the vault. The fixture passes root and vault in through
 * SetHelpLearningSeam, and HelpLearner() then opens or creates the store below that root. The
 * learner, or the failure to get one, is kept until ReleaseHelpLearner(), so the tests release
 * before they change the seam or expect a fresh attempt. Failure shows as a null learner; no test
 * here expects HelpLearner() to throw.
 */
#include "velLearn/HelpLearning.h"

#include "velLearn/LearnStore.h"

#include "Infrastructure/Storage/PlatformCredentialVault.h"
#include "../Infrastructure/Storage/SecretServiceSession.h"

#include "LearnTestSupport.h"

#include "Core/SafeFiles.h"

#include <functional>
#include <sys/stat.h>

using namespace velLearn;
using Velmora::Infrastructure::StorageTesting::TSecretServiceSession;

namespace {

// The program's vault (libsecret) behind the help learner's seam, as the program wires it.
class HelpVaultOverPlatform : public IvlHelpKeyVault {
public:
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override { return FVault.TryGetSecret(AKey, ASecret); }
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override { FVault.StoreSecret(AKey, ASecret); }
    Velmora::Infrastructure::TPlatformCredentialVault FVault;
};

// Finds no key when read and throws when one is to be kept. MissingOrRefusingVault uses it to
// check that the exception ends as a null learner and does not reach the caller.
class HelpVaultThatRefuses : public IvlHelpKeyVault {
public:
    bool TryGetSecret(const std::string&, std::string&) override { return false; }
    void StoreSecret(const std::string&, const std::string&) override
    {
        throw Velmora::Core::Exception("Der Schlüsselbund ist gesperrt.");
    }
};

class HelpLearningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Socket paths are limited to 108 bytes: keep the folder name short.
        char pattern[] = "/tmp/vellearn-kr-XXXXXX";
        // mkdtemp writes the real name over the X's, so the pattern has to be a writable array. A
        // failing ASSERT leaves only SetUp: gtest then skips the test body but still runs
        // TearDown, with the later members unset.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FKeyringFolder = pattern;
        FSession = std::make_unique<TSecretServiceSession>(FKeyringFolder);
        // The keyring has to be up and unlocked before the first HelpLearner() call, which needs
        // the vault for the store key.
        FSession->StartKeyring(Velmora::Infrastructure::StorageTesting::kuUnlocked);
        FVault = std::make_shared<HelpVaultOverPlatform>();
        FDataRoot = LearnTest::LearnTempFolder("help-root").string();
        // Drops a learner or a remembered failure left by an earlier test in this process, so that
        // the next HelpLearner() call works with the new seam.
        ReleaseHelpLearner();
        SetHelpLearningSeam({FDataRoot, FVault});
    }
    void TearDown() override
    {
        // The learner goes first, while its folder, vault and keyring still exist. The seam is
        // emptied before FVault gives up its own reference, and the session ends last.
        ReleaseHelpLearner();
        SetHelpLearningSeam({});
        FVault.reset();
        FSession.reset();
        // With an error_code, remove_all reports a failed removal instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(FKeyringFolder, ignored);
    }
    std::string StoreFile() const { return FDataRoot + "/Learning/Velmora.learn"; }

    std::string FKeyringFolder;
    std::unique_ptr<TSecretServiceSession> FSession;
    std::shared_ptr<HelpVaultOverPlatform> FVault;
    std::string FDataRoot;
};

TEST_F(HelpLearningTest, SecondRunSeesTheFirstRunsLessons)
{
    IvlLearnerRef learner = HelpLearner();
    ASSERT_NE(learner, nullptr);
    // Until it is released, repeated calls hand out the same object.
    EXPECT_EQ(HelpLearner(), learner);
    learner->Learn({MakeFeature("w:drucken", 1)}, "abschnitt-drucken", 2, "hilfe-chat");
    // The local reference and the kept one both go, so what the second learner knows has to come
    // from the store file.
    learner.reset();
    ReleaseHelpLearner();

    EXPECT_TRUE(TvlStore::LooksEncrypted(StoreFile()));
    IvlLearnerRef second = HelpLearner();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ClassNames(), std::vector<std::string>{"abschnitt-drucken"});
    EXPECT_EQ(second->Predict({MakeFeature("w:drucken", 1)}).Best, "abschnitt-drucken");
    ReleaseHelpLearner();

    // The key is 256 random bits in the vault, and nowhere in the data root or the program.
    std::string key;
    ASSERT_TRUE(FVault->TryGetSecret(HelpStoreKeyEntry, key));
    // Each hex digit carries 4 bits, so 64 digits make 256. The next check admits lower-case
    // digits only.
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Looks the key up through the session instead of FVault, which confirms the entry name as
    // well as the value.
    EXPECT_EQ(FSession->SecretToolLookup(HelpStoreKeyEntry), key);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FDataRoot))
        if (entry.is_regular_file()) {
            EXPECT_EQ(LearnTest::ReadLearnFile(entry.path()).find(key), std::string::npos) << entry.path();
        }
    char self[4096];
    // readlink adds no terminating zero, so one byte is spared and the text is built from the
    // returned length.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(LearnTest::ReadLearnFile(std::string(self, static_cast<size_t>(length))).find(key), std::string::npos);
    // The installation id is written with the examples and is not the key.
    TvlStore store(StoreFile(), key);
    store.Open();
    // A limit of 0 returns all rows. That the store opened at all shows that the learner encrypted
    // it with exactly the key from the vault.
    const std::vector<TvlExampleRow> rows = store.Examples("hilfe", 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Installation, HelpInstallationId(FDataRoot));
    EXPECT_NE(rows[0].Installation, key);
    EXPECT_EQ(rows[0].Weight, 2);
}

TEST_F(HelpLearningTest, StoreUnderAnotherKeyLeavesTheHelpWithoutLearning)
{
    ASSERT_NE(HelpLearner(), nullptr);
    ReleaseHelpLearner();
    std::string key;
    ASSERT_TRUE(FVault->TryGetSecret(HelpStoreKeyEntry, key));
    // Has the same form as a real key, 64 lower-case hex digits, so the attempt fails on the store
    // file and not on the look of the key.
    FVault->StoreSecret(HelpStoreKeyEntry, std::string(64, 'a'));
    EXPECT_EQ(HelpLearner(), nullptr);
    // Not tried again until released, even when the right key is back.
    FVault->StoreSecret(HelpStoreKeyEntry, key);
    EXPECT_EQ(HelpLearner(), nullptr);
    ReleaseHelpLearner();
    EXPECT_NE(HelpLearner(), nullptr);
}

TEST_F(HelpLearningTest, DamagedStoreFile)
{
    std::filesystem::create_directories(FDataRoot + "/Learning");
    // Even the first page is unreadable here, unlike in the next test, where it stays intact. This
    // file therefore leads to no learner, and the second call has to give the same answer.
    LearnTest::WriteLearnFile(StoreFile(), std::string(8192, '\x5A'));
    EXPECT_EQ(HelpLearner(), nullptr);
    EXPECT_EQ(HelpLearner(), nullptr);
}

// A store whose pages past the first no longer pass their check is set aside and a new
// one started: the help learns again instead of staying without learning for good.
TEST_F(HelpLearningTest, ADamagedStoreIsSetAsideAndANewOneStarted)
{
    IvlLearnerRef learner = HelpLearner();
    ASSERT_NE(learner, nullptr);
    // Forty different features spread over seven classes (i % 7 gives 0 to 6) make the file grow
    // past three pages, 3 * 4096 = 12288 bytes, so there are later pages to damage.
    for (int i = 0; i < 40; ++i)
        learner->Learn({MakeFeature("w:drucken" + std::to_string(i), 1)}, "abschnitt-" + std::to_string(i % 7), 1, "hilfe-chat");
    learner.reset();
    ReleaseHelpLearner();
    std::string bytes = LearnTest::ReadLearnFile(StoreFile());
    ASSERT_GT(bytes.size(), 3u * 4096u);
    // Bytes 0 to 4095 stay as they are, so the key still fits the first page. XOR with a value
    // other than zero changes every byte after them.
    for (size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    LearnTest::WriteLearnFile(StoreFile(), bytes);

    learner = HelpLearner();
    ASSERT_NE(learner, nullptr);
    // The new store starts empty; lessons from the damaged one are not carried over.
    EXPECT_TRUE(learner->ClassNames().empty());
    learner->Learn({MakeFeature("w:neu", 1)}, "neu", 1, "hilfe-chat");
    EXPECT_EQ(learner->ClassNames(), std::vector<std::string>{"neu"});
    learner.reset();
    int setAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FDataRoot + "/Learning"))
        if (entry.path().filename().string().rfind("Velmora.learn.set-aside-", 0) == 0) {
            ++setAside;
            // The damaged file is kept byte for byte under its new name, not repaired or
            // shortened.
            EXPECT_EQ(LearnTest::ReadLearnFile(entry.path()), bytes);
        }
    EXPECT_EQ(setAside, 1);
}

// What is no store file in the store's place (a FIFO, a link to another file, a folder,
// also in a log's place) is got out of the way and a new store started: the help learns,
// and the file a link pointed to keeps what it held.
TEST_F(HelpLearningTest, WhatIsNoStoreFileInTheStoresPlaceMakesWayForANewStore)
{
    const std::string outside = LearnTest::LearnTempFolder("help-outside").string() + "/other.txt";
    LearnTest::WriteLearnFile(outside, "fremd");
    // Each maker gets the full path to occupy. The dangling link matters because a plain open with
    // O_CREAT would follow it and create the file it names; the folder has an inner one so that it
    // is not empty.
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Make;
    } cases[] = {
        { "fifo", [](const std::string& APath) { ASSERT_EQ(::mkfifo(APath.c_str(), 0600), 0); } },
        { "link", [&](const std::string& APath) { std::filesystem::create_symlink(outside, APath); } },
        { "dangling link", [](const std::string& APath) { std::filesystem::create_symlink(APath + ".nowhere", APath); } },
        { "folder", [](const std::string& APath) { std::filesystem::create_directories(APath + "/inner"); } },
    };
    for (const auto& row : cases) {
        // The suffix "-wal" names SQLite's write-ahead log beside the store. Four kinds in two
        // places make eight rounds, each starting from an emptied Learning folder.
        for (const char* suffix : { "", "-wal" }) {
            SCOPED_TRACE(std::string(row.Name) + suffix);
            ReleaseHelpLearner();
            std::filesystem::remove_all(FDataRoot + "/Learning");
            std::filesystem::create_directories(FDataRoot + "/Learning");
            row.Make(StoreFile() + suffix);
            IvlLearnerRef learner = HelpLearner();
            ASSERT_NE(learner, nullptr);
            learner->Learn({MakeFeature("w:neu", 1)}, "neu", 1, "hilfe-chat");
            EXPECT_EQ(learner->ClassNames(), std::vector<std::string>{"neu"});
            learner.reset();
            ReleaseHelpLearner();
            EXPECT_EQ(Velmora::Core::EntryKind(StoreFile()), static_cast<unsigned>(S_IFREG));
            EXPECT_EQ(LearnTest::ReadLearnFile(outside), "fremd");
        }
    }
}

TEST_F(HelpLearningTest, TheLearningFolderIsMadePrivate)
{
    // Under umask 022 a folder made with the default mode 0777 would end as 0755, so 0700 shows
    // that the learner asks for the private mode itself. The umask holds for the whole process and
    // is put back before an ASSERT can leave the test.
    const mode_t old = ::umask(022);
    IvlLearnerRef learner = HelpLearner();
    ::umask(old);
    ASSERT_NE(learner, nullptr);
    struct stat info {};
    ASSERT_EQ(::stat((FDataRoot + "/Learning").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HelpLearningTest, UnwritableDataRoot)
{
    // A file where the data root should be: no folder can be made below it.
    const std::string root = LearnTest::LearnTempFolder("help-file-root").string() + "/root";
    LearnTest::WriteLearnFile(root, "x");
    ReleaseHelpLearner();
    SetHelpLearningSeam({root, FVault});
    EXPECT_EQ(HelpLearner(), nullptr);
}

TEST_F(HelpLearningTest, MissingOrRefusingVault)
{
    ReleaseHelpLearner();
    SetHelpLearningSeam({FDataRoot, nullptr});
    EXPECT_EQ(HelpLearner(), nullptr);
    ReleaseHelpLearner();
    SetHelpLearningSeam({FDataRoot, std::make_shared<HelpVaultThatRefuses>()});
    EXPECT_EQ(HelpLearner(), nullptr);
    // A store written under a key that could not be kept could not be opened on the next run, so
    // none may be created.
    EXPECT_FALSE(std::filesystem::exists(StoreFile()));
    // With the keyring gone the platform vault refuses as well.
    FSession->StopKeyring();
    ReleaseHelpLearner();
    SetHelpLearningSeam({FDataRoot, FVault});
    EXPECT_EQ(HelpLearner(), nullptr);
}

TEST(HelpInstallation, IdDependsOnRootHostAndUser)
{
    const std::string a = HelpInstallationId("/daten/a");
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a, HelpInstallationId("/daten/a"));
    EXPECT_NE(a, HelpInstallationId("/daten/b"));
    const char* user = std::getenv("USER");
    // Copied before setenv, which may invalidate the pointer from getenv. An unset USER is
    // remembered through the null pointer and unset again at the end.
    const std::string saved = user != nullptr ? user : "";
    ::setenv("USER", "jemand-anderes", 1);
    EXPECT_NE(HelpInstallationId("/daten/a"), a);
    if (user != nullptr)
        ::setenv("USER", saved.c_str(), 1);
    else
        ::unsetenv("USER");
}

}
