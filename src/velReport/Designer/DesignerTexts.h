#pragma once

// The designer's texts through the language catalogue: the current language's text of a
// key, or the German text when there is no catalogue (or the key has no text). A formatted
// text fills its "%d" and "%s" from the arguments.

#include "Core/Localization.h"

#include <string>

namespace velReport {

inline std::string VrDesignerText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const std::string& AKey, const char* AGerman)
{
    return ACatalog == nullptr ? std::string(AGerman) : ACatalog->Translate(AKey, AGerman);
}

inline std::string VrDesignerFormat(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const std::string& AKey, const char* AGerman,
    const Velmora::Core::TFormatArguments& AArguments)
{
    return ACatalog == nullptr ? Velmora::Core::FormatTemplate(AGerman, AArguments) : ACatalog->TranslateFormat(AKey, AGerman, AArguments);
}

} // namespace velReport
