#pragma once

// The report tree panel's logic without a window: the outline of a report (the root, its
// pages, their bands and the bands' objects, inherited ones marked), and the structure
// commands, whose enabling and effect the owner decides through the callbacks.
// TvrTreeFrame (TreeFrame.h) is the thin view over it.

#include "velReport/Objects/Types.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

class TvrElement;
class TvrReport;

enum TvrTreeCommand : uint8_t {
    tcNewPage,
    tcAddBand,
    tcInsertText,
    tcInsertLine,
    tcInsertRect,
    tcInsertImage,
    tcDuplicate,
    tcMoveUp,
    tcMoveDown,
    tcDelete
};
inline constexpr int VrTreeCommandCount = 10;

struct TvrTreeNode {
    std::string Caption;
    TvrElement* Element = nullptr;  // none for the root
    bool Expanded = true;
    std::vector<TvrTreeNode> Children;
};

// The report's outline: one root, or nothing without a report.
std::vector<TvrTreeNode> VrReportTree(const TvrReport* AReport, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);
// The caption of a band kind in the add-band menus.
std::string VrTreeBandCaption(TvrBandKind AKind, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

class TvrTreeCommands {
public:
    using TvrTreeCommandEvent = std::function<void(TvrTreeCommand ACommand, TvrBandKind AKind)>;
    using TvrTreeCanCommandEvent = std::function<void(TvrTreeCommand ACommand, bool& AEnabled)>;

    // Each command asked of the owner, enabled when it does not answer.
    bool Enabled(TvrTreeCommand ACommand) const;
    std::array<bool, VrTreeCommandCount> Enabling() const;
    // Raises OnCommand only when the command is enabled (asked again).
    bool Run(TvrTreeCommand ACommand, TvrBandKind AKind = bkMasterData) const;

    TvrTreeCommandEvent OnCommand;
    TvrTreeCanCommandEvent OnCanCommand;
};

} // namespace velReport
