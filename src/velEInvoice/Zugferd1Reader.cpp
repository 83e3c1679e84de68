/*
 * Reads ZUGFeRD 1.0 invoices by rewriting their tree into the CII form and handing that to the CII
 * reader, so there is no second reader for the old format. EiReadZugferd1 calls EiConvertZugferd1,
 * which checks the root, creates a new one and lets EiCopyZugferd1Node copy everything below it.
 * Namespaces and element names are translated node by node during the copy, while the source
 * document stays unchanged. Names without a translation are carried over as they are.
 */
#include "velEInvoice/Zugferd1Reader.h"

#include <vector>

#include "velEInvoice/CiiReader.h"

namespace velEInvoice {

// Goes by the local name of the root alone, whatever its namespace. A missing document or root
// gives false.
bool EiIsZugferd1(const TeiXmlDocument* ADocument)
{
    return ADocument && ADocument->Root() && ADocument->Root()->LocalName() == "CrossIndustryDocument";
}

std::string EiZugferd1Namespace(const std::string& AUri)
{
    if (AUri == "urn:ferd:CrossIndustryDocument:invoice:1p0")
        return EiCiiRsm;
    // The last part of the URI is ignored, so every number after the final colon maps to the same
    // namespace. An empty URI matches nothing and comes back empty, which keeps attributes without
    // namespace as they are.
    if (AUri.starts_with("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:"))
        return EiCiiRam;
    if (AUri.starts_with("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:"))
        return EiCiiUdt;
    if (AUri.starts_with("urn:un:unece:uncefact:data:standard:QualifiedDataType:"))
        return EiCiiQdt;
    return AUri;
}

// AParentLocalName is the parent's name in the source tree, before renaming. ALevel is 2 inside a
// line item and otherwise what the caller of the copy passed.
std::string EiZugferd1ElementName(const std::string& ALocalName, const std::string& AParentLocalName, int ALevel)
{
    static const std::pair<const char*, const char*> renamed[] = {
        {"CrossIndustryDocument", "CrossIndustryInvoice"},
        {"SpecifiedExchangedDocumentContext", "ExchangedDocumentContext"},
        {"HeaderExchangedDocument", "ExchangedDocument"},
        {"SpecifiedSupplyChainTradeTransaction", "SupplyChainTradeTransaction"},
        {"ApplicableSupplyChainTradeAgreement", "ApplicableHeaderTradeAgreement"},
        {"ApplicableSupplyChainTradeDelivery", "ApplicableHeaderTradeDelivery"},
        {"ApplicableSupplyChainTradeSettlement", "ApplicableHeaderTradeSettlement"},
        {"SpecifiedSupplyChainTradeAgreement", "SpecifiedLineTradeAgreement"},
        {"SpecifiedSupplyChainTradeDelivery", "SpecifiedLineTradeDelivery"},
        {"SpecifiedSupplyChainTradeSettlement", "SpecifiedLineTradeSettlement"},
    };
    for (const auto& [from, to] : renamed)
        if (ALocalName == from)
            return to;
    // One old name splits into two: the same summation element is named for the line at level 2
    // and for the header elsewhere.
    if (ALocalName == "SpecifiedTradeSettlementMonetarySummation")
        return ALevel == 2 ? "SpecifiedTradeSettlementLineMonetarySummation" : "SpecifiedTradeSettlementHeaderMonetarySummation";
    if (ALocalName == "ApplicablePercent")
        return "RateApplicablePercent";
    if (ALocalName == "DeliveryNoteReferencedDocument")
        return "DespatchAdviceReferencedDocument";
    // Only the ID directly below a referenced document is renamed; the ID of a trade party, for
    // example, stays "ID". The list holds "DeliveryNoteReferencedDocument" because parents are
    // compared by their old names.
    if (ALocalName == "ID") {
        static const char* const documents[] = {"BuyerOrderReferencedDocument", "ContractReferencedDocument",
            "DeliveryNoteReferencedDocument", "AdditionalReferencedDocument", "CustomerOrderReferencedDocument",
            "InvoiceReferencedDocument"};
        for (const char* parent : documents)
            if (AParentLocalName == parent)
                return "IssuerAssignedID";
    }
    return ALocalName;
}

// The tree is copied through a list of pending pairs, not by recursion, so a tree of any
// depth copies on a flat call stack.
void EiCopyZugferd1Node(const TeiXmlNode* ASource, TeiXmlNode* ATarget, int ALevel)
{
    struct TPending {
        const TeiXmlNode* Source;
        TeiXmlNode* Target;
        int Level;
    };
    std::vector<TPending> pending{{ASource, ATarget, ALevel}};
    while (!pending.empty()) {
        // Copied before the pop, because the pushes below may reallocate the list and would leave
        // a reference dangling.
        TPending p = pending.back();
        pending.pop_back();
        for (const auto& a : p.Source->Attributes())
            p.Target->SetAttr(EiZugferd1Namespace(a.NamespaceURI), a.LocalName, a.Value);
        p.Target->SetText(p.Source->Text());
        for (const auto& child : p.Source->Children()) {
            // The level passes down to all descendants, so everything under a line item is named
            // with level 2.
            int level = child->LocalName() == "IncludedSupplyChainTradeLineItem" ? 2 : p.Level;
            // Children are added in source order right here. The list, worked off from its end,
            // only changes when each subtree is filled, not the order of siblings.
            TeiXmlNode* copy = p.Target->Add(EiZugferd1Namespace(child->NamespaceURI()),
                EiZugferd1ElementName(child->LocalName(), p.Source->LocalName(), level));
            pending.push_back({child.get(), copy, level});
        }
    }
}

std::unique_ptr<TeiXmlDocument> EiConvertZugferd1(const TeiXmlDocument* ADocument)
{
    if (!EiIsZugferd1(ADocument))
        throw EeiXmlError("Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)");
    auto converted = std::make_unique<TeiXmlDocument>();
    TeiXmlNode* root = converted->CreateRoot(EiCiiRsm, "CrossIndustryInvoice");
    // The root's name was set by CreateRoot; the copy adds only its attributes, text and
    // descendants.
    EiCopyZugferd1Node(ADocument->Root(), root, 1);
    return converted;
}

std::unique_ptr<TeiInvoice> EiReadZugferd1(const TeiXmlDocument* ADocument)
{
    // The converted tree is freed on return, so the invoice must not refer to its nodes. A
    // document of another kind raises EeiXmlError here.
    std::unique_ptr<TeiXmlDocument> converted = EiConvertZugferd1(ADocument);
    return EiReadCii(converted.get());
}

}
