// The boxes of the main window's commands: the diagnostics summary and a message's voting
// information.

#include "../GalleryScene.h"

#include "Infrastructure/Store/Database.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/ContextCommands.h"
#include "UI/Shell/WindowCommandRules.h"

#include <QtWidgets/QWidget>

#include <memory>

namespace {

using namespace Velmora;

const GalleryScenes::Registration diagnostics("shell.diagnostics", "the diagnostics summary of a connected profile with two accounts",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        // The figures are made up but agree with each other: 97 interactive and 1187 background
        // writes add up to the 1284 in total. The maxima stay below their sums, and 412 ms of
        // waiting over all writes is about 0.3 ms each. Keep this when changing a value, or the
        // summary contradicts itself.
        Infrastructure::TVelmoraWriteMetrics metrics;
        metrics.TotalWrites = 1284;
        metrics.InteractiveWrites = 97;
        metrics.BackgroundWrites = 1187;
        metrics.TotalWaitMs = 412;
        metrics.MaximumWaitMs = 38;
        metrics.TotalHoldMs = 5630;
        metrics.MaximumHoldMs = 211;
        auto dialog = std::make_unique<UI::TVelPromptDialog>();
        // The number 2 below is the count of accounts the summary reports.
        dialog->PrepareInfo(UI::DiagnosticsTitle(),
            UI::DiagnosticsText(2, UI::DiagnosticsStateWord(false, false), "/home/ines/.local/share/Velmora/profile.vmp", metrics));
        return dialog;
    });

const GalleryScenes::Registration voting("shell.voting", "a message's voting information: three answers and the one given",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        Domain::TOutlookVotingInformation information;
        information.IsAvailable = true;
        // The sender's answers, written in the gallery's language as a sender would.
        information.Response = GalleryScenes::GalleryText("Ja");
        // Each option is a pair; its second text is left empty here.
        information.Options = { { GalleryScenes::GalleryText("Ja"), "" }, { GalleryScenes::GalleryText("Nein"), "" },
            { GalleryScenes::GalleryText("Vielleicht"), "" } };
        auto dialog = std::make_unique<UI::TVelPromptDialog>();
        dialog->PrepareInfo("Abstimmungsinformationen", UI::VotingInformationText(information));
        return dialog;
    });

}
