#include "velEInvoice/UblReader.h"

#include <utility>
#include <vector>

#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

const TeiXmlNode* Cac(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return Find(ANode, EiUblCac, ALocalName);
}

const TeiXmlNode* Cbc(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return Find(ANode, EiUblCbc, ALocalName);
}

std::string Text(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return ChildText(ANode, EiUblCbc, ALocalName);
}

TeiDecimal Decimal(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiParseDecimal(Text(ANode, ALocalName));
}

TeiDate Date(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiParseDate(Text(ANode, ALocalName));
}

bool EqualsIgnoringCase(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

void ReadAdditionalDocument(const TeiXmlNode* AReference, TeiInvoice& AInvoice, bool ACreditNote)
{
    std::string typeCode = Text(AReference, "DocumentTypeCode");
    if (typeCode == "130") {
        AInvoice.InvoicedObject = EiUblReadId(Cbc(AReference, "ID"));
        return;
    }
    if (typeCode == "50" && ACreditNote) {
        AInvoice.ProjectReference = Text(AReference, "ID");
        return;
    }
    TeiDocumentReference* document = AInvoice.AddDocument();
    document->Id = Text(AReference, "ID");
    document->TypeCode = typeCode;
    document->Description = Text(AReference, "DocumentDescription");
    const TeiXmlNode* attachment = Cac(AReference, "Attachment");
    if (const TeiXmlNode* embedded = Cbc(attachment, "EmbeddedDocumentBinaryObject")) {
        EiDecodeBase64Strict(embedded->Text(), document->Content);
        document->MimeCode = embedded->Attr("mimeCode");
        document->FileName = embedded->Attr("filename");
    }
    if (attachment)
        document->ExternalUri = Text(Cac(attachment, "ExternalReference"), "URI");
}

void ReadPayee(const TeiXmlNode* APayee, TeiInvoice& AInvoice)
{
    TeiParty& payee = AInvoice.Payee;
    for (const TeiXmlNode* identification : FindAll(APayee, EiUblCac, "PartyIdentification")) {
        const TeiXmlNode* id = Cbc(identification, "ID");
        if (EqualsIgnoringCase(Attr(id, "schemeID"), "SEPA"))
            AInvoice.Payment.CreditorId = id->Text();
        else
            payee.Identifiers.push_back(EiUblReadId(id));
    }
    payee.Name = Text(Cac(APayee, "PartyName"), "Name");
    payee.LegalRegistration = EiUblReadId(Cbc(Cac(APayee, "PartyLegalEntity"), "CompanyID"));
}

void ReadPaymentMeans(const TeiXmlNode* AMeans, TeiInvoice& AInvoice)
{
    TeiPayment& payment = AInvoice.Payment;
    if (const TeiXmlNode* code = Cbc(AMeans, "PaymentMeansCode")) {
        payment.MeansCode = code->Text();
        payment.MeansText = code->Attr("name");
    }
    if (AInvoice.DueDate.IsNone())
        AInvoice.DueDate = Date(AMeans, "PaymentDueDate");
    std::string paymentId = Text(AMeans, "PaymentID");
    if (!paymentId.empty())
        payment.RemittanceInfo = std::move(paymentId);
    if (const TeiXmlNode* card = Cac(AMeans, "CardAccount")) {
        payment.CardPan = Text(card, "PrimaryAccountNumberID");
        payment.CardHolder = Text(card, "HolderName");
    }
    if (const TeiXmlNode* account = Cac(AMeans, "PayeeFinancialAccount")) {
        TeiCreditTransfer transfer;
        transfer.AccountId = Text(account, "ID");
        transfer.AccountName = Text(account, "Name");
        transfer.ServiceProviderId = Text(Cac(account, "FinancialInstitutionBranch"), "ID");
        payment.CreditTransfers.push_back(std::move(transfer));
    }
    if (const TeiXmlNode* mandate = Cac(AMeans, "PaymentMandate")) {
        payment.MandateId = Text(mandate, "ID");
        payment.DebitedAccount = Text(Cac(mandate, "PayerFinancialAccount"), "ID");
    }
}

void ReadTaxTotal(const TeiXmlNode* ATotal, TeiInvoice& AInvoice)
{
    const TeiXmlNode* amount = Cbc(ATotal, "TaxAmount");
    if (!amount)
        return;
    std::string currency = amount->Attr("currencyID");
    if (!Cac(ATotal, "TaxSubtotal") && !AInvoice.TaxCurrencyCode.empty() && currency == AInvoice.TaxCurrencyCode
        && currency != AInvoice.CurrencyCode) {
        AInvoice.TaxTotalInTaxCurrency = EiParseDecimal(amount->Text());
        return;
    }
    AInvoice.TaxTotal = EiParseDecimal(amount->Text());
    for (const TeiXmlNode* subtotal : FindAll(ATotal, EiUblCac, "TaxSubtotal")) {
        TeiVatBreakdown* vat = AInvoice.AddVat();
        vat->TaxableAmount = Decimal(subtotal, "TaxableAmount");
        vat->TaxAmount = Decimal(subtotal, "TaxAmount");
        if (const TeiXmlNode* category = Cac(subtotal, "TaxCategory")) {
            vat->Category = Text(category, "ID");
            vat->Rate = Decimal(category, "Percent");
            vat->ExemptionCode = Text(category, "TaxExemptionReasonCode");
            vat->ExemptionReason = Text(category, "TaxExemptionReason");
        }
    }
}

// The fields of one line element, sub-lines aside.
void ReadLineFields(const TeiXmlNode* ALine, TeiInvoiceLine& ATarget)
{
    ATarget.Id = Text(ALine, "ID");
    ATarget.Note = Text(ALine, "Note");
    const TeiXmlNode* quantity = Cbc(ALine, "InvoicedQuantity");
    if (!quantity)
        quantity = Cbc(ALine, "CreditedQuantity");
    if (quantity) {
        ATarget.Quantity = EiParseDecimal(quantity->Text());
        ATarget.UnitCode = quantity->Attr("unitCode");
    }
    ATarget.NetAmount = Decimal(ALine, "LineExtensionAmount");
    ATarget.AccountingReference = Text(ALine, "AccountingCost");
    if (const TeiXmlNode* period = Cac(ALine, "InvoicePeriod")) {
        ATarget.PeriodStart = Date(period, "StartDate");
        ATarget.PeriodEnd = Date(period, "EndDate");
    }
    ATarget.OrderLineReference = Text(Cac(ALine, "OrderLineReference"), "LineID");
    for (const TeiXmlNode* reference : FindAll(ALine, EiUblCac, "DocumentReference"))
        if (Text(reference, "DocumentTypeCode") == "130" || ATarget.ObjectId.Value.empty())
            ATarget.ObjectId = EiUblReadId(Cbc(reference, "ID"));
    for (const TeiXmlNode* element : FindAll(ALine, EiUblCac, "AllowanceCharge")) {
        auto charge = std::make_unique<TeiAllowanceCharge>();
        EiUblReadAllowanceCharge(element, *charge);
        ATarget.AllowanceCharges.push_back(std::move(charge));
    }
    if (const TeiXmlNode* item = Cac(ALine, "Item")) {
        ATarget.ItemDescription = Text(item, "Description");
        ATarget.ItemName = Text(item, "Name");
        ATarget.BuyerItemId = Text(Cac(item, "BuyersItemIdentification"), "ID");
        ATarget.SellerItemId = Text(Cac(item, "SellersItemIdentification"), "ID");
        ATarget.StandardItemId = EiUblReadId(Cbc(Cac(item, "StandardItemIdentification"), "ID"));
        ATarget.OriginCountry = Text(Cac(item, "OriginCountry"), "IdentificationCode");
        for (const TeiXmlNode* classification : FindAll(item, EiUblCac, "CommodityClassification"))
            if (const TeiXmlNode* code = Cbc(classification, "ItemClassificationCode"))
                ATarget.Classifications.push_back({code->Text(), code->Attr("listID"), code->Attr("listVersionID")});
        if (const TeiXmlNode* category = Cac(item, "ClassifiedTaxCategory")) {
            ATarget.VatCategory = Text(category, "ID");
            ATarget.VatRate = Decimal(category, "Percent");
        }
        for (const TeiXmlNode* property : FindAll(item, EiUblCac, "AdditionalItemProperty"))
            ATarget.Attributes.push_back({Text(property, "Name"), Text(property, "Value")});
    }
    if (const TeiXmlNode* price = Cac(ALine, "Price")) {
        ATarget.NetPrice = Decimal(price, "PriceAmount");
        if (const TeiXmlNode* base = Cbc(price, "BaseQuantity")) {
            ATarget.PriceBaseQuantity = EiParseDecimal(base->Text());
            ATarget.PriceBaseUnitCode = base->Attr("unitCode");
        }
        if (const TeiXmlNode* discount = Cac(price, "AllowanceCharge")) {
            ATarget.PriceDiscount = Decimal(discount, "Amount");
            ATarget.GrossPrice = Decimal(discount, "BaseAmount");
        }
    }
}

}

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
    if (!AElement)
        return {};
    return TeiId::Create(AElement->Text(), AElement->Attr(AAttribute));
}

void EiUblReadAddress(const TeiXmlNode* AAddress, TeiAddress& ATarget)
{
    if (!AAddress)
        return;
    ATarget.Line1 = Text(AAddress, "StreetName");
    ATarget.Line2 = Text(AAddress, "AdditionalStreetName");
    ATarget.Line3 = Text(Cac(AAddress, "AddressLine"), "Line");
    ATarget.City = Text(AAddress, "CityName");
    ATarget.PostCode = Text(AAddress, "PostalZone");
    ATarget.Subdivision = Text(AAddress, "CountrySubentity");
    ATarget.CountryCode = Text(Cac(AAddress, "Country"), "IdentificationCode");
}

void EiUblReadParty(const TeiXmlNode* AParty, TeiParty& ATarget, TeiInvoice* AInvoice)
{
    if (!AParty)
        return;
    ATarget.ElectronicAddress = EiUblReadId(Cbc(AParty, "EndpointID"));
    for (const TeiXmlNode* identification : FindAll(AParty, EiUblCac, "PartyIdentification")) {
        TeiId id = EiUblReadId(Cbc(identification, "ID"));
        if (AInvoice && EqualsIgnoringCase(id.Scheme, "SEPA"))
            AInvoice->Payment.CreditorId = id.Value;
        else if (!id.Value.empty())
            ATarget.Identifiers.push_back(std::move(id));
    }
    ATarget.TradingName = Text(Cac(AParty, "PartyName"), "Name");
    EiUblReadAddress(Cac(AParty, "PostalAddress"), ATarget.Address);
    for (const TeiXmlNode* scheme : FindAll(AParty, EiUblCac, "PartyTaxScheme")) {
        if (Text(Cac(scheme, "TaxScheme"), "ID") == "VAT")
            ATarget.VatId = Text(scheme, "CompanyID");
        else
            ATarget.TaxRegistrationId = Text(scheme, "CompanyID");
    }
    if (const TeiXmlNode* entity = Cac(AParty, "PartyLegalEntity")) {
        ATarget.Name = Text(entity, "RegistrationName");
        ATarget.LegalRegistration = EiUblReadId(Cbc(entity, "CompanyID"));
        ATarget.LegalInfo = Text(entity, "CompanyLegalForm");
    }
    if (const TeiXmlNode* contact = Cac(AParty, "Contact")) {
        ATarget.Contact.Name = Text(contact, "Name");
        ATarget.Contact.Phone = Text(contact, "Telephone");
        ATarget.Contact.Email = Text(contact, "ElectronicMail");
    }
}

void EiUblReadAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& ATarget)
{
    ATarget.IsCharge = EiIsChargeIndicator(Text(AElement, "ChargeIndicator"));
    ATarget.ReasonCode = Text(AElement, "AllowanceChargeReasonCode");
    ATarget.Reason = Text(AElement, "AllowanceChargeReason");
    ATarget.Percentage = Decimal(AElement, "MultiplierFactorNumeric");
    ATarget.Amount = Decimal(AElement, "Amount");
    ATarget.BaseAmount = Decimal(AElement, "BaseAmount");
    if (const TeiXmlNode* category = Cac(AElement, "TaxCategory")) {
        ATarget.VatCategory = Text(category, "ID");
        ATarget.VatRate = Decimal(category, "Percent");
    }
}

// Each line element with the model line it fills waits on an explicit list, so a document
// built in code with sub-lines nested to any depth is read without recursion.
void EiUblReadLine(const TeiXmlNode* ALine, TeiInvoiceLine& ATarget)
{
    std::vector<std::pair<const TeiXmlNode*, TeiInvoiceLine*>> pending{{ALine, &ATarget}};
    while (!pending.empty()) {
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
    if (!EiIsUbl(ADocument))
        throw EeiXmlError("Kein UBL-Rechnungsdokument (Invoice/CreditNote)");
    const TeiXmlNode* root = ADocument->Root();
    bool creditNote = root->LocalName() == "CreditNote";
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;

    inv.Specification = Text(root, "CustomizationID");
    inv.BusinessProcess = Text(root, "ProfileID");
    inv.Id = Text(root, "ID");
    inv.IssueDate = Date(root, "IssueDate");
    inv.DueDate = Date(root, "DueDate");
    inv.TypeCode = Text(root, creditNote ? "CreditNoteTypeCode" : "InvoiceTypeCode");
    for (const TeiXmlNode* note : FindAll(root, EiUblCbc, "Note")) {
        std::string code, text;
        EiSplitNoteSubject(note->Text(), code, text);
        inv.AddNote(text, code);
    }
    inv.TaxPointDate = Date(root, "TaxPointDate");
    inv.CurrencyCode = Text(root, "DocumentCurrencyCode");
    inv.TaxCurrencyCode = Text(root, "TaxCurrencyCode");
    inv.BuyerAccountingReference = Text(root, "AccountingCost");
    inv.BuyerReference = Text(root, "BuyerReference");
    if (const TeiXmlNode* period = Cac(root, "InvoicePeriod")) {
        inv.PeriodStart = Date(period, "StartDate");
        inv.PeriodEnd = Date(period, "EndDate");
        inv.VatPointDateCode = Text(period, "DescriptionCode");
    }
    if (const TeiXmlNode* order = Cac(root, "OrderReference")) {
        inv.PurchaseOrderReference = Text(order, "ID");
        if (inv.PurchaseOrderReference == "NA")
            inv.PurchaseOrderReference.clear();
        inv.SalesOrderReference = Text(order, "SalesOrderID");
    }
    for (const TeiXmlNode* billing : FindAll(root, EiUblCac, "BillingReference"))
        if (const TeiXmlNode* preceding = Cac(billing, "InvoiceDocumentReference"))
            inv.PrecedingInvoices.push_back({Text(preceding, "ID"), Date(preceding, "IssueDate")});
    inv.DespatchAdviceReference = Text(Cac(root, "DespatchDocumentReference"), "ID");
    inv.ReceivingAdviceReference = Text(Cac(root, "ReceiptDocumentReference"), "ID");
    inv.TenderOrLotReference = Text(Cac(root, "OriginatorDocumentReference"), "ID");
    inv.ContractReference = Text(Cac(root, "ContractDocumentReference"), "ID");
    inv.ProjectReference = Text(Cac(root, "ProjectReference"), "ID");

    for (const TeiXmlNode* reference : FindAll(root, EiUblCac, "AdditionalDocumentReference"))
        ReadAdditionalDocument(reference, inv, creditNote);

    EiUblReadParty(Cac(Cac(root, "AccountingSupplierParty"), "Party"), inv.Seller, &inv);
    EiUblReadParty(Cac(Cac(root, "AccountingCustomerParty"), "Party"), inv.Buyer, nullptr);
    if (const TeiXmlNode* payee = Cac(root, "PayeeParty"))
        ReadPayee(payee, inv);
    if (const TeiXmlNode* representative = Cac(root, "TaxRepresentativeParty")) {
        inv.TaxRepresentative.Name = Text(Cac(representative, "PartyName"), "Name");
        EiUblReadAddress(Cac(representative, "PostalAddress"), inv.TaxRepresentative.Address);
        inv.TaxRepresentative.VatId = Text(Cac(representative, "PartyTaxScheme"), "CompanyID");
    }

    if (const TeiXmlNode* delivery = Cac(root, "Delivery")) {
        inv.ActualDeliveryDate = Date(delivery, "ActualDeliveryDate");
        if (const TeiXmlNode* location = Cac(delivery, "DeliveryLocation")) {
            inv.DeliverToLocation = EiUblReadId(Cbc(location, "ID"));
            EiUblReadAddress(Cac(location, "Address"), inv.DeliverToAddress);
        }
        inv.DeliverToName = Text(Cac(Cac(delivery, "DeliveryParty"), "PartyName"), "Name");
    }

    for (const TeiXmlNode* means : FindAll(root, EiUblCac, "PaymentMeans"))
        ReadPaymentMeans(means, inv);
    inv.PaymentTermsText = Text(Cac(root, "PaymentTerms"), "Note");
    for (const TeiXmlNode* prepaid : FindAll(root, EiUblCac, "PrepaidPayment"))
        inv.ThirdPartyPayments.push_back({Text(prepaid, "ID"), Decimal(prepaid, "PaidAmount"), Text(prepaid, "InstructionID")});
    for (const TeiXmlNode* element : FindAll(root, EiUblCac, "AllowanceCharge"))
        EiUblReadAllowanceCharge(element, *inv.AddAllowanceCharge(false));
    for (const TeiXmlNode* total : FindAll(root, EiUblCac, "TaxTotal"))
        ReadTaxTotal(total, inv);
    if (const TeiXmlNode* totals = Cac(root, "LegalMonetaryTotal")) {
        inv.LineTotal = Decimal(totals, "LineExtensionAmount");
        inv.TaxExclusiveAmount = Decimal(totals, "TaxExclusiveAmount");
        inv.TaxInclusiveAmount = Decimal(totals, "TaxInclusiveAmount");
        inv.AllowanceTotal = Decimal(totals, "AllowanceTotalAmount");
        inv.ChargeTotal = Decimal(totals, "ChargeTotalAmount");
        inv.PrepaidAmount = Decimal(totals, "PrepaidAmount");
        inv.RoundingAmount = Decimal(totals, "PayableRoundingAmount");
        inv.PayableAmount = Decimal(totals, "PayableAmount");
    }

    std::vector<TeiXmlNode*> lines = FindAll(root, EiUblCac, "InvoiceLine");
    for (TeiXmlNode* credit : FindAll(root, EiUblCac, "CreditNoteLine"))
        lines.push_back(credit);
    for (const TeiXmlNode* element : lines) {
        auto line = std::make_unique<TeiInvoiceLine>();
        EiUblReadLine(element, *line);
        inv.AppendLine(std::move(line));
    }
    return invoice;
}

}
