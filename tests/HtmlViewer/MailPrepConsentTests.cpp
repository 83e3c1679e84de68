#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Base64.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "TestPeers.h"
#include "TestDeadline.h"

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;
using Velmora::Core::TDateTime;

namespace {

const std::string MessageId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
const std::string Key = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

class MailPrepConsent : public ::testing::Test {
protected:
    void SetUp() override
    {
        Store = Folder.File("profile/velmora.db");
        ConfigurePersistentImageCache(Folder.File("images"), 30);
        for (const char* url : { "https://img.test/a.png", "https://img.test/b.png", "https://img.test/c.png" })
            ASSERT_TRUE(StorePersistentImage(url, url, "image/png", "png"));
    }
    void TearDown() override { ConfigurePersistentImageCache("", 21); }

    std::string ConsentFile() const { return Folder.File("profile/velmora-remote-images.ini"); }
    std::string LegacyFile() const { return Folder.File("profile/velmora-ui.ini"); }
    static std::string Crudini(const std::string& AFile, const std::string& ASection, const std::string& AKey)
    {
        std::string output;
        if (RunProgram({ "crudini", "--get", AFile, ASection, AKey }, &output) != 0)
            return "<missing>";
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        return output;
    }

    TTempFolder Folder;
    std::string Store;
};

TDateTime At(int AYear, int AMonth, int ADay, int AHour, int AMinute = 0, int ASecond = 0)
{
    return TDateTime::Encode(AYear, AMonth, ADay, AHour, AMinute, ASecond);
}

}

TEST_F(MailPrepConsent, GrantIsWrittenAsCrudiniReadsItAndExpiresAfter504Hours)
{
    const TDateTime granted = At(2025, 3, 7, 8);
    ASSERT_TRUE(GrantRemoteImageConsentAt(Store, MessageId,
        { " https://img.test/a.png", "https://img.test/b.png", "https://img.test/a.png", "https://not.cached/x.png", "" },
        granted));
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key), "2025-03-07T08:00:00.000Z");
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key + ".resources"),
        Velmora::Core::Base64Encode("https://img.test/a.png\nhttps://img.test/b.png"));
    EXPECT_EQ(std::filesystem::status(ConsentFile()).permissions() & std::filesystem::perms::others_read,
        std::filesystem::perms::none);

    EXPECT_TRUE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 28, 7, 59, 59)));
    EXPECT_FALSE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 28, 8)));
    // The ended consent is its keys with empty values, as another ini reader sees them.
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key), "");
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key + ".resources"), "");
}

TEST_F(MailPrepConsent, RefusalsWriteNothing)
{
    EXPECT_FALSE(GrantRemoteImageConsentAt(Store, "not-a-guid", { "https://img.test/a.png" }, At(2025, 1, 1, 0)));
    EXPECT_FALSE(GrantRemoteImageConsentAt(Store, MessageId, { "https://not.cached/x.png" }, At(2025, 1, 1, 0)));
    EXPECT_FALSE(GrantRemoteImageConsentAt("", MessageId, { "https://img.test/a.png" }, At(2025, 1, 1, 0)));
    EXPECT_FALSE(std::filesystem::exists(ConsentFile()));
    EXPECT_FALSE(HasRemoteImageConsent(Store, "not-a-guid"));
}

TEST_F(MailPrepConsent, AnImageThatLeftTheCacheEndsTheConsent)
{
    ASSERT_TRUE(GrantRemoteImageConsent(Store, MessageId,
        { "https://img.test/a.png", "https://img.test/b.png", "https://img.test/c.png" }));
    ASSERT_TRUE(RemovePersistentImage("https://img.test/b.png"));
    EXPECT_FALSE(HasRemoteImageConsent(Store, MessageId));
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key + ".resources"), "");
}

TEST_F(MailPrepConsent, UnparsableTimeStampIsDeletedOnFirstCheck)
{
    std::filesystem::create_directories(Folder.File("profile"));
    WriteFile(ConsentFile(), "[RemoteImageConsent]\n" + Key + "=yesterday\n" + Key + ".resources="
            + Velmora::Core::Base64Encode("https://img.test/a.png") + "\n");
    EXPECT_FALSE(HasRemoteImageConsent(Store, MessageId));
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key), "");
}

// A consent that ends is appended (its keys with empty values) and stays ended when the
// file is read again; a look-up of it writes nothing more, and a later grant wins.
TEST_F(MailPrepConsent, AnEndedConsentIsAppendedAndALaterGrantWins)
{
    const std::string second = "{00000000-0000-0000-0000-000000000002}";
    const std::string secondKey = "00000000-0000-0000-0000-000000000002";
    ASSERT_TRUE(GrantRemoteImageConsentAt(Store, MessageId, { "https://img.test/a.png" }, At(2025, 3, 7, 8)));
    ASSERT_TRUE(GrantRemoteImageConsentAt(Store, second, { "https://img.test/b.png" }, At(2025, 3, 7, 9)));
    const std::string granted = ReadFile(ConsentFile());
    RevokeRemoteImageConsent(Store, MessageId);
    const std::string revoked = ReadFile(ConsentFile());
    EXPECT_EQ(revoked, granted + Key + ".resources=\n" + Key + "=\n");
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key), "");
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", secondKey), "2025-03-07T09:00:00.000Z");

    // Read again from the file (another writer's copy): still ended, and asking again
    // appends nothing.
    WriteFile(ConsentFile(), revoked + "\n");
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 0)));
        RevokeRemoteImageConsent(Store, MessageId);
        EXPECT_TRUE(HasRemoteImageConsentAt(Store, second, At(2025, 3, 8, 0)));
    }
    EXPECT_EQ(ReadFile(ConsentFile()), revoked + "\n");

    ASSERT_TRUE(GrantRemoteImageConsentAt(Store, MessageId, { "https://img.test/a.png" }, At(2025, 3, 8, 0)));
    WriteFile(ConsentFile(), ReadFile(ConsentFile()) + "\n");
    EXPECT_TRUE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 1)));
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key), "2025-03-08T00:00:00.000Z");
}

// Ended and replaced entries pile up at the end of the file until they outnumber the live
// ones (and a few thousand lines): then the next change rewrites the file without them.
TEST_F(MailPrepConsent, StaleLinesAreLeftOutByARewriteOnceTheyPileUp)
{
    const std::string resources = Velmora::Core::Base64Encode("https://img.test/a.png");
    const std::string second = "{00000000-0000-0000-0000-000000000002}";
    const std::string secondKey = "00000000-0000-0000-0000-000000000002";
    struct TCase {
        int Ended;
        bool Appended;
    };
    for (const TCase c : { TCase { 1000, true }, TCase { 1100, false } }) {
        std::string text = "[RemoteImageConsent]\n" + Key + ".resources=" + resources + "\n" + Key + "=2025-03-07T08:00:00.000Z\n";
        for (int i = 0; i < c.Ended; ++i) {
            char id[40];
            std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012d", i + 16, i);
            text += std::string(id) + ".resources=" + resources + "\n" + id + "=2025-03-07T08:00:00.000Z\n";
            text += std::string(id) + ".resources=\n" + id + "=\n";
        }
        std::filesystem::create_directories(Folder.File("profile"));
        WriteFile(ConsentFile(), text);
        ASSERT_TRUE(GrantRemoteImageConsentAt(Store, second, { "https://img.test/b.png" }, At(2025, 3, 8, 0))) << c.Ended;
        const std::string after = ReadFile(ConsentFile());
        EXPECT_EQ(after.rfind(text, 0) == 0, c.Appended) << c.Ended;
        if (!c.Appended) {
            EXPECT_EQ(after.find(".resources=\n"), std::string::npos) << c.Ended;
            EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", "00000010-0000-4000-8000-000000000000"), "<missing>");
        }
        EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", secondKey), "2025-03-08T00:00:00.000Z") << c.Ended;
        EXPECT_TRUE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 1))) << c.Ended;
        EXPECT_FALSE(HasRemoteImageConsentAt(Store, "{00000010-0000-4000-8000-000000000000}", At(2025, 3, 8, 1))) << c.Ended;
    }
}

// Legacy consents in the settings file are honoured and copied over; the settings file
// itself is never rewritten, and a revoked legacy consent is not honoured again.
TEST_F(MailPrepConsent, LegacyConsentIsMigratedAndTheSettingsFileStaysAsItWas)
{
    const std::string legacy = "[Window]\nWidth=1024\n; the user's own comment\n[remoteimageconsent]\n" + Key
        + "=2025-03-07T08:00:00.000Z\n" + Key + ".RESOURCES=" + Velmora::Core::Base64Encode("https://img.test/a.png") + "\n";
    std::filesystem::create_directories(Folder.File("profile"));
    WriteFile(LegacyFile(), legacy);
    EXPECT_TRUE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 0)));
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key), "2025-03-07T08:00:00.000Z");
    EXPECT_EQ(ReadFile(LegacyFile()), legacy);

    RevokeRemoteImageConsent(Store, MessageId);
    EXPECT_FALSE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 0)));
    EXPECT_EQ(ReadFile(LegacyFile()), legacy);

    // An expired legacy consent is refused and remembered as done, the file untouched.
    const std::string other = "00000000-0000-0000-0000-000000000001";
    WriteFile(LegacyFile(), legacy + other + "=2020-01-01T00:00:00.000Z\n");
    EXPECT_FALSE(HasRemoteImageConsentAt(Store, other, At(2025, 3, 8, 0)));
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageLegacyConsentsDone", other), "1");
    EXPECT_EQ(ReadFile(LegacyFile()), legacy + other + "=2020-01-01T00:00:00.000Z\n");
}

// A damaged consent file is never overwritten: it is set aside under a dated name with
// every byte, and consents start again in a new file. A file cut in its last line keeps
// the whole lines before the cut.
TEST_F(MailPrepConsent, ADamagedFileIsSetAsideAndConsentWorksAgain)
{
    std::filesystem::create_directories(Folder.File("profile"));
    const std::string whole = "[RemoteImageConsent]\n" + Key + ".resources=" + Velmora::Core::Base64Encode("https://img.test/a.png")
        + "\n" + Key + "=2025-03-07T08:00:00.000Z\n";
    struct TCase {
        const char* Name;
        std::string Text;
        bool SetAside;
        bool KeepsOldConsent;
    };
    const TCase cases[] = {
        { "foreign text", "this is not an ini file\n\x01\x02", true, false },
        { "random bytes", std::string("\x8f\x00\xff[\n\x13\x37=\n\xfe\xfd\xfc\n\x01\n", 14), true, false },
        { "cut in its last line", whole + "00000000-0000-0000-0000-00000000000", false, true },
    };
    const std::string other = "{00000000-0000-0000-0000-000000000002}";
    for (const TCase& c : cases) {
        std::filesystem::remove_all(Folder.File("profile"));
        std::filesystem::create_directories(Folder.File("profile"));
        WriteFile(ConsentFile(), c.Text);
        EXPECT_EQ(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 0)), c.KeepsOldConsent) << c.Name;
        EXPECT_TRUE(GrantRemoteImageConsentAt(Store, other, { "https://img.test/b.png" }, At(2025, 3, 8, 0))) << c.Name;
        EXPECT_TRUE(HasRemoteImageConsentAt(Store, other, At(2025, 3, 8, 1))) << c.Name;
        EXPECT_TRUE(AddRemoteImageSafeSender(Store, "a@b.test")) << c.Name;
        std::vector<std::string> setAside;
        for (const auto& entry : std::filesystem::directory_iterator(Folder.File("profile")))
            if (entry.path().filename().string().find(".set-aside-") != std::string::npos)
                setAside.push_back(entry.path().string());
        ASSERT_EQ(setAside.size(), c.SetAside ? 1u : 0u) << c.Name;
        if (c.SetAside) {
            EXPECT_EQ(ReadFile(setAside[0]), c.Text) << c.Name;
        }
        // What is written is whole again, as another ini reader sees it.
        EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", "00000000-0000-0000-0000-000000000002"),
            "2025-03-08T00:00:00.000Z") << c.Name;
    }
}

// A FIFO or a link in the consent file's place neither blocks nor is followed.
TEST_F(MailPrepConsent, AFifoOrALinkInTheFilesPlaceIsSetAside)
{
    std::filesystem::create_directories(Folder.File("profile"));
    const std::string target = Folder.File("elsewhere.ini");
    WriteFile(target, "[RemoteImageConsent]\n" + Key + "=2025-03-07T08:00:00.000Z\n");
    for (int kind = 0; kind < 2; ++kind) {
        std::filesystem::remove(ConsentFile());
        if (kind == 0)
            ASSERT_EQ(::mkfifo(ConsentFile().c_str(), 0600), 0);
        else
            std::filesystem::create_symlink(target, ConsentFile());
        EXPECT_FALSE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 0))) << kind;
        EXPECT_TRUE(GrantRemoteImageConsentAt(Store, MessageId, { "https://img.test/a.png" }, At(2025, 3, 8, 0))) << kind;
        EXPECT_EQ(std::filesystem::symlink_status(ConsentFile()).type(), std::filesystem::file_type::regular) << kind;
    }
    EXPECT_EQ(ReadFile(target), "[RemoteImageConsent]\n" + Key + "=2025-03-07T08:00:00.000Z\n");
}

// Consents are held in memory between calls, but a file changed by someone else is read
// again; grants are appended in whole lines, and a re-grant's later entry is the one that
// counts, for us after reading the file again as for another ini reader.
TEST_F(MailPrepConsent, TheFileIsReadAgainWhenItChangedAndGrantsAppendWholeLines)
{
    const std::string second = "{00000000-0000-0000-0000-000000000002}";
    ASSERT_TRUE(GrantRemoteImageConsentAt(Store, MessageId, { "https://img.test/a.png" }, At(2025, 3, 7, 8)));
    ASSERT_TRUE(GrantRemoteImageConsentAt(Store, second, { "https://img.test/b.png" }, At(2025, 3, 7, 9)));
    const std::string afterTwo = ReadFile(ConsentFile());
    EXPECT_EQ(afterTwo.back(), '\n');
    ASSERT_TRUE(GrantRemoteImageConsentAt(Store, MessageId, { "https://img.test/a.png" }, At(2025, 3, 7, 10)));
    EXPECT_EQ(ReadFile(ConsentFile()).rfind(afterTwo, 0), 0u); // appended
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key), "2025-03-07T10:00:00.000Z");
    // Read again from the file: the consent runs from the re-grant (not yet expired an
    // hour after the first grant's 504 hours).
    const std::string copy = ReadFile(ConsentFile());
    WriteFile(ConsentFile(), copy + "\n");
    EXPECT_TRUE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 28, 9)));

    // Another writer replaces the file: the next look-up sees its content.
    WriteFile(ConsentFile(), "[RemoteImageConsent]\n");
    EXPECT_FALSE(HasRemoteImageConsentAt(Store, MessageId, At(2025, 3, 8, 0)));
    EXPECT_FALSE(HasRemoteImageConsentAt(Store, second, At(2025, 3, 8, 0)));
}

// A writer killed at any moment leaves a whole file: the old one or the new one.
TEST_F(MailPrepConsent, KilledWriterLeavesAWholeFile)
{
    ASSERT_TRUE(GrantRemoteImageConsent(Store, MessageId, { "https://img.test/a.png" }));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0;; ++i) {
            char id[40];
            std::snprintf(id, sizeof id, "%08x-0000-0000-0000-%012d", i, i);
            GrantRemoteImageConsent(Store, id, { "https://img.test/a.png", "https://img.test/b.png" });
        }
    }
    // Let the child rewrite the file many times, then kill it mid-work.
    Velmora::TestWait::WaitUntil("the child's rewrites of the consent file",
        [&] { return ReadFile(ConsentFile()).find("00000040-0000") != std::string::npos; },
        [] { usleep(1000); });
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImageConsent", Key).size(), 24u);
    EXPECT_TRUE(HasRemoteImageConsent(Store, MessageId));
    // Every entry present is whole: its time stamp parses.
    std::string output;
    ASSERT_EQ(RunProgram({ "crudini", "--get", ConsentFile(), "RemoteImageConsent" }, &output), 0);
    EXPECT_GT(output.size(), 0u);
}

TEST_F(MailPrepConsent, SenderNormalisation)
{
    EXPECT_EQ(NormalizeSenderAddress(" \"News\" <MAILTO:News@Example.COM> "), "news@example.com");
    EXPECT_EQ(NormalizeSenderAddress("a@b"), "a@b");
    EXPECT_EQ(NormalizeSenderAddress("@b"), "");
    EXPECT_EQ(NormalizeSenderAddress("a@"), "");
    EXPECT_EQ(NormalizeSenderAddress("a b@c"), "");
    EXPECT_EQ(ExtractSenderDomain("x <u@mail.example.org>"), "mail.example.org");
    EXPECT_EQ(ExtractSenderDomain("nobody"), "");
}

TEST_F(MailPrepConsent, PolicyDefaultsListsAndFlags)
{
    EXPECT_TRUE(ReadRemoteImagePolicyFlags(Store).BlockAutomaticDownloads);
    EXPECT_TRUE(ReadRemoteImagePolicyFlags(Store).PermitTrustedSenders);
    EXPECT_FALSE(CanAutoLoadRemoteImages(Store, "a@b.test", rsvVerified));
    EXPECT_TRUE(AddRemoteImageSafeSender(Store, "Zed <Z@B.test>"));
    EXPECT_TRUE(AddRemoteImageSafeSender(Store, "a@b.test"));
    EXPECT_TRUE(AddRemoteImageSafeSender(Store, "A@B.TEST"));
    EXPECT_TRUE(AddRemoteImageSafeDomain(Store, "x@news.test"));
    EXPECT_FALSE(AddRemoteImageSafeSender(Store, "no address"));
    EXPECT_EQ(CountRemoteImageSafeEntries(Store).Senders, 2);
    EXPECT_EQ(CountRemoteImageSafeEntries(Store).Domains, 1);
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImagePolicy", "SafeSenders"), Velmora::Core::Base64Encode("a@b.test\nz@b.test"));

    EXPECT_TRUE(CanAutoLoadRemoteImages(Store, "A@b.test", rsvVerified));
    EXPECT_TRUE(CanAutoLoadRemoteImages(Store, "other@news.test", rsvVerified));
    EXPECT_FALSE(CanAutoLoadRemoteImages(Store, "other@sub.news.test", rsvVerified));

    ASSERT_TRUE(WriteRemoteImagePolicyFlags(Store, { false, true }));
    EXPECT_EQ(Crudini(ConsentFile(), "RemoteImagePolicy", "BlockAutomaticDownloads"), "0");
    EXPECT_TRUE(CanAutoLoadRemoteImages(Store, "stranger@x.test", rsvUnverified));
    ASSERT_TRUE(WriteRemoteImagePolicyFlags(Store, { true, false }));
    EXPECT_FALSE(CanAutoLoadRemoteImages(Store, "a@b.test", rsvVerified));
    ASSERT_TRUE(ClearRemoteImageSafeEntries(Store));
    EXPECT_EQ(CountRemoteImageSafeEntries(Store).Senders, 0);
    EXPECT_FALSE(ReadRemoteImagePolicyFlags(Store).PermitTrustedSenders);
}

// A From header can be forged: the trusted lists let images through only for a sender
// whose address was verified.
TEST_F(MailPrepConsent, TrustedSenderNeedsAVerifiedFrom)
{
    ASSERT_TRUE(AddRemoteImageSafeSender(Store, "bank@bank.test"));
    ASSERT_TRUE(AddRemoteImageSafeDomain(Store, "x@shop.test"));
    EXPECT_FALSE(CanAutoLoadRemoteImages(Store, "bank@bank.test", rsvUnverified));
    EXPECT_FALSE(CanAutoLoadRemoteImages(Store, "any@shop.test", rsvUnverified));
    EXPECT_TRUE(CanAutoLoadRemoteImages(Store, "bank@bank.test", rsvVerified));
}

TEST_F(MailPrepConsent, IsoTimeStamps)
{
    EXPECT_EQ(ParseIso8601Utc("2025-03-07T08:05:09.042Z"), TDateTime::Encode(2025, 3, 7, 8, 5, 9, 42));
    EXPECT_EQ(ParseIso8601Utc("2025-03-07T09:05:09+01:00"), TDateTime::Encode(2025, 3, 7, 8, 5, 9));
    EXPECT_TRUE(ParseIso8601Utc("2025-13-07T08:05:09Z").IsNone());
    EXPECT_TRUE(ParseIso8601Utc("2025-03-07 08:05").IsNone());
}
