#pragma once

// What the provider road tests share: one account behind a mocked account store (its
// settings answered for its id only), a vault in memory, the provider clients of this
// layer, and the meeting request message the meeting-response tests answer.

#include "../../Application/Mocks/MockAccountRepository.h"
#include "../Net/MemoryVault.h"
#include "Infrastructure/Providers/ProviderClients.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::Testing {

class TProviderTestAccount {
protected:
    TProviderTestAccount(const std::string& AId, const std::string& AProvider, const std::string& AAddress)
    {
        Account.Id = AId;
        Account.DisplayName = "Anna";
        Account.EmailAddress = AAddress;
        Account.Provider = AProvider;
        Account.IsEnabled = true;
        Settings.AccountId = AId;
        using ::testing::_;
        ON_CALL(*Accounts, GetAccounts()).WillByDefault([this] { return std::vector<Domain::TMailAccount> {Account}; });
        ON_CALL(*Accounts, TryGetSettings(_, _))
            .WillByDefault([this](const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) {
                ASettings = Settings;
                return AAccountId == Account.Id;
            });
    }

    Domain::TMailMessage MeetingRequest(const Core::TEntityId& AMessageId, const std::string& AServerId) const
    {
        Domain::TMailMessage message;
        message.Id = AMessageId;
        message.AccountId = Account.Id;
        message.ServerId = AServerId;
        message.MeetingKind = Domain::mmkRequest;
        return message;
    }

    std::shared_ptr<TMemoryVault> Vault = std::make_shared<TMemoryVault>();
    std::shared_ptr<::testing::NiceMock<Application::Testing::MockAccountRepository>> Accounts
        = std::make_shared<::testing::NiceMock<Application::Testing::MockAccountRepository>>();
    std::shared_ptr<Application::IProviderClients> Clients = CreateProviderClients();
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
};

}
