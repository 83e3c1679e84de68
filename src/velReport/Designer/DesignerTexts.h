#pragma once

// The designer's texts through the language catalogue: the current language's text of a
// key, or the German text when there is no catalogue (or the key has no text). A formatted
// text fills its "%d" and "%s" from the arguments.

#include "Core/Localization.h"

#include <cstdint>
#include <string>

namespace velReport {

enum TvrFieldType : uint8_t;
enum TvrParameterType : uint8_t;

inline std::string VrDesignerText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const std::string& AKey, const char* AGerman)
{
    return ACatalog == nullptr ? std::string(AGerman) : ACatalog->Translate(AKey, AGerman);
}

inline std::string VrDesignerFormat(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const std::string& AKey, const char* AGerman,
    const Velmora::Core::TFormatArguments& AArguments)
{
    return ACatalog == nullptr ? Velmora::Core::FormatTemplate(AGerman, AArguments) : ACatalog->TranslateFormat(AKey, AGerman, AArguments);
}

// A data field's and a report parameter's type as the designer names it ("Ganzzahl",
// "Text", ...), in the interface language.
std::string VrFieldTypeText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, TvrFieldType AType);
std::string VrParameterTypeText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, TvrParameterType AType);

} // namespace velReport
