#pragma once

// GoogleMock implementation of ICredentialVault. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockCredentialVault : public ICredentialVault {
public:
    MockCredentialVault();
    ~MockCredentialVault() override;
    MOCK_METHOD(bool, TryGetSecret, (const std::string&, std::string&), (override));
    MOCK_METHOD(void, StoreSecret, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, DeleteSecret, (const std::string&), (override));
};

}
