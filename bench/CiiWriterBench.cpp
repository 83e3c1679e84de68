// The CII writer for EXTENDED (EiWriteCii with pruning) and the save with indentation
// (SaveToBytes) of a generated invoice of 10,000 lines with allowances, notes and
// sub-lines, and of 20,000 lines, beside pugixml saving the same document (parsed once
// from our output) with indentation, in the same run. Printed: milliseconds (best of
// five), the ratio to pugixml and the growth from 10,000 to 20,000 lines.
// Goals: write and save at most 3x pugixml's save, doubling the lines at most 2.2x.
//
//   cmake --preset release && cmake --build build-release --target CiiWriterBench
//   build-release/bin/CiiWriterBench

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "Core/HeapPolicy.h"
#include "velEInvoice/CiiPathSets.h"
#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/ReaderHelpers.h"

using namespace velEInvoice;

namespace {

TeiInvoice MakeInvoice(int ALines)
{
    TeiInvoice invoice;
    invoice.Id = "BENCH-1";
    invoice.IssueDate = EiParseDate("2024-03-05");
    invoice.Specification = "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended";
    invoice.Seller.Name = "Lieferant GmbH";
    invoice.Buyer.Name = "Kunde AG";
    invoice.AddNote("Lieferung laut Rahmenvertrag", "AAI");
    TeiInvoiceLine* group = nullptr;
    for (int i = 1; i <= ALines; ++i) {
        auto line = std::make_unique<TeiInvoiceLine>();
        line->Id = std::to_string(i);
        line->Note = "Position " + line->Id + ": Lieferung & Montage";
        line->ItemName = "Artikel " + line->Id;
        line->ItemDescription = "Edelstahl, gebürstet, 100 Stück je Packung";
        line->SellerItemId = "ART-" + line->Id;
        line->StandardItemId = TeiId::Create("4012345" + line->Id, "0160");
        line->Quantity = EiParseDecimal("3");
        line->UnitCode = "C62";
        line->GrossPrice = EiParseDecimal("12.50");
        line->PriceDiscount = EiParseDecimal("0.50");
        line->NetPrice = EiParseDecimal("12.00");
        line->VatCategory = "S";
        line->VatRate = EiParseDecimal("19");
        line->NetAmount = EiParseDecimal("35.00");
        auto charge = std::make_unique<TeiAllowanceCharge>();
        charge->Amount = EiParseDecimal("1.00");
        charge->Reason = "Rabatt";
        line->AllowanceCharges.push_back(std::move(charge));
        if (i % 5 == 1) {
            group = invoice.AppendLine(std::move(line));
        } else {
            group->SubLines.push_back(std::move(line));
        }
    }
    invoice.LineTotal = EiParseDecimal("350000.00");
    invoice.TaxExclusiveAmount = invoice.LineTotal;
    invoice.PayableAmount = invoice.LineTotal;
    return invoice;
}

template <typename F>
double BestMs(F&& AWork)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        AWork();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

struct TFigures {
    size_t Bytes;
    double Write, Pugixml;
};

TFigures Measure(int ALines)
{
    TeiInvoice invoice = MakeInvoice(ALines);
    std::string text = EiWriteCii(invoice, csExtended, nullptr)->SaveToBytes(xiIndent);
    pugi::xml_document parsed;
    parsed.load_buffer(text.data(), text.size());
    TFigures f{text.size(), 0, 0};
    f.Write = BestMs([&] {
        std::vector<std::string> warnings;
        std::string out = EiWriteCii(invoice, csExtended, &warnings)->SaveToBytes(xiIndent);
    });
    f.Pugixml = BestMs([&] {
        std::ostringstream out;
        parsed.save(out, "  ");
        std::string saved = out.str();
    });
    return f;
}

}

int main()
{
    Velmora::Core::KeepFreedHeapForReuse();
    TFigures small = Measure(10000);
    TFigures large = Measure(20000);
    std::printf("%-8s %10s %12s %12s %10s\n", "lines", "MB", "write ms", "pugixml ms", "ratio");
    for (auto [lines, f] : {std::pair<int, TFigures>{10000, small}, {20000, large}})
        std::printf("%-8d %10.1f %12.1f %12.1f %10.2f\n", lines, f.Bytes / 1e6, f.Write, f.Pugixml, f.Write / f.Pugixml);
    std::printf("growth 10,000 -> 20,000 lines: %.2fx (goals: write <= 3x pugixml, growth <= 2.2x)\n", large.Write / small.Write);
    EiFreeCiiPathSets();
    return 0;
}
