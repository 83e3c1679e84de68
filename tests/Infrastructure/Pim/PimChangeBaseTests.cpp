#include "Infrastructure/Pim/PimChangeBase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

TMailTask Task(const std::string& ASubject)
{
    TMailTask task;
    task.Id = "t";
    task.Subject = ASubject;
    task.DueUtc = Core::TDateTime::Encode(2027, 1, 10);
    return task;
}

}

// Each row: the base (as synchronized), the user's and the server's change of it; what
// the merge holds, whether it keeps a change of the user, and what it names as not taken.
TEST(PimChangeBase, ATaskChangeOnBothSidesGoesFieldByField)
{
    struct TCase {
        const char* Name;
        std::function<void(TMailTask&)> Local;
        std::function<void(TMailTask&)> Server;
        std::string Subject;
        std::string Body;
        bool KeepsLocal;
        std::string NotTaken;
        // The base text as stored; empty: that of the base task.
        std::string BaseText = {};
    };
    const std::vector<TCase> cases = {
        {"apart", [](TMailTask& T) { T.Body = "mine"; }, [](TMailTask& T) { T.Subject = "theirs"; }, "theirs", "mine", true, ""},
        {"the same field", [](TMailTask& T) { T.Subject = "mine"; }, [](TMailTask& T) { T.Subject = "theirs"; }, "theirs", "",
            false, "Betreff „mine“"},
        {"the same value on both sides", [](TMailTask& T) { T.Subject = "same"; }, [](TMailTask& T) { T.Subject = "same"; },
            "same", "", false, ""},
        // Text read back from the server has CR LF where the store has LF.
        {"line breaks alone",
            [](TMailTask& T) {
                T.Subject = "mine";
                T.Body = "a\nb";
            },
            [](TMailTask& T) { T.Body = "a\r\nb"; }, "mine", "a\nb", true, "", "{\"subject\":\"Aufgabe\",\"notes\":\"a\\nb\"}"},
        // A cleared value is taken over by the server's, without a value to name.
        {"cleared here, changed there", [](TMailTask& T) { T.Body = ""; }, [](TMailTask& T) { T.Body = "theirs"; }, "Aufgabe",
            "theirs", false, "", "{\"notes\":\"old\"}"},
        {"due and state on both sides",
            [](TMailTask& T) {
                T.DueUtc = Core::TDateTime::Encode(2027, 1, 15);
                T.State = tsCompleted;
            },
            [](TMailTask& T) {
                T.DueUtc = Core::TDateTime::Encode(2027, 1, 20);
                T.State = tsInProgress;
            },
            "Aufgabe", "", false, "Fällig „2027-01-15“; Status „Erledigt“"},
        // Without a base (a change queued by an older version, a base that cannot be
        // read) every difference counts as a change on both sides.
        {"no base", [](TMailTask& T) { T.Body = "mine"; }, [](TMailTask& T) { T.Subject = "theirs"; }, "theirs", "", false,
            "Betreff „Aufgabe“; Notizen „mine“", "{}"},
        {"an unreadable base", [](TMailTask& T) { T.Body = "mine"; }, [](TMailTask&) {}, "Aufgabe", "", false,
            "Notizen „mine“", "not json"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const TMailTask base = Task("Aufgabe");
        TMailTask local = base;
        row.Local(local);
        TMailTask server = base;
        row.Server(server);
        const TChangeMerge<TMailTask> merge = MergeTaskChanges(row.BaseText.empty() ? TaskBaseText(base) : row.BaseText, local, server);
        EXPECT_EQ(merge.Merged.Subject, row.Subject);
        EXPECT_EQ(merge.Merged.Body, row.Body);
        EXPECT_EQ(merge.KeepsLocalChanges, row.KeepsLocal);
        EXPECT_EQ(merge.NotTaken, row.NotTaken);
    }
}

// The fields of a card without a label of their own follow the same rule and are not
// named; what is not compared stays the local copy's.
TEST(PimChangeBase, AContactKeepsTheUsersFieldsAndTakesTheServers)
{
    TContact base;
    base.Id = "c";
    base.DisplayName = "Erika Mustermann";
    base.Surname = "Mustermann";
    base.Company = "Alt AG";
    base.HomeAddress = "Hauptstr. 1\nBerlin";
    TContact local = base;
    local.Surname = "Musterfrau";
    local.Company = "Lokal AG";
    local.IsPrivate = true;
    TContact server = base;
    server.Surname = "Meier";
    server.Company = "Server AG";
    server.HomeAddress = "Nebenstr. 2\nBerlin";
    server.Birthday = Core::TDateTime::Encode(1980, 5, 17);
    const TChangeMerge<TContact> merge = MergeContactChanges(ContactBaseText(base), local, server);
    EXPECT_EQ(merge.Merged.Surname, "Meier");
    EXPECT_EQ(merge.Merged.Company, "Server AG");
    EXPECT_EQ(merge.Merged.HomeAddress, server.HomeAddress);
    EXPECT_EQ(merge.Merged.Birthday, server.Birthday);
    EXPECT_TRUE(merge.Merged.IsPrivate);
    EXPECT_FALSE(merge.KeepsLocalChanges);
    EXPECT_EQ(merge.NotTaken, "Firma „Lokal AG“");
}
