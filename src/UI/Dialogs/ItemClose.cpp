/*
 * Decides what closing an item window does: unmodified items close at once, the rest follow the
 * answer from the caller's callback or, without one, the shared prompt.
 */
#include "UI/Dialogs/ItemClose.h"

#include "Core/Utf8.h"
#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

TItemCloseStep ItemCloseStep(bool AModified, const TAskSaveChanges& AAsk)
{
    if (!AModified)
        return icsClose;
    const std::string title = LocalizedText("item.close.title", "Änderungen speichern");
    const std::string prompt = LocalizedText("item.close.prompt", "Möchten Sie Ihre Änderungen an diesem Element speichern?");
    const TVelmoraSaveDraftChoice choice = AAsk ? AAsk(title, prompt) : PromptSaveItem(title, prompt);
    switch (choice) {
    case sdcSave: return icsSave;
    case sdcDiscard: return icsClose;
    // Any other answer keeps the window open, so a cancelled question loses no edits.
    default: return icsStay;
    }
}

std::string ComparableItemText(const std::string& AText)
{
    // Every CR goes, wherever it stands: "a\r\nb" and "a\nb" compare equal.
    std::string text;
    text.reserve(AText.size());
    for (const char c : AText)
        if (c != '\r')
            text += c;
    return Core::TrimCopy(text);
}

}
