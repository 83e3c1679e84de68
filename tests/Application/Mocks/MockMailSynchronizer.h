#pragma once

// GoogleMock implementation of IMailSynchronizer. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockMailSynchronizer : public IMailSynchronizer {
public:
    MockMailSynchronizer();
    ~MockMailSynchronizer() override;
    MOCK_METHOD(void, SynchronizeAccount, (const TEntityId&), (override));
    MOCK_METHOD(void, Cancel, (), (override));
};

}
