/*
 * Checks the signature and writing template repositories against one SQLite test store, reading
 * results back through the repositories or by counting table rows. The central rule is that saving
 * a new default takes the flag from the old one within the same account and purpose or kind, and
 * that a failed write leaves the earlier rows as they were. ReplaceTemplates differs from
 * SaveTemplate: it swaps an account's whole set and keeps the default flags it is given.
 */
#include "Infrastructure/Pim/WritingRepositories.h"

#include "PimTestStore.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

class WritingRepositories : public ::testing::Test {
protected:
    // Saves at once and returns the value as it was passed in. A later save may clear flags in the
    // stored row, so the returned copy can differ from it.
    TMailSignature Signature(const std::string& AAccountId, const std::string& AName, bool ANew, bool AReply)
    {
        TMailSignature signature;
        signature.Id = Core::NewEntityId();
        signature.AccountId = AAccountId;
        signature.Name = AName;
        signature.BodyText = "-- \n" + AName;
        signature.IsDefaultNew = ANew;
        signature.IsDefaultReply = AReply;
        Signatures.SaveSignature(signature);
        return signature;
    }

    // Only builds the item, so a test can alter it or expect its save to throw.
    TWritingTemplate Template(const std::string& AName, TWritingTemplateKind AKind, bool ADefault, int ASortOrder = 0)
    {
        TWritingTemplate item;
        item.Id = Core::NewEntityId();
        item.AccountId = Account;
        item.Kind = AKind;
        item.Name = AName;
        item.IsDefault = ADefault;
        item.SortOrder = ASortOrder;
        return item;
    }

    // Keeps the repository's order and marks a default with a star, so one comparison covers
    // order, trimmed names and flags.
    std::vector<std::string> TemplateNames(TWritingTemplateKind AKind)
    {
        std::vector<std::string> names;
        for (const TWritingTemplate& item : Templates.GetTemplates(Account, AKind))
            names.push_back(item.Name + (item.IsDefault ? "*" : ""));
        return names;
    }

    // Must stay the first member: the repositories and account ids below are initialised from it
    // in declaration order.
    PimTesting::TPimTestStore Store;
    TSqliteSignatureRepository Signatures { Store.ConnectionPtr() };
    TSqliteWritingTemplateRepository Templates { Store.ConnectionPtr() };
    const std::string Account = Store.AddAccount("imap");
    const std::string Other = Store.AddAccount("imap");
};

}

TEST_F(WritingRepositories, OneDefaultSignaturePerAccountAndPurpose)
{
    const TMailSignature both = Signature(Account, "beide", true, true);
    Signature(Other, "fremd", true, true);
    Signature(Account, "Zitat", false, false);
    EXPECT_EQ(Store.Rows("signatures", "is_default_new=1 AND is_default_reply=1"), 2);

    // Takes over only the default for new mail, so "beide" keeps its reply flag and the other
    // account keeps both.
    const TMailSignature fresh = Signature(Account, "neu", true, false);
    const auto listed = Signatures.GetSignatures(Account);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], fresh);
    EXPECT_EQ(listed[1].Name, "beide");
    EXPECT_FALSE(listed[1].IsDefaultNew);
    EXPECT_TRUE(listed[1].IsDefaultReply);
    EXPECT_EQ(listed[2].Name, "Zitat");
    EXPECT_EQ(Store.Rows("signatures", "account_id='" + Other + "' AND is_default_new=1"), 1);

    // Deleting the default promotes no other signature, hence the count of 0 below. Deleting an
    // unknown id must pass without an exception.
    Signatures.DeleteSignature(fresh.Id);
    Signatures.DeleteSignature(Core::NewEntityId());
    EXPECT_EQ(Store.Rows("signatures", "account_id='" + Account + "' AND is_default_new=1"), 0);
    TMailSignature bad = both;
    bad.AccountId = "";
    EXPECT_THROW(Signatures.SaveSignature(bad), Core::EArgumentException);
}

TEST_F(WritingRepositories, AFailedSaveKeepsThePreviousDefault)
{
    const TMailSignature previous = Signature(Account, "alt", true, true);
    // RAISE(ABORT) undoes only the failing statement. If the save cleared the old default in an
    // earlier statement, that change has to be rolled back with it.
    Store.Exec("CREATE TRIGGER refuse BEFORE INSERT ON signatures BEGIN SELECT RAISE(ABORT,'refused'); END");
    TMailSignature next = previous;
    next.Id = Core::NewEntityId();
    EXPECT_THROW(Signatures.SaveSignature(next), Core::Exception);
    EXPECT_EQ(Signatures.GetSignatures(Account).at(0), previous);

    // The WHEN clause lets "alt" in, so a default exists before "neu" is refused.
    Store.Exec("CREATE TRIGGER refuse_template BEFORE INSERT ON writing_templates WHEN NEW.name='neu' BEGIN "
               "SELECT RAISE(ABORT,'refused'); END");
    Templates.SaveTemplate(Template("alt", wtkQuickPart, true));
    EXPECT_THROW(Templates.SaveTemplate(Template("neu", wtkQuickPart, true)), Core::Exception);
    EXPECT_EQ(TemplateNames(wtkQuickPart), (std::vector<std::string> { "alt*" }));
}

TEST_F(WritingRepositories, TemplatesPerKindWithTheirDefaults)
{
    Templates.SaveTemplate(Template("  Gruß  ", wtkQuickPart, true));
    Templates.SaveTemplate(Template("b", wtkQuickPart, false, 2));
    // Shares sort order 2 with "b" but was saved after it; the name breaks the tie, giving "A",
    // "b".
    Templates.SaveTemplate(Template("A", wtkQuickPart, false, 2));
    Templates.SaveTemplate(Template("erst", wtkQuickPart, false, 1));
    Templates.SaveTemplate(Template("Papier", wtkStationery, true));
    // Takes the default from "Papier" but leaves the quick part default "Gruß" alone, as defaults
    // are kept per kind.
    Templates.SaveTemplate(Template("Blumen", wtkStationery, true));
    EXPECT_EQ(TemplateNames(wtkQuickPart), (std::vector<std::string> { "Gruß*", "erst", "A", "b" }));
    EXPECT_EQ(TemplateNames(wtkStationery), (std::vector<std::string> { "Blumen*", "Papier" }));

    // A name of blanks is trimmed to nothing and refused like an empty one.
    for (const char* name : { "", "   " }) {
        try {
            Templates.SaveTemplate(Template(name, wtkQuickPart, false));
            ADD_FAILURE();
        } catch (const Core::EArgumentException& error) {
            EXPECT_EQ(error.Message(), "Writing template name is required.");
        }
    }
    TWritingTemplate badAccount = Template("x", wtkQuickPart, false);
    badAccount.AccountId = "x";
    EXPECT_THROW(Templates.SaveTemplate(badAccount), Core::EArgumentException);
}

TEST_F(WritingRepositories, ReplacesAnAccountsTemplatesAtOnce)
{
    Templates.SaveTemplate(Template("alt", wtkQuickPart, false));
    Templates.SaveTemplate(Template("alt-papier", wtkStationery, false));

    TWritingTemplate first = Template(" eins ", wtkQuickPart, true);
    TWritingTemplate second = Template("zwei", wtkQuickPart, true);
    TWritingTemplate foreign = Template("fremd", wtkQuickPart, false);
    foreign.AccountId = Other;
    try {
        // The valid item comes first, so a replacement that wrote before checking the whole list
        // would show up in the old names read below.
        Templates.ReplaceTemplates(Account, { first, foreign });
        ADD_FAILURE();
    } catch (const Core::EArgumentException& error) {
        EXPECT_EQ(error.Message(), "Roaming writing template is incomplete.");
    }
    EXPECT_EQ(TemplateNames(wtkQuickPart), (std::vector<std::string> { "alt" }));
    EXPECT_EQ(TemplateNames(wtkStationery), (std::vector<std::string> { "alt-papier" }));

    // The flags are written as received.
    Templates.ReplaceTemplates(Account, { first, second });
    EXPECT_EQ(TemplateNames(wtkQuickPart), (std::vector<std::string> { "eins*", "zwei*" }));
    // The new list holds no stationery, yet the old stationery is gone: the replacement covers all
    // kinds, not just those in the list.
    EXPECT_TRUE(Templates.GetTemplates(Account, wtkStationery).empty());

    Templates.ReplaceTemplates(Account, {});
    EXPECT_EQ(Store.Rows("writing_templates"), 0);
    // The account id is checked even when there is nothing to write.
    EXPECT_THROW(Templates.ReplaceTemplates("x", {}), Core::EArgumentException);
}
