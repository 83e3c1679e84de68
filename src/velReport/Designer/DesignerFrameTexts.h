#pragma once

// The designer frame's texts: keys under "reportDesigner.frame." in the language catalogue
// the designer's dialogs use; a key the catalogue has no text for goes to the report texts'
// lookup, through which the program gives its own texts (German without a program).

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"

#include <string>
#include <string_view>

namespace velReport {

// Preview/PrintDialogModel.h.
std::string VrReportText(std::string_view AKey, std::string_view AFallback);

inline std::string VrFrameText(const char* AKey, const char* AGerman)
{
    const std::string key = std::string("reportDesigner.frame.") + AKey;
    const Velmora::Core::TVelmoraLocalizationCatalog* catalog = TvrDialogForm::Catalog();
    if (catalog != nullptr && catalog->HasText(key))
        return catalog->Translate(key, AGerman);
    return VrReportText(key, AGerman);
}

inline std::string VrFrameFormat(const char* AKey, const char* AGerman, const Velmora::Core::TFormatArguments& AArguments)
{
    const std::string key = std::string("reportDesigner.frame.") + AKey;
    const Velmora::Core::TVelmoraLocalizationCatalog* catalog = TvrDialogForm::Catalog();
    if (catalog != nullptr && catalog->HasText(key))
        return catalog->TranslateFormat(key, AGerman, AArguments);
    const std::string text = VrReportText(key, AGerman);
    return Velmora::Core::FormatTemplate(Velmora::Core::FormatArgumentsFit(text, AArguments) ? text : std::string(AGerman), AArguments);
}

} // namespace velReport
