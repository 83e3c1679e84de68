// The contacts frame of a small engineering office: two own accounts, a shared mailbox,
// people and a distribution list, in the people view with the details pane.

#include "../GalleryScene.h"

#include "UI/Contacts/ContactsFrame.h"

#include <memory>

namespace {

using namespace Velmora;

// Makes one contact for the frame; empty strings stand for details a person does not have. Every
// contact gets the same account id and postal address, and AShared adds the owner on top.
Domain::TContact SceneContact(const char* AId, const char* AName, const char* AJob, const char* ACompany, const char* AEmail,
    const char* APhone, bool AShared = false)
{
    Domain::TContact contact;
    contact.Id = AId;
    contact.AccountId = "6f1c2a4e-0000-4000-8000-000000000001";
    contact.DisplayName = AName;
    contact.JobTitle = AJob;
    contact.Company = ACompany;
    contact.Email1 = AEmail;
    contact.PhoneBusiness = APhone;
    contact.PostalAddress = "Hafenstraße 12\r\n20457 Hamburg";
    // These four belong together: a shared contact names the mailbox it comes from and cannot be
    // edited.
    if (AShared) {
        contact.IsShared = true;
        contact.OwnerAddress = "zentrale@example.org";
        contact.OwnerDisplayName = "Zentrale";
        contact.IsReadOnly = true;
    }
    return contact;
}

const GalleryScenes::Registration people("contactsframe.people",
    "contacts frame 1300 x 640, people view: own and shared contacts, a distribution list, the first contact's details",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto frame = std::make_unique<UI::TVelContactsFrame>();
        // A size given in the options wins; zero or less falls back to 1300 x 640, separately for
        // width and height.
        frame->resize(AOptions.Width > 0 ? AOptions.Width : 1300, AOptions.Height > 0 ? AOptions.Height : 640);
        Domain::TContact list = SceneContact("4", "Bauleitung Nord", "", "", "", "");
        // SceneContact has no parameter for the kind, so the list is turned into a group
        // afterwards.
        list.Kind = Domain::ckDistributionList;
        Domain::TContact anna = SceneContact("1", "Anna Berger", "Statikerin", "Berger Ingenieure", "anna@example.org", "040 123 45");
        anna.Categories = "Kunde";
        anna.FollowUpUtc = Core::TDateTime::Encode(2024, 3, 22);
        // Anna comes first because the scene shows the first contact's details, and she is the one
        // with a category and a follow-up date. Carla is the shared contact.
        frame->ApplyContacts({ anna, list, SceneContact("2", "Bernd Krause", "Polier", "", "bernd@example.org", "0170 555 12"),
            SceneContact("3", "Carla Diaz", "", "Diaz Haustechnik", "carla@example.org", "040 987 65", true) });
        return frame;
    });

}
