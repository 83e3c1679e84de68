#pragma once

// The reader of Italian FatturaPA invoices (format 1.2): the Italian codes translated into
// EN 16931 codes, the Italian-only data kept in the invoice's extensions under keys
// beginning "IT.", and the document totals that FatturaPA does not state derived from the
// VAT summary and the payment data. Missing or malformed content is never an error.

#include <memory>
#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

// The namespace base of every FatturaPA schema version.
inline constexpr const char* EiFatturaNamespaceBase = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/";

// True for a root FatturaElettronica in a namespace under EiFatturaNamespaceBase (compared
// without regard to case).
bool EiIsFatturaPA(const TeiXmlDocument* ADocument);
// The invoice of the first body of a FatturaPA document; EeiXmlError "Keine
// FatturaPA-Datei" for any other document.
std::unique_ptr<TeiInvoice> EiReadFatturaPA(const TeiXmlDocument* ADocument);

// TipoDocumento to the document type code.
std::string EiFatturaTypeCodeOf(std::string_view ATipoDocumento);
// ModalitaPagamento to the payment means code.
std::string EiFatturaMeansCodeOf(std::string_view AModalita);
// Natura to the VAT category ("S" when empty).
std::string EiFatturaCategoryOf(std::string_view ANatura);
// IdPaese followed by IdCodice of an IdFiscaleIVA element; empty for null.
std::string EiFatturaVatIdOf(const TeiXmlNode* AIdFiscale);
// Denominazione of an Anagrafica element, or else Nome and Cognome.
std::string EiFatturaNameOf(const TeiXmlNode* AAnagrafica);
// The address of a Sede element; nothing is done for null.
void EiFatturaReadAddress(const TeiXmlNode* ASede, TeiAddress& ATarget);

}
