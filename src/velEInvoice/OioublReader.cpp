/*
 * Runs the plain UBL reader and then rewrites its invoice in place to the codes and totals the
 * rest of the model expects. EiReadOioubl drives this: first the tax categories of breakdowns,
 * top-level lines and document-level charges, then the identifiers of the four parties, last the
 * tax-exclusive total. The mapping functions hold no state and work on what they are handed, so
 * the result depends on EiReadUbl having filled the invoice before.
 */
#include "velEInvoice/OioublReader.h"

#include "velEInvoice/UblReader.h"

namespace velEInvoice {

namespace {

// The designators of the "CC:VAT" schemes by country.
constexpr const char* VatSchemes[][2] = {{"AD", "9922"}, {"AL", "9923"}, {"AT", "9914"}, {"BA", "9924"},
    {"BE", "9925"}, {"BG", "9926"}, {"CH", "9927"}, {"CY", "9928"}, {"CZ", "9929"}, {"DE", "9930"},
    {"EE", "9931"}, {"ES", "9920"}, {"FI", "0213"}, {"GB", "9932"}, {"GR", "9933"}, {"HR", "9934"},
    {"HU", "9910"}, {"IE", "9935"}, {"IT", "0211"}, {"LI", "9936"}, {"LT", "9937"}, {"LU", "9938"},
    {"LV", "9939"}, {"MC", "9940"}, {"ME", "9941"}, {"MK", "9942"}, {"MT", "9943"}, {"NL", "9944"},
    {"PL", "9945"}, {"PT", "9946"}, {"RO", "9947"}, {"RS", "9948"}, {"SI", "9949"}, {"SK", "9950"},
    {"SM", "9951"}};

bool StartsWithDk(std::string_view AText)
{
    return AText.size() >= 2 && (AText[0] == 'D' || AText[0] == 'd') && (AText[1] == 'K' || AText[1] == 'k');
}

}

std::string EiOioublTaxCategoryOf(std::string_view ACategory)
{
    if (ACategory == "StandardRated")
        return "S";
    if (ACategory == "ReverseCharge")
        return "AE";
    if (ACategory == "ZeroRated")
        return "Z";
    return std::string(ACategory);
}

// AIdentifier is changed in the "DK:CVR" case alone: "DK12345678" becomes "12345678" with scheme
// "0184". The comparisons respect case, and an empty scheme falls through to the end and stays
// empty.
std::string EiOioublSchemeOf(std::string_view AScheme, TeiId& AIdentifier)
{
    if (AScheme == "GLN")
        return "0088";
    if (AScheme == "DK:CVR") {
        if (StartsWithDk(AIdentifier.Value))
            AIdentifier.Value.erase(0, 2);
        return "0184";
    }
    if (AScheme == "DK:SE")
        return "0198";
    if (AScheme == "DK:P")
        return "0096";
    if (AScheme == "DUNS")
        return "0060";
    // Two characters followed by ":VAT" are looked up by country, so "DE:VAT" gives "9930".
    if (AScheme.size() == 6 && AScheme.substr(2) == ":VAT") {
        for (const auto& [country, code] : VatSchemes)
            if (AScheme.substr(0, 2) == country)
                return code;
        return {};
    }
    if (AScheme == "ZZZ")
        return {};
    return std::string(AScheme);
}

TeiId EiOioublMapId(const TeiId& AId)
{
    // The copy takes the edit of the value while the scheme is read from AId, so the view passed
    // in stays valid when result.Scheme is assigned.
    TeiId result = AId;
    result.Scheme = EiOioublSchemeOf(AId.Scheme, result);
    return result;
}

void EiOioublMapParty(TeiParty& AParty)
{
    AParty.ElectronicAddress = EiOioublMapId(AParty.ElectronicAddress);
    for (TeiId& id : AParty.Identifiers)
        id = EiOioublMapId(id);
    AParty.LegalRegistration = EiOioublMapId(AParty.LegalRegistration);
    if (AParty.VatId.empty() && !AParty.TaxRegistrationId.empty()) {
        // An existing VatId is never replaced; both numbers are then kept. The clear is needed
        // because a moved-from string has no guaranteed content.
        AParty.VatId = std::move(AParty.TaxRegistrationId);
        AParty.TaxRegistrationId.clear();
    }
}

std::unique_ptr<TeiInvoice> EiReadOioubl(const TeiXmlDocument* ADocument)
{
    std::unique_ptr<TeiInvoice> invoice = EiReadUbl(ADocument);
    TeiInvoice& inv = *invoice;
    for (auto& vat : inv.VatBreakdown) {
        // The name has to be mapped before the test for "Z". "ZeroRated" at 25 percent ends as
        // "S"; at 0 percent or without a rate it stays "Z".
        vat->Category = EiOioublTaxCategoryOf(vat->Category);
        if (vat->Category == "Z" && vat->Rate.HasValue() && !vat->Rate.IsZero())
            vat->Category = "S";
    }
    // Only the top-level lines: the categories of sub-lines stay as the document names them.
    // A line zero rated at a non-zero rate is standard rated as its breakdown is, or the
    // line would fall into a breakdown of its own (a zero rate category with a rate).
    for (const auto& line : inv.Lines()) {
        line->VatCategory = EiOioublTaxCategoryOf(line->VatCategory);
        if (line->VatCategory == "Z" && line->VatRate.HasValue() && !line->VatRate.IsZero())
            line->VatCategory = "S";
    }
    for (auto& charge : inv.AllowanceCharges) {
        charge->VatCategory = EiOioublTaxCategoryOf(charge->VatCategory);
        // A factor of 0.1 becomes 10 percent; an absent factor stays absent.
        if (charge->Percentage.HasValue())
            charge->Percentage = charge->Percentage * TeiDecimal::FromInt(100);
    }
    EiOioublMapParty(inv.Seller);
    EiOioublMapParty(inv.Buyer);
    EiOioublMapParty(inv.Payee);
    EiOioublMapParty(inv.TaxRepresentative);
    // Replaces the value EiReadUbl took from the document: 1000 of lines, 100 of allowances and 50
    // of charges give 950.
    inv.TaxExclusiveAmount = (inv.LineTotal - inv.AllowanceTotal) + inv.ChargeTotal;
    inv.Extensions["DK.Profile"] = inv.BusinessProcess;
    return invoice;
}

}
