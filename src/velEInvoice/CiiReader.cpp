/*
 * Turns the element tree of a CII document into a TeiInvoice. EiReadCii checks the root, reads the
 * document context and header, builds the tree of invoice lines, then fills parties, references,
 * delivery data and, through ReadSettlement, payment, VAT and totals. Almost all look-ups go by
 * namespace URI and local name through the small Ram helpers, so prefixes play no part and an
 * absent element simply leaves its field empty. Single fields are assigned while lists are
 * appended to, which is why the targets are expected to be fresh. Inside ReadSettlement the order
 * counts: currency codes before totals, and the VAT breakdown before its date codes are compared.
 */
#include "velEInvoice/CiiReader.h"

#include <unordered_map>

#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// Callers nest this, as in Ram(Ram(party, ...), ...), and pass the inner result on untested. The
// handling of an absent parent therefore rests entirely on Find.
const TeiXmlNode* Ram(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return Find(ANode, EiCiiRam, ALocalName);
}

std::string RamText(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return ChildText(ANode, EiCiiRam, ALocalName);
}

// Decimals go through the text of the element, so an absent element and an empty one reach
// EiParseDecimal in the same way.
TeiDecimal RamDecimal(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiParseDecimal(RamText(ANode, ALocalName));
}

// Passes the element itself and not its text: in CII the date sits one level deeper, in a udt or
// qdt child that EiCiiDate searches for.
TeiDate RamDate(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiCiiDate(Ram(ANode, ALocalName));
}

// A null element gives an empty id, so callers may hand over the result of a look-up directly. The
// scheme comes from schemeID unless another attribute is named.
TeiId IdOf(const TeiXmlNode* AElement, std::string_view AAttribute = "schemeID")
{
    if (!AElement)
        return {};
    return TeiId::Create(AElement->Text(), AElement->Attr(AAttribute));
}

// BasisPeriodMeasure: a whole number of days, 0 for anything else ("14.0" included).
int32_t WholeNumber(const std::string& AText)
{
    // Nine digits is the most that fits whatever the digits are: 999999999 is below the int32_t
    // limit of 2147483647, while ten digits could overflow the sum below.
    if (AText.empty() || AText.size() > 9)
        return 0;
    int32_t value = 0;
    for (char c : AText) {
        // One foreign character rejects the whole text, so a sign or a surrounding blank also ends
        // in 0 and no leading part of the number is kept.
        if (c < '0' || c > '9')
            return 0;
        // "30" runs as 0 * 10 + 3 = 3, then 3 * 10 + 0 = 30.
        value = value * 10 + (c - '0');
    }
    return value;
}

// Shared by the document level, which passes AWithTax as true, and the invoice lines, which pass
// false: an allowance on a line has no VAT category of its own here, just as the writer gives it
// none.
void ReadAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& ATarget, bool AWithTax)
{
    // The line reader creates its items without a direction, so this assignment is what tells a
    // charge from an allowance there.
    ATarget.IsCharge = EiCiiChargeIndicator(AElement);
    ATarget.Percentage = RamDecimal(AElement, "CalculationPercent");
    ATarget.BaseAmount = RamDecimal(AElement, "BasisAmount");
    ATarget.Amount = RamDecimal(AElement, "ActualAmount");
    ATarget.ReasonCode = RamText(AElement, "ReasonCode");
    ATarget.Reason = RamText(AElement, "Reason");
    if (AWithTax) {
        const TeiXmlNode* tax = Ram(AElement, "CategoryTradeTax");
        ATarget.VatCategory = RamText(tax, "CategoryCode");
        ATarget.VatRate = RamDecimal(tax, "RateApplicablePercent");
    }
}

// Sorts a ram:AdditionalReferencedDocument by its type code into one of three places: "50" is the
// tender or lot reference, "130" the invoiced object, and anything else joins the list of
// additional documents. The writer's AddAgreement produces the same three forms, so these codes
// must stay in step with it.
void ReadReferencedDocument(const TeiXmlNode* ADocument, TeiInvoice& AInvoice)
{
    std::string typeCode = RamText(ADocument, "TypeCode");
    // The early return keeps this reference out of the document list; otherwise it would be
    // written twice when the invoice is saved again. If the code occurs more than once, the last
    // one stands.
    if (typeCode == "50") {
        AInvoice.TenderOrLotReference = RamText(ADocument, "IssuerAssignedID");
        return;
    }
    if (typeCode == "130") {
        AInvoice.InvoicedObject = TeiId::Create(RamText(ADocument, "IssuerAssignedID"), RamText(ADocument, "ReferenceTypeCode"));
        return;
    }
    // A missing type code also ends up here and is stored empty; the writer later replaces an
    // empty code by "916".
    TeiDocumentReference* reference = AInvoice.AddDocument();
    reference->Id = RamText(ADocument, "IssuerAssignedID");
    reference->TypeCode = typeCode;
    reference->ExternalUri = RamText(ADocument, "URIID");
    reference->Description = RamText(ADocument, "Name");
    // MIME code and file name are attributes of the embedded object, so a document that is only
    // linked through its URI keeps both empty, as it does its content.
    if (const TeiXmlNode* binary = Ram(ADocument, "AttachmentBinaryObject")) {
        EiDecodeBase64Strict(binary->Text(), reference->Content);
        reference->MimeCode = binary->Attr("mimeCode");
        reference->FileName = binary->Attr("filename");
    }
}

// Runs once for each payment means element, always on the same TeiPayment. Accounts accumulate in
// CreditTransfers, while the single fields are shared: two elements with code "58" and one account
// each give one MeansCode and two transfers. The writer reverses this by repeating the element for
// each transfer.
void ReadPaymentMeans(const TeiXmlNode* AMeans, TeiPayment& APayment)
{
    APayment.MeansCode = RamText(AMeans, "TypeCode");
    std::string information = RamText(AMeans, "Information");
    // Unlike the code above, the text is replaced only by a non-empty one, so a later element
    // without ram:Information does not wipe out what an earlier one gave.
    if (!information.empty())
        APayment.MeansText = information;
    if (const TeiXmlNode* card = Ram(AMeans, "ApplicableTradeSettlementFinancialCard")) {
        APayment.CardPan = RamText(card, "ID");
        APayment.CardHolder = RamText(card, "CardholderName");
    }
    if (const TeiXmlNode* debtor = Ram(AMeans, "PayerPartyDebtorFinancialAccount"))
        APayment.DebitedAccount = RamText(debtor, "IBANID");
    if (const TeiXmlNode* creditor = Ram(AMeans, "PayeePartyCreditorFinancialAccount")) {
        TeiCreditTransfer transfer;
        transfer.AccountId = RamText(creditor, "IBANID");
        // The two ids are alternatives: the IBAN has precedence, and the proprietary number is
        // looked up only when there is none. Which of them it was is not recorded; the writer
        // decides again from the look of the text.
        if (transfer.AccountId.empty())
            transfer.AccountId = RamText(creditor, "ProprietaryID");
        transfer.AccountName = RamText(creditor, "AccountName");
        // The institution is a sibling of the account and not its child, hence the look-up from
        // AMeans. It is read only together with an account, because it has no place of its own in
        // TeiPayment.
        transfer.ServiceProviderId = RamText(Ram(AMeans, "PayeeSpecifiedCreditorFinancialInstitution"), "BICID");
        APayment.CreditTransfers.push_back(std::move(transfer));
    }
}

// Splits the payment terms between the invoice's own fields and the PaymentTerms list. A first
// group without discount fills text, due date and mandate and makes no list entry; all other
// groups become entries. So a plain group followed by one with 2 % for 14 days gives the invoice's
// text and due date plus one entry, which is the layout the writer produces for EXTENDED.
void ReadPaymentTerms(const TeiXmlNode* ASettlement, TeiInvoice& AInvoice)
{
    bool first = true;
    for (const TeiXmlNode* terms : FindAll(ASettlement, EiCiiRam, "SpecifiedTradePaymentTerms")) {
        const TeiXmlNode* discount = Ram(terms, "ApplicableTradePaymentDiscountTerms");
        if (first && !discount) {
            AInvoice.PaymentTermsText = RamText(terms, "Description");
            AInvoice.DueDate = RamDate(terms, "DueDateDateTime");
            std::string mandate = RamText(terms, "DirectDebitMandateID");
            // Only a mandate that is present is assigned, so a group without one leaves the field
            // as it was.
            if (!mandate.empty())
                AInvoice.Payment.MandateId = mandate;
            first = false;
            continue;
        }
        TeiPaymentTerm term;
        term.Description = RamText(terms, "Description");
        term.DueDate = RamDate(terms, "DueDateDateTime");
        // The first group carries a discount, so it becomes a list entry, yet its text and due
        // date also serve the invoice itself where those fields are still empty. Without this an
        // invoice with discount terms only would show no due date.
        if (first) {
            if (AInvoice.PaymentTermsText.empty())
                AInvoice.PaymentTermsText = term.Description;
            if (AInvoice.DueDate.IsNone())
                AInvoice.DueDate = term.DueDate;
            first = false;
        }
        // A later group without discount terms still becomes an entry; its discount fields then
        // keep their defaults.
        if (discount) {
            term.DiscountDays = WholeNumber(RamText(discount, "BasisPeriodMeasure"));
            term.DiscountBase = RamDecimal(discount, "BasisAmount");
            term.DiscountPercent = RamDecimal(discount, "CalculationPercent");
            term.DiscountAmount = RamDecimal(discount, "ActualDiscountAmount");
        }
        AInvoice.PaymentTerms.push_back(std::move(term));
    }
}

// Reads the whole header settlement. Fields are independent of each other except where noted
// below, mainly the currency codes and the VAT date codes.
void ReadSettlement(const TeiXmlNode* S, TeiInvoice& AInvoice)
{
    AInvoice.Payment.CreditorId = RamText(S, "CreditorReferenceID");
    AInvoice.Payment.RemittanceInfo = RamText(S, "PaymentReference");
    // Both currency codes have to be known before the totals further down, where they decide which
    // of two tax totals is which.
    AInvoice.TaxCurrencyCode = RamText(S, "TaxCurrencyCode");
    AInvoice.CurrencyCode = RamText(S, "InvoiceCurrencyCode");
    EiReadCiiParty(Ram(S, "InvoicerTradeParty"), AInvoice.Invoicer);
    EiReadCiiParty(Ram(S, "InvoiceeTradeParty"), AInvoice.Invoicee);
    if (const TeiXmlNode* payee = Ram(S, "PayeeTradeParty"))
        EiReadCiiParty(payee, AInvoice.Payee);
    for (const TeiXmlNode* means : FindAll(S, EiCiiRam, "SpecifiedTradeSettlementPaymentMeans"))
        ReadPaymentMeans(means, AInvoice.Payment);

    for (const TeiXmlNode* tax : FindAll(S, EiCiiRam, "ApplicableTradeTax")) {
        TeiVatBreakdown* vat = AInvoice.AddVat();
        vat->TaxAmount = RamDecimal(tax, "CalculatedAmount");
        vat->ExemptionReason = RamText(tax, "ExemptionReason");
        vat->TaxableAmount = RamDecimal(tax, "BasisAmount");
        vat->Category = RamText(tax, "CategoryCode");
        vat->ExemptionCode = RamText(tax, "ExemptionReasonCode");
        // CII states the tax point date per breakdown but the invoice holds just one, so the first
        // date found is kept and later ones are not looked at.
        if (AInvoice.TaxPointDate.IsNone())
            AInvoice.TaxPointDate = RamDate(tax, "TaxPointDate");
        // The code is converted before it is stored or compared, so that the invoice and its
        // breakdowns both hold the UNTDID 2005 form.
        vat->DueDateCode = EiVatDateCodeFromCii(RamText(tax, "DueDateTypeCode"));
        // The first code found becomes the invoice's. With "5", "5" and "72" the breakdowns first
        // hold "3", "3" and "432" and the invoice "3"; the loop below then clears the first two
        // and leaves "432" as the exception. On writing, an empty breakdown code falls back to the
        // invoice's.
        if (AInvoice.VatPointDateCode.empty() && !vat->DueDateCode.empty())
            AInvoice.VatPointDateCode = vat->DueDateCode;
        vat->Rate = RamDecimal(tax, "RateApplicablePercent");
    }
    // A breakdown keeps a date code only where it differs from the invoice's.
    for (const auto& vat : AInvoice.VatBreakdown)
        if (vat->DueDateCode == AInvoice.VatPointDateCode)
            vat->DueDateCode.clear();

    const TeiXmlNode* period = Ram(S, "BillingSpecifiedPeriod");
    AInvoice.PeriodStart = RamDate(period, "StartDateTime");
    AInvoice.PeriodEnd = RamDate(period, "EndDateTime");

    for (const TeiXmlNode* element : FindAll(S, EiCiiRam, "SpecifiedTradeAllowanceCharge")) {
        TeiAllowanceCharge* item = AInvoice.AddAllowanceCharge(EiCiiChargeIndicator(element));
        ReadAllowanceCharge(element, *item, true);
    }
    for (const TeiXmlNode* element : FindAll(S, EiCiiRam, "SpecifiedLogisticsServiceCharge")) {
        // A logistics service charge has no indicator, being a charge by its nature, so true is
        // fixed here. It is kept among the ordinary charges, and the writer puts it out as such.
        TeiAllowanceCharge* item = AInvoice.AddAllowanceCharge(true);
        item->Amount = RamDecimal(element, "AppliedAmount");
        item->Reason = RamText(element, "Description");
        const TeiXmlNode* tax = Ram(element, "AppliedTradeTax");
        item->VatCategory = RamText(tax, "CategoryCode");
        item->VatRate = RamDecimal(tax, "RateApplicablePercent");
    }
    ReadPaymentTerms(S, AInvoice);

    if (const TeiXmlNode* sums = Ram(S, "SpecifiedTradeSettlementHeaderMonetarySummation")) {
        AInvoice.LineTotal = RamDecimal(sums, "LineTotalAmount");
        AInvoice.ChargeTotal = RamDecimal(sums, "ChargeTotalAmount");
        AInvoice.AllowanceTotal = RamDecimal(sums, "AllowanceTotalAmount");
        AInvoice.TaxExclusiveAmount = RamDecimal(sums, "TaxBasisTotalAmount");
        // The tax total can occur twice, told apart by its currency. With invoice currency EUR and
        // tax currency CHF, an amount marked CHF goes to TaxTotalInTaxCurrency and one marked EUR,
        // or not marked, to TaxTotal. When both codes are equal there is no second currency, and
        // the amount is the ordinary total.
        for (const TeiXmlNode* total : FindAll(sums, EiCiiRam, "TaxTotalAmount")) {
            TeiDecimal amount = EiParseDecimal(total->Text());
            if (!AInvoice.TaxCurrencyCode.empty() && total->Attr("currencyID") == AInvoice.TaxCurrencyCode
                && AInvoice.TaxCurrencyCode != AInvoice.CurrencyCode)
                AInvoice.TaxTotalInTaxCurrency = amount;
            else
                AInvoice.TaxTotal = amount;
        }
        AInvoice.RoundingAmount = RamDecimal(sums, "RoundingAmount");
        AInvoice.TaxInclusiveAmount = RamDecimal(sums, "GrandTotalAmount");
        AInvoice.PrepaidAmount = RamDecimal(sums, "TotalPrepaidAmount");
        AInvoice.PayableAmount = RamDecimal(sums, "DuePayableAmount");
    }
    // Takes over each preceding invoice present, although the writer puts out only the first. The
    // date here is normally in the qdt namespace, the last form EiCiiDate tries.
    for (const TeiXmlNode* reference : FindAll(S, EiCiiRam, "InvoiceReferencedDocument"))
        AInvoice.PrecedingInvoices.push_back(
            {RamText(reference, "IssuerAssignedID"), RamDate(reference, "FormattedIssueDateTime")});
    AInvoice.BuyerAccountingReference = RamText(Ram(S, "ReceivableSpecifiedTradeAccountingAccount"), "ID");
}

}

// A null document and one without a root both give false, so EiReadCii can use this as its only
// check.
bool EiIsCii(const TeiXmlDocument* ADocument)
{
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    return root && root->NamespaceURI() == EiCiiRsm && root->LocalName() == "CrossIndustryInvoice";
}

// All three forms occur in what the writer produces: DateTimeString in udt for most dates,
// DateString for the tax point date, and the qdt form for the date of a preceding invoice. The
// format attribute is not consulted; EiParseDate gets the text alone.
TeiDate EiCiiDate(const TeiXmlNode* ADateElement)
{
    if (!ADateElement)
        return TeiDate::None();
    const TeiXmlNode* text = ADateElement->Find(EiCiiUdt, "DateTimeString");
    if (!text)
        text = ADateElement->Find(EiCiiUdt, "DateString");
    if (!text)
        text = ADateElement->Find(EiCiiQdt, "DateTimeString");
    return text ? EiParseDate(text->Text()) : TeiDate::None();
}

// xs:boolean writes a charge as "true" or "1"; reading only "true" would turn a
// schema-valid charge "1" into an allowance and every total's sign with it.
bool EiCiiChargeIndicator(const TeiXmlNode* AAllowanceCharge)
{
    return EiIsChargeIndicator(ChildText(Ram(AAllowanceCharge, "ChargeIndicator"), EiCiiUdt, "Indicator"));
}

// The inverse of EiVatDateCodeToCii. Other codes pass unchanged, among them an empty one and one
// already in the target list, so "3" stays "3".
std::string EiVatDateCodeFromCii(const std::string& ACode)
{
    if (ACode == "5")
        return "3";
    if (ACode == "29")
        return "35";
    if (ACode == "72")
        return "432";
    return ACode;
}

// A null address leaves the target untouched, whereas a present one overwrites all seven fields,
// with empty text where a part is missing.
void EiReadCiiAddress(const TeiXmlNode* AAddress, TeiAddress& ATarget)
{
    if (!AAddress)
        return;
    ATarget.PostCode = RamText(AAddress, "PostcodeCode");
    ATarget.Line1 = RamText(AAddress, "LineOne");
    ATarget.Line2 = RamText(AAddress, "LineTwo");
    ATarget.Line3 = RamText(AAddress, "LineThree");
    ATarget.City = RamText(AAddress, "CityName");
    ATarget.CountryCode = RamText(AAddress, "CountryID");
    ATarget.Subdivision = RamText(AAddress, "CountrySubDivisionName");
}

// A null party leaves the target as it is. Identifiers are appended and never cleared, so reading
// twice into the same target would double them.
void EiReadCiiParty(const TeiXmlNode* AParty, TeiParty& ATarget)
{
    if (!AParty)
        return;
    // Plain ids come before global ones in the list. The writer separates them again by scheme, so
    // the kind of element needs no field of its own.
    for (const TeiXmlNode* id : AParty->FindAll(EiCiiRam, "ID"))
        ATarget.Identifiers.push_back(IdOf(id));
    for (const TeiXmlNode* id : AParty->FindAll(EiCiiRam, "GlobalID"))
        ATarget.Identifiers.push_back(IdOf(id));
    ATarget.Name = RamText(AParty, "Name");
    ATarget.LegalInfo = RamText(AParty, "Description");
    const TeiXmlNode* legal = Ram(AParty, "SpecifiedLegalOrganization");
    if (const TeiXmlNode* legalId = Ram(legal, "ID"))
        ATarget.LegalRegistration = IdOf(legalId);
    ATarget.TradingName = RamText(legal, "TradingBusinessName");
    if (const TeiXmlNode* contact = Ram(AParty, "DefinedTradeContact")) {
        ATarget.Contact.Name = RamText(contact, "PersonName");
        // A contact given only as a department still gets a name. The distinction ends here: the
        // writer puts the name out as ram:PersonName.
        if (ATarget.Contact.Name.empty())
            ATarget.Contact.Name = RamText(contact, "DepartmentName");
        ATarget.Contact.Phone = RamText(Ram(contact, "TelephoneUniversalCommunication"), "CompleteNumber");
        ATarget.Contact.Email = RamText(Ram(contact, "EmailURIUniversalCommunication"), "URIID");
    }
    EiReadCiiAddress(Ram(AParty, "PostalTradeAddress"), ATarget.Address);
    if (const TeiXmlNode* uri = Ram(Ram(AParty, "URIUniversalCommunication"), "URIID"))
        ATarget.ElectronicAddress = IdOf(uri);
    for (const TeiXmlNode* registration : AParty->FindAll(EiCiiRam, "SpecifiedTaxRegistration")) {
        const TeiXmlNode* id = Ram(registration, "ID");
        if (!id)
            continue;
        // Only the scheme "FC" marks a tax number. Any other scheme, or none at all, is taken as a
        // VAT id, and of several registrations of one kind the last remains.
        if (id->Attr("schemeID") == "FC")
            ATarget.TaxRegistrationId = id->Text();
        else
            ATarget.VatId = id->Text();
    }
}

// Fills one line on its own and never touches SubLines. The parent id is returned instead of being
// stored, because only the caller has the index of lines needed to place it.
std::string EiReadCiiLine(const TeiXmlNode* ALine, TeiInvoiceLine& ATarget)
{
    const TeiXmlNode* document = Ram(ALine, "AssociatedDocumentLineDocument");
    ATarget.Id = RamText(document, "LineID");
    std::string parent = RamText(document, "ParentLineID");
    ATarget.LineStatusCode = RamText(document, "LineStatusReasonCode");
    ATarget.Note = RamText(Ram(document, "IncludedNote"), "Content");

    const TeiXmlNode* product = Ram(ALine, "SpecifiedTradeProduct");
    if (const TeiXmlNode* global = Ram(product, "GlobalID"))
        ATarget.StandardItemId = IdOf(global);
    ATarget.SellerItemId = RamText(product, "SellerAssignedID");
    ATarget.BuyerItemId = RamText(product, "BuyerAssignedID");
    ATarget.ItemName = RamText(product, "Name");
    ATarget.ItemDescription = RamText(product, "Description");
    for (const TeiXmlNode* characteristic : FindAll(product, EiCiiRam, "ApplicableProductCharacteristic"))
        ATarget.Attributes.push_back({RamText(characteristic, "Description"), RamText(characteristic, "Value")});
    // A classification without a class code is passed over, since list id and version mean nothing
    // alone.
    for (const TeiXmlNode* classification : FindAll(product, EiCiiRam, "DesignatedProductClassification"))
        if (const TeiXmlNode* code = Ram(classification, "ClassCode"))
            ATarget.Classifications.push_back({code->Text(), code->Attr("listID"), code->Attr("listVersionID")});
    ATarget.OriginCountry = RamText(Ram(product, "OriginTradeCountry"), "ID");

    if (const TeiXmlNode* agreement = Ram(ALine, "SpecifiedLineTradeAgreement")) {
        ATarget.OrderLineReference = RamText(Ram(agreement, "BuyerOrderReferencedDocument"), "LineID");
        // Gross and net price share one base quantity in the line. The gross price is handled
        // first, so a quantity at the net price replaces it; if the net price has none, the gross
        // one remains, for example 100 pieces.
        auto basis = [&](const TeiXmlNode* APrice) {
            if (const TeiXmlNode* quantity = Ram(APrice, "BasisQuantity")) {
                ATarget.PriceBaseQuantity = EiParseDecimal(quantity->Text());
                ATarget.PriceBaseUnitCode = quantity->Attr("unitCode");
            }
        };
        if (const TeiXmlNode* gross = Ram(agreement, "GrossPriceProductTradePrice")) {
            ATarget.GrossPrice = RamDecimal(gross, "ChargeAmount");
            ATarget.PriceDiscount = RamDecimal(Ram(gross, "AppliedTradeAllowanceCharge"), "ActualAmount");
            basis(gross);
        }
        if (const TeiXmlNode* net = Ram(agreement, "NetPriceProductTradePrice")) {
            ATarget.NetPrice = RamDecimal(net, "ChargeAmount");
            basis(net);
        }
    }
    if (const TeiXmlNode* quantity = Ram(Ram(ALine, "SpecifiedLineTradeDelivery"), "BilledQuantity")) {
        ATarget.Quantity = EiParseDecimal(quantity->Text());
        ATarget.UnitCode = quantity->Attr("unitCode");
    }
    if (const TeiXmlNode* settlement = Ram(ALine, "SpecifiedLineTradeSettlement")) {
        const TeiXmlNode* tax = Ram(settlement, "ApplicableTradeTax");
        ATarget.VatCategory = RamText(tax, "CategoryCode");
        ATarget.VatRate = RamDecimal(tax, "RateApplicablePercent");
        const TeiXmlNode* period = Ram(settlement, "BillingSpecifiedPeriod");
        ATarget.PeriodStart = RamDate(period, "StartDateTime");
        ATarget.PeriodEnd = RamDate(period, "EndDateTime");
        for (const TeiXmlNode* element : settlement->FindAll(EiCiiRam, "SpecifiedTradeAllowanceCharge")) {
            auto item = std::make_unique<TeiAllowanceCharge>();
            ReadAllowanceCharge(element, *item, false);
            ATarget.AllowanceCharges.push_back(std::move(item));
        }
        ATarget.NetAmount = RamDecimal(Ram(settlement, "SpecifiedTradeSettlementLineMonetarySummation"), "LineTotalAmount");
        // At line level only type code "130", the invoiced object, has a field; references with
        // other codes are passed over.
        for (const TeiXmlNode* reference : settlement->FindAll(EiCiiRam, "AdditionalReferencedDocument"))
            if (RamText(reference, "TypeCode") == "130")
                ATarget.ObjectId = TeiId::Create(RamText(reference, "IssuerAssignedID"), RamText(reference, "ReferenceTypeCode"));
        ATarget.AccountingReference = RamText(Ram(settlement, "ReceivableSpecifiedTradeAccountingAccount"), "ID");
    }
    return parent;
}

// The lines are read before the header parts, but only the steps within the line loop depend on
// one another. Ownership of the finished invoice passes to the caller.
std::unique_ptr<TeiInvoice> EiReadCii(const TeiXmlDocument* ADocument)
{
    // This has to come first: it guarantees that the document and its root are not null when they
    // are used below.
    if (!EiIsCii(ADocument))
        throw EeiXmlError("Kein CII-Rechnungsdokument (CrossIndustryInvoice)");
    const TeiXmlNode* root = ADocument->Root();
    auto invoice = std::make_unique<TeiInvoice>();

    // The direct children of the root belong to the rsm namespace, their contents to ram, hence
    // Find here and Ram one level down.
    const TeiXmlNode* context = root->Find(EiCiiRsm, "ExchangedDocumentContext");
    invoice->BusinessProcess = RamText(Ram(context, "BusinessProcessSpecifiedDocumentContextParameter"), "ID");
    invoice->Specification = RamText(Ram(context, "GuidelineSpecifiedDocumentContextParameter"), "ID");

    const TeiXmlNode* header = root->Find(EiCiiRsm, "ExchangedDocument");
    invoice->Id = RamText(header, "ID");
    invoice->TypeCode = RamText(header, "TypeCode");
    invoice->IssueDate = RamDate(header, "IssueDateTime");
    for (const TeiXmlNode* note : FindAll(header, EiCiiRam, "IncludedNote"))
        invoice->AddNote(RamText(note, "Content"), RamText(note, "SubjectCode"));

    const TeiXmlNode* transaction = root->Find(EiCiiRsm, "SupplyChainTradeTransaction");

    // Lines in document order; a line naming an earlier line as its parent becomes its
    // sub-line, found through the index of ids (a later or unknown parent: top level).
    std::unordered_map<std::string, TeiInvoiceLine*> lineIndex;
    const std::vector<TeiXmlNode*> lineElements = FindAll(transaction, EiCiiRam, "IncludedSupplyChainTradeLineItem");
    lineIndex.reserve(lineElements.size());
    for (const TeiXmlNode* element : lineElements) {
        auto line = std::make_unique<TeiInvoiceLine>();
        std::string parentId = EiReadCiiLine(element, *line);
        TeiInvoiceLine* placed;
        // An empty parent id must not be looked up: a line without an id is indexed under the
        // empty text, and each following top-level line would become its sub-line.
        auto parent = parentId.empty() ? lineIndex.end() : lineIndex.find(parentId);
        if (parent != lineIndex.end()) {
            parent->second->SubLines.push_back(std::move(line));
            // The pointer is fetched from the list because line is null after the move. It stays
            // valid as the list grows, since growth moves only the owning pointers and not the
            // lines.
            placed = parent->second->SubLines.back().get();
        } else {
            placed = invoice->AppendLine(std::move(line));
        }
        // Indexed only after placing, so a line that names itself as parent finds nothing and no
        // cycle can arise. With a repeated id the latest line takes over the entry and receives
        // the sub-lines that follow. Ids 1, 1.1 with parent 1, and 1.1.1 with parent 1.1 nest
        // three deep in this way.
        lineIndex[placed->Id] = placed;
    }

    const TeiXmlNode* A = Ram(transaction, "ApplicableHeaderTradeAgreement");
    invoice->BuyerReference = RamText(A, "BuyerReference");
    EiReadCiiParty(Ram(A, "SellerTradeParty"), invoice->Seller);
    EiReadCiiParty(Ram(A, "BuyerTradeParty"), invoice->Buyer);
    if (const TeiXmlNode* representative = Ram(A, "SellerTaxRepresentativeTradeParty"))
        EiReadCiiParty(representative, invoice->TaxRepresentative);
    invoice->SalesOrderReference = RamText(Ram(A, "SellerOrderReferencedDocument"), "IssuerAssignedID");
    invoice->PurchaseOrderReference = RamText(Ram(A, "BuyerOrderReferencedDocument"), "IssuerAssignedID");
    invoice->ContractReference = RamText(Ram(A, "ContractReferencedDocument"), "IssuerAssignedID");
    for (const TeiXmlNode* reference : FindAll(A, EiCiiRam, "AdditionalReferencedDocument"))
        ReadReferencedDocument(reference, *invoice);
    if (const TeiXmlNode* project = Ram(A, "SpecifiedProcuringProject")) {
        invoice->ProjectReference = RamText(project, "ID");
        invoice->ProjectName = RamText(project, "Name");
    }

    if (const TeiXmlNode* D = Ram(transaction, "ApplicableHeaderTradeDelivery")) {
        const TeiXmlNode* shipTo = Ram(D, "ShipToTradeParty");
        const TeiXmlNode* location = Ram(shipTo, "ID");
        // The plain id is preferred and the global id is the substitute; with neither, IdOf
        // receives null and the location stays empty.
        invoice->DeliverToLocation = IdOf(location ? location : Ram(shipTo, "GlobalID"));
        invoice->DeliverToName = RamText(shipTo, "Name");
        EiReadCiiAddress(Ram(shipTo, "PostalTradeAddress"), invoice->DeliverToAddress);
        EiReadCiiParty(Ram(D, "ShipFromTradeParty"), invoice->ShipFrom);
        invoice->ActualDeliveryDate = RamDate(Ram(D, "ActualDeliverySupplyChainEvent"), "OccurrenceDateTime");
        invoice->DespatchAdviceReference = RamText(Ram(D, "DespatchAdviceReferencedDocument"), "IssuerAssignedID");
        invoice->ReceivingAdviceReference = RamText(Ram(D, "ReceivingAdviceReferencedDocument"), "IssuerAssignedID");
    }
    if (const TeiXmlNode* S = Ram(transaction, "ApplicableHeaderTradeSettlement"))
        ReadSettlement(S, *invoice);
    return invoice;
}

}
