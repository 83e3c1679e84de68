/*
 * Stands in for the store of earlier recipients in tests; remembered addresses are recorded as
 * calls and do not turn up in Search.
 */
#pragma once

// GoogleMock implementation of IRecipientHistoryRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockRecipientHistoryRepository : public IRecipientHistoryRepository {
public:
    MockRecipientHistoryRepository();
    ~MockRecipientHistoryRepository() override;
    MOCK_METHOD(bool, IsEmpty, (), (override));
    MOCK_METHOD(bool, IsSeeded, (), (override));
    // Leaves IsSeeded at its stubbed or default false, so a test of a second run must make that
    // return true itself.
    MOCK_METHOD(void, MarkSeeded, (), (override));
    MOCK_METHOD(void, Remember, (const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, RememberMessages, (const std::vector<TMailMessage>&), (override));
    // The mock does not apply the int32_t argument to the list, so a stub returns all its entries
    // whatever number is passed.
    MOCK_METHOD(std::vector<TRecipientSuggestion>, Search, (const std::string&, int32_t), (override));
};

}
