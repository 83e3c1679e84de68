/*
 * Checks the SQLite note repository against a store built anew for each test: how it fills time
 * stamps, how it searches and sorts, and how it handles notes mirrored from a server. Notes are
 * built in memory and then saved by the local or the synchronized path, of which only the local
 * one may queue an operation. The last test runs one set of notes through matching,
 * reconciliation, deletion and purge, so its later steps depend on the rows and operations left by
 * the earlier ones.
 */
#include "Infrastructure/Pim/NoteRepository.h"

#include "Infrastructure/Pim/PimOperationRepository.h"
#include "PimTestStore.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Core::TDateTime;

namespace {

// TEST_F uses this class name as the suite name; the class under test is TSqliteNoteRepository.
class NoteRepository : public ::testing::Test {
protected:
    // Leaves both time stamps unset, which on saving means the current time; tests that depend on
    // order set the change time themselves.
    TNote Note(const std::string& ASubject, const std::string& AAccountId = "", const std::string& AServerId = "")
    {
        TNote note;
        note.Id = Core::NewEntityId();
        note.AccountId = AAccountId;
        note.ServerId = AServerId;
        note.Subject = ASubject;
        return note;
    }

    // Returns the hits in query order, so one comparison checks both the search and the sorting.
    std::vector<std::string> Subjects(const std::string& ASearch)
    {
        std::vector<std::string> result;
        for (const TNote& note : Notes.GetNotes(ASearch))
            result.push_back(note.Subject);
        return result;
    }

    // Declared first because the members below are initialized from its connection.
    PimTesting::TPimTestStore Store;
    std::shared_ptr<TSqlitePimOperationRepository> Queue = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    TSqliteNoteRepository Notes { Store.ConnectionPtr(), Queue };
    const std::string Exchange = Store.AddAccount("exchange");
};

}

TEST_F(NoteRepository, KeepsItsOwnTimestamps)
{
    const TDateTime created = TDateTime::Encode(2023, 5, 1, 8);
    const TDateTime updated = TDateTime::Encode(2024, 2, 3, 9);
    struct Case {
        const char* Name;
        TDateTime Created;
        TDateTime Updated;
        bool CreatedIsNow;
        bool UpdatedIsNow;
    };
    const Case cases[] = {
        { "neither set: the time of the save in both", TDateTime(), TDateTime(), true, true },
        { "only the change time: it stands for both", TDateTime(), updated, false, false },
        { "both set: kept as given", created, updated, false, false },
    };
    for (const Case& c : cases) {
        TNote note = Note(c.Name);
        note.CreatedUtc = c.Created;
        note.UpdatedUtc = c.Updated;
        // Taken before the save as a lower bound. The check allows equality, since the clock may
        // not have moved on in between.
        const TDateTime before = TDateTime::Now();
        Notes.SaveNote(note);
        TNote read;
        ASSERT_TRUE(Notes.TryGetNote(note.Id, read));
        if (c.UpdatedIsNow) {
            EXPECT_GE(read.UpdatedUtc, before) << c.Name;
            // Both stamps must be equal, so a save has to use one reading of the clock for the
            // two.
            EXPECT_EQ(read.CreatedUtc, read.UpdatedUtc) << c.Name;
        } else {
            EXPECT_EQ(read.UpdatedUtc, c.Updated) << c.Name;
            // Without a creation time the change time takes its place: the second case expects 3
            // February 2024 in both fields.
            EXPECT_EQ(read.CreatedUtc, c.Created.IsNone() ? c.Updated : c.Created) << c.Name;
        }
    }
}

TEST_F(NoteRepository, ListsSearchesAndReads)
{
    // Saved from oldest to newest, while the list is expected with the latest change first. The
    // term is in the body here and in the subject of the next note, so a search has to cover both
    // and ignore case.
    TNote older = Note("Einkauf");
    older.Body = "Milch und BROT";
    older.UpdatedUtc = TDateTime::Encode(2024, 1, 1);
    TNote newer = Note("Brotrezept");
    newer.UpdatedUtc = TDateTime::Encode(2024, 2, 1);
    TNote other = Note("Sonstiges");
    other.UpdatedUtc = TDateTime::Encode(2024, 3, 1);
    other.Color = 0xFF00FF00;
    for (const TNote& n : { older, newer, other })
        Notes.SaveNote(n);
    EXPECT_EQ(Subjects(""), (std::vector<std::string> { "Sonstiges", "Brotrezept", "Einkauf" }));
    EXPECT_EQ(Subjects("  brot "), (std::vector<std::string> { "Brotrezept", "Einkauf" }));

    TNote read;
    ASSERT_TRUE(Notes.TryGetNote(other.Id, read));
    TNote expected = other;
    // The note was saved without a creation time, so its change time is expected there; all other
    // fields must come back as saved.
    expected.CreatedUtc = other.UpdatedUtc;
    EXPECT_EQ(read, expected);
    std::string upper = other.Id;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Ids are compared as exact text, so the same GUID in capitals is not found.
    EXPECT_FALSE(Notes.TryGetNote(upper, read));

    TNote bad = Note("x");
    bad.Id = "x";
    EXPECT_THROW(Notes.SaveNote(bad), Core::EArgumentException);
    EXPECT_THROW(Notes.SaveSynchronizedNote(bad), Core::EArgumentException);
}

TEST_F(NoteRepository, MirroredNotes)
{
    TNote local = Note("Lokal", "kein-guid");
    // A malformed account id does not fail the save; the note is stored as a local one, with NULL
    // for the account.
    Notes.SaveNote(local);
    EXPECT_EQ(Store.Rows("notes", "account_id IS NULL"), 1);
    TNote readOnly = Note("Nur lesen", Exchange, "ro");
    readOnly.IsShared = readOnly.IsReadOnly = true;
    readOnly.OwnerAddress = "chef@example.org";
    Notes.SaveNote(readOnly);
    // The note has an account and a server id, so being read-only is what keeps it out of the
    // queue.
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());

    TNote stored = Note("Server", Exchange, "AAMk-N");
    Notes.SaveSynchronizedNote(stored);
    TNote incoming = Note("Neu", Exchange, "aamk-n");
    Notes.SaveSynchronizedNote(incoming);
    TNote read;
    ASSERT_TRUE(Notes.TryGetNote(stored.Id, read));
    EXPECT_EQ(read.Subject, "Neu");
    // Server ids match without case, so the stored note took the new subject and kept its id, and
    // the incoming id was never stored.
    EXPECT_FALSE(Notes.TryGetNote(incoming.Id, read));

    TNote pending = Note("Offen", Exchange, "pending");
    // A local save, so this note has a pending operation that must spare it although its server id
    // is not listed.
    Notes.SaveNote(pending);
    TNote gone = Note("Weg", Exchange, "gone");
    Notes.SaveSynchronizedNote(gone);
    TNote localOfAccount = Note("Noch nicht hochgeladen", Exchange);
    // Has an account but no server id; the server cannot list it, so its absence from the list
    // must not count as a deletion.
    Notes.SaveSynchronizedNote(localOfAccount);
    // The stored server id is now the incoming one; listed ids compare with case.
    Notes.ReconcileSynchronizedNotes(Exchange, "", { "aamk-n" });
    EXPECT_TRUE(Notes.TryGetNote(stored.Id, read));
    EXPECT_TRUE(Notes.TryGetNote(pending.Id, read));
    EXPECT_FALSE(Notes.TryGetNote(gone.Id, read));
    EXPECT_TRUE(Notes.TryGetNote(localOfAccount.Id, read));
    // Not listed either, but it belongs to a shared owner, and the empty owner covers only the
    // account's own notes.
    EXPECT_TRUE(Notes.TryGetNote(readOnly.Id, read));

    Notes.DeleteNote(stored.Id);
    // The note was only ever saved by the synchronized path, so this operation comes from the
    // local delete alone.
    EXPECT_EQ(Store.Rows("pim_operations", "operation_kind=1 AND entity_id='" + stored.Id + "'"), 1);
    const size_t queued = Queue->GetPending(Exchange).size();
    // Deleting an unknown id must leave the queue as it is.
    Notes.DeleteNote(Core::NewEntityId());
    EXPECT_EQ(Queue->GetPending(Exchange).size(), queued);

    // An empty owner purges nothing; a real one is matched after trimming and without case. The
    // local note, which has no owner, survives both calls.
    Notes.PurgeSharedNotes(Exchange, "");
    EXPECT_TRUE(Notes.TryGetNote(readOnly.Id, read));
    Notes.PurgeSharedNotes(Exchange, "  CHEF@example.org ");
    EXPECT_FALSE(Notes.TryGetNote(readOnly.Id, read));
    EXPECT_TRUE(Notes.TryGetNote(local.Id, read));
}
