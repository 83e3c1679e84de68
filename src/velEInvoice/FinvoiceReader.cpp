/*
 * Maps a Finvoice document onto a new TeiInvoice. EiReadFinvoice checks the root, then reads the
 * parties, the invoice details, card and direct debit data, the rows and finally the EPI payment
 * block. Amounts are copied as stated, and nearly all number texts pass through FinvoiceNumber,
 * which accepts a decimal comma. The EPI block comes late because it only supplements what came
 * before: it provides a due date if the payment terms had none, and an account if the seller
 * listed none.
 */
#include "velEInvoice/FinvoiceReader.h"
#include "velEInvoice/UnqualifiedElements.h"

#include <utility>

#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// Brings a number into the form with a decimal point before parsing: " 1234,50 " becomes
// "1234.50". Only the first comma is replaced, and a text without one is passed on after trimming.
TeiDecimal FinvoiceNumber(std::string_view AText)
{
    std::string text = Trimmed(AText);
    size_t comma = text.find(',');
    if (comma != std::string::npos)
        text[comma] = '.';
    return EiParseDecimal(text);
}

// Creates the entry in the invoice and fills it in place. Discounts and charges share their
// element names except for the reason, which the flag selects. Category and rate are stated by the
// element itself, so nothing is borrowed from the VAT breakdown.
void FinvoiceReadAllowanceCharge(const TeiXmlNode* AElement, bool AIsCharge, TeiInvoice& AInvoice)
{
    TeiAllowanceCharge* item = AInvoice.AddAllowanceCharge(AIsCharge);
    item->Reason = Text(AElement, AIsCharge ? "ReasonText" : "FreeText");
    item->ReasonCode = Text(AElement, "ReasonCode");
    item->Percentage = EiFinvoiceAmount(AElement, "Percent");
    item->Amount = EiFinvoiceAmount(AElement, "Amount");
    item->BaseAmount = EiFinvoiceAmount(AElement, "BaseAmount");
    item->VatCategory = Text(AElement, "VatCategoryCode");
    item->VatRate = EiFinvoiceAmount(AElement, "VatRatePercent");
}

// Fills a line owned by the caller, which appends it afterwards. All values are copied from the
// row; neither the net amount nor a price is calculated.
void FinvoiceReadRow(const TeiXmlNode* ARow, size_t APosition, TeiInvoiceLine& ALine)
{
    // The id is the position of the row, counted from 1. RowIdentifier is not used for it, as it
    // goes to OrderLineReference below.
    ALine.Id = std::to_string(APosition);
    ALine.SellerItemId = Text(ARow, "ArticleIdentifier");
    ALine.ItemName = Text(ARow, "ArticleName");
    ALine.ItemDescription = Text(ARow, "ArticleDescription");
    ALine.BuyerItemId = Text(ARow, "BuyerArticleIdentifier");
    std::string ean = Text(ARow, "EanCode");
    // A standard id is created only when there is an EAN, so its absence leaves the field unset.
    if (!ean.empty())
        ALine.StandardItemId = TeiId::Create(std::move(ean), "0160");
    // The node itself is needed here because the unit is an attribute of the quantity element;
    // EiFinvoiceAmount would return only the number.
    if (const TeiXmlNode* quantity = Child(ARow, "InvoicedQuantity")) {
        ALine.Quantity = FinvoiceNumber(quantity->Text());
        ALine.UnitCode = quantity->Attr("QuantityUnitCodeUN");
    }
    ALine.PeriodStart = EiFinvoiceDate(ARow, "StartDate");
    ALine.PeriodEnd = EiFinvoiceDate(ARow, "EndDate");
    // Gross price, discount and net price are read independently of each other, so one that is
    // missing is not worked out from the other two.
    ALine.GrossPrice = EiFinvoiceAmount(ARow, "UnitPriceAmount");
    ALine.PriceDiscount = EiFinvoiceAmount(ARow, "UnitPriceDiscountAmount");
    ALine.NetPrice = EiFinvoiceAmount(ARow, "UnitPriceNetAmount");
    if (const TeiXmlNode* base = Child(ARow, "UnitPriceBaseQuantity")) {
        ALine.PriceBaseQuantity = FinvoiceNumber(base->Text());
        ALine.PriceBaseUnitCode = base->Attr("QuantityUnitCodeUN");
    }
    ALine.OrderLineReference = Text(ARow, "RowIdentifier");
    ALine.Note = Text(ARow, "RowFreeText");
    // The row discount is spread over fields of the row itself, which allows one per row. The text
    // of the amount decides whether it exists: "0" creates an entry, a percentage alone does not.
    if (!Text(ARow, "RowDiscountAmount").empty()) {
        auto item = std::make_unique<TeiAllowanceCharge>();
        item->Percentage = EiFinvoiceAmount(ARow, "RowDiscountPercent");
        item->Amount = EiFinvoiceAmount(ARow, "RowDiscountAmount");
        item->BaseAmount = EiFinvoiceAmount(ARow, "RowDiscountBaseAmount");
        item->ReasonCode = Text(ARow, "RowDiscountTypeCode");
        item->Reason = Text(ARow, "RowDiscountTypeText");
        ALine.AllowanceCharges.push_back(std::move(item));
    }
    // Charges, in contrast, have an element of their own and may repeat. They join the discount in
    // the same list and are marked by IsCharge.
    for (const TeiXmlNode* charge : Children(ARow, "RowChargeDetails")) {
        auto item = std::make_unique<TeiAllowanceCharge>();
        item->IsCharge = true;
        item->Reason = Text(charge, "ReasonText");
        item->ReasonCode = Text(charge, "ReasonCode");
        item->Percentage = EiFinvoiceAmount(charge, "Percent");
        item->Amount = EiFinvoiceAmount(charge, "Amount");
        item->BaseAmount = EiFinvoiceAmount(charge, "BaseAmount");
        ALine.AllowanceCharges.push_back(std::move(item));
    }
    ALine.VatRate = EiFinvoiceAmount(ARow, "RowVatRatePercent");
    ALine.VatCategory = Text(ARow, "RowVatCode");
    ALine.NetAmount = EiFinvoiceAmount(ARow, "RowVatExcludedAmount");
}

// Reads the InvoiceDetails block. PayableAmount is not among the totals taken here; it comes later
// from the EPI instruction.
void FinvoiceReadDetails(const TeiXmlNode* ADetails, TeiInvoice& AInvoice)
{
    AInvoice.TypeCode = Text(ADetails, "InvoiceTypeCodeUN");
    // The UN code has priority. Without it "INV02" gives "381", and any other InvoiceTypeCode, or
    // none, gives "380".
    if (AInvoice.TypeCode.empty())
        AInvoice.TypeCode = Text(ADetails, "InvoiceTypeCode") == "INV02" ? "381" : "380";
    AInvoice.Id = Text(ADetails, "InvoiceNumber");
    AInvoice.IssueDate = EiFinvoiceDate(ADetails, "InvoiceDate");
    std::string original = Text(ADetails, "OriginalInvoiceNumber");
    // The number decides whether there is a reference; an original date without a number is
    // ignored.
    if (!original.empty())
        AInvoice.PrecedingInvoices.push_back({std::move(original), EiFinvoiceDate(ADetails, "OriginalInvoiceDate")});
    AInvoice.PeriodStart = EiFinvoiceDate(ADetails, "InvoicingPeriodStartDate");
    AInvoice.PeriodEnd = EiFinvoiceDate(ADetails, "InvoicingPeriodEndDate");
    AInvoice.SalesOrderReference = Text(ADetails, "SellerReferenceIdentifier");
    AInvoice.PurchaseOrderReference = Text(ADetails, "OrderIdentifier");
    AInvoice.ContractReference = Text(ADetails, "AgreementIdentifier");
    AInvoice.BuyerReference = Text(ADetails, "BuyerReferenceIdentifier");
    AInvoice.ProjectReference = Text(ADetails, "ProjectReferenceIdentifier");
    AInvoice.LineTotal = EiFinvoiceAmount(ADetails, "RowsTotalVatExcludedAmount");
    AInvoice.AllowanceTotal = EiFinvoiceAmount(ADetails, "DiscountsTotalVatExcludedAmount");
    AInvoice.ChargeTotal = EiFinvoiceAmount(ADetails, "ChargesTotalVatExcludedAmount");
    AInvoice.TaxExclusiveAmount = EiFinvoiceAmount(ADetails, "InvoiceTotalVatExcludedAmount");
    AInvoice.TaxTotal = EiFinvoiceAmount(ADetails, "InvoiceTotalVatAmount");
    AInvoice.TaxInclusiveAmount = EiFinvoiceAmount(ADetails, "InvoiceTotalVatIncludedAmount");
    AInvoice.RoundingAmount = EiFinvoiceAmount(ADetails, "InvoiceTotalRoundoffAmount");
    AInvoice.PrepaidAmount = EiFinvoiceAmount(ADetails, "InvoicePaidAmount");
    // Each specification becomes one breakdown, with the category copied as the file gives it.
    for (const TeiXmlNode* element : Children(ADetails, "VatSpecificationDetails")) {
        TeiVatBreakdown* vat = AInvoice.AddVat();
        vat->TaxableAmount = EiFinvoiceAmount(element, "VatBaseAmount");
        vat->Rate = EiFinvoiceAmount(element, "VatRatePercent");
        vat->TaxAmount = EiFinvoiceAmount(element, "VatRateAmount");
        vat->Category = Text(element, "VatCode");
        vat->ExemptionReason = Text(element, "VatFreeText");
        vat->ExemptionCode = Text(element, "VatExemptionReasonCode");
    }
    for (const TeiXmlNode* note : Children(ADetails, "InvoiceFreeText"))
        AInvoice.AddNote(note->Text(), "");
    if (const TeiXmlNode* terms = Child(ADetails, "PaymentTermsDetails")) {
        AInvoice.PaymentTermsText = Text(terms, "PaymentTermsFreeText");
        // This is the preferred source of the due date. EiReadFinvoice turns to the EPI date only
        // if the date is still unset after this.
        AInvoice.DueDate = EiFinvoiceDate(terms, "InvoiceDueDate");
    }
    for (const TeiXmlNode* element : Children(ADetails, "DiscountDetails"))
        FinvoiceReadAllowanceCharge(element, false, AInvoice);
    for (const TeiXmlNode* element : Children(ADetails, "ChargeDetails"))
        FinvoiceReadAllowanceCharge(element, true, AInvoice);
}

}

// Only the local name of the root counts; the namespace is not looked at. A null document or a
// missing root gives false.
bool EiIsFinvoice(const TeiXmlDocument* ADocument)
{
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    return root && root->LocalName() == "Finvoice";
}

// The common way to read a number from a child element, so that a decimal comma is accepted
// wherever an amount or a rate appears.
TeiDecimal EiFinvoiceAmount(const TeiXmlNode* AElement, std::string_view AChildName)
{
    return FinvoiceNumber(Text(AElement, AChildName));
}

TeiDate EiFinvoiceDate(const TeiXmlNode* AElement, std::string_view AChildName)
{
    // Only the text of the element is used; attributes of the date element are not consulted.
    return EiParseDate(Text(AElement, AChildName));
}

// The seller and buyer blocks differ only in the prefix of their element names: "Seller" gives
// "SellerStreetName", "Buyer" gives "BuyerStreetName". A null element leaves the address as it
// was.
void EiReadFinvoiceAddress(const TeiXmlNode* AElement, std::string_view APrefix, TeiAddress& AAddress)
{
    if (!AElement)
        return;
    // The copy makes the concatenations below possible, where a std::string is joined with a
    // literal.
    const std::string prefix(APrefix);
    AAddress.Line1 = Text(AElement, prefix + "StreetName");
    AAddress.City = Text(AElement, prefix + "TownName");
    AAddress.PostCode = Text(AElement, prefix + "PostCodeIdentifier");
    AAddress.Subdivision = Text(AElement, prefix + "CountrySubdivision");
    // CountryCode is the one name in the block that takes no prefix.
    AAddress.CountryCode = Text(AElement, "CountryCode");
}

std::unique_ptr<TeiInvoice> EiReadFinvoice(const TeiXmlDocument* ADocument)
{
    // The check covers null and a missing root as well, so the root can be used without a further
    // test.
    if (!EiIsFinvoice(ADocument))
        throw EeiXmlError("Keine Finvoice-Datei");
    const TeiXmlNode* root = ADocument->Root();
    // The unique_ptr frees the half-built invoice when anything below raises.
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;
    // The version attribute becomes part of the text: "3.0" gives "finvoice:3.0".
    inv.Specification = "finvoice:" + root->Attr("Version");

    const TeiXmlNode* seller = Child(root, "SellerPartyDetails");
    std::string sellerId = Text(seller, "SellerPartyIdentifier");
    // An empty identifier creates no registration; the buyer is handled in the same way below.
    if (!sellerId.empty())
        inv.Seller.LegalRegistration = TeiId::Create(std::move(sellerId), "");
    inv.Seller.Name = Text(seller, "SellerOrganisationName");
    inv.Seller.TradingName = Text(seller, "SellerOrganisationTradingName");
    inv.Seller.VatId = Text(seller, "SellerOrganisationTaxCode");
    EiReadFinvoiceAddress(Child(seller, "SellerPostalAddressDetails"), "Seller", inv.Seller.Address);
    // Contact names and communication details are children of the root and not of the party block,
    // hence the lookup from root.
    inv.Seller.Contact.Name = Text(root, "SellerContactPersonName");
    if (const TeiXmlNode* communication = Child(root, "SellerCommunicationDetails")) {
        inv.Seller.Contact.Phone = Text(communication, "SellerPhoneNumberIdentifier");
        inv.Seller.Contact.Email = Text(communication, "SellerEmailaddressIdentifier");
    }
    if (const TeiXmlNode* information = Child(root, "SellerInformationDetails")) {
        inv.Seller.LegalInfo = Text(information, "SellerAdditionalLegalInfo");
        // Each account of the seller becomes a transfer of its own, in the order of the file.
        for (const TeiXmlNode* account : Children(information, "SellerAccountDetails"))
            inv.Payment.CreditTransfers.push_back(
                {Text(account, "SellerAccountID"), Text(account, "SellerAccountName"), Text(account, "SellerBic")});
    }
    // Remembers whether the seller named accounts of its own. At this point the list can hold
    // nothing else, and the EPI beneficiary below is taken only if this is false.
    const bool sellerAccounts = !inv.Payment.CreditTransfers.empty();

    const TeiXmlNode* buyer = Child(root, "BuyerPartyDetails");
    std::string buyerId = Text(buyer, "BuyerPartyIdentifier");
    if (!buyerId.empty())
        inv.Buyer.LegalRegistration = TeiId::Create(std::move(buyerId), "");
    inv.Buyer.Name = Text(buyer, "BuyerOrganisationName");
    inv.Buyer.VatId = Text(buyer, "BuyerOrganisationTaxCode");
    EiReadFinvoiceAddress(Child(buyer, "BuyerPostalAddressDetails"), "Buyer", inv.Buyer.Address);
    inv.Buyer.Contact.Name = Text(root, "BuyerContactPersonName");
    if (const TeiXmlNode* communication = Child(root, "BuyerCommunicationDetails")) {
        inv.Buyer.Contact.Phone = Text(communication, "BuyerPhoneNumberIdentifier");
        inv.Buyer.Contact.Email = Text(communication, "BuyerEmailaddressIdentifier");
    }
    inv.ActualDeliveryDate = EiFinvoiceDate(Child(root, "DeliveryDetails"), "DeliveryDate");

    // Must run before the EPI block, which looks at DueDate to see whether the payment terms
    // supplied one.
    FinvoiceReadDetails(Child(root, "InvoiceDetails"), inv);

    // Card and direct debit data are optional and independent of each other. Neither sets a means
    // code; that is left to the EPI instruction.
    if (const TeiXmlNode* card = Child(root, "PaymentCardInfo")) {
        inv.Payment.CardPan = Text(card, "PrimaryAccountNumber");
        inv.Payment.CardHolder = Text(card, "CardHolderName");
    }
    if (const TeiXmlNode* debit = Child(root, "DirectDebitInfo")) {
        inv.Payment.MandateId = Text(debit, "MandateReference");
        inv.Payment.CreditorId = Text(debit, "CreditorIdentifier");
        inv.Payment.DebitedAccount = Text(debit, "DebitedAccountID");
    }

    size_t position = 0;
    for (const TeiXmlNode* row : Children(root, "InvoiceRow")) {
        auto line = std::make_unique<TeiInvoiceLine>();
        // Raising the counter before the call gives the first row the id "1".
        FinvoiceReadRow(row, ++position, *line);
        inv.AppendLine(std::move(line));
    }

    const TeiXmlNode* epi = Child(root, "EpiDetails");
    if (const TeiXmlNode* instruction = Child(epi, "EpiPaymentInstructionDetails")) {
        inv.Payment.RemittanceInfo = Text(instruction, "EpiRemittanceInfoIdentifier");
        // This is the one place where the payable amount is set, so a document without an EPI
        // instruction leaves it unset.
        inv.PayableAmount = EiFinvoiceAmount(instruction, "EpiInstructedAmount");
        // The date of the payment instruction is a substitute and does not overrule the due date
        // of the payment terms.
        if (inv.DueDate.IsNone())
            inv.DueDate = EiFinvoiceDate(instruction, "EpiDateOptionDate");
        inv.Payment.MeansCode = Text(instruction, "EpiPaymentMeansCode");
    }
    const TeiXmlNode* parties = Child(epi, "EpiPartyDetails");
    // Adding the beneficiary next to the seller's own accounts could list the same account twice,
    // so it serves only as a substitute. The account comes from the beneficiary block, the bank
    // identifier from the neighbouring EpiBfiPartyDetails, and the account name is left empty.
    if (const TeiXmlNode* beneficiary = Child(parties, "EpiBeneficiaryPartyDetails"); beneficiary && !sellerAccounts)
        inv.Payment.CreditTransfers.push_back(
            {Text(beneficiary, "EpiAccountID"), "", Text(Child(parties, "EpiBfiPartyDetails"), "EpiBfiIdentifier")});

    // Comes last because both sources of transfers and the stated means code must be known. A
    // document with an account but no code gets "58"; one with neither, such as a plain card
    // payment, keeps an empty code.
    if (inv.Payment.MeansCode.empty() && !inv.Payment.CreditTransfers.empty())
        inv.Payment.MeansCode = "58";
    return invoice;
}

}
