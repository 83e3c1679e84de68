/*
 * Builds an indented JSON text from an invoice model that it only reads. Small helpers turn dates,
 * identifiers, addresses, parties and allowances into values of one fixed shape, a walk over the
 * line tree nests sub-lines, and the entry function gathers the lists first and then puts
 * everything into one object. Apart from the entries of Extensions, the set of keys does not
 * depend on the data, so fields without a value still appear. No state outlives a call.
 */
#include "InvoiceJson.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Core/Base64.h"

namespace velEInvoice {

namespace {

using TJson = nlohmann::ordered_json;

std::string Date(const TeiDate& ADate)
{
    // The check comes before Decode, so an absent date gives an empty string and no date parts are
    // formatted.
    if (ADate.IsNone())
        return {};
    auto parts = ADate.Decode();
    char buffer[16];
    // Zero padding keeps the width fixed: year 2024, month 3, day 5 gives 2024-03-05, ten
    // characters plus the terminator in a buffer of 16.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.Year, parts.Month, parts.Day);
    return buffer;
}

TJson Id(const TeiId& AId)
{
    // A braced list in which each element is a pair starting with a string becomes a JSON object,
    // not an array. The other helpers rely on the same rule.
    return {{"Value", AId.Value}, {"Scheme", AId.Scheme}, {"SchemeVersion", AId.SchemeVersion}};
}

TJson Address(const TeiAddress& A)
{
    return {{"Line1", A.Line1}, {"Line2", A.Line2}, {"Line3", A.Line3}, {"City", A.City}, {"PostCode", A.PostCode},
        {"Subdivision", A.Subdivision}, {"CountryCode", A.CountryCode}};
}

TJson Party(const TeiParty& P)
{
    // Starts as an explicit array because a default-constructed value is null, and a party without
    // identifiers would then show null instead of [].
    TJson ids = TJson::array();
    for (const auto& id : P.Identifiers)
        ids.push_back(Id(id));
    return {{"Name", P.Name}, {"TradingName", P.TradingName}, {"Identifiers", ids},
        {"LegalRegistration", Id(P.LegalRegistration)}, {"VatId", P.VatId}, {"TaxRegistrationId", P.TaxRegistrationId},
        {"LegalInfo", P.LegalInfo}, {"ElectronicAddress", Id(P.ElectronicAddress)}, {"Address", Address(P.Address)},
        {"Contact", {{"Name", P.Contact.Name}, {"Phone", P.Contact.Phone}, {"Email", P.Contact.Email}}}};
}

// Serves both the invoice level and the single line. IsCharge tells the two kinds apart; no sign
// is added to the amounts.
TJson AllowanceCharge(const TeiAllowanceCharge& A)
{
    return {{"IsCharge", A.IsCharge}, {"Amount", A.Amount.ToString()}, {"BaseAmount", A.BaseAmount.ToString()},
        {"Percentage", A.Percentage.ToString()}, {"VatCategory", A.VatCategory}, {"VatRate", A.VatRate.ToString()},
        {"Reason", A.Reason}, {"ReasonCode", A.ReasonCode}};
}

// Gives one line without its children: SubLines is left as an empty array, which Lines fills
// afterwards.
TJson LineFields(const TeiInvoiceLine& L)
{
    TJson charges = TJson::array();
    // The entries are held through pointers and dereferenced without a check, so the list must not
    // contain null.
    for (const auto& item : L.AllowanceCharges)
        charges.push_back(AllowanceCharge(*item));
    TJson classifications = TJson::array();
    for (const auto& c : L.Classifications)
        classifications.push_back(Id(c));
    TJson attributes = TJson::array();
    for (const auto& a : L.Attributes)
        attributes.push_back({{"Name", a.Name}, {"Value", a.Value}});
    // SubLines has to be present here as an array. Lines looks it up by key and takes a reference
    // to its array storage, which throws if the value has another type.
    return {{"Id", L.Id}, {"Note", L.Note}, {"ObjectId", Id(L.ObjectId)}, {"Quantity", L.Quantity.ToString()},
        {"UnitCode", L.UnitCode}, {"NetAmount", L.NetAmount.ToString()}, {"OrderLineReference", L.OrderLineReference},
        {"AccountingReference", L.AccountingReference}, {"PeriodStart", Date(L.PeriodStart)},
        {"PeriodEnd", Date(L.PeriodEnd)}, {"AllowanceCharges", charges}, {"NetPrice", L.NetPrice.ToString()},
        {"PriceDiscount", L.PriceDiscount.ToString()}, {"GrossPrice", L.GrossPrice.ToString()},
        {"PriceBaseQuantity", L.PriceBaseQuantity.ToString()}, {"PriceBaseUnitCode", L.PriceBaseUnitCode},
        {"VatCategory", L.VatCategory}, {"VatRate", L.VatRate.ToString()}, {"ItemName", L.ItemName},
        {"ItemDescription", L.ItemDescription}, {"SellerItemId", L.SellerItemId}, {"BuyerItemId", L.BuyerItemId},
        {"StandardItemId", Id(L.StandardItemId)}, {"Classifications", classifications},
        {"OriginCountry", L.OriginCountry}, {"Attributes", attributes}, {"SubLines", TJson::array()},
        {"LineStatusCode", L.LineStatusCode}};
}

// Sub-lines through an explicit stack: the model nests them to any depth.
TJson Lines(const TeiOwnedList<TeiInvoiceLine>& ALines)
{
    TJson result = TJson::array();
    result.get_ref<TJson::array_t&>().reserve(ALines.size());
    // A line still to be written and the array that receives it. Both pointers are borrowed, from
    // the model and from the result being built.
    struct TPending {
        const TeiInvoiceLine* Line;
        TJson* Into;
    };
    std::vector<TPending> pending;
    // Pushed in reverse so that the first line is popped first. With lines A (sub-lines A1, A2)
    // and B, the stack pops A, A1, A2, B, and each array receives its entries in model order.
    for (auto it = ALines.rbegin(); it != ALines.rend(); ++it)
        pending.push_back({it->get(), &result});
    // Every array is reserved to its final size before anything points into it, so the
    // pointers of pending lines stay valid.
    while (!pending.empty()) {
        // Copied out before the pop, since the pushes further down may reuse or reallocate the
        // stack's storage.
        TPending p = pending.back();
        pending.pop_back();
        p.Into->push_back(LineFields(*p.Line));
        // The key already exists, so this finds the value in its place and adds nothing to the
        // object.
        TJson& subLines = p.Into->back()["SubLines"];
        subLines.get_ref<TJson::array_t&>().reserve(p.Line->SubLines.size());
        for (auto it = p.Line->SubLines.rbegin(); it != p.Line->SubLines.rend(); ++it)
            pending.push_back({it->get(), &subLines});
    }
    return result;
}

}

// Amounts go out as the text of ToString, not as JSON numbers, so a consumer does not lose digits
// to floating point. ReadWarnings is not part of the result; ReadVerb prints it separately.
std::string EiInvoiceJson(const TeiInvoice& I)
{
    TJson notes = TJson::array();
    for (const auto& n : I.Notes)
        notes.push_back({{"SubjectCode", n.SubjectCode}, {"Text", n.Text}});
    TJson preceding = TJson::array();
    for (const auto& p : I.PrecedingInvoices)
        preceding.push_back({{"Id", p.Id}, {"IssueDate", Date(p.IssueDate)}});
    TJson transfers = TJson::array();
    for (const auto& t : I.Payment.CreditTransfers)
        transfers.push_back({{"AccountId", t.AccountId}, {"AccountName", t.AccountName}, {"ServiceProviderId", t.ServiceProviderId}});
    TJson terms = TJson::array();
    for (const auto& t : I.PaymentTerms)
        terms.push_back({{"Description", t.Description}, {"DueDate", Date(t.DueDate)}, {"DiscountDays", t.DiscountDays},
            {"DiscountPercent", t.DiscountPercent.ToString()}, {"DiscountBase", t.DiscountBase.ToString()},
            {"DiscountAmount", t.DiscountAmount.ToString()}, {"PenaltyDays", t.PenaltyDays},
            {"PenaltyPercent", t.PenaltyPercent.ToString()}});
    TJson thirdParty = TJson::array();
    for (const auto& t : I.ThirdPartyPayments)
        thirdParty.push_back({{"TypeId", t.TypeId}, {"Amount", t.Amount.ToString()}, {"Description", t.Description}});
    TJson charges = TJson::array();
    for (const auto& a : I.AllowanceCharges)
        charges.push_back(AllowanceCharge(*a));
    TJson breakdown = TJson::array();
    for (const auto& v : I.VatBreakdown)
        breakdown.push_back({{"TaxableAmount", v->TaxableAmount.ToString()}, {"TaxAmount", v->TaxAmount.ToString()},
            {"Category", v->Category}, {"Rate", v->Rate.ToString()}, {"ExemptionReason", v->ExemptionReason},
            {"ExemptionCode", v->ExemptionCode}, {"DueDateCode", v->DueDateCode}});
    // Attachment content can be arbitrary bytes, while JSON strings must be valid UTF-8, hence the
    // encoding.
    TJson documents = TJson::array();
    for (const auto& d : I.AdditionalDocuments)
        documents.push_back({{"Id", d->Id}, {"TypeCode", d->TypeCode}, {"Description", d->Description},
            {"ExternalUri", d->ExternalUri}, {"Content", Velmora::Core::Base64Encode(d->Content)}, {"MimeCode", d->MimeCode},
            {"FileName", d->FileName}});
    // An explicit object, so that an invoice without extensions gives {} and not null.
    TJson extensions = TJson::object();
    for (const auto& [key, value] : I.Extensions)
        extensions[key] = value;
    const auto& P = I.Payment;
    // Totals are taken as they stand in the model and nothing is computed here. A caller that
    // wants calculated ones runs Calculate beforehand, as ReadVerb does on request.
    TJson j = {{"Lines", Lines(I.Lines())}, {"Id", I.Id}, {"IssueDate", Date(I.IssueDate)}, {"TypeCode", I.TypeCode},
        {"CurrencyCode", I.CurrencyCode}, {"TaxCurrencyCode", I.TaxCurrencyCode}, {"TaxPointDate", Date(I.TaxPointDate)},
        {"VatPointDateCode", I.VatPointDateCode}, {"DueDate", Date(I.DueDate)}, {"BuyerReference", I.BuyerReference},
        {"ProjectReference", I.ProjectReference}, {"ProjectName", I.ProjectName}, {"ContractReference", I.ContractReference},
        {"PurchaseOrderReference", I.PurchaseOrderReference}, {"SalesOrderReference", I.SalesOrderReference},
        {"ReceivingAdviceReference", I.ReceivingAdviceReference}, {"DespatchAdviceReference", I.DespatchAdviceReference},
        {"TenderOrLotReference", I.TenderOrLotReference}, {"InvoicedObject", Id(I.InvoicedObject)},
        {"BuyerAccountingReference", I.BuyerAccountingReference}, {"PaymentTermsText", I.PaymentTermsText},
        {"Notes", notes}, {"BusinessProcess", I.BusinessProcess}, {"Specification", I.Specification},
        {"PrecedingInvoices", preceding}, {"Seller", Party(I.Seller)}, {"Buyer", Party(I.Buyer)}, {"Payee", Party(I.Payee)},
        {"TaxRepresentative", Party(I.TaxRepresentative)}, {"DeliverToName", I.DeliverToName},
        {"DeliverToLocation", Id(I.DeliverToLocation)}, {"ActualDeliveryDate", Date(I.ActualDeliveryDate)},
        {"PeriodStart", Date(I.PeriodStart)}, {"PeriodEnd", Date(I.PeriodEnd)},
        {"DeliverToAddress", Address(I.DeliverToAddress)},
        {"Payment", {{"MeansCode", P.MeansCode}, {"MeansText", P.MeansText}, {"RemittanceInfo", P.RemittanceInfo},
                        {"CreditTransfers", transfers}, {"CardPan", P.CardPan}, {"CardHolder", P.CardHolder},
                        {"MandateId", P.MandateId}, {"CreditorId", P.CreditorId}, {"DebitedAccount", P.DebitedAccount}}},
        {"PaymentTerms", terms}, {"ThirdPartyPayments", thirdParty}, {"AllowanceCharges", charges},
        {"LineTotal", I.LineTotal.ToString()}, {"AllowanceTotal", I.AllowanceTotal.ToString()},
        {"ChargeTotal", I.ChargeTotal.ToString()}, {"TaxExclusiveAmount", I.TaxExclusiveAmount.ToString()},
        {"TaxTotal", I.TaxTotal.ToString()}, {"TaxTotalInTaxCurrency", I.TaxTotalInTaxCurrency.ToString()},
        {"TaxInclusiveAmount", I.TaxInclusiveAmount.ToString()}, {"PrepaidAmount", I.PrepaidAmount.ToString()},
        {"RoundingAmount", I.RoundingAmount.ToString()}, {"PayableAmount", I.PayableAmount.ToString()},
        {"VatBreakdown", breakdown}, {"AdditionalDocuments", documents}, {"ShipFrom", Party(I.ShipFrom)},
        {"Invoicer", Party(I.Invoicer)}, {"Invoicee", Party(I.Invoicee)}, {"Extensions", extensions}};
    // Dumping throws on a string that is not valid UTF-8. ReadVerb catches this and returns 1
    // before anything has reached standard output.
    return j.dump(2) + "\n";
}

}
