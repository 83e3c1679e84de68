#pragma once

// The designer's undo history: whole-report snapshots (the report's JSON text), oldest
// first. A step is recorded only when the text differs from the state last recorded, so
// selecting or zooming records nothing; at most 100 undo entries are kept after a step,
// and a new step clears the redo list. The designer frame restores a taken snapshot and
// then sets the shown state to the text of the report it attached.
//
// Also here: where pasted objects go on their band.

#include "velReport/Objects/Types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velReport {

class TvrBand;
class TvrObject;

class TvrUndoHistory {
public:
    static constexpr size_t Limit = 100;

    // Both lists cleared; the shown state becomes ACurrent.
    void Reset(std::string ACurrent);
    // False (and nothing changes) when ACurrent equals the shown state.
    bool Record(std::string ACurrent);
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    // The last undo entry, removed; the shown state moves to the redo list. Call only when
    // CanUndo.
    std::string TakeUndo();
    // The same with the lists exchanged (the undo list then has no limit).
    std::string TakeRedo();

    const std::string& LastState() const { return FLastState; }
    void SetLastState(std::string AState) { FLastState = std::move(AState); }
    size_t UndoCount() const { return FUndo.size(); }
    size_t RedoCount() const { return FRedo.size(); }
    const std::string& UndoEntry(size_t AIndex) const { return FUndo.at(AIndex); }
    // The bytes of text held by both lists and the shown state.
    size_t HeldBytes() const;

private:
    std::vector<std::string> FUndo;
    std::vector<std::string> FRedo;
    std::string FLastState;
};

// Moves freshly pasted objects off the objects they were copied from: while another object
// of the band has exactly the left and top of the first pasted one, every pasted object
// moves AOffset right and down (at most 20 times). Then each is kept inside its band
// without changing its size: left within the page's content width, top within the band's
// height, never below 0.
void VrPlacePastedObjects(TvrBand& ABand, const std::vector<TvrObject*>& APasted, TvrLength AOffset);

} // namespace velReport
