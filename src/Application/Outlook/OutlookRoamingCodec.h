#pragma once

// The roaming settings document: one JSON object (schema "velmora-roaming", version 2)
// that carries an account's quick steps, account-bound search folders, ignored
// conversations, writing templates and synchronisation window from one installation to
// the next. The writer emits compact, pure-ASCII JSON with its members in a fixed order;
// the reader accepts versions 1 and 2, ignores members it does not know, clamps
// out-of-range numbers and rejects what it cannot take with a conversion error.

#include "Core/Ids.h"
#include "Domain/AutomationEntities.h"
#include "Domain/Outlook.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {

// Never fails. Search folders without an account and conversations that are not ignored
// are left out; everything else is written as it stands.
std::string EncodeRoamingSettings(std::string_view AAccountAddress, const std::vector<Domain::TOutlookQuickStep>& AQuickSteps,
    const std::vector<Domain::TOutlookSearchFolder>& ASearchFolders,
    const std::vector<Domain::TConversationPreference>& AConversationPreferences,
    const std::vector<Domain::TWritingTemplate>& AWritingTemplates, int32_t ASyncDays, int32_t ASyncLimit);

// Reads a document for the account AAccountId (EArgumentException when that is no entity
// id; EConvertError for a document it rejects). The outputs are reset first (empty lists,
// false, -1, -1); after an error they hold what was read before it, so callers apply
// nothing unless the call returns. AHasWritingTemplates tells whether "writingTemplates"
// was an array at all: an empty array means "no templates", a missing one "keep yours".
void DecodeRoamingSettings(std::string_view APayload, const Core::TEntityId& AAccountId,
    std::vector<Domain::TOutlookQuickStep>& AQuickSteps, std::vector<Domain::TOutlookSearchFolder>& ASearchFolders,
    std::vector<Domain::TConversationPreference>& AConversationPreferences,
    std::vector<Domain::TWritingTemplate>& AWritingTemplates, bool& AHasWritingTemplates, int32_t& ASyncDays,
    int32_t& ASyncLimit);

}
