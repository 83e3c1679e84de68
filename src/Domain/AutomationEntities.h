#pragma once

// Records of the mail automation (colour categories, client-side rules, quick steps) and
// of the writing aids (signatures, quick parts and stationery). The conventions are
// those of MailEntities.h; the meaning of each enumeration value is given in Types.h.

#include "Core/Ids.h"
#include "Domain/Types.h"

#include <cstdint>
#include <string>

namespace Velmora::Domain {

// A colour category that can be assigned to messages (table categories).
struct TCategory {
    Core::TEntityId Id;
    // Unique among the categories of a store.
    std::string Name;
    uint32_t Color = 0;
    // Keyboard shortcut that assigns the category; empty for none.
    std::string Shortcut;

    bool operator==(const TCategory&) const = default;
};

// A client-side rule applied to incoming messages (table mail_rules).
struct TMailRule {
    Core::TEntityId Id;
    std::string Name;
    bool IsEnabled = true;
    // Rules are applied in ascending order.
    int32_t SortOrder = 0;
    TRuleConditionKind ConditionKind = rckAlways;
    // Text searched by the text conditions; ignored by the others.
    std::string ConditionValue;
    TRuleActionKind ActionKind = rakMoveToFolder;
    // For rakMoveToFolder the TMailFolderKind ordinal of the target as decimal text, for
    // rakAssignCategory the category identifier; ignored by the other actions.
    std::string ActionValue;
    // When the rule matched, no later rule is tried.
    bool StopProcessing = true;

    bool operator==(const TMailRule&) const = default;
};

// A one-click action on the selected message (table quick_steps).
struct TQuickStep {
    Core::TEntityId Id;
    std::string Name;
    // Position in the gallery, ascending.
    int32_t SortOrder = 0;
    TQuickStepActionKind ActionKind = qsaMove;
    // Standard folder kind the moving actions use, in the message's account.
    TMailFolderKind TargetFolderKind = mfkCustom;
    // Category the categorising actions assign; empty for none (cleared by the store when
    // the category is deleted).
    Core::TEntityId CategoryId;
    // Address for qsaForward.
    std::string ForwardTo;

    bool operator==(const TQuickStep&) const = default;
};

// A signature of an account (table signatures).
struct TMailSignature {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    std::string Name;
    // Inserted into HTML messages.
    std::string BodyHtml;
    // Inserted into plain-text messages.
    std::string BodyText;
    // Inserted into new messages of the account.
    bool IsDefaultNew = false;
    // Inserted into replies and forwards of the account.
    bool IsDefaultReply = false;

    bool operator==(const TMailSignature&) const = default;
};

// A reusable text block or a stationery (table writing_templates).
struct TWritingTemplate {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    // Column template_kind.
    TWritingTemplateKind Kind = wtkQuickPart;
    std::string Name;
    std::string BodyHtml;
    std::string BodyText;
    // The default of its kind for the account.
    bool IsDefault = false;
    // Position in lists, ascending.
    int32_t SortOrder = 0;

    bool operator==(const TWritingTemplate&) const = default;
};

}
