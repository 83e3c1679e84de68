// velinvoice: the invoice library from the command line, for checks from outside.
//
//   velinvoice decimal OP [OPERAND...]   one operation on the operands given, or, without
//                                        them, one per line of standard input
//   velinvoice countries                 the ISO 3166-1 table: alpha-2, alpha-3, name,
//                                        tab-separated, one row a line
//   velinvoice xml FILE                  the file parsed and written again with indentation
//   velinvoice detect FILE               the format code of the file's root and its display
//                                        name, tab-separated (of a PDF: of its embedded
//                                        invoice)
//   velinvoice read [--calculate] [--format F] FILE
//                                        the invoice of a CII, ZUGFeRD 1.0, UBL, OIOUBL,
//                                        FatturaPA, ISDOC, Facturae, ebInterface, KSeF or
//                                        Finvoice file, by its detected format (or by
//                                        --format F: cii, zugferd1, ubl, oioubl, fatturapa,
//                                        isdoc, facturae, ebinterface, ksef, finvoice)
//                                        as JSON with the model's field names (after
//                                        TeiInvoice::Calculate with --calculate); a PDF
//                                        gives its embedded invoice; what the reader could
//                                        not take on standard error, one a line
//   velinvoice write --profile P [--format F] IN OUT
//                                        the invoice of such a file written as CII for P
//                                        (minimum, basicwl, basic, en16931, extended, full),
//                                        saved with indentation; the reader's and the
//                                        writer's warnings on standard output, one a line
//   velinvoice prune --profile P IN OUT  a CII file pruned to the element paths of profile P
//                                        (not full), the warnings on standard output
//   velinvoice paths --profile P         the element paths of profile P, one a line
//   velinvoice embed [--flavour facturx|zugferd2|zugferd1] [--profile NAME] PDF INVOICE OUT
//                                        a hybrid PDF/A-3B invoice: a CII (or ZUGFeRD 1.0)
//                                        file embedded unchanged, its profile from its
//                                        guideline identifier unless given; any other
//                                        format read, written as CII and embedded, the
//                                        writer's warnings on standard output; zugferd1
//                                        takes only ZUGFeRD 1.0 files and their levels
//
// Decimal operations and their operands per line (separated by one space):
//   add A B | sub A B | mul A B   A + B, A - B, A * B
//   div A B N                     A.Divide(B, N)
//   round A N                     A.Round(N)
//   print A N                     A.ToString(N)
//   parse TEXT                    TeiDecimal::Parse of the whole line as it stands
// An operand is "none" (no value), MANTISSA:SCALE, or decimal text. A result is printed
// as MANTISSA:SCALE or "none", print gives the text, and a refusal gives "error: " and
// the message. The differential tests drive this with generated vectors.
//
// Exit codes: 0 done (refusals of single operations included), 1 a file that cannot be
// read or parsed (the message on standard error), 2 bad usage.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "InvoiceJson.h"
#include "velEInvoice/CiiPathSets.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/HybridPdf.h"
#include "velPdf/Document.h"
#include "velEInvoice/Decimal.h"
#include "velEInvoice/EbInterfaceReader.h"
#include "velEInvoice/FacturaeReader.h"
#include "velEInvoice/FatturaReader.h"
#include "velEInvoice/FinvoiceReader.h"
#include "velEInvoice/FormatDetection.h"
#include "velEInvoice/IsdocReader.h"
#include "velEInvoice/KsefReader.h"
#include "velEInvoice/OioublReader.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"
#include "velEInvoice/Xml.h"
#include "velEInvoice/Zugferd1Reader.h"

using namespace velEInvoice;

namespace {

int Usage()
{
    std::cerr << "usage: velinvoice decimal add|sub|mul|div|round|parse|print [OPERAND...]\n"
                 "       velinvoice countries\n"
                 "       velinvoice detect FILE\n"
                 "       velinvoice xml FILE\n"
                 "       velinvoice read [--calculate] [--format FORMAT] FILE\n"
                 "       velinvoice write --profile minimum|basicwl|basic|en16931|extended|full [--format FORMAT] IN OUT\n"
                 "       (FORMAT: cii|zugferd1|ubl|oioubl|fatturapa|isdoc|facturae|ebinterface|ksef|finvoice)\n"
                 "       velinvoice prune --profile minimum|basicwl|basic|en16931|extended IN OUT\n"
                 "       velinvoice paths --profile minimum|basicwl|basic|en16931|extended\n"
                 "       velinvoice embed [--flavour facturx|zugferd2|zugferd1] [--profile NAME] PDF INVOICE OUT\n"
                 "       (NAME: minimum|basicwl|basic|en16931|extended|xrechnung|comfort, or the profile as written)\n";
    return 2;
}

struct TUsageError {};

int64_t ToInt(std::string_view AText)
{
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    if (ec != std::errc() || ptr != AText.data() + AText.size())
        throw TUsageError{};
    return value;
}

TeiDecimal Operand(std::string_view AText)
{
    if (AText == "none")
        return TeiDecimal::Empty();
    size_t colon = AText.find(':');
    if (colon == std::string_view::npos)
        return TeiDecimal::Parse(AText);
    return TeiDecimal::Create(ToInt(AText.substr(0, colon)), static_cast<int32_t>(ToInt(AText.substr(colon + 1))));
}

void AppendResult(std::string& AOut, const TeiDecimal& AValue)
{
    if (AValue.IsEmpty()) {
        AOut += "none";
        return;
    }
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, AValue.FMantissa);
    (void)ec;
    AOut.append(buffer, ptr);
    AOut += ':';
    AOut += std::to_string(AValue.FScale);
}

enum TOperation { opAdd, opSub, opMul, opDiv, opRound, opPrint, opParse };

bool OperationOf(std::string_view AName, TOperation& AOperation)
{
    static const std::pair<std::string_view, TOperation> names[] = {
        {"add", opAdd}, {"sub", opSub}, {"mul", opMul}, {"div", opDiv}, {"round", opRound}, {"print", opPrint}, {"parse", opParse}};
    for (const auto& [name, op] : names)
        if (name == AName) {
            AOperation = op;
            return true;
        }
    return false;
}

// One case: its fields (for parse the whole text), its result appended to AOut.
void RunCase(TOperation AOperation, const std::vector<std::string_view>& AFields, std::string& AOut)
{
    auto need = [&](size_t count) {
        if (AFields.size() != count)
            throw TUsageError{};
    };
    try {
        switch (AOperation) {
        case opAdd:
        case opSub:
        case opMul: {
            need(2);
            TeiDecimal a = Operand(AFields[0]), b = Operand(AFields[1]);
            AppendResult(AOut, AOperation == opAdd ? a + b : (AOperation == opSub ? a - b : a * b));
            break;
        }
        case opDiv:
            need(3);
            AppendResult(AOut, Operand(AFields[0]).Divide(Operand(AFields[1]), static_cast<int32_t>(ToInt(AFields[2]))));
            break;
        case opRound:
            need(2);
            AppendResult(AOut, Operand(AFields[0]).Round(static_cast<int32_t>(ToInt(AFields[1]))));
            break;
        case opPrint:
            need(2);
            AOut += Operand(AFields[0]).ToString(static_cast<int32_t>(ToInt(AFields[1])));
            break;
        case opParse:
            need(1);
            AppendResult(AOut, TeiDecimal::Parse(AFields[0]));
            break;
        }
    } catch (const EeiDecimalError& e) {
        AOut += "error: ";
        AOut += e.what();
    }
    AOut += '\n';
}

std::vector<std::string_view> SplitFields(std::string_view ALine)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start <= ALine.size()) {
        size_t space = ALine.find(' ', start);
        if (space == std::string_view::npos)
            space = ALine.size();
        fields.push_back(ALine.substr(start, space - start));
        start = space + 1;
    }
    return fields;
}

int DecimalVerb(int argc, char** argv)
{
    TOperation op;
    if (argc < 3 || !OperationOf(argv[2], op))
        return Usage();
    std::string out;
    try {
        if (argc > 3) {
            std::vector<std::string_view> fields;
            for (int i = 3; i < argc; ++i)
                fields.emplace_back(argv[i]);
            RunCase(op, fields, out);
        } else {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (op == opParse)
                    RunCase(op, {std::string_view(line)}, out);
                else
                    RunCase(op, SplitFields(line), out);
                if (out.size() > (1 << 20)) {
                    std::fwrite(out.data(), 1, out.size(), stdout);
                    out.clear();
                }
            }
        }
    } catch (const TUsageError&) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::cerr << "velinvoice: malformed operands\n";
        return 2;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int CountriesVerb()
{
    std::string out;
    for (const auto& row : EiCountries) {
        out += row[0];
        out += '\t';
        out += row[1];
        out += '\t';
        out += row[2];
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int XmlVerb(const char* AFile)
{
    try {
        auto document = TeiXmlDocument::LoadFromFile(AFile);
        std::string out = document->SaveToString(xiIndent);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    } catch (const EeiXmlError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

// The invoice document of a file: an XML file parsed, a PDF's embedded invoice (a hybrid
// invoice) taken out and parsed.
std::unique_ptr<TeiXmlDocument> LoadInvoiceDocument(const char* AFile)
{
    std::ifstream in(AFile, std::ios::binary);
    if (!in)
        throw EeiXmlError(std::string("Datei nicht lesbar: ") + AFile);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 5, "%PDF-") != 0)
        return TeiXmlDocument::Parse(bytes);
    std::unique_ptr<velPdf::TpdfDocument> pdf = velPdf::TpdfDocument::LoadFromBytes(velPdf::TBytes(bytes.begin(), bytes.end()));
    const velPdf::TBytes xml = EiExtractInvoiceXml(pdf.get(), nullptr);
    return TeiXmlDocument::Parse(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
}

using TReader = std::unique_ptr<TeiInvoice> (*)(const TeiXmlDocument*);

// The reader of a --format name; null for an unknown name.
TReader ReaderOf(std::string_view AName)
{
    static const std::pair<std::string_view, TReader> readers[] = {{"cii", EiReadCii}, {"zugferd1", EiReadZugferd1},
        {"ubl", EiReadUbl}, {"oioubl", EiReadOioubl}, {"fatturapa", EiReadFatturaPA},
        {"isdoc", EiReadIsdoc}, {"facturae", EiReadFacturae}, {"ebinterface", EiReadEbInterface}, {"ksef", EiReadKsef},
        {"finvoice", EiReadFinvoice}};
    for (const auto& [name, reader] : readers)
        if (name == AName)
            return reader;
    return nullptr;
}

bool ScopeOf(std::string_view AName, TeiCiiScope& AScope)
{
    static const std::pair<std::string_view, TeiCiiScope> names[] = {{"minimum", csMinimum}, {"basicwl", csBasicWL},
        {"basic", csBasic}, {"en16931", csEN16931}, {"extended", csExtended}, {"full", csFull}};
    for (const auto& [name, scope] : names)
        if (name == AName) {
            AScope = scope;
            return true;
        }
    return false;
}

int WriteVerb(TeiCiiScope AScope, TReader AReader, const char* AInput, const char* AOutput)
{
    try {
        auto document = LoadInvoiceDocument(AInput);
        std::unique_ptr<TeiInvoice> invoice = AReader(document.get());
        std::vector<std::string> warnings = invoice->ReadWarnings;
        EiWriteCii(*invoice, AScope, &warnings)->SaveToFile(AOutput);
        for (const std::string& warning : warnings)
            std::cout << warning << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

int PruneVerb(TeiCiiScope AScope, const char* AInput, const char* AOutput)
{
    try {
        auto document = TeiXmlDocument::LoadFromFile(AInput);
        std::vector<std::string> warnings;
        EiPruneCii(document->Root(), AScope - csMinimum, &warnings);
        document->SaveToFile(AOutput);
        for (const std::string& warning : warnings)
            std::cout << warning << "\n";
        return 0;
    } catch (const Velmora::Core::Exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

bool HybridProfileOf(std::string_view AText, std::string& AProfile)
{
    static const std::pair<const char*, const char*> names[] = {{"minimum", "MINIMUM"}, {"basicwl", "BASIC WL"},
        {"basic wl", "BASIC WL"}, {"basic", "BASIC"}, {"en16931", "EN 16931"}, {"en 16931", "EN 16931"}, {"extended", "EXTENDED"},
        {"xrechnung", "XRECHNUNG"}, {"comfort", "COMFORT"}};
    std::string lower(AText);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [name, profile] : names)
        if (lower == name) {
            AProfile = profile;
            return true;
        }
    return false;
}

// A CII or ZUGFeRD 1.0 file is embedded as it is; any other format is read and written
// as CII first, and the writer's warnings are printed.
int EmbedVerb(TeiHybridFlavour AFlavour, const std::string& AProfile, const char* APdf, const char* AInvoice, const char* AOutput)
{
    try {
        std::unique_ptr<velPdf::TpdfDocument> pdf = velPdf::TpdfDocument::LoadFromFile(APdf);
        std::ifstream in(AInvoice, std::ios::binary);
        if (!in)
            throw EeiXmlError(std::string("Datei nicht lesbar: ") + AInvoice);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto document = TeiXmlDocument::Parse(bytes);
        const int format = EiDetectFormat(document.get());
        if (format == efCii || format == efZugferd1) {
            std::string profile = AProfile;
            if (profile.empty())
                profile = EiHybridProfileName(EiReadInvoice(document.get())->Specification);
            EiEmbedInvoiceXml(pdf.get(), velPdf::TBytes(bytes.begin(), bytes.end()), profile, AFlavour);
        } else {
            if (!AProfile.empty()) {
                std::cerr << "--profile gilt nur für CII-Dateien; sonst bestimmt die Rechnung ihr Profil.\n";
                return 2;
            }
            std::unique_ptr<TeiInvoice> invoice = EiReadInvoice(document.get());
            std::vector<std::string> warnings = invoice->ReadWarnings;
            EiEmbedInvoice(pdf.get(), *invoice, AFlavour, &warnings);
            for (const std::string& warning : warnings)
                std::cout << warning << "\n";
        }
        pdf->SaveToFile(AOutput);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

int PathsVerb(TeiCiiScope AScope)
{
    const TeiCiiPathList& list = EiCiiPathLists[AScope - csMinimum];
    for (int i = 0; i < list.Count; ++i)
        std::cout << list.Paths[i] << "\n";
    return 0;
}

int DetectVerb(const char* AFile)
{
    try {
        auto document = LoadInvoiceDocument(AFile);
        const int code = EiDetectFormat(document.get());
        std::cout << code << "\t" << EiFormatNames[code] << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

int ReadVerb(const char* AFile, bool ACalculate, TReader AReader)
{
    try {
        auto document = LoadInvoiceDocument(AFile);
        std::unique_ptr<TeiInvoice> invoice = AReader(document.get());
        if (ACalculate)
            invoice->Calculate();
        std::string out = EiInvoiceJson(*invoice);
        std::fwrite(out.data(), 1, out.size(), stdout);
        for (const std::string& warning : invoice->ReadWarnings)
            std::cerr << warning << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

}

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::atexit(EiFreeCiiPathSets);
    if (argc < 2)
        return Usage();
    std::string_view verb = argv[1];
    if (verb == "decimal")
        return DecimalVerb(argc, argv);
    if (verb == "countries" && argc == 2)
        return CountriesVerb();
    if (verb == "xml" && argc == 3)
        return XmlVerb(argv[2]);
    if (verb == "detect" && argc == 3)
        return DetectVerb(argv[2]);
    if (verb == "read") {
        bool calculate = false;
        TReader reader = EiReadInvoice;
        int i = 2;
        for (; i < argc - 1; ++i) {
            std::string_view option = argv[i];
            if (option == "--calculate")
                calculate = true;
            else if (option == "--format" && i + 2 < argc && (reader = ReaderOf(argv[i + 1])))
                ++i;
            else
                return Usage();
        }
        if (i == argc - 1)
            return ReadVerb(argv[i], calculate, reader);
        return Usage();
    }
    if (verb == "embed") {
        TeiHybridFlavour flavour = hfFacturX;
        std::string profile;
        int i = 2;
        for (; i + 3 < argc; i += 2) {
            std::string_view option = argv[i], value = argv[i + 1];
            if (option == "--flavour" && value == "facturx")
                flavour = hfFacturX;
            else if (option == "--flavour" && value == "zugferd2")
                flavour = hfZugferd2;
            else if (option == "--flavour" && value == "zugferd1")
                flavour = hfZugferd1;
            else if (option == "--profile" && HybridProfileOf(value, profile))
                continue;
            else
                return Usage();
        }
        if (i + 3 != argc)
            return Usage();
        return EmbedVerb(flavour, profile, argv[i], argv[i + 1], argv[i + 2]);
    }
    TeiCiiScope scope;
    if (verb == "write" && argc == 6 && std::string_view(argv[2]) == "--profile" && ScopeOf(argv[3], scope))
        return WriteVerb(scope, EiReadInvoice, argv[4], argv[5]);
    if (verb == "write" && argc == 8 && std::string_view(argv[2]) == "--profile" && ScopeOf(argv[3], scope)
        && std::string_view(argv[4]) == "--format" && ReaderOf(argv[5]))
        return WriteVerb(scope, ReaderOf(argv[5]), argv[6], argv[7]);
    bool profile = argc >= 4 && std::string_view(argv[2]) == "--profile" && ScopeOf(argv[3], scope) && scope != csFull;
    if (verb == "prune" && argc == 6 && profile)
        return PruneVerb(scope, argv[4], argv[5]);
    if (verb == "paths" && argc == 4 && profile)
        return PathsVerb(scope);
    return Usage();
}
