#pragma once

// GoogleMock implementation of ISignatureRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockSignatureRepository : public ISignatureRepository {
public:
    MockSignatureRepository();
    ~MockSignatureRepository() override;
    MOCK_METHOD(std::vector<TMailSignature>, GetSignatures, (const TEntityId&), (override));
    MOCK_METHOD(void, SaveSignature, (const TMailSignature&), (override));
    MOCK_METHOD(void, DeleteSignature, (const TEntityId&), (override));
};

}
