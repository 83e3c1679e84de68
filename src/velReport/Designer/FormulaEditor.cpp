/*
 * Builds and serves the data behind the formula editor, with no widgets involved. VrFormulaTree
 * turns a report and the expression catalogue into nested nodes, VrFormulaFind turns a caption
 * into a path of child indices through those nodes, and VrFormulaHelpOf splits a node's help for
 * display. VrFormulaCheck runs an expression through the render engine's preview and words the
 * outcome. The functions keep no state between calls, so a caller must use a path only with the
 * very tree it was found in.
 */
#include "velReport/Designer/FormulaEditor.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Data/ExprCatalog.h"
#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/Inspector.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/PrintDialogModel.h"
#include "velReport/Rendering/RenderEngine.h"

#include "Core/Utf8.h"

#include <unicode/uchar.h>

#include <cctype>

namespace velReport {

namespace {

// Callers pass the last part of the key only: "fields" asks for "reportDialog.formula.fields",
// with the German text handed along.
std::string FormulaText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const char* AKey, const char* AGerman)
{
    return VrDesignerText(ACatalog, std::string("reportDialog.formula.") + AKey, AGerman);
}

// The catalogue is written in German: each entry's signature and description are read in
// the interface language under the entry's key (its name, or a word for an operator sign).
std::string CatalogEntryKey(const TvrCatalogEntry& AEntry)
{
    // Matched against the whole name, so "*" gives "reportDialog.formula.entry.times". A name that
    // is not in the table falls through to the loop below and is lowercased byte by byte: "Abc"
    // gives the ending "abc".
    static const std::pair<const char*, const char*> signs[]
        = { { "+", "plus" }, { "-", "minus" }, { "*", "times" }, { "/", "divide" }, { "=", "equal" }, { "<>", "unequal" },
              { "<", "less" } };
    for (const auto& [sign, word] : signs)
        if (AEntry.Name == sign)
            return std::string("reportDialog.formula.entry.") + word;
    std::string key = "reportDialog.formula.entry.";
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    for (char c : AEntry.Name)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool FormulaCaptionMatches(const std::string& ACaption, const std::string& AText)
{
    return VrFullLowerCase(ACaption) == VrFullLowerCase(AText);
}

// Depth-first search that uses APath as its stack: the index is pushed before a node is tested and
// popped when neither the node nor its subtree matches. On success nothing is popped, so APath
// ends as the full route to the item; on failure it is back to what the caller passed in.
bool FormulaFindBelow(const std::vector<TvrFormulaNode>& ANodes, const std::string& AText, std::vector<int>& APath)
{
    for (size_t i = 0; i < ANodes.size(); ++i) {
        const TvrFormulaNode& node = ANodes[i];
        APath.push_back(static_cast<int>(i));
        // The second test lets a field or parameter be found by its bare name, since those
        // captions are the name, two blanks and the type in parentheses. "Nr" therefore finds "Nr
        // (...)" but not "Nrx  (...)". This prefix test is case-sensitive, unlike the equality
        // test.
        if (FormulaCaptionMatches(node.Caption, AText) || node.Caption.rfind(AText + "  ", 0) == 0)
            return true;
        if (FormulaFindBelow(node.Children, AText, APath))
            return true;
        APath.pop_back();
    }
    return false;
}

} // namespace

// Walks the name by code point, not by byte, so letters outside ASCII such as "ä" count as
// letters. "Kunden_2" stays as it is, "Kunden Nr" is put in backquotes because of the blank. An
// empty name or one that fails to decode is quoted too.
std::string VrFormulaQuoteName(const std::string& AName)
{
    size_t offset = 0;
    char32_t codePoint = 0;
    bool plain = !AName.empty();
    while (plain && offset < AName.size()) {
        if (!Velmora::Core::NextCodePoint(AName, offset, codePoint))
            plain = false;
        else
            plain = codePoint == U'_' || u_isalpha(static_cast<UChar32>(codePoint)) || u_isdigit(static_cast<UChar32>(codePoint));
    }
    return plain ? AName : "`" + AName + "`";
}

// The order of the roots is fixed: fields, parameters, functions, aggregates, operators,
// variables. Without a report the fields root is still there but has no children, and the
// catalogue roots are filled as usual.
std::vector<TvrFormulaNode> VrFormulaTree(const TvrReport* AReport, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    std::vector<TvrFormulaNode> tree;
    TvrFormulaNode fields {FormulaText(ACatalog, "fields", "Datenfelder"), "",
        FormulaText(ACatalog, "fieldsHelp", "Felder der Datenquellen des Berichts: Quelle.Feld"), true, {}};
    if (AReport != nullptr)
        for (const std::string& name : AReport->DataSourceNames()) {
            TvrFormulaNode source {name, "", VrDesignerFormat(ACatalog, "reportDialog.formula.sourceHelp", "Datenquelle %s", {name}), true, {}};
            std::shared_ptr<IvrDataSource> resolved;
            // A lookup that throws is treated like one that finds nothing: the loop below then
            // runs zero times and the source stays in the tree as a node without fields, so one
            // failing source does not cost the user the rest.
            try {
                resolved = AReport->FindDataSource(name);
            } catch (const std::exception&) {
                resolved = nullptr;
            }
            for (int i = 0; resolved != nullptr && i < resolved->FieldCount(); ++i) {
                const TvrField field = resolved->GetField(i);
                // The two blanks before the type are relied on by FormulaFindBelow. Source and
                // field are quoted separately, so source "Kunden Liste" with field "Nr" inserts
                // `Kunden Liste`.Nr.
                source.Children.push_back({field.Name + "  (" + VrFieldTypeText(ACatalog, field.FieldType) + ")",
                    VrFormulaQuoteName(name) + "." + VrFormulaQuoteName(field.Name),
                    VrDesignerFormat(ACatalog, "reportDialog.formula.fieldHelp", "Feld %s der Quelle %s im aktuellen Datensatz.", {field.Name, name}),
                    false, {}});
            }
            fields.Children.push_back(std::move(source));
        }
    tree.push_back(std::move(fields));

    // Left out entirely when there are no parameters, which moves the catalogue roots up by one.
    // Top-level positions are therefore not constant.
    if (AReport != nullptr && !AReport->Parameters.empty()) {
        TvrFormulaNode params {FormulaText(ACatalog, "parameters", "Parameter"), "", FormulaText(ACatalog, "parametersHelp", "Berichtsparameter: Param.Name"),
            true, {}};
        for (const TvrReportParameter& param : AReport->Parameters)
            params.Children.push_back({param.Name + "  (" + VrParameterTypeText(ACatalog, param.ParamType) + ")", "Param." + param.Name,
                VrDesignerFormat(ACatalog, "reportDialog.formula.parameterHelp", "%s – Wert aus der Abfrage vor der Ausgabe (Vorgabe: %s).",
                    {param.Caption.empty() ? param.Name : param.Caption,
                        param.DefaultValue.empty() ? FormulaText(ACatalog, "empty", "leer") : param.DefaultValue}),
                false, {}});
        tree.push_back(std::move(params));
    }

    const std::pair<TvrCatalogKind, std::string> kinds[] = {{ckFunction, FormulaText(ACatalog, "functions", "Funktionen")},
        {ckAggregate, FormulaText(ACatalog, "aggregates", "Aggregate")}, {ckOperator, FormulaText(ACatalog, "operators", "Operatoren")},
        {ckVariable, FormulaText(ACatalog, "variables", "Variablen")}};
    // Held in a local so that the list stays alive while the loops below refer to its entries.
    const std::shared_ptr<const std::vector<TvrCatalogEntry>> catalogue = VrExpressionCatalog();
    for (const auto& [kind, caption] : kinds) {
        TvrFormulaNode root {caption, "", "", false, {}};
        bool first = true;
        std::string group;
        for (const TvrCatalogEntry& entry : *catalogue) {
            if (entry.Kind != kind)
                continue;
            const std::string key = CatalogEntryKey(entry);
            TvrFormulaNode item {entry.Name, entry.Insert,
                VrReportText(key + ".signature", entry.Signature) + "\n" + VrReportText(key + ".description", entry.Description),
                false, {}};
            if (kind != ckFunction) {
                root.Children.push_back(std::move(item));
                continue;
            }
            // A new group node starts whenever the group differs from the previous function's, so
            // the functions of one group must be adjacent in the catalogue to share a node. The
            // first flag covers an initial entry whose group is empty: it would equal the empty
            // start value, and back() below would then be called on an empty vector.
            if (first || entry.Group != group) {
                // The catalogue names its groups in German.
                root.Children.push_back({VrReportText("reportDialog.formula.group." + VrInspectorTextSlug(entry.Group), entry.Group),
                    "", "", false, {}});
                group = entry.Group;
                first = false;
            }
            root.Children.back().Children.push_back(std::move(item));
        }
        tree.push_back(std::move(root));
    }
    return tree;
}

// Splits at the first line feed: "A\nB" gives signature "A" and description "B", and later line
// feeds stay in the description. Help without a line feed is all description, and the text to
// insert serves as the signature, which is how fields and parameters show their reference.
TvrFormulaHelp VrFormulaHelpOf(const TvrFormulaNode& ANode)
{
    const size_t lf = ANode.Help.find('\n');
    if (lf == std::string::npos)
        return {ANode.Insert, ANode.Help};
    return {ANode.Help.substr(0, lf), ANode.Help.substr(lf + 1)};
}

// Each root is tested just before its own subtree, so an item below an earlier root is found ahead
// of a later root's caption.
std::vector<int> VrFormulaFind(const std::vector<TvrFormulaNode>& ATree, const std::string& AText)
{
    for (size_t i = 0; i < ATree.size(); ++i) {
        std::vector<int> path {static_cast<int>(i)};
        if (FormulaCaptionMatches(ATree[i].Caption, AText))
            return path;
        if (FormulaFindBelow(ATree[i].Children, AText, path))
            return path;
    }
    return {};
}

std::string VrFormulaCheck(const TvrReport* AReport, const std::string& AExpression, bool& AOk,
    const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    std::string result;
    // Without a report the preview is skipped and the result stays empty, so the error line
    // carries no detail. Otherwise the one string supplies the value for the success line or the
    // text for the error line.
    AOk = AReport != nullptr && TvrRenderEngine::PreviewExpression(*AReport, std::string(Velmora::Core::Trim(AExpression)), result);
    if (AOk)
        return VrDesignerFormat(ACatalog, "reportDialog.formula.ok", "In Ordnung – erster Datensatz: %s", {result});
    return VrDesignerFormat(ACatalog, "reportDialog.formula.error", "Fehler: %s", {result});
}

} // namespace velReport
