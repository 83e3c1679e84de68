// The application context: construction over a new and over an older split-layout
// data root in its order of steps, the single-file layout, the choice of the credential
// vault (the self-test vault never for the default profile), the transport by provider,
// the treatment of imported mail, clean-up after a late failure, and background work
// stopped from a second thread (a Graph sync against the fake Graph, an SMTP send to a
// server that never answers); the provider services and the Outlook features reached
// through the context against the fake Graph and the fake EWS, and the outbox's check of encrypted
// attachments against a real SMTP server.

#include "Infrastructure/Context/Context.h"

#include "Application/Appointments/AppointmentService.h"
#include "Application/AutomaticReplies/AutomaticReplyService.h"
#include "Application/Compose/ComposeService.h"
#include "Application/Conversations/ConversationService.h"
#include "Application/Directory/DirectoryService.h"
#include "Application/MeetingResponses/MeetingResponseService.h"
#include "Application/Outbox/OutboxService.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Core/Exceptions.h"
#include "Core/SelfTestModes.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Ews/ExchangeSynchronizer.h"
#include "Infrastructure/Ews/ExchangeTransport.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Graph/MicrosoftGraphTransport.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Mailbox/RoutedRepositories.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Smtp/SmtpTransport.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/PlatformCredentialVault.h"
#include "Infrastructure/Storage/SessionCredentialVault.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"

#include "ContextTestSupport.h"
#include "../Ews/FakeEws.h"
#include "../Graph/GraphTestSupport.h"
#include "../Imap/DovecotPeer.h"
#include "../Smtp/SmtpFixture.h"
#include "../Storage/LegacyDatabase.h"
#include "../Storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using namespace std::chrono_literals;
using StorageTesting::TMapVault;
using StorageTesting::TScopedEnv;
using StorageTesting::TStorageTempFolder;
using TClock = std::chrono::steady_clock;
using namespace ContextTesting;

// GoogleTest builds a new fixture object for each test, so the data root and the vault start out
// empty every time. TSplitProfile's members are initialised in their declared order, which clears
// the self-test switches before a test body can build a context. Contexts declared in a test body
// are gone before the temporary folder is.
class ContextTest : public ::testing::Test, protected TSplitProfile {};

// ---- Construction -------------------------------------------------------------------------

TEST_F(ContextTest, ANewSplitRootIsBuiltStepByStepInOrder)
{
    std::vector<TVelmoraContextStep> steps;
    TVelmoraContextOptions options;
    // The hook runs inside the constructor, so AContext is only partly built when it is called.
    // The cases therefore check both what exists at a step and what must not exist yet. EXPECT is
    // used because an ASSERT would leave just the lambda, not the test.
    options.AfterStep = [&](TVelmoraContextStep AStep, TVelmoraContext& AContext) {
        steps.push_back(AStep);
        switch (AStep) {
        case vcsDatabase:
            // The database object is dereferenced here, so it must exist by the end of this step,
            // though without an open file. Together with the vault still being null, this pins the
            // order: object, vault, then the opening, which needs a key from the vault.
            EXPECT_FALSE(AContext.FDatabase->IsOpen());
            EXPECT_FALSE(AContext.FCredentialVault);
            break;
        case vcsCredentialVault:
            EXPECT_EQ(AContext.FCredentialVault, Vault);  // the given vault wins
            break;
        case vcsDatabaseOpened:
            EXPECT_TRUE(AContext.FDatabase->IsOpen());
            EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(ProfileFile()));
            // The profile is opened first and the mailbox stores are made in a later step. Code
            // hooked in at this step can use FDatabase but not the per-account stores.
            EXPECT_FALSE(AContext.FMailboxStores);
            break;
        case vcsServices:
            EXPECT_TRUE(AContext.FOutboxService);
            EXPECT_FALSE(AContext.FMailSynchronizer);
            break;
        default:
            break;
        }
    };
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault, options);

    std::vector<TVelmoraContextStep> expected;
    // The expected list is counted up from the enum values, so the steps from vcsCallbacks to
    // vcsImportCallbacks must be numbered without gaps and in construction order. A step that is
    // skipped, reported twice or swapped with another makes the two lists differ, and so does a
    // new enum value that is not reported to the hook.
    for (int step = vcsCallbacks; step <= vcsImportCallbacks; ++step)
        expected.push_back(static_cast<TVelmoraContextStep>(step));
    EXPECT_EQ(steps, expected);

    // A new root gets a new profile key, stored in the vault under the layout's name.
    const TVelmoraStorageLayout layout(ProfileFile());
    // Checked with count and ASSERT before the index operator is used, because indexing a standard
    // map with a missing key inserts an empty entry instead of failing.
    ASSERT_TRUE(Vault->Secrets.count(layout.ProfileCredentialKey()));
    EXPECT_EQ(Vault->Secrets[layout.ProfileCredentialKey()].size(), 43u);

    // These three members mark the split layout; with a single file they stay null.
    ASSERT_TRUE(context.FMailboxStores && context.FStorageLayout && context.FDatabaseKeys);
    // The routed types are what sends a call to the right account's store. A dynamic_cast of a
    // pointer gives null for any other type, so a context that wired the plain SQLite repositories
    // into a split root fails here.
    EXPECT_TRUE(dynamic_cast<TRoutedAccountRepository*>(context.FAccountRepository.get()));
    EXPECT_TRUE(dynamic_cast<TRoutedMailRepository*>(context.FMailRepository.get()));
    EXPECT_TRUE(dynamic_cast<TRoutedCategoryRepository*>(context.FCategoryRepository.get()));
    // Smart pointers turn into bool implicitly only in conditions, so each member is converted by
    // hand to give the list one element type. A member added to the context's wiring has to be
    // added here too, or its absence goes unnoticed.
    for (bool present : {bool(context.FRecipientHistoryRepository), bool(context.FPimOperationRepository), bool(context.FContactRepository),
             bool(context.FCalendarRepository), bool(context.FTaskRepository), bool(context.FNoteRepository), bool(context.FRuleRepository),
             bool(context.FQuickStepRepository), bool(context.FSignatureRepository), bool(context.FWritingTemplateRepository),
             bool(context.FReminderRepository), bool(context.FOutlookFeatureRepository), bool(context.FOutlookFeatureService),
             bool(context.FComposeService), bool(context.FAccountService), bool(context.FOutboxService), bool(context.FMailSynchronizer),
             bool(context.FExchangeSynchronizer), bool(context.FGraphSynchronizer), bool(context.FDavSynchronizer),
             bool(context.FRuleEngine), bool(context.FQuickStepService), bool(context.FConversationService),
             bool(context.FSearchFolderService), bool(context.FStorageMaintenance), bool(context.FAppointmentService),
             bool(context.FAutomaticReplyService), bool(context.FMeetingResponseService), bool(context.FDirectoryService)})
        EXPECT_TRUE(present);

    // An account saved through the context gets a mailbox store of its own, and its
    // attachments live below that store's folder.
    const Domain::TMailAccount account = AddAccount(context, "imap");
    // AddAccount saves the account and its standard folders, and that alone must have created the
    // encrypted store file. The attachment folder is then asked for twice, from the context and
    // from its callbacks object, and both must name the folder that the layout computes.
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(layout.StoreFile(account.Id)));
    EXPECT_EQ(context.AttachmentRootForAccount(account.Id), layout.AttachmentRoot(account.Id));
    EXPECT_EQ(context.Callbacks()->AttachmentRoot(account.Id), layout.AttachmentRoot(account.Id));
}

TEST_F(ContextTest, AnOlderRootIsConvertedBeforeTheProfileOpensAndSplitPerAccount)
{
    // This has to be the folder that ProfileFile() points into, since the older database is looked
    // for beside the profile that is about to be made.
    const std::string root = Temp / "root";
    StorageTesting::BuildLegacyDatabase(root, Temp / "sources");
    {
        TVelmoraContextOptions options;
        options.AfterStep = [&](TVelmoraContextStep AStep, TVelmoraContext&) {
            // The two checks bracket the conversion. At the layout decision no profile file exists
            // yet, although the old database is already there; by the time the profile is open,
            // both the profile file and the store of account A are on disk. The conversion thus
            // has to run between these two steps.
            if (AStep == vcsLayoutDecision) {
                EXPECT_FALSE(StorageTesting::fs::exists(ProfileFile()));
            }
            if (AStep == vcsDatabaseOpened) {
                EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(ProfileFile()));
                const TVelmoraStorageLayout layout(ProfileFile());
                EXPECT_TRUE(StorageTesting::fs::exists(layout.StoreFile(StorageTesting::AccountA)));
            }
        };
        TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault, options);
        // Collected as a plain list so that one comparison covers the number of accounts, their
        // names and the order in which the repository returns them.
        std::vector<std::string> names;
        for (const auto& account : context.FAccountRepository->GetAccounts())
            names.push_back(account.DisplayName);
        EXPECT_EQ(names, (std::vector<std::string> {"Anna", "Bert"}));
        // Mail is read from the accounts' own stores.
        EXPECT_EQ(context.FMailRepository->GetMessages("f-a-inbox", "").size(), 1u);
        // The calls pass just a folder or message id and no account, so the routed repositories
        // must find the owning store from the id. Different counts for the two inboxes, 1 and 2,
        // would expose a mix-up of the stores.
        EXPECT_EQ(context.FMailRepository->GetMessages("f-b-inbox", "").size(), 2u);
        EXPECT_EQ(context.FCategoryRepository->GetMessageCategories("m-a1").size(), 1u);

        // A worker's context opens the converted root beside it, without initialising.
        TVelmoraContext worker(ProfileFile(), false, vwpBackground, Vault);
        // The first context is still open here, so the profile and the store files are used over
        // two sets of connections at once. The worker finds the key in the same vault, and it
        // reads a folder not touched above.
        EXPECT_EQ(worker.FAccountRepository->GetAccounts().size(), 2u);
        EXPECT_EQ(worker.FMailRepository->GetMessages("f-a-arch", "").size(), 1u);
    }
    // Once every store was verified and synced, the old plaintext file is gone.
    EXPECT_FALSE(StorageTesting::fs::exists(root + "/velmora.sqlite"));
}

TEST_F(ContextTest, AWorkerContextDoesNotCreateAMissingProfile)
{
    // The kind of error is left open on purpose of the check; what counts is that construction
    // fails and, on the next line, that the failed opening left no new file behind.
    EXPECT_ANY_THROW(TVelmoraContext(ProfileFile(), false, vwpBackground, Vault));
    EXPECT_FALSE(StorageTesting::fs::exists(ProfileFile()));
}

TEST_F(ContextTest, AnyOtherFileNameIsTheSingleFileLayout)
{
    // The layout follows from the file name: profile.vmp gives a split root, velmora.db a single
    // file. The folder is created by the test before the context opens the file in it.
    const std::string file = Temp / "data/velmora.db";
    StorageTesting::fs::create_directories(Temp / "data");
    TVelmoraContext context(file, true, vwpInteractive, Vault);
    EXPECT_FALSE(context.FMailboxStores);
    EXPECT_FALSE(context.FStorageLayout);
    EXPECT_FALSE(context.FDatabaseKeys);
    EXPECT_TRUE(dynamic_cast<TSqliteAccountRepository*>(context.FAccountRepository.get()));
    EXPECT_TRUE(dynamic_cast<TSqliteMailRepository*>(context.FMailRepository.get()));
    EXPECT_FALSE(TVelmoraDatabase::HasEncryptedHeader(file));
    EXPECT_TRUE(Vault->Secrets.empty());  // no key is made for a single file

    const Domain::TMailAccount account = AddAccount(context, "imap");
    // One id belongs to a saved account and the other to none. Both lead to the same folder, which
    // shows that the account id plays no part in the attachment path of a single-file profile.
    for (const std::string& id : {account.Id, Core::NewEntityId()})
        EXPECT_EQ(context.AttachmentRootForAccount(id), Temp / "data/attachments");
    EXPECT_FALSE(context.FMailRepository->GetFolders(account.Id).empty());
}

// ---- The credential vault -------------------------------------------------------------------

TEST_F(ContextTest, TheSelfTestVaultServesSelfTestsButNeverTheDefaultProfile)
{
    // Moves the default profile into the temporary folder, so the cases about the user's own
    // profile run without touching a real one. It must be set before DefaultProfileFile() is
    // asked.
    TScopedEnv dataDir("VELMORA_DATA_DIR", Temp / "default-root");
    const std::string defaultProfile = TVelmoraStorageLayout::DefaultProfileFile();
    // An ASSERT, because the rows below rely on this path: if the variable were ignored, the
    // default-profile cases would be testing some other file.
    ASSERT_EQ(defaultProfile, Temp / "default-root/profile.vmp");
    const std::string otherProfile = Temp / "smoke-root/profile.vmp";
    StorageTesting::fs::create_directories(Temp / "default-root");
    // A second path to the default root. The folder is created first so that the link leads to
    // something real, and the alias row can then check that the default profile is recognised by
    // where a path leads and not by its spelling.
    StorageTesting::fs::create_directory_symlink(Temp / "default-root", Temp / "alias-root");
    enum TKind { Given, Platform, Smoke };
    // A null Switch sets nothing, and GiveVault passes the fixture's vault, which wins over a
    // switch. Values matter: "1" turns the startup smoke on, while " 1" with a leading blank does
    // not. So do files: VELMORA_STARTUP_SMOKE=1 gives Smoke for smoke-root/profile.vmp but
    // Platform for the default profile, also when that is written with "/./" or reached through
    // the link.
    struct TCase {
        const char* Switch;
        const char* Value;
        std::string File;
        bool GiveVault;
        TKind Expected;
    } cases[] = {
        {nullptr, nullptr, otherProfile, false, Platform},
        {nullptr, nullptr, otherProfile, true, Given},
        {"VELMORA_STARTUP_SMOKE", "1", otherProfile, false, Smoke},
        {"VELMORA_STARTUP_SMOKE", "1", otherProfile, true, Given},
        {"VELMORA_STARTUP_SMOKE", " 1", otherProfile, false, Platform},
        {"VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "1", otherProfile, false, Smoke},
        {"VELMORA_RIBBON_SMOKE_DIR", "/tmp/shots", otherProfile, false, Smoke},
        {"VELMORA_REPLY_SMOKE_MESSAGE_ID", "synthetic-1", otherProfile, false, Smoke},
        {"VELMORA_REPLY_SMOKE_RESULT", "/tmp/result", otherProfile, false, Platform},
        // The user's profile: a switch alone never gives it the self-test keys.
        {"VELMORA_STARTUP_SMOKE", "1", defaultProfile, false, Platform},
        {"VELMORA_DIALOG_SMOKE", "1", Temp / "default-root/./profile.vmp", false, Platform},
        {"VELMORA_EDITOR_SMOKE", "1", Temp / "alias-root/profile.vmp", false, Platform},
    };
    for (const TCase& c : cases) {
        // Lives for one pass of the loop, so a switch set for one row is undone before the next
        // row runs. Without that, the rows expecting Platform could inherit a switch from an
        // earlier row.
        std::optional<TScopedEnv> on;
        if (c.Switch)
            on.emplace(c.Switch, std::string(c.Value));
        // The choice is called directly, without building a context, so rows that end at the
        // platform vault need neither a database nor a key stored there.
        std::shared_ptr<Application::ICredentialVault> chosen = ChooseContextCredentialVault(c.File, c.GiveVault ? Vault : nullptr);
        const std::string label = std::string(c.Switch ? c.Switch : "-") + " " + c.File;
        switch (c.Expected) {
        case Given:
            EXPECT_EQ(chosen, Vault) << label;
            break;
        case Platform:
            EXPECT_TRUE(dynamic_cast<TPlatformCredentialVault*>(chosen.get())) << label;
            break;
        case Smoke:
            // This declaration sits under the last label on purpose of the language rules: C++
            // does not let a later case jump past an initialised variable, so a case added below
            // it needs braces around this one.
            auto* smoke = dynamic_cast<TSmokeCredentialVault*>(chosen.get());
            ASSERT_TRUE(smoke) << label;
            // The self-test vault is bound to the folder of the profile file. The fixed path holds
            // because the rows expecting Smoke all use otherProfile; a Smoke row with another file
            // would need its own expected root.
            EXPECT_EQ(smoke->DataRoot(), Temp / "smoke-root");
            break;
        }
    }
}

TEST_F(ContextTest, ASelfTestContextRunsOnARootOfItsOwnAndRefusesAProfileRoot)
{
    // The fixture cleared this switch, and it is set again for the test. The contexts below that
    // pass a null vault then leave the choice to the switch.
    TScopedEnv on("VELMORA_STARTUP_SMOKE", std::string("1"));
    {
        TVelmoraContext context(Temp / "smoke/profile.vmp", true, vwpInteractive, nullptr);
        EXPECT_TRUE(dynamic_cast<TSmokeCredentialVault*>(context.FCredentialVault.get()));
        // The marker file tells a root made by a self-test from a normal one. Its presence here is
        // the counterpart of the last check of this test, which wants no marker in the refused
        // root.
        EXPECT_TRUE(StorageTesting::fs::exists(Temp / "smoke/.velmora-self-test-root"));
        EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(Temp / "smoke/profile.vmp"));
    }
    // A root that holds a normal profile is not handed to the self-test vault: the
    // construction fails before anything is opened or changed.
    {
        // Off just for this block, so an ordinary profile can be built as the user would have it.
        // When the block ends the switch is on again, which the refusal below depends on: with the
        // switch off, a null vault would lead to the platform vault.
        TScopedEnv off("VELMORA_STARTUP_SMOKE", std::nullopt);
        TVelmoraContext normal(ProfileFile(), true, vwpInteractive, Vault);
    }
    // Read after the normal context has been destroyed, so its own closing writes are already in
    // the file. A difference later on can then come just from the refused construction.
    const std::string before = StorageTesting::ReadFile(ProfileFile());
    EXPECT_THROW(TVelmoraContext(ProfileFile(), true, vwpInteractive, nullptr), Core::EInvalidOperation);
    EXPECT_EQ(StorageTesting::ReadFile(ProfileFile()), before);
    EXPECT_FALSE(StorageTesting::fs::exists(Temp / "root/.velmora-self-test-root"));
}

// ---- Wiring ---------------------------------------------------------------------------------

TEST_F(ContextTest, TheTransportFollowsTheProviderInAnyLetterCase)
{
    // One context serves the whole table, because CreateTransport is given the account with each
    // call. The accounts are built in memory and are not saved.
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
    enum TKind { Ews, Graph, Smtp };
    struct TCase {
        const char* Provider;
        // The provider is compared as a whole name after trimming and without regard to letter
        // case: " ExChAnGe " gives EWS, while "exchange2" does not match by its beginning and gets
        // SMTP. SMTP is also the answer for an empty name and for "local", so a mistyped provider
        // ends there and not in an error.
        TKind Expected;
    } cases[] = {{"exchange", Ews}, {"EXCHANGE", Ews}, {" ExChAnGe ", Ews}, {"office365", Graph}, {"Office365", Graph},
        {"OFFICE365", Graph}, {"imap", Smtp}, {"local", Smtp}, {"", Smtp}, {"exchange2", Smtp}};
    for (const TCase& c : cases) {
        std::shared_ptr<Application::IMailTransport> transport
            = context.Callbacks()->CreateTransport(NewAccount(c.Provider), {}, context.FCredentialVault);
        Application::IMailTransport* raw = transport.get();
        // The three lines each compare "is this type" with "is this type expected", so a transport
        // must match its own type and fail the other two. A null transport fails too, on the line
        // of the expected type.
        EXPECT_EQ(dynamic_cast<TExchangeEwsTransport*>(raw) != nullptr, c.Expected == Ews) << c.Provider;
        EXPECT_EQ(dynamic_cast<TMicrosoftGraphTransport*>(raw) != nullptr, c.Expected == Graph) << c.Provider;
        EXPECT_EQ(dynamic_cast<TIndySmtpTransport*>(raw) != nullptr, c.Expected == Smtp) << c.Provider;
    }
}

TEST_F(ContextTest, ImportedMailRunsTheRulesAndThenTheIgnoredConversationCheck)
{
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
    const Domain::TMailAccount account = AddAccount(context, "exchange");
    const Domain::TMailFolder inbox = FolderOfKind(context, account.Id, Domain::mfkInbox);
    const Domain::TMailFolder archive = FolderOfKind(context, account.Id, Domain::mfkArchive);
    const Domain::TMailFolder deleted = FolderOfKind(context, account.Id, Domain::mfkDeleted);

    // Every message goes to the archive and is marked read.
    Domain::TMailRule rule;
    // No condition is set, so the rule's defaults apply to the message. The action's value is the
    // folder kind written as a number in text form, not the id of the archive folder; the rule
    // thus works without knowing the account's folder ids.
    rule.Id = Core::NewEntityId();
    rule.Name = "Alles archivieren";
    rule.ActionKind = Domain::rakMoveToFolder;
    rule.ActionValue = std::to_string(Domain::mfkArchive);
    context.FRuleRepository->SaveRule(rule);

    // Stores a new inbox message in the given conversation and returns the copy that was saved.
    // The message is put into the store before the callback sees it, as the checks afterwards look
    // up that stored row by its id.
    auto message = [&](const std::string& AConversation) {
        Domain::TMailMessage m;
        m.Id = Core::NewEntityId();
        m.AccountId = account.Id;
        m.FolderId = inbox.Id;
        m.ConversationId = AConversation;
        m.Subject = "Betreff " + AConversation;
        m.ReceivedUtc = Core::TDateTime::Now();
        context.FMailRepository->SaveMessage(m);
        return m;
    };
    const std::string ignored = Core::NewEntityId();
    // A first message of the conversation is saved just to be ignored. The message tested below is
    // a second one with the same conversation id, arriving after the conversation was marked.
    context.FConversationService->IgnoreConversation(message(ignored));

    // The Exchange synchronizer's callback is the context's: the rule moves the message,
    // then the ignored conversation sends it on to Deleted Items (the other order would
    // leave it in the archive).
    const Domain::TMailMessage fromIgnored = message(ignored);
    // An empty std::function throws when called, so the wiring is checked first and a missing
    // callback shows up as a plain test failure.
    ASSERT_TRUE(context.FExchangeSynchronizer->MessageImported);
    context.FExchangeSynchronizer->MessageImported(fromIgnored);
    Domain::TMailMessage stored;
    // Read back from the store, because fromIgnored is a constant local copy that still names the
    // inbox.
    ASSERT_TRUE(context.FMailRepository->TryGetMessage(fromIgnored.Id, stored));
    EXPECT_EQ(stored.FolderId, deleted.Id);

    // The counterpart for a conversation nobody ignored. Ending in the archive shows that the rule
    // really runs; without this, the message in Deleted Items above could also be explained by a
    // rule that did nothing.
    const Domain::TMailMessage other = message(Core::NewEntityId());
    context.Callbacks()->MessageImported(other);
    ASSERT_TRUE(context.FMailRepository->TryGetMessage(other.Id, stored));
    EXPECT_EQ(stored.FolderId, archive.Id);
}

TEST_F(ContextTest, TheDirectoryAnswersFromItsCacheWhileOffline)
{
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
    // No token in the vault: an online search of this account could only fail.
    const Domain::TMailAccount account = AddAccount(context, "office365");
    // Put straight into the offline cache, so an answer found below has a known origin and no
    // server has to be simulated.
    Domain::TOfflineDirectoryEntry entry;
    entry.AccountId = account.Id;
    entry.Address = "bert.berger@contoso.test";
    entry.DisplayName = "Bert Berger";
    entry.Source = "graph";
    context.FOutlookFeatureRepository->SaveDirectoryEntries(account.Id, {entry});
    // Switched while the context is alive, here to offline and further down back to online. The
    // directory service has to look at the stored setting when it searches; a value copied at
    // construction would make the second half fail.
    context.FOutlookFeatureRepository->SetWorkOffline(true);

    const std::vector<Domain::TContact> found = context.FDirectoryService->Search("berger");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Email1, "bert.berger@contoso.test");
    EXPECT_TRUE(found[0].IsReadOnly);
    EXPECT_TRUE(context.FDirectoryService->LastSearchUsedOfflineCache());
    EXPECT_EQ(context.FDirectoryService->LastSearchErrorCount(), 0);  // no server was tried

    // Online, the failing directory is counted and the cache still answers.
    context.FOutlookFeatureRepository->SetWorkOffline(false);
    // The same single hit as before, now although a server was tried. The error count goes from 0
    // to 1 while the result stays usable, so callers must read the count to learn that a directory
    // did not answer.
    EXPECT_EQ(context.FDirectoryService->Search("berger").size(), 1u);
    EXPECT_EQ(context.FDirectoryService->LastSearchErrorCount(), 1);
}

TEST_F(ContextTest, AFailureLateInConstructionLeavesNoOpenDatabase)
{
    // The steps start with the opening of the profile, since before that there is no open file to
    // leave behind, and go on to the last step. A folder and a vault of its own for each step keep
    // one failed attempt from becoming the existing profile of the next.
    for (TVelmoraContextStep failing : {vcsDatabaseOpened, vcsStorageMaintenance, vcsServices, vcsSynchronizers, vcsImportCallbacks}) {
        TStorageTempFolder temp;
        const std::string file = temp / "root/profile.vmp";
        auto vault = std::make_shared<TMapVault>();
        TVelmoraContextOptions options;
        options.AfterStep = [&](TVelmoraContextStep AStep, TVelmoraContext&) {
            // Thrown from the hook, so it leaves the constructor. C++ does not run the destructor
            // of an object whose constructor failed; it destroys just the members built so far.
            // Closing the database therefore cannot depend on code in the context's destructor.
            if (AStep == failing)
                throw Core::EArgumentNilException("late failure " + std::to_string(AStep));
        };
        try {
            TVelmoraContext context(file, true, vwpInteractive, vault, options);
            ADD_FAILURE() << "no error at step " << failing;
        } catch (const Core::EArgumentNilException& error) {
            EXPECT_EQ(std::string(error.what()), "late failure " + std::to_string(failing));  // passed on unchanged
        }
        // Rewriting a file refuses while any connection has it open.
        const std::string key = vault->Secrets[TVelmoraStorageLayout(file).ProfileCredentialKey()];
        // Changing the key doubles as the probe for a leaked connection. It also needs the right
        // current key, which shows that the key was already in the vault when construction failed;
        // a profile whose key was lost could not be opened again.
        EXPECT_NO_THROW(TVelmoraDatabase::RekeyFile(file, key, TVelmoraDatabaseKeyStore::GenerateDatabaseKey())) << failing;
    }

    // The same for the single-file layout.
    TStorageTempFolder temp;
    // A single-file database is plaintext, so the probe here is EncryptFile instead of a change of
    // key. Like the other one, it rewrites the file as a whole.
    const std::string file = temp / "velmora.db";
    TVelmoraContextOptions options;
    options.AfterStep = [](TVelmoraContextStep AStep, TVelmoraContext&) {
        if (AStep == vcsSynchronizers)
            throw Core::EInvalidOperation("late");
    };
    EXPECT_THROW(TVelmoraContext(file, true, vwpInteractive, Vault, options), Core::EInvalidOperation);
    EXPECT_NO_THROW(TVelmoraDatabase::EncryptFile(file, TVelmoraDatabaseKeyStore::GenerateDatabaseKey()));
}

TEST_F(ContextTest, CallbacksThatOutliveTheirContextRefuseToRun)
{
    // The shared pointer keeps the callbacks object alive past the inner block, as a service or
    // thread still holding it would. The context it belongs to is gone by then, so a call has to
    // end in an error instead of reaching into destroyed members.
    std::shared_ptr<TVelmoraContextCallbacks> callbacks;
    {
        TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
        callbacks = context.Callbacks();
    }
    EXPECT_THROW(callbacks->AttachmentRoot(Core::NewEntityId()), Core::EInvalidOperation);
    EXPECT_THROW(callbacks->MessageImported({}), Core::EInvalidOperation);
}

// ---- Cancelling background work from another thread -----------------------------------------

// A TCP listener on 127.0.0.1 that accepts connections and never says a word.
class TSilentServer {
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back into Port. Listening starts before the thread does, which means a client can connect
    // as soon as the constructor returns. FClients is initialised before the constructor body
    // runs, so the thread finds it ready.
    TSilentServer()
    {
        // Close-on-exec keeps a process started by the test program from inheriting the listener
        // and holding the port open.
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FSocket, 4);
        socklen_t length = sizeof address;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        FThread = std::thread([this] {
            for (;;) {
                // Blocks until a client comes or the destructor shuts the listener down, which
                // makes accept return a negative value and ends the thread.
                int client = ::accept(FSocket, nullptr, nullptr);
                if (client < 0)
                    return;
                // The connection is kept open and not answered. Closing it would give the client
                // an end of stream, and its send would fail at once instead of hanging. The
                // counter goes up afterwards and is atomic because the test thread polls it.
                FClients.push_back(client);
                Accepted.fetch_add(1);
            }
        });
    }
    ~TSilentServer()
    {
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        // The shutdown above is what wakes the blocked accept. After the join the thread can no
        // longer add clients, so the list is read and closed without a lock.
        FThread.join();
        for (int client : FClients)
            ::close(client);
    }
    uint16_t Port = 0;
    std::atomic<int> Accepted {0};

private:
    int FSocket = -1;
    std::thread FThread;
    std::vector<int> FClients;
};

TEST_F(ContextTest, CancelBackgroundWorkStopsAnSmtpSendInProgress)
{
    // Declared before the context and so destroyed after it: the server still holds its
    // connections while the context is taken down.
    TSilentServer server;
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
    Domain::TMailAccountSettings settings;
    settings.OutgoingHost = "127.0.0.1";
    settings.OutgoingPort = server.Port;
    // With STARTTLS the conversation begins unencrypted, and in SMTP the server speaks first. The
    // client therefore waits for a greeting that does not come, which is the hang this test needs.
    settings.OutgoingSecurity = "starttls";
    settings.OutgoingUser = "kim";
    settings.CredentialKey = "smtp-key";
    Vault->StoreSecret("smtp-key", "geheim");
    const Domain::TMailAccount account = AddAccount(context, "IMAP", settings);

    // The message takes the normal way into the outbox: created, saved as a draft, prepared, then
    // queued. SendPending works on queued messages, so leaving out the last step would give an
    // empty run and a test that waits for a connection in vain.
    Domain::TMailMessage message = context.FComposeService->CreateNew(account.Id);
    message.ToAddresses = "anna@example.test";
    message.Subject = "Bitte warten";
    message.BodyText = "Text";
    context.FComposeService->SaveDraft(message);
    context.FComposeService->PrepareForSending(message);
    context.FComposeService->QueueForSending(message);

    Application::TOutboxResult result;
    // The sender thread writes result, and the test reads it after the join, so no lock is needed.
    std::thread sender([&] { result = context.FOutboxService->SendPending(); });
    ASSERT_TRUE([&] {
        return Velmora::TestWait::WaitUntil("the SMTP server to accept the connection", [&] { return server.Accepted.load() > 0; });
    }());
    // Being accepted just means that the TCP connection stands. The pause gives the sender time to
    // get into its wait for the greeting, so the cancel meets a blocked read and not the lines
    // before it.
    std::this_thread::sleep_for(200ms);
    // Timed from the cancel on, so the wait for the connection and the pause do not count.
    const auto start = TClock::now();
    context.CancelBackgroundWork();
    sender.join();
    // Ended by the cancel (a send that ran on would wait for the tests' whole deadline).
    EXPECT_LT(TClock::now() - start, Velmora::TestWait::WaitDeadline());
    EXPECT_EQ(result.SentCount, 0);
    EXPECT_EQ(result.FailedCount, 0);  // a cancelled send is no failure
    Domain::TMailMessage stored;
    ASSERT_TRUE(context.FMailRepository->TryGetMessage(message.Id, stored));
    // The message keeps its queued state and gets no error text, so a cancelled send loses nothing
    // and a later run can take the message up again.
    EXPECT_EQ(stored.SendState, Domain::mssQueued);
    EXPECT_EQ(stored.LastError, "");
}

TEST_F(ContextTest, CancelBackgroundWorkWithoutAnOpenDatabaseStillStopsTheServices)
{
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
    const Domain::TMailAccount account = AddAccount(context, "imap");
    Domain::TMailMessage message = context.FComposeService->CreateNew(account.Id);
    message.ToAddresses = "anna@example.test";
    context.FComposeService->SaveDraft(message);
    context.FComposeService->PrepareForSending(message);
    context.FComposeService->QueueForSending(message);
    // The message is queued while the profile is still open, and then the database is closed under
    // the services. CancelBackgroundWork must cope with that and still reach every service checked
    // below.
    context.FDatabase->Close();
    context.CancelBackgroundWork();
    // The outbox stays cancelled: a later run (with the profile open again) returns
    // before its first message.
    context.FDatabase->Open(ProfileFile(), false, vwpInteractive,
        Vault->Secrets[TVelmoraStorageLayout(ProfileFile()).ProfileCredentialKey()]);
    // The queued message is still waiting in the store. If the outbox had gone on to send it, the
    // run would have ended in a sent or a failed count, so a sum of 0 means that it was left
    // alone.
    const Application::TOutboxResult result = context.FOutboxService->SendPending();
    EXPECT_EQ(result.SentCount + result.FailedCount, 0);
    // The three synchronizers keep their own cancel flags under different names. They are checked
    // one by one, since an error caused by the closed database could otherwise stop the cancelling
    // halfway through them.
    EXPECT_TRUE(context.FGraphSynchronizer->IsCancelled());
    EXPECT_TRUE(context.FExchangeSynchronizer->IsCancellationRequested());
    EXPECT_TRUE(context.FMailSynchronizer->IsCancelRequested());
}

// ---- Synchronizer runs through the context ---------------------------------------------------

class ContextDovecotTest : public ContextTest {
protected:
    // One Dovecot server is started for the whole suite and shared by its tests through the static
    // pointer. Mail left in its mailbox by one test is visible to the next.
    static void SetUpTestSuite() { Peer = new Testing::TDovecotPeer; }
    static void TearDownTestSuite()
    {
        delete Peer;
        Peer = nullptr;
    }
    // A server that could not be started skips the tests instead of failing them. Otherwise the
    // server's certificate folder is handed to the TLS code, which keeps it outside the fixture;
    // TearDown therefore clears it again, and it also runs after a skip.
    void SetUp() override
    {
        if (!Peer->Problem().empty())
            GTEST_SKIP() << Peer->Problem();
        SetTlsProgramFolder(Peer->CaFolder());
    }
    void TearDown() override { SetTlsProgramFolder({}); }
    static Testing::TDovecotPeer* Peer;
};

Testing::TDovecotPeer* ContextDovecotTest::Peer = nullptr;

TEST_F(ContextDovecotTest, AnImapRunImportsThroughTheRulesIntoTheAccountsOwnStoreAndAttachmentFolder)
{
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
    // Saved before the run, because rules are applied while a message is being imported.
    SaveInvoiceRule(context);
    Domain::TMailAccountSettings settings;
    settings.IncomingHost = "localhost";
    settings.IncomingPort = Peer->ImapsPort();
    settings.IncomingSecurity = "tls";
    settings.IncomingUser = Testing::TDovecotPeer::User;
    settings.CredentialKey = "imap-key";
    settings.SyncDays = 0;
    Vault->StoreSecret("imap-key", Testing::TDovecotPeer::Password);
    const Domain::TMailAccount account = AddAccount(context, "imap", settings);
    std::string output;
    // The message is put on the server before the synchronizer runs. Its subject "Rechnung 7"
    // contains the rule's "Rechnung", and its second part is a small attachment, so one import
    // exercises both the rule and the attachment folder. The comparison with 0 is on the exit
    // code; the tool's output is shown if it differs.
    ASSERT_EQ(Peer->Doveadm({"save", "-u", Testing::TDovecotPeer::User, "-m", "INBOX"}, &output,
                  "From: a@example.test\r\nTo: testuser@example.test\r\nSubject: Rechnung 7\r\nMessage-ID: <r7@example.test>\r\n"
                  "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                  "Anbei\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"r.pdf\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n"),
        0)
        << output;

    // Runs in this thread and returns when the work is done, so the store can be read right after
    // it. Failures are asked for through LastError, hence the check before the contents are looked
    // at.
    context.FMailSynchronizer->SynchronizeAccount(account.Id);
    EXPECT_EQ(context.FMailSynchronizer->LastError(), "");
    const std::vector<Domain::TMailMessage> inbox
        = context.FMailRepository->GetMessages(FolderOfKind(context, account.Id, Domain::mfkInbox).Id, "");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_TRUE(inbox[0].IsFlagged);  // the rule ran on the imported message
    const std::vector<Domain::TMailAttachment> attachments = context.FMailRepository->GetAttachments(inbox[0].Id);
    ASSERT_EQ(attachments.size(), 1u);
    const std::string root = TVelmoraStorageLayout(ProfileFile()).AttachmentRoot(account.Id);
    // rfind with position 0 looks at the beginning of the path alone, so this is a "starts with"
    // test. The added slash keeps a sibling folder from passing: a root ending in "/ab" does not
    // match a file below "/abc".
    EXPECT_EQ(attachments[0].LocalPath.rfind(root + "/", 0), 0u) << attachments[0].LocalPath;
}

// The fake server's fixture is the first base, so it is built before the split profile's members
// and destroyed after them.
class ContextGraphTest : public Testing::GraphFakeTest, protected TSplitProfile {};

TEST_F(ContextGraphTest, CancelBackgroundWorkStopsAGraphSyncInProgress)
{
    TVelmoraContext context(Temp / "root/profile.vmp", true, vwpInteractive, Vault);
    // The helper stores the token and returns settings that refer to it, so it has to run before
    // the account is saved with those settings.
    Domain::TMailAccountSettings settings = Testing::StoreGraphToken(Vault, "graph-key", "tok-1");
    const Domain::TMailAccount account = AddAccount(context, "Office365", settings);
    Script(nlohmann::json::array({{{"path", "/v1.0/me/mailFolders/inbox"},
        {"json", {{"id", "wk-inbox"}, {"displayName", "Posteingang"}, {"totalItemCount", 0}, {"unreadItemCount", 0}}},
        {"delay", 20}}}));

    // An exception that leaves a thread's function ends the whole program. It is caught in the
    // thread, carried over in this pointer and examined after the join.
    std::exception_ptr failure;
    std::thread run([&] {
        try {
            context.FGraphSynchronizer->SynchronizeAccount(account.Id);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Waits until the first request has reached the server, so the cancel hits a request that is
    // waiting for its delayed answer and not a run that has yet to start.
    FGraph->WaitForRequests(1);
    const auto start = TClock::now();
    context.CancelBackgroundWork();
    run.join();
    // Ended by the cancel, before the server's 20 s answer.
    EXPECT_LT(TClock::now() - start, 20s);
    // Rethrowing a null exception_ptr is undefined, hence the ASSERT. A cancelled Graph run
    // reports itself with EAbort, unlike the outbox, which returns normally with both counts at 0.
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), Core::EAbort);
    // No sync token was stored for the interrupted folder, so the next run does not skip mail that
    // this one had not read.
    EXPECT_EQ(FolderOfKind(context, account.Id, Domain::mfkInbox).SyncToken, "");
}

TEST_F(ContextGraphTest, AGraphRunImportsNewMailThroughTheRules)
{
    TVelmoraContext context(Temp / "root/profile.vmp", true, vwpInteractive, Vault);
    SaveInvoiceRule(context);
    Domain::TMailAccountSettings settings = Testing::StoreGraphToken(Vault, "graph-key", "tok-1");
    settings.SyncDays = 0;
    const Domain::TMailAccount account = AddAccount(context, "office365", settings);
    nlohmann::json entries = nlohmann::json::array();
    // Builds one scripted answer for a path below the signed-in user's address, which keeps the
    // table of answers short.
    auto entry = [](const std::string& APath, nlohmann::json AAnswer) {
        return nlohmann::json {{"path", "/v1.0/me/" + APath}, {"json", AAnswer}, {"times", 0}};
    };
    // These are Graph's well-known folder names. For each one the run asks twice, for the folder
    // itself and for its message changes, so both answers are scripted in the same pass.
    for (const char* name : {"inbox", "drafts", "sentitems", "deleteditems", "junkemail", "archive"}) {
        entries.push_back(entry(std::string("mailFolders/") + name,
            {{"id", std::string("wk-") + name}, {"displayName", name}, {"totalItemCount", 0}, {"unreadItemCount", 0}}));
        // Stays empty for the folders other than the inbox, so the single message checked at the
        // end has one possible source. Graph closes the last page of changes with a delta link; an
        // answer without one would not mark the end of the list.
        nlohmann::json items = nlohmann::json::array();
        if (std::string(name) == "inbox")
            items.push_back({{"id", "g-1"}, {"subject", "Rechnung 8"}, {"conversationId", "c-1"},
                {"body", {{"contentType", "text"}, {"content", "Text"}}},
                {"receivedDateTime", Core::TDateTime::Now().AddHours(-1).ToIso8601()}});
        entries.push_back(entry(std::string("mailFolders/") + name + "/messages/delta",
            {{"value", items}, {"@odata.deltaLink", "https://graph.test/v1.0/me/mailFolders/" + std::string(name) + "/messages/delta?$deltatoken=t"}}));
    }
    entries.push_back(entry("mailFolders", {{"value", nlohmann::json::array()}}));
    // A full run reads the PIM data as well: none on this server.
    for (const char* path : {"calendars", "contacts", "todo/lists/L1/tasks", "notes"})
        entries.push_back(entry(path, {{"value", nlohmann::json::array()}}));
    entries.push_back(entry("mailboxSettings", nlohmann::json::object()));
    // The list id L1 has to match the tasks path scripted above, because the tasks are fetched per
    // list. The count of braces matters in this JSON library: a list of pairs that begin with a
    // string becomes an object, and one more pair of braces around it makes an array with that
    // object inside.
    entries.push_back(entry("todo/lists", {{"value", {{{"id", "L1"}}}}}));
    Script(entries);

    context.FGraphSynchronizer->SynchronizeAccount(account.Id);
    EXPECT_EQ(context.FGraphSynchronizer->LastErrorText(), "");
    const std::vector<Domain::TMailMessage> inbox
        = context.FMailRepository->GetMessages(FolderOfKind(context, account.Id, Domain::mfkInbox).Id, "");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].Subject, "Rechnung 8");
    EXPECT_TRUE(inbox[0].IsFlagged);
}

TEST_F(ContextGraphTest, AppointmentsOfAMicrosoft365CalendarAreQueuedInTheStoreAndRoomsComeFromGraph)
{
    TVelmoraContext context(Temp / "root/profile.vmp", true, vwpInteractive, Vault);
    const Domain::TMailAccount account = AddAccount(context, "office365", Testing::StoreGraphToken(Vault, "graph-key", "tok-1"));
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = account.Id;
    calendar.DisplayName = "Kalender";
    calendar.ServerId = "cal-1";
    // Saved before the appointment, because the service finds the account, and with it the way to
    // the server, through the appointment's calendar.
    context.FCalendarRepository->SaveCalendar(calendar);

    Domain::TAppointment appointment;
    appointment.Id = Core::NewEntityId();
    appointment.CalendarId = calendar.Id;
    appointment.Subject = "Planung";
    appointment.StartUtc = Core::TDateTime::Encode(2024, 9, 2, 9);
    appointment.EndUtc = Core::TDateTime::Encode(2024, 9, 2, 10);
    appointment.IsMeeting = true;
    appointment.RequiredAttendees = "bob@contoso.test";
    context.FAppointmentService->SaveAppointment(appointment);

    // Stored in the profile's calendar with a change queued for the Graph synchronizer;
    // nothing went to the server yet.
    Domain::TAppointment stored;
    ASSERT_TRUE(context.FCalendarRepository->TryGetAppointment(appointment.Id, stored));
    EXPECT_EQ(stored.Subject, "Planung");
    EXPECT_EQ(stored.OrganizerAddress, "kim@example.test");
    // True although no request has gone out: the flag says that this save carries an invitation,
    // while the sending itself waits in the queue as the one pending operation.
    EXPECT_TRUE(context.FAppointmentService->LastSaveSentMeetingInvitation());
    EXPECT_EQ(context.FPimOperationRepository->GetPending(account.Id).size(), 1u);
    EXPECT_TRUE(Requests().empty());

    Script(nlohmann::json::array({{{"path", "/v1.0/places/microsoft.graph.room"},
        {"json", {{"value", {{{"id", "r1"}, {"displayName", "Raum 1"}, {"emailAddress", "raum1@contoso.test"}}}}}}}}));
    // Rooms are fetched from the server during the call and not through the queue. The request log
    // was empty until here, so entry 0 is the room query and its header shows that the account's
    // own token was used.
    const std::vector<Domain::TDirectoryRoom> rooms = context.FAppointmentService->GetRooms(calendar.Id);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].EmailAddress, "raum1@contoso.test");
    EXPECT_EQ(Requests()[0]["headers"]["authorization"], "Bearer tok-1");
}

TEST_F(ContextGraphTest, AutomaticRepliesAndMeetingAnswersGoToGraph)
{
    TVelmoraContext context(Temp / "root/profile.vmp", true, vwpInteractive, Vault);
    const Domain::TMailAccount account = AddAccount(context, "Office365", Testing::StoreGraphToken(Vault, "graph-key", "tok-1"));

    Script(R"([{"path": "/v1.0/me/mailboxSettings/automaticRepliesSetting",
                "body": "{\"status\":\"alwaysEnabled\",\"externalAudience\":\"all\",\"internalReplyMessage\":\"Bin weg\"}"}])");
    // The answer's status "alwaysEnabled" has to come out as Enabled.
    const Domain::TAutomaticReplySettings replies = context.FAutomaticReplyService->Load(account.Id);
    EXPECT_TRUE(replies.Enabled);
    EXPECT_EQ(replies.InternalMessage, "Bin weg");

    // A meeting request in the inbox: the answer goes to its event and the request is
    // marked read in the account's store.
    Domain::TMailMessage request;
    request.Id = Core::NewEntityId();
    request.AccountId = account.Id;
    request.FolderId = FolderOfKind(context, account.Id, Domain::mfkInbox).Id;
    // The server id is what links the stored message to Graph: the service looks up msg-1 there to
    // learn the id of its event. The meeting kind marks the message as one that can be answered.
    request.ServerId = "msg-1";
    request.MeetingKind = Domain::mmkRequest;
    request.ConversationId = Core::NewEntityId();
    request.Subject = "Einladung";
    request.ReceivedUtc = Core::TDateTime::Now();
    context.FMailRepository->SaveMessage(request);
    ASSERT_TRUE(context.FMeetingResponseService->CanRespond(request));
    // Clears the request log, which still holds the query for the automatic replies. The count of
    // 2 further down then covers just the answer to the meeting.
    FGraph->Reset();
    Script(nlohmann::json::array({{{"path", "/v1.0/me/messages/msg-1"},
                                      {"json", {{"id", "msg-1"}, {"event", {{"id", "evt-1"}}}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/events/evt-1/accept"}, {"status", 202}, {"body", ""}}}));
    // Two requests follow from this call. The first reads msg-1 and finds event evt-1, the second
    // posts to that event's accept address. The 202 with an empty body must pass as success, since
    // marking the request as read comes with a successful answer.
    context.FMeetingResponseService->Respond(request, Domain::mrkAccept, {}, {}, "Gern");
    EXPECT_EQ(Requests().size(), 2u);
    Domain::TMailMessage stored;
    ASSERT_TRUE(context.FMailRepository->TryGetMessage(request.Id, stored));
    EXPECT_TRUE(stored.IsRead);
}

TEST_F(ContextGraphTest, OutlookFeaturesOfMicrosoft365GoThroughGraph)
{
    TVelmoraContext context(Temp / "root/profile.vmp", true, vwpInteractive, Vault);
    const Domain::TMailAccount cloud = AddAccount(context, "office365", Testing::StoreGraphToken(Vault, "graph-key", "tok-1"));
    Script(nlohmann::json::array({{{"method", "POST"}, {"path", "/v1.0/me/getMailTips"},
        {"json", {{"value", {{{"emailAddress", {{"address", "bob@contoso.test"}}}, {"mailboxFull", true}}}}}}}}));
    const std::vector<Domain::TMailTip> tips = context.FOutlookFeatureService->GetMailTips(cloud.Id, "bob@contoso.test");
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].Address, "bob@contoso.test");
    EXPECT_TRUE(tips[0].IsMailboxFull);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0]["headers"]["authorization"], "Bearer tok-1");

    // A second account in the same context, so the service has to decide by the account it is
    // given. The request count staying at 1 shows that the IMAP account is refused locally, before
    // anything goes over the network.
    const Domain::TMailAccount imap = AddAccount(context, "imap");
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>(
                  [&] { context.FOutlookFeatureService->GetMailTips(imap.Id, "bob@contoso.test"); }),
        "Advanced Outlook features require Exchange or Microsoft 365.");
    EXPECT_EQ(Requests().size(), 1u);
}

class ContextEwsTest : public TFakeEwsTest, protected TSplitProfile {};

TEST_F(ContextEwsTest, OutlookFeaturesOfAnExchangeAccountGoThroughEws)
{
    TVelmoraContext context(Temp / "root/profile.vmp", true, vwpInteractive, Vault);
    Vault->Secrets["ews-key"] = "geheim";
    Domain::TMailAccountSettings settings;
    // For Exchange accounts the host setting may be a complete URL, which lets the test point the
    // account at the fake server.
    settings.IncomingHost = Fake->Url();
    settings.IncomingUser = "kim";
    settings.CredentialKey = "ews-key";
    const Domain::TMailAccount account = AddAccount(context, "Exchange", settings);
    // The fake server now demands this user and password, so an answer at all means that the
    // context took the secret from the vault under the account's credential key.
    Fake->Control("/__config", {{"auth", "basic"}, {"user", "kim"}, {"password", "geheim"}});
    Fake->Control("/__mailbox", {{"folders", nlohmann::json::array()}, {"messages", nlohmann::json::array()},
                                    {"mailTips", {{"bob@contoso.test", "<t:MailboxFull>true</t:MailboxFull>"}}}});
    const std::vector<Domain::TMailTip> tips = context.FOutlookFeatureService->GetMailTips(account.Id, "bob@contoso.test");
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].Address, "bob@contoso.test");
    EXPECT_TRUE(tips[0].IsMailboxFull);
    const std::vector<std::string> bodies = Fake->Bodies("GetMailTips");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("<m:SendingAs><t:EmailAddress>kim@example.test</t:EmailAddress></m:SendingAs>"), std::string::npos);
}

// ---- The outbox's attachment check against a real SMTP server --------------------------------

class ContextSmtpTest : public Testing::SmtpPeerTest {
protected:
    // The SMTP fixture brings its own folder and vault, so TSplitProfile is not used here. The
    // switches still have to be cleared, and as a member this happens before the test body builds
    // its context.
    TNoSelfTestSwitches NoSwitches;
};

TEST_F(ContextSmtpTest, AnEncryptedAttachmentIsComparedByItsPlainLength)
{
    const uint16_t port = StartSink("plain");
    TVelmoraContext context(FFolder.File("root/profile.vmp"), true, vwpInteractive, FVault);
    Domain::TMailAccountSettings settings;
    settings.OutgoingHost = "localhost";
    settings.OutgoingPort = port;
    settings.OutgoingSecurity = "none";
    settings.OutgoingUser = "testuser";
    settings.AuthMode = "password";
    settings.CredentialKey = "smtp-key";
    FVault->StoreSecret("smtp-key", "testpass");
    const Domain::TMailAccount account = AddAccount(context, "imap", settings);
    const std::string root = context.AttachmentRootForAccount(account.Id);

    // A queued message with one attachment in the account's protected attachment folder:
    // the file on disk is the envelope, longer than the content the record counts.
    auto queue = [&](const std::string& AContent) {
        // The draft is saved before the attachment, because the attachment's record and its path
        // use the message's id. The attachment in turn is stored before the message is prepared
        // and queued, so the outbox finds the two together.
        Domain::TMailMessage message = context.FComposeService->CreateNew(account.Id);
        message.ToAddresses = "anna@example.test";
        message.Subject = "Anlage";
        message.BodyText = "Text";
        message.HasAttachments = true;
        context.FComposeService->SaveDraft(message);
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = message.Id;
        attachment.FileName = "bericht.txt";
        attachment.ContentType = "text/plain";
        attachment.LocalPath = root + "/" + message.Id + "/bericht.txt";
        // The record counts the bytes of the content before protection. The last argument of the
        // write below asks for the protected form, so the file on disk has a different length from
        // this number.
        attachment.SizeBytes = static_cast<int64_t>(AContent.size());
        WriteAttachmentBytes(attachment.LocalPath, std::span(reinterpret_cast<const uint8_t*>(AContent.data()), AContent.size()), true);
        context.FMailRepository->SaveAttachment(attachment);
        context.FComposeService->PrepareForSending(message);
        context.FComposeService->QueueForSending(message);
        return std::pair(message, attachment);
    };
    const std::string content = "Vertraulicher Bericht\n";
    const auto [unchanged, unchangedAttachment] = queue(content);
    // Both lines guard the test itself. If the file were stored plain, its length would equal the
    // recorded size and the send below would succeed even with a check that compares the wrong
    // length.
    ASSERT_TRUE(IsAttachmentEnvelope(unchangedAttachment.LocalPath));
    ASSERT_NE(static_cast<int64_t>(std::filesystem::file_size(unchangedAttachment.LocalPath)), unchangedAttachment.SizeBytes);

    Application::TOutboxResult result = context.FOutboxService->SendPending();
    EXPECT_EQ(result.SentCount, 1);
    EXPECT_EQ(result.FailedCount, 0);
    const std::vector<Testing::TReceivedMail> received = Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].Data.find("bericht.txt"), std::string::npos);

    // The content changed after the record was written: refused, nothing sent.
    const auto [changed, changedAttachment] = queue(content);
    const std::string longer = content + "Nachtrag\n";
    // Rewritten after queueing, while the record keeps the old size: the content grows from 22 to
    // 31 bytes, but SizeBytes still says 22. The file is a valid envelope again, so the refusal
    // has to come from comparing lengths.
    WriteAttachmentBytes(changedAttachment.LocalPath, std::span(reinterpret_cast<const uint8_t*>(longer.data()), longer.size()), true);
    result = context.FOutboxService->SendPending();
    // The counts belong to this run alone; the message sent earlier is neither sent nor counted
    // again.
    EXPECT_EQ(result.SentCount, 0);
    EXPECT_EQ(result.FailedCount, 1);
    Domain::TMailMessage stored;
    ASSERT_TRUE(context.FMailRepository->TryGetMessage(changed.Id, stored));
    // The escapes stand for the German quotation marks and umlauts. The text is compared exactly,
    // including the attachment's name, since it is what the stored message carries as its error.
    EXPECT_EQ(stored.LastError, "Der Anhang \u201ebericht.txt\u201c wurde nachtr\u00e4glich ver\u00e4ndert.");
    EXPECT_EQ(Received().size(), 1u);
}

}
}
