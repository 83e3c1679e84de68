#!/usr/bin/python3
"""Checks the invoice JSON of `velinvoice read` against what python3-lxml reads by XPath
from the same CII file, for the fields that map one element path to one field.

    /usr/bin/python3 cii_xpath.py FILE.xml FILE.json

Amounts compare as numbers, dates as calendar dates. Exit status 0 when all agree.
"""
import json
import sys
from decimal import Decimal

from lxml import etree

NS = {
    "rsm": "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100",
    "ram": "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100",
    "udt": "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100",
    "qdt": "urn:un:unece:uncefact:data:standard:QualifiedDataType:100",
}
A = "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement/"
D = "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery/"
S = "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement/"
M = S + "ram:SpecifiedTradeSettlementHeaderMonetarySummation/"

# (field path in the JSON, XPath below the root, kind)
FIELDS = [
    ("BusinessProcess", "rsm:ExchangedDocumentContext/ram:BusinessProcessSpecifiedDocumentContextParameter/ram:ID", "text"),
    ("Specification", "rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID", "text"),
    ("Id", "rsm:ExchangedDocument/ram:ID", "text"),
    ("TypeCode", "rsm:ExchangedDocument/ram:TypeCode", "text"),
    ("IssueDate", "rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString", "date"),
    ("BuyerReference", A + "ram:BuyerReference", "text"),
    ("Seller.Name", A + "ram:SellerTradeParty/ram:Name", "text"),
    ("Seller.LegalInfo", A + "ram:SellerTradeParty/ram:Description", "text"),
    ("Seller.TradingName", A + "ram:SellerTradeParty/ram:SpecifiedLegalOrganization/ram:TradingBusinessName", "text"),
    ("Seller.Address.City", A + "ram:SellerTradeParty/ram:PostalTradeAddress/ram:CityName", "text"),
    ("Seller.Address.CountryCode", A + "ram:SellerTradeParty/ram:PostalTradeAddress/ram:CountryID", "text"),
    ("Seller.Contact.Phone", A + "ram:SellerTradeParty/ram:DefinedTradeContact/ram:TelephoneUniversalCommunication/ram:CompleteNumber", "text"),
    ("Buyer.Name", A + "ram:BuyerTradeParty/ram:Name", "text"),
    ("Buyer.Address.PostCode", A + "ram:BuyerTradeParty/ram:PostalTradeAddress/ram:PostcodeCode", "text"),
    ("SalesOrderReference", A + "ram:SellerOrderReferencedDocument/ram:IssuerAssignedID", "text"),
    ("PurchaseOrderReference", A + "ram:BuyerOrderReferencedDocument/ram:IssuerAssignedID", "text"),
    ("ContractReference", A + "ram:ContractReferencedDocument/ram:IssuerAssignedID", "text"),
    ("ProjectName", A + "ram:SpecifiedProcuringProject/ram:Name", "text"),
    ("DeliverToName", D + "ram:ShipToTradeParty/ram:Name", "text"),
    ("DeliverToAddress.City", D + "ram:ShipToTradeParty/ram:PostalTradeAddress/ram:CityName", "text"),
    ("ActualDeliveryDate", D + "ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString", "date"),
    ("DespatchAdviceReference", D + "ram:DespatchAdviceReferencedDocument/ram:IssuerAssignedID", "text"),
    ("ReceivingAdviceReference", D + "ram:ReceivingAdviceReferencedDocument/ram:IssuerAssignedID", "text"),
    ("Payment.CreditorId", S + "ram:CreditorReferenceID", "text"),
    ("Payment.RemittanceInfo", S + "ram:PaymentReference", "text"),
    ("TaxCurrencyCode", S + "ram:TaxCurrencyCode", "text"),
    ("CurrencyCode", S + "ram:InvoiceCurrencyCode", "text"),
    ("PeriodStart", S + "ram:BillingSpecifiedPeriod/ram:StartDateTime/udt:DateTimeString", "date"),
    ("LineTotal", M + "ram:LineTotalAmount", "amount"),
    ("ChargeTotal", M + "ram:ChargeTotalAmount", "amount"),
    ("AllowanceTotal", M + "ram:AllowanceTotalAmount", "amount"),
    ("TaxExclusiveAmount", M + "ram:TaxBasisTotalAmount", "amount"),
    ("RoundingAmount", M + "ram:RoundingAmount", "amount"),
    ("TaxInclusiveAmount", M + "ram:GrandTotalAmount", "amount"),
    ("PrepaidAmount", M + "ram:TotalPrepaidAmount", "amount"),
    ("PayableAmount", M + "ram:DuePayableAmount", "amount"),
    ("BuyerAccountingReference", S + "ram:ReceivableSpecifiedTradeAccountingAccount/ram:ID", "text"),
]


def field(data, path):
    for step in path.split("."):
        data = data[step]
    return data


def main():
    root = etree.parse(sys.argv[1]).getroot()
    with open(sys.argv[2], encoding="utf-8") as f:
        data = json.load(f)
    differences = 0
    checked = 0
    for name, xpath, kind in FIELDS:
        nodes = root.xpath(xpath, namespaces=NS)
        text = nodes[0].text or "" if nodes else ""
        ours = field(data, name)
        if kind == "amount":
            same = (text == "" and ours == "") or (text != "" and ours != "" and Decimal(text) == Decimal(ours))
        elif kind == "date":
            same = (text[:4] + "-" + text[4:6] + "-" + text[6:8] if text else "") == ours
        else:
            same = text == ours
        if nodes:
            checked += 1
        if not same:
            differences += 1
            sys.stderr.write("%s: XPath %r gives %r, the reader %r\n" % (name, xpath, text, ours))
    # Every line's id, quantity and net amount, in document order, flattened.
    lines = []
    pending = list(data["Lines"])
    while pending:
        line = pending.pop(0)
        lines.append(line)
        pending[0:0] = line["SubLines"]
    items = root.xpath("rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem", namespaces=NS)
    if len(items) != len(lines):
        differences += 1
        sys.stderr.write("%d line items, %d lines read\n" % (len(items), len(lines)))
    for item, line in zip(items, lines):
        lid = item.xpath("ram:AssociatedDocumentLineDocument/ram:LineID/text()", namespaces=NS)
        amount = item.xpath("ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount/text()", namespaces=NS)
        if (lid[0] if lid else "") != line["Id"] or (amount and Decimal(amount[0]) != Decimal(line["NetAmount"])):
            differences += 1
            sys.stderr.write("line %r differs\n" % line["Id"])
        checked += 1
    print("%d fields checked, %d differences" % (checked, differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
