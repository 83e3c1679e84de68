#pragma once

// What the compose window's files share: its design texts, why a draft was not saved, and
// whether a file named by the user is there.

#include "UI/Compose/ComposeSession.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QString>

#include <filesystem>
#include <string>
#include <system_error>

namespace Velmora::UI {

inline QString ComposeDesignText(const char* AGerman)
{
    return QString::fromStdString(LocalizedDesignText(AGerman));
}

// Why a draft was not saved, in the window's language.
inline std::string ComposeSaveErrorDetail(const std::string& AWhat)
{
    if (AWhat == kComposeNoDraftsFolder)
        return LocalizedText("compose.draft.noDraftsFolder", kComposeNoDraftsFolder);
    return LocalizedDesignText(AWhat);
}

inline QString ComposeSaveFailedText(const std::string& AWhat)
{
    return QString::fromStdString(
        LocalizedFormat("compose.draft.saveFailed", "Der Entwurf wurde nicht gespeichert: %s", { ComposeSaveErrorDetail(AWhat) }));
}

// An existing regular file, links followed.
inline bool ComposeFileExists(const std::string& AFileName)
{
    std::error_code error;
    return !AFileName.empty() && std::filesystem::is_regular_file(AFileName, error);
}

}
