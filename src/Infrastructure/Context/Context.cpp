/*
 * Builds the application's objects over one profile database and takes them down again in a fixed
 * order. The constructor runs Build, whose numbered steps each rely on what earlier ones made; a
 * failure at any step closes the database, releases what exists and rethrows. One decision,
 * whether the file is a split profile, selects either keys, mailbox stores and routed repositories
 * or plain repositories on a single file. Services and import hooks call back through a shared
 * object that Release detaches, so a late call meets an exception and not a destroyed context.
 * CancelBackgroundWork stops running work without destroying anything.
 */
#include "Infrastructure/Context/Context.h"

#include "Application/AccountLookup.h"
#include "Application/Accounts/AccountService.h"
#include "Application/Appointments/AppointmentService.h"
#include "Application/AutomaticReplies/AutomaticReplyService.h"
#include "Application/Compose/ComposeService.h"
#include "Application/Conversations/ConversationService.h"
#include "Application/Directory/DirectoryService.h"
#include "Application/MeetingResponses/MeetingResponseService.h"
#include "Application/Outbox/OutboxService.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/QuickSteps/QuickStepService.h"
#include "Application/Rules/RuleEngine.h"
#include "Application/SearchFolders/SearchFolderService.h"
#include "Application/StorageMaintenance.h"
#include "Core/Exceptions.h"
#include "Core/SelfTestModes.h"
#include "Core/Utf8.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Ews/ExchangeSynchronizer.h"
#include "Infrastructure/Ews/ExchangeOutlookSession.h"
#include "Infrastructure/Ews/ExchangeTransport.h"
#include "Infrastructure/Graph/GraphOutlookSession.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Graph/MicrosoftGraphTransport.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Mailbox/MailboxMessageStores.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Mailbox/RoutedRepositories.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/NoteRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/RecipientHistoryRepository.h"
#include "Infrastructure/Pim/ReminderRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Pim/WritingRepositories.h"
#include "Infrastructure/Providers/OutlookDirectoryBridge.h"
#include "Infrastructure/Providers/ProviderClients.h"
#include "Infrastructure/Smtp/SmtpTransport.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/PlatformCredentialVault.h"
#include "Infrastructure/Storage/SessionCredentialVault.h"
#include "Infrastructure/Storage/StorageBootstrap.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Storage/StorageMaintenance.h"
#include "Infrastructure/Store/Database.h"

#include <filesystem>

namespace Velmora::Infrastructure {

using namespace Application;

namespace {

// Both names lead to the same file: full paths with symbolic links resolved as far as
// the path exists.
bool SamePath(const std::string& AFirst, const std::string& ASecond)
{
    // The error_code overload keeps a failed lookup from throwing. The unresolved full path is
    // compared instead, so in that case two names that differ by a symbolic link count as
    // different files.
    auto resolved = [](const std::string& APath) {
        std::error_code error;
        std::filesystem::path path = std::filesystem::weakly_canonical(StorageFiles::FullPath(APath), error);
        return error ? StorageFiles::FullPath(APath) : path.string();
    };
    return resolved(AFirst) == resolved(ASecond);
}

// Both the choice of the vault and the root migration ask this, so they agree on what counts as
// the default profile even when it is named through a link or a relative path.
bool IsDefaultProfileFile(const std::string& ADatabaseFile)
{
    return SamePath(ADatabaseFile, TVelmoraStorageLayout::DefaultProfileFile());
}

std::string AttachmentsBeside(const std::string& ADatabaseFile)
{
    // The path is made full first, so that a bare file name has a directory too. For
    // /srv/mail/profile.db the result is /srv/mail/attachments.
    return StorageFiles::JoinPath(StorageFiles::ExtractFileDir(StorageFiles::FullPath(ADatabaseFile)), "attachments");
}

}

// Decides by precedence: a vault given by the caller wins in every mode, then comes the self-test
// vault, then the platform's vault.
std::shared_ptr<ICredentialVault> ChooseContextCredentialVault(
    const std::string& ADatabaseFile, std::shared_ptr<ICredentialVault> AGiven)
{
    if (AGiven)
        return AGiven;
    // Both conditions have to hold. A self-test run on the default profile file therefore still
    // gets the platform vault, while one on another file keeps its vault in the directory of that
    // file.
    if (Core::IsSelfTestModeActive() && !IsDefaultProfileFile(ADatabaseFile))
        return std::make_shared<TSmokeCredentialVault>(StorageFiles::ExtractFileDir(StorageFiles::FullPath(ADatabaseFile)));
    return std::make_shared<TPlatformCredentialVault>();
}

// ---- TVelmoraContextCallbacks

TVelmoraContext& TVelmoraContextCallbacks::Context() const
{
    // Release detaches this object before it resets anything else, and a callback that finds no
    // context ends here with an exception.
    if (!FContext)
        throw Core::EInvalidOperation("The application context has been released.");
    return *FContext;
}

std::string TVelmoraContextCallbacks::AttachmentRoot(const Core::TEntityId& AAccountId) const
{
    return Context().AttachmentRootForAccount(AAccountId);
}

// Any provider other than "exchange" and "office365" falls through to SMTP. The arguments are all
// it needs: it does not call Context(), so unlike the other callbacks it does not depend on the
// context being attached.
std::shared_ptr<IMailTransport> TVelmoraContextCallbacks::CreateTransport(const Domain::TMailAccount& AAccount,
    const Domain::TMailAccountSettings& ASettings, const std::shared_ptr<ICredentialVault>& ACredentials) const
{
    if (ProviderIs(AAccount.Provider, "exchange"))
        return std::make_shared<TExchangeEwsTransport>(AAccount, ASettings, ACredentials);
    if (ProviderIs(AAccount.Provider, "office365"))
        return std::make_shared<TMicrosoftGraphTransport>(AAccount, ASettings, ACredentials);
    return std::make_shared<TIndySmtpTransport>(AAccount, ASettings, ACredentials);
}

void TVelmoraContextCallbacks::MessageImported(const Domain::TMailMessage& AMessage) const
{
    TVelmoraContext& context = Context();
    // Both steps work on one local copy. The caller's message stays as it was, and a change that
    // the rules make to the copy is there for the ignore step, which is why the order of the two
    // calls matters.
    Domain::TMailMessage message = AMessage;
    context.FRuleEngine->ProcessMessage(message);
    context.FConversationService->ApplyIgnoreToIncoming(message);
}

// ---- TVelmoraContext

TVelmoraContext::TVelmoraContext(const std::string& ADatabaseFile, bool AInitializeDatabase, TVelmoraWritePriority AWritePriority,
    std::shared_ptr<ICredentialVault> ACredentialVault, const TVelmoraContextOptions& AOptions)
    : FDatabaseFile(ADatabaseFile)
{
    // C++ does not run the destructor of an object whose constructor throws, so the handler has to
    // do the cleanup that ~TVelmoraContext does otherwise.
    try {
        Build(AInitializeDatabase, AWritePriority, std::move(ACredentialVault), AOptions);
    } catch (...) {
        // The database goes first, so that no file stays open whatever else fails.
        if (FDatabase)
            FDatabase->Close();
        // Works on a half-built context: members that Build did not reach are empty pointers, and
        // resetting those does nothing.
        Release();
        throw;
    }
}

// Destruction follows the order written in Release and not the reverse order of the member
// declarations.
TVelmoraContext::~TVelmoraContext() { Release(); }

// The order of the steps is the order of their dependencies, so moving one up can hand an empty
// pointer to a constructor.
void TVelmoraContext::Build(bool AInitializeDatabase, TVelmoraWritePriority AWritePriority,
    std::shared_ptr<ICredentialVault> ACredentialVault, const TVelmoraContextOptions& AOptions)
{
    // The optional hook sees the context partly built, with the members of later steps still
    // empty. An exception from the hook takes the same cleanup path as a failure of the step
    // itself.
    auto done = [&](TVelmoraContextStep AStep) {
        if (AOptions.AfterStep)
            AOptions.AfterStep(AStep, *this);
    };

    // 1-3
    FCallbacks = std::make_shared<TVelmoraContextCallbacks>(this);
    done(vcsCallbacks);
    FDatabase = std::make_unique<TVelmoraDatabase>();
    done(vcsDatabase);
    // Has to come before the root migration and the key store, which both take the vault. The
    // parameter is moved from here, so later steps use FCredentialVault.
    FCredentialVault = ChooseContextCredentialVault(FDatabaseFile, std::move(ACredentialVault));
    done(vcsCredentialVault);

    // 4. The default root of an older release moves before anything opens it.
    if (IsDefaultProfileFile(FDatabaseFile))
        TVelmoraStorageLayout::MigrateDefaultRootBeforeOpen(FCredentialVault);
    done(vcsRootMigration);

    // 5-6
    const bool split = TVelmoraStorageLayout::IsSplitProfileFile(FDatabaseFile);
    done(vcsLayoutDecision);
    // The decision is taken once, after the migration, and the same flag steers the repositories,
    // the message store resolver and the synchronizers below. Without a split profile,
    // FStorageLayout, FDatabaseKeys and FMailboxStores stay empty.
    if (split) {
        FStorageLayout = std::make_unique<TVelmoraStorageLayout>(FDatabaseFile);
        // SQLite creates a missing database file but not its directory, so the directories have to
        // exist before the open below.
        FStorageLayout->EnsureDirectories();
        FDatabaseKeys = std::make_unique<TVelmoraDatabaseKeyStore>(FStorageLayout.get(), FCredentialVault);
        OpenProfileDatabaseWithBootstrap(*FDatabase, *FStorageLayout, *FDatabaseKeys, AInitializeDatabase, AWritePriority);
    } else {
        FDatabase->Open(FDatabaseFile, AInitializeDatabase, AWritePriority, "");
    }
    done(vcsDatabaseOpened);

    // 7
    TSqliteConnection* connection = &FDatabase->Connection();
    // These two stay local variables because step 8 either wraps them in routed repositories or
    // publishes them as they are. The connection is a plain pointer into FDatabase, which
    // therefore has to outlive every repository made from it.
    auto profileAccounts = std::make_shared<TSqliteAccountRepository>(connection);
    auto automation = TSqliteAutomationRepository::Create(connection);
    done(vcsProfileRepositories);

    // 8
    if (split) {
        // The manager gets plain pointers to the layout and the keys, and the routed repositories
        // get a plain pointer to the manager. Release relies on this chain: repositories first,
        // then the manager, then the keys and the layout.
        FMailboxStores = std::make_unique<TVelmoraMailboxStoreManager>(
            FStorageLayout.get(), FDatabaseKeys.get(), profileAccounts, automation, AInitializeDatabase, AWritePriority);
        FAccountRepository = std::make_shared<TRoutedAccountRepository>(profileAccounts, FMailboxStores.get());
        FMailRepository = std::make_shared<TRoutedMailRepository>(FMailboxStores.get());
        FCategoryRepository = std::make_shared<TRoutedCategoryRepository>(automation, FMailboxStores.get());
    } else {
        // In a single file the profile repositories serve directly, and mail lives on the same
        // connection.
        FAccountRepository = profileAccounts;
        FMailRepository = TSqliteMailRepository::Create(connection);
        FCategoryRepository = automation;
    }
    done(vcsMailRepositories);

    // 9
    FStorageMaintenance
        = std::make_shared<TSqliteStorageMaintenanceService>(FDatabase.get(), FMailboxStores.get(), FStorageLayout.get());
    done(vcsStorageMaintenance);

    // 10
    FPimOperationRepository = TSqlitePimOperationRepository::Create(connection);
    // Contacts, calendar, tasks and notes all share the one operation repository, which has to be
    // created before them.
    FContactRepository = TSqliteContactRepository::Create(connection, FPimOperationRepository);
    FCalendarRepository = TSqliteCalendarRepository::Create(connection, FPimOperationRepository);
    FTaskRepository = TSqliteTaskRepository::Create(connection, FPimOperationRepository);
    FNoteRepository = TSqliteNoteRepository::Create(connection, FPimOperationRepository);
    done(vcsPimRepositories);

    // 11
    FDavSynchronizer = std::make_unique<TDavSynchronizer>(FAccountRepository, FCredentialVault, FCalendarRepository,
        FContactRepository, FTaskRepository, FPimOperationRepository,
        [this](const Core::TEntityId& AAccountId) { return AttachmentRootForAccount(AAccountId); });
    done(vcsDavSynchronizer);

    // 12
    FRuleRepository = automation;
    // The same object as FRuleRepository. Rules and quick steps come from the profile file in both
    // layouts, while categories may be routed to mailbox files.
    FQuickStepRepository = automation;
    done(vcsAutomation);

    // 13
    FSignatureRepository = TSqliteSignatureRepository::Create(connection);
    FWritingTemplateRepository = TSqliteWritingTemplateRepository::Create(connection);
    FReminderRepository = TSqliteReminderRepository::Create(connection);
    FRecipientHistoryRepository = TSqliteRecipientHistoryRepository::Create(connection);
    // The state of a message lives beside the message: in the split layout that is the
    // account's mailbox file, whose messages its rows refer to.
    FOutlookFeatureRepository = TSqliteOutlookFeatureRepository::Create(
        connection, split ? MailboxMessageStoreResolver(FMailboxStores.get()) : TMessageStoreResolver());
    done(vcsProfileTables);

    // 14
    const std::shared_ptr<TVelmoraContextCallbacks> callbacks = FCallbacks;
    // Captures the shared callbacks object and not this context: a holder that calls it after
    // Release gets the exception from Context() and no dangling pointer.
    auto attachmentRoot = [callbacks](const Core::TEntityId& AAccountId) { return callbacks->AttachmentRoot(AAccountId); };
    TItemAttachmentFileOperations files;
    files.DeleteFile = &DeleteAttachmentFile;
    files.CopyFile = &CopyAttachmentFile;
    files.ProtectFile = &ProtectAttachmentFile;
    files.ContentSize = &AttachmentContentSize;
    // Microsoft 365 accounts reach their features through a Graph session, Exchange
    // accounts through an EWS session over a reading client of the account.
    TOutlookSessionFactory sessions = MakeOutlookSessionFactory(FCredentialVault, MakeExchangeOutlookSessionFactory(FCredentialVault));
    // This and the services below take the repositories by their member names, so they work the
    // same whether step 8 chose routed or plain ones.
    FOutlookFeatureService = std::make_unique<TOutlookFeatureService>(FAccountRepository, FCredentialVault,
        FOutlookFeatureRepository, FMailRepository, FCalendarRepository, FContactRepository, FTaskRepository, FNoteRepository,
        FPimOperationRepository, FWritingTemplateRepository, attachmentRoot, sessions, files);
    FRuleEngine = std::make_unique<TMailRuleEngine>(FRuleRepository, FCategoryRepository, FMailRepository);
    FQuickStepService
        = std::make_unique<TQuickStepService>(FQuickStepRepository, FCategoryRepository, FMailRepository, FOutlookFeatureRepository);
    FConversationService = std::make_unique<TConversationService>(FMailRepository, FOutlookFeatureRepository);
    FSearchFolderService = std::make_unique<TSearchFolderService>(
        FAccountRepository, FMailRepository, FCategoryRepository, FOutlookFeatureRepository);
    FAccountService = std::make_unique<TAccountService>(FAccountRepository, FCredentialVault);
    // The four services that talk to a provider share one set of provider clients.
    const std::shared_ptr<IProviderClients> providers = CreateProviderClients();
    FAppointmentService = std::make_unique<TAppointmentService>(FAccountRepository, FCredentialVault, FCalendarRepository, providers);
    FAutomaticReplyService = std::make_unique<TAutomaticReplyService>(FAccountRepository, FCredentialVault, providers);
    FMeetingResponseService
        = std::make_unique<TMeetingResponseService>(FAccountRepository, FCredentialVault, FMailRepository, providers);
    FDirectoryService = std::make_unique<TDirectoryService>(
        FAccountRepository, FCredentialVault, FOutlookFeatureRepository, providers, CreateOutlookDirectoryBridge());
    FComposeService = std::make_unique<TComposeService>(FMailRepository, FRecipientHistoryRepository);
    // The transport is chosen when the outbox calls the factory with an account and its settings,
    // not here; an exchange account then gets the EWS transport, for instance.
    FOutboxService = std::make_unique<TOutboxService>(FAccountRepository, FCredentialVault, FMailRepository,
        [callbacks](const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
            const std::shared_ptr<ICredentialVault>& ACredentials) {
            return callbacks->CreateTransport(AAccount, ASettings, ACredentials);
        },
        // Stored attachments may be envelopes; their plain size is what the record holds.
        &AttachmentContentSize);
    done(vcsServices);

    // 15
    const TGraphPimRepositories graphPim {
        FContactRepository, FTaskRepository, FPimOperationRepository, FCalendarRepository, FOutlookFeatureRepository, FNoteRepository};
    // The branches differ only in the attachment argument: the split layout passes the function
    // that answers per account, the single file one fixed directory.
    if (split) {
        FMailSynchronizer = std::make_unique<TIndyImapSynchronizer>(FAccountRepository, FCredentialVault, FMailRepository, attachmentRoot);
        FExchangeSynchronizer = std::make_unique<TExchangePimSynchronizer>(FAccountRepository, FCredentialVault, FMailRepository,
            FCalendarRepository, FContactRepository, FTaskRepository, FNoteRepository, attachmentRoot, FPimOperationRepository,
            FCategoryRepository);
        FGraphSynchronizer = std::make_unique<TMicrosoftGraphSynchronizer>(
            FAccountRepository, FCredentialVault, FMailRepository, attachmentRoot, graphPim);
    } else {
        // The same directory that AttachmentRootForAccount gives for this layout, so the
        // synchronizers and the services agree on where the files are.
        const std::string root = AttachmentsBeside(FDatabaseFile);
        FMailSynchronizer = std::make_unique<TIndyImapSynchronizer>(FAccountRepository, FCredentialVault, FMailRepository, root);
        FExchangeSynchronizer = std::make_unique<TExchangePimSynchronizer>(FAccountRepository, FCredentialVault, FMailRepository,
            FCalendarRepository, FContactRepository, FTaskRepository, FNoteRepository, root, FPimOperationRepository,
            FCategoryRepository);
        FGraphSynchronizer
            = std::make_unique<TMicrosoftGraphSynchronizer>(FAccountRepository, FCredentialVault, FMailRepository, root, graphPim);
    }
    // Working hours, shared and special stores with the purge of withdrawn shares, shared
    // PIM folders, roaming search folders, PIM attachments and mail conflicts all live in
    // the Outlook-feature tables; without them the Exchange run skips every one.
    FExchangeSynchronizer->SetOutlookFeatureRepository(FOutlookFeatureRepository);
    done(vcsSynchronizers);

    // 16
    auto imported = [callbacks](const Domain::TMailMessage& AMessage) { callbacks->MessageImported(AMessage); };
    // Installed last because MessageImported dereferences the rule engine and the conversation
    // service, which step 14 created. The three synchronizers share the hook; the DAV one is not
    // given it.
    FMailSynchronizer->SetMessageImported(imported);
    FExchangeSynchronizer->MessageImported = imported;
    FGraphSynchronizer->SetMessageImported(imported);
    done(vcsImportCallbacks);
}

// Runs from the destructor and from a failed constructor, so any member may be empty. Users go
// before what they use: services and synchronizers, then the repositories, then the stores, and
// the database at the end.
void TVelmoraContext::Release()
{
    // Comes first, so that a callback arriving during the teardown is refused and does not reach
    // members already reset.
    if (FCallbacks)
        FCallbacks->Detach();
    // Holds plain pointers to the database, the mailbox stores and the layout, so it has to go
    // before those three.
    FStorageMaintenance.reset();
    FSearchFolderService.reset();
    FConversationService.reset();
    FOutlookFeatureService.reset();
    FGraphSynchronizer.reset();
    // Its attachment callback captures this context directly, and Detach does not cut that off. It
    // has to go while FMailboxStores, which the callback reads, still exists.
    FDavSynchronizer.reset();
    FExchangeSynchronizer.reset();
    FMailSynchronizer.reset();
    FQuickStepService.reset();
    FRuleEngine.reset();
    // Cancels a send in progress.
    FOutboxService.reset();
    FComposeService.reset();
    FDirectoryService.reset();
    FMeetingResponseService.reset();
    FAutomaticReplyService.reset();
    FAppointmentService.reset();
    FAccountService.reset();
    // From here down to the recipient history, reset gives up this context's share; the object
    // itself goes when its last holder does. The services above held shares too, which is one
    // reason they are dropped first.
    FCredentialVault.reset();
    FAccountRepository.reset();
    FReminderRepository.reset();
    FOutlookFeatureRepository.reset();
    FSignatureRepository.reset();
    FWritingTemplateRepository.reset();
    // This, FRuleRepository and, in a single file, FCategoryRepository are shares in one and the
    // same object, so it takes more than one of these resets to free it.
    FQuickStepRepository.reset();
    FRuleRepository.reset();
    FCategoryRepository.reset();
    FTaskRepository.reset();
    FNoteRepository.reset();
    FCalendarRepository.reset();
    FContactRepository.reset();
    FPimOperationRepository.reset();
    FMailRepository.reset();
    FRecipientHistoryRepository.reset();
    // The routed repositories that point here are gone by now, and the keys and the layout that
    // the manager points to are still alive.
    FMailboxStores.reset();
    FDatabaseKeys.reset();
    FStorageLayout.reset();
    // Last, because the repositories were built on a plain pointer to its connection.
    FDatabase.reset();
}

// Works in three rounds: ask all four synchronizers to stop, abort the database work and the
// outbox, then cancel the synchronizers. The requests go out before the first abort, so a run that
// sees its statement fail has already been asked to stop. The null tests allow a call on a context
// that is only partly built.
void TVelmoraContext::CancelBackgroundWork()
{
    if (FMailSynchronizer)
        FMailSynchronizer->RequestCancel();
    if (FExchangeSynchronizer)
        FExchangeSynchronizer->RequestCancel();
    if (FGraphSynchronizer)
        FGraphSynchronizer->RequestCancel();
    if (FDavSynchronizer)
        FDavSynchronizer->RequestCancel();
    // A closed connection is skipped inside, under the guard that closing takes as well,
    // so the test cannot race with the owner closing the file.
    if (FDatabase)
        FDatabase->AbortActiveWork();
    // In the split layout, commands on mailbox files do not run on the profile connection, so the
    // abort above does not reach them.
    if (FMailboxStores)
        FMailboxStores->AbortActiveCommands();
    if (FOutboxService)
        FOutboxService->Cancel();
    if (FMailSynchronizer)
        FMailSynchronizer->Cancel();
    if (FExchangeSynchronizer)
        FExchangeSynchronizer->Cancel();
    if (FGraphSynchronizer)
        FGraphSynchronizer->Cancel();
    if (FDavSynchronizer)
        FDavSynchronizer->Cancel();
}

// Both the callbacks object and the DAV synchronizer end up here. The presence of the store
// manager stands for the split layout, where the answer depends on the account.
std::string TVelmoraContext::AttachmentRootForAccount(const Core::TEntityId& AAccountId)
{
    if (FMailboxStores)
        return FMailboxStores->AttachmentRoot(AAccountId);
    // In a single file all accounts share one directory, and the account id plays no part.
    return AttachmentsBeside(FDatabaseFile);
}

}
