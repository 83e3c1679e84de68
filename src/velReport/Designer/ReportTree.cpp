/*
 * Turns a report into nested captioned nodes and passes the tree's commands on to its owner.
 * VrReportTree walks the pages, bands and objects and has ReportTreeNodeOf caption each one,
 * starting from the element's German display text and exchanging the known German parts for
 * interface texts. The nodes hold plain pointers to the report's elements, so an outline must be
 * built anew once an element it names is gone. TvrTreeCommands decides nothing itself: Enabled
 * asks the owner, and Enabling and Run both go through it.
 */
#include "velReport/Designer/ReportTree.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/Inspector.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/PrintDialogModel.h"

namespace velReport {

namespace {

TvrTreeNode ReportTreeNodeOf(TvrElement* AElement, bool AExpanded, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    TvrTreeNode node;
    node.Caption = AElement->DisplayText();
    // A band's kind in the catalogue's language, as on the design surface.
    if (const auto* band = dynamic_cast<const TvrBand*>(AElement)) {
        // Only a match at the very start is exchanged, and whatever follows stays. If the kind's
        // German text is "Daten", the caption "Daten: Kunden" keeps ": Kunden". A caption that
        // starts differently is left as it is.
        const std::string german = VrBandKindCaption(band->Kind());
        if (node.Caption.rfind(german, 0) == 0)
            node.Caption = VrTreeBandCaption(band->Kind(), ACatalog) + node.Caption.substr(german.size());
    }
    // A page by its type and orientation in the interface language: "Seite (name, A4 Hochformat)".
    if (dynamic_cast<const TvrPage*>(AElement) != nullptr && node.Caption.rfind("Seite (", 0) == 0) {
        // For "Seite (Deckblatt, A4 Hochformat)" the rest is " (Deckblatt, A4 Hochformat)". The
        // orientation is looked for only at its end, as " Hochformat)", so the same word inside
        // the page's name stays untouched.
        std::string rest = node.Caption.substr(std::string_view("Seite").size());
        for (const TvrOrientation orientation : {orPortrait, orLandscape}) {
            const std::string german = " " + VrOrientationCaption(orientation) + ")";
            // The length is tested first because the subtraction is unsigned and would wrap for a
            // shorter text.
            if (rest.size() >= german.size() && rest.compare(rest.size() - german.size(), german.size(), german) == 0) {
                const std::string shown = VrReportText("reportDesigner.value." + VrInspectorTextSlug(VrOrientationCaption(orientation)),
                    VrOrientationCaption(orientation));
                rest.replace(rest.size() - german.size(), german.size(), " " + shown + ")");
            }
        }
        node.Caption = VrReportText("reportDesigner.type.seite", "Seite") + rest;
    }
    if (AElement->IsInherited())
        node.Caption += "  \xE2\x87\xA7";  // "  ⇧"
    node.Element = AElement;
    node.Expanded = AExpanded;
    return node;
}

} // namespace

std::vector<TvrTreeNode> VrReportTree(const TvrReport* AReport, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    if (AReport == nullptr)
        return {};
    TvrTreeNode root;
    root.Caption = VrDesignerFormat(ACatalog, "reportDesigner.tree.root", "Bericht: %s", {AReport->Title()});
    if (!AReport->BaseFile.empty()) {
        // Only the file name is shown: "vorlagen/basis" gives "basis", and a name without a slash
        // is taken whole.
        const size_t slash = AReport->BaseFile.find_last_of('/');
        const std::string file = slash == std::string::npos ? AReport->BaseFile : AReport->BaseFile.substr(slash + 1);
        root.Caption += "  " + VrDesignerFormat(ACatalog, "reportDesigner.tree.base", "(Basis: %s)", {file});
    }
    for (int p = 0; p < AReport->PageCount(); ++p) {
        TvrPage* page = AReport->GetPage(p);
        TvrTreeNode pageNode = ReportTreeNodeOf(page, true, ACatalog);
        for (int b = 0; b < page->Count(); ++b) {
            TvrBand* band = page->GetBand(b);
            TvrTreeNode bandNode = ReportTreeNodeOf(band, true, ACatalog);
            for (int o = 0; o < band->Count(); ++o)
                bandNode.Children.push_back(ReportTreeNodeOf(band->GetObject(o), false, ACatalog));
            // Attached once its objects are complete; the move hands over the whole subtree
            // without copying it.
            pageNode.Children.push_back(std::move(bandNode));
        }
        root.Children.push_back(std::move(pageNode));
    }
    std::vector<TvrTreeNode> tree;
    tree.push_back(std::move(root));
    return tree;
}

std::string VrTreeBandCaption(TvrBandKind AKind, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    // Both lists are indexed by the value of TvrBandKind and must keep its order and length. A
    // value beyond bkReportSummary is shown as bkMasterData, which keeps the index inside the
    // arrays.
    static constexpr const char* keys[] = {"reportTitle", "pageHeader", "groupHeader", "masterData", "detailHeader", "detailData",
        "detailFooter", "groupFooter", "pageFooter", "reportSummary"};
    static constexpr const char* german[] = {"Reportkopf", "Seitenkopf", "Gruppenkopf", "Daten", "Detailkopf", "Detaildaten",
        "Detailfuß", "Gruppenfuß", "Seitenfuß", "Reportfuß"};
    const int index = AKind <= bkReportSummary ? AKind : bkMasterData;
    return VrDesignerText(ACatalog, std::string("reportDesigner.band.") + keys[index], german[index]);
}

bool TvrTreeCommands::Enabled(TvrTreeCommand ACommand) const
{
    // Starts as true and is passed by reference, so a handler that leaves it alone means enabled.
    bool enabled = true;
    if (OnCanCommand)
        OnCanCommand(ACommand, enabled);
    return enabled;
}

std::array<bool, VrTreeCommandCount> TvrTreeCommands::Enabling() const
{
    // Position i belongs to the command with the value i, so VrTreeCommandCount must match the
    // number of enumerators.
    std::array<bool, VrTreeCommandCount> enabling {};
    for (int i = 0; i < VrTreeCommandCount; ++i)
        enabling[static_cast<size_t>(i)] = Enabled(static_cast<TvrTreeCommand>(i));
    return enabling;
}

// True means that OnCommand was called, not that it changed anything. Without a handler the result
// is false even for an enabled command.
bool TvrTreeCommands::Run(TvrTreeCommand ACommand, TvrBandKind AKind) const
{
    if (!Enabled(ACommand) || !OnCommand)
        return false;
    OnCommand(ACommand, AKind);
    return true;
}

} // namespace velReport
