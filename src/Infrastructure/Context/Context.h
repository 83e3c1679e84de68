#pragma once

// The application context (module Velmora.Application.Context): the composition root.
// One context belongs to one thread. It opens the store files for that thread, creates
// every repository over those connections, the credential vault when none is handed
// in, the synchronizers of the four provider families and the application services,
// and wires the callbacks between them: the attachment folder of an account, the
// outbox's transport by provider, and for every newly imported message the client-side
// rules followed by the ignored-conversation check.
//
// It lives with the infrastructure because it builds infrastructure objects; the
// application layer below it knows only the interfaces.
//
// The user interface reads the fields directly; they are the context's public surface.
// Apart from construction and destruction only CancelBackgroundWork may be called from
// another thread.

#include "Application/Contracts.h"
#include "Infrastructure/Store/DatabaseWriter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Velmora::Application {
class IOutlookFeatureRepository;
class IStorageMaintenanceService;
class TAccountService;
class TComposeService;
class TConversationService;
class TMailRuleEngine;
class TOutboxService;
class TOutlookFeatureService;
class TQuickStepService;
class TSearchFolderService;
class TAppointmentService;
class TAutomaticReplyService;
class TDirectoryService;
class TMeetingResponseService;
}

namespace Velmora::Infrastructure {

class TDavSynchronizer;
class TExchangePimSynchronizer;
class TIndyImapSynchronizer;
class TMicrosoftGraphSynchronizer;
class TVelmoraDatabase;
class TVelmoraDatabaseKeyStore;
class TVelmoraMailboxStoreManager;
class TVelmoraStorageLayout;
class TVelmoraContext;

// The steps of construction, in the order they run.
enum TVelmoraContextStep : uint8_t {
    vcsCallbacks,           // 1. the callback object
    vcsDatabase,            // 2. the (closed) database object
    vcsCredentialVault,     // 3. the vault
    vcsRootMigration,       // 4. the default root moved before anything opens it
    vcsLayoutDecision,      // 5. split or single-file layout
    vcsDatabaseOpened,      // 6. layout, keys, legacy conversion, open, split
    vcsProfileRepositories, // 7. profile accounts and the automation repository
    vcsMailRepositories,    // 8. mailbox stores, accounts, mail, categories
    vcsStorageMaintenance,  // 9.
    vcsPimRepositories,     // 10. PIM operations, contacts, calendar, tasks, notes
    vcsDavSynchronizer,     // 11.
    vcsAutomation,          // 12. rules and quick steps
    vcsProfileTables,       // 13. signatures, templates, reminders, recipients, Outlook features
    vcsServices,            // 14.
    vcsSynchronizers,       // 15.
    vcsImportCallbacks,     // 16.
};

struct TVelmoraContextOptions {
    // Called after each step of construction (tests watch the order and make a step fail).
    std::function<void(TVelmoraContextStep AStep, TVelmoraContext& AContext)> AfterStep;
};

// The vault a context uses: AGiven when there is one; otherwise the self-test vault
// over the database file's folder when a self-test mode is on (Core/SelfTestModes.h)
// and the file is not the default profile file; otherwise the platform vault. The
// self-test vault's keys are the same on every machine, so the user's profile never
// gets one, whatever the environment says.
std::shared_ptr<Application::ICredentialVault> ChooseContextCredentialVault(
    const std::string& ADatabaseFile, std::shared_ptr<Application::ICredentialVault> AGiven);

// The callback object: created first, shared by its consumers, and pointing back at
// the context without owning it. The context detaches it when it goes, so a consumer
// that outlives the context gets an error instead of a dangling call.
class TVelmoraContextCallbacks {
public:
    explicit TVelmoraContextCallbacks(TVelmoraContext* AContext)
        : FContext(AContext)
    {
    }
    std::string AttachmentRoot(const Core::TEntityId& AAccountId) const;
    // "exchange" → EWS, "office365" → Microsoft Graph, anything else SMTP (the provider
    // trimmed, letter case ignored).
    std::shared_ptr<Application::IMailTransport> CreateTransport(const Domain::TMailAccount& AAccount,
        const Domain::TMailAccountSettings& ASettings, const std::shared_ptr<Application::ICredentialVault>& ACredentials) const;
    // The rules change and store the message, then an ignored conversation sends it to
    // Deleted Items; both work on one copy of the record.
    void MessageImported(const Domain::TMailMessage& AMessage) const;
    void Detach() { FContext = nullptr; }

private:
    TVelmoraContext& Context() const;
    TVelmoraContext* FContext;
};

class TVelmoraContext {
public:
    // Opens the store behind ADatabaseFile and builds everything. A file with the
    // profile extension (".vmp") is the split layout, any other file the single-file
    // layout of older releases. Any failure closes the database, releases what was
    // built and propagates unchanged.
    TVelmoraContext(const std::string& ADatabaseFile, bool AInitializeDatabase, TVelmoraWritePriority AWritePriority,
        std::shared_ptr<Application::ICredentialVault> ACredentialVault, const TVelmoraContextOptions& AOptions = {});
    ~TVelmoraContext();
    TVelmoraContext(const TVelmoraContext&) = delete;
    TVelmoraContext& operator=(const TVelmoraContext&) = delete;

    // From any thread: stop flags of the synchronizers, the running statements of the
    // store files, the outbox, then the synchronizers' server requests.
    void CancelBackgroundWork();
    // Split layout: the account's attachment folder under its mailbox folder; otherwise
    // "attachments" beside the database file.
    std::string AttachmentRootForAccount(const Core::TEntityId& AAccountId);

    const std::shared_ptr<TVelmoraContextCallbacks>& Callbacks() const { return FCallbacks; }
    const std::string& DatabaseFile() const { return FDatabaseFile; }

    std::unique_ptr<TVelmoraDatabase> FDatabase;
    std::unique_ptr<TVelmoraDatabaseKeyStore> FDatabaseKeys;       // split layout only
    std::unique_ptr<TVelmoraStorageLayout> FStorageLayout;         // split layout only
    std::unique_ptr<TVelmoraMailboxStoreManager> FMailboxStores;   // split layout only
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    std::shared_ptr<Application::ICredentialVault> FCredentialVault;
    std::shared_ptr<Application::IMailRepository> FMailRepository;
    std::shared_ptr<Application::IRecipientHistoryRepository> FRecipientHistoryRepository;
    std::shared_ptr<Application::IPimOperationRepository> FPimOperationRepository;
    std::shared_ptr<Application::IContactRepository> FContactRepository;
    std::shared_ptr<Application::ICalendarRepository> FCalendarRepository;
    std::shared_ptr<Application::ITaskRepository> FTaskRepository;
    std::shared_ptr<Application::INoteRepository> FNoteRepository;
    std::shared_ptr<Application::ICategoryRepository> FCategoryRepository;
    std::shared_ptr<Application::IRuleRepository> FRuleRepository;
    std::shared_ptr<Application::IQuickStepRepository> FQuickStepRepository;
    std::shared_ptr<Application::ISignatureRepository> FSignatureRepository;
    std::shared_ptr<Application::IWritingTemplateRepository> FWritingTemplateRepository;
    std::shared_ptr<Application::IReminderRepository> FReminderRepository;
    std::shared_ptr<Application::IOutlookFeatureRepository> FOutlookFeatureRepository;
    std::unique_ptr<Application::TOutlookFeatureService> FOutlookFeatureService;
    std::unique_ptr<Application::TComposeService> FComposeService;
    std::unique_ptr<Application::TDirectoryService> FDirectoryService;
    std::unique_ptr<Application::TAppointmentService> FAppointmentService;
    std::unique_ptr<Application::TAutomaticReplyService> FAutomaticReplyService;
    std::unique_ptr<Application::TMeetingResponseService> FMeetingResponseService;
    std::unique_ptr<Application::TAccountService> FAccountService;
    std::unique_ptr<Application::TOutboxService> FOutboxService;
    std::unique_ptr<TIndyImapSynchronizer> FMailSynchronizer;
    std::unique_ptr<TExchangePimSynchronizer> FExchangeSynchronizer;
    std::unique_ptr<TMicrosoftGraphSynchronizer> FGraphSynchronizer;
    std::unique_ptr<TDavSynchronizer> FDavSynchronizer;
    std::unique_ptr<Application::TMailRuleEngine> FRuleEngine;
    std::unique_ptr<Application::TQuickStepService> FQuickStepService;
    std::unique_ptr<Application::TConversationService> FConversationService;
    std::unique_ptr<Application::TSearchFolderService> FSearchFolderService;
    std::shared_ptr<Application::IStorageMaintenanceService> FStorageMaintenance;

private:
    void Build(bool AInitializeDatabase, TVelmoraWritePriority AWritePriority,
        std::shared_ptr<Application::ICredentialVault> ACredentialVault, const TVelmoraContextOptions& AOptions);
    void Release();

    std::string FDatabaseFile;
    std::shared_ptr<TVelmoraContextCallbacks> FCallbacks;
};

}
