#pragma once

// The invoice model: the one in-memory form of an electronic invoice, after the semantic
// model of EN 16931 (business terms BT-n and groups BG-n in the comments), with the
// German XRechnung extensions and the EXTENDED profile of CII. Every reader fills a
// TeiInvoice, the CII writer writes one, and Calculate completes one built in code.
//
// Ownership: an invoice owns its lines, parties, payment, allowances and charges, VAT
// breakdown and document references; a line owns its allowances, charges and sub-lines.
// Parties, addresses, contacts and the payment are members, so they always exist (an
// absent party is an empty one). Value records live by value in their lists.
//
// Sub-lines nest to any depth. Copying and destroying a line walk them with an explicit
// stack, so a chain of 100,000 nested lines needs no deeper call stack than one line.
//
// Texts are UTF-8, an empty text is "not given"; dates are calendar dates at 00:00 UTC,
// TDateTime::None() when not given; numbers are TeiDecimal, Empty when not given.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/DateTime.h"
#include "velEInvoice/Decimal.h"

namespace velEInvoice {

using TeiDate = Velmora::Core::TDateTime;

// An identifier with its scheme (ISO 6523 ICD for parties, EAS code for electronic
// addresses, the list id for classifications).
struct TeiId {
    std::string Value;
    std::string Scheme;
    std::string SchemeVersion;

    static TeiId Create(std::string AValue, std::string AScheme) { return {std::move(AValue), std::move(AScheme), {}}; }
    // Only the value counts: a scheme without a value is empty.
    bool IsEmpty() const { return Value.empty(); }
    bool operator==(const TeiId&) const = default;
};

struct TeiAddress {
    std::string Line1;       // street
    std::string Line2;
    std::string Line3;
    std::string City;
    std::string PostCode;
    std::string Subdivision; // region, province
    std::string CountryCode; // ISO 3166-1 alpha-2

    bool IsEmpty() const;
    void Assign(const TeiAddress& ASource) { *this = ASource; }
};

struct TeiContact {
    std::string Name; // contact point
    std::string Phone;
    std::string Email;

    bool IsEmpty() const { return Name.empty() && Phone.empty() && Email.empty(); }
    void Assign(const TeiContact& ASource) { *this = ASource; }
};

// Seller, buyer, payee, tax representative, ship-from party, invoicer and invoicee.
struct TeiParty {
    std::string Name;              // BT-27, BT-44, BT-59, BT-62
    std::string TradingName;       // BT-28, BT-45
    std::vector<TeiId> Identifiers; // BT-29, BT-46, BT-60, in document order
    TeiId LegalRegistration;       // BT-30, BT-47, BT-61
    std::string VatId;             // BT-31, BT-48, BT-63
    std::string TaxRegistrationId; // BT-32
    std::string LegalInfo;         // BT-33
    TeiId ElectronicAddress;       // BT-34, BT-49
    TeiAddress Address;            // BG-5, BG-8, BG-12
    TeiContact Contact;            // BG-6, BG-9

    bool IsEmpty() const;
    // The first identifier, or an empty one.
    TeiId FirstIdentifier() const { return Identifiers.empty() ? TeiId{} : Identifiers.front(); }
    // Every field from ASource; the identifier list becomes a copy of the source's.
    void Assign(const TeiParty& ASource) { *this = ASource; }
};

// An invoice note (BG-1): UNTDID 4451 subject code and text.
struct TeiNote {
    std::string SubjectCode;
    std::string Text;
};

// A preceding invoice reference (BG-3).
struct TeiPrecedingInvoice {
    std::string Id;
    TeiDate IssueDate;
};

// A credit transfer account (BG-17).
struct TeiCreditTransfer {
    std::string AccountId;         // IBAN or other account, BT-84
    std::string AccountName;       // BT-85
    std::string ServiceProviderId; // BIC, BT-86
};

// Payment instructions (BG-16).
struct TeiPayment {
    std::string MeansCode;      // BT-81
    std::string MeansText;      // BT-82
    std::string RemittanceInfo; // BT-83
    std::vector<TeiCreditTransfer> CreditTransfers;
    std::string CardPan;        // BT-87
    std::string CardHolder;     // BT-88
    std::string MandateId;      // BT-89
    std::string CreditorId;     // BT-90
    std::string DebitedAccount; // BT-91

    bool IsEmpty() const;
};

// One payment term with its cash discount and penalty.
struct TeiPaymentTerm {
    std::string Description;
    TeiDate DueDate;
    int32_t DiscountDays = 0;
    TeiDecimal DiscountPercent;
    TeiDecimal DiscountBase;
    TeiDecimal DiscountAmount;
    int32_t PenaltyDays = 0;
    TeiDecimal PenaltyPercent;
};

// An XRechnung third party payment (BG-DEX-09).
struct TeiThirdPartyPayment {
    std::string TypeId;
    TeiDecimal Amount;
    std::string Description;
};

// A document-level (BG-20, BG-21) or line-level (BG-27, BG-28) allowance or charge.
struct TeiAllowanceCharge {
    bool IsCharge = false;
    TeiDecimal Amount;      // BT-92, BT-99, BT-136, BT-141
    TeiDecimal BaseAmount;  // BT-93, BT-100, BT-137, BT-142
    TeiDecimal Percentage;  // BT-94, BT-101, BT-138, BT-143
    std::string VatCategory; // BT-95, BT-102
    TeiDecimal VatRate;     // BT-96, BT-103
    std::string Reason;     // BT-97, BT-104, BT-139, BT-144
    std::string ReasonCode; // BT-98, BT-105, BT-140, BT-145

    void Assign(const TeiAllowanceCharge& ASource) { *this = ASource; }
};

// One VAT breakdown group (BG-23).
struct TeiVatBreakdown {
    TeiDecimal TaxableAmount;    // BT-116
    TeiDecimal TaxAmount;        // BT-117
    std::string Category;        // BT-118
    TeiDecimal Rate;             // BT-119
    std::string ExemptionReason; // BT-120
    std::string ExemptionCode;   // BT-121
    std::string DueDateCode;     // VAT point date code of this group
};

// An additional supporting document (BG-24) or another referenced document.
struct TeiDocumentReference {
    std::string Id;          // BT-122
    std::string TypeCode;    // UNTDID 1001, e.g. "916" or "130"
    std::string Description; // BT-123
    std::string ExternalUri; // BT-124
    std::string Content;     // embedded attachment bytes, BT-125
    std::string MimeCode;
    std::string FileName;
};

// An item attribute (BG-32).
struct TeiItemAttribute {
    std::string Name;  // BT-160
    std::string Value; // BT-161
};

// A list that owns its elements; a copy of the list copies the elements.
template <typename T>
class TeiOwnedList : public std::vector<std::unique_ptr<T>> {
    using Base = std::vector<std::unique_ptr<T>>;

public:
    TeiOwnedList() = default;
    TeiOwnedList(const TeiOwnedList& ASource)
        : Base()
    {
        this->reserve(ASource.size());
        for (const auto& element : ASource)
            this->push_back(std::make_unique<T>(*element));
    }
    TeiOwnedList& operator=(const TeiOwnedList& ASource)
    {
        if (this != &ASource) {
            TeiOwnedList copy(ASource);
            Base::swap(copy);
        }
        return *this;
    }
    TeiOwnedList(TeiOwnedList&&) noexcept = default;
    TeiOwnedList& operator=(TeiOwnedList&&) noexcept = default;
    ~TeiOwnedList() = default;
};

class TeiInvoiceLine;

// The fields of an invoice line but its sub-lines, which TeiInvoiceLine walks itself.
struct TeiInvoiceLineFields {
    std::string Id;                  // BT-126
    std::string Note;                // BT-127
    TeiId ObjectId;                  // BT-128
    TeiDecimal Quantity;             // BT-129
    std::string UnitCode;            // BT-130
    TeiDecimal NetAmount;            // BT-131
    std::string OrderLineReference;  // BT-132
    std::string AccountingReference; // BT-133
    TeiDate PeriodStart;             // BT-134
    TeiDate PeriodEnd;               // BT-135
    TeiOwnedList<TeiAllowanceCharge> AllowanceCharges; // BG-27, BG-28
    TeiDecimal NetPrice;             // BT-146
    TeiDecimal PriceDiscount;        // BT-147
    TeiDecimal GrossPrice;           // BT-148
    TeiDecimal PriceBaseQuantity;    // BT-149
    std::string PriceBaseUnitCode;   // BT-150
    std::string VatCategory;         // BT-151
    TeiDecimal VatRate;              // BT-152
    std::string ItemName;            // BT-153
    std::string ItemDescription;     // BT-154
    std::string SellerItemId;        // BT-155
    std::string BuyerItemId;         // BT-156
    TeiId StandardItemId;            // BT-157
    std::vector<TeiId> Classifications; // BT-158: code, list id, list version
    std::string OriginCountry;       // BT-159
    std::vector<TeiItemAttribute> Attributes; // BG-32
    std::string LineStatusCode;      // CII EXTENDED line status ("DETAIL", "GROUP")
};

// One invoice line (BG-25).
class TeiInvoiceLine : public TeiInvoiceLineFields {
public:
    TeiInvoiceLine() = default;
    // A deep copy: allowances, charges and sub-lines to any depth.
    TeiInvoiceLine(const TeiInvoiceLine& ASource);
    TeiInvoiceLine& operator=(const TeiInvoiceLine& ASource);
    TeiInvoiceLine(TeiInvoiceLine&&) noexcept = default;
    TeiInvoiceLine& operator=(TeiInvoiceLine&&) noexcept = default;
    ~TeiInvoiceLine();

    // CII EXTENDED and UBL sub-lines, nested to any depth.
    TeiOwnedList<TeiInvoiceLine> SubLines;
};

enum TeiInvoiceKind : uint8_t { ikInvoice, ikCreditNote };

class TeiInvoice {
public:
    // Copies are deep: lines, sub-lines, allowances, breakdown and documents.
    TeiInvoice() = default;

private:
    TeiOwnedList<TeiInvoiceLine> FLines;

public:
    const TeiOwnedList<TeiInvoiceLine>& Lines() const { return FLines; }

    std::string Id;                        // BT-1
    TeiDate IssueDate;                     // BT-2
    std::string TypeCode = "380";          // BT-3
    std::string CurrencyCode = "EUR";      // BT-5
    std::string TaxCurrencyCode;           // BT-6
    TeiDate TaxPointDate;                  // BT-7
    std::string VatPointDateCode;          // BT-8
    TeiDate DueDate;                       // BT-9
    std::string BuyerReference;            // BT-10
    std::string ProjectReference;          // BT-11
    std::string ProjectName;
    std::string ContractReference;         // BT-12
    std::string PurchaseOrderReference;    // BT-13
    std::string SalesOrderReference;       // BT-14
    std::string ReceivingAdviceReference;  // BT-15
    std::string DespatchAdviceReference;   // BT-16
    std::string TenderOrLotReference;      // BT-17
    TeiId InvoicedObject;                  // BT-18
    std::string BuyerAccountingReference;  // BT-19
    std::string PaymentTermsText;          // BT-20
    std::vector<TeiNote> Notes;            // BG-1
    std::string BusinessProcess;           // BT-23
    std::string Specification;             // BT-24
    std::vector<TeiPrecedingInvoice> PrecedingInvoices; // BG-3
    TeiParty Seller;                       // BG-4
    TeiParty Buyer;                        // BG-7
    TeiParty Payee;                        // BG-10
    TeiParty TaxRepresentative;            // BG-11
    std::string DeliverToName;             // BT-70
    TeiId DeliverToLocation;               // BT-71
    TeiDate ActualDeliveryDate;            // BT-72
    TeiDate PeriodStart;                   // BT-73
    TeiDate PeriodEnd;                     // BT-74
    TeiAddress DeliverToAddress;           // BG-15
    TeiPayment Payment;                    // BG-16
    std::vector<TeiPaymentTerm> PaymentTerms;
    std::vector<TeiThirdPartyPayment> ThirdPartyPayments; // BG-DEX-09
    TeiOwnedList<TeiAllowanceCharge> AllowanceCharges;   // BG-20, BG-21
    TeiDecimal LineTotal;                  // BT-106
    TeiDecimal AllowanceTotal;             // BT-107
    TeiDecimal ChargeTotal;                // BT-108
    TeiDecimal TaxExclusiveAmount;         // BT-109
    TeiDecimal TaxTotal;                   // BT-110
    TeiDecimal TaxTotalInTaxCurrency;      // BT-111
    TeiDecimal TaxInclusiveAmount;         // BT-112
    TeiDecimal PrepaidAmount;              // BT-113
    TeiDecimal RoundingAmount;             // BT-114
    TeiDecimal PayableAmount;              // BT-115
    TeiOwnedList<TeiVatBreakdown> VatBreakdown;            // BG-23
    TeiOwnedList<TeiDocumentReference> AdditionalDocuments; // BG-24
    TeiParty ShipFrom;                     // CII EXTENDED
    TeiParty Invoicer;                     // CII EXTENDED
    TeiParty Invoicee;                     // CII EXTENDED
    // Format-specific values without a field of their own, under keys of each reader.
    std::map<std::string, std::string> Extensions;
    // What the reader saw in the document and could not take into the model, as German
    // texts for the user; empty when it took everything it knows.
    std::vector<std::string> ReadWarnings;

    // A new line numbered after the lines before it ("1" for the first).
    TeiInvoiceLine* AddLine();
    // A line a reader made, with the id the document gives it, appended as it is.
    TeiInvoiceLine* AppendLine(std::unique_ptr<TeiInvoiceLine> ALine);
    TeiVatBreakdown* AddVat();
    TeiAllowanceCharge* AddAllowanceCharge(bool AIsCharge);
    TeiDocumentReference* AddDocument();
    void AddNote(const std::string& AText, const std::string& ASubjectCode);
    // ikCreditNote for the credit note type codes 381, 396, 81, 83, 532 and 261.
    TeiInvoiceKind Kind() const;
    // Fills the line amounts, allowance amounts, VAT breakdown and totals (BT-106 to
    // BT-115) from the lines and allowances; may run any number of times.
    void Calculate();
};

}
