// TeiInvoice::Calculate: line net amounts, allowance amounts, the VAT breakdown by
// category and rate, and the document totals BT-106 to BT-115 in the manner of
// EN 16931. Every rounding is to 2 fraction digits, half away from zero.

#include "velEInvoice/Invoice.h"

#include <unordered_map>

namespace velEInvoice {

namespace {

// The groups of one run, by the key category + "|" + rate text, in the order first met.
class TVatGroups {
public:
    TeiVatBreakdown& Find(const std::string& ACategory, const TeiDecimal& ARate)
    {
        std::string key = ACategory + "|" + ARate.OrZero().ToString();
        auto it = FIndex.find(key);
        if (it != FIndex.end())
            return *FGroups[it->second];
        auto group = std::make_unique<TeiVatBreakdown>();
        group->Category = ACategory;
        // Outside the scope of VAT ("O") a group without rate keeps none.
        if (ARate.HasValue())
            group->Rate = ARate;
        else if (ACategory != "O")
            group->Rate = TeiDecimal::Zero();
        group->TaxableAmount = TeiDecimal::Zero();
        FIndex.emplace(std::move(key), FGroups.size());
        FGroups.push_back(std::move(group));
        return *FGroups.back();
    }

    TeiOwnedList<TeiVatBreakdown>& Groups() { return FGroups; }

private:
    std::unordered_map<std::string, size_t> FIndex;
    TeiOwnedList<TeiVatBreakdown> FGroups;
};

}

void TeiInvoice::Calculate()
{
    TVatGroups groups;
    TeiDecimal lineSum = TeiDecimal::Zero();
    TeiDecimal allowanceSum = TeiDecimal::Zero();
    TeiDecimal chargeSum = TeiDecimal::Zero();
    TeiDecimal taxSum = TeiDecimal::Zero();

    // 1. Lines (sub-lines are not visited).
    for (const auto& line : FLines) {
        if (line->NetAmount.IsEmpty() && line->Quantity.HasValue() && line->NetPrice.HasValue()) {
            TeiDecimal product = line->Quantity * line->NetPrice;
            if (line->PriceBaseQuantity.HasValue() && !line->PriceBaseQuantity.IsZero())
                line->NetAmount = product.Divide(line->PriceBaseQuantity, 2);
            else
                line->NetAmount = product.Round(2);
            // The line's own allowances and charges, not rounded again.
            for (const auto& item : line->AllowanceCharges)
                line->NetAmount = item->IsCharge ? line->NetAmount + item->Amount : line->NetAmount - item->Amount;
        }
        lineSum += line->NetAmount;
        TeiVatBreakdown& group = groups.Find(line->VatCategory, line->VatRate);
        group.TaxableAmount += line->NetAmount;
    }

    // 2. Document-level allowances and charges.
    for (const auto& item : AllowanceCharges) {
        if (item->Amount.IsEmpty() && item->BaseAmount.HasValue() && item->Percentage.HasValue())
            item->Amount = (item->BaseAmount * item->Percentage).Divide(100, 2);
        TeiVatBreakdown& group = groups.Find(item->VatCategory, item->VatRate);
        if (item->IsCharge) {
            chargeSum += item->Amount;
            group.TaxableAmount += item->Amount;
        } else {
            allowanceSum += item->Amount;
            group.TaxableAmount -= item->Amount;
        }
    }

    // 3. Exemption data of the old breakdown passes to the groups of the same category
    // and rate; a later element overwrites an earlier one.
    for (const auto& old : VatBreakdown)
        for (const auto& group : groups.Groups())
            if (group->Category == old->Category && group->Rate.OrZero().Compare(old->Rate.OrZero()) == 0) {
                group->ExemptionReason = old->ExemptionReason;
                group->ExemptionCode = old->ExemptionCode;
                group->DueDateCode = old->DueDateCode;
            }

    // 4. The old breakdown goes.
    VatBreakdown.clear();

    // 5. Each group's taxable amount rounded, its tax computed, in order of first
    // appearance.
    for (auto& group : groups.Groups()) {
        group->TaxableAmount = group->TaxableAmount.Round(2);
        group->TaxAmount = (group->TaxableAmount * group->Rate.OrZero()).Divide(100, 2);
        taxSum += group->TaxAmount;
        VatBreakdown.push_back(std::move(group));
    }

    // 6. Totals.
    LineTotal = lineSum.Round(2);
    if (!AllowanceCharges.empty()) {
        AllowanceTotal = allowanceSum.Round(2);
        ChargeTotal = chargeSum.Round(2);
    }
    TaxExclusiveAmount = (LineTotal - allowanceSum.Round(2)) + chargeSum.Round(2);
    TaxTotal = taxSum;
    TaxInclusiveAmount = TaxExclusiveAmount + TaxTotal;
    PayableAmount = (TaxInclusiveAmount - PrepaidAmount.OrZero()) + RoundingAmount.OrZero();
    for (const auto& payment : ThirdPartyPayments)
        PayableAmount += payment.Amount;
}

}
