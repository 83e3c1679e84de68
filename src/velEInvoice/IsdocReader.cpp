/*
 * Turns the XML tree of an ISDOC document into a new TeiInvoice owned by the caller. EiReadIsdoc
 * first checks the root with EiIsIsdoc, then fills header, parties, references, lines, VAT rows
 * and totals, looking up elements through a TIsdoc bound to the root's namespace. Invoice lines go
 * two ways by their note: tagged ones become document-level allowances or charges, the others real
 * lines. The sums near the end rest on that split, so they must run after the line loop. The type
 * and payment code mappers fall back to a default for values they do not list.
 */
#include "velEInvoice/IsdocReader.h"
#include "velEInvoice/UnqualifiedElements.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// Every lookup follows the namespace of the root, so one reader serves all versions.
class TIsdoc {
public:
    explicit TIsdoc(std::string_view ANs)
        : FNs(ANs)
    {
    }

    const TeiXmlNode* Child(const TeiXmlNode* ANode, std::string_view ALocalName) const { return Find(ANode, FNs, ALocalName); }
    std::vector<TeiXmlNode*> Children(const TeiXmlNode* ANode, std::string_view ALocalName) const
    {
        return FindAll(ANode, FNs, ALocalName);
    }
    std::string Text(const TeiXmlNode* ANode, std::string_view ALocalName) const { return ChildText(ANode, FNs, ALocalName); }
    TeiDecimal Decimal(const TeiXmlNode* ANode, std::string_view ALocalName) const
    {
        return EiParseDecimal(Text(ANode, ALocalName));
    }
    TeiDate Date(const TeiXmlNode* ANode, std::string_view ALocalName) const { return EiParseDate(Text(ANode, ALocalName)); }
    std::string_view Ns() const { return FNs; }

private:
    // A view, not a copy: the text behind it must outlive this object. EiReadIsdoc meets this by
    // holding the namespace in a local string declared before its reader.
    std::string_view FNs;
};

// Joins name and number with one blank and trims the result, so an address with only the
// StreetName "Hlavni" gives "Hlavni" and no blank at the end.
std::string Street(const TIsdoc& AX, const TeiXmlNode* AAddress)
{
    return Trimmed(AX.Text(AAddress, "StreetName") + " " + AX.Text(AAddress, "BuildingNumber"));
}

// Adds the tagged line to the document's allowances and charges and not to its lines, so the
// amount counts towards ChargeTotal or AllowanceTotal and stays out of LineTotal.
void ReadAllowanceCharge(const TIsdoc& AX, const TeiXmlNode* ALine, const std::string& ANote, TeiInvoice& AInvoice)
{
    TeiDecimal value = AX.Decimal(ALine, "LineExtensionAmount");
    // The sign picks the kind: -50 becomes an allowance of 50, and 50 a charge of 50. An amount
    // without value stays without value and does not go through Abs.
    TeiAllowanceCharge* item = AInvoice.AddAllowanceCharge(value.Sign() > 0);
    item->Amount = value.HasValue() ? value.Abs() : value;
    item->Reason = AX.Text(AX.Child(ALine, "Item"), "Description");
    // The prefix, one separator, then the code.
    const size_t codeStart = std::strlen(EiIsdocAllowanceChargeNote) + 1;
    // The tag has 27 characters, so codeStart is 28: the tag followed by ":95" has 30 and yields
    // "95". A bare tag is shorter than codeStart, and without this test substr would throw
    // std::out_of_range on it.
    if (ANote.size() > codeStart)
        item->ReasonCode = ANote.substr(codeStart);
    const TeiXmlNode* category = AX.Child(ALine, "ClassifiedTaxCategory");
    item->VatRate = AX.Decimal(category, "Percent");
    item->VatCategory = EiIsdocCategoryOf(category, AX.Ns());
}

// Takes the amounts as the document states them and computes none from quantity and price. ANote
// is the text the caller has already read to tell real lines from allowances.
void ReadLine(const TIsdoc& AX, const TeiXmlNode* AElement, const std::string& ANote, TeiInvoiceLine& ALine)
{
    ALine.Id = AX.Text(AElement, "ID");
    ALine.OrderLineReference = AX.Text(AX.Child(AElement, "OrderReference"), "LineID");
    // Only a missing InvoicedQuantity counts as 1. An element that is there is parsed as it
    // stands, and its unit may still come out empty.
    if (const TeiXmlNode* quantity = AX.Child(AElement, "InvoicedQuantity")) {
        ALine.Quantity = EiParseDecimal(quantity->Text());
        ALine.UnitCode = quantity->Attr("unitCode");
    } else {
        ALine.Quantity = TeiDecimal::FromInt(1);
    }
    // Catches both the missing element and the missing unitCode attribute. C62 is the UN/ECE code
    // for a plain "one".
    if (ALine.UnitCode.empty())
        ALine.UnitCode = "C62";
    ALine.NetAmount = AX.Decimal(AElement, "LineExtensionAmount");
    ALine.NetPrice = AX.Decimal(AElement, "UnitPrice");
    const TeiXmlNode* category = AX.Child(AElement, "ClassifiedTaxCategory");
    ALine.VatRate = AX.Decimal(category, "Percent");
    ALine.VatCategory = EiIsdocCategoryOf(category, AX.Ns());
    ALine.Note = ANote;
    if (const TeiXmlNode* item = AX.Child(AElement, "Item")) {
        std::string description = AX.Text(item, "Description");
        // The first line feed parts name from description: "Pump\nModel 3\nblue" gives the name
        // "Pump" and the description "Model 3\nblue". Without a line feed the whole text is the
        // name and ItemDescription is not touched.
        size_t feed = description.find('\n');
        if (feed != std::string::npos) {
            ALine.ItemName = description.substr(0, feed);
            ALine.ItemDescription = description.substr(feed + 1);
        } else {
            ALine.ItemName = std::move(description);
        }
        std::string catalogue = AX.Text(AX.Child(item, "CatalogueItemIdentification"), "ID");
        if (!catalogue.empty())
            ALine.StandardItemId = TeiId::Create(std::move(catalogue), "0160");
        ALine.SellerItemId = AX.Text(AX.Child(item, "SellersItemIdentification"), "ID");
        ALine.BuyerItemId = AX.Text(AX.Child(item, "BuyersItemIdentification"), "ID");
    }
}

// Sets the means code in every case, but the due date, account and remittance text only when
// Details holds a PaymentDueDate.
void ReadPayment(const TIsdoc& AX, const TeiXmlNode* APayment, TeiInvoice& AInvoice)
{
    AInvoice.Payment.MeansCode = EiIsdocMeansCodeOf(AX.Text(APayment, "PaymentMeansCode"));
    const TeiXmlNode* details = AX.Child(APayment, "Details");
    // Tests for the element and not for a valid date, so a PaymentDueDate that cannot be parsed
    // does not hold back the account data.
    if (!AX.Child(details, "PaymentDueDate"))
        return;
    AInvoice.DueDate = AX.Date(details, "PaymentDueDate");
    TeiCreditTransfer transfer;
    transfer.AccountId = AX.Text(details, "IBAN");
    // The IBAN wins; the account number in ID steps in only when there is none.
    if (transfer.AccountId.empty())
        transfer.AccountId = AX.Text(details, "ID");
    transfer.AccountName = AX.Text(details, "Name");
    transfer.ServiceProviderId = AX.Text(details, "BIC");
    AInvoice.Payment.CreditTransfers.push_back(std::move(transfer));
    AInvoice.Payment.RemittanceInfo = AX.Text(details, "VariableSymbol");
}

}

// Compares whole texts. Any other value, the empty text included, ends as 380, so the caller gets
// a type code in every case.
std::string EiIsdocTypeCodeOf(std::string_view ADocumentType)
{
    if (ADocumentType == "2")
        return "381";
    if (ADocumentType == "3")
        return "383";
    if (ADocumentType == "4" || ADocumentType == "5")
        return "386";
    return "380";
}

std::string EiIsdocMeansCodeOf(std::string_view AMeansCode)
{
    // Only 42 and 49 change their number. The codes that map to themselves are listed because they
    // would otherwise fall through to ZZZ, which is also the result for an empty code.
    static const std::pair<std::string_view, const char*> codes[] = {
        {"42", "58"}, {"10", "10"}, {"20", "20"}, {"31", "31"}, {"48", "48"}, {"49", "59"}, {"97", "97"}};
    for (const auto& [code, means] : codes)
        if (code == AMeansCode)
            return means;
    return "ZZZ";
}

// Lines, allowances and VAT rows all take their category from here, which keeps them in agreement.
// Percent 21 gives S; a missing Percent counts as zero, so VATApplicable then decides between E
// and Z.
std::string EiIsdocCategoryOf(const TeiXmlNode* ACategory, std::string_view ANs)
{
    TIsdoc x(ANs);
    if (x.Decimal(ACategory, "Percent").OrZero().Sign() > 0)
        return "S";
    return x.Text(ACategory, "VATApplicable") == "false" ? "E" : "Z";
}

void EiIsdocReadParty(const TeiXmlNode* ARole, std::string_view ANs, TeiParty& ATarget)
{
    TIsdoc x(ANs);
    const TeiXmlNode* party = x.Child(ARole, "Party");
    if (!party)
        return;
    std::string id = x.Text(x.Child(party, "PartyIdentification"), "ID");
    if (!id.empty())
        ATarget.LegalRegistration = TeiId::Create(std::move(id), "");
    ATarget.Name = x.Text(x.Child(party, "PartyName"), "Name");
    const TeiXmlNode* address = x.Child(party, "PostalAddress");
    ATarget.Address.Line1 = Street(x, address);
    ATarget.Address.City = x.Text(address, "CityName");
    ATarget.Address.PostCode = x.Text(address, "PostalZone");
    ATarget.Address.CountryCode = x.Text(x.Child(address, "Country"), "IdentificationCode");
    // Schemes other than VAT are passed over; with several VAT entries the last CompanyID stands.
    for (const TeiXmlNode* scheme : x.Children(party, "PartyTaxScheme"))
        if (x.Text(scheme, "TaxScheme") == "VAT")
            ATarget.VatId = x.Text(scheme, "CompanyID");
    if (const TeiXmlNode* contact = x.Child(party, "Contact")) {
        ATarget.Contact.Name = x.Text(contact, "Name");
        ATarget.Contact.Phone = x.Text(contact, "Telephone");
        ATarget.Contact.Email = x.Text(contact, "ElectronicMail");
    }
}

bool EiIsIsdoc(const TeiXmlDocument* ADocument)
{
    // Covers a null document as well as one without a root. EiReadIsdoc relies on this when it
    // uses Root() without a test of its own.
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    return root && root->LocalName() == "Invoice" && StartsWithIgnoringCase(root->NamespaceURI(), EiIsdocNamespaceBase);
}

std::unique_ptr<TeiInvoice> EiReadIsdoc(const TeiXmlDocument* ADocument)
{
    if (!EiIsIsdoc(ADocument))
        throw EeiXmlError("Keine ISDOC-Datei");
    const TeiXmlNode* root = ADocument->Root();
    const std::string ns = root->NamespaceURI();
    TIsdoc x(ns);
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;

    inv.Specification = "isdoc:" + root->Attr("version");
    inv.TypeCode = EiIsdocTypeCodeOf(x.Text(root, "DocumentType"));
    inv.Id = x.Text(root, "ID");
    inv.Extensions["CZ.UUID"] = x.Text(root, "UUID");
    inv.IssueDate = x.Date(root, "IssueDate");
    inv.TaxPointDate = x.Date(root, "TaxPointDate");
    // A tax point equal to the issue date is dropped, so a TaxPointDate with a value tells the
    // caller that the two differ.
    if (inv.TaxPointDate == inv.IssueDate)
        inv.TaxPointDate = TeiDate();
    std::string note = x.Text(root, "Note");
    // Makes one note per non-empty line. For "a\n\nb" start runs 0, 2, 3, 5: "a" is added, the
    // empty piece at 2 is skipped, "b" is added, and 5 is past the size of 4. An empty text takes
    // one pass and adds nothing.
    for (size_t start = 0; start <= note.size();) {
        size_t feed = note.find('\n', start);
        if (feed == std::string::npos)
            feed = note.size();
        if (feed > start)
            inv.AddNote(note.substr(start, feed - start), "");
        start = feed + 1;
    }
    inv.CurrencyCode = x.Text(root, "LocalCurrencyCode");
    std::string foreign = x.Text(root, "ForeignCurrencyCode");
    if (!foreign.empty())
        inv.CurrencyCode = std::move(foreign);
    EiIsdocReadParty(x.Child(root, "AccountingSupplierParty"), ns, inv.Seller);
    EiIsdocReadParty(x.Child(root, "AccountingCustomerParty"), ns, inv.Buyer);

    if (const TeiXmlNode* order = x.Child(x.Child(root, "OrderReferences"), "OrderReference")) {
        inv.PurchaseOrderReference = x.Text(order, "ExternalOrderID");
        std::string sales = x.Text(order, "SalesOrderID");
        // Copied and not moved, because the next step may still need the text: without an
        // ExternalOrderID, the sales order "S1" goes to both references. When both IDs are equal,
        // only PurchaseOrderReference is set.
        if (sales != inv.PurchaseOrderReference)
            inv.SalesOrderReference = sales;
        if (inv.PurchaseOrderReference.empty())
            inv.PurchaseOrderReference = std::move(sales);
    }
    inv.DespatchAdviceReference = x.Text(x.Child(x.Child(root, "DeliveryNoteReferences"), "DeliveryNoteReference"), "ID");
    for (const TeiXmlNode* original : x.Children(x.Child(root, "OriginalDocumentReferences"), "OriginalDocumentReference"))
        inv.PrecedingInvoices.push_back({x.Text(original, "ID"), x.Date(original, "IssueDate")});
    inv.ContractReference = x.Text(x.Child(x.Child(root, "ContractReferences"), "ContractReference"), "ID");

    // Read here and not by EiIsdocReadParty, since the target is a name and an address on the
    // invoice itself and not a TeiParty.
    if (const TeiXmlNode* delivery = x.Child(x.Child(root, "Delivery"), "Party")) {
        inv.DeliverToName = x.Text(x.Child(delivery, "PartyName"), "Name");
        const TeiXmlNode* address = x.Child(delivery, "PostalAddress");
        inv.DeliverToAddress.Line1 = Street(x, address);
        inv.DeliverToAddress.City = x.Text(address, "CityName");
        inv.DeliverToAddress.PostCode = x.Text(address, "PostalZone");
        inv.DeliverToAddress.CountryCode = x.Text(x.Child(address, "Country"), "IdentificationCode");
    }

    for (const TeiXmlNode* element : x.Children(x.Child(root, "InvoiceLines"), "InvoiceLine")) {
        std::string lineNote = x.Text(element, "Note");
        // Decided before a TeiInvoiceLine exists, so a tagged element leaves no line behind. The
        // note is handed on because it may also carry the reason code.
        if (lineNote.starts_with(EiIsdocAllowanceChargeNote)) {
            ReadAllowanceCharge(x, element, lineNote, inv);
            continue;
        }
        auto line = std::make_unique<TeiInvoiceLine>();
        ReadLine(x, element, lineNote, *line);
        inv.AppendLine(std::move(line));
    }

    const TeiXmlNode* taxTotal = x.Child(root, "TaxTotal");
    for (const TeiXmlNode* subtotal : x.Children(taxTotal, "TaxSubTotal")) {
        TeiVatBreakdown* vat = inv.AddVat();
        vat->TaxableAmount = x.Decimal(subtotal, "TaxableAmount");
        vat->TaxAmount = x.Decimal(subtotal, "TaxAmount");
        const TeiXmlNode* category = x.Child(subtotal, "TaxCategory");
        vat->Rate = x.Decimal(category, "Percent");
        vat->Category = EiIsdocCategoryOf(category, ns);
        if (vat->Category != "S")
            vat->ExemptionReason = "ISDOC: ohne Steuer";
    }
    inv.TaxTotal = x.Decimal(taxTotal, "TaxAmount");

    // The totals in this block are taken as stated and not checked against the lines or VAT rows.
    const TeiXmlNode* totals = x.Child(root, "LegalMonetaryTotal");
    inv.TaxExclusiveAmount = x.Decimal(totals, "TaxExclusiveAmount");
    inv.TaxInclusiveAmount = x.Decimal(totals, "TaxInclusiveAmount");
    inv.RoundingAmount = x.Decimal(totals, "PayableRoundingAmount");
    inv.PrepaidAmount = x.Decimal(totals, "PaidDepositsAmount");
    // A stated deposit of 0 becomes no value, so it reads the same as a document without
    // PaidDepositsAmount.
    if (inv.PrepaidAmount.IsZero())
        inv.PrepaidAmount = TeiDecimal::Empty();
    inv.PayableAmount = x.Decimal(totals, "PayableAmount");

    // Starts from zero so that an invoice without lines gets a LineTotal of 0. Lines of 100 and 50
    // give 150; a tagged element of -10 is not among them and goes to AllowanceTotal below.
    inv.LineTotal = TeiDecimal::Zero();
    for (const auto& line : inv.Lines())
        inv.LineTotal = inv.LineTotal + line->NetAmount;
    // The reference picks the total to add to, so a kind that does not occur leaves its total as
    // it was.
    for (const auto& item : inv.AllowanceCharges) {
        TeiDecimal& total = item->IsCharge ? inv.ChargeTotal : inv.AllowanceTotal;
        total = total + item->Amount;
    }

    if (const TeiXmlNode* payment = x.Child(x.Child(root, "PaymentMeans"), "Payment"))
        ReadPayment(x, payment, inv);
    return invoice;
}

}
