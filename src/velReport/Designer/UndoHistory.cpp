/*
 * Keeps the undo and redo lists as stacks with the newest entry at the back and FLastState between
 * them as the shown state. Taking an entry does not update FLastState; the caller sets it through
 * SetLastState before the next step.
 */
#include "velReport/Designer/UndoHistory.h"

#include "velReport/Document/Report.h"

#include <algorithm>

namespace velReport {

void TvrUndoHistory::Reset(std::string ACurrent)
{
    FUndo.clear();
    FRedo.clear();
    FLastState = std::move(ACurrent);
}

bool TvrUndoHistory::Record(std::string ACurrent)
{
    if (ACurrent == FLastState)
        return false;
    // An empty state means nothing was recorded yet, so it does not become an undo step.
    if (!FLastState.empty()) {
        FUndo.push_back(std::move(FLastState));
        // The oldest entries go first: with 101 entries, the one at the front is erased.
        if (FUndo.size() > Limit)
            FUndo.erase(FUndo.begin(), FUndo.begin() + static_cast<std::ptrdiff_t>(FUndo.size() - Limit));
    }
    FRedo.clear();
    FLastState = std::move(ACurrent);
    return true;
}

std::string TvrUndoHistory::TakeUndo()
{
    std::string taken = std::move(FUndo.back());
    FUndo.pop_back();
    // Copied, not moved, so LastState stays readable until the caller replaces it.
    FRedo.push_back(FLastState);
    return taken;
}

std::string TvrUndoHistory::TakeRedo()
{
    std::string taken = std::move(FRedo.back());
    FRedo.pop_back();
    FUndo.push_back(FLastState);
    return taken;
}

size_t TvrUndoHistory::HeldBytes() const
{
    size_t bytes = FLastState.size();
    for (const std::string& entry : FUndo)
        bytes += entry.size();
    for (const std::string& entry : FRedo)
        bytes += entry.size();
    return bytes;
}

void VrPlacePastedObjects(TvrBand& ABand, const std::vector<TvrObject*>& APasted, TvrLength AOffset)
{
    if (APasted.empty())
        return;
    const auto isPasted = [&APasted](const TvrObject* AObject) {
        return std::find(APasted.begin(), APasted.end(), AObject) != APasted.end();
    };
    // With an offset of 10, a source at 50/50 and an earlier copy at 60/60, the paste ends at
    // 70/70. The whole group moves together, which keeps its arrangement.
    for (int round = 0; round < 20; ++round) {
        const TvrObject* first = APasted.front();
        bool covered = false;
        for (int i = 0; i < ABand.Count() && !covered; ++i) {
            const TvrObject* other = ABand.GetObject(i);
            covered = !isPasted(other) && other->Left() == first->Left() && other->Top() == first->Top();
        }
        if (!covered)
            break;
        for (TvrObject* object : APasted) {
            object->SetLeft(object->Left() + AOffset);
            object->SetTop(object->Top() + AOffset);
        }
    }
    const TvrLength contentWidth = ABand.Page() != nullptr ? ABand.Page()->ContentWidth() : 0;
    for (TvrObject* object : APasted) {
        // An object wider than the content gets a limit of 0, which keeps the clamp range valid.
        // With content 500 and width 120, a left of 450 becomes 380.
        const TvrLength maxLeft = std::max<TvrLength>(0, contentWidth - object->Width());
        const TvrLength maxTop = std::max<TvrLength>(0, ABand.Height() - object->Height());
        const TvrLength left = std::clamp<TvrLength>(object->Left(), 0, maxLeft);
        const TvrLength top = std::clamp<TvrLength>(object->Top(), 0, maxTop);
        if (left != object->Left() || top != object->Top())
            object->SetBounds(left, top, object->Width(), object->Height());
    }
}

} // namespace velReport
