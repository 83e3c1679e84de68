/*
 * Holds the fallback answers that a concrete session inherits until it overrides them. None of
 * them looks at its arguments or contacts a server: they return an empty result or throw with a
 * text from FRefusals, which is copied at construction and not changed here. Calls that belong to
 * one feature share one text, so a provider that serves only part of a feature must word that text
 * to fit the rest.
 */
#include "Infrastructure/Providers/OutlookProviderSessionBase.h"

#include "Core/Exceptions.h"

namespace Velmora::Infrastructure {

using namespace Domain;
using Core::TDateTime;

std::vector<TOutlookResource> TOutlookProviderSessionBase::DiscoverSpecialResources() { return {}; }

// Throws although it is a read: an empty list would look like a mailbox that has no delegates.
// Folder permissions and voting information are refused in the same way.
std::vector<TOutlookDelegate> TOutlookProviderSessionBase::GetDelegates()
{
    throw Core::ENotSupportedException(FRefusals.Delegates);
}

void TOutlookProviderSessionBase::SetDelegates(const std::vector<TOutlookDelegate>&)
{
    throw Core::ENotSupportedException(FRefusals.Delegates);
}

std::vector<TOutlookFolderPermission> TOutlookProviderSessionBase::GetFolderPermissions(const TOutlookResource&)
{
    throw Core::ENotSupportedException(FRefusals.FolderPermissions);
}

// Uses the same text as the read above, so the user sees one message whether loading or saving
// fails.
void TOutlookProviderSessionBase::SetFolderPermissions(const TOutlookResource&, const std::vector<TOutlookFolderPermission>&)
{
    throw Core::ENotSupportedException(FRefusals.FolderPermissions);
}

TOutlookVotingInformation TOutlookProviderSessionBase::GetVotingInformation(const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.VotingInformation);
}

TOneNotePageResult TOutlookProviderSessionBase::CreateOneNotePage(const std::string&, const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.OneNotePages);
}

// An empty list is a normal answer here, so a caller that walks the groups simply has nothing to
// do and needs no special case for the provider.
std::vector<TMicrosoft365Group> TOutlookProviderSessionBase::GetMicrosoft365Groups() { return {}; }

std::vector<TMicrosoft365GroupConversation> TOutlookProviderSessionBase::GetMicrosoft365GroupConversations(const std::string&)
{
    return {};
}

std::vector<TMicrosoft365GroupPost> TOutlookProviderSessionBase::GetMicrosoft365GroupPosts(const std::string&, const std::string&)
{
    return {};
}

void TOutlookProviderSessionBase::CreateMicrosoft365GroupConversation(const std::string&, const std::string&, const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.GroupConversations);
}

void TOutlookProviderSessionBase::ReplyMicrosoft365GroupPost(
    const std::string&, const std::string&, const std::string&, const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.GroupReplies);
}

std::vector<TMicrosoft365GroupEvent> TOutlookProviderSessionBase::GetMicrosoft365GroupEvents(const std::string&) { return {}; }

// Creating and deleting group events are both refused with the GroupEvents text, while reading
// them gives an empty list.
void TOutlookProviderSessionBase::CreateMicrosoft365GroupEvent(const std::string&, const std::string&, const std::string&,
    const std::string&, TDateTime, TDateTime, bool)
{
    throw Core::ENotSupportedException(FRefusals.GroupEvents);
}

void TOutlookProviderSessionBase::DeleteMicrosoft365GroupEvent(const std::string&, const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.GroupEvents);
}

std::vector<TMicrosoft365GroupDriveItem> TOutlookProviderSessionBase::GetMicrosoft365GroupDriveItems(
    const std::string&, const std::string&)
{
    return {};
}

// Creating a folder, uploading a file and deleting an item share the GroupFiles text.
void TOutlookProviderSessionBase::CreateMicrosoft365GroupDriveFolder(const std::string&, const std::string&, const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.GroupFiles);
}

void TOutlookProviderSessionBase::UploadMicrosoft365GroupFile(
    const std::string&, const std::string&, const std::string&, const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.GroupFiles);
}

void TOutlookProviderSessionBase::DeleteMicrosoft365GroupDriveItem(const std::string&, const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.GroupFiles);
}

// The kind is ignored: the answer is empty for every kind of label.
std::vector<TComplianceLabel> TOutlookProviderSessionBase::GetComplianceLabels(TComplianceLabelKind) { return {}; }

void TOutlookProviderSessionBase::SetFocusedClassification(const std::string&, TMessageClassification)
{
    throw Core::ENotSupportedException(FRefusals.FocusedClassification);
}

bool TOutlookProviderSessionBase::TryGetRoamingSettings(std::string& APayload)
{
    // Cleared so that text left in the caller's string from an earlier use cannot pass for
    // settings.
    APayload.clear();
    return false;
}

// Unlike the read, which just answers false, storing throws, so a caller has to expect the
// exception even after a quiet read.
void TOutlookProviderSessionBase::SetRoamingSettings(const std::string&)
{
    throw Core::ENotSupportedException(FRefusals.RoamingSettings);
}

}
