/*
 * Turns the XML tree of an ebInterface invoice into a TeiInvoice. EiReadEbInterface drives it: it
 * checks the root and the version, builds one TeiQualifiedElements from the root's namespace and
 * hands that to the helpers for lines, allowances and payment. EiReadEbInterfaceParty takes the
 * namespace from its own element instead, so it can be called without that object. The sums come
 * last because they run over the lines, allowances and VAT entries collected before. An exception
 * from a helper passes through to the caller, and no partly filled invoice is returned.
 */
#include "velEInvoice/EbInterfaceReader.h"

#include <cstring>
#include <utility>

#include "velEInvoice/QualifiedElements.h"
#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// Fills an item that the caller has already created as allowance or charge, so IsCharge is not
// touched here.
void EbiReadAllowanceCharge(const TeiQualifiedElements& AX, const TeiXmlNode* AElement, TeiAllowanceCharge& AItem)
{
    AItem.BaseAmount = AX.Decimal(AElement, "BaseAmount");
    AItem.Percentage = AX.Decimal(AElement, "Percentage");
    // The base is kept only together with a percentage. A BaseAmount of 200 with an Amount of 10
    // and no Percentage leaves the base empty and the amount at 10.
    if (AItem.Percentage.IsEmpty())
        AItem.BaseAmount = TeiDecimal::Empty();
    AItem.Amount = AX.Decimal(AElement, "Amount");
    AItem.Reason = AX.Text(AElement, "Comment");
    // TaxPercent supplies two values: its text is the rate and its TaxCategoryCode attribute is
    // the category.
    if (const TeiXmlNode* tax = AX.Child(AElement, "TaxItem")) {
        AItem.VatRate = AX.Decimal(tax, "TaxPercent");
        AItem.VatCategory = Attr(AX.Child(tax, "TaxPercent"), "TaxCategoryCode");
    }
}

// ANumber is the position counted by the caller from 1; it becomes the Id when the line has no
// PositionNumber.
void EbiReadLine(const TeiQualifiedElements& AX, const TeiXmlNode* AElement, size_t ANumber, TeiInvoiceLine& ALine)
{
    ALine.Id = AX.Text(AElement, "PositionNumber");
    if (ALine.Id.empty())
        ALine.Id = std::to_string(ANumber);
    // The meaning of a Description follows from its position: the first is the name, the second
    // the description, and further ones are not taken over.
    std::vector<TeiXmlNode*> descriptions = AX.Children(AElement, "Description");
    if (!descriptions.empty())
        ALine.ItemName = descriptions[0]->Text();
    if (descriptions.size() > 1)
        ALine.ItemDescription = descriptions[1]->Text();
    // Any type other than the two tested ones ends up as the seller's number. When several numbers
    // fall to the same target, the last one in the list wins, except that targets do not affect
    // one another.
    for (const TeiXmlNode* number : AX.Children(AElement, "ArticleNumber")) {
        std::string type = number->Attr("ArticleNumberType");
        if (type == "InvoiceRecipientsArticleNumber")
            ALine.BuyerItemId = number->Text();
        else if (type == "GTIN")
            ALine.StandardItemId = TeiId::Create(number->Text(), "0160");
        else
            ALine.SellerItemId = number->Text();
    }
    // The nodes are kept instead of their texts because the unit and the base quantity are
    // attributes on them. Both are tested before either is dereferenced.
    const TeiXmlNode* quantity = AX.Child(AElement, "Quantity");
    const TeiXmlNode* price = AX.Child(AElement, "UnitPrice");
    if (!quantity || !price)
        throw EeiXmlError("ebInterface: Position ohne Quantity oder UnitPrice");
    ALine.Quantity = EiParseDecimal(quantity->Text());
    ALine.UnitCode = quantity->Attr("Unit");
    ALine.NetPrice = EiParseDecimal(price->Text());
    std::string base = price->Attr("BaseQuantity");
    // The base quantity has no unit of its own here, so it takes the unit of the line's quantity:
    // a BaseQuantity of 100 on a line in "KGM" means a price per 100 KGM. UnitCode must therefore
    // be set before this step.
    if (!base.empty()) {
        ALine.PriceBaseQuantity = EiParseDecimal(base);
        ALine.PriceBaseUnitCode = ALine.UnitCode;
    }
    const TeiXmlNode* details = AX.Child(AElement, "ReductionAndSurchargeListLineItemDetails");
    // Reductions are appended before surcharges, whatever their order in the XML.
    for (const char* kind : {"ReductionListLineItem", "SurchargeListLineItem"})
        for (const TeiXmlNode* element : AX.Children(details, kind)) {
            auto item = std::make_unique<TeiAllowanceCharge>();
            // kind is a plain char pointer, so strcmp compares the characters where == would
            // compare addresses.
            item->IsCharge = std::strcmp(kind, "SurchargeListLineItem") == 0;
            item->Percentage = AX.Decimal(element, "Percentage");
            item->Amount = AX.Decimal(element, "Amount");
            item->Reason = AX.Text(element, "Comment");
            ALine.AllowanceCharges.push_back(std::move(item));
        }
    ALine.OrderLineReference = AX.Text(AX.Child(AElement, "InvoiceRecipientsOrderReference"), "OrderPositionNumber");
    for (const TeiXmlNode* classification : AX.Children(AElement, "Classification"))
        ALine.Classifications.push_back(TeiId::Create(classification->Text(), classification->Attr("ClassificationSchema")));
    ALine.Note = AX.Text(AElement, "AdditionalInformation");
    if (const TeiXmlNode* tax = AX.Child(AElement, "TaxItem")) {
        ALine.VatRate = AX.Decimal(tax, "TaxPercent");
        ALine.VatCategory = Attr(AX.Child(tax, "TaxPercent"), "TaxCategoryCode");
    }
    // The stated amount is taken as it is, not computed from quantity and price. EiReadEbInterface
    // adds it to LineTotal, where an empty amount counts as 0.
    ALine.NetAmount = AX.Decimal(AElement, "LineItemAmount");
}

// The branches do not exclude each other. With both a direct debit and a bank transfer, the
// details of both are kept and the later branch sets the code, here "58".
void EbiReadPayment(const TeiQualifiedElements& AX, const TeiXmlNode* AMethod, TeiPayment& APayment)
{
    APayment.MeansText = AX.Text(AMethod, "Comment");
    if (const TeiXmlNode* debit = AX.Child(AMethod, "SEPADirectDebit")) {
        APayment.MeansCode = "59";
        APayment.DebitedAccount = AX.Text(debit, "IBAN");
        APayment.CreditorId = AX.Text(debit, "CreditorID");
        APayment.MandateId = AX.Text(debit, "MandateReference");
    }
    if (const TeiXmlNode* transfer = AX.Child(AMethod, "UniversalBankTransaction")) {
        APayment.MeansCode = "58";
        for (const TeiXmlNode* account : AX.Children(transfer, "BeneficiaryAccount")) {
            TeiCreditTransfer item;
            item.AccountId = AX.Text(account, "IBAN");
            // The IBAN has precedence; BankAccountNr is used only when no IBAN text was found.
            if (item.AccountId.empty())
                item.AccountId = AX.Text(account, "BankAccountNr");
            item.ServiceProviderId = AX.Text(account, "BIC");
            item.AccountName = AX.Text(account, "BankAccountOwner");
            APayment.CreditTransfers.push_back(std::move(item));
        }
        APayment.RemittanceInfo = AX.Text(transfer, "PaymentReference");
    }
    if (const TeiXmlNode* card = AX.Child(AMethod, "PaymentCard")) {
        APayment.MeansCode = "48";
        APayment.CardPan = AX.Text(card, "PrimaryAccountNumber");
        APayment.CardHolder = AX.Text(card, "CardHolderName");
    }
    // Must stay behind the other branches, since it gives "ZZZ" only when none of them has set a
    // code.
    if (AX.Child(AMethod, "OtherPayment") && APayment.MeansCode.empty())
        APayment.MeansCode = "ZZZ";
}

}

// Tests the root name and the start of the namespace, not the version: a "4p3" namespace passes
// here and is turned down separately by EiReadEbInterface with its own message. A null document or
// a missing root gives false.
bool EiIsEbInterface(const TeiXmlDocument* ADocument)
{
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    if (!root || root->LocalName() != "Invoice")
        return false;
    const std::string& ns = root->NamespaceURI();
    const size_t length = std::strlen(EiEbInterfaceNamespaceBase);
    return ns.size() >= length && EiEqualsIgnoringCase(std::string_view(ns).substr(0, length), EiEbInterfaceNamespaceBase);
}

bool EiEbInterfaceBeforeFive(std::string_view ANamespace)
{
    // Only the length of the base is used, its text is not compared, so the caller must know that
    // the namespace is an ebInterface one. The character after the base decides: "4p3" gives true,
    // "6p1" false, and nothing after the base gives false.
    const size_t base = std::strlen(EiEbInterfaceNamespaceBase);
    return ANamespace.size() > base && ANamespace[base] >= '0' && ANamespace[base] < '5';
}

std::string EiEbInterfaceDocumentType(std::string_view ADocumentType)
{
    // The comparison is exact, including case. "SelfBilling" gives "389", while both credit types
    // share "381".
    static const std::pair<std::string_view, const char*> types[] = {{"CreditMemo", "381"}, {"SubsequentCredit", "381"},
        {"InvoiceForAdvancePayment", "386"}, {"SelfBilling", "389"}, {"FinalSettlement", "877"},
        {"InvoiceForPartialDelivery", "326"}, {"SubsequentDebit", "383"}};
    for (const auto& [type, code] : types)
        if (type == ADocumentType)
            return code;
    return "380";
}

std::string EiReadEbInterfaceParty(const TeiXmlNode* AElement, TeiParty& AParty)
{
    // Without an element there is no namespace to read with, so this test has to come before the
    // next line.
    if (!AElement)
        return {};
    TeiQualifiedElements x(AElement->NamespaceURI());
    AParty.VatId = x.Text(AElement, "VATIdentificationNumber");
    // Eight zeros are treated as no VAT number, so that they do not appear as one in the party.
    if (AParty.VatId == "00000000")
        AParty.VatId.clear();
    // "FN" sets the single legal registration, so a later one replaces an earlier one; the other
    // types are appended. A type without its own branch is itself stored as the scheme of the
    // identifier.
    for (const TeiXmlNode* further : x.Children(AElement, "FurtherIdentification")) {
        std::string type = further->Attr("IdentificationType");
        if (type == "FN")
            AParty.LegalRegistration = TeiId::Create(further->Text(), "");
        else if (type == "GLN")
            AParty.Identifiers.push_back(TeiId::Create(further->Text(), "0088"));
        else if (type == "Other")
            AParty.Identifiers.push_back(TeiId::Create(further->Text(), ""));
        else
            AParty.Identifiers.push_back(TeiId::Create(further->Text(), type));
    }
    if (const TeiXmlNode* address = x.Child(AElement, "Address")) {
        AParty.Name = x.Text(address, "Name");
        AParty.TradingName = x.Text(address, "TradingName");
        AParty.Address.Line1 = x.Text(address, "Street");
        AParty.Address.City = x.Text(address, "Town");
        AParty.Address.PostCode = x.Text(address, "ZIP");
        if (const TeiXmlNode* country = x.Child(address, "Country"))
            AParty.Address.CountryCode = country->Attr("CountryCode");
        // Phone and email stand in Address but belong to the party's contact; the contact's name
        // comes from the separate Contact element below. Either element may be absent without
        // affecting the other.
        AParty.Contact.Phone = x.Text(address, "Phone");
        AParty.Contact.Email = x.Text(address, "Email");
    }
    if (const TeiXmlNode* contact = x.Child(AElement, "Contact"))
        AParty.Contact.Name = x.Text(contact, "Name");
    return x.Text(x.Child(AElement, "OrderReference"), "OrderID");
}

std::unique_ptr<TeiInvoice> EiReadEbInterface(const TeiXmlDocument* ADocument)
{
    // Also covers a null document: past this point ADocument and its root are not null, and the
    // namespace is at least as long as the base, so the substr calls below cannot start beyond its
    // end.
    if (!EiIsEbInterface(ADocument))
        throw EeiXmlError("Keine ebInterface-Datei");
    const TeiXmlNode* root = ADocument->Root();
    const std::string ns = root->NamespaceURI();
    // The versions before 5.0 state their taxes in VAT/VATItem and the line's rate in
    // other elements than TaxItem: read with this reader they would give an invoice
    // without tax and a wrong payable amount, so they are refused.
    if (EiEbInterfaceBeforeFive(ns)) {
        std::string shown = ns.substr(std::strlen(EiEbInterfaceNamespaceBase), 3);
        // Turns the version segment into its usual form for the message, "4p3" into "4.3". The
        // size test guards the access to the second character.
        if (shown.size() == 3 && shown[1] == 'p')
            shown[1] = '.';
        throw EeiXmlError("ebInterface " + shown + " wird nicht unterstützt; lesbar sind die Versionen ab 5.0.");
    }
    TeiQualifiedElements x(ns);
    // The unique_ptr frees the half-built invoice when anything below raises.
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;

    // The version segment is stored unchanged, for example "ebinterface:6p1".
    inv.Specification = "ebinterface:" + ns.substr(std::strlen(EiEbInterfaceNamespaceBase), 3);
    inv.TypeCode = EiEbInterfaceDocumentType(root->Attr("DocumentType"));
    inv.CurrencyCode = root->Attr("InvoiceCurrency");
    inv.Id = x.Text(root, "InvoiceNumber");
    inv.IssueDate = x.Date(root, "InvoiceDate");
    for (const TeiXmlNode* related : x.Children(root, "RelatedDocument"))
        inv.PrecedingInvoices.push_back({x.Text(related, "InvoiceNumber"), x.Date(related, "InvoiceDate")});
    // The cancelled document is a fallback: it is entered only when no RelatedDocument has
    // supplied a preceding invoice.
    const TeiXmlNode* cancelled = x.Child(root, "CancelledOriginalDocument");
    if (cancelled && inv.PrecedingInvoices.empty())
        inv.PrecedingInvoices.push_back({x.Text(cancelled, "InvoiceNumber"), x.Date(cancelled, "InvoiceDate")});

    const TeiXmlNode* delivery = x.Child(root, "Delivery");
    inv.DespatchAdviceReference = x.Text(delivery, "DeliveryID");
    inv.ActualDeliveryDate = x.Date(delivery, "Date");
    if (const TeiXmlNode* period = x.Child(delivery, "Period")) {
        inv.PeriodStart = x.Date(period, "FromDate");
        inv.PeriodEnd = x.Date(period, "ToDate");
    }
    const TeiXmlNode* deliveryAddress = x.Child(delivery, "Address");
    inv.DeliverToName = x.Text(deliveryAddress, "Name");
    inv.DeliverToAddress.Line1 = x.Text(deliveryAddress, "Street");
    inv.DeliverToAddress.City = x.Text(deliveryAddress, "Town");
    inv.DeliverToAddress.PostCode = x.Text(deliveryAddress, "ZIP");
    if (const TeiXmlNode* country = x.Child(deliveryAddress, "Country"))
        inv.DeliverToAddress.CountryCode = country->Attr("CountryCode");

    // The same OrderReference element means different things by party: under Biller it is the
    // sales order, under InvoiceRecipient the purchase order.
    inv.SalesOrderReference = EiReadEbInterfaceParty(x.Child(root, "Biller"), inv.Seller);
    const TeiXmlNode* recipient = x.Child(root, "InvoiceRecipient");
    inv.PurchaseOrderReference = EiReadEbInterfaceParty(recipient, inv.Buyer);
    inv.BuyerAccountingReference = x.Text(recipient, "AccountingArea");

    // Counts across all item lists, not per list, so substitute Ids do not repeat: lists of 2 and
    // 3 lines are numbered 1 to 5.
    size_t count = 0;
    for (const TeiXmlNode* list : x.Children(x.Child(root, "Details"), "ItemList"))
        for (const TeiXmlNode* element : x.Children(list, "ListLineItem")) {
            // The line is filled before the invoice takes ownership, so a line that raises is
            // never appended.
            auto line = std::make_unique<TeiInvoiceLine>();
            EbiReadLine(x, element, ++count, *line);
            inv.AppendLine(std::move(line));
        }

    if (const TeiXmlNode* details = x.Child(root, "ReductionAndSurchargeDetails"))
        for (const char* kind : {"Reduction", "Surcharge"})
            for (const TeiXmlNode* element : x.Children(details, kind))
                EbiReadAllowanceCharge(x, element, *inv.AddAllowanceCharge(std::strcmp(kind, "Surcharge") == 0));

    for (const TeiXmlNode* item : x.Children(x.Child(root, "Tax"), "TaxItem")) {
        TeiVatBreakdown* vat = inv.AddVat();
        vat->TaxableAmount = x.Decimal(item, "TaxableAmount");
        vat->Rate = x.Decimal(item, "TaxPercent");
        vat->Category = Attr(x.Child(item, "TaxPercent"), "TaxCategoryCode");
        vat->TaxAmount = x.Decimal(item, "TaxAmount");
        vat->ExemptionReason = x.Text(item, "Comment");
    }

    // These amounts are taken as stated and are not compared with the sums derived at the end.
    inv.TaxInclusiveAmount = x.Decimal(root, "TotalGrossAmount");
    inv.PrepaidAmount = x.Decimal(root, "PrepaidAmount");
    inv.RoundingAmount = x.Decimal(root, "RoundingAmount");
    inv.PayableAmount = x.Decimal(root, "PayableAmount");

    if (const TeiXmlNode* method = x.Child(root, "PaymentMethod"))
        EbiReadPayment(x, method, inv.Payment);

    if (const TeiXmlNode* conditions = x.Child(root, "PaymentConditions")) {
        inv.DueDate = x.Date(conditions, "DueDate");
        inv.PaymentTermsText = x.Text(conditions, "Comment");
        for (const TeiXmlNode* discount : x.Children(conditions, "Discount")) {
            TeiPaymentTerm term;
            term.DueDate = x.Date(discount, "PaymentDate");
            term.DiscountBase = x.Decimal(discount, "BaseAmount");
            term.DiscountPercent = x.Decimal(discount, "Percentage");
            term.DiscountAmount = x.Decimal(discount, "Amount");
            inv.PaymentTerms.push_back(std::move(term));
        }
    }

    std::string comment = x.Text(root, "Comment");
    // Makes one note of each non-empty line of the comment. For "A\n\nB" start goes 0, 2, 3, 5:
    // "A" is added, the empty line at 2 is skipped, "B" is added, and 5 exceeds the size of 4 and
    // ends the loop.
    for (size_t start = 0; start <= comment.size();) {
        size_t feed = comment.find('\n', start);
        if (feed == std::string::npos)
            feed = comment.size();
        if (feed > start)
            inv.AddNote(comment.substr(start, feed - start), "");
        start = feed + 1;
    }

    // Starting from Zero gives an invoice without lines a total of 0 instead of no value.
    inv.LineTotal = TeiDecimal::Zero();
    for (const auto& line : inv.Lines())
        inv.LineTotal = inv.LineTotal + line->NetAmount;
    inv.TaxExclusiveAmount = inv.LineTotal;
    // With lines of 100 and 50, a reduction of 15 and a surcharge of 5, LineTotal stays 150,
    // AllowanceTotal is 15, ChargeTotal is 5 and TaxExclusiveAmount becomes 140. Without items of
    // a kind, its total is not assigned here.
    for (const auto& item : inv.AllowanceCharges) {
        if (item->IsCharge) {
            inv.ChargeTotal = inv.ChargeTotal + item->Amount;
            inv.TaxExclusiveAmount = inv.TaxExclusiveAmount + item->Amount;
        } else {
            inv.AllowanceTotal = inv.AllowanceTotal + item->Amount;
            inv.TaxExclusiveAmount = inv.TaxExclusiveAmount - item->Amount;
        }
    }
    // The tax is the sum of the stated tax amounts, not recomputed from base and rate; without tax
    // items it is 0.
    inv.TaxTotal = TeiDecimal::Zero();
    for (const auto& vat : inv.VatBreakdown)
        inv.TaxTotal = inv.TaxTotal + vat->TaxAmount;
    return invoice;
}

}
