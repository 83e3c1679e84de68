#pragma once

// Closing an item window (appointment, meeting, task, contact, note): an unchanged item
// closes at once; one whose content changed asks first whether to save it, throw the
// changes away or keep editing, as the compose window asks about its draft.

#include "UI/Dialogs/PromptDialog.h"

#include <functional>
#include <string>

namespace Velmora::UI {

enum TItemCloseStep : uint8_t { icsClose, icsSave, icsStay };

// The question; the shared prompt dialog's unless a caller (a test) answers it.
using TAskSaveChanges = std::function<TVelmoraSaveDraftChoice(const std::string& ATitle, const std::string& APrompt)>;

TItemCloseStep ItemCloseStep(bool AModified, const TAskSaveChanges& AAsk);

// Text as the item windows compare it: line breaks as LF (an edit control gives back
// CR LF as LF) and without surrounding blanks.
std::string ComparableItemText(const std::string& AText);

}
