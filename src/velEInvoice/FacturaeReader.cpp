/*
 * Maps a Facturae document onto a new TeiInvoice. EiReadFacturae has the root checked by
 * EiIsFacturae, then fills one invoice step by step, with local helpers for addresses, lines,
 * payment and attachments. Some steps depend on earlier ones: the batch currency is a default that
 * the issue data may replace, and the VAT breakdowns must exist before the general discounts and
 * surcharges borrow a rate and before the legal references are handed out. Source codes go through
 * small translators that fall back to a fixed value for anything they do not list.
 */
#include "velEInvoice/FacturaeReader.h"
#include "velEInvoice/UnqualifiedElements.h"

#include <cctype>
#include <utility>

#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// A missing rate and a rate of zero are treated alike: 21 gives "S", while 0 and an absent TaxRate
// both give "E".
std::string CategoryOf(const TeiDecimal& ARate)
{
    return ARate.HasValue() && !ARate.IsZero() ? "S" : "E";
}

// Before the first line feed and after it; the whole text and nothing without one.
void SplitDescription(const std::string& AText, std::string& AName, std::string& ADescription)
{
    // Only the first feed splits, so "Chair\nOak\nBrown" gives the name "Chair" and the
    // description "Oak\nBrown".
    size_t feed = AText.find('\n');
    if (feed == std::string::npos) {
        // ADescription is not written on this path and keeps what the caller passed in.
        AName = AText;
        return;
    }
    AName = AText.substr(0, feed);
    ADescription = AText.substr(feed + 1);
}

// Prefers AddressInSpain and looks at OverseasAddress only when that is absent. With neither
// element the address stays as it was. EiReadFacturaeParty needs the country code set here to
// decide on the prefix of the VAT number.
void ReadAddress(const TeiXmlNode* AEntity, TeiAddress& AAddress)
{
    if (const TeiXmlNode* spain = Child(AEntity, "AddressInSpain")) {
        AAddress.Line1 = Text(spain, "Address");
        AAddress.PostCode = Text(spain, "PostCode");
        AAddress.City = Text(spain, "Town");
        AAddress.Subdivision = Text(spain, "Province");
        // The country follows from which element is present, so no country element is read in this
        // branch.
        AAddress.CountryCode = "ES";
        return;
    }
    const TeiXmlNode* overseas = Child(AEntity, "OverseasAddress");
    if (!overseas)
        return;
    AAddress.Line1 = Text(overseas, "Address");
    std::string town = Text(overseas, "PostCodeAndTown");
    size_t space = town.find(' ');
    // Postcode and town share one element. They are split at the first space only if the text
    // begins with a digit: "75001 Paris" gives "75001" and "Paris", while "New York" stays whole
    // as the city. A text without a space also goes to the city.
    if (space != std::string::npos && !town.empty() && town[0] >= '0' && town[0] <= '9') {
        AAddress.PostCode = town.substr(0, space);
        AAddress.City = town.substr(space + 1);
    } else {
        AAddress.City = std::move(town);
    }
    AAddress.Subdivision = Text(overseas, "Province");
    // A province that merely repeats the town adds nothing and is dropped. The comparison needs
    // City to be filled already.
    if (AAddress.Subdivision == AAddress.City)
        AAddress.Subdivision.clear();
    AAddress.CountryCode = EiCountryAlpha2(Text(overseas, "CountryCode"));
}

// Discounts and charges have the same shape under different element names, so the flag chooses the
// names as well as IsCharge. The amount is stored as read: ReadLine rounds it afterwards, the
// document-level callers keep it.
void ReadAllowanceCharge(const TeiXmlNode* AElement, bool ACharge, TeiAllowanceCharge& ATarget)
{
    ATarget.IsCharge = ACharge;
    ATarget.Reason = Text(AElement, ACharge ? "ChargeReason" : "DiscountReason");
    ATarget.Percentage = Decimal(AElement, ACharge ? "ChargeRate" : "DiscountRate");
    ATarget.Amount = Decimal(AElement, ACharge ? "ChargeAmount" : "DiscountAmount");
}

// Fills a line that the caller owns and appends afterwards. APosition counts from 1 and serves
// only as a substitute for a missing number.
void ReadLine(const TeiXmlNode* AElement, size_t APosition, TeiInvoiceLine& ALine)
{
    ALine.Id = Text(AElement, "SequenceNumber");
    // The third line without a SequenceNumber gets the id "3".
    if (ALine.Id.empty())
        ALine.Id = std::to_string(APosition);
    ALine.OrderLineReference = Text(AElement, "ReceiverTransactionReference");
    SplitDescription(Text(AElement, "ItemDescription"), ALine.ItemName, ALine.ItemDescription);
    ALine.Quantity = Decimal(AElement, "Quantity");
    ALine.UnitCode = EiFacturaeUnitCode(Text(AElement, "UnitOfMeasure"));
    ALine.NetPrice = Decimal(AElement, "UnitPriceWithoutTax");
    // Discounts and charges end up in one list, discounts first, told apart by IsCharge.
    for (const TeiXmlNode* discount : Children(Child(AElement, "DiscountsAndRebates"), "Discount")) {
        auto item = std::make_unique<TeiAllowanceCharge>();
        ReadAllowanceCharge(discount, false, *item);
        item->Amount = Round2(item->Amount);
        ALine.AllowanceCharges.push_back(std::move(item));
    }
    for (const TeiXmlNode* charge : Children(Child(AElement, "Charges"), "Charge")) {
        auto item = std::make_unique<TeiAllowanceCharge>();
        ReadAllowanceCharge(charge, true, *item);
        item->Amount = Round2(item->Amount);
        ALine.AllowanceCharges.push_back(std::move(item));
    }
    ALine.NetAmount = Round2(Decimal(AElement, "GrossAmount"));
    ALine.VatRate = Decimal(Child(Child(AElement, "TaxesOutputs"), "Tax"), "TaxRate");
    // The category is derived from the rate, so VatRate must be assigned first.
    ALine.VatCategory = CategoryOf(ALine.VatRate);
    // Without a LineItemPeriod both dates keep their initial state.
    if (const TeiXmlNode* period = Child(AElement, "LineItemPeriod")) {
        ALine.PeriodStart = Date(period, "StartDate");
        ALine.PeriodEnd = Date(period, "EndDate");
    }
    ALine.Note = Text(AElement, "AdditionalLineItemInformation");
    ALine.SellerItemId = Text(AElement, "ArticleCode");
}

// Takes due date, payment means and accounts from one Installment. The due date belongs to the
// invoice itself, the rest to its payment data.
void ReadInstallment(const TeiXmlNode* AInstallment, TeiInvoice& AInvoice)
{
    TeiPayment& payment = AInvoice.Payment;
    AInvoice.DueDate = Date(AInstallment, "InstallmentDueDate");
    payment.MeansCode = EiFacturaePaymentMeans(Text(AInstallment, "PaymentMeans"));
    // The presence of this element decides whether a transfer is added. Its account is the IBAN,
    // or the AccountNumber when there is no IBAN.
    if (const TeiXmlNode* account = Child(AInstallment, "AccountToBeCredited")) {
        TeiCreditTransfer transfer;
        transfer.AccountId = Text(account, "IBAN");
        if (transfer.AccountId.empty())
            transfer.AccountId = Text(account, "AccountNumber");
        transfer.ServiceProviderId = Text(account, "BIC");
        payment.CreditTransfers.push_back(std::move(transfer));
    }
    payment.RemittanceInfo = Text(AInstallment, "PaymentReconciliationReference");
    payment.DebitedAccount = Text(Child(AInstallment, "AccountToBeDebited"), "IBAN");
}

void FacturaeReadAttachment(const TeiXmlNode* AElement, TeiDocumentReference& ATarget)
{
    // One source text fills both fields, the id and the description.
    ATarget.Id = ATarget.Description = Text(AElement, "AttachmentDescription");
    std::string format = Text(AElement, "AttachmentFormat");
    // The name is built from the format alone, so "pdf" gives "anhang.pdf".
    ATarget.FileName = "anhang." + format;
    ATarget.MimeCode = format == "pdf" ? "application/pdf" : "application/octet-stream";
    EiDecodeBase64Strict(Text(AElement, "AttachmentData"), ATarget.Content);
}

}

// The comparison is exact, including the leading zero. Codes that are not listed, and an empty
// text, give "58".
std::string EiFacturaePaymentMeans(std::string_view ACode)
{
    if (ACode == "01")
        return "10";
    if (ACode == "02")
        return "59";
    if (ACode == "11" || ACode == "16" || ACode == "17")
        return "20";
    if (ACode == "14")
        return "97";
    if (ACode == "19")
        return "48";
    return "58";
}

// Unlisted codes and an empty text give "C62", so the line gets a unit code even when the file
// states none.
std::string EiFacturaeUnitCode(std::string_view ACode)
{
    if (ACode == "02")
        return "HUR";
    if (ACode == "03")
        return "KGM";
    if (ACode == "04")
        return "LTR";
    return "C62";
}

// Fills one party in a fixed order: name, centres, address with contact, and the tax number last,
// because its prefix depends on the country read before it.
void EiReadFacturaeParty(const TeiXmlNode* AParty, TeiParty& ATarget, TeiInvoice& AInvoice)
{
    if (!AParty)
        return;
    const TeiXmlNode* entity = Child(AParty, "LegalEntity");
    // LegalEntity takes precedence over Individual. The second condition assigns to the same
    // variable, so the address and contact lookups below work for either kind.
    if (entity) {
        ATarget.Name = Text(entity, "CorporateName");
        ATarget.TradingName = Text(entity, "TradeName");
    } else if ((entity = Child(AParty, "Individual"))) {
        // Trimmed removes the blank left at the end when there is no second surname: "Ana", "Ruiz"
        // and "" give "Ana Ruiz".
        ATarget.Name = Trimmed(Text(entity, "Name") + " " + Text(entity, "FirstSurname") + " " + Text(entity, "SecondSurname"));
    }
    // The role selects the extension key. The keys do not say which party a centre came from, so a
    // later centre with the same role replaces the earlier value, also across the seller and buyer
    // calls.
    for (const TeiXmlNode* centre : Children(Child(AParty, "AdministrativeCentres"), "AdministrativeCentre")) {
        std::string role = Text(centre, "RoleTypeCode");
        const char* key = role == "01" ? "ES.OficinaContable"
            : role == "02"             ? "ES.OrganoGestor"
            : role == "03"             ? "ES.UnidadTramitadora"
                                       : nullptr;
        // A centre with a role other than the three above leaves no trace in the invoice.
        if (key)
            AInvoice.Extensions[key] = Text(centre, "CentreCode");
    }
    ReadAddress(entity, ATarget.Address);
    if (const TeiXmlNode* contact = Child(entity, "ContactDetails")) {
        ATarget.Contact.Phone = Text(contact, "Telephone");
        ATarget.Contact.Email = Text(contact, "ElectronicMail");
        ATarget.Contact.Name = Text(contact, "ContactPersons");
    }
    std::string number = Text(Child(AParty, "TaxIdentification"), "TaxIdentificationNumber");
    // A Spanish number gets the country prefix unless it already has one: "B12345678" becomes
    // "ESB12345678", and "ESB12345678" stays. Numbers of parties outside Spain are taken as
    // stated.
    if (ATarget.Address.CountryCode != "ES" || StartsWithIgnoringCase(number, "ES"))
        ATarget.VatId = std::move(number);
    else
        ATarget.VatId = "ES" + number;
}

bool EiIsFacturae(const TeiXmlDocument* ADocument)
{
    // A null document and a document without a root both give false, so callers need no check of
    // their own.
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    return root && root->LocalName() == "Facturae" && StartsWithIgnoringCase(root->NamespaceURI(), EiFacturaeNamespacePrefix);
}

std::unique_ptr<TeiInvoice> EiReadFacturae(const TeiXmlDocument* ADocument)
{
    // This must come first, since it also rules out a null document and a missing root before both
    // are used below.
    if (!EiIsFacturae(ADocument))
        throw EeiXmlError("Keine Facturae-Datei");
    const TeiXmlNode* root = ADocument->Root();
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;
    // The same text is set for every accepted namespace version.
    inv.Specification = "facturae:3.2.2";
    // This is the default currency; a currency in InvoiceIssueData replaces it further down.
    inv.CurrencyCode = Text(Child(Child(root, "FileHeader"), "Batch"), "InvoiceCurrencyCode");
    const TeiXmlNode* parties = Child(root, "Parties");
    EiReadFacturaeParty(Child(parties, "SellerParty"), inv.Seller, inv);
    EiReadFacturaeParty(Child(parties, "BuyerParty"), inv.Buyer, inv);

    const TeiXmlNode* element = Child(Child(root, "Invoices"), "Invoice");

    const TeiXmlNode* header = Child(element, "InvoiceHeader");
    // Series and number are joined without a separator, "A" and "17" giving "A17". The reference
    // to a corrected invoice is built the same way, so the two can be matched.
    inv.Id = Text(header, "InvoiceSeriesCode") + Text(header, "InvoiceNumber");
    bool corrective = Text(header, "InvoiceClass") == "OR";
    inv.TypeCode = corrective ? "381" : "380";
    // A preceding invoice is recorded only if the class is "OR" and the corrected number is
    // present; a Corrective element under another class is ignored here.
    if (const TeiXmlNode* original = Child(header, "Corrective"); corrective && !Text(original, "InvoiceNumber").empty())
        inv.PrecedingInvoices.push_back(
            {Text(original, "InvoiceSeriesCode") + Text(original, "InvoiceNumber"), Date(original, "InvoiceIssueDate")});

    const TeiXmlNode* issue = Child(element, "InvoiceIssueData");
    inv.IssueDate = Date(issue, "IssueDate");
    inv.ActualDeliveryDate = Date(issue, "OperationDate");
    if (const TeiXmlNode* period = Child(issue, "InvoicingPeriod")) {
        inv.PeriodStart = Date(period, "StartDate");
        inv.PeriodEnd = Date(period, "EndDate");
    }
    std::string currency = Text(issue, "InvoiceCurrencyCode");
    if (!currency.empty())
        inv.CurrencyCode = std::move(currency);
    std::string taxCurrency = Text(issue, "TaxCurrencyCode");
    // Compared only after CurrencyCode has its final value. With EUR for both, TaxCurrencyCode
    // stays unset.
    if (!taxCurrency.empty() && taxCurrency != inv.CurrencyCode)
        inv.TaxCurrencyCode = std::move(taxCurrency);
    std::string description = Text(issue, "InvoiceDescription");
    // Each non-empty line becomes a note. "A\n\nB" adds "A" from 0 to 1, skips the empty piece at
    // 2 and adds "B" from 3 to 4; start is then 5, past the size of 4, and the loop ends. An empty
    // description makes one pass that adds nothing.
    for (size_t start = 0; start <= description.size();) {
        size_t feed = description.find('\n', start);
        if (feed == std::string::npos)
            feed = description.size();
        if (feed > start)
            inv.AddNote(description.substr(start, feed - start), "");
        start = feed + 1;
    }
    inv.PurchaseOrderReference = Text(issue, "ReceiverTransactionReference");
    inv.ProjectReference = Text(issue, "FileReference");
    inv.ContractReference = Text(issue, "ReceiverContractReference");

    for (const TeiXmlNode* tax : Children(Child(element, "TaxesOutputs"), "Tax")) {
        TeiVatBreakdown* vat = inv.AddVat();
        vat->Rate = Decimal(tax, "TaxRate");
        vat->TaxableAmount = Decimal(Child(tax, "TaxableBase"), "TotalAmount");
        vat->TaxAmount = Decimal(Child(tax, "TaxAmount"), "TotalAmount");
        // Category comes from the rate just read, by the same rule as for the lines.
        vat->Category = CategoryOf(vat->Rate);
    }

    const TeiXmlNode* totals = Child(element, "InvoiceTotals");
    inv.LineTotal = Decimal(totals, "TotalGrossAmount");
    for (const TeiXmlNode* discount : Children(Child(totals, "GeneralDiscounts"), "Discount"))
        ReadAllowanceCharge(discount, false, *inv.AddAllowanceCharge(false));
    for (const TeiXmlNode* charge : Children(Child(totals, "GeneralSurcharges"), "Charge"))
        ReadAllowanceCharge(charge, true, *inv.AddAllowanceCharge(true));
    inv.AllowanceTotal = Decimal(totals, "TotalGeneralDiscounts");
    inv.ChargeTotal = Decimal(totals, "TotalGeneralSurcharges");
    inv.TaxExclusiveAmount = Decimal(totals, "TotalGrossAmountBeforeTaxes");
    inv.TaxTotal = Decimal(totals, "TotalTaxOutputs");
    inv.TaxInclusiveAmount = Decimal(totals, "InvoiceTotal");
    inv.PrepaidAmount = Decimal(totals, "TotalPaymentsOnAccount");
    inv.PayableAmount = Decimal(totals, "TotalExecutableAmount");
    // Facturae states no tax of its general discounts and surcharges: they take the first rate.
    if (!inv.VatBreakdown.empty())
        for (const auto& item : inv.AllowanceCharges) {
            // Relies on the TaxesOutputs loop above having run. Without any breakdown the items
            // keep the category and rate they were created with.
            item->VatCategory = inv.VatBreakdown[0]->Category;
            item->VatRate = inv.VatBreakdown[0]->Rate;
        }

    size_t position = 0;
    for (const TeiXmlNode* lineElement : Children(Child(element, "Items"), "InvoiceLine")) {
        auto line = std::make_unique<TeiInvoiceLine>();
        // The counter is raised before the call, so the first line has position 1.
        ReadLine(lineElement, ++position, *line);
        inv.AppendLine(std::move(line));
    }

    // Further installments are not read; due date and payment data come from this one.
    if (const TeiXmlNode* installment = Child(Child(element, "PaymentDetails"), "Installment"))
        ReadInstallment(installment, inv);

    // Legal references explain the breakdowns outside the standard rate, in order; what
    // is left over becomes a note.
    size_t next = 0;
    for (const TeiXmlNode* reference : Children(Child(element, "LegalLiterals"), "LegalReference")) {
        // Breakdowns in category "S" need no reason and are passed over. With the categories S, E,
        // E and three references, the first goes to index 1, the second to index 2 and the third
        // becomes a note.
        while (next < inv.VatBreakdown.size() && inv.VatBreakdown[next]->Category == "S")
            ++next;
        // Moving on right after the assignment gives each breakdown at most one reference.
        if (next < inv.VatBreakdown.size())
            inv.VatBreakdown[next++]->ExemptionReason = reference->Text();
        else
            inv.AddNote(reference->Text(), "");
    }

    if (const TeiXmlNode* additional = Child(element, "AdditionalData")) {
        std::string related = Text(additional, "RelatedInvoice");
        // RelatedInvoice is used only when the Corrective element supplied no reference. It is
        // read as a bare number, hence the default date.
        if (!related.empty() && inv.PrecedingInvoices.empty())
            inv.PrecedingInvoices.push_back({std::move(related), TeiDate()});
        for (const TeiXmlNode* attachment : Children(Child(additional, "RelatedDocuments"), "Attachment"))
            FacturaeReadAttachment(attachment, *inv.AddDocument());
    }
    return invoice;
}

}
