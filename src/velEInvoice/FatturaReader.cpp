/*
 * Maps the first invoice of a FatturaPA document onto a new TeiInvoice. EiReadFatturaPA checks the
 * root, then reads header, general data, lines, VAT summaries, payment and attachments,
 * translating codes through the small functions that are also public. Amounts the file may leave
 * out stay empty during reading, and that emptiness tells DeriveTotals what to fill in.
 * DeriveTotals therefore has to run last, once lines, discounts, summaries and payment details are
 * all in the invoice.
 */
#include "velEInvoice/FatturaReader.h"
#include "velEInvoice/UnqualifiedElements.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "velEInvoice/ReaderHelpers.h"

namespace velEInvoice {

namespace {

// Sets kind, percentage and reason but not the amount, because the two callers treat it
// differently: a line multiplies it by its quantity, the document takes it as stated.
void ReadAllowanceCharge(const TeiXmlNode* AElement, TeiAllowanceCharge& ATarget)
{
    ATarget.IsCharge = Text(AElement, "Tipo") == "MG";
    ATarget.Percentage = Decimal(AElement, "Percentuale");
    // The reason is a fixed word chosen by the kind, so IsCharge must be set before. Any Tipo
    // other than "MG" counts as a discount.
    ATarget.Reason = ATarget.IsCharge ? "Maggiorazione" : "Sconto";
}

// Fills a line owned by the caller. The quantity has to be settled before the discounts, whose
// amounts are computed from it.
void ReadLine(const TeiXmlNode* AElement, TeiInvoiceLine& ALine)
{
    ALine.Id = Text(AElement, "NumeroLinea");
    for (const TeiXmlNode* article : Children(AElement, "CodiceArticolo")) {
        std::string type = Text(article, "CodiceTipo");
        std::string value = Text(article, "CodiceValore");
        // The type decides which identifier the value becomes. "SID0088" stores it as standard id
        // with the scheme "0088", up to ten characters after "SID" being taken; types not
        // recognised, including an empty one, go to the buyer's id. A later article of the same
        // kind replaces an earlier one.
        if (type == "SA")
            ALine.SellerItemId = std::move(value);
        else if (type == "EAN")
            ALine.StandardItemId = TeiId::Create(std::move(value), "0160");
        else if (type.starts_with("SID"))
            ALine.StandardItemId = TeiId::Create(std::move(value), type.substr(3, 10));
        else
            ALine.BuyerItemId = std::move(value);
    }
    ALine.ItemName = Text(AElement, "Descrizione");
    ALine.Quantity = Decimal(AElement, "Quantita");
    // A line without a quantity counts as one unit, which also keeps the discount calculation
    // below from working with an empty value.
    if (ALine.Quantity.IsEmpty())
        ALine.Quantity = TeiDecimal::FromInt(1);
    ALine.UnitCode = Text(AElement, "UnitaMisura");
    if (ALine.UnitCode.empty())
        ALine.UnitCode = "C62";
    ALine.PeriodStart = Date(AElement, "DataInizioPeriodo");
    ALine.PeriodEnd = Date(AElement, "DataFinePeriodo");
    ALine.NetPrice = Decimal(AElement, "PrezzoUnitario");
    // The discount or surcharge is stated per unit.
    for (const TeiXmlNode* element : Children(AElement, "ScontoMaggiorazione")) {
        auto charge = std::make_unique<TeiAllowanceCharge>();
        ReadAllowanceCharge(element, *charge);
        // An Importo of 0.50 on a quantity of -3 gives 1.50: Abs leaves the direction to IsCharge
        // alone. A missing Importo, as with a discount given only in percent, counts as zero.
        charge->Amount = (Decimal(element, "Importo").OrZero() * ALine.Quantity.Abs()).Round(2);
        ALine.AllowanceCharges.push_back(std::move(charge));
    }
    // The net amount is the one stated in the file; price, quantity and discounts are not used to
    // recompute it.
    ALine.NetAmount = Round2(Decimal(AElement, "PrezzoTotale"));
    ALine.VatRate = Decimal(AElement, "AliquotaIVA");
    // The category depends on Natura, not on the rate, so a line without Natura is "S".
    ALine.VatCategory = EiFatturaCategoryOf(Text(AElement, "Natura"));
    for (const TeiXmlNode* data : Children(AElement, "AltriDatiGestionali"))
        if (Text(data, "TipoDato") == "NOTA")
            ALine.Note = Text(data, "RiferimentoTesto");
}

// Folds all payment details into one payment record. The means code of the last detail stands, the
// due date comes from the first detail that has one, and accounts accumulate.
void ReadPayment(const TeiXmlNode* AData, TeiInvoice& AInvoice)
{
    TeiPayment& payment = AInvoice.Payment;
    for (const TeiXmlNode* detail : Children(AData, "DettaglioPagamento")) {
        payment.MeansCode = EiFatturaMeansCodeOf(Text(detail, "ModalitaPagamento"));
        if (AInvoice.DueDate.IsNone())
            AInvoice.DueDate = Date(detail, "DataScadenzaPagamento");
        std::string code = Text(detail, "CodicePagamento");
        // An empty code does not erase the reference of an earlier detail.
        if (!code.empty())
            payment.RemittanceInfo = std::move(code);
        std::string iban = Text(detail, "IBAN");
        // Details without an IBAN add no transfer, so cash payments, for example, leave the list
        // alone.
        if (!iban.empty())
            payment.CreditTransfers.push_back({std::move(iban), Text(detail, "Beneficiario"), Text(detail, "BIC")});
        std::string amount = Text(detail, "ImportoPagamento");
        // Must happen before DeriveTotals, which puts in the full amount due if PayableAmount is
        // still empty.
        if (AInvoice.PayableAmount.IsEmpty() && !amount.empty())
            AInvoice.PayableAmount = EiParseDecimal(amount);
    }
}

void FatturaReadAttachment(const TeiXmlNode* AElement, TeiDocumentReference& ATarget)
{
    // The attachment's name doubles as its id.
    ATarget.Id = ATarget.FileName = Text(AElement, "NomeAttachment");
    ATarget.Description = Text(AElement, "DescrizioneAttachment");
    EiDecodeBase64Strict(Text(AElement, "Attachment"), ATarget.Content);
    std::string format = Text(AElement, "FormatoAttachment");
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold. "PDF" becomes "pdf" and then "application/pdf".
    std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return std::tolower(c); });
    ATarget.MimeCode = "application/" + format;
}

// Computes the totals from what has been read. Each step uses results of the one before: net and
// tax, then the gross total, then the amount due, then the prepaid amount.
void DeriveTotals(TeiInvoice& AInvoice)
{
    AInvoice.LineTotal = TeiDecimal::Zero();
    for (const auto& line : AInvoice.Lines())
        AInvoice.LineTotal = AInvoice.LineTotal + line->NetAmount;
    for (const auto& item : AInvoice.AllowanceCharges) {
        // The reference picks the sum this item belongs to. Without any items neither total is
        // touched, so they stay as they were instead of becoming zero.
        TeiDecimal& total = item->IsCharge ? AInvoice.ChargeTotal : AInvoice.AllowanceTotal;
        total = total + item->Amount;
    }
    // Net and tax come from the VAT summaries and not from the lines.
    AInvoice.TaxExclusiveAmount = TeiDecimal::Zero();
    AInvoice.TaxTotal = TeiDecimal::Zero();
    for (const auto& vat : AInvoice.VatBreakdown) {
        AInvoice.TaxExclusiveAmount = AInvoice.TaxExclusiveAmount + vat->TaxableAmount;
        AInvoice.TaxTotal = AInvoice.TaxTotal + vat->TaxAmount;
    }
    // A total stated in the document wins. Otherwise summaries of 100.00 net and 22.00 tax give
    // 122.00.
    if (AInvoice.TaxInclusiveAmount.IsEmpty())
        AInvoice.TaxInclusiveAmount = AInvoice.TaxExclusiveAmount + AInvoice.TaxTotal;
    TeiDecimal due = AInvoice.TaxInclusiveAmount + AInvoice.RoundingAmount;
    if (AInvoice.PayableAmount.IsEmpty())
        AInvoice.PayableAmount = due;
    // The gap between the amount due and the stated payment is booked as prepaid: 122.00 due and
    // 100.00 payable give 22.00. When PayableAmount was just filled from due, the two are equal
    // and PrepaidAmount is not set.
    if (AInvoice.PayableAmount != due)
        AInvoice.PrepaidAmount = due - AInvoice.PayableAmount;
}

}

// Types that are not listed, and an empty text, give "380", so the invoice gets a type code in any
// case.
std::string EiFatturaTypeCodeOf(std::string_view ATipoDocumento)
{
    if (ATipoDocumento == "TD04")
        return "381";
    if (ATipoDocumento == "TD02" || ATipoDocumento == "TD03")
        return "386";
    if (ATipoDocumento == "TD05")
        return "383";
    return "380";
}

// Several direct codes share one result, and whatever is not listed gives "58".
std::string EiFatturaMeansCodeOf(std::string_view AModalita)
{
    if (AModalita == "MP01")
        return "10";
    if (AModalita == "MP02")
        return "20";
    if (AModalita == "MP08")
        return "48";
    if (AModalita == "MP16")
        return "49";
    if (AModalita == "MP19" || AModalita == "MP20" || AModalita == "MP21")
        return "59";
    return "58";
}

std::string EiFatturaCategoryOf(std::string_view ANatura)
{
    if (ANatura.empty())
        return "S";
    if (ANatura.starts_with("N4"))
        return "E";
    // The longer prefixes must be tested before the plain "N3" below, which would otherwise catch
    // them: "N3.1" gives "G" and "N3.2" gives "K", while "N3.5" falls through to "Z".
    if (ANatura.starts_with("N3.1"))
        return "G";
    if (ANatura.starts_with("N3.2"))
        return "K";
    if (ANatura.starts_with("N3") || ANatura.starts_with("N5"))
        return "Z";
    if (ANatura.starts_with("N6"))
        return "AE";
    // Whatever no prefix matched ends here, for instance "N2.1" or "N7".
    return "O";
}

std::string EiFatturaVatIdOf(const TeiXmlNode* AIdFiscale)
{
    if (!AIdFiscale)
        return {};
    // Country and number are separate elements, so joining them is enough: "IT" and "01234567890"
    // give "IT01234567890".
    return Text(AIdFiscale, "IdPaese") + Text(AIdFiscale, "IdCodice");
}

std::string EiFatturaNameOf(const TeiXmlNode* AAnagrafica)
{
    std::string name = Text(AAnagrafica, "Denominazione");
    if (!name.empty())
        return name;
    // Used for persons, who have no Denominazione. Trimmed removes the blank left over when one of
    // the two parts is missing.
    return Trimmed(Text(AAnagrafica, "Nome") + " " + Text(AAnagrafica, "Cognome"));
}

void EiFatturaReadAddress(const TeiXmlNode* ASede, TeiAddress& ATarget)
{
    if (!ASede)
        return;
    // "Via Roma" and "12" become "Via Roma 12"; without a house number the trailing blank is
    // trimmed.
    ATarget.Line1 = Trimmed(Text(ASede, "Indirizzo") + " " + Text(ASede, "NumeroCivico"));
    ATarget.PostCode = Text(ASede, "CAP");
    ATarget.City = Text(ASede, "Comune");
    ATarget.Subdivision = Text(ASede, "Provincia");
    ATarget.CountryCode = Text(ASede, "Nazione");
}

bool EiIsFatturaPA(const TeiXmlDocument* ADocument)
{
    const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
    return root && root->LocalName() == "FatturaElettronica"
        && StartsWithIgnoringCase(root->NamespaceURI(), EiFatturaNamespaceBase);
}

std::unique_ptr<TeiInvoice> EiReadFatturaPA(const TeiXmlDocument* ADocument)
{
    // Has to precede any use of the document, since it also turns away a null document and one
    // without a root.
    if (!EiIsFatturaPA(ADocument))
        throw EeiXmlError("Keine FatturaPA-Datei");
    const TeiXmlNode* root = ADocument->Root();
    auto invoice = std::make_unique<TeiInvoice>();
    TeiInvoice& inv = *invoice;
    inv.Specification = "urn:cen.eu:en16931:2017#compliant#urn:fatturapa.gov.it:CIUS-IT:2.0.0";
    inv.Extensions["IT.Formato"] = root->Attr("versione");

    const TeiXmlNode* header = Child(root, "FatturaElettronicaHeader");
    const TeiXmlNode* transmission = Child(header, "DatiTrasmissione");
    inv.Extensions["IT.ProgressivoInvio"] = Text(transmission, "ProgressivoInvio");
    std::string recipient = Text(transmission, "CodiceDestinatario");
    inv.Extensions["IT.CodiceDestinatario"] = recipient;
    std::string pec = Text(transmission, "PECDestinatario");
    // Unlike the keys above, which are written even when empty, this one exists only if there is a
    // value.
    if (!pec.empty())
        inv.Extensions["IT.PECDestinatario"] = pec;
    // The length selects the scheme: six characters give "0201", seven give "0205". The two filler
    // values and codes of other lengths yield no electronic address, but the extension set above
    // still holds them as stated.
    if ((recipient.size() == 6 || recipient.size() == 7) && recipient != "0000000" && recipient != "XXXXXXX")
        inv.Buyer.ElectronicAddress = TeiId::Create(recipient, recipient.size() == 6 ? "0201" : "0205");

    const TeiXmlNode* seller = Child(header, "CedentePrestatore");
    const TeiXmlNode* sellerData = Child(seller, "DatiAnagrafici");
    inv.Seller.VatId = EiFatturaVatIdOf(Child(sellerData, "IdFiscaleIVA"));
    // The seller's CodiceFiscale becomes a tax registration, whereas the buyer's goes to
    // LegalRegistration further down.
    inv.Seller.TaxRegistrationId = Text(sellerData, "CodiceFiscale");
    inv.Seller.Name = EiFatturaNameOf(Child(sellerData, "Anagrafica"));
    inv.Extensions["IT.RegimeFiscale"] = Text(sellerData, "RegimeFiscale");
    EiFatturaReadAddress(Child(seller, "Sede"), inv.Seller.Address);
    if (const TeiXmlNode* contact = Child(seller, "Contatti")) {
        inv.Seller.Contact.Phone = Text(contact, "Telefono");
        inv.Seller.Contact.Email = Text(contact, "Email");
    }

    // The representative is filled only if its DatiAnagrafici is present.
    if (const TeiXmlNode* representative = Child(Child(header, "RappresentanteFiscale"), "DatiAnagrafici")) {
        inv.TaxRepresentative.VatId = EiFatturaVatIdOf(Child(representative, "IdFiscaleIVA"));
        inv.TaxRepresentative.Name = EiFatturaNameOf(Child(representative, "Anagrafica"));
    }

    const TeiXmlNode* buyer = Child(header, "CessionarioCommittente");
    const TeiXmlNode* buyerData = Child(buyer, "DatiAnagrafici");
    inv.Buyer.VatId = EiFatturaVatIdOf(Child(buyerData, "IdFiscaleIVA"));
    std::string fiscalCode = Text(buyerData, "CodiceFiscale");
    if (!fiscalCode.empty())
        inv.Buyer.LegalRegistration = TeiId::Create(std::move(fiscalCode), "");
    inv.Buyer.Name = EiFatturaNameOf(Child(buyerData, "Anagrafica"));
    EiFatturaReadAddress(Child(buyer, "Sede"), inv.Buyer.Address);

    const TeiXmlNode* body = Child(root, "FatturaElettronicaBody");
    // A file of several invoices (one body each) yields the first; the others are named
    // in a warning instead of going unnoticed.
    if (const size_t bodies = Children(root, "FatturaElettronicaBody").size(); bodies > 1)
        inv.ReadWarnings.push_back("Die FatturaPA-Datei enthält " + std::to_string(bodies) + " Rechnungen; nur die erste wurde gelesen, "
            + std::to_string(bodies - 1) + (bodies == 2 ? " weitere wurde" : " weitere wurden") + " nicht gelesen.");
    const TeiXmlNode* general = Child(body, "DatiGenerali");
    const TeiXmlNode* document = Child(general, "DatiGeneraliDocumento");
    std::string type = Text(document, "TipoDocumento");
    // The code must be derived before the next statement moves the text away. The extension keeps
    // the original type, as several types share one code.
    inv.TypeCode = EiFatturaTypeCodeOf(type);
    inv.Extensions["IT.TipoDocumento"] = std::move(type);
    inv.CurrencyCode = Text(document, "Divisa");
    inv.IssueDate = Date(document, "Data");
    inv.Id = Text(document, "Numero");
    for (const TeiXmlNode* element : Children(document, "ScontoMaggiorazione")) {
        // The entry is created in the invoice and filled in place through the returned pointer.
        TeiAllowanceCharge* charge = inv.AddAllowanceCharge(Text(element, "Tipo") == "MG");
        ReadAllowanceCharge(element, *charge);
        charge->Amount = Round2(Decimal(element, "Importo"));
    }
    // May stay empty; DeriveTotals then computes it. The rounding amount below also enters the
    // amount due there.
    inv.TaxInclusiveAmount = Decimal(document, "ImportoTotaleDocumento");
    inv.RoundingAmount = Decimal(document, "Arrotondamento");
    for (const TeiXmlNode* reason : Children(document, "Causale"))
        inv.AddNote(reason->Text(), "");

    if (const TeiXmlNode* order = Child(general, "DatiOrdineAcquisto")) {
        inv.PurchaseOrderReference = Text(order, "IdDocumento");
        // The element name becomes part of the key, giving "IT.CodiceCUP" and "IT.CodiceCIG". Both
        // are taken from the purchase order data alone.
        for (const char* key : {"CodiceCUP", "CodiceCIG"}) {
            std::string value = Text(order, key);
            if (!value.empty())
                inv.Extensions[std::string("IT.") + key] = std::move(value);
        }
    }
    inv.ContractReference = Text(Child(general, "DatiContratto"), "IdDocumento");
    inv.ReceivingAdviceReference = Text(Child(general, "DatiRicezione"), "IdDocumento");
    for (const TeiXmlNode* linked : Children(general, "DatiFattureCollegate"))
        inv.PrecedingInvoices.push_back({Text(linked, "IdDocumento"), Date(linked, "Data")});
    if (const TeiXmlNode* despatch = Child(general, "DatiDDT")) {
        inv.DespatchAdviceReference = Text(despatch, "NumeroDDT");
        inv.ActualDeliveryDate = Date(despatch, "DataDDT");
    }

    const TeiXmlNode* goods = Child(body, "DatiBeniServizi");
    for (const TeiXmlNode* element : Children(goods, "DettaglioLinee")) {
        auto line = std::make_unique<TeiInvoiceLine>();
        ReadLine(element, *line);
        inv.AppendLine(std::move(line));
    }
    for (const TeiXmlNode* summary : Children(goods, "DatiRiepilogo")) {
        TeiVatBreakdown* vat = inv.AddVat();
        std::string nature = Text(summary, "Natura");
        vat->Rate = Decimal(summary, "AliquotaIVA");
        vat->Category = EiFatturaCategoryOf(nature);
        vat->TaxableAmount = Decimal(summary, "ImponibileImporto");
        vat->TaxAmount = Decimal(summary, "Imposta");
        vat->ExemptionReason = Text(summary, "RiferimentoNormativo");
        // A category other than "S" implies that nature is not empty, so the substitute text names
        // a code, such as "Natura N4".
        if (vat->Category != "S" && vat->ExemptionReason.empty())
            vat->ExemptionReason = "Natura " + nature;
        std::string due = Text(summary, "EsigibilitaIVA");
        // There is one key for the whole invoice, so the last summary that states a value decides.
        if (!due.empty())
            inv.Extensions["IT.EsigibilitaIVA"] = std::move(due);
    }

    // Payment has to be read before DeriveTotals, which compares the payable amount with the
    // total.
    if (const TeiXmlNode* payment = Child(body, "DatiPagamento"))
        ReadPayment(payment, inv);
    for (const TeiXmlNode* attachment : Children(body, "Allegati"))
        FatturaReadAttachment(attachment, *inv.AddDocument());

    DeriveTotals(inv);
    return invoice;
}

}
