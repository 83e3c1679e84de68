// The contact group dialog: a group of two with three more contacts to choose from.

#include "../GalleryScene.h"

#include "Application/Contracts.h"
#include "UI/Dialogs/DistributionList/DistributionListDialog.h"

#include <memory>

namespace {

using namespace Velmora;

// A fixed address book; the gallery shows one state and stores nothing.
class TGalleryContactStore final : public Application::IContactRepository {
public:
    // Builds the five people once; the methods below hand out copies of them. Their order matters,
    // because GetDistributionMembers picks the group's members by index.
    TGalleryContactStore()
    {
        const std::pair<const char*, const char*> people[] = { { "Anna Berg", "anna.berg@example.org" },
            { "Bernd Kurz", "" }, { "Carla Diaz", "carla.diaz@example.org" }, { "David Roth", "d.roth@example.org" },
            { "Lena Berger", "lena.berger@example.org" } };
        int n = 0;
        for (const auto& [name, email] : people) {
            Domain::TContact contact;
            // The counter fills the last digit, so the ids end in 1 to 5. This gives a well-formed
            // id for up to nine people; a tenth would make the last group 13 digits long.
            contact.Id = "00000000-0000-4000-8000-00000000000" + std::to_string(++n);
            contact.DisplayName = name;
            contact.Email1 = email;
            FContacts.push_back(contact);
        }
    }
    // Returns all five whatever is searched, group members included.
    std::vector<Domain::TContact> GetContacts(const std::string&) override { return FContacts; }
    std::vector<Domain::TContactAvatar> GetContactAvatars() override { return {}; }
    bool TryGetContact(const Core::TEntityId&, Domain::TContact&) override { return false; }
    void SaveContact(const Domain::TContact&) override { }
    void SaveSynchronizedContact(const Domain::TContact&) override { }
    void ReconcileSynchronizedContacts(const Core::TEntityId&, const std::string&, const std::vector<std::string>&) override { }
    void PurgeSharedContacts(const Core::TEntityId&, const std::string&) override { }
    void DeleteContact(const Core::TEntityId&) override { }
    void DeleteSynchronizedContact(const Core::TEntityId&) override { }
    std::vector<Domain::TContact> GetDistributionMembers(const Core::TEntityId&) override
    {
        // Anna Berg and Lena Berger are the members for any group id. That leaves Bernd Kurz, who
        // has no address, Carla Diaz and David Roth to choose from.
        return { FContacts[0], FContacts[4] };
    }
    void SaveDistributionMembers(const Core::TEntityId&, const std::vector<Core::TEntityId>&) override { }

private:
    std::vector<Domain::TContact> FContacts;
};

// The group itself carries only an id, a kind and a name; its members come from the store. The
// store is therefore bound before BeginEdit.
std::unique_ptr<QWidget> MakeGroupScene(const GalleryScenes::TSceneOptions&)
{
    auto dialog = std::make_unique<UI::TVelDistributionListDialog>();
    dialog->Bind(std::make_shared<TGalleryContactStore>());
    Domain::TContact group;
    group.Id = "6a0e1f3c-2b4d-4e8f-9a7b-1c2d3e4f5a6b";
    group.Kind = Domain::ckDistributionList;
    group.DisplayName = "Messeteam";
    dialog->BeginEdit(group);
    return dialog;
}

// MakeGroupScene already has the signature of a scene factory, so it is passed without a lambda.
const GalleryScenes::Registration kGroup("contactgroup.members",
    "Contact group dialog: a group of two, three contacts available, one without an address", MakeGroupScene);

}
