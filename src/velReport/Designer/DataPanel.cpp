/*
 * Builds the tree of data a report can use, gives each insertable entry its bracketed expression,
 * and adds or removes CSV sources. VrDataTree is a plain function of report and catalogue;
 * TvrDataPanel keeps its result in FTree and rebuilds it whole through Fill after a CSV source is
 * added or removed. Control returns to the host through the callbacks: a successful add or removal
 * logs first, then raises OnFilled, then OnChanged. The naming helpers decide which source and
 * field names may stand bare in an expression.
 */
#include "velReport/Designer/DataPanel.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Document/Report.h"

namespace velReport {

namespace {

bool DataPanelNameLetter(unsigned char AChar)
{
    // Bytes above 127 count as letters, so the UTF-8 bytes of an umlaut pass one by one without
    // decoding.
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z') || AChar == '_' || AChar > 127;
}

bool DataPanelNameDigit(unsigned char AChar) { return AChar >= '0' && AChar <= '9'; }

std::string DataPanelText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const char* AKey, const char* AGerman)
{
    return VrDesignerText(ACatalog, std::string("reportDesigner.data.") + AKey, AGerman);
}

std::string DataPanelFileName(const std::string& APath)
{
    const size_t slash = APath.find_last_of('/');
    return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

} // namespace

std::string VrQuoteDataName(const std::string& AName)
{
    // The first character must be a letter, a digit is accepted only after it: "Umsatz2" stays
    // bare, while "2Umsatz" and "Umsatz 2" get backquotes. The empty name fails here before
    // front() is called.
    bool plain = !AName.empty() && DataPanelNameLetter(static_cast<unsigned char>(AName.front()));
    for (size_t i = 1; plain && i < AName.size(); ++i) {
        const auto c = static_cast<unsigned char>(AName[i]);
        plain = DataPanelNameLetter(c) || DataPanelNameDigit(c);
    }
    return plain ? AName : "`" + AName + "`";
}

std::string VrCsvSourceName(const std::string& AFileName)
{
    std::string name = DataPanelFileName(AFileName);
    const size_t dot = name.find_last_of('.');
    // A dot in first place is part of the name and not the start of an extension: ".csv" is kept
    // whole and becomes "_csv" below. Only the last dot counts, so "a.b.csv" gives "a_b".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!DataPanelNameLetter(u) && !DataPanelNameDigit(u))
            c = '_';
    }
    // Runs after the replacement, on the final characters: "2024 Umsatz.csv" is "2024_Umsatz" by
    // now and becomes "Daten_2024_Umsatz". The result is thus never empty and needs no quoting in
    // an expression.
    if (name.empty() || DataPanelNameDigit(static_cast<unsigned char>(name.front())))
        name = "Daten_" + name;
    return name;
}

std::vector<TvrDataNode> VrDataTree(const TvrReport* AReport, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    std::vector<TvrDataNode> tree;
    TvrDataNode sources {DataPanelText(ACatalog, "sources", "Datenquellen"), "", "", true, {}};
    // Without a report the list is empty, so the loop below, which uses AReport unchecked, does
    // not run and the tree shows the placeholder entry instead.
    const std::vector<std::string> names = AReport == nullptr ? std::vector<std::string> {} : AReport->DataSourceNames();
    if (names.empty())
        sources.Children.push_back({DataPanelText(ACatalog, "noSources", "Keine – CSV hinzufügen oder vom Programm anmelden"), "", "", false, {}});
    for (const std::string& name : names) {
        TvrDataNode source {name, "", name, true, {}};
        const std::string file = AReport->CsvSourceFile(name);
        if (!file.empty())
            source.Caption += "  (CSV: " + DataPanelFileName(file) + ")";
        std::shared_ptr<IvrDataSource> resolved;
        // A source that throws while it is resolved must not cost the user the rest of the tree.
        // It ends up like one that was not found: listed with the "unavailable" note and without
        // fields.
        try {
            resolved = AReport->FindDataSource(name);
        } catch (const std::exception&) {
            resolved = nullptr;
        }
        if (resolved == nullptr)
            source.Caption += "  " + DataPanelText(ACatalog, "unavailable", "– nicht verfügbar");
        // The null test is part of the loop condition, so an unresolved source simply gets no
        // children.
        for (int i = 0; resolved != nullptr && i < resolved->FieldCount(); ++i) {
            const TvrField field = resolved->GetField(i);
            // Source and field are quoted separately: field "Order No" of source "Kunden" gives
            // [Kunden.`Order No`]. The name goes into the hint as well, so that a field entry
            // still tells which source it belongs to.
            source.Children.push_back({field.Name + "  (" + VrFieldTypeText(ACatalog, field.FieldType) + ")",
                "[" + VrQuoteDataName(name) + "." + VrQuoteDataName(field.Name) + "]", name, false, {}});
        }
        sources.Children.push_back(std::move(source));
    }
    tree.push_back(std::move(sources));

    // The parameter root is left out when there are no parameters, so a root's position in the
    // tree is not fixed: the variables come second or third.
    if (AReport != nullptr && !AReport->Parameters.empty()) {
        TvrDataNode params {DataPanelText(ACatalog, "parameters", "Parameter"), "", "", true, {}};
        // Parameter names are never quoted.
        for (const TvrReportParameter& param : AReport->Parameters)
            params.Children.push_back({param.Name + "  (" + VrParameterTypeText(ACatalog, param.ParamType) + ")", "[Param." + param.Name + "]", "", false, {}});
        tree.push_back(std::move(params));
    }

    TvrDataNode variables {DataPanelText(ACatalog, "variables", "Variablen"), "", "", true, {}};
    // The first text is the name used in the expression and stays the same in every language; only
    // the description goes through the catalogue.
    const std::pair<const char*, std::string> builtIns[] = {
        {"Page", DataPanelText(ACatalog, "page", "Seitennummer")},
        {"TotalPages", DataPanelText(ACatalog, "totalPages", "Seitenzahl")},
        {"Date", DataPanelText(ACatalog, "date", "Datum")},
        {"Time", DataPanelText(ACatalog, "time", "Uhrzeit")},
        {"Title", DataPanelText(ACatalog, "title", "Berichtstitel")},
        {"Line", DataPanelText(ACatalog, "line", "Zeile im Datenband")},
    };
    for (const auto& [name, description] : builtIns)
        variables.Children.push_back({std::string(name) + "  (" + description + ")", "[" + std::string(name) + "]", "", false, {}});
    tree.push_back(std::move(variables));

    // The one root that starts collapsed. Its entries are templates with gaps for the arguments,
    // so "ROUND(, 2)" is inserted as [ROUND(, 2)] and has to be completed by the user.
    TvrDataNode functions {DataPanelText(ACatalog, "functions", "Funktionen"), "", "", false, {}};
    for (const char* templ : {"SUM()", "COUNT()", "AVG()", "MIN()", "MAX()", "IF(, , )", "FORMAT(, '#,##0.00')", "FORMATDATE(, 'dd.mm.yyyy')",
             "ROUND(, 2)", "UPPER()", "LOWER()", "TRIM()", "LEFT(, 1)", "COALESCE(, '')"})
        functions.Children.push_back({templ, "[" + std::string(templ) + "]", "", false, {}});
    tree.push_back(std::move(functions));
    return tree;
}

void TvrDataPanel::Log(const std::string& AText) const
{
    if (OnLog)
        OnLog(AText);
}

// Keeps the plain pointer without owning the report, and later calls use it, so the panel needs
// another Fill, with nullptr if need be, before the report is destroyed. FTree is replaced before
// OnFilled runs; references into the old tree are invalid by then.
void TvrDataPanel::Fill(TvrReport* AReport)
{
    FReport = AReport;
    FTree = VrDataTree(AReport, FCatalog);
    if (OnFilled)
        OnFilled();
}

std::string TvrDataPanel::AddCsvFile(const std::string& AFileName)
{
    if (FReport == nullptr)
        return {};
    const std::string name = VrCsvSourceName(AFileName);
    {
        // Reads the file once before the report is touched: an unreadable file throws here and
        // leaves report and tree as they were. This object serves only the counts in the log line
        // and is released at the end of the block.
        const std::shared_ptr<TvrCsvDataSource> source = TvrCsvDataSource::CreateFromFile(name, AFileName);
        Log(VrDesignerFormat(FCatalog, "reportDesigner.data.csvAdded", "CSV-Datenquelle %s: %d Felder, %d Datensätze.",
            {name, source->FieldCount(), source->RowCount()}));
    }
    FReport->AddCsvSource(name, AFileName);
    Fill(FReport);
    if (OnChanged)
        OnChanged();
    return name;
}

// False means either a logged error or, without a log line, that no report is set. The name itself
// cannot be empty, since VrCsvSourceName puts "Daten_" before an empty one.
bool TvrDataPanel::AddCsvFileLogged(const std::string& AFileName)
{
    try {
        return !AddCsvFile(AFileName).empty();
    } catch (const std::exception& AError) {
        Log(VrDesignerFormat(FCatalog, "reportDesigner.data.csvUnreadable", "CSV nicht lesbar: %s", {std::string(AError.what())}));
        return false;
    }
}

bool TvrDataPanel::IsCsvSource(const std::string& ASource) const
{
    return FReport != nullptr && !ASource.empty() && !FReport->CsvSourceFile(ASource).empty();
}

bool TvrDataPanel::RemoveCsvSource(const std::string& ASource)
{
    // This also covers the missing report and the empty name, so FReport can be used below.
    // Sources that do not come from a CSV file are refused.
    if (!IsCsvSource(ASource))
        return false;
    FReport->RemoveCsvSource(ASource);
    // ASource is used for the last time here, before Fill replaces the tree: a caller may have
    // passed a reference to a Hint inside it.
    Log(VrDesignerFormat(FCatalog, "reportDesigner.data.removed", "Datenquelle entfernt: %s", {ASource}));
    Fill(FReport);
    if (OnChanged)
        OnChanged();
    return true;
}

bool TvrDataPanel::Insert(const std::string& ATag) const
{
    // Source entries, roots and the "no sources" placeholder have an empty tag and end here, as
    // does a call without a handler.
    if (ATag.empty() || !OnInsertExpression)
        return false;
    OnInsertExpression(ATag);
    return true;
}

std::string VrFieldTypeText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, TvrFieldType AType)
{
    // Text is also the answer for a value outside the listed ones, which is why it stands after
    // the switch.
    switch (AType) {
    case nftInteger: return VrDesignerText(ACatalog, "reportDialog.parameters.typeInteger", "Ganzzahl");
    case nftDecimal: return VrDesignerText(ACatalog, "reportDesigner.data.typeDecimal", "Dezimal");
    case nftFloat: return VrDesignerText(ACatalog, "reportDialog.parameters.typeNumber", "Zahl");
    case nftBoolean: return VrDesignerText(ACatalog, "reportDialog.parameters.typeBoolean", "Ja/Nein");
    case nftDate: return VrDesignerText(ACatalog, "reportDialog.parameters.typeDate", "Datum");
    case nftText: break;
    }
    return VrDesignerText(ACatalog, "reportDialog.parameters.typeText", "Text");
}

std::string VrParameterTypeText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, TvrParameterType AType)
{
    // Goes through the field types so that a parameter and a field of the same kind read alike.
    switch (AType) {
    case ptInteger: return VrFieldTypeText(ACatalog, nftInteger);
    case ptNumber: return VrFieldTypeText(ACatalog, nftFloat);
    case ptDate: return VrFieldTypeText(ACatalog, nftDate);
    case ptBoolean: return VrFieldTypeText(ACatalog, nftBoolean);
    case ptText: break;
    }
    return VrFieldTypeText(ACatalog, nftText);
}

} // namespace velReport
