#!/usr/bin/python3
"""Checks the invoice JSON of `velinvoice read --format FORMAT` against what python3-lxml
reads by XPath from the same file, for the fields that map one element path to one field.

    /usr/bin/python3 reader_xpath.py FORMAT FILE.xml FILE.json

FORMAT is fatturapa, isdoc, ebinterface or ksef (any version: the prefix i is bound to
the root's namespace), facturae, finvoice or oioubl (the UBL paths whose values the OIOUBL mapping leaves
as read). Amounts compare as numbers, dates as calendar dates. A field whose
path is missing in the file is not checked. Exit status 0 when all agree.
"""
import json
import sys
from decimal import Decimal

from lxml import etree

# Per format: namespaces, (JSON field path, XPath from the root, kind), and the repeated
# elements read one-to-one into a JSON list: (list path, XPath of the elements, fields).
# Kinds: text, amount, date (ISO), comma (an amount with a decimal comma), date8 (yyyymmdd).
# The UBL 2 schemas share one namespace prefix, fixed by OASIS.
UBL_XSD = "urn:oasis:names:spec" "ification:ubl:schema:xsd:"
FH = "FatturaElettronicaHeader/"
FB = "FatturaElettronicaBody[1]/"
FG = FB + "DatiGenerali/"
FD = FG + "DatiGeneraliDocumento/"
FORMATS = {
    "fatturapa": {
        "ns": {},
        "fields": [
            ("Id", FD + "Numero", "text"),
            ("IssueDate", FD + "Data", "date"),
            ("CurrencyCode", FD + "Divisa", "text"),
            ("TaxInclusiveAmount", FD + "ImportoTotaleDocumento", "amount"),
            ("Extensions.IT.TipoDocumento", FD + "TipoDocumento", "text"),
            ("Extensions.IT.ProgressivoInvio", FH + "DatiTrasmissione/ProgressivoInvio", "text"),
            ("Extensions.IT.CodiceDestinatario", FH + "DatiTrasmissione/CodiceDestinatario", "text"),
            ("Extensions.IT.RegimeFiscale", FH + "CedentePrestatore/DatiAnagrafici/RegimeFiscale", "text"),
            ("Extensions.IT.CodiceCUP", FG + "DatiOrdineAcquisto/CodiceCUP", "text"),
            ("Seller.TaxRegistrationId", FH + "CedentePrestatore/DatiAnagrafici/CodiceFiscale", "text"),
            ("Seller.Name", FH + "CedentePrestatore/DatiAnagrafici/Anagrafica/Denominazione", "text"),
            ("Seller.Address.PostCode", FH + "CedentePrestatore/Sede/CAP", "text"),
            ("Seller.Address.City", FH + "CedentePrestatore/Sede/Comune", "text"),
            ("Seller.Address.Subdivision", FH + "CedentePrestatore/Sede/Provincia", "text"),
            ("Seller.Address.CountryCode", FH + "CedentePrestatore/Sede/Nazione", "text"),
            ("Seller.Contact.Phone", FH + "CedentePrestatore/Contatti/Telefono", "text"),
            ("Seller.Contact.Email", FH + "CedentePrestatore/Contatti/Email", "text"),
            ("Buyer.LegalRegistration.Value", FH + "CessionarioCommittente/DatiAnagrafici/CodiceFiscale", "text"),
            ("Buyer.Address.PostCode", FH + "CessionarioCommittente/Sede/CAP", "text"),
            ("Buyer.Address.City", FH + "CessionarioCommittente/Sede/Comune", "text"),
            ("PurchaseOrderReference", FG + "DatiOrdineAcquisto/IdDocumento", "text"),
            ("ContractReference", FG + "DatiContratto/IdDocumento", "text"),
            ("ReceivingAdviceReference", FG + "DatiRicezione/IdDocumento", "text"),
            ("DespatchAdviceReference", FG + "DatiDDT/NumeroDDT", "text"),
            ("ActualDeliveryDate", FG + "DatiDDT/DataDDT", "date"),
        ],
        "lists": [
            ("Lines", FB + "DatiBeniServizi/DettaglioLinee", [("Id", "NumeroLinea", "text"),
                ("ItemName", "Descrizione", "text"), ("Quantity", "Quantita", "amount"),
                ("UnitCode", "UnitaMisura", "text"), ("NetPrice", "PrezzoUnitario", "amount"),
                ("NetAmount", "PrezzoTotale", "amount"), ("VatRate", "AliquotaIVA", "amount")]),
            ("VatBreakdown", FB + "DatiBeniServizi/DatiRiepilogo", [("Rate", "AliquotaIVA", "amount"),
                ("TaxableAmount", "ImponibileImporto", "amount"), ("TaxAmount", "Imposta", "amount")]),
            ("PrecedingInvoices", FG + "DatiFattureCollegate", [("Id", "IdDocumento", "text"),
                ("IssueDate", "Data", "date")]),
            ("Notes", FD + "Causale", [("Text", ".", "text")]),
            ("AdditionalDocuments", FB + "Allegati", [("FileName", "NomeAttachment", "text"),
                ("Description", "DescrizioneAttachment", "text")]),
        ],
    },
    "isdoc": {
        "ns": None,
        "fields": [
            ("Id", "i:ID", "text"),
            ("IssueDate", "i:IssueDate", "date"),
            ("Extensions.CZ.UUID", "i:UUID", "text"),
            ("Seller.Name", "i:AccountingSupplierParty/i:Party/i:PartyName/i:Name", "text"),
            ("Seller.LegalRegistration.Value", "i:AccountingSupplierParty/i:Party/i:PartyIdentification/i:ID", "text"),
            ("Seller.Address.City", "i:AccountingSupplierParty/i:Party/i:PostalAddress/i:CityName", "text"),
            ("Seller.Address.PostCode", "i:AccountingSupplierParty/i:Party/i:PostalAddress/i:PostalZone", "text"),
            ("Seller.Address.CountryCode", "i:AccountingSupplierParty/i:Party/i:PostalAddress/i:Country/i:IdentificationCode", "text"),
            ("Seller.Contact.Name", "i:AccountingSupplierParty/i:Party/i:Contact/i:Name", "text"),
            ("Seller.Contact.Phone", "i:AccountingSupplierParty/i:Party/i:Contact/i:Telephone", "text"),
            ("Seller.Contact.Email", "i:AccountingSupplierParty/i:Party/i:Contact/i:ElectronicMail", "text"),
            ("Buyer.Name", "i:AccountingCustomerParty/i:Party/i:PartyName/i:Name", "text"),
            ("Buyer.Address.City", "i:AccountingCustomerParty/i:Party/i:PostalAddress/i:CityName", "text"),
            ("Buyer.Address.PostCode", "i:AccountingCustomerParty/i:Party/i:PostalAddress/i:PostalZone", "text"),
            ("DespatchAdviceReference", "i:DeliveryNoteReferences/i:DeliveryNoteReference/i:ID", "text"),
            ("ContractReference", "i:ContractReferences/i:ContractReference/i:ID", "text"),
            ("DeliverToName", "i:Delivery/i:Party/i:PartyName/i:Name", "text"),
            ("DeliverToAddress.City", "i:Delivery/i:Party/i:PostalAddress/i:CityName", "text"),
            ("TaxTotal", "i:TaxTotal[1]/i:TaxAmount", "amount"),
            ("TaxExclusiveAmount", "i:LegalMonetaryTotal/i:TaxExclusiveAmount", "amount"),
            ("TaxInclusiveAmount", "i:LegalMonetaryTotal/i:TaxInclusiveAmount", "amount"),
            ("RoundingAmount", "i:LegalMonetaryTotal/i:PayableRoundingAmount", "amount"),
            ("PayableAmount", "i:LegalMonetaryTotal/i:PayableAmount", "amount"),
            ("DueDate", "i:PaymentMeans/i:Payment[1]/i:Details/i:PaymentDueDate", "date"),
            ("Payment.RemittanceInfo", "i:PaymentMeans/i:Payment[1]/i:Details[i:PaymentDueDate]/i:VariableSymbol", "text"),
        ],
        "lists": [
            ("Lines", "i:InvoiceLines/i:InvoiceLine[not(starts-with(i:Note, 'velEInvoice:AllowanceCharge'))]",
                [("Id", "i:ID", "text"), ("Quantity", "i:InvoicedQuantity", "amount"),
                 ("NetAmount", "i:LineExtensionAmount", "amount"), ("NetPrice", "i:UnitPrice", "amount"),
                 ("VatRate", "i:ClassifiedTaxCategory/i:Percent", "amount"), ("Note", "i:Note", "text"),
                 ("OrderLineReference", "i:OrderReference/i:LineID", "text"),
                 ("SellerItemId", "i:Item/i:SellersItemIdentification/i:ID", "text"),
                 ("BuyerItemId", "i:Item/i:BuyersItemIdentification/i:ID", "text")]),
            ("AllowanceCharges", "i:InvoiceLines/i:InvoiceLine[starts-with(i:Note, 'velEInvoice:AllowanceCharge')]",
                [("Reason", "i:Item/i:Description", "text"), ("VatRate", "i:ClassifiedTaxCategory/i:Percent", "amount")]),
            ("VatBreakdown", "i:TaxTotal[1]/i:TaxSubTotal", [("TaxableAmount", "i:TaxableAmount", "amount"),
                ("TaxAmount", "i:TaxAmount", "amount"), ("Rate", "i:TaxCategory/i:Percent", "amount")]),
            ("PrecedingInvoices", "i:OriginalDocumentReferences/i:OriginalDocumentReference",
                [("Id", "i:ID", "text"), ("IssueDate", "i:IssueDate", "date")]),
        ],
    },
    "facturae": {
        "ns": {},
        "fields": [
            ("Seller.Name", "Parties/SellerParty/LegalEntity/CorporateName", "text"),
            ("Seller.TradingName", "Parties/SellerParty/LegalEntity/TradeName", "text"),
            ("Seller.Address.Line1", "Parties/SellerParty/LegalEntity/AddressInSpain/Address", "text"),
            ("Seller.Address.PostCode", "Parties/SellerParty/LegalEntity/AddressInSpain/PostCode", "text"),
            ("Seller.Address.City", "Parties/SellerParty/LegalEntity/AddressInSpain/Town", "text"),
            ("Seller.Contact.Phone", "Parties/SellerParty/LegalEntity/ContactDetails/Telephone", "text"),
            ("Seller.Contact.Email", "Parties/SellerParty/LegalEntity/ContactDetails/ElectronicMail", "text"),
            ("Seller.Contact.Name", "Parties/SellerParty/LegalEntity/ContactDetails/ContactPersons", "text"),
            ("Buyer.Name", "Parties/BuyerParty/LegalEntity/CorporateName", "text"),
            ("Buyer.Address.Line1", "Parties/BuyerParty/*/OverseasAddress/Address", "text"),
            ("IssueDate", "Invoices/Invoice[1]/InvoiceIssueData/IssueDate", "date"),
            ("ActualDeliveryDate", "Invoices/Invoice[1]/InvoiceIssueData/OperationDate", "date"),
            ("PurchaseOrderReference", "Invoices/Invoice[1]/InvoiceIssueData/ReceiverTransactionReference", "text"),
            ("ProjectReference", "Invoices/Invoice[1]/InvoiceIssueData/FileReference", "text"),
            ("ContractReference", "Invoices/Invoice[1]/InvoiceIssueData/ReceiverContractReference", "text"),
            ("LineTotal", "Invoices/Invoice[1]/InvoiceTotals/TotalGrossAmount", "amount"),
            ("AllowanceTotal", "Invoices/Invoice[1]/InvoiceTotals/TotalGeneralDiscounts", "amount"),
            ("ChargeTotal", "Invoices/Invoice[1]/InvoiceTotals/TotalGeneralSurcharges", "amount"),
            ("TaxExclusiveAmount", "Invoices/Invoice[1]/InvoiceTotals/TotalGrossAmountBeforeTaxes", "amount"),
            ("TaxTotal", "Invoices/Invoice[1]/InvoiceTotals/TotalTaxOutputs", "amount"),
            ("TaxInclusiveAmount", "Invoices/Invoice[1]/InvoiceTotals/InvoiceTotal", "amount"),
            ("PrepaidAmount", "Invoices/Invoice[1]/InvoiceTotals/TotalPaymentsOnAccount", "amount"),
            ("PayableAmount", "Invoices/Invoice[1]/InvoiceTotals/TotalExecutableAmount", "amount"),
            ("DueDate", "Invoices/Invoice[1]/PaymentDetails/Installment[1]/InstallmentDueDate", "date"),
            ("Payment.RemittanceInfo", "Invoices/Invoice[1]/PaymentDetails/Installment[1]/PaymentReconciliationReference", "text"),
            ("Payment.DebitedAccount", "Invoices/Invoice[1]/PaymentDetails/Installment[1]/AccountToBeDebited/IBAN", "text"),
        ],
        "lists": [
            ("Lines", "Invoices/Invoice[1]/Items/InvoiceLine", [("Quantity", "Quantity", "amount"),
                ("NetPrice", "UnitPriceWithoutTax", "amount"), ("NetAmount", "GrossAmount", "amount"),
                ("VatRate", "TaxesOutputs/Tax/TaxRate", "amount"), ("Note", "AdditionalLineItemInformation", "text"),
                ("SellerItemId", "ArticleCode", "text"), ("OrderLineReference", "ReceiverTransactionReference", "text")]),
            ("VatBreakdown", "Invoices/Invoice[1]/TaxesOutputs/Tax", [("Rate", "TaxRate", "amount"),
                ("TaxableAmount", "TaxableBase/TotalAmount", "amount"), ("TaxAmount", "TaxAmount/TotalAmount", "amount")]),
            ("AdditionalDocuments", "Invoices/Invoice[1]/AdditionalData/RelatedDocuments/Attachment",
                [("Description", "AttachmentDescription", "text")]),
        ],
    },
    "oioubl": {
        "ns": {"cac": UBL_XSD + "CommonAggregateComponents-2", "cbc": UBL_XSD + "CommonBasicComponents-2"},
        "fields": [
            ("Id", "cbc:ID", "text"),
            ("IssueDate", "cbc:IssueDate", "date"),
            ("CurrencyCode", "cbc:DocumentCurrencyCode", "text"),
            ("Specification", "cbc:CustomizationID", "text"),
            ("BusinessProcess", "cbc:ProfileID", "text"),
            ("Extensions.DK.Profile", "cbc:ProfileID", "text"),
            ("PurchaseOrderReference", "cac:OrderReference/cbc:ID", "text"),
            ("PaymentTermsText", "cac:PaymentTerms/cbc:Note", "text"),
            ("Seller.Name", "cac:AccountingSupplierParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName", "text"),
            ("Seller.TradingName", "cac:AccountingSupplierParty/cac:Party/cac:PartyName/cbc:Name", "text"),
            ("Seller.Address.City", "cac:AccountingSupplierParty/cac:Party/cac:PostalAddress/cbc:CityName", "text"),
            ("Seller.Address.PostCode", "cac:AccountingSupplierParty/cac:Party/cac:PostalAddress/cbc:PostalZone", "text"),
            ("Seller.Contact.Phone", "cac:AccountingSupplierParty/cac:Party/cac:Contact/cbc:Telephone", "text"),
            ("Buyer.Name", "cac:AccountingCustomerParty/cac:Party/cac:PartyLegalEntity/cbc:RegistrationName", "text"),
            ("Buyer.Address.City", "cac:AccountingCustomerParty/cac:Party/cac:PostalAddress/cbc:CityName", "text"),
            ("LineTotal", "cac:LegalMonetaryTotal/cbc:LineExtensionAmount", "amount"),
            ("AllowanceTotal", "cac:LegalMonetaryTotal/cbc:AllowanceTotalAmount", "amount"),
            ("ChargeTotal", "cac:LegalMonetaryTotal/cbc:ChargeTotalAmount", "amount"),
            ("TaxInclusiveAmount", "cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount", "amount"),
            ("PayableAmount", "cac:LegalMonetaryTotal/cbc:PayableAmount", "amount"),
            ("TaxTotal", "cac:TaxTotal/cbc:TaxAmount", "amount"),
        ],
        "lists": [
            ("Lines", "cac:InvoiceLine|cac:CreditNoteLine", [("Id", "cbc:ID", "text"),
                ("NetAmount", "cbc:LineExtensionAmount", "amount"), ("ItemName", "cac:Item/cbc:Name", "text"),
                ("NetPrice", "cac:Price/cbc:PriceAmount", "amount"),
                ("VatRate", "cac:Item/cac:ClassifiedTaxCategory/cbc:Percent", "amount")]),
            ("VatBreakdown", "cac:TaxTotal/cac:TaxSubtotal", [("TaxableAmount", "cbc:TaxableAmount", "amount"),
                ("TaxAmount", "cbc:TaxAmount", "amount"), ("Rate", "cac:TaxCategory/cbc:Percent", "amount"),
                ("ExemptionReason", "cac:TaxCategory/cbc:TaxExemptionReason", "text")]),
            ("AllowanceCharges", "cac:AllowanceCharge", [("Reason", "cbc:AllowanceChargeReason", "text"),
                ("Amount", "cbc:Amount", "amount"), ("BaseAmount", "cbc:BaseAmount", "amount")]),
            ("PrecedingInvoices", "cac:BillingReference/cac:InvoiceDocumentReference",
                [("Id", "cbc:ID", "text"), ("IssueDate", "cbc:IssueDate", "date")]),
        ],
    },
    "ebinterface": {
        "ns": None,
        "fields": [
            ("Id", "i:InvoiceNumber", "text"),
            ("IssueDate", "i:InvoiceDate", "date"),
            ("DespatchAdviceReference", "i:Delivery/i:DeliveryID", "text"),
            ("PeriodStart", "i:Delivery/i:Period/i:FromDate", "date"),
            ("PeriodEnd", "i:Delivery/i:Period/i:ToDate", "date"),
            ("DeliverToName", "i:Delivery/i:Address/i:Name", "text"),
            ("DeliverToAddress.City", "i:Delivery/i:Address/i:Town", "text"),
            ("Seller.Name", "i:Biller/i:Address/i:Name", "text"),
            ("Seller.TradingName", "i:Biller/i:Address/i:TradingName", "text"),
            ("Seller.Address.Line1", "i:Biller/i:Address/i:Street", "text"),
            ("Seller.Address.PostCode", "i:Biller/i:Address/i:ZIP", "text"),
            ("Seller.Contact.Email", "i:Biller/i:Address/i:Email", "text"),
            ("Seller.Contact.Name", "i:Biller/i:Contact/i:Name", "text"),
            ("SalesOrderReference", "i:Biller/i:OrderReference/i:OrderID", "text"),
            ("Buyer.Name", "i:InvoiceRecipient/i:Address/i:Name", "text"),
            ("Buyer.Address.City", "i:InvoiceRecipient/i:Address/i:Town", "text"),
            ("PurchaseOrderReference", "i:InvoiceRecipient/i:OrderReference/i:OrderID", "text"),
            ("BuyerAccountingReference", "i:InvoiceRecipient/i:AccountingArea", "text"),
            ("TaxInclusiveAmount", "i:TotalGrossAmount", "amount"),
            ("PrepaidAmount", "i:PrepaidAmount", "amount"),
            ("RoundingAmount", "i:RoundingAmount", "amount"),
            ("PayableAmount", "i:PayableAmount", "amount"),
            ("Payment.MeansText", "i:PaymentMethod/i:Comment", "text"),
            ("Payment.RemittanceInfo", "i:PaymentMethod/i:UniversalBankTransaction/i:PaymentReference", "text"),
            ("Payment.MandateId", "i:PaymentMethod/i:SEPADirectDebit/i:MandateReference", "text"),
            ("DueDate", "i:PaymentConditions/i:DueDate", "date"),
            ("PaymentTermsText", "i:PaymentConditions/i:Comment", "text"),
        ],
        "lists": [
            ("Lines", "i:Details/i:ItemList/i:ListLineItem", [("Quantity", "i:Quantity", "amount"),
                ("NetPrice", "i:UnitPrice", "amount"), ("NetAmount", "i:LineItemAmount", "amount"),
                ("ItemName", "i:Description[1]", "text"), ("Note", "i:AdditionalInformation", "text"),
                ("VatRate", "i:TaxItem/i:TaxPercent", "amount"),
                ("OrderLineReference", "i:InvoiceRecipientsOrderReference/i:OrderPositionNumber", "text")]),
            ("VatBreakdown", "i:Tax/i:TaxItem", [("TaxableAmount", "i:TaxableAmount", "amount"),
                ("Rate", "i:TaxPercent", "amount"), ("TaxAmount", "i:TaxAmount", "amount"),
                ("ExemptionReason", "i:Comment", "text")]),
            # All reductions, then all surcharges, whatever their order in the file.
            ("AllowanceCharges", ("i:ReductionAndSurchargeDetails/i:Reduction", "i:ReductionAndSurchargeDetails/i:Surcharge"),
                [("Amount", "i:Amount", "amount"), ("Reason", "i:Comment", "text")]),
            ("PaymentTerms", "i:PaymentConditions/i:Discount", [("DueDate", "i:PaymentDate", "date"),
                ("DiscountPercent", "i:Percentage", "amount"), ("DiscountAmount", "i:Amount", "amount")]),
        ],
    },
    "ksef": {
        "ns": None,
        "fields": [
            ("Id", "i:Fa/i:P_2", "text"),
            ("IssueDate", "i:Fa/i:P_1", "date"),
            ("CurrencyCode", "i:Fa/i:KodWaluty", "text"),
            ("DespatchAdviceReference", "i:Fa/i:WZ", "text"),
            ("ActualDeliveryDate", "i:Fa/i:P_6", "date"),
            ("PeriodStart", "i:Fa/i:OkresFa/i:P_6_Od", "date"),
            ("PeriodEnd", "i:Fa/i:OkresFa/i:P_6_Do", "date"),
            ("Extensions.PL.KursWaluty", "i:Fa/i:KursWalutyZ", "text"),
            ("TaxInclusiveAmount", "i:Fa/i:P_15", "amount"),
            ("DueDate", "i:Fa/i:Platnosc/i:TerminPlatnosci/i:Termin", "date"),
            ("ContractReference", "i:Fa/i:WarunkiTransakcji/i:Umowy/i:NrUmowy", "text"),
            ("PurchaseOrderReference", "i:Fa/i:WarunkiTransakcji/i:Zamowienia/i:NrZamowienia", "text"),
            ("PrepaidAmount", "i:Fa/i:Rozliczenie/i:SumaOdliczen", "amount"),
            ("PayableAmount", "i:Fa/i:Rozliczenie/i:DoZaplaty", "amount"),
            ("Seller.Name", "i:Podmiot1/i:DaneIdentyfikacyjne/i:Nazwa", "text"),
            ("Seller.Address.Line1", "i:Podmiot1/i:Adres/i:AdresL1", "text"),
            ("Seller.Address.CountryCode", "i:Podmiot1/i:Adres/i:KodKraju", "text"),
            ("Seller.Contact.Email", "i:Podmiot1/i:DaneKontaktowe/i:Email", "text"),
            ("Seller.Contact.Phone", "i:Podmiot1/i:DaneKontaktowe/i:Telefon", "text"),
            ("Seller.LegalInfo", "i:Stopka/i:Informacje/i:StopkaFaktury", "text"),
            ("Buyer.Name", "i:Podmiot2/i:DaneIdentyfikacyjne/i:Nazwa", "text"),
            ("Buyer.Address.Line1", "i:Podmiot2/i:Adres/i:AdresL1", "text"),
        ],
        "lists": [
            ("Lines", "i:Fa/i:FaWiersz", [("Id", "i:NrWierszaFa", "text"), ("ItemName", "i:P_7", "text"),
                ("SellerItemId", "i:Indeks", "text"), ("UnitCode", "i:P_8A", "text"),
                ("Quantity", "i:P_8B", "amount"), ("NetPrice", "i:P_9A", "amount"),
                ("NetAmount", "i:P_11", "amount"), ("PeriodEnd", "i:P_6A", "date")]),
            ("PrecedingInvoices", "i:Fa/i:DaneFaKorygowanej", [("Id", "i:NrFaKorygowanej", "text"),
                ("IssueDate", "i:DataWystFaKorygowanej", "date")]),
            ("Notes", "i:Fa/i:DodatkowyOpis", [("Text", "i:Wartosc", "text")]),
        ],
    },
    "finvoice": {
        "ns": {},
        "fields": [
            ("Id", "InvoiceDetails/InvoiceNumber", "text"),
            ("IssueDate", "InvoiceDetails/InvoiceDate", "date8"),
            ("PurchaseOrderReference", "InvoiceDetails/OrderIdentifier", "text"),
            ("SalesOrderReference", "InvoiceDetails/SellerReferenceIdentifier", "text"),
            ("ContractReference", "InvoiceDetails/AgreementIdentifier", "text"),
            ("BuyerReference", "InvoiceDetails/BuyerReferenceIdentifier", "text"),
            ("ProjectReference", "InvoiceDetails/ProjectReferenceIdentifier", "text"),
            ("LineTotal", "InvoiceDetails/RowsTotalVatExcludedAmount", "comma"),
            ("AllowanceTotal", "InvoiceDetails/DiscountsTotalVatExcludedAmount", "comma"),
            ("ChargeTotal", "InvoiceDetails/ChargesTotalVatExcludedAmount", "comma"),
            ("TaxExclusiveAmount", "InvoiceDetails/InvoiceTotalVatExcludedAmount", "comma"),
            ("TaxTotal", "InvoiceDetails/InvoiceTotalVatAmount", "comma"),
            ("TaxInclusiveAmount", "InvoiceDetails/InvoiceTotalVatIncludedAmount", "comma"),
            ("RoundingAmount", "InvoiceDetails/InvoiceTotalRoundoffAmount", "comma"),
            ("PaymentTermsText", "InvoiceDetails/PaymentTermsDetails/PaymentTermsFreeText", "text"),
            ("DueDate", "InvoiceDetails/PaymentTermsDetails/InvoiceDueDate", "date8"),
            ("ActualDeliveryDate", "DeliveryDetails/DeliveryDate", "date8"),
            ("Seller.Name", "SellerPartyDetails/SellerOrganisationName", "text"),
            ("Seller.VatId", "SellerPartyDetails/SellerOrganisationTaxCode", "text"),
            ("Seller.Address.Line1", "SellerPartyDetails/SellerPostalAddressDetails/SellerStreetName", "text"),
            ("Seller.Address.City", "SellerPartyDetails/SellerPostalAddressDetails/SellerTownName", "text"),
            ("Seller.Address.CountryCode", "SellerPartyDetails/SellerPostalAddressDetails/CountryCode", "text"),
            ("Seller.Contact.Name", "SellerContactPersonName", "text"),
            ("Seller.LegalInfo", "SellerInformationDetails/SellerAdditionalLegalInfo", "text"),
            ("Buyer.Name", "BuyerPartyDetails/BuyerOrganisationName", "text"),
            ("Buyer.Address.PostCode", "BuyerPartyDetails/BuyerPostalAddressDetails/BuyerPostCodeIdentifier", "text"),
            ("Payment.CardPan", "PaymentCardInfo/PrimaryAccountNumber", "text"),
            ("Payment.MandateId", "DirectDebitInfo/MandateReference", "text"),
            ("Payment.RemittanceInfo", "EpiDetails/EpiPaymentInstructionDetails/EpiRemittanceInfoIdentifier", "text"),
            ("PayableAmount", "EpiDetails/EpiPaymentInstructionDetails/EpiInstructedAmount", "comma"),
        ],
        "lists": [
            ("Lines", "InvoiceRow", [("ItemName", "ArticleName", "text"), ("SellerItemId", "ArticleIdentifier", "text"),
                ("NetPrice", "UnitPriceNetAmount", "comma"), ("Quantity", "InvoicedQuantity", "comma"),
                ("NetAmount", "RowVatExcludedAmount", "comma"), ("VatCategory", "RowVatCode", "text"),
                ("OrderLineReference", "RowIdentifier", "text"), ("Note", "RowFreeText[1]", "text")]),
            ("VatBreakdown", "InvoiceDetails/VatSpecificationDetails", [("TaxableAmount", "VatBaseAmount", "comma"),
                ("Rate", "VatRatePercent", "comma"), ("TaxAmount", "VatRateAmount", "comma"),
                ("ExemptionReason", "VatFreeText", "text")]),
            ("AllowanceCharges", ("InvoiceDetails/DiscountDetails", "InvoiceDetails/ChargeDetails"),
                [("Amount", "Amount", "comma"), ("ReasonCode", "ReasonCode", "text")]),
            ("Notes", "InvoiceDetails/InvoiceFreeText", [("Text", ".", "text")]),
        ],
    },
}


def field(data, path):
    # Extension keys hold dots themselves ("IT.TipoDocumento").
    if path.startswith("Extensions."):
        return data["Extensions"].get(path[len("Extensions."):], "")
    for step in path.split("."):
        data = data[step]
    return data


def same(kind, text, ours):
    if kind == "amount":
        return (text == "" and ours == "") or (text != "" and ours != "" and Decimal(text) == Decimal(ours))
    if kind == "comma":
        # A decimal comma, as Finvoice writes amounts.
        return same("amount", text.strip().replace(",", ".", 1), ours)
    if kind == "date8":
        return (text == "" and ours == "") or (len(text) == 8 and "%s-%s-%s" % (text[:4], text[4:6], text[6:]) == ours)
    if kind == "date":
        return text[:10] == ours
    return text == ours


def main():
    table = FORMATS[sys.argv[1]]
    root = etree.parse(sys.argv[2]).getroot()
    with open(sys.argv[3], encoding="utf-8") as f:
        data = json.load(f)
    ns = table["ns"] if table["ns"] is not None else {"i": root.nsmap[root.prefix]}
    differences = checked = 0

    def check(name, node, xpath, kind, ours):
        nonlocal differences, checked
        nodes = node.xpath(xpath, namespaces=ns)
        if not nodes:
            return
        text = nodes[0].text or ""
        checked += 1
        if not same(kind, text, ours):
            differences += 1
            sys.stderr.write("%s: XPath %r gives %r, the reader %r\n" % (name, xpath, text, ours))

    for name, xpath, kind in table["fields"]:
        check(name, root, xpath, kind, field(data, name))
    for name, xpath, columns in table["lists"]:
        # A tuple of XPaths: their elements one after the other.
        elements = [e for x in (xpath if isinstance(xpath, tuple) else (xpath,)) for e in root.xpath(x, namespaces=ns)]
        if len(elements) != len(data[name]):
            differences += 1
            sys.stderr.write("%s: %d elements, %d read\n" % (name, len(elements), len(data[name])))
        for i, (element, entry) in enumerate(zip(elements, data[name])):
            for column, path, kind in columns:
                check("%s[%d].%s" % (name, i, column), element, path, kind, entry[column])
    print("%d fields checked, %d differences" % (checked, differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
