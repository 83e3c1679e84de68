/*
 * Builds a CII document from a TeiInvoice for a chosen profile. EiWriteCii sets up a TCiiWriter,
 * whose Run creates the root and lets the Add methods append lines, agreement, delivery and
 * settlement. The order of these calls is the order of the elements, which the CII schema
 * prescribes, so statements cannot be moved freely. Allows leaves out what a profile lacks, and
 * for the five profiles EiPruneCii finally removes whatever their path sets do not name. Content
 * that cannot be expressed is reported through Warn. The free functions at the end classify
 * guidelines, codes and account numbers.
 */
#include "velEInvoice/CiiWriter.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "Core/Base64.h"
#include "velEInvoice/CiiPathSets.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UnitCodes.h"

namespace velEInvoice {

namespace {

// A VAT category of UNTDID 5305 in the subset EN 16931 takes: AA, the lower rate, is the
// standard-rated category S at its own rate there. Any other code unchanged.
std::string CiiVatCategory(const std::string& ACategory)
{
    // Applied to lines, document level charges and the VAT breakdown alike, so that the same
    // category appears in all three places and they can be matched.
    return ACategory == "AA" ? std::string("S") : ACategory;
}

// Whether a party identifier's scheme can be an ISO/IEC 6523 code designator (four
// digits); a scheme of another list (a format's own, such as ebInterface's DVR) is none.
bool CiiIsIcdScheme(std::string_view AScheme)
{
    // "0088" passes; "DVR", "88" and an empty scheme do not. The length test matters because
    // all_of is true for an empty text.
    return AScheme.size() == 4 && std::all_of(AScheme.begin(), AScheme.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; });
}

// Holds the state of one writing run: the invoice, the profile, the warning list and the shared
// name texts. The tree under construction is not a member; each method receives the parent to
// append to.
class TCiiWriter {
public:
    // Invoice and warning list are only referred to, not copied, and have to outlive the run. The
    // list may be null, in which case warnings are dropped.
    TCiiWriter(const TeiInvoice& AInvoice, TeiCiiScope AScope, std::vector<std::string>* AWarnings)
        : FInv(AInvoice)
        , FScope(AScope)
        , FWarnings(AWarnings)
    {
    }

    std::unique_ptr<TeiXmlDocument> Run();

private:
    // Each text is entered once, even if the same identifier appears in several parties.
    // EiPruneCii adds to the same list under the same rule.
    void Warn(const std::string& AText)
    {
        if (FWarnings && std::find(FWarnings->begin(), FWarnings->end(), AText) == FWarnings->end())
            FWarnings->push_back(AText);
    }
    // Nothing is reported without a scheme, as nothing is lost then, nor without a value, as
    // AddText writes no element for an empty text.
    void WarnForeignScheme(const TeiId& AId)
    {
        if (!AId.Scheme.empty() && !AId.Value.empty())
            Warn("Das Kennungsschema „" + AId.Scheme + "“ (Kennung " + AId.Value + ") ist kein Code nach ISO/IEC 6523; "
                 "die Kennung steht ohne Schema da.");
    }
    // Relies on the scope values rising from csMinimum to csExtended with the extent of the
    // profiles: csBasic satisfies csBasicWL but not csEN16931. csFull is tested separately and
    // permits everything, whatever its own value.
    bool Allows(TeiCiiScope ALevel) const { return FScope == csFull || FScope >= ALevel; }

    // Elements share the texts of their namespaces and local names.
    TeiXmlName Name(std::string_view AText)
    {
        auto it = FNames.find(AText);
        if (it != FNames.end())
            return it->second;
        // The text gets its own storage because AText may view something short-lived. The key
        // views this new text, which the shared pointer keeps at a fixed address even when the map
        // rehashes; a key made from AText could dangle.
        auto name = std::make_shared<const std::string>(AText);
        FNames.emplace(std::string_view(*name), name);
        return name;
    }
    TeiXmlNode* AddIn(TeiXmlNode* AParent, std::string_view ANamespace, std::string_view ALocalName)
    {
        return AParent->AddNode(std::make_unique<TeiXmlNode>(Name(ANamespace), Name(ALocalName)));
    }
    TeiXmlNode* AddElement(TeiXmlNode* AParent, std::string_view ALocalName) { return AddIn(AParent, EiCiiRam, ALocalName); }
    // An empty text creates no element and returns null. That makes optional fields a single call,
    // but whoever sets an attribute on the result must either test it or know that the text is not
    // empty.
    TeiXmlNode* AddText(TeiXmlNode* AParent, std::string_view ALocalName, const std::string& AText)
    {
        if (AText.empty())
            return nullptr;
        TeiXmlNode* element = AddElement(AParent, ALocalName);
        element->SetText(AText);
        return element;
    }
    // Chosen for literals such as "VAT" or "130". It always creates the element, so unlike the
    // overload for std::string it never returns null.
    TeiXmlNode* AddText(TeiXmlNode* AParent, std::string_view ALocalName, const char* AText)
    {
        TeiXmlNode* element = AddElement(AParent, ALocalName);
        element->SetText(AText);
        return element;
    }
    // Amounts with at least two fraction digits (AMinDecimals 2), prices, quantities and
    // rates in the shortest form (0).
    TeiXmlNode* AddAmount(TeiXmlNode* AParent, std::string_view ALocalName, const TeiDecimal& AValue, int AMinDecimals)
    {
        // Empty is not the same as zero: an empty value writes nothing and returns null, while
        // TeiDecimal::Zero() yields an element. AddSettlement depends on this for untaxed
        // categories.
        if (AValue.IsEmpty())
            return nullptr;
        return AddText(AParent, ALocalName, AMinDecimals > 0 ? AValue.ToString(AMinDecimals) : EiDecimalText(AValue));
    }
    // Tests the date before creating the outer element, as an element without a date inside would
    // otherwise remain.
    void AddDate(TeiXmlNode* AParent, std::string_view ALocalName, TeiDate ADate)
    {
        if (ADate.IsNone())
            return;
        AddDateString(AddElement(AParent, ALocalName), ADate, EiCiiUdt, "DateTimeString");
    }
    // For elements that need another namespace or name than AddDate uses. The caller creates the
    // outer element and has to make sure that a date is present. The format code declares the
    // layout of the digits and must match what EiFormatDate writes.
    void AddDateString(TeiXmlNode* AElement, TeiDate ADate, const char* ANamespace, const char* ALocalName)
    {
        TeiXmlNode* text = AddIn(AElement, ANamespace, ALocalName);
        text->SetText(EiFormatDate(ADate));
        text->SetAttr("format", "102");
    }
    void AddId(TeiXmlNode* AParent, std::string_view ALocalName, const TeiId& AId)
    {
        // Without a value no element is written, and the scheme is then dropped as well.
        TeiXmlNode* element = AddText(AParent, ALocalName, AId.Value);
        if (element && !AId.Scheme.empty())
            element->SetAttr("schemeID", AId.Scheme);
    }
    // The value sits in a udt child below the ram element, which is exactly where
    // EiCiiChargeIndicator looks for it.
    void AddIndicator(TeiXmlNode* AParent, bool AValue)
    {
        AddIn(AddElement(AParent, "ChargeIndicator"), EiCiiUdt, "Indicator")->SetText(AValue ? "true" : "false");
    }
    void AddAddress(TeiXmlNode* AParent, const TeiAddress& AAddress)
    {
        // Without this test an empty address would leave an empty ram:PostalTradeAddress in the
        // document.
        if (AAddress.IsEmpty())
            return;
        TeiXmlNode* address = AddElement(AParent, "PostalTradeAddress");
        AddText(address, "PostcodeCode", AAddress.PostCode);
        AddText(address, "LineOne", AAddress.Line1);
        AddText(address, "LineTwo", AAddress.Line2);
        AddText(address, "LineThree", AAddress.Line3);
        AddText(address, "CityName", AAddress.City);
        AddText(address, "CountryID", AAddress.CountryCode);
        AddText(address, "CountrySubDivisionName", AAddress.Subdivision);
    }
    void AddTaxRegistration(TeiXmlNode* AParent, const std::string& AId, const char* AScheme)
    {
        // This test also guarantees that AddText below returns an element, whose attribute is set
        // without a further check.
        if (AId.empty())
            return;
        AddText(AddElement(AParent, "SpecifiedTaxRegistration"), "ID", AId)->SetAttr("schemeID", AScheme);
    }

    void AddParty(TeiXmlNode* AParent, std::string_view ALocalName, const TeiParty& AParty, bool AFull);
    // AParentId: the id of the group line of a sub-line, null for a line of the invoice.
    void AddLine(TeiXmlNode* ATransaction, const TeiInvoiceLine& ALine, const std::string* AParentId);
    void AddLines(TeiXmlNode* ATransaction);
    void AddPaymentMeans(TeiXmlNode* ASettlement, const TeiCreditTransfer& ATransfer, bool AHasAccount);
    void AddAgreement(TeiXmlNode* ATransaction);
    void AddDelivery(TeiXmlNode* ATransaction);
    void AddSettlement(TeiXmlNode* ATransaction);

    const TeiInvoice& FInv;
    TeiCiiScope FScope;
    std::vector<std::string>* FWarnings;
    std::unordered_map<std::string_view, TeiXmlName> FNames; // keys view the values
};

// Writes a trade party for several roles. AFull is true for seller and buyer, which may carry
// legal information, contact and electronic address; the ship-from, invoicer and invoicee parties
// pass false and go without them. The role itself is taken from the element name.
void TCiiWriter::AddParty(TeiXmlNode* AParent, std::string_view ALocalName, const TeiParty& AParty, bool AFull)
{
    TeiXmlNode* party = AddElement(AParent, ALocalName);
    bool seller = ALocalName == "SellerTradeParty";
    if (Allows(csBasicWL)) {
        // An identifier whose scheme is no ISO/IEC 6523 code is written without it.
        for (const TeiId& id : AParty.Identifiers)
            if (id.Scheme.empty() || !CiiIsIcdScheme(id.Scheme)) {
                // Identifiers are gone through twice so that all ram:ID elements precede all
                // ram:GlobalID elements, whatever their order in the list. An id with scheme "DVR"
                // is written here with its value alone and a warning, one with "0088" below with
                // its scheme.
                AddText(party, "ID", id.Value);
                WarnForeignScheme(id);
            }
        for (const TeiId& id : AParty.Identifiers)
            if (CiiIsIcdScheme(id.Scheme))
                AddId(party, "GlobalID", id);
    }
    AddText(party, "Name", AParty.Name);
    if (AFull && Allows(csEN16931))
        AddText(party, "Description", AParty.LegalInfo);
    // The group is opened only if something will stand in it. A registration id suffices in any
    // profile; a trading name alone counts only for a full party and from EN 16931 on, because it
    // is not written below that.
    if (!AParty.LegalRegistration.Value.empty() || (AFull && !AParty.TradingName.empty() && Allows(csEN16931))) {
        TeiXmlNode* organization = AddElement(party, "SpecifiedLegalOrganization");
        AddId(organization, "ID", AParty.LegalRegistration);
        if (Allows(csEN16931))
            AddText(organization, "TradingBusinessName", AParty.TradingName);
    }
    if (AFull && !AParty.Contact.IsEmpty() && Allows(csEN16931)) {
        TeiXmlNode* contact = AddElement(party, "DefinedTradeContact");
        AddText(contact, "PersonName", AParty.Contact.Name);
        if (!AParty.Contact.Phone.empty())
            AddText(AddElement(contact, "TelephoneUniversalCommunication"), "CompleteNumber", AParty.Contact.Phone);
        if (!AParty.Contact.Email.empty())
            AddText(AddElement(contact, "EmailURIUniversalCommunication"), "URIID", AParty.Contact.Email);
    }
    // MINIMUM knows an address for the seller only. The part of it that the profile does not take
    // is left to EiPruneCii.
    if (Allows(csBasicWL) || (FScope == csMinimum && seller))
        AddAddress(party, AParty.Address);
    if (AFull && !AParty.ElectronicAddress.Value.empty() && Allows(csBasicWL))
        AddId(AddElement(party, "URIUniversalCommunication"), "URIID", AParty.ElectronicAddress);
    // The VAT id is written for any party, the tax number only for the seller. For a buyer its
    // loss is reported, while other roles are passed over silently. The scheme is what the reader
    // uses to tell the two numbers apart.
    AddTaxRegistration(party, AParty.VatId, "VA");
    if (seller)
        AddTaxRegistration(party, AParty.TaxRegistrationId, "FC");
    else if (ALocalName == "BuyerTradeParty" && !AParty.TaxRegistrationId.empty())
        Warn("Die Steuernummer des Käufers (FC) hat in CII keinen Platz; sie wurde weggelassen.");
}

// Writes exactly one line item. Sub-lines are not followed here: AddLines walks the tree and calls
// this for each line, with the parent id where there is one.
void TCiiWriter::AddLine(TeiXmlNode* ATransaction, const TeiInvoiceLine& ALine, const std::string* AParentId)
{
    TeiXmlNode* item = AddElement(ATransaction, "IncludedSupplyChainTradeLineItem");
    TeiXmlNode* document = AddElement(item, "AssociatedDocumentLineDocument");
    AddText(document, "LineID", ALine.Id);
    bool subLine = AParentId != nullptr;
    if (subLine)
        AddText(document, "ParentLineID", *AParentId);
    // GROUP goes before DETAIL, so a line in the middle of a tree, having both a parent and
    // sub-lines, counts as a group. Outside EXTENDED the sub-lines are not written, and the mark
    // would announce lines that do not follow. A plain line without parent gets no status.
    if (!ALine.SubLines.empty() && FScope == csExtended)
        AddText(document, "LineStatusReasonCode", "GROUP");
    else if (subLine)
        AddText(document, "LineStatusReasonCode", "DETAIL");
    if (!ALine.Note.empty())
        AddText(AddElement(document, "IncludedNote"), "Content", ALine.Note);

    TeiXmlNode* product = AddElement(item, "SpecifiedTradeProduct");
    AddId(product, "GlobalID", ALine.StandardItemId);
    AddText(product, "SellerAssignedID", ALine.SellerItemId);
    AddText(product, "BuyerAssignedID", ALine.BuyerItemId);
    AddText(product, "Name", ALine.ItemName);
    AddText(product, "Description", ALine.ItemDescription);
    for (const TeiItemAttribute& attribute : ALine.Attributes) {
        TeiXmlNode* characteristic = AddElement(product, "ApplicableProductCharacteristic");
        AddText(characteristic, "Description", attribute.Name);
        AddText(characteristic, "Value", attribute.Value);
    }
    // Units that a format gives as text are written as their code; a text that names no
    // unit of the code list cannot be a unitCode and stays with the item as a
    // characteristic.
    const std::string unitCode = EiUnitCodeOf(ALine.UnitCode);
    const std::string priceUnitCode = EiUnitCodeOf(ALine.PriceBaseUnitCode);
    // Looks at the unit of the quantity and that of the price base in turn. The loop runs over
    // addresses so that the second round can be recognised.
    for (const std::string* text : {&ALine.UnitCode, &ALine.PriceBaseUnitCode}) {
        // Skips an empty unit, one that has a code, and a price unit with the same text as the
        // quantity unit. If both hold the same unknown text, a single characteristic is written;
        // two different unknown texts give two.
        if (text->empty() || !EiUnitCodeOf(*text).empty() || (text == &ALine.PriceBaseUnitCode && *text == ALine.UnitCode))
            continue;
        TeiXmlNode* characteristic = AddElement(product, "ApplicableProductCharacteristic");
        AddText(characteristic, "Description", "Einheit");
        AddText(characteristic, "Value", *text);
        Warn("Die Einheit „" + *text + "“ (Position " + ALine.Id + ") ist kein Code nach UN/ECE-Empfehlung 20; "
             "sie steht als Merkmal „Einheit“ beim Artikel.");
    }
    for (const TeiId& classification : ALine.Classifications) {
        TeiXmlNode* designated = AddElement(product, "DesignatedProductClassification");
        // AddText returns null for an empty value, and the list attributes are then skipped.
        if (TeiXmlNode* code = AddText(designated, "ClassCode", classification.Value)) {
            if (!classification.Scheme.empty())
                code->SetAttr("listID", classification.Scheme);
            if (!classification.SchemeVersion.empty())
                code->SetAttr("listVersionID", classification.SchemeVersion);
        }
    }
    if (!ALine.OriginCountry.empty())
        AddText(AddElement(product, "OriginTradeCountry"), "ID", ALine.OriginCountry);

    TeiXmlNode* agreement = AddElement(item, "SpecifiedLineTradeAgreement");
    if (!ALine.OrderLineReference.empty())
        AddText(AddElement(agreement, "BuyerOrderReferencedDocument"), "LineID", ALine.OrderLineReference);
    // Used for gross and net price alike, because the line has one base quantity for both. The
    // reader relies on neither being complete and takes whichever it finds.
    auto addBasisQuantity = [&](TeiXmlNode* APrice) {
        // An empty unit code is never valid: without a unit the attribute is left out, as
        // for the billed quantity.
        TeiXmlNode* quantity = AddAmount(APrice, "BasisQuantity", ALine.PriceBaseQuantity, 0);
        if (quantity && !priceUnitCode.empty())
            quantity->SetAttr("unitCode", priceUnitCode);
    };
    // The discount is a part of the gross price element in CII. Without a gross price it has
    // nowhere to stand, so it is reported instead of written.
    if (ALine.GrossPrice.HasValue()) {
        TeiXmlNode* gross = AddElement(agreement, "GrossPriceProductTradePrice");
        AddAmount(gross, "ChargeAmount", ALine.GrossPrice, 0);
        addBasisQuantity(gross);
        if (ALine.PriceDiscount.HasValue()) {
            TeiXmlNode* discount = AddElement(gross, "AppliedTradeAllowanceCharge");
            // The indicator is false since a price discount is always a reduction.
            AddIndicator(discount, false);
            AddAmount(discount, "ActualAmount", ALine.PriceDiscount, 0);
        }
    } else if (ALine.PriceDiscount.HasValue())
        Warn("Preisnachlass ohne Bruttopreis (Position " + ALine.Id + ") ist in CII nicht darstellbar und wurde weggelassen.");
    TeiXmlNode* net = AddElement(agreement, "NetPriceProductTradePrice");
    AddAmount(net, "ChargeAmount", ALine.NetPrice, 0);
    addBasisQuantity(net);

    TeiXmlNode* delivery = AddElement(item, "SpecifiedLineTradeDelivery");
    TeiXmlNode* billed = AddAmount(delivery, "BilledQuantity", ALine.Quantity, 0);
    if (billed && !unitCode.empty())
        billed->SetAttr("unitCode", unitCode);

    TeiXmlNode* settlement = AddElement(item, "SpecifiedLineTradeSettlement");
    TeiXmlNode* tax = AddElement(settlement, "ApplicableTradeTax");
    AddText(tax, "TypeCode", "VAT");
    AddText(tax, "CategoryCode", CiiVatCategory(ALine.VatCategory));
    AddAmount(tax, "RateApplicablePercent", ALine.VatRate, 0);
    // One of the two dates is enough for a period; AddDate leaves out the missing one.
    if (!ALine.PeriodStart.IsNone() || !ALine.PeriodEnd.IsNone()) {
        TeiXmlNode* period = AddElement(settlement, "BillingSpecifiedPeriod");
        AddDate(period, "StartDateTime", ALine.PeriodStart);
        AddDate(period, "EndDateTime", ALine.PeriodEnd);
    }
    // Percentage in the shortest form, amounts with at least two decimals. No tax category is
    // written at this level, since the line's own category applies to its allowances.
    for (const auto& charge : ALine.AllowanceCharges) {
        TeiXmlNode* element = AddElement(settlement, "SpecifiedTradeAllowanceCharge");
        AddIndicator(element, charge->IsCharge);
        AddAmount(element, "CalculationPercent", charge->Percentage, 0);
        AddAmount(element, "BasisAmount", charge->BaseAmount, 2);
        AddAmount(element, "ActualAmount", charge->Amount, 2);
        AddText(element, "ReasonCode", charge->ReasonCode);
        AddText(element, "Reason", charge->Reason);
    }
    AddAmount(AddElement(settlement, "SpecifiedTradeSettlementLineMonetarySummation"), "LineTotalAmount", ALine.NetAmount, 2);
    // The type code "130" has to be present: the reader accepts a line's reference as its object
    // id only with this code.
    if (!ALine.ObjectId.Value.empty()) {
        TeiXmlNode* reference = AddElement(settlement, "AdditionalReferencedDocument");
        AddText(reference, "IssuerAssignedID", ALine.ObjectId.Value);
        AddText(reference, "TypeCode", "130");
        AddText(reference, "ReferenceTypeCode", ALine.ObjectId.Scheme);
    }
    if (!ALine.AccountingReference.empty())
        AddText(AddElement(settlement, "ReceivableSpecifiedTradeAccountingAccount"), "ID", ALine.AccountingReference);
}

// Sub-lines follow their group line depth first, from an explicit list, so a chain of
// any depth is written without recursion.
void TCiiWriter::AddLines(TeiXmlNode* ATransaction)
{
    for (const auto& line : FInv.Lines()) {
        // The test is for csExtended alone, so csFull takes this branch too and writes top-level
        // lines only. The warning names the line whose sub-lines are dropped.
        if (FScope != csExtended) {
            AddLine(ATransaction, *line, nullptr);
            if (!line->SubLines.empty())
                Warn("Unterpositionen (Position " + line->Id + ") sind in CII nur im Profil EXTENDED möglich und wurden "
                     "weggelassen.");
            continue;
        }
        std::vector<std::pair<const TeiInvoiceLine*, const TeiInvoiceLine*>> pending{{line.get(), nullptr}};
        while (!pending.empty()) {
            // The pair is copied out before the entry is removed; a reference to it would be left
            // dangling by pop_back.
            auto [current, parent] = pending.back();
            pending.pop_back();
            AddLine(ATransaction, *current, parent ? &parent->Id : nullptr);
            // Pushed in reverse because the last entry is taken first: with 1.2 below 1.1 on the
            // list, 1.1 comes out first and the original order is kept.
            for (auto sub = current->SubLines.rbegin(); sub != current->SubLines.rend(); ++sub)
                pending.emplace_back(sub->get(), current);
        }
    }
}

// Writes parties and references of the agreement, from the parts found in all profiles to those
// that begin with EN 16931.
void TCiiWriter::AddAgreement(TeiXmlNode* ATransaction)
{
    TeiXmlNode* agreement = AddElement(ATransaction, "ApplicableHeaderTradeAgreement");
    AddText(agreement, "BuyerReference", FInv.BuyerReference);
    AddParty(agreement, "SellerTradeParty", FInv.Seller, true);
    AddParty(agreement, "BuyerTradeParty", FInv.Buyer, true);
    // Put together here and not through AddParty, as the representative is limited to name,
    // address and VAT id.
    if (!FInv.TaxRepresentative.IsEmpty() && Allows(csBasicWL)) {
        TeiXmlNode* representative = AddElement(agreement, "SellerTaxRepresentativeTradeParty");
        AddText(representative, "Name", FInv.TaxRepresentative.Name);
        AddAddress(representative, FInv.TaxRepresentative.Address);
        AddTaxRegistration(representative, FInv.TaxRepresentative.VatId, "VA");
    }
    // Keeps a reference without an id from leaving an empty element behind.
    auto reference = [&](const char* AElement, const std::string& AId) {
        if (!AId.empty())
            AddText(AddElement(agreement, AElement), "IssuerAssignedID", AId);
    };
    if (Allows(csEN16931))
        reference("SellerOrderReferencedDocument", FInv.SalesOrderReference);
    reference("BuyerOrderReferencedDocument", FInv.PurchaseOrderReference);
    if (Allows(csBasicWL))
        reference("ContractReferencedDocument", FInv.ContractReference);
    // Additional documents, tender reference, invoiced object and project all start with EN 16931,
    // so one exit covers the rest of the method.
    if (!Allows(csEN16931))
        return;
    for (const auto& document : FInv.AdditionalDocuments) {
        TeiXmlNode* element = AddElement(agreement, "AdditionalReferencedDocument");
        AddText(element, "IssuerAssignedID", document->Id);
        AddText(element, "URIID", document->ExternalUri);
        // An additional document without a type code gets "916", which also keeps it distinct from
        // "50" and "130", the codes used below for fields of their own.
        AddText(element, "TypeCode", document->TypeCode.empty() ? std::string("916") : document->TypeCode);
        AddText(element, "Name", document->Description);
        if (!document->Content.empty()) {
            // Content that is not empty gives Base64 text that is not empty, so AddText returns an
            // element and its attributes can be set without a test.
            TeiXmlNode* binary = AddText(element, "AttachmentBinaryObject", Velmora::Core::Base64Encode(document->Content));
            binary->SetAttr("mimeCode", document->MimeCode);
            binary->SetAttr("filename", document->FileName);
        }
    }
    // Tender reference and invoiced object share the element name with the documents above. Only
    // the type code separates the three, and ReadReferencedDocument sorts them back by it.
    if (!FInv.TenderOrLotReference.empty()) {
        TeiXmlNode* element = AddElement(agreement, "AdditionalReferencedDocument");
        AddText(element, "IssuerAssignedID", FInv.TenderOrLotReference);
        AddText(element, "TypeCode", "50");
    }
    if (!FInv.InvoicedObject.Value.empty()) {
        TeiXmlNode* element = AddElement(agreement, "AdditionalReferencedDocument");
        AddText(element, "IssuerAssignedID", FInv.InvoicedObject.Value);
        AddText(element, "TypeCode", "130");
        AddText(element, "ReferenceTypeCode", FInv.InvoicedObject.Scheme);
    }
    if (!FInv.ProjectReference.empty()) {
        TeiXmlNode* project = AddElement(agreement, "SpecifiedProcuringProject");
        AddText(project, "ID", FInv.ProjectReference);
        // AddText would leave out an empty name, so a fixed text stands in and the project element
        // always has one. Reading the document again yields that text as the project name.
        AddText(project, "Name", FInv.ProjectName.empty() ? std::string("Project reference") : FInv.ProjectName);
    }
}

void TCiiWriter::AddDelivery(TeiXmlNode* ATransaction)
{
    TeiXmlNode* delivery = AddElement(ATransaction, "ApplicableHeaderTradeDelivery");
    // The delivery element is created before this exit, so MINIMUM also gets it, without content.
    if (FScope == csMinimum)
        return;
    if (!FInv.DeliverToName.empty() || !FInv.DeliverToLocation.Value.empty() || !FInv.DeliverToAddress.IsEmpty()) {
        TeiXmlNode* shipTo = AddElement(delivery, "ShipToTradeParty");
        // Exactly one of the two id forms is written, depending on whether a scheme exists. The
        // reader accepts either and looks for the plain one first.
        if (!FInv.DeliverToLocation.Scheme.empty())
            AddId(shipTo, "GlobalID", FInv.DeliverToLocation);
        else
            AddText(shipTo, "ID", FInv.DeliverToLocation.Value);
        AddText(shipTo, "Name", FInv.DeliverToName);
        AddAddress(shipTo, FInv.DeliverToAddress);
    }
    if (!FInv.ShipFrom.IsEmpty() && Allows(csExtended))
        AddParty(delivery, "ShipFromTradeParty", FInv.ShipFrom, false);
    if (!FInv.ActualDeliveryDate.IsNone())
        AddDate(AddElement(delivery, "ActualDeliverySupplyChainEvent"), "OccurrenceDateTime", FInv.ActualDeliveryDate);
    if (!FInv.DespatchAdviceReference.empty())
        AddText(AddElement(delivery, "DespatchAdviceReferencedDocument"), "IssuerAssignedID", FInv.DespatchAdviceReference);
    if (!FInv.ReceivingAdviceReference.empty() && Allows(csEN16931))
        AddText(AddElement(delivery, "ReceivingAdviceReferencedDocument"), "IssuerAssignedID", FInv.ReceivingAdviceReference);
}

// Writes one payment means group. Code, text, card and debited account belong to the payment as a
// whole and are repeated in each group; only the creditor account differs. AHasAccount is false
// when there is no credit transfer and ATransfer is just an empty filler.
void TCiiWriter::AddPaymentMeans(TeiXmlNode* ASettlement, const TeiCreditTransfer& ATransfer, bool AHasAccount)
{
    const TeiPayment& payment = FInv.Payment;
    TeiXmlNode* means = AddElement(ASettlement, "SpecifiedTradeSettlementPaymentMeans");
    AddText(means, "TypeCode", payment.MeansCode);
    if (Allows(csEN16931)) {
        AddText(means, "Information", payment.MeansText);
        if (!payment.CardPan.empty()) {
            TeiXmlNode* card = AddElement(means, "ApplicableTradeSettlementFinancialCard");
            AddText(card, "ID", payment.CardPan);
            AddText(card, "CardholderName", payment.CardHolder);
        }
    }
    if (!payment.DebitedAccount.empty())
        AddText(AddElement(means, "PayerPartyDebtorFinancialAccount"), "IBANID", payment.DebitedAccount);
    if (AHasAccount && !ATransfer.AccountId.empty()) {
        // Kept in a variable because it is needed twice: the account name stands between IBANID
        // and ProprietaryID, so the two alternatives cannot share one if and else.
        bool iban = EiLooksLikeIban(ATransfer.AccountId);
        TeiXmlNode* account = AddElement(means, "PayeePartyCreditorFinancialAccount");
        if (iban)
            AddText(account, "IBANID", ATransfer.AccountId);
        if (Allows(csEN16931))
            AddText(account, "AccountName", ATransfer.AccountName);
        if (!iban)
            AddText(account, "ProprietaryID", ATransfer.AccountId);
        // The institution follows the account as its sibling and is written only where an account
        // was, which is also the condition under which the reader looks at it.
        if (!ATransfer.ServiceProviderId.empty() && Allows(csEN16931))
            AddText(AddElement(means, "PayeeSpecifiedCreditorFinancialInstitution"), "BICID", ATransfer.ServiceProviderId);
    }
}

// Writes the largest header group. Most parts need at least BASIC WL; MINIMUM keeps the invoice
// currency and a few totals. What is decided at the top about the tax currency is used again at
// the totals.
void TCiiWriter::AddSettlement(TeiXmlNode* ATransaction)
{
    TeiXmlNode* settlement = AddElement(ATransaction, "ApplicableHeaderTradeSettlement");
    bool wl = Allows(csBasicWL);
    // A VAT accounting currency equal to the invoice currency is no second currency
    // (and refused by the business rules): it is written only when it differs.
    const bool taxCurrency = wl && !FInv.TaxCurrencyCode.empty() && FInv.TaxCurrencyCode != FInv.CurrencyCode;
    if (wl) {
        AddText(settlement, "CreditorReferenceID", FInv.Payment.CreditorId);
        AddText(settlement, "PaymentReference", FInv.Payment.RemittanceInfo);
        if (taxCurrency)
            AddText(settlement, "TaxCurrencyCode", FInv.TaxCurrencyCode);
    }
    AddText(settlement, "InvoiceCurrencyCode", FInv.CurrencyCode);
    if (Allows(csExtended)) {
        if (!FInv.Invoicer.IsEmpty())
            AddParty(settlement, "InvoicerTradeParty", FInv.Invoicer, false);
        if (!FInv.Invoicee.IsEmpty())
            AddParty(settlement, "InvoiceeTradeParty", FInv.Invoicee, false);
    }
    if (wl && !FInv.Payee.IsEmpty()) {
        TeiXmlNode* payee = AddElement(settlement, "PayeeTradeParty");
        for (const TeiId& id : FInv.Payee.Identifiers) {
            if (CiiIsIcdScheme(id.Scheme)) {
                AddId(payee, "GlobalID", id);
            } else {
                AddText(payee, "ID", id.Value);
                WarnForeignScheme(id);
            }
        }
        AddText(payee, "Name", FInv.Payee.Name);
        if (!FInv.Payee.LegalRegistration.Value.empty())
            AddId(AddElement(payee, "SpecifiedLegalOrganization"), "ID", FInv.Payee.LegalRegistration);
    }
    // The means code is the precondition for the whole block: without it neither accounts nor card
    // data are written.
    if (wl && !FInv.Payment.MeansCode.empty()) {
        // With no transfer one group is still needed for the code and, where present, card or
        // debited account. With two transfers the loop below writes two groups.
        if (FInv.Payment.CreditTransfers.empty())
            AddPaymentMeans(settlement, TeiCreditTransfer(), false);
        for (const TeiCreditTransfer& transfer : FInv.Payment.CreditTransfers)
            AddPaymentMeans(settlement, transfer, true);
    }
    if (wl) {
        // The tax point date belongs to the invoice and is stated once, at the first breakdown,
        // where the reader also finds it first.
        bool first = true;
        for (const auto& vat : FInv.VatBreakdown) {
            // An exemption reason belongs to the exempt categories only, and the categories
            // without tax state their amount as 0 when the document gave none.
            const std::string category = CiiVatCategory(vat->Category);
            const bool exempt = EiIsExemptVatCategory(category);
            // Category Z is taxed at zero but not exempt: it shares the zero amount with the
            // exempt categories, but not the exemption reason.
            const bool untaxed = exempt || category == "Z";
            // True when there is nothing to report, either because the category may carry a reason
            // or because none was given. Category S with a reason text yields false and hence a
            // warning; E with the same text yields true.
            const bool reason = exempt || (vat->ExemptionReason.empty() && vat->ExemptionCode.empty());
            if (!reason)
                Warn("Befreiungsgrund der Steuerkategorie " + category + (vat->Rate.HasValue() ? " (" + EiDecimalText(vat->Rate) + " %)" : "")
                     + " gibt es in CII nur für befreite Kategorien; er wurde weggelassen.");
            TeiXmlNode* tax = AddElement(settlement, "ApplicableTradeTax");
            // The conditional applies to both tests together. An exempt breakdown without a tax
            // amount is written as zero, whereas category S without one gets no element, since a
            // missing tax there must not pass for a zero.
            AddAmount(tax, "CalculatedAmount", vat->TaxAmount.IsEmpty() && untaxed ? TeiDecimal::Zero() : vat->TaxAmount, 2);
            AddText(tax, "TypeCode", "VAT");
            if (exempt)
                AddText(tax, "ExemptionReason", vat->ExemptionReason);
            AddAmount(tax, "BasisAmount", vat->TaxableAmount, 2);
            AddText(tax, "CategoryCode", category);
            if (exempt)
                AddText(tax, "ExemptionReasonCode", vat->ExemptionCode);
            if (first && !FInv.TaxPointDate.IsNone())
                AddDateString(AddElement(tax, "TaxPointDate"), FInv.TaxPointDate, EiCiiUdt, "DateString");
            // A breakdown's own date code has precedence over the invoice's. With "3" at the
            // invoice and breakdowns holding an empty code and "432", the output is "5" and "72".
            // The reader folds this back into the same form.
            AddText(tax, "DueDateTypeCode", EiVatDateCodeToCii(vat->DueDateCode.empty() ? FInv.VatPointDateCode : vat->DueDateCode));
            AddAmount(tax, "RateApplicablePercent", vat->Rate, 0);
            first = false;
        }
        if (!FInv.PeriodStart.IsNone() || !FInv.PeriodEnd.IsNone()) {
            TeiXmlNode* period = AddElement(settlement, "BillingSpecifiedPeriod");
            AddDate(period, "StartDateTime", FInv.PeriodStart);
            AddDate(period, "EndDateTime", FInv.PeriodEnd);
        }
        // At document level each charge names its own VAT category, in contrast to the charges of
        // a line, because no line supplies one.
        for (const auto& charge : FInv.AllowanceCharges) {
            TeiXmlNode* element = AddElement(settlement, "SpecifiedTradeAllowanceCharge");
            AddIndicator(element, charge->IsCharge);
            AddAmount(element, "CalculationPercent", charge->Percentage, 0);
            AddAmount(element, "BasisAmount", charge->BaseAmount, 2);
            AddAmount(element, "ActualAmount", charge->Amount, 2);
            AddText(element, "ReasonCode", charge->ReasonCode);
            AddText(element, "Reason", charge->Reason);
            TeiXmlNode* tax = AddElement(element, "CategoryTradeTax");
            AddText(tax, "TypeCode", "VAT");
            AddText(tax, "CategoryCode", CiiVatCategory(charge->VatCategory));
            AddAmount(tax, "RateApplicablePercent", charge->VatRate, 0);
        }
        // The direct debit mandate has its place in the payment terms, so it alone is reason
        // enough for the group. The group has no discount and comes first, by which
        // ReadPaymentTerms recognises it as the invoice's own terms.
        if (!FInv.PaymentTermsText.empty() || !FInv.DueDate.IsNone() || !FInv.Payment.MandateId.empty()) {
            TeiXmlNode* terms = AddElement(settlement, "SpecifiedTradePaymentTerms");
            AddText(terms, "Description", FInv.PaymentTermsText);
            AddDate(terms, "DueDateDateTime", FInv.DueDate);
            AddText(terms, "DirectDebitMandateID", FInv.Payment.MandateId);
        }
    }
    if (Allows(csExtended)) {
        for (const TeiPaymentTerm& term : FInv.PaymentTerms) {
            TeiXmlNode* terms = AddElement(settlement, "SpecifiedTradePaymentTerms");
            AddText(terms, "Description", term.Description);
            AddDate(terms, "DueDateDateTime", term.DueDate);
            // The percentage decides whether discount terms are written at all; days, base and
            // amount only accompany it.
            if (term.DiscountPercent.HasValue()) {
                TeiXmlNode* discount = AddElement(terms, "ApplicableTradePaymentDiscountTerms");
                // Zero days means that no period is known, the value the reader also uses for an
                // unreadable one. The text of a positive number is never empty, so the attribute
                // can be set directly.
                if (term.DiscountDays > 0)
                    AddText(discount, "BasisPeriodMeasure", std::to_string(term.DiscountDays))->SetAttr("unitCode", "DAY");
                AddAmount(discount, "BasisAmount", term.DiscountBase, 2);
                AddAmount(discount, "CalculationPercent", term.DiscountPercent, 0);
                AddAmount(discount, "ActualDiscountAmount", term.DiscountAmount, 2);
            }
        }
    }
    // The summation exists in each profile. MINIMUM has just the tax basis, tax, grand total and
    // payable amount; the others add the remaining sums in between.
    TeiXmlNode* totals = AddElement(settlement, "SpecifiedTradeSettlementHeaderMonetarySummation");
    if (wl) {
        AddAmount(totals, "LineTotalAmount", FInv.LineTotal, 2);
        AddAmount(totals, "ChargeTotalAmount", FInv.ChargeTotal, 2);
        AddAmount(totals, "AllowanceTotalAmount", FInv.AllowanceTotal, 2);
    }
    AddAmount(totals, "TaxBasisTotalAmount", FInv.TaxExclusiveAmount, 2);
    // The currency is stated with the amount so that the two tax totals can be told apart; an
    // empty total returns null and writes nothing.
    if (TeiXmlNode* tax = AddAmount(totals, "TaxTotalAmount", FInv.TaxTotal, 2))
        tax->SetAttr("currencyID", FInv.CurrencyCode);
    // The total in the tax currency goes only with ram:TaxCurrencyCode (from BASIC WL):
    // without it a reader cannot tell the two totals apart and takes the second for the
    // document's own.
    if (taxCurrency)
        if (TeiXmlNode* tax = AddAmount(totals, "TaxTotalAmount", FInv.TaxTotalInTaxCurrency, 2))
            tax->SetAttr("currencyID", FInv.TaxCurrencyCode);
    if (Allows(csEN16931))
        AddAmount(totals, "RoundingAmount", FInv.RoundingAmount, 2);
    AddAmount(totals, "GrandTotalAmount", FInv.TaxInclusiveAmount, 2);
    if (wl)
        AddAmount(totals, "TotalPrepaidAmount", FInv.PrepaidAmount, 2);
    AddAmount(totals, "DuePayableAmount", FInv.PayableAmount, 2);

    if (!FInv.ThirdPartyPayments.empty())
        Warn("Drittzahlungen (BG-DEX-09) gibt es nur in XRechnung UBL; sie wurden weggelassen.");
    if (FInv.PrecedingInvoices.size() > 1)
        Warn("CII erlaubt nur eine vorherige Rechnung (BG-3); weitere wurden weggelassen.");
    // Only the first preceding invoice is written, the warning above having reported any more. Its
    // date uses DateTimeString from the qdt namespace, unlike the other dates here.
    if (wl && !FInv.PrecedingInvoices.empty()) {
        const TeiPrecedingInvoice& preceding = FInv.PrecedingInvoices.front();
        TeiXmlNode* reference = AddElement(settlement, "InvoiceReferencedDocument");
        AddText(reference, "IssuerAssignedID", preceding.Id);
        if (!preceding.IssueDate.IsNone())
            AddDateString(AddElement(reference, "FormattedIssueDateTime"), preceding.IssueDate, EiCiiQdt, "DateTimeString");
    }
    if (wl && !FInv.BuyerAccountingReference.empty())
        AddText(AddElement(settlement, "ReceivableSpecifiedTradeAccountingAccount"), "ID", FInv.BuyerAccountingReference);
}

// Builds the complete tree first and prunes it last, because pruning compares finished element
// paths. The index passed is the distance from csMinimum, so csBasic uses set 2. For csFull there
// is no set and the tree stays as built.
std::unique_ptr<TeiXmlDocument> TCiiWriter::Run()
{
    auto document = std::make_unique<TeiXmlDocument>();
    // Elements are created with namespace URIs only; the prefixes are declared for the document as
    // a whole.
    document->DeclarePrefix("rsm", EiCiiRsm);
    document->DeclarePrefix("qdt", EiCiiQdt);
    document->DeclarePrefix("ram", EiCiiRam);
    document->DeclarePrefix("udt", EiCiiUdt);
    TeiXmlNode* root = document->CreateRoot(EiCiiRsm, "CrossIndustryInvoice");

    TeiXmlNode* context = AddIn(root, EiCiiRsm, "ExchangedDocumentContext");
    if (!FInv.BusinessProcess.empty())
        AddText(AddElement(context, "BusinessProcessSpecifiedDocumentContextParameter"), "ID", FInv.BusinessProcess);
    AddText(AddElement(context, "GuidelineSpecifiedDocumentContextParameter"), "ID", FInv.Specification);

    TeiXmlNode* header = AddIn(root, EiCiiRsm, "ExchangedDocument");
    AddText(header, "ID", FInv.Id);
    AddText(header, "TypeCode", FInv.TypeCode);
    TeiXmlNode* issued = AddElement(header, "IssueDateTime");
    if (!FInv.IssueDate.IsNone())
        AddDateString(issued, FInv.IssueDate, EiCiiUdt, "DateTimeString");
    // A note's subject code is optional and vanishes through AddText when empty.
    if (Allows(csBasicWL))
        for (const TeiNote& note : FInv.Notes) {
            TeiXmlNode* element = AddElement(header, "IncludedNote");
            AddText(element, "Content", note.Text);
            AddText(element, "SubjectCode", note.SubjectCode);
        }

    TeiXmlNode* transaction = AddIn(root, EiCiiRsm, "SupplyChainTradeTransaction");
    // MINIMUM and BASIC WL carry no invoice lines at all, so the line items begin with BASIC.
    if (Allows(csBasic))
        AddLines(transaction);
    AddAgreement(transaction);
    AddDelivery(transaction);
    AddSettlement(transaction);
    // The five profiles use the sets 0 (MINIMUM) to 4 (EXTENDED).
    if (FScope != csFull)
        EiPruneCii(root, FScope - csMinimum, FWarnings);
    return document;
}

}

// Each call uses its own writer, so no state passes from one document to the next. The document
// can outlive the writer, as its elements share ownership of their names. AWarnings may be null.
std::unique_ptr<TeiXmlDocument> EiWriteCii(const TeiInvoice& AInvoice, TeiCiiScope AScope, std::vector<std::string>* AWarnings)
{
    TCiiWriter writer(AInvoice, AScope, AWarnings);
    return writer.Run();
}

// Derives the profile from the guideline id of an invoice. Any guideline not recognised gives
// csFull, so that nothing is pruned from a document whose limits are not known here.
TeiCiiScope EiCiiScopeOf(std::string_view AGuideline)
{
    std::string lower(AGuideline);
    // Only ASCII letters are folded, independent of the locale; the search texts below are
    // therefore all in lower case.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower.find(":minimum") != std::string::npos)
        return csMinimum;
    // Has to be tested before ":basic", which is also found in ":basicwl" and would assign a BASIC
    // WL invoice to BASIC.
    if (lower.find(":basicwl") != std::string::npos)
        return csBasicWL;
    if (lower.find(":basic") != std::string::npos)
        return csBasic;
    if (lower.find(":extended") != std::string::npos)
        return csExtended;
    // Compared as a whole and not searched for: guidelines such as that of XRechnung begin with
    // the same text and continue with their own suffix, and they are to get csFull.
    if (lower == "urn:cen.eu:en16931:2017")
        return csEN16931;
    return csFull;
}

// The inverse of EiVatDateCodeFromCii, so the three pairs must be changed in both. Other codes, an
// empty one included, are returned as they are.
std::string EiVatDateCodeToCii(const std::string& ACode)
{
    if (ACode == "3")
        return "5";
    if (ACode == "35")
        return "29";
    if (ACode == "432")
        return "72";
    return ACode;
}

// The comparison is exact in letter case. S and Z are not exempt; AddSettlement treats Z
// separately where only the zero amount matters.
bool EiIsExemptVatCategory(std::string_view ACategory)
{
    return ACategory == "E" || ACategory == "AE" || ACategory == "K" || ACategory == "G" || ACategory == "O";
}

// A test of form only: two capital letters, two digits and a minimum length, with no check digits
// verified. The length is tested first so that the four positions exist. A text in small letters
// fails and is written as a proprietary account number.
bool EiLooksLikeIban(std::string_view AText)
{
    return AText.size() >= 15 && AText[0] >= 'A' && AText[0] <= 'Z' && AText[1] >= 'A' && AText[1] <= 'Z' && AText[2] >= '0'
        && AText[2] <= '9' && AText[3] >= '0' && AText[3] <= '9';
}

}
