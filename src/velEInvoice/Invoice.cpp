/*
 * Implements the emptiness tests of the model, the copying and freeing of nested lines, and the
 * methods that append to an invoice's lists. Appended elements live on the heap behind unique_ptr,
 * so a pointer returned by an adding method stays valid while its list grows, and the invoice
 * keeps the ownership. Line assignment builds on the copy constructor.
 */
#include "velEInvoice/Invoice.h"

#include <utility>

namespace velEInvoice {

bool TeiAddress::IsEmpty() const
{
    return Line1.empty() && Line2.empty() && Line3.empty() && City.empty() && PostCode.empty() && Subdivision.empty()
        && CountryCode.empty();
}

// An identifier entry counts even when its value is empty, whereas LegalRegistration and
// ElectronicAddress count only with a value, not with a scheme alone.
bool TeiParty::IsEmpty() const
{
    return Name.empty() && TradingName.empty() && VatId.empty() && TaxRegistrationId.empty() && LegalInfo.empty()
        && Identifiers.empty() && LegalRegistration.IsEmpty() && ElectronicAddress.IsEmpty() && Address.IsEmpty()
        && Contact.IsEmpty();
}

bool TeiPayment::IsEmpty() const
{
    return MeansCode.empty() && MeansText.empty() && RemittanceInfo.empty() && CardPan.empty() && CardHolder.empty()
        && MandateId.empty() && CreditorId.empty() && DebitedAccount.empty() && CreditTransfers.empty();
}

// The sub-line tree is copied breadth by breadth through a list of pending pairs, not by
// recursion, so its depth does not reach the call stack.
TeiInvoiceLine::TeiInvoiceLine(const TeiInvoiceLine& ASource)
    : TeiInvoiceLineFields(ASource)
{
    std::vector<std::pair<const TeiInvoiceLine*, TeiInvoiceLine*>> pending;
    pending.emplace_back(&ASource, this);
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        to->SubLines.reserve(from->SubLines.size());
        for (const auto& sub : from->SubLines) {
            auto copy = std::make_unique<TeiInvoiceLine>();
            // Assigns through the base type to copy the fields alone; assigning whole lines would
            // copy the sub-lines here as well and bring back the recursion.
            static_cast<TeiInvoiceLineFields&>(*copy) = *sub;
            to->SubLines.push_back(std::move(copy));
            // Points to the heap object, not to the list slot, so it holds however the lists
            // change.
            pending.emplace_back(sub.get(), to->SubLines.back().get());
        }
    }
}

// If copying throws, this line is unchanged, since only the move that follows modifies it.
TeiInvoiceLine& TeiInvoiceLine::operator=(const TeiInvoiceLine& ASource)
{
    if (this != &ASource) {
        // Copied first: the source may be one of this line's own sub-lines.
        TeiInvoiceLine copy(ASource);
        *this = std::move(copy);
    }
    return *this;
}

// Sub-lines are taken out of their parents onto one list before they are freed, so no
// destructor frees more than a line without sub-lines.
TeiInvoiceLine::~TeiInvoiceLine()
{
    if (SubLines.empty())
        return;
    std::vector<std::unique_ptr<TeiInvoiceLine>> pending;
    for (auto& sub : SubLines)
        pending.push_back(std::move(sub));
    SubLines.clear();
    while (!pending.empty()) {
        std::unique_ptr<TeiInvoiceLine> line = std::move(pending.back());
        pending.pop_back();
        for (auto& sub : line->SubLines)
            pending.push_back(std::move(sub));
        // Moving left null pointers in the list. Clearing it makes the destructor of line return
        // at its empty check; otherwise it would collect those nulls and dereference them.
        line->SubLines.clear();
    }
}

TeiInvoiceLine* TeiInvoice::AddLine()
{
    auto line = std::make_unique<TeiInvoiceLine>();
    // Counts lines, not ids: after two lines the new one is "3", whatever ids the others carry.
    line->Id = std::to_string(FLines.size() + 1);
    FLines.push_back(std::move(line));
    return FLines.back().get();
}

TeiInvoiceLine* TeiInvoice::AppendLine(std::unique_ptr<TeiInvoiceLine> ALine)
{
    FLines.push_back(std::move(ALine));
    return FLines.back().get();
}

TeiVatBreakdown* TeiInvoice::AddVat()
{
    VatBreakdown.push_back(std::make_unique<TeiVatBreakdown>());
    return VatBreakdown.back().get();
}

TeiAllowanceCharge* TeiInvoice::AddAllowanceCharge(bool AIsCharge)
{
    auto item = std::make_unique<TeiAllowanceCharge>();
    item->IsCharge = AIsCharge;
    AllowanceCharges.push_back(std::move(item));
    return AllowanceCharges.back().get();
}

TeiDocumentReference* TeiInvoice::AddDocument()
{
    AdditionalDocuments.push_back(std::make_unique<TeiDocumentReference>());
    return AdditionalDocuments.back().get();
}

void TeiInvoice::AddNote(const std::string& AText, const std::string& ASubjectCode)
{
    // TeiNote holds the subject code first, the reverse of this method's parameters.
    Notes.push_back(TeiNote{ASubjectCode, AText});
}

TeiInvoiceKind TeiInvoice::Kind() const
{
    // Compared as exact text; an empty or unlisted code, such as the default "380", counts as an
    // invoice.
    static const char* const creditNoteCodes[] = {"381", "396", "81", "83", "532", "261"};
    for (const char* code : creditNoteCodes)
        if (TypeCode == code)
            return ikCreditNote;
    return ikInvoice;
}

}
