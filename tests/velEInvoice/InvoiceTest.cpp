/*
 * Tests the invoice model by itself, with no XML involved. The first tests pin what a new
 * TeiInvoice holds and what its Add methods hand back: pointers to objects the invoice owns, which
 * the tests then fill in. The party tests fix which content makes a party count as empty and how
 * Assign replaces one party by another. The last two copy whole trees of lines, one with several
 * owned lists and one nested very deeply, and check that a copy carries the content in objects of
 * its own.
 */
#include <string>

#include <gtest/gtest.h>

#include "velEInvoice/Invoice.h"

using namespace velEInvoice;

namespace {

TEST(InvoiceModel, NewInvoiceHasItsDefaults)
{
    TeiInvoice invoice;
    EXPECT_EQ(invoice.TypeCode, "380");
    EXPECT_EQ(invoice.CurrencyCode, "EUR");
    EXPECT_EQ(invoice.Kind(), ikInvoice);
    EXPECT_TRUE(invoice.Lines().empty());
    // The list holds pointers, so the parties inside the invoice are examined and not copies of
    // them.
    for (const TeiParty* party : {&invoice.Seller, &invoice.Buyer, &invoice.Payee, &invoice.TaxRepresentative,
             &invoice.ShipFrom, &invoice.Invoicer, &invoice.Invoicee})
        EXPECT_TRUE(party->IsEmpty());
    EXPECT_TRUE(invoice.DeliverToAddress.IsEmpty());
    EXPECT_TRUE(invoice.Payment.IsEmpty());
    EXPECT_TRUE(invoice.IssueDate.IsNone());
    // Empty is a state of its own and differs from 0: a new invoice says that no total is given,
    // not that the total is zero.
    EXPECT_TRUE(invoice.LineTotal.IsEmpty());
    EXPECT_TRUE(invoice.PayableAmount.IsEmpty());
}

TEST(InvoiceModel, KindByExactTypeCode)
{
    // The code is compared as a whole string. A blank before or after 381, or a leading zero, is
    // enough to miss the credit note codes, and such a code counts as an ordinary invoice, as the
    // empty one does.
    struct TCase {
        const char* TypeCode;
        TeiInvoiceKind Kind;
    } cases[] = {
        {"381", ikCreditNote}, {"396", ikCreditNote}, {"81", ikCreditNote}, {"83", ikCreditNote},
        {"532", ikCreditNote}, {"261", ikCreditNote}, {"380", ikInvoice},    {"384", ikInvoice},
        {" 381", ikInvoice},   {"381 ", ikInvoice},   {"", ikInvoice},       {"0381", ikInvoice},
    };
    for (const auto& c : cases) {
        TeiInvoice invoice;
        invoice.TypeCode = c.TypeCode;
        // The quotes in the message make a blank at either end of the code visible when a case
        // fails.
        EXPECT_EQ(invoice.Kind(), c.Kind) << "'" << c.TypeCode << "'";
    }
}

TEST(InvoiceModel, AddLineNumbersByCountNotByIds)
{
    TeiInvoice invoice;
    invoice.AddLine()->Id = "A7";
    invoice.AddLine()->Id = "3";
    // Two lines exist, so the new one gets 2 + 1 = 3 although the second line was renamed to 3
    // just before. Ids can therefore repeat; whoever sets them by hand has to keep them distinct.
    TeiInvoiceLine* third = invoice.AddLine();
    EXPECT_EQ(third->Id, "3");
    EXPECT_EQ(invoice.Lines().size(), 3u);
    // The returned pointer is the object held in the list, so changes made through it are changes
    // to the invoice. It must not be freed by the caller.
    EXPECT_EQ(invoice.Lines().back().get(), third);
    EXPECT_EQ(TeiInvoice().AddLine()->Id, "1");

    TeiAllowanceCharge* charge = invoice.AddAllowanceCharge(true);
    EXPECT_TRUE(charge->IsCharge);
    EXPECT_TRUE(charge->Amount.IsEmpty());
    EXPECT_FALSE(invoice.AddAllowanceCharge(false)->IsCharge);
    // A note may have a subject code without text or text without a subject code; both are kept as
    // given.
    invoice.AddNote("", "AAI");
    invoice.AddNote("Text", "");
    ASSERT_EQ(invoice.Notes.size(), 2u);
    EXPECT_EQ(invoice.Notes[0].SubjectCode, "AAI");
    EXPECT_EQ(invoice.Notes[0].Text, "");
    EXPECT_EQ(invoice.Notes[1].Text, "Text");
    EXPECT_TRUE(invoice.AddVat()->Rate.IsEmpty());
    EXPECT_TRUE(invoice.AddDocument()->Content.empty());
}

TEST(InvoiceModel, PartyEmptinessAndIdentifiers)
{
    TeiParty party;
    // With no identifiers the result is an empty TeiId, so callers need not test the list first.
    TeiId first = party.FirstIdentifier();
    EXPECT_EQ(first.Value, "");
    EXPECT_EQ(first.Scheme, "");
    EXPECT_EQ(first.SchemeVersion, "");

    TeiParty withMail;
    // One filled field in a nested part is enough to make the whole party non-empty.
    withMail.Contact.Email = "a@example.org";
    EXPECT_FALSE(withMail.Contact.IsEmpty());
    EXPECT_FALSE(withMail.IsEmpty());

    TeiParty withSchemeOnly;
    // Emptiness goes by the value, not the scheme: EM and 0088 without a value identify nobody, so
    // the party still counts as empty.
    withSchemeOnly.ElectronicAddress.Scheme = "EM";
    withSchemeOnly.LegalRegistration = TeiId::Create("", "0088");
    EXPECT_TRUE(withSchemeOnly.ElectronicAddress.IsEmpty());
    EXPECT_TRUE(withSchemeOnly.IsEmpty());

    TeiParty withCity;
    withCity.Address.City = "Bonn";
    EXPECT_FALSE(withCity.IsEmpty());
    TeiParty withIdentifier;
    withIdentifier.Identifiers.push_back(TeiId::Create("4000001123452", "0088"));
    EXPECT_FALSE(withIdentifier.IsEmpty());
    EXPECT_EQ(withIdentifier.FirstIdentifier(), TeiId::Create("4000001123452", "0088"));
}

TEST(InvoiceModel, PartyAssignReplacesIdentifiers)
{
    TeiParty source;
    source.Name = "Lieferant GmbH";
    source.Identifiers = {TeiId::Create("1", "0088"), TeiId::Create("2", "0060")};
    source.Address.City = "Köln";
    source.Contact.Phone = "+49 221 0";
    source.VatId = "DE123456789";

    TeiParty target;
    // Three old identifiers meet two new ones. Overwriting by position would leave c behind and
    // appending would give five entries, so a size of 2 proves a real replacement.
    target.Identifiers = {TeiId::Create("a", ""), TeiId::Create("b", ""), TeiId::Create("c", "")};
    target.Address.Line1 = "Alte Straße 1";
    const TeiAddress* address = &target.Address;
    target.Assign(source);
    ASSERT_EQ(target.Identifiers.size(), 2u);
    EXPECT_EQ(target.Identifiers[0], TeiId::Create("1", "0088"));
    EXPECT_EQ(target.Identifiers[1], TeiId::Create("2", "0060"));
    EXPECT_EQ(target.Name, "Lieferant GmbH");
    EXPECT_EQ(target.VatId, "DE123456789");
    EXPECT_EQ(&target.Address, address); // the object stays, its content is the source's
    EXPECT_EQ(target.Address.City, "Köln");
    // Line1 is empty in the source and the old street is gone: Assign replaces field by field and
    // does not merge.
    EXPECT_EQ(target.Address.Line1, "");
    EXPECT_EQ(target.Contact.Phone, "+49 221 0");
}

// An invoice with nested sub-lines, allowances, references and attachments, copied: the
// copy is deep (changing it leaves the original alone), and both are freed once (the
// sanitizer build reports any leak or double free).
TEST(InvoiceModel, DeepCopyOfEverythingOwned)
{
    TeiInvoice invoice;
    invoice.Id = "R-1";
    // The raw pointer is used until the end of the test. It stays valid because the invoice owns
    // its lines through pointers and this line is not removed.
    TeiInvoiceLine* line = invoice.AddLine();
    line->ItemName = "Gruppe";
    line->AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    line->AllowanceCharges.back()->Amount = TeiDecimal::Parse("1.5");
    for (int i = 0; i < 3; ++i) {
        line->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
        TeiInvoiceLine* sub = line->SubLines.back().get();
        sub->Id = "1." + std::to_string(i + 1);
        sub->AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
        sub->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
        sub->SubLines.back()->Id = sub->Id + ".1";
    }
    invoice.AddAllowanceCharge(false)->Reason = "Rabatt";
    invoice.AddVat()->Category = "S";
    TeiDocumentReference* document = invoice.AddDocument();
    // The length is given because the content holds a zero byte: built from the pointer alone, the
    // string would end after the 8 characters of %PDF-1.7 and lose the last two bytes.
    document->Content = std::string("%PDF-1.7\0\x01", 10);
    document->FileName = "anlage.pdf";
    invoice.Extensions["x"] = "y";

    {
        // The copy lives only in this block. The original is examined after the copy has been
        // destroyed, so any object shared by both would already be freed by then.
        TeiInvoice copy = invoice;
        ASSERT_EQ(copy.Lines().size(), 1u);
        const TeiInvoiceLine& copied = *copy.Lines()[0];
        EXPECT_NE(&copied, line);
        EXPECT_EQ(copied.ItemName, "Gruppe");
        ASSERT_EQ(copied.SubLines.size(), 3u);
        EXPECT_EQ(copied.SubLines[2]->Id, "1.3");
        ASSERT_EQ(copied.SubLines[2]->SubLines.size(), 1u);
        EXPECT_EQ(copied.SubLines[2]->SubLines[0]->Id, "1.3.1");
        EXPECT_NE(copied.SubLines[0].get(), line->SubLines[0].get());
        EXPECT_EQ(copied.AllowanceCharges[0]->Amount, TeiDecimal::Parse("1.5"));
        EXPECT_NE(copied.AllowanceCharges[0].get(), line->AllowanceCharges[0].get());
        ASSERT_EQ(copy.AdditionalDocuments.size(), 1u);
        EXPECT_EQ(copy.AdditionalDocuments[0]->Content, document->Content);
        copy.AllowanceCharges[0]->Reason = "geändert";
        copy.Lines()[0]->SubLines[1]->Id = "geändert";
    }
    EXPECT_EQ(invoice.AllowanceCharges[0]->Reason, "Rabatt");
    EXPECT_EQ(line->SubLines[1]->Id, "1.2");

    TeiInvoice assigned;
    // The target already owns a line, so the assignment has to drop it. The three sub-lines found
    // at index 0 show that the source's line took its place.
    assigned.AddLine();
    assigned = invoice;
    EXPECT_EQ(assigned.Lines()[0]->SubLines.size(), 3u);
    // A line assigned from one of its own sub-lines.
    TeiInvoiceLine& group = *assigned.Lines()[0];
    // The source is part of the tree being replaced. Its content has to be secured before the old
    // sub-lines are freed, or the assignment would read freed memory; the child 1.1.1 shows that
    // it was.
    group = *group.SubLines[0];
    EXPECT_EQ(group.Id, "1.1");
    ASSERT_EQ(group.SubLines.size(), 1u);
    EXPECT_EQ(group.SubLines[0]->Id, "1.1.1");
}

// A chain of 100,000 lines, each the sub-line of the one before, is copied and freed
// without a call per level.
TEST(InvoiceModel, DeeplyNestedSubLinesCopyAndFree)
{
    TeiInvoice invoice;
    // The pointer moves to the new innermost line in each round, so every round adds one level and
    // the ids run from 0 to 99999.
    TeiInvoiceLine* line = invoice.AddLine();
    for (int i = 0; i < 100000; ++i) {
        line->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
        line = line->SubLines.back().get();
        line->Id = std::to_string(i);
    }
    TeiInvoice copy = invoice;
    // The walk starts at the top line, which is not counted itself, so the depth equals the number
    // of sub-lines added.
    const TeiInvoiceLine* walk = copy.Lines()[0].get();
    int depth = 0;
    while (!walk->SubLines.empty()) {
        walk = walk->SubLines[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, 100000);
    EXPECT_EQ(walk->Id, "99999");
}

}
