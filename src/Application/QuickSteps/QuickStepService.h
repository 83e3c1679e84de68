#pragma once

// Runs quick steps on one message: the simple ones of the automation store (one action
// kind each) and the advanced ones of an account, whose actions are a JSON array
// ("move", "archive", "delete", "markread", "markunread", "flag", "clearflag",
// "categorize", "forward"). An advanced quick step is checked whole before its first
// action is written. Keyboard shortcuts Ctrl+Shift+1..9 select advanced quick steps.

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

struct TQuickStepExecution {
    bool RequiresForward = false;
    std::string ForwardTo;
};

class TQuickStepService {
public:
    // The first three are required ("QuickStep dependencies must not be nil."); without
    // the Outlook-feature repository there are no advanced quick steps.
    TQuickStepService(std::shared_ptr<IQuickStepRepository> AQuickSteps, std::shared_ptr<ICategoryRepository> ACategories,
        std::shared_ptr<IMailRepository> AMails, std::shared_ptr<IOutlookFeatureRepository> AOutlook = {});

    std::vector<Domain::TQuickStep> GetQuickSteps();
    std::vector<Domain::TOutlookQuickStep> GetAdvancedQuickSteps(const Core::TEntityId& AAccountId);

    // Ctrl, Shift and one digit 1..9 in any order, words compared ignoring case (also
    // "Strg", "Umschalt"); gives "Ctrl+Shift+<digit>". A blank text is valid and gives "".
    static bool TryNormalizeShortcut(const std::string& AText, std::string& ACanonical);
    // AKey is the character code of the key pressed.
    bool TryGetAdvancedQuickStepByShortcut(const Core::TEntityId& AAccountId, int32_t AKey, bool ACtrl, bool AShift,
        bool AAlt, Domain::TOutlookQuickStep& AQuickStep);

    // Both update AMessage's folder, read and flag state to what they wrote.
    TQuickStepExecution Execute(const Domain::TQuickStep& AQuickStep, Domain::TMailMessage& AMessage);
    TQuickStepExecution Execute(const Domain::TOutlookQuickStep& AQuickStep, Domain::TMailMessage& AMessage);

private:
    Domain::TMailFolder FindFolderByKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind);
    void RefreshCategoryText(const Core::TEntityId& AMessageId);
    void MoveTo(Domain::TMailMessage& AMessage, const Domain::TMailFolder& AFolder);
    void SetRead(Domain::TMailMessage& AMessage, bool AIsRead);
    void SetFlag(Domain::TMailMessage& AMessage, bool AIsFlagged);
    void AssignCategory(Domain::TMailMessage& AMessage, const Core::TEntityId& ACategoryId);

    std::shared_ptr<ICategoryRepository> FCategories;
    std::shared_ptr<IMailRepository> FMails;
    std::shared_ptr<IOutlookFeatureRepository> FOutlook;
    std::shared_ptr<IQuickStepRepository> FQuickSteps;
};

}
