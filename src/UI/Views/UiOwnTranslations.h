#pragma once

// The four translated tables of the interface's own texts (French, Spanish, Italian and
// Macedonian), each sorted by key. Read through UiOwnTranslationRows and UiOwnTextIn.

#include "UI/Views/UiOwnTexts.h"

namespace Velmora::UI {

const TUiOwnTranslationRow* UiOwnFrenchRows(int& ACount);
const TUiOwnTranslationRow* UiOwnSpanishRows(int& ACount);
const TUiOwnTranslationRow* UiOwnItalianRows(int& ACount);
const TUiOwnTranslationRow* UiOwnMacedonianRows(int& ACount);

}
