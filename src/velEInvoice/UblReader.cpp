/*
 * Fills one TeiInvoice from a UBL Invoice or CreditNote tree. EiReadUbl checks the root, then
 * copies header, references, parties, delivery, payment, charges, tax, totals and lines, handing
 * each larger block to a function that writes into the part of the model it is given. Elements are
 * looked up by local name in one of two namespaces, through Cac for structures and Cbc for values.
 * The order in EiReadUbl matters in places: the due date, the currency codes, the project
 * reference and the creditor identifier are read or replaced by later steps. Amounts are taken as
 * the document states them and are not recalculated or compared.
 */
#include "velEInvoice/UblReader.h"

#include <utility>
#include <vector>

#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// Callers nest these lookups without testing the inner result, as in Cac(Cac(root,
// "AccountingSupplierParty"), "Party"), so Find and ChildText have to cope with a null node.
const TeiXmlNode* Cac(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return Find(ANode, EiUblCac, ALocalName);
}

const TeiXmlNode* Cbc(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return Find(ANode, EiUblCbc, ALocalName);
}

std::string CbcText(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return ChildText(ANode, EiUblCbc, ALocalName);
}

TeiDecimal CbcDecimal(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiParseDecimal(CbcText(ANode, ALocalName));
}

TeiDate CbcDate(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiParseDate(CbcText(ANode, ALocalName));
}

void ReadAdditionalDocument(const TeiXmlNode* AReference, TeiInvoice& AInvoice, bool ACreditNote)
{
    // The type code decides where the reference goes. "130" fills InvoicedObject and "50" in a
    // credit note fills ProjectReference, neither adding a document; in an invoice "50" is an
    // ordinary supporting document. If a special code occurs twice, the later reference replaces
    // the earlier one.
    std::string typeCode = CbcText(AReference, "DocumentTypeCode");
    if (typeCode == "130") {
        AInvoice.InvoicedObject = EiUblReadId(Cbc(AReference, "ID"));
        return;
    }
    if (typeCode == "50" && ACreditNote) {
        AInvoice.ProjectReference = CbcText(AReference, "ID");
        return;
    }
    TeiDocumentReference* document = AInvoice.AddDocument();
    document->Id = CbcText(AReference, "ID");
    document->TypeCode = typeCode;
    document->Description = CbcText(AReference, "DocumentDescription");
    const TeiXmlNode* attachment = Cac(AReference, "Attachment");
    if (const TeiXmlNode* embedded = Cbc(attachment, "EmbeddedDocumentBinaryObject")) {
        // The result is not tested: undecodable data leaves Content empty, while the MIME code and
        // file name are still taken over, so an entry with a name but no content is possible.
        EiDecodeBase64Strict(embedded->Text(), document->Content);
        document->MimeCode = embedded->Attr("mimeCode");
        document->FileName = embedded->Attr("filename");
    }
    if (attachment)
        document->ExternalUri = CbcText(Cac(attachment, "ExternalReference"), "URI");
}

void ReadPayee(const TeiXmlNode* APayee, TeiInvoice& AInvoice)
{
    TeiParty& payee = AInvoice.Payee;
    for (const TeiXmlNode* identification : FindAll(APayee, EiUblCac, "PartyIdentification")) {
        const TeiXmlNode* id = Cbc(identification, "ID");
        // The scheme is tested on the element itself because a "SEPA" identifier is a payment
        // detail, the creditor identifier of the direct debit, and not one of the payee's own. As
        // EiReadUbl reads the payee after the seller, a creditor identifier given here replaces
        // the seller's.
        if (EiEqualsIgnoringCase(Attr(id, "schemeID"), "SEPA"))
            AInvoice.Payment.CreditorId = id->Text();
        else
            payee.Identifiers.push_back(EiUblReadId(id));
    }
    // The payee's name comes from PartyName. For seller and buyer EiUblReadParty puts that element
    // into TradingName and takes Name from the legal entity.
    payee.Name = CbcText(Cac(APayee, "PartyName"), "Name");
    payee.LegalRegistration = EiUblReadId(Cbc(Cac(APayee, "PartyLegalEntity"), "CompanyID"));
}

// Runs once for each PaymentMeans element on the same TeiPayment. Credit transfers add up, one per
// account, whereas means code, card and mandate are single fields, so a later element that has
// them replaces the earlier values.
void ReadPaymentMeans(const TeiXmlNode* AMeans, TeiInvoice& AInvoice)
{
    TeiPayment& payment = AInvoice.Payment;
    if (const TeiXmlNode* code = Cbc(AMeans, "PaymentMeansCode")) {
        payment.MeansCode = code->Text();
        payment.MeansText = code->Attr("name");
    }
    // The due date of the document header has priority, which is why EiReadUbl reads it first.
    // Without one, the first payment means with a valid date supplies it, and later ones no longer
    // change it.
    if (AInvoice.DueDate.IsNone())
        AInvoice.DueDate = CbcDate(AMeans, "PaymentDueDate");
    std::string paymentId = CbcText(AMeans, "PaymentID");
    // A payment means without PaymentID must not wipe the remittance text an earlier one supplied.
    if (!paymentId.empty())
        payment.RemittanceInfo = std::move(paymentId);
    if (const TeiXmlNode* card = Cac(AMeans, "CardAccount")) {
        payment.CardPan = CbcText(card, "PrimaryAccountNumberID");
        payment.CardHolder = CbcText(card, "HolderName");
    }
    if (const TeiXmlNode* account = Cac(AMeans, "PayeeFinancialAccount")) {
        TeiCreditTransfer transfer;
        transfer.AccountId = CbcText(account, "ID");
        transfer.AccountName = CbcText(account, "Name");
        transfer.ServiceProviderId = CbcText(Cac(account, "FinancialInstitutionBranch"), "ID");
        payment.CreditTransfers.push_back(std::move(transfer));
    }
    if (const TeiXmlNode* mandate = Cac(AMeans, "PaymentMandate")) {
        payment.MandateId = CbcText(mandate, "ID");
        payment.DebitedAccount = CbcText(Cac(mandate, "PayerFinancialAccount"), "ID");
    }
}

void ReadTaxTotal(const TeiXmlNode* ATotal, TeiInvoice& AInvoice)
{
    const TeiXmlNode* amount = Cbc(ATotal, "TaxAmount");
    if (!amount)
        return;
    std::string currency = amount->Attr("currencyID");
    // A total counts as the one in tax currency if it has no subtotals and its currency is the tax
    // currency but not the invoice currency. With an invoice in EUR and tax currency PLN, a bare
    // PLN total goes to TaxTotalInTaxCurrency and the EUR total below. Both currency codes must
    // already be in the invoice when this runs.
    if (!Cac(ATotal, "TaxSubtotal") && !AInvoice.TaxCurrencyCode.empty() && currency == AInvoice.TaxCurrencyCode
        && currency != AInvoice.CurrencyCode) {
        AInvoice.TaxTotalInTaxCurrency = EiParseDecimal(amount->Text());
        return;
    }
    // A later total that gets here replaces TaxTotal, while its subtotals are added to the
    // breakdowns already present.
    AInvoice.TaxTotal = EiParseDecimal(amount->Text());
    for (const TeiXmlNode* subtotal : FindAll(ATotal, EiUblCac, "TaxSubtotal")) {
        TeiVatBreakdown* vat = AInvoice.AddVat();
        vat->TaxableAmount = CbcDecimal(subtotal, "TaxableAmount");
        vat->TaxAmount = CbcDecimal(subtotal, "TaxAmount");
        if (const TeiXmlNode* category = Cac(subtotal, "TaxCategory")) {
            vat->Category = CbcText(category, "ID");
            vat->Rate = CbcDecimal(category, "Percent");
            vat->ExemptionCode = CbcText(category, "TaxExemptionReasonCode");
            vat->ExemptionReason = CbcText(category, "TaxExemptionReason");
        }
    }
}

// The fields of one line element, sub-lines aside.
void ReadLineFields(const TeiXmlNode* ALine, TeiInvoiceLine& ATarget)
{
    ATarget.Id = CbcText(ALine, "ID");
    ATarget.Note = CbcText(ALine, "Note");
    // Invoice and credit note lines differ in the name of the quantity element, so trying both
    // lets one function serve either kind.
    const TeiXmlNode* quantity = Cbc(ALine, "InvoicedQuantity");
    if (!quantity)
        quantity = Cbc(ALine, "CreditedQuantity");
    if (quantity) {
        ATarget.Quantity = EiParseDecimal(quantity->Text());
        ATarget.UnitCode = quantity->Attr("unitCode");
    }
    ATarget.NetAmount = CbcDecimal(ALine, "LineExtensionAmount");
    ATarget.AccountingReference = CbcText(ALine, "AccountingCost");
    if (const TeiXmlNode* period = Cac(ALine, "InvoicePeriod")) {
        ATarget.PeriodStart = CbcDate(period, "StartDate");
        ATarget.PeriodEnd = CbcDate(period, "EndDate");
    }
    ATarget.OrderLineReference = CbcText(Cac(ALine, "OrderLineReference"), "LineID");
    // A reference of type "130" always takes the field; another one fills it just while it is
    // empty. With "A" untyped and "B" of type "130" the result is "B" in either order.
    for (const TeiXmlNode* reference : FindAll(ALine, EiUblCac, "DocumentReference"))
        if (CbcText(reference, "DocumentTypeCode") == "130" || ATarget.ObjectId.Value.empty())
            ATarget.ObjectId = EiUblReadId(Cbc(reference, "ID"));
    for (const TeiXmlNode* element : FindAll(ALine, EiUblCac, "AllowanceCharge")) {
        auto charge = std::make_unique<TeiAllowanceCharge>();
        EiUblReadAllowanceCharge(element, *charge);
        ATarget.AllowanceCharges.push_back(std::move(charge));
    }
    if (const TeiXmlNode* item = Cac(ALine, "Item")) {
        ATarget.ItemDescription = CbcText(item, "Description");
        ATarget.ItemName = CbcText(item, "Name");
        ATarget.BuyerItemId = CbcText(Cac(item, "BuyersItemIdentification"), "ID");
        ATarget.SellerItemId = CbcText(Cac(item, "SellersItemIdentification"), "ID");
        ATarget.StandardItemId = EiUblReadId(Cbc(Cac(item, "StandardItemIdentification"), "ID"));
        ATarget.OriginCountry = CbcText(Cac(item, "OriginCountry"), "IdentificationCode");
        for (const TeiXmlNode* classification : FindAll(item, EiUblCac, "CommodityClassification"))
            if (const TeiXmlNode* code = Cbc(classification, "ItemClassificationCode"))
                ATarget.Classifications.push_back({code->Text(), code->Attr("listID"), code->Attr("listVersionID")});
        if (const TeiXmlNode* category = Cac(item, "ClassifiedTaxCategory")) {
            ATarget.VatCategory = CbcText(category, "ID");
            ATarget.VatRate = CbcDecimal(category, "Percent");
        }
        for (const TeiXmlNode* property : FindAll(item, EiUblCac, "AdditionalItemProperty"))
            ATarget.Attributes.push_back({CbcText(property, "Name"), CbcText(property, "Value")});
    }
    // The net price is PriceAmount as given, and the gross price is the base of the discount
    // inside Price: base 100, discount 10 and PriceAmount 90 are stored as three values without a
    // check that they agree. Without that discount element the gross price is not set.
    if (const TeiXmlNode* price = Cac(ALine, "Price")) {
        ATarget.NetPrice = CbcDecimal(price, "PriceAmount");
        if (const TeiXmlNode* base = Cbc(price, "BaseQuantity")) {
            ATarget.PriceBaseQuantity = EiParseDecimal(base->Text());
            ATarget.PriceBaseUnitCode = base->Attr("unitCode");
        }
        if (const TeiXmlNode* discount = Cac(price, "AllowanceCharge")) {
            ATarget.PriceDiscount = CbcDecimal(discount, "Amount");
            ATarget.GrossPrice = CbcDecimal(discount, "BaseAmount");
        }
    }
}

}

// Name and namespace must fit as a pair, so a CreditNote root in the Invoice namespace is refused.
// A null document or one without root gives false, which lets EiReadUbl use the root without a
// further test.
bool EiIsUbl(const TeiXmlDocument* ADocument)
{
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    if (!root)
        return false;
    return (root->LocalName() == "Invoice" && root->NamespaceURI() == EiUblInvoice)
        || (root->LocalName() == "CreditNote" && root->NamespaceURI() == EiUblCreditNote);
}

TeiId EiUblReadId(const TeiXmlNode* AElement, std::string_view AAttribute)
{
    // An absent element gives an empty identifier, so the result of Cbc can be passed in
    // unchecked.
    if (!AElement)
        return {};
    return TeiId::Create(AElement->Text(), AElement->Attr(AAttribute));
}

void EiUblReadAddress(const TeiXmlNode* AAddress, TeiAddress& ATarget)
{
    // Without an address element the target keeps what it had; it is not cleared.
    if (!AAddress)
        return;
    ATarget.Line1 = CbcText(AAddress, "StreetName");
    ATarget.Line2 = CbcText(AAddress, "AdditionalStreetName");
    ATarget.Line3 = CbcText(Cac(AAddress, "AddressLine"), "Line");
    ATarget.City = CbcText(AAddress, "CityName");
    ATarget.PostCode = CbcText(AAddress, "PostalZone");
    ATarget.Subdivision = CbcText(AAddress, "CountrySubentity");
    ATarget.CountryCode = CbcText(Cac(AAddress, "Country"), "IdentificationCode");
}

// AInvoice says whether the party may supply the creditor identifier. EiReadUbl passes the invoice
// for the seller and null for the buyer, so a "SEPA" identifier of the buyer stays among the
// buyer's identifiers and leaves the payment data alone. An absent party changes nothing.
void EiUblReadParty(const TeiXmlNode* AParty, TeiParty& ATarget, TeiInvoice* AInvoice)
{
    if (!AParty)
        return;
    ATarget.ElectronicAddress = EiUblReadId(Cbc(AParty, "EndpointID"));
    for (const TeiXmlNode* identification : FindAll(AParty, EiUblCac, "PartyIdentification")) {
        TeiId id = EiUblReadId(Cbc(identification, "ID"));
        if (AInvoice && EiEqualsIgnoringCase(id.Scheme, "SEPA"))
            AInvoice->Payment.CreditorId = id.Value;
        else if (!id.Value.empty())
            ATarget.Identifiers.push_back(std::move(id));
    }
    ATarget.TradingName = CbcText(Cac(AParty, "PartyName"), "Name");
    EiUblReadAddress(Cac(AParty, "PostalAddress"), ATarget.Address);
    for (const TeiXmlNode* scheme : FindAll(AParty, EiUblCac, "PartyTaxScheme")) {
        // The scheme name must be exactly "VAT". The number of a scheme with another name goes to
        // TaxRegistrationId, the last one winning; EiOioublMapParty later turns it into the VAT
        // identifier if there is none.
        if (CbcText(Cac(scheme, "TaxScheme"), "ID") == "VAT")
            ATarget.VatId = CbcText(scheme, "CompanyID");
        else
            ATarget.TaxRegistrationId = CbcText(scheme, "CompanyID");
    }
    if (const TeiXmlNode* entity = Cac(AParty, "PartyLegalEntity")) {
        ATarget.Name = CbcText(entity, "RegistrationName");
        ATarget.LegalRegistration = EiUblReadId(Cbc(entity, "CompanyID"));
        ATarget.LegalInfo = CbcText(entity, "CompanyLegalForm");
    }
    if (const TeiXmlNode* contact = Cac(AParty, "Contact")) {
        ATarget.Contact.Name = CbcText(contact, "Name");
        ATarget.Contact.Phone = CbcText(contact, "Telephone");
        ATarget.Contact.Email = CbcText(contact, "ElectronicMail");
    }
}

// Serves document and line level alike. IsCharge is set from the element whatever the target held
// before. The multiplier is stored as written, so a profile that gives factors instead of
// percentages has to convert afterwards, as EiReadOioubl does for the document level.
void EiUblReadAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& ATarget)
{
    ATarget.IsCharge = EiIsChargeIndicator(CbcText(AElement, "ChargeIndicator"));
    ATarget.ReasonCode = CbcText(AElement, "AllowanceChargeReasonCode");
    ATarget.Reason = CbcText(AElement, "AllowanceChargeReason");
    ATarget.Percentage = CbcDecimal(AElement, "MultiplierFactorNumeric");
    ATarget.Amount = CbcDecimal(AElement, "Amount");
    ATarget.BaseAmount = CbcDecimal(AElement, "BaseAmount");
    if (const TeiXmlNode* category = Cac(AElement, "TaxCategory")) {
        ATarget.VatCategory = CbcText(category, "ID");
        ATarget.VatRate = CbcDecimal(category, "Percent");
    }
}

// Each line element with the model line it fills waits on an explicit list, so a document
// built in code with sub-lines nested to any depth is read without recursion.
void EiUblReadLine(const TeiXmlNode* ALine, TeiInvoiceLine& ATarget)
{
    // The raw line pointers stay valid while the lists grow, because SubLines holds each line
    // through a unique_ptr and growing the vector moves the pointers, not the lines.
    std::vector<std::pair<const TeiXmlNode*, TeiInvoiceLine*>> pending{{ALine, &ATarget}};
    while (!pending.empty()) {
        // The pair is copied out before pop_back destroys the entry; a reference would dangle.
        auto [element, line] = pending.back();
        pending.pop_back();
        ReadLineFields(element, *line);
        std::vector<TeiXmlNode*> subs = FindAll(element, EiUblCac, "SubInvoiceLine");
        for (TeiXmlNode* credit : FindAll(element, EiUblCac, "SubCreditNoteLine"))
            subs.push_back(credit);
        for (const TeiXmlNode* sub : subs) {
            line->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
            pending.emplace_back(sub, line->SubLines.back().get());
        }
    }
}

std::unique_ptr<TeiInvoice> EiReadUbl(const TeiXmlDocument* ADocument)
{
    // Throws before an invoice is created. After this test the document and its root are known to
    // exist.
    if (!EiIsUbl(ADocument))
        throw EeiXmlError("Kein UBL-Rechnungsdokument (Invoice/CreditNote)");
    const TeiXmlNode* root = ADocument->Root();
    bool creditNote = root->LocalName() == "CreditNote";
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;

    inv.Specification = CbcText(root, "CustomizationID");
    inv.BusinessProcess = CbcText(root, "ProfileID");
    inv.Id = CbcText(root, "ID");
    inv.IssueDate = CbcDate(root, "IssueDate");
    inv.DueDate = CbcDate(root, "DueDate");
    inv.TypeCode = CbcText(root, creditNote ? "CreditNoteTypeCode" : "InvoiceTypeCode");
    for (const TeiXmlNode* note : FindAll(root, EiUblCbc, "Note")) {
        // The subject code sits inside the note text: "#AAI#Text" becomes a note "Text" with code
        // "AAI", and a note without such a prefix is kept whole with an empty code.
        std::string code, text;
        EiSplitNoteSubject(note->Text(), code, text);
        inv.AddNote(text, code);
    }
    inv.TaxPointDate = CbcDate(root, "TaxPointDate");
    inv.CurrencyCode = CbcText(root, "DocumentCurrencyCode");
    inv.TaxCurrencyCode = CbcText(root, "TaxCurrencyCode");
    inv.BuyerAccountingReference = CbcText(root, "AccountingCost");
    inv.BuyerReference = CbcText(root, "BuyerReference");
    if (const TeiXmlNode* period = Cac(root, "InvoicePeriod")) {
        inv.PeriodStart = CbcDate(period, "StartDate");
        inv.PeriodEnd = CbcDate(period, "EndDate");
        inv.VatPointDateCode = CbcText(period, "DescriptionCode");
    }
    if (const TeiXmlNode* order = Cac(root, "OrderReference")) {
        inv.PurchaseOrderReference = CbcText(order, "ID");
        // An order number "NA" is treated as no purchase order, and the sales order number beside
        // it is still read.
        if (inv.PurchaseOrderReference == "NA")
            inv.PurchaseOrderReference.clear();
        inv.SalesOrderReference = CbcText(order, "SalesOrderID");
    }
    for (const TeiXmlNode* billing : FindAll(root, EiUblCac, "BillingReference"))
        if (const TeiXmlNode* preceding = Cac(billing, "InvoiceDocumentReference"))
            inv.PrecedingInvoices.push_back({CbcText(preceding, "ID"), CbcDate(preceding, "IssueDate")});
    inv.DespatchAdviceReference = CbcText(Cac(root, "DespatchDocumentReference"), "ID");
    inv.ReceivingAdviceReference = CbcText(Cac(root, "ReceiptDocumentReference"), "ID");
    inv.TenderOrLotReference = CbcText(Cac(root, "OriginatorDocumentReference"), "ID");
    inv.ContractReference = CbcText(Cac(root, "ContractDocumentReference"), "ID");
    // This must come before the loop over the additional documents, where a credit note's
    // reference of type "50" replaces the value; afterwards it would overwrite that one.
    inv.ProjectReference = CbcText(Cac(root, "ProjectReference"), "ID");

    for (const TeiXmlNode* reference : FindAll(root, EiUblCac, "AdditionalDocumentReference"))
        ReadAdditionalDocument(reference, inv, creditNote);

    EiUblReadParty(Cac(Cac(root, "AccountingSupplierParty"), "Party"), inv.Seller, &inv);
    EiUblReadParty(Cac(Cac(root, "AccountingCustomerParty"), "Party"), inv.Buyer, nullptr);
    if (const TeiXmlNode* payee = Cac(root, "PayeeParty"))
        ReadPayee(payee, inv);
    if (const TeiXmlNode* representative = Cac(root, "TaxRepresentativeParty")) {
        inv.TaxRepresentative.Name = CbcText(Cac(representative, "PartyName"), "Name");
        EiUblReadAddress(Cac(representative, "PostalAddress"), inv.TaxRepresentative.Address);
        // For the representative the number is taken without looking at the scheme's name, unlike
        // in EiUblReadParty, and identifiers, contact and legal entity are not read.
        inv.TaxRepresentative.VatId = CbcText(Cac(representative, "PartyTaxScheme"), "CompanyID");
    }

    if (const TeiXmlNode* delivery = Cac(root, "Delivery")) {
        inv.ActualDeliveryDate = CbcDate(delivery, "ActualDeliveryDate");
        if (const TeiXmlNode* location = Cac(delivery, "DeliveryLocation")) {
            inv.DeliverToLocation = EiUblReadId(Cbc(location, "ID"));
            EiUblReadAddress(Cac(location, "Address"), inv.DeliverToAddress);
        }
        inv.DeliverToName = CbcText(Cac(Cac(delivery, "DeliveryParty"), "PartyName"), "Name");
    }

    for (const TeiXmlNode* means : FindAll(root, EiUblCac, "PaymentMeans"))
        ReadPaymentMeans(means, inv);
    inv.PaymentTermsText = CbcText(Cac(root, "PaymentTerms"), "Note");
    for (const TeiXmlNode* prepaid : FindAll(root, EiUblCac, "PrepaidPayment"))
        inv.ThirdPartyPayments.push_back({CbcText(prepaid, "ID"), CbcDecimal(prepaid, "PaidAmount"), CbcText(prepaid, "InstructionID")});
    // The false is just a starting value, since EiUblReadAllowanceCharge sets IsCharge from the
    // element. Allowances and charges thus share one list in document order.
    for (const TeiXmlNode* element : FindAll(root, EiUblCac, "AllowanceCharge"))
        EiUblReadAllowanceCharge(element, *inv.AddAllowanceCharge(false));
    for (const TeiXmlNode* total : FindAll(root, EiUblCac, "TaxTotal"))
        ReadTaxTotal(total, inv);
    if (const TeiXmlNode* totals = Cac(root, "LegalMonetaryTotal")) {
        inv.LineTotal = CbcDecimal(totals, "LineExtensionAmount");
        inv.TaxExclusiveAmount = CbcDecimal(totals, "TaxExclusiveAmount");
        inv.TaxInclusiveAmount = CbcDecimal(totals, "TaxInclusiveAmount");
        inv.AllowanceTotal = CbcDecimal(totals, "AllowanceTotalAmount");
        inv.ChargeTotal = CbcDecimal(totals, "ChargeTotalAmount");
        inv.PrepaidAmount = CbcDecimal(totals, "PrepaidAmount");
        inv.RoundingAmount = CbcDecimal(totals, "PayableRoundingAmount");
        inv.PayableAmount = CbcDecimal(totals, "PayableAmount");
    }

    // Both line names are collected whatever the root is called, invoice lines first, so the kind
    // of document does not matter here. Nested sub-lines are not in this list; EiUblReadLine finds
    // them below their parent.
    std::vector<TeiXmlNode*> lines = FindAll(root, EiUblCac, "InvoiceLine");
    for (TeiXmlNode* credit : FindAll(root, EiUblCac, "CreditNoteLine"))
        lines.push_back(credit);
    for (const TeiXmlNode* element : lines) {
        auto line = std::make_unique<TeiInvoiceLine>();
        EiUblReadLine(element, *line);
        // The line joins the invoice when it and its sub-lines are complete, and ownership passes
        // with the move.
        inv.AppendLine(std::move(line));
    }
    return invoice;
}

}
