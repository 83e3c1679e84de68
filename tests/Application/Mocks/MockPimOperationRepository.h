/*
 * Replaces the queue of pending changes in tests, which check what was queued and script what
 * GetPending hands out. Nothing moves through it: a queued save is not returned as pending, and
 * Complete or Fail removes nothing.
 */
#pragma once

// GoogleMock implementation of IPimOperationRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockPimOperationRepository : public IPimOperationRepository {
public:
    MockPimOperationRepository();
    ~MockPimOperationRepository() override;
    MOCK_METHOD(void, QueueSave,
        (const TEntityId&, const TEntityId&, TPimEntityKind, const std::string&, const std::string&,
            const std::string&, bool),
        (override));
    // The first seven arguments have the same types as in QueueSave, and one more string follows
    // the bool. QueueDeleteWhenMade stops before the bool, so a matcher list copied between the
    // three needs 7, 8 or 6 entries.
    MOCK_METHOD(void, QueueDelete,
        (const TEntityId&, const TEntityId&, TPimEntityKind, const std::string&, const std::string&,
            const std::string&, bool, const std::string&),
        (override));
    MOCK_METHOD(void, QueueDeleteWhenMade,
        (const TEntityId&, const TEntityId&, TPimEntityKind, const std::string&, const std::string&, const std::string&),
        (override));
    MOCK_METHOD(std::vector<TPimOperation>, GetPending, (const TEntityId&), (override));
    MOCK_METHOD(void, PurgeSharedOwner, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, Complete, (const TEntityId&), (override));
    // Separate from Complete, so a test can require one outcome and exclude the other.
    MOCK_METHOD(void, Fail, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, SetPendingBase, (const TEntityId&, TPimEntityKind, const std::string&), (override));
};

}
