/*
 * Exercises the tool and the format readers together on one fixture per format. The first test has
 * velinvoice write CII, then reads that file with EiReadCii and compares it field by field with
 * what the format's own reader returns for the input. The second compares the tool's output with
 * and without --format and checks the exit codes of refused calls. Library and tool thus have to
 * agree on the same files.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/EbInterfaceReader.h"
#include "velEInvoice/FacturaeReader.h"
#include "velEInvoice/FatturaReader.h"
#include "velEInvoice/FinvoiceReader.h"
#include "velEInvoice/IsdocReader.h"
#include "velEInvoice/KsefReader.h"
#include "velEInvoice/OioublReader.h"
#include "velEInvoice/ReaderHelpers.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// The category as EN 16931 codes it: ebInterface's lower rate AA is S there.
std::string En16931Category(const std::string& ACategory)
{
    // AA is folded into S and other categories pass through, so a changed Z or AE would still be
    // noticed.
    return ACategory == "AA" ? "S" : ACategory;
}

// The readers share one signature, so a plain function pointer is enough and a further format
// needs just another row.
struct TFormatCase {
    const char* Fixture;
    std::unique_ptr<TeiInvoice> (*Reader)(const TeiXmlDocument*);
};

// One fixture of each format, recognised by velinvoice from its root alone and written as
// EN 16931 CII: the CII carries the reader's seller, buyer, lines, breakdown and totals.
TEST(ReaderPipeline, EachFormatIsWrittenAsEn16931Cii)
{
    const TFormatCase cases[] = {
        {"oioubl/invoice.xml", EiReadOioubl},
        {"fatturapa/invoice.xml", EiReadFatturaPA},
        {"isdoc/invoice.xml", EiReadIsdoc},
        {"facturae/invoice.xml", EiReadFacturae},
        {"ebinterface/invoice.xml", EiReadEbInterface},
        {"ksef/invoice.xml", EiReadKsef},
        {"finvoice/invoice.xml", EiReadFinvoice},
    };
    for (const TFormatCase& c : cases) {
        // The comparisons below do not name the fixture, so the trace adds it to their failure
        // messages.
        SCOPED_TRACE(c.Fixture);
        // Each round gets a directory of its own, so a CII file left by the previous format cannot
        // be read by mistake.
        TTempDir dir;
        const std::string input = VELMORA_TEST_DATA_DIR "/" + std::string(c.Fixture);
        // No --format is given, so a format that is not recognised already fails at this step.
        TCommandResult w = RunCommand(VelInvoice() + " write --profile en16931 " + Quote(input) + " " + Quote(dir.File("cii.xml")));
        ASSERT_EQ(w.ExitCode, 0) << w.Output;
        auto expected = c.Reader(TeiXmlDocument::LoadFromFile(input).get());
        auto cii = EiReadCii(TeiXmlDocument::LoadFromFile(dir.File("cii.xml")).get());

        EXPECT_EQ(cii->Id, expected->Id);
        // Pointers to members let one block check both parties, first the seller and then the
        // buyer, in both invoices.
        for (auto party : {&TeiInvoice::Seller, &TeiInvoice::Buyer}) {
            EXPECT_EQ((*cii.*party).Name, (*expected.*party).Name);
            EXPECT_EQ((*cii.*party).VatId, (*expected.*party).VatId);
            EXPECT_EQ((*cii.*party).Address.City, (*expected.*party).Address.City);
            EXPECT_EQ((*cii.*party).Address.CountryCode, (*expected.*party).Address.CountryCode);
        }
        // The loop indexes both invoices by the expected count, so differing sizes must end the
        // test first.
        ASSERT_EQ(cii->Lines().size(), expected->Lines().size());
        for (size_t i = 0; i < expected->Lines().size(); ++i) {
            const TeiInvoiceLine& a = *cii->Lines()[i];
            const TeiInvoiceLine& b = *expected->Lines()[i];
            EXPECT_EQ(a.Id, b.Id);
            EXPECT_EQ(a.ItemName, b.ItemName);
            // Comparing text ignores trailing zeros the writer may add, but keeps an empty amount
            // apart from 0.
            EXPECT_EQ(EiDecimalText(a.NetAmount), EiDecimalText(b.NetAmount));
            EXPECT_EQ(EiDecimalText(a.Quantity), EiDecimalText(b.Quantity));
            // Just the expected side is folded: the CII itself must not contain AA, and if it did,
            // this would fail.
            EXPECT_EQ(a.VatCategory, En16931Category(b.VatCategory));
        }
        ASSERT_EQ(cii->VatBreakdown.size(), expected->VatBreakdown.size());
        // Entries are paired by position, so the breakdown has to keep its order through writing
        // and reading as well.
        for (size_t i = 0; i < expected->VatBreakdown.size(); ++i) {
            EXPECT_EQ(cii->VatBreakdown[i]->Category, En16931Category(expected->VatBreakdown[i]->Category));
            EXPECT_EQ(EiDecimalText(cii->VatBreakdown[i]->Rate), EiDecimalText(expected->VatBreakdown[i]->Rate));
            EXPECT_EQ(EiDecimalText(cii->VatBreakdown[i]->TaxableAmount), EiDecimalText(expected->VatBreakdown[i]->TaxableAmount));
            EXPECT_EQ(EiDecimalText(cii->VatBreakdown[i]->TaxAmount), EiDecimalText(expected->VatBreakdown[i]->TaxAmount));
        }
        // The prepaid amount is compared here too, which ExpectCalculateKeepsTotals leaves out.
        for (auto total : {&TeiInvoice::LineTotal, &TeiInvoice::AllowanceTotal, &TeiInvoice::ChargeTotal,
                 &TeiInvoice::TaxExclusiveAmount, &TeiInvoice::TaxTotal, &TeiInvoice::TaxInclusiveAmount,
                 &TeiInvoice::PrepaidAmount, &TeiInvoice::PayableAmount})
            EXPECT_EQ(EiDecimalText(*cii.*total), EiDecimalText(*expected.*total));
    }
}

// Without --format the tool tells OIOUBL from plain UBL by the customization.
TEST(ReaderPipeline, ToolRecognisesEachFormat)
{
    for (const char* format : {"oioubl", "fatturapa", "isdoc", "facturae", "ebinterface", "ksef", "finvoice"}) {
        std::string input = VELMORA_TEST_DATA_DIR "/" + std::string(format) + "/invoice.xml";
        TCommandResult detected = RunCommand(VelInvoice() + " read " + Quote(input));
        TCommandResult given = RunCommand(VelInvoice() + " read --format " + format + " " + Quote(input));
        ASSERT_EQ(detected.ExitCode, 0) << format << ": " << detected.Output;
        // Comparing the complete output shows more than a successful exit: a file taken for a
        // different format could still be read, but with other content.
        EXPECT_EQ(detected.Output, given.Output) << format;
    }
    // The same reader refuses what is not its format, through the tool too.
    TCommandResult wrong = RunCommand(VelInvoice() + " read --format isdoc " + Quote(VELMORA_TEST_DATA_DIR "/facturae/invoice.xml"));
    // Exit code 1 stands for a document the chosen reader refuses, and 2 below for a format name
    // the tool does not know.
    EXPECT_EQ(wrong.ExitCode, 1);
    // The whole output is compared, so the message must arrive alone, without partial JSON before
    // it.
    EXPECT_EQ(wrong.Output, "Keine ISDOC-Datei\n");
    EXPECT_EQ(RunCommand(VelInvoice() + " read --format xyz " + Quote(VELMORA_TEST_DATA_DIR "/isdoc/invoice.xml")).ExitCode, 2);
}

}
