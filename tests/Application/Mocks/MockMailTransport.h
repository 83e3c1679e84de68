#pragma once

// GoogleMock implementation of IMailTransport. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockMailTransport : public IMailTransport {
public:
    MockMailTransport();
    ~MockMailTransport() override;
    MOCK_METHOD(void, Send, (const TMailMessage&, const std::vector<TMailAttachment>&), (override));
    MOCK_METHOD(void, Cancel, (), (override));
    // Kept for the test's Send to call.
    void SetOnDataHandedOver(std::function<void()> AHandler) override { OnDataHandedOver = std::move(AHandler); }
    std::function<void()> OnDataHandedOver;
};

}
