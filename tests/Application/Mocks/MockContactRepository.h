/*
 * Gives tests a contact store whose answers they script, with no link between what is saved and
 * what is read.
 */
#pragma once

// GoogleMock implementation of IContactRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockContactRepository : public IContactRepository {
public:
    MockContactRepository();
    ~MockContactRepository() override;
    MOCK_METHOD(std::vector<TContact>, GetContacts, (const std::string&), (override));
    MOCK_METHOD(std::vector<TContactAvatar>, GetContactAvatars, (), (override));
    MOCK_METHOD(bool, TryGetContact, (const TEntityId&, TContact&), (override));
    MOCK_METHOD(void, SaveContact, (const TContact&), (override));
    MOCK_METHOD(void, SaveSynchronizedContact, (const TContact&), (override));
    // A plain vector in an expectation is compared by order as well as content;
    // UnorderedElementsAre fits where the order of the strings does not matter.
    MOCK_METHOD(void, ReconcileSynchronizedContacts,
        (const TEntityId&, const std::string&, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedContacts, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteContact, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedContact, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TContact>, GetDistributionMembers, (const TEntityId&), (override));
    // Takes identifiers, while GetDistributionMembers returns whole contacts. A test that writes
    // members and reads them back has to build those contacts itself and stub the getter.
    MOCK_METHOD(void, SaveDistributionMembers, (const TEntityId&, const std::vector<TEntityId>&), (override));
};

}
