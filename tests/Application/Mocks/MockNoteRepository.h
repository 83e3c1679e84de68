/*
 * Stands in for note storage in tests, with scripted answers and recorded calls; a saved note is
 * not returned by GetNotes unless the test arranges it.
 */
#pragma once

// GoogleMock implementation of INoteRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockNoteRepository : public INoteRepository {
public:
    MockNoteRepository();
    ~MockNoteRepository() override;
    MOCK_METHOD(std::vector<TNote>, GetNotes, (const std::string&), (override));
    // A true result needs the note as well, set with SetArgReferee<1>, or the caller goes on with
    // the object it passed in.
    MOCK_METHOD(bool, TryGetNote, (const TEntityId&, TNote&), (override));
    MOCK_METHOD(void, SaveNote, (const TNote&), (override));
    MOCK_METHOD(void, SaveSynchronizedNote, (const TNote&), (override));
    MOCK_METHOD(void, ReconcileSynchronizedNotes,
        (const TEntityId&, const std::string&, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedNotes, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteNote, (const TEntityId&), (override));
};

}
