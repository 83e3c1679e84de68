#pragma once

// Helpers of the application-context tests: the self-test switches cleared, accounts
// saved through the context, folder look-up by kind, and counts read straight from the
// store files a split profile keeps (the profile file and an account's mailbox file), so
// a test can say in which file a record landed.

#include "Infrastructure/Context/Context.h"

#include "Core/Ids.h"
#include "Core/SelfTestModes.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "../Storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::ContextTesting {

// Every self-test switch cleared for the test's length.
struct TNoSelfTestSwitches {
    TNoSelfTestSwitches()
    {
        for (const Core::TSelfTestSwitch& entry : Core::SelfTestSwitches())
            Cleared.emplace_back(std::make_unique<StorageTesting::TScopedEnv>(std::string(entry.Name).c_str(), std::nullopt));
    }
    std::vector<std::unique_ptr<StorageTesting::TScopedEnv>> Cleared;
};

inline Domain::TMailAccount NewAccount(const std::string& AProvider, const std::string& AAddress = "kim@example.test")
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Kim";
    account.EmailAddress = AAddress;
    account.Provider = AProvider;
    account.IsEnabled = true;
    return account;
}

// An account saved through the context, with its standard folders.
inline Domain::TMailAccount AddAccount(TVelmoraContext& AContext, const std::string& AProvider, Domain::TMailAccountSettings ASettings = {},
    const std::string& AAddress = "kim@example.test")
{
    Domain::TMailAccount account = NewAccount(AProvider, AAddress);
    ASettings.AccountId = account.Id;
    AContext.FAccountRepository->SaveAccount(account, ASettings);
    AContext.FAccountRepository->EnsureStandardFolders(account.Id);
    return account;
}

inline Domain::TMailFolder FolderOfKind(TVelmoraContext& AContext, const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind)
{
    Domain::TMailFolder folder;
    EXPECT_TRUE(AContext.FMailRepository->TryGetFolderByKind(AAccountId, AKind, folder)) << AKind;
    return folder;
}

// A rule that flags every message whose subject holds "Rechnung".
inline void SaveInvoiceRule(TVelmoraContext& AContext)
{
    Domain::TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = "Rechnungen";
    rule.ConditionKind = Domain::rckSubjectContains;
    rule.ConditionValue = "Rechnung";
    rule.ActionKind = Domain::rakFlag;
    AContext.FRuleRepository->SaveRule(rule);
}

// One number read from the account's mailbox file or from the profile file.
inline int64_t MailboxCount(TVelmoraContext& AContext, const Core::TEntityId& AAccountId, const std::string& ASql)
{
    return AContext.FMailboxStores->StoreForAccount(AAccountId, false).Database().Connection().QueryInteger(ASql);
}
inline int64_t ProfileCount(TVelmoraContext& AContext, const std::string& ASql)
{
    return AContext.FDatabase->Connection().QueryInteger(ASql);
}

// A split profile of the test's own: the self-test switches cleared, a data root in a
// temporary folder and a vault in memory. Open builds the context of the main window
// over it; the counts read the account's mailbox file and the profile file.
struct TSplitProfile {
    std::string ProfileFile() const { return Temp / "root/profile.vmp"; }
    void Open() { Context = std::make_unique<TVelmoraContext>(ProfileFile(), true, vwpInteractive, Vault); }
    int64_t InMailbox(const std::string& ASql) { return MailboxCount(*Context, Account.Id, ASql); }
    int64_t InProfile(const std::string& ASql) { return ProfileCount(*Context, ASql); }

    TNoSelfTestSwitches NoSwitches;
    StorageTesting::TStorageTempFolder Temp;
    std::shared_ptr<StorageTesting::TMapVault> Vault = std::make_shared<StorageTesting::TMapVault>();
    std::unique_ptr<TVelmoraContext> Context;
    Domain::TMailAccount Account;
};

}
