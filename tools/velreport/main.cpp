// velreport: the report engine's values, expressions and data sources from the command
// line, for checks from outside.
//
//   velreport eval [--csv NAME=FILE]... EXPR       the value's text (stderr and exit 1 on an error)
//   velreport kind [--csv NAME=FILE]... EXPR       "kind<TAB>text" (null, bool, int, dec, float, str, date)
//   velreport template [--csv NAME=FILE]... [--format F] TEXT
//                                                  the expanded text; one message line per failing part on stderr
//   velreport csv FILE                             fields with their types, then one line per row
//   velreport outline [--set NAME.KEY=VALUE]...    the designer's new report, changed through the
//                                                  property protocol ("report.KEY" for the report's
//                                                  own rows) and copied for rendering: one line per
//                                                  page, band and object, then the report's rows;
//                                                  --add BAND=TYPE places a new object of a built-in
//                                                  or registered type, --save FILE writes the report file
//   velreport file-outline FILE                    the same outline of a report file; one line per
//                                                  skipped or repaired item on stderr
//   velreport render --default|FILE [--csv NAME=FILE]... [--set NAME.KEY=VALUE]...
//                                                  the designer's new report or a report file,
//                                                  rendered: the display list's dump, the warnings
//                                                  (and what the reader skipped) on stderr
//   velreport export csv|xlsx|html|rtf|pdf|pdfa|png|jpeg --default|FILE OUT [--csv NAME=FILE]... [--set NAME.KEY=VALUE]...
//                                                  the same rendering written to OUT in that format
//                                                  (page images at 150 dpi, their names on stdout);
//                                                  the warnings and PDF/A notes on stderr
//   velreport print --to PRINTER|--file OUT.pdf --default|FILE [--csv NAME=FILE]... [--set NAME.KEY=VALUE]...
//                                                  the same rendering printed with the report's stored
//                                                  print settings (copies, duplex, trays) on the print
//                                                  back-end, to a printer ("-" the default one) or as
//                                                  the job's PDF into OUT.pdf
//   velreport barcode KIND DATA OUT.png [--level L|M|Q|H] [--dpi N] [--no-text] [--no-quiet]
//                                                  one barcode object drawn into a PNG (BarcodeVerb.cpp)
//
// With --csv, "NAME.Field" reads the first row of that file, aggregates run over all rows
// of the first file given, and Date, Time and Now are the local time of the call.

#include "velReport/Data/DataSources.h"
#include "velReport/Data/Expressions.h"
#include "velReport/Document/Report.h"
#include "velReport/Export/Formats.h"
#include "velReport/Export/PageImages.h"
#include "velReport/Export/PdfExport.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"
#include "velReport/Objects/Registry.h"
#include "velReport/Printing/Print.h"
#include "velReport/Storage/ReportStorage.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>

using namespace velReport;

namespace {

class TToolContext : public TvrExpressionContext {
public:
    TToolContext()
    {
        std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        FNow = VrEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }

    void AddTable(std::unique_ptr<TvrDataTable> table)
    {
        std::string key = Lower(table->Name());
        if (FFirstTable.empty())
            FFirstTable = key;
        FTables[key] = { std::move(table), 0 };
    }

    bool ResolveName(const std::string& name, TvrValue& value) override
    {
        std::string lower = Lower(name);
        if (lower == "date")
            return value = TvrValue::FromDate(std::trunc(FNow)), true;
        if (lower == "time")
            return value = TvrValue::FromDate(FNow - std::trunc(FNow)), true;
        if (lower == "now")
            return value = TvrValue::FromDate(FNow), true;
        size_t dot = name.find('.');
        if (dot == std::string::npos)
            return false;
        auto found = FTables.find(Lower(name.substr(0, dot)));
        if (found == FTables.end())
            return false;
        int field = found->second.Table->FieldIndex(name.substr(dot + 1));
        if (field < 0)
            return false;
        int row = found->second.Row;
        value = row < found->second.Table->RowCount() ? found->second.Table->Value(row, field) : TvrValue::Null();
        return true;
    }

    bool Aggregate(TvrAggregate aggregate, const TvrExprNode* argument, TvrValue& value) override
    {
        auto found = FTables.find(FFirstTable);
        if (found == FTables.end())
            return false;
        TTable& table = found->second;
        std::vector<TvrValue> values;
        int saved = table.Row;
        for (table.Row = 0; table.Row < table.Table->RowCount(); ++table.Row) {
            if (!argument)
                continue;
            TvrValue v = argument->Evaluate(this);
            if (!v.IsNull())
                values.push_back(std::move(v));
        }
        table.Row = saved;
        TvrValue sum = TvrValue::FromInt(0);
        for (const TvrValue& v : values) {
            if (sum.Kind == vkFloat || v.Kind == vkFloat)
                sum = TvrValue::FromFloat(sum.AsFloat() + v.AsFloat());
            else if (sum.Kind == vkInt && v.Kind == vkInt)
                sum = TvrValue::FromInt(sum.I + v.I);
            else
                sum = TvrValue::FromDecimal(sum.AsDecimal() + v.AsDecimal());
        }
        switch (aggregate) {
        case agCount:
            value = TvrValue::FromInt(argument ? static_cast<int64_t>(values.size()) : table.Table->RowCount());
            break;
        case agSum:
            value = sum;
            break;
        case agAvg:
            if (values.empty())
                value = TvrValue::Null();
            else if (sum.Kind == vkFloat)
                value = TvrValue::FromFloat(sum.F / static_cast<double>(values.size()));
            else
                value = TvrValue::FromDecimal(static_cast<int64_t>(
                    std::nearbyint(static_cast<double>(sum.AsDecimal()) / static_cast<double>(values.size()))));
            break;
        case agMin:
        case agMax:
            value = values.empty() ? TvrValue::Null() : values[0];
            for (const TvrValue& v : values)
                if (aggregate == agMin ? v.CompareTo(value) < 0 : v.CompareTo(value) > 0)
                    value = v;
            break;
        }
        return true;
    }

private:
    struct TTable {
        std::unique_ptr<TvrDataTable> Table;
        int Row = 0;
    };
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return text;
    }
    double FNow = 0;
    std::map<std::string, TTable> FTables;
    std::string FFirstTable;
};

int Usage()
{
    std::fprintf(stderr,
        "usage: velreport eval|kind [--csv NAME=FILE]... EXPR\n"
        "       velreport template [--csv NAME=FILE]... [--format F] TEXT\n"
        "       velreport csv FILE\n"
        "       velreport outline [--set NAME.KEY=VALUE | --add BAND=TYPE]... [--save FILE]\n"
        "       velreport file-outline FILE\n"
        "       velreport render --default|FILE [--csv NAME=FILE]... [--set NAME.KEY=VALUE]...\n"
        "       velreport export csv|xlsx|html|rtf|pdf|pdfa|png|jpeg --default|FILE OUT [--csv NAME=FILE]... [--set NAME.KEY=VALUE]...\n"
        "       velreport print --to PRINTER|--file OUT.pdf --default|FILE [--csv NAME=FILE]... [--set NAME.KEY=VALUE]...\n"
        "       velreport barcode KIND DATA OUT.png [--level L|M|Q|H] [--dpi N] [--no-text] [--no-quiet]\n");
    return 2;
}

// One line per page, band and object of the render copy, then the report's rows.
void PrintOutline(const TvrReport& AReport)
{
    std::unique_ptr<TvrReport> copy = AReport.CreateRenderCopy();
    for (int p = 0; p < copy->PageCount(); ++p) {
        const TvrPage* page = copy->GetPage(p);
        std::cout << page->Name() << "\t" << page->TypeKey() << "\t" << page->DisplayText() << "\n";
        for (int b = 0; b < page->Count(); ++b) {
            const TvrBand* band = page->GetBand(b);
            std::cout << "  " << band->Name() << "\t" << band->TypeKey() << "\t" << band->DisplayText() << "\n";
            for (int o = 0; o < band->Count(); ++o) {
                const TvrObject* object = band->GetObject(o);
                std::cout << "    " << object->Name() << "\t" << object->TypeKey() << "\t" << object->DisplayText()
                          << "\n";
            }
        }
    }
    TvrPropertyList rows;
    copy->GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (row.Key != "id" && row.Key != "createdUtc" && row.Key != "modifiedUtc")
            std::cout << "report." << row.Key << "=" << row.Value << "\n";
}

std::unique_ptr<TvrObject> NewObjectOfType(const std::string& AType)
{
    if (AType == "text")
        return std::make_unique<TvrTextObject>();
    if (AType == "line")
        return std::make_unique<TvrLineObject>();
    if (AType == "rect")
        return std::make_unique<TvrRectObject>();
    if (AType == "image")
        return std::make_unique<TvrImageObject>();
    if (TvrObjectClass cls = TvrObjectRegistry::FindByKey(AType))
        return cls->Create();
    throw EvrError("Unbekannter Objekttyp \"" + AType + "\".");
}

// One "NAME.KEY=VALUE" setting through the property protocol ("report" names the report);
// false when the text has not that form.
bool ApplySetting(TvrReport& report, const std::string& setting)
{
    size_t dot = setting.find('.');
    size_t eq = setting.find('=');
    if (dot == std::string::npos || eq == std::string::npos || eq < dot)
        return false;
    std::string name = setting.substr(0, dot), key = setting.substr(dot + 1, eq - dot - 1);
    std::string value = setting.substr(eq + 1);
    bool handled = false;
    if (name == "report")
        handled = report.SetProperty(key, value);
    else if (TvrElement* element = report.FindElement(name))
        handled = element->SetProperty(key, value);
    else
        throw EvrError("Kein Element \"" + name + "\" im Report.");
    if (!handled)
        throw EvrError("Unbekannte Eigenschaft \"" + key + "\" von \"" + name + "\".");
    return true;
}

// The default report with the given settings, through its render copy.
int Outline(int argc, char** argv)
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    std::string saveTo;
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc)
            return Usage();
        if (std::strcmp(argv[i], "--save") == 0) {
            saveTo = argv[i + 1];
            continue;
        }
        std::string setting = argv[i + 1];
        if (std::strcmp(argv[i], "--add") == 0) {
            size_t eq = setting.find('=');
            if (eq == std::string::npos)
                return Usage();
            auto* band = dynamic_cast<TvrBand*>(report->FindElement(setting.substr(0, eq)));
            if (band == nullptr)
                throw EvrError("Kein Band \"" + setting.substr(0, eq) + "\" im Report.");
            band->AddObject(NewObjectOfType(setting.substr(eq + 1)));
            continue;
        }
        if (std::strcmp(argv[i], "--set") != 0 || !ApplySetting(*report, setting))
            return Usage();
    }
    if (!saveTo.empty())
        TvrReportStorage::SaveToFile(*report, saveTo);
    PrintOutline(*report);
    return 0;
}

// The designer's new report or a report file with CSV sources and settings, rendered: the
// display list's dump on standard output, the reader's messages and the warnings on
// standard error.
// The report named by ASource (--default or a file) with the --csv and --set options from
// AFirstOption on; null after a usage error.
std::unique_ptr<TvrReport> LoadReportToRender(const char* ASource, int AFirstOption, int argc, char** argv)
{
    std::unique_ptr<TvrReport> report;
    if (std::strcmp(ASource, "--default") == 0) {
        report = TvrReport::CreateDefault();
    } else {
        TvrMessageList messages;
        report = TvrReportStorage::LoadFromFile(ASource, &messages);
        for (const std::string& line : messages)
            std::cerr << line << "\n";
    }
    for (int i = AFirstOption; i < argc; i += 2) {
        if (i + 1 >= argc)
            return nullptr;
        const std::string option = argv[i], argument = argv[i + 1];
        if (option == "--csv") {
            size_t eq = argument.find('=');
            if (eq == std::string::npos || eq == 0)
                return nullptr;
            report->AddCsvSource(argument.substr(0, eq), argument.substr(eq + 1));
        } else if (option != "--set" || !ApplySetting(*report, argument)) {
            return nullptr;
        }
    }
    return report;
}

// Qt's fonts measure the text, which needs an application; no window is shown.
std::unique_ptr<QGuiApplication> StartFontApplication(char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    return std::make_unique<QGuiApplication>(qtArgc, argv);
}

// Lays the report out as the program's preview does: every text measured, so that a long
// text grows its object, splits over pages and is never cut off.
std::unique_ptr<TvrRenderedReport> RenderMeasured(const TvrReport& AReport)
{
    return TvrRenderEngine::Render(&AReport, VrReportTextMeasurer());
}

int RenderVerb(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::unique_ptr<TvrReport> report = LoadReportToRender(argv[2], 3, argc, argv);
    if (!report)
        return Usage();
    const std::unique_ptr<QGuiApplication> application = StartFontApplication(argv);
    std::unique_ptr<TvrRenderedReport> result = RenderMeasured(*report);
    std::cout << result->Dump();
    for (const std::string& warning : result->Warnings)
        std::cerr << warning << "\n";
    return 0;
}

// The rendering of RenderVerb written to a file in one export format.
int ExportVerb(int argc, char** argv)
{
    if (argc < 5)
        return Usage();
    const std::string format = argv[2];
    const bool pdf = format == "pdf" || format == "pdfa";
    const bool image = format == "png" || format == "jpeg";
    TvrExportFormat kind = efCsv;
    if (pdf || image)
        ;
    else if (format == "csv")
        kind = efCsv;
    else if (format == "html")
        kind = efHtml;
    else if (format == "rtf")
        kind = efRtf;
    else if (format == "xlsx")
        kind = efXlsx;
    else
        return Usage();
    std::unique_ptr<TvrReport> report = LoadReportToRender(argv[3], 5, argc, argv);
    if (!report)
        return Usage();
    const std::unique_ptr<QGuiApplication> application = StartFontApplication(argv);
    std::unique_ptr<TvrRenderedReport> result = RenderMeasured(*report);
    if (pdf) {
        std::vector<std::string> notes;
        VrExportPdfFile(*result, argv[4], format == "pdfa" ? VrPdfAExportOptions() : TvrPdfExportOptions::Default(), &notes);
        for (const std::string& note : notes)
            std::cerr << note << "\n";
    } else if (image) {
        for (const std::string& written : VrExportPageImages(*result, argv[4], format == "jpeg", 150))
            std::cout << written << "\n";
    } else {
        VrExportReportFile(*result, argv[4], kind);
    }
    for (const std::string& warning : result->Warnings)
        std::cerr << warning << "\n";
    return 0;
}

// The rendering of RenderVerb printed with the report's own print settings.
int PrintVerb(int argc, char** argv)
{
    if (argc < 5)
        return Usage();
    const std::string target = argv[2], where = argv[3];
    if (target != "--to" && target != "--file")
        return Usage();
    std::unique_ptr<TvrReport> report = LoadReportToRender(argv[4], 5, argc, argv);
    if (!report)
        return Usage();
    const std::unique_ptr<QGuiApplication> application = StartFontApplication(argv);
    std::unique_ptr<TvrRenderedReport> result = RenderMeasured(*report);
    TvrPrintSettings settings = VrPrintSettingsFromReport(report.get());
    if (target == "--file")
        settings.OutputFile = where;
    else if (where != "-")
        settings.PrinterName = where;
    VrPrint(*result, settings);
    for (const std::string& warning : result->Warnings)
        std::cerr << warning << "\n";
    return 0;
}

// A report file's outline; what the reader skipped or repaired goes to stderr.
int FileOutline(const char* AFileName)
{
    TvrMessageList messages;
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromFile(AFileName, &messages);
    for (const std::string& line : messages)
        std::cerr << line << "\n";
    PrintOutline(*report);
    return 0;
}

const char* KindName(TvrValueKind kind)
{
    static const char* const names[] = { "null", "bool", "int", "dec", "float", "str", "date" };
    return names[kind];
}

} // namespace

int VelreportBarcodeVerb(int argc, char** argv);

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "barcode") == 0) {
        try {
            return VelreportBarcodeVerb(argc, argv);
        } catch (const std::exception& error) {
            std::cerr << error.what() << "\n";
            return 2;
        }
    }
    if (argc >= 2
        && (std::strcmp(argv[1], "outline") == 0 || std::strcmp(argv[1], "render") == 0 || std::strcmp(argv[1], "export") == 0
            || std::strcmp(argv[1], "print") == 0)) {
        try {
            if (std::strcmp(argv[1], "export") == 0)
                return ExportVerb(argc, argv);
            if (std::strcmp(argv[1], "print") == 0)
                return PrintVerb(argc, argv);
            return std::strcmp(argv[1], "outline") == 0 ? Outline(argc, argv) : RenderVerb(argc, argv);
        } catch (const std::exception& error) {
            std::cerr << error.what() << "\n";
            return 1;
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "file-outline") == 0) {
        try {
            return FileOutline(argv[2]);
        } catch (const std::exception& error) {
            std::cerr << error.what() << "\n";
            return 1;
        }
    }
    if (argc < 3)
        return Usage();
    const std::string verb = argv[1];
    try {
        if (verb == "csv") {
            auto source = TvrCsvDataSource::CreateFromFile("csv", argv[2]);
            TvrDataTable table(*source);
            for (size_t k = 0; k < table.Fields().size(); ++k)
                std::cout << (k ? "\t" : "") << table.Fields()[k].Name << ":" << VrFieldTypeCaption(table.Fields()[k].FieldType);
            std::cout << "\n";
            for (int r = 0; r < table.RowCount(); ++r) {
                for (size_t k = 0; k < table.Fields().size(); ++k)
                    std::cout << (k ? "\t" : "") << table.Value(r, static_cast<int>(k)).AsText();
                std::cout << "\n";
            }
            return 0;
        }
        if (verb != "eval" && verb != "kind" && verb != "template")
            return Usage();
        TToolContext context;
        std::string format;
        int i = 2;
        for (; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--csv") == 0) {
                std::string binding = argv[i + 1];
                size_t eq = binding.find('=');
                if (eq == std::string::npos || eq == 0)
                    return Usage();
                context.AddTable(std::make_unique<TvrDataTable>(
                    *TvrCsvDataSource::CreateFromFile(binding.substr(0, eq), binding.substr(eq + 1))));
            } else if (std::strcmp(argv[i], "--format") == 0) {
                format = argv[i + 1];
            } else {
                break;
            }
        }
        if (i != argc - 1)
            return Usage();
        const std::string text = argv[i];
        if (verb == "template") {
            std::vector<std::string> messages;
            std::cout << VrEvaluateTemplate(text, &context, format, &messages) << "\n";
            for (const std::string& message : messages)
                std::cerr << message << "\n";
            return messages.empty() ? 0 : 1;
        }
        TvrValue value = TvrExpression(text).Evaluate(&context);
        if (verb == "kind")
            std::cout << KindName(value.Kind) << "\t";
        std::cout << value.AsText() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
