/*
 * Stands in for account storage in tests, which script the answers and state the calls they
 * expect; nothing is kept, so an account passed to SaveAccount does not appear in GetAccounts.
 */
#pragma once

// GoogleMock implementation of IAccountRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockAccountRepository : public IAccountRepository {
public:
    MockAccountRepository();
    ~MockAccountRepository() override;
    MOCK_METHOD(std::vector<TMailAccount>, GetAccounts, (), (override));
    // The settings come back through the second argument. Returning true alone leaves the caller's
    // object as it was, so a test also needs SetArgReferee<1>.
    MOCK_METHOD(bool, TryGetSettings, (const TEntityId&, TMailAccountSettings&), (override));
    MOCK_METHOD(void, SaveAccount, (const TMailAccount&, const TMailAccountSettings&), (override));
    MOCK_METHOD(void, EnsureStandardFolders, (const TEntityId&), (override));
    MOCK_METHOD(void, EnsureDefaultCalendar, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteAccount, (const TEntityId&), (override));
    MOCK_METHOD(bool, MoveAccount, (const TEntityId&, int32_t), (override));
};

}
