/*
 * Builds a TeiInvoice from the XML tree of a KSeF invoice, the Faktura document of the Polish
 * e-invoicing system. EiReadKsef goes through seller, buyer and the Fa block with its lines, VAT
 * sums, payment and contract data, and works out the totals near the end. The order matters: VAT
 * rows take their rates from lines read before them, and the totals add up both. Where the VAT
 * bases and the lines differ, one document-level allowance or charge closes the gap. The helpers
 * keep no state and write only to their results or the objects passed in.
 */
#include "velEInvoice/KsefReader.h"

#include <cstring>
#include <utility>

#include "velEInvoice/QualifiedElements.h"
#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// Keeps "not stated" apart from "not mapped": an empty form gives an empty code, while a form
// outside the table, such as "3", gives ZZZ. Form "6" gives 58.
std::string KsefMeansCode(std::string_view AForm)
{
    if (AForm.empty())
        return {};
    static const std::pair<std::string_view, const char*> codes[] = {{"1", "10"}, {"2", "48"}, {"4", "20"}, {"6", "58"}};
    for (const auto& [form, code] : codes)
        if (form == AForm)
            return code;
    return "ZZZ";
}

// Compares the whole text, so a kind other than these two, the empty text included, becomes 380.
std::string KsefTypeCode(std::string_view AKind)
{
    if (AKind == "KOR")
        return "381";
    if (AKind == "ZAL")
        return "386";
    return "380";
}

// Fills one line from a FaWiersz element. The net amount is the stated P_11 and the discount is
// only recorded beside it, not subtracted. TeiInvoice::Calculate keeps a net amount that has a
// value, so the discount does not count twice there.
void KsefReadLine(const TeiQualifiedElements& AX, const TeiXmlNode* AElement, TeiInvoiceLine& ALine)
{
    ALine.Id = AX.Text(AElement, "NrWierszaFa");
    ALine.PeriodEnd = AX.Date(AElement, "P_6A");
    ALine.ItemName = AX.Text(AElement, "P_7");
    ALine.SellerItemId = AX.Text(AElement, "Indeks");
    std::string gtin = AX.Text(AElement, "GTIN");
    if (!gtin.empty())
        ALine.StandardItemId = TeiId::Create(std::move(gtin), "0160");
    ALine.UnitCode = AX.Text(AElement, "P_8A");
    ALine.Quantity = AX.Decimal(AElement, "P_8B");
    ALine.NetPrice = AX.Decimal(AElement, "P_9A");
    std::string discount = AX.Text(AElement, "P_10");
    // A negative discount is a surcharge: "-5" becomes a charge of 5 with the reason "Narzut", "5"
    // an allowance of 5 with "Rabat". The sign moves into IsCharge, so Amount itself is not
    // negative. A text that yields no number leaves Amount without value.
    if (!discount.empty()) {
        TeiDecimal value = EiParseDecimal(discount);
        auto item = std::make_unique<TeiAllowanceCharge>();
        item->IsCharge = value.Sign() < 0;
        item->Amount = value.HasValue() ? value.Abs().Round(2) : value;
        item->Reason = item->IsCharge ? "Narzut" : "Rabat";
        ALine.AllowanceCharges.push_back(std::move(item));
    }
    ALine.NetAmount = AX.Decimal(AElement, "P_11");
    std::string rate = AX.Text(AElement, "P_12");
    // P_12 may hold a number or a word such as "zw", so it goes through EiKsefRateCategory.
    // Without it the line is taken as category S with the rate in P_12_XII.
    if (!rate.empty()) {
        EiKsefRateCategory(rate, ALine.VatCategory, ALine.VatRate);
    } else {
        ALine.VatCategory = "S";
        ALine.VatRate = AX.Decimal(AElement, "P_12_XII");
    }
}

}

// The root name must match exactly, the namespace only in its leading part and without regard to
// case, so what follows the base does not matter. A null document or one without a root gives
// false, which lets EiReadKsef use Root() without a test of its own.
bool EiIsKsef(const TeiXmlDocument* ADocument)
{
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    if (!root || root->LocalName() != "Faktura")
        return false;
    const std::string& ns = root->NamespaceURI();
    const size_t length = std::strlen(EiKsefNamespaceBase);
    return ns.size() >= length && EiEqualsIgnoringCase(std::string_view(ns).substr(0, length), EiKsefNamespaceBase);
}

// Takes the namespace from the element itself, so the caller need not pass one. Without an element
// the address keeps what it held.
void EiReadKsefAddress(const TeiXmlNode* AElement, TeiAddress& AAddress)
{
    if (!AElement)
        return;
    TeiQualifiedElements x(AElement->NamespaceURI());
    AAddress.CountryCode = x.Text(AElement, "KodKraju");
    AAddress.Line1 = x.Text(AElement, "AdresL1");
    std::string second = x.Text(AElement, "AdresL2");
    size_t space = second.find(' ');
    // The second line is split only when it starts with a digit: "00-950 Warszawa" gives post code
    // "00-950" and city "Warszawa", while "Nowy Targ" stays whole as the city. The test for a
    // blank comes first, so second[0] is not read from an empty text.
    if (space != std::string::npos && second[0] >= '0' && second[0] <= '9') {
        AAddress.PostCode = second.substr(0, space);
        AAddress.City = second.substr(space + 1);
    } else {
        AAddress.City = std::move(second);
    }
}

// Sets only mail and phone; a contact name already in AParty stays. Without an element nothing
// changes.
void EiReadKsefContact(const TeiXmlNode* AElement, TeiParty& AParty)
{
    if (!AElement)
        return;
    TeiQualifiedElements x(AElement->NamespaceURI());
    AParty.Contact.Email = x.Text(AElement, "Email");
    AParty.Contact.Phone = x.Text(AElement, "Telefon");
}

// Turns the rate text of a line into category and rate. The listed words carry their category and
// a zero rate, so "zw" gives E and 0; other texts are read as a number under category S, so "23"
// gives S and 23.
void EiKsefRateCategory(std::string_view AText, std::string& ACategory, TeiDecimal& ARate)
{
    static const std::pair<std::string_view, const char*> fixed[] = {{"0 KR", "Z"}, {"0 WDT", "K"}, {"0 EX", "G"},
        {"zw", "E"}, {"oo", "AE"}, {"np II", "AE"}, {"np I", "O"}};
    // Whole texts are compared, so "np I" does not catch "np II" and the order of the table has no
    // effect.
    for (const auto& [text, category] : fixed)
        if (text == AText) {
            ACategory = category;
            ARate = TeiDecimal::Zero();
            return;
        }
    ACategory = "S";
    ARate = EiParseDecimal(AText);
}

// Gives the number n of the P_13_n and P_14_n fields in which a standard rate is summed. A rate of
// 8.00 reads "8" and gives 2. What is not listed, a missing rate included, falls into group 5.
int EiKsefRateGroup(const TeiDecimal& ARate)
{
    // The shortest text: 23.00 reads 23, no value reads 0.
    std::string text = ARate.HasValue() ? EiDecimalText(ARate) : "0";
    if (text == "23" || text == "22")
        return 1;
    if (text == "8" || text == "7")
        return 2;
    if (text == "5")
        return 3;
    if (text == "4" || text == "3")
        return 4;
    return 5;
}

// The sum fields do not tell which of a group's rates applies, so the first category S line of
// that group decides: with a line at 22, group 1 gets 22 and not the default 23. ADefault counts
// only when no line fits.
TeiDecimal EiKsefLineRate(const TeiInvoice& AInvoice, int AGroup, std::string_view ADefault)
{
    for (const auto& line : AInvoice.Lines())
        if (line->VatCategory == "S" && EiKsefRateGroup(line->VatRate) == AGroup)
            return line->VatRate;
    return EiParseDecimal(ADefault);
}

// An empty taxable text means the field is not there and adds no row. The text is tested and not
// its value, so a stated "0" still makes a row. An empty tax text counts as zero, which the
// zero-rated fields rely on.
void EiKsefAddVat(TeiInvoice& AInvoice, const std::string& ACategory, const TeiDecimal& ARate,
    const std::string& ATaxable, const std::string& ATax)
{
    if (ATaxable.empty())
        return;
    TeiVatBreakdown* vat = AInvoice.AddVat();
    vat->Category = ACategory;
    vat->Rate = ARate;
    vat->TaxableAmount = EiParseDecimal(ATaxable);
    vat->TaxAmount = ATax.empty() ? TeiDecimal::Zero() : EiParseDecimal(ATax);
}

std::unique_ptr<TeiInvoice> EiReadKsef(const TeiXmlDocument* ADocument)
{
    if (!EiIsKsef(ADocument))
        throw EeiXmlError("Keine KSeF-Rechnung (Faktura)");
    const TeiXmlNode* root = ADocument->Root();
    const std::string ns = root->NamespaceURI();
    TeiQualifiedElements x(ns);
    // The unique_ptr frees the half-built invoice when anything below raises.
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;
    inv.Specification = "ksef:FA(3)";

    const TeiXmlNode* seller = x.Child(root, "Podmiot1");
    const TeiXmlNode* sellerIds = x.Child(seller, "DaneIdentyfikacyjne");
    inv.Seller.VatId = "PL" + x.Text(sellerIds, "NIP");
    inv.Seller.Name = x.Text(sellerIds, "Nazwa");
    EiReadKsefAddress(x.Child(seller, "Adres"), inv.Seller.Address);
    EiReadKsefContact(x.Child(seller, "DaneKontaktowe"), inv.Seller);

    const TeiXmlNode* buyer = x.Child(root, "Podmiot2");
    const TeiXmlNode* buyerIds = x.Child(buyer, "DaneIdentyfikacyjne");
    std::string nip = x.Text(buyerIds, "NIP");
    std::string euVat = x.Text(buyerIds, "NrVatUE");
    std::string otherId = x.Text(buyerIds, "NrID");
    // The first identifier found wins, in the order NIP, EU VAT number, other number. KodUE "DE"
    // with NrVatUE "999" gives "DE999". NrID is not a VAT number and so goes to LegalRegistration.
    if (!nip.empty())
        inv.Buyer.VatId = "PL" + nip;
    else if (!euVat.empty())
        inv.Buyer.VatId = x.Text(buyerIds, "KodUE") + euVat;
    else if (!otherId.empty())
        inv.Buyer.LegalRegistration = TeiId::Create(std::move(otherId), "");
    inv.Buyer.Name = x.Text(buyerIds, "Nazwa");
    EiReadKsefAddress(x.Child(buyer, "Adres"), inv.Buyer.Address);
    EiReadKsefContact(x.Child(buyer, "DaneKontaktowe"), inv.Buyer);
    std::string customer = x.Text(buyer, "NrKlienta");
    if (!customer.empty())
        inv.Buyer.Identifiers.push_back(TeiId::Create(std::move(customer), ""));

    const TeiXmlNode* fa = x.Child(root, "Fa");
    inv.CurrencyCode = x.Text(fa, "KodWaluty");
    inv.IssueDate = x.Date(fa, "P_1");
    inv.Id = x.Text(fa, "P_2");
    inv.DespatchAdviceReference = x.Text(fa, "WZ");
    inv.ActualDeliveryDate = x.Date(fa, "P_6");
    if (const TeiXmlNode* period = x.Child(fa, "OkresFa")) {
        inv.PeriodStart = x.Date(period, "P_6_Od");
        inv.PeriodEnd = x.Date(period, "P_6_Do");
    }
    std::string rate = x.Text(fa, "KursWalutyZ");
    if (!rate.empty())
        inv.Extensions["PL.KursWaluty"] = std::move(rate);
    inv.TypeCode = KsefTypeCode(x.Text(fa, "RodzajFaktury"));
    for (const TeiXmlNode* corrected : x.Children(fa, "DaneFaKorygowanej"))
        inv.PrecedingInvoices.push_back({x.Text(corrected, "NrFaKorygowanej"), x.Date(corrected, "DataWystFaKorygowanej")});
    for (const TeiXmlNode* note : x.Children(fa, "DodatkowyOpis")) {
        std::string key = x.Text(note, "Klucz");
        // The key "Uwagi" is replaced by an empty text; other keys are passed on with the note.
        inv.AddNote(x.Text(note, "Wartosc"), key == "Uwagi" ? std::string() : key);
    }

    // Must run before the VAT rows are built, since EiKsefLineRate searches these lines for the
    // rate of each group.
    for (const TeiXmlNode* element : x.Children(fa, "FaWiersz")) {
        auto line = std::make_unique<TeiInvoiceLine>();
        KsefReadLine(x, element, *line);
        inv.AppendLine(std::move(line));
    }

    static const char* const defaults[] = {"23", "8", "5", "4", "4"};
    // Group n reads P_13_n and P_14_n and takes its fallback rate from defaults[n - 1]. The test
    // for an empty field saves the search through the lines; EiKsefAddVat would add no row either.
    for (int group = 1; group <= 5; ++group) {
        const std::string digit = std::to_string(group);
        std::string taxable = x.Text(fa, "P_13_" + digit);
        if (!taxable.empty())
            EiKsefAddVat(inv, "S", EiKsefLineRate(inv, group, defaults[group - 1]), taxable, x.Text(fa, "P_14_" + digit));
    }
    static const std::pair<const char*, const char*> zeroRated[] = {{"P_13_6_1", "Z"}, {"P_13_6_2", "K"}, {"P_13_6_3", "G"},
        {"P_13_7", "E"}, {"P_13_8", "O"}, {"P_13_9", "AE"}, {"P_13_10", "AE"}};
    for (const auto& [field, category] : zeroRated) {
        // An O row carries no rate at all, while a line marked "np I" has a rate of zero.
        // TeiInvoice::Calculate still pairs the two, because it compares rates through OrZero.
        const bool outOfScope = std::strcmp(category, "O") == 0;
        EiKsefAddVat(inv, category, outOfScope ? TeiDecimal::Empty() : TeiDecimal::Zero(), x.Text(fa, field), {});
    }

    const TeiXmlNode* exemption = x.Child(x.Child(fa, "Adnotacje"), "Zwolnienie");
    // The three reason fields are joined without a separator, and the result goes to the rows of
    // category E only.
    if (x.Text(exemption, "P_19") == "1") {
        std::string reason = x.Text(exemption, "P_19A") + x.Text(exemption, "P_19B") + x.Text(exemption, "P_19C");
        for (const auto& vat : inv.VatBreakdown)
            if (vat->Category == "E")
                vat->ExemptionReason = reason;
    }
    // Must follow the step above: run earlier, its text could be overwritten by an empty reason. A
    // K row without a reason gets "KSeF P_13 (K)".
    for (const auto& vat : inv.VatBreakdown)
        if (vat->Category != "S" && vat->ExemptionReason.empty())
            vat->ExemptionReason = "KSeF P_13 (" + vat->Category + ")";
    inv.TaxInclusiveAmount = x.Decimal(fa, "P_15");

    if (const TeiXmlNode* payment = x.Child(fa, "Platnosc")) {
        inv.DueDate = x.Date(x.Child(payment, "TerminPlatnosci"), "Termin");
        inv.Payment.MeansCode = KsefMeansCode(x.Text(payment, "FormaPlatnosci"));
        for (const TeiXmlNode* account : x.Children(payment, "RachunekBankowy"))
            inv.Payment.CreditTransfers.push_back({x.Text(account, "NrRB"), x.Text(account, "NazwaBanku"), x.Text(account, "SWIFT")});
    }
    if (const TeiXmlNode* terms = x.Child(fa, "WarunkiTransakcji")) {
        inv.ContractReference = x.Text(x.Child(terms, "Umowy"), "NrUmowy");
        inv.PurchaseOrderReference = x.Text(x.Child(terms, "Zamowienia"), "NrZamowienia");
    }
    inv.Seller.LegalInfo = x.Text(x.Child(x.Child(root, "Stopka"), "Informacje"), "StopkaFaktury");

    // LineTotal comes from the lines, while TaxExclusiveAmount and TaxTotal come from the VAT
    // rows, so both lists must be complete here. Starting from zero gives 0 and not an empty value
    // when a list is empty.
    inv.LineTotal = TeiDecimal::Zero();
    for (const auto& line : inv.Lines())
        inv.LineTotal = inv.LineTotal + line->NetAmount;
    inv.TaxExclusiveAmount = TeiDecimal::Zero();
    inv.TaxTotal = TeiDecimal::Zero();
    for (const auto& vat : inv.VatBreakdown) {
        inv.TaxExclusiveAmount = inv.TaxExclusiveAmount + vat->TaxableAmount;
        inv.TaxTotal = inv.TaxTotal + vat->TaxAmount;
    }
    // Lines of 100 against VAT bases of 90 give an allowance of 10 with the reason "Rabat"; bases
    // of 110 give a charge of 10 with "Narzut". With this item, LineTotal less allowance plus
    // charge equals TaxExclusiveAmount again. Equal sums add no item.
    if (inv.TaxExclusiveAmount != inv.LineTotal) {
        const bool charge = inv.TaxExclusiveAmount > inv.LineTotal;
        TeiAllowanceCharge* item = inv.AddAllowanceCharge(charge);
        item->Amount = (inv.TaxExclusiveAmount - inv.LineTotal).Abs();
        item->Reason = charge ? "Narzut" : "Rabat";
        // The gap is known only as a whole, so the item takes category and rate from the first VAT
        // row. Without rows it keeps neither.
        if (!inv.VatBreakdown.empty()) {
            item->VatCategory = inv.VatBreakdown[0]->Category;
            item->VatRate = inv.VatBreakdown[0]->Rate;
        }
        (charge ? inv.ChargeTotal : inv.AllowanceTotal) = item->Amount;
    }
    // The gross amount is the starting value; DoZaplaty replaces it below if the document states
    // one.
    inv.PayableAmount = inv.TaxInclusiveAmount;
    if (const TeiXmlNode* settlement = x.Child(fa, "Rozliczenie")) {
        const std::pair<const char*, TeiDecimal*> fields[] = {
            {"DoZaplaty", &inv.PayableAmount}, {"SumaOdliczen", &inv.PrepaidAmount}, {"SumaObciazen", &inv.RoundingAmount}};
        // Each target is written only for a field with text, so a missing DoZaplaty does not wipe
        // the payable amount set above. The pointers lead into inv, which outlives this block.
        for (const auto& [name, target] : fields) {
            std::string text = x.Text(settlement, name);
            if (!text.empty())
                *target = EiParseDecimal(text);
        }
    }
    return invoice;
}

}
