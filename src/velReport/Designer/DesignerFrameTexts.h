#pragma once

// The designer frame's texts: keys under "reportDesigner.frame." in the language catalogue
// the designer's dialogs use, German when there is none.

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"

#include <string>

namespace velReport {

inline std::string VrFrameText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDesigner.frame.") + AKey, AGerman);
}

inline std::string VrFrameFormat(const char* AKey, const char* AGerman, const Velmora::Core::TFormatArguments& AArguments)
{
    return VrDesignerFormat(TvrDialogForm::Catalog(), std::string("reportDesigner.frame.") + AKey, AGerman, AArguments);
}

} // namespace velReport
