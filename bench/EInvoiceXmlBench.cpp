// The invoice XML parser and the CII reader on a generated EXTENDED invoice of 10,000
// lines (about 23 MB) and of 20,000 lines, beside xmllint --noout on the same file and
// pugixml's parse of the same bytes, in the same run. Printed: milliseconds (best of
// five), the ratios to both peers, and the growth from 10,000 to 20,000 lines.
// Goals: parse at most 1.5x xmllint and 6x pugixml, read at most the parse's time,
// doubling the lines at most 2.2x.
//
//   cmake --preset release && cmake --build build-release --target EInvoiceXmlBench
//   build-release/bin/EInvoiceXmlBench

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "Core/HeapPolicy.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/Xml.h"

using namespace velEInvoice;

namespace {

// Builds one invoice line as CII text. The fragment uses the ram and udt prefixes without
// declaring them, so it is only valid inside the root element that Invoice writes. The amounts
// agree with each other: 12.50 less 0.50 gives the net price 12.00, and 3 x 12.00 less 1.00 gives
// the line total 35.00.
std::string Line(int AIndex)
{
    std::string id = std::to_string(AIndex);
    std::string parent = AIndex % 5 == 0 || AIndex == 1 ? std::string() : std::to_string(AIndex - AIndex % 5);
    // The parentheses around both conditionals are needed, because + binds tighter than ?: and
    // would otherwise pull the neighbouring text into the condition. The &amp; and the umlauts
    // give the parsers an entity and multi-byte characters to handle in every line.
    return "    <ram:IncludedSupplyChainTradeLineItem>\n"
           "      <ram:AssociatedDocumentLineDocument>\n"
           "        <ram:LineID>" + id + "</ram:LineID>\n"
        + (parent.empty() ? std::string() : "        <ram:ParentLineID>" + parent + "</ram:ParentLineID>\n")
        + "        <ram:LineStatusReasonCode>" + (parent.empty() ? "GROUP" : "DETAIL") + "</ram:LineStatusReasonCode>\n"
          "        <ram:IncludedNote><ram:Content>Position " + id + ": Lieferung &amp; Montage laut Auftrag</ram:Content></ram:IncludedNote>\n"
          "      </ram:AssociatedDocumentLineDocument>\n"
          "      <ram:SpecifiedTradeProduct>\n"
          "        <ram:GlobalID schemeID=\"0160\">40123450" + id + "</ram:GlobalID>\n"
          "        <ram:SellerAssignedID>ART-" + id + "</ram:SellerAssignedID>\n"
          "        <ram:Name>Artikel Nummer " + id + "</ram:Name>\n"
          "        <ram:Description>Edelstahl, gebürstet, 100 Stück je Packung</ram:Description>\n"
          "        <ram:ApplicableProductCharacteristic><ram:Description>Farbe</ram:Description><ram:Value>Silber</ram:Value></ram:ApplicableProductCharacteristic>\n"
          "        <ram:OriginTradeCountry><ram:ID>DE</ram:ID></ram:OriginTradeCountry>\n"
          "      </ram:SpecifiedTradeProduct>\n"
          "      <ram:SpecifiedLineTradeAgreement>\n"
          "        <ram:GrossPriceProductTradePrice><ram:ChargeAmount>12.50</ram:ChargeAmount>\n"
          "          <ram:AppliedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>0.50</ram:ActualAmount></ram:AppliedTradeAllowanceCharge>\n"
          "        </ram:GrossPriceProductTradePrice>\n"
          "        <ram:NetPriceProductTradePrice><ram:ChargeAmount>12.00</ram:ChargeAmount></ram:NetPriceProductTradePrice>\n"
          "      </ram:SpecifiedLineTradeAgreement>\n"
          "      <ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode=\"C62\">3</ram:BilledQuantity></ram:SpecifiedLineTradeDelivery>\n"
          "      <ram:SpecifiedLineTradeSettlement>\n"
          "        <ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>\n"
          "        <ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator></ram:ChargeIndicator>"
          "<ram:ActualAmount>1.00</ram:ActualAmount><ram:Reason>Rabatt</ram:Reason></ram:SpecifiedTradeAllowanceCharge>\n"
          "        <ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>35.00</ram:LineTotalAmount></ram:SpecifiedTradeSettlementLineMonetarySummation>\n"
          "      </ram:SpecifiedLineTradeSettlement>\n"
          "    </ram:IncludedSupplyChainTradeLineItem>\n";
}

// Wraps ALines generated lines in one complete document. The text grows linearly with ALines,
// which the growth figure in main relies on.
std::string Invoice(int ALines)
{
    // The three prefixes are bound once on the root and cover all the lines. The root and
    // SupplyChainTradeTransaction stay open here and are closed by the last append.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
        "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" "
        "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n"
        "  <rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>\n"
        "  <rsm:ExchangedDocument><ram:ID>BENCH-1</ram:ID><ram:TypeCode>380</ram:TypeCode>"
        "<ram:IssueDateTime><udt:DateTimeString format=\"102\">20240305</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>\n"
        "  <rsm:SupplyChainTradeTransaction>\n";
    for (int i = 1; i <= ALines; ++i)
        out += Line(i);
    // CII puts the header agreement, delivery and settlement after the line items, in this order.
    out += "    <ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:Name>Lieferant</ram:Name></ram:SellerTradeParty>"
           "<ram:BuyerTradeParty><ram:Name>Kunde</ram:Name></ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement>\n"
           "    <ram:ApplicableHeaderTradeDelivery/>\n"
           "    <ram:ApplicableHeaderTradeSettlement><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode></ram:ApplicableHeaderTradeSettlement>\n"
           "  </rsm:SupplyChainTradeTransaction>\n</rsm:CrossIndustryInvoice>\n";
    return out;
}

// Runs AWork five times and returns the shortest wall time in milliseconds, since the minimum is
// least disturbed by other load. AWork must be repeatable: a run may not use up input that the
// next one needs.
template <typename F>
double BestMs(F&& AWork)
{
    // Larger than any real run, so the first result always replaces it.
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        AWork();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Result of one invoice size. The four times are in milliseconds, and Measure initialises the
// struct by position, so Bytes has to stay first.
struct TFigures {
    size_t Bytes;
    double Parse, Read, Xmllint, Pugixml;
};

TFigures Measure(int ALines, const std::filesystem::path& AFolder)
{
    std::string text = Invoice(ALines);
    std::string file = (AFolder / ("invoice-" + std::to_string(ALines) + ".xml")).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint opens it. Binary mode keeps line ends untranslated, so the file holds the same bytes
    // as text.
    std::ofstream(file, std::ios::binary) << text;
    TFigures f{text.size(), 0, 0, 0, 0};
    // The result is dropped inside the timed call, so freeing it counts towards the parse time, as
    // it does for pugixml below.
    f.Parse = BestMs([&] { TeiXmlDocument::Parse(text); });
    // Parsed once more outside the timing, so that Read covers the reader alone. The document has
    // to outlive the five reads, which get a bare pointer to it.
    auto document = TeiXmlDocument::Parse(text);
    f.Read = BestMs([&] { EiReadCii(document.get()); });
    std::string command = "xmllint --noout '" + file + "'";
    // This time also includes starting a shell and the process and reading the file, while the
    // other two parsers work from memory. A non-zero exit is reported on stderr and the run is
    // still timed.
    f.Xmllint = BestMs([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "xmllint failed\n");
    });
    // load_buffer parses a private copy and leaves text unchanged, so each run sees the same
    // bytes.
    f.Pugixml = BestMs([&] {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
    });
    return f;
}

}

int main()
{
    // The program's heap policy, set by its entry routine, so the parse is timed as it runs there.
    Velmora::Core::KeepFreedHeapForReuse();
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "einvoice-bench";
    // Has to come before Measure, as opening an output file does not create its folder. A folder
    // left by an earlier run is accepted.
    std::filesystem::create_directories(folder);
    TFigures small = Measure(10000, folder);
    TFigures large = Measure(20000, folder);
    std::printf("%-14s %10s %10s %10s %10s %10s %12s %12s %10s\n", "lines", "MB", "parse ms", "read ms", "xmllint", "pugixml",
        "parse/lint", "parse/pugi", "read/parse");
    // MB means 10^6 bytes here. The ratios are ours divided by the peer's, so lower is better: 60
    // ms against 50 ms prints 1.20.
    for (auto [lines, f] : {std::pair<int, TFigures>{10000, small}, {20000, large}})
        std::printf("%-14d %10.1f %10.1f %10.1f %10.1f %10.1f %12.2f %12.2f %10.2f\n", lines, f.Bytes / 1e6, f.Parse, f.Read,
            f.Xmllint, f.Pugixml, f.Parse / f.Xmllint, f.Parse / f.Pugixml, f.Read / f.Parse);
    // Linear work gives about 2.0x for twice the lines and quadratic work about 4x. The goals are
    // only printed, not checked: the exit code is 0 either way.
    std::printf("growth 10,000 -> 20,000 lines: parse %.2fx, read %.2fx (goals: parse <= 1.5x xmllint, <= 6x pugixml, "
                "read <= parse, growth <= 2.2x)\n",
        large.Parse / small.Parse, large.Read / small.Read);
    std::filesystem::remove_all(folder);
    return 0;
}
