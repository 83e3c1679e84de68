#!/usr/bin/env python3
"""Writes src/velEInvoice/CiiPathSets.cpp: the element paths that a CII D16B document of
each Factur-X / ZUGFeRD 2.x profile may contain (MINIMUM, BASIC WL, BASIC, EN 16931,
EXTENDED), expanded from the profiles' building blocks below and checked against the
path counts of the profiles' schemas (40, 191, 277, 441 and 1,417).

    python3 scripts/generate-cii-path-sets.py   # rewrites the file; commit it

"X: a, b(c, d)" in the comments means the paths X, X/a, X/b, X/b/c and X/b/d; a date
element X stands for X and X/DateTimeString.
"""
import os
import sys

R = "CrossIndustryInvoice"
T = R + "/SupplyChainTradeTransaction"
A = T + "/ApplicableHeaderTradeAgreement"
D = T + "/ApplicableHeaderTradeDelivery"
S = T + "/ApplicableHeaderTradeSettlement"
L = T + "/IncludedSupplyChainTradeLineItem"

SMALL, LARGE, EXT = 0, 1, 2


def tree(base, spec):
    """base, and base/x for every entry of spec: a name, or (name, [children])."""
    out = [base]
    for entry in spec:
        if isinstance(entry, tuple):
            out += tree(base + "/" + entry[0], entry[1])
        else:
            out.append(base + "/" + entry)
    return out


def date(x):
    return [x, x + "/DateTimeString"]


ADDRESS = ["PostcodeCode", "LineOne", "LineTwo", "LineThree", "CityName", "CountryID", "CountrySubDivisionName"]


def party(p, form):
    out = tree(p, ["GlobalID", "ID", "Name", ("PostalTradeAddress", ADDRESS), ("SpecifiedLegalOrganization", ["ID", "TradingBusinessName"]),
                   ("SpecifiedTaxRegistration", ["ID"]), ("URIUniversalCommunication", ["URIID"])])
    if form >= LARGE:
        out += tree(p, ["Description", ("DefinedTradeContact", ["DepartmentName", "PersonName",
                        ("TelephoneUniversalCommunication", ["CompleteNumber", "URIID"]),
                        ("EmailURIUniversalCommunication", ["CompleteNumber", "URIID"])])])
        out.append(p + "/URIUniversalCommunication/CompleteNumber")
    if form >= EXT:
        out += [p + "/RoleCode", p + "/DefinedTradeContact/TypeCode"]
        out += tree(p + "/DefinedTradeContact/FaxUniversalCommunication", ["CompleteNumber", "URIID"])
        out += tree(p + "/SpecifiedLegalOrganization/PostalTradeAddress", ADDRESS)
    return out


def document(x, form):
    out = tree(x, ["IssuerAssignedID"]) + date(x + "/FormattedIssueDateTime")
    if form >= LARGE:
        out += tree(x, ["URIID", "LineID", "TypeCode", "Name", "AttachmentBinaryObject", "ReferenceTypeCode"])
    return out


def tax(x, form):
    out = tree(x, ["BasisAmount", "CalculatedAmount", "CategoryCode", "DueDateTypeCode", "ExemptionReason", "ExemptionReasonCode",
                   "RateApplicablePercent", "TypeCode"])
    if form >= LARGE:
        out += tree(x + "/TaxPointDate", ["DateString"])
    if form >= EXT:
        out += [x + "/AllowanceChargeBasisAmount", x + "/LineTotalBasisAmount"]
    return out


def allowance(x, form):
    out = tree(x, ["ActualAmount", "BasisAmount", "CalculationPercent", ("ChargeIndicator", ["Indicator"]), "Reason", "ReasonCode"])
    out += tax(x + "/CategoryTradeTax", form)
    if form >= EXT:
        out += [x + "/SequenceNumeric", x + "/BasisQuantity"]
    return out


def period(x, form):
    out = [x] + date(x + "/StartDateTime") + date(x + "/EndDateTime")
    if form >= EXT:
        out += [x + "/Description"] + date(x + "/CompleteDateTime")
    return out


def minimum():
    out = tree(R, ["ExchangedDocument", "ExchangedDocumentContext", "SupplyChainTradeTransaction"])
    out += tree(R + "/ExchangedDocument", ["ID", "TypeCode", ("IssueDateTime", ["DateTimeString"])])
    out += tree(R + "/ExchangedDocumentContext", [("BusinessProcessSpecifiedDocumentContextParameter", ["ID"]),
                                                  ("GuidelineSpecifiedDocumentContextParameter", ["ID"])])
    out += tree(T, ["ApplicableHeaderTradeAgreement", "ApplicableHeaderTradeDelivery", "ApplicableHeaderTradeSettlement"])
    out += tree(A, ["BuyerReference", ("BuyerOrderReferencedDocument", ["IssuerAssignedID"])])
    for p in ("SellerTradeParty", "BuyerTradeParty"):
        out += tree(A + "/" + p, ["Name", ("PostalTradeAddress", ["CountryID"]), ("SpecifiedLegalOrganization", ["ID"]),
                                  ("SpecifiedTaxRegistration", ["ID"])])
    out += tree(S, ["InvoiceCurrencyCode", ("SpecifiedTradeSettlementHeaderMonetarySummation",
                                            ["TaxBasisTotalAmount", "TaxTotalAmount", "GrandTotalAmount", "DuePayableAmount"])])
    return out


def basic_wl(form):
    out = tree(R, ["ExchangedDocument", "ExchangedDocumentContext", "SupplyChainTradeTransaction"])
    out += tree(R + "/ExchangedDocument", ["ID", "TypeCode", ("IncludedNote", ["Content", "SubjectCode"]), ("IssueDateTime", ["DateTimeString"])])
    out += tree(R + "/ExchangedDocumentContext", [("BusinessProcessSpecifiedDocumentContextParameter", ["ID"]),
                                                  ("GuidelineSpecifiedDocumentContextParameter", ["ID"])])
    out += tree(T, ["ApplicableHeaderTradeAgreement", "ApplicableHeaderTradeDelivery", "ApplicableHeaderTradeSettlement"])
    out += tree(A, ["BuyerReference"])
    for p in ("SellerTradeParty", "BuyerTradeParty", "SellerTaxRepresentativeTradeParty"):
        out += party(A + "/" + p, form)
    for x in ("BuyerOrderReferencedDocument", "ContractReferencedDocument"):
        out += document(A + "/" + x, form)
    out += party(D + "/ShipToTradeParty", form)
    out += [D + "/ActualDeliverySupplyChainEvent"] + date(D + "/ActualDeliverySupplyChainEvent/OccurrenceDateTime")
    out += document(D + "/DespatchAdviceReferencedDocument", form)
    out += tree(S, ["CreditorReferenceID", "PaymentReference", "TaxCurrencyCode", "InvoiceCurrencyCode",
                    ("ReceivableSpecifiedTradeAccountingAccount", ["ID"])])
    out += party(S + "/PayeeTradeParty", form)
    out += tree(S + "/SpecifiedTradeSettlementPaymentMeans", ["TypeCode", ("PayerPartyDebtorFinancialAccount", ["IBANID"]),
                                                              ("PayeePartyCreditorFinancialAccount", ["IBANID", "ProprietaryID"])])
    out += tax(S + "/ApplicableTradeTax", form)
    out += period(S + "/BillingSpecifiedPeriod", form)
    out += allowance(S + "/SpecifiedTradeAllowanceCharge", form)
    out += tree(S + "/SpecifiedTradePaymentTerms", ["Description", "DirectDebitMandateID"]) + date(S + "/SpecifiedTradePaymentTerms/DueDateDateTime")
    out += tree(S + "/SpecifiedTradeSettlementHeaderMonetarySummation", ["LineTotalAmount", "ChargeTotalAmount", "AllowanceTotalAmount",
                "TaxBasisTotalAmount", "TaxTotalAmount", "GrandTotalAmount", "TotalPrepaidAmount", "DuePayableAmount"])
    out += document(S + "/InvoiceReferencedDocument", form)
    return out


def line(form):
    out = tree(L, [("AssociatedDocumentLineDocument", ["LineID", ("IncludedNote", ["Content", "SubjectCode"])]),
                   ("SpecifiedTradeProduct", ["GlobalID", "Name"]), "SpecifiedLineTradeAgreement",
                   ("SpecifiedLineTradeDelivery", ["BilledQuantity"]), "SpecifiedLineTradeSettlement"])
    for price in ("GrossPriceProductTradePrice", "NetPriceProductTradePrice"):
        x = L + "/SpecifiedLineTradeAgreement/" + price
        out += tree(x, ["ChargeAmount", "BasisQuantity"]) + allowance(x + "/AppliedTradeAllowanceCharge", form)
    x = L + "/SpecifiedLineTradeSettlement"
    out += tax(x + "/ApplicableTradeTax", form) + period(x + "/BillingSpecifiedPeriod", form)
    out += allowance(x + "/SpecifiedTradeAllowanceCharge", form)
    out += tree(x + "/SpecifiedTradeSettlementLineMonetarySummation", ["LineTotalAmount"])
    return out


def basic(form):
    return basic_wl(form) + line(form)


def en16931(form):
    out = basic(form)
    for x in (A + "/AdditionalReferencedDocument", A + "/SellerOrderReferencedDocument", D + "/ReceivingAdviceReferencedDocument",
              L + "/SpecifiedLineTradeAgreement/BuyerOrderReferencedDocument", L + "/SpecifiedLineTradeSettlement/AdditionalReferencedDocument"):
        out += document(x, max(form, LARGE))
    out += tree(A + "/SpecifiedProcuringProject", ["ID", "Name"])
    out.append(S + "/SpecifiedTradeSettlementHeaderMonetarySummation/RoundingAmount")
    out += tree(S + "/SpecifiedTradeSettlementPaymentMeans", ["Information", ("ApplicableTradeSettlementFinancialCard", ["ID", "CardholderName"]),
                ("PayeeSpecifiedCreditorFinancialInstitution", ["BICID"])])
    out.append(S + "/SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/AccountName")
    out += tree(L + "/SpecifiedTradeProduct", ["SellerAssignedID", "BuyerAssignedID", "Description",
                ("ApplicableProductCharacteristic", ["Description", "Value"]), ("DesignatedProductClassification", ["ClassCode"]),
                ("OriginTradeCountry", ["ID"])])
    out += tree(L + "/SpecifiedLineTradeSettlement/ReceivableSpecifiedTradeAccountingAccount", ["ID"])
    return out


def extended():
    out = en16931(EXT)
    ed = R + "/ExchangedDocument"
    out += tree(ed, ["Name", "LanguageID", ("CopyIndicator", ["Indicator"])]) + [ed + "/IncludedNote/ContentCode"]
    out += period(ed + "/EffectiveSpecifiedPeriod", EXT)
    out += tree(R + "/ExchangedDocumentContext/TestIndicator", ["Indicator"])
    for p in ("SalesAgentTradeParty", "BuyerTaxRepresentativeTradeParty", "ProductEndUserTradeParty", "BuyerAgentTradeParty"):
        out += party(A + "/" + p, EXT)
    for x in ("QuotationReferencedDocument", "UltimateCustomerOrderReferencedDocument"):
        out += document(A + "/" + x, EXT)
    terms = [("ApplicableTradeDeliveryTerms", ["DeliveryTypeCode", ("RelevantTradeLocation", ["CountryID", "Name"])])]
    out += tree(A, terms)
    for p in ("ShipFromTradeParty", "UltimateShipToTradeParty"):
        out += party(D + "/" + p, EXT)
    out += document(D + "/DeliveryNoteReferencedDocument", EXT)
    out += tree(D, [("RelatedSupplyChainConsignment", [("SpecifiedLogisticsTransportMovement", ["ModeCode"])])])
    out += tree(S, ["InvoiceIssuerReference"]) + [S + "/ReceivableSpecifiedTradeAccountingAccount/TypeCode"]
    for p in ("InvoicerTradeParty", "InvoiceeTradeParty", "PayerTradeParty"):
        out += party(S + "/" + p, EXT)
    m = S + "/SpecifiedTradeSettlementPaymentMeans"
    out += [m + "/PayerPartyDebtorFinancialAccount/AccountName"] + tree(m + "/PayerSpecifiedDebtorFinancialInstitution", ["BICID"])
    x = S + "/TaxApplicableTradeCurrencyExchange"
    out += tree(x, ["SourceCurrencyCode", "TargetCurrencyCode", "ConversionRate"]) + date(x + "/ConversionRateDateTime")
    x = S + "/SpecifiedLogisticsServiceCharge"
    out += tree(x, ["Description", "AppliedAmount"]) + tax(x + "/AppliedTradeTax", EXT)
    out += tree(S + "/SpecifiedFinancialAdjustment", ["Reason", "ActualAmount"])
    x = S + "/SpecifiedAdvancePayment"
    out += tree(x, ["PaidAmount"]) + date(x + "/FormattedReceivedDateTime") + tax(x + "/IncludedTradeTax", EXT)
    out += document(x + "/InvoiceSpecifiedReferencedDocument", EXT)
    x = S + "/SpecifiedTradePaymentTerms"
    out += tree(x, ["PartialPaymentAmount"])
    for terms_name, amount in (("ApplicableTradePaymentDiscountTerms", "ActualDiscountAmount"), ("ApplicableTradePaymentPenaltyTerms", "ActualPenaltyAmount")):
        out += tree(x + "/" + terms_name, ["BasisPeriodMeasure", "BasisAmount", "CalculationPercent", amount]) + date(x + "/" + terms_name + "/BasisDateTime")
    out += party(x + "/PayeeTradeParty", EXT)

    x = L + "/AssociatedDocumentLineDocument"
    out += tree(x, ["ParentLineID", "LineStatusCode", "LineStatusReasonCode"]) + [x + "/IncludedNote/ContentCode"]
    x = L + "/SpecifiedTradeProduct"
    out += tree(x, ["ID", "IndustryAssignedID", "ModelID", "BatchID", "BrandName", "ModelName"])
    out += [x + "/ApplicableProductCharacteristic/TypeCode", x + "/ApplicableProductCharacteristic/ValueMeasure",
            x + "/DesignatedProductClassification/ClassName"]
    out += tree(x, [("IndividualTradeProductInstance", ["BatchID", "SupplierAssignedSerialID"]),
                    ("IncludedReferencedProduct", ["ID", "GlobalID", "SellerAssignedID", "BuyerAssignedID", "IndustryAssignedID", "Name",
                                                   "Description", "UnitQuantity"])])
    out += party(x + "/ManufacturerTradeParty", EXT)
    x = L + "/SpecifiedLineTradeAgreement"
    for d in ("SellerOrderReferencedDocument", "QuotationReferencedDocument", "ContractReferencedDocument", "AdditionalReferencedDocument",
              "UltimateCustomerOrderReferencedDocument"):
        out += document(x + "/" + d, EXT)
    out += tree(x, terms)
    out += party(x + "/ItemSellerTradeParty", EXT)
    for price in ("GrossPriceProductTradePrice", "NetPriceProductTradePrice"):
        out += tax(x + "/" + price + "/IncludedTradeTax", EXT)
    x = L + "/SpecifiedLineTradeDelivery"
    out += tree(x, ["ChargeFreeQuantity", "PackageQuantity", "PerPackageUnitQuantity"])
    for p in ("ShipToTradeParty", "UltimateShipToTradeParty"):
        out += party(x + "/" + p, EXT)
    out += [x + "/ActualDeliverySupplyChainEvent"] + date(x + "/ActualDeliverySupplyChainEvent/OccurrenceDateTime")
    for d in ("DespatchAdviceReferencedDocument", "ReceivingAdviceReferencedDocument", "DeliveryNoteReferencedDocument"):
        out += document(x + "/" + d, EXT)
    x = L + "/SpecifiedLineTradeSettlement"
    out += document(x + "/InvoiceReferencedDocument", EXT)
    out.append(x + "/ReceivableSpecifiedTradeAccountingAccount/TypeCode")
    out += tree(x + "/SpecifiedTradeSettlementLineMonetarySummation", ["ChargeTotalAmount", "AllowanceTotalAmount", "TaxTotalAmount",
                "GrandTotalAmount", "TotalAllowanceChargeAmount"])
    return out


def main():
    sets = [minimum(), basic_wl(SMALL), basic(SMALL), en16931(LARGE), extended()]
    sets = [sorted(set(s)) for s in sets]
    expected = [40, 191, 277, 441, 1417]
    counts = [len(s) for s in sets]
    if counts != expected:
        sys.exit("path counts %s, expected %s" % (counts, expected))
    for i, s in enumerate(sets):
        for path in s:
            if "/" in path and path.rsplit("/", 1)[0] not in s:
                sys.exit("set %d: %s without its parent" % (i, path))
        if i and not set(sets[i - 1]) <= set(s):
            sys.exit("set %d does not hold set %d" % (i, i - 1))
    names = ["Minimum", "BasicWL", "Basic", "EN16931", "Extended"]
    out = ["// Generated by scripts/generate-cii-path-sets.py; do not edit.",
           "// The element paths of the CII D16B documents of each profile, sorted by character code.",
           "", '#include "velEInvoice/CiiPathSets.h"', "", "namespace velEInvoice {", ""]
    for name, s in zip(names, sets):
        out.append("static const char* const Ei%sPaths[] = {" % name)
        out += ['    "%s",' % p for p in s]
        out.append("};")
        out.append("")
    out.append("const TeiCiiPathList EiCiiPathLists[EiCiiPathSetCount] = {")
    for name, s in zip(names, sets):
        out.append("    {Ei%sPaths, %d}," % (name, len(s)))
    out += ["};", "", "}", ""]
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "velEInvoice", "CiiPathSets.cpp")
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    print("wrote %s: %s paths" % (os.path.normpath(target), counts))


if __name__ == "__main__":
    main()
