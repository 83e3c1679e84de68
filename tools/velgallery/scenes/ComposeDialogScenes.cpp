// The compose window's dialogs: the address book with local contacts and directory rows,
// the picture properties, the link dialog for a new and an existing link, and the
// signature dialog to manage and to insert signatures (filled through its controls: the
// gallery has no store).

#include "../GalleryScene.h"

#include "Application/Contracts.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/ImagePropertiesDialog.h"
#include "UI/Dialogs/LinkPropertiesDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <memory>

namespace {

using namespace Velmora;

// Makes one sample contact, with empty strings for a missing address or company. The id takes the
// first letter of the name, so "Anna Berger" gets a last group of A00000000000. Two names with the
// same initial therefore share an id, as Anna's local contact and directory row do.
Domain::TContact GalleryContact(const char* AName, const char* AAddress, const char* ACompany,
    Domain::TContactKind AKind = Domain::ckPerson)
{
    Domain::TContact contact;
    contact.Id = "{00000000-0000-4000-8000-" + std::string(AName).substr(0, 1) + "00000000000}";
    contact.DisplayName = AName;
    contact.Email1 = AAddress;
    contact.Company = ACompany;
    contact.Kind = AKind;
    return contact;
}

// Three local contacts and a group, whatever is searched.
class TGalleryContacts final : public Application::IContactRepository {
public:
    // Ignores the search text: "er" typed into the dialog gets the same four entries as an empty
    // search. The group is the one entry made with ckDistributionList.
    std::vector<Domain::TContact> GetContacts(const std::string&) override
    {
        return { GalleryContact("Anna Berger", "anna.berger@example.org", "Berger & Partner"),
            GalleryContact("Bernd Krause", "bernd.krause@example.org", "Krause GmbH"),
            GalleryContact("Projektteam Nord", "", "", Domain::ckDistributionList),
            GalleryContact("Carla Dietz", "carla@example.org", "") };
    }
    std::vector<Domain::TContactAvatar> GetContactAvatars() override { return {}; }
    // Reports every id as not found and leaves the output contact untouched. The write methods
    // below do nothing, so the dialog cannot change the sample.
    bool TryGetContact(const Core::TEntityId&, Domain::TContact&) override { return false; }
    void SaveContact(const Domain::TContact&) override {}
    void SaveSynchronizedContact(const Domain::TContact&) override {}
    void ReconcileSynchronizedContacts(const Core::TEntityId&, const std::string&, const std::vector<std::string>&) override {}
    void PurgeSharedContacts(const Core::TEntityId&, const std::string&) override {}
    void DeleteContact(const Core::TEntityId&) override {}
    void DeleteSynchronizedContact(const Core::TEntityId&) override {}
    std::vector<Domain::TContact> GetDistributionMembers(const Core::TEntityId&) override { return {}; }
    void SaveDistributionMembers(const Core::TEntityId&, const std::vector<Core::TEntityId>&) override {}
};

// Two directory rows, one of them an address the local contacts already have.
class TGalleryDirectory final : public UI::IAddressBookDirectory {
public:
    // Also ignores its search text. Anna's address differs from the local one by a leading space
    // and capital letters, so an exact comparison would treat them as two people. The scene's text
    // counts on a single directory row being left.
    std::vector<Domain::TContact> Search(const std::string&) override
    {
        return { GalleryContact("Dora Engel", "dora.engel@firma.example", "Firma AG"),
            GalleryContact("Anna Berger", " ANNA.BERGER@example.org", "Berger & Partner") };
    }
    std::vector<Domain::TContact> BrowseOfflineDirectory() override { return {}; }
    Domain::TDirectoryRefreshResult RefreshOfflineDirectory() override { return {}; }
    bool LastSearchUsedOfflineCache() const override { return false; }
    // Has to agree with the two rows Search returns.
    int32_t LastSearchOnlineCount() const override { return 2; }
    int32_t LastSearchErrorCount() const override { return 0; }
};

// The order matters: the sources are bound first, then the recipients are preset, and the
// directory search runs last, with "er" already in the search field. The three strings of
// BeginSelect stand for An, Cc and an empty Bcc.
const GalleryScenes::Registration addressBook("addressbook.dialog",
    "address book: three local contacts and a group, a directory row, Anna in An and Bernd in Cc",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelAddressBookDialog>();
        dialog->Bind(std::make_shared<TGalleryContacts>(), std::make_shared<TGalleryDirectory>());
        dialog->BeginSelect("anna.berger@example.org", "bernd.krause@example.org", "");
        dialog->show();
        dialog->SearchEdit()->setText(QStringLiteral("er"));
        // Calls the button's handler directly, so the directory rows are requested without a real
        // click.
        dialog->DirectorySearchButtonClick();
        return dialog;
    });

const GalleryScenes::Registration imageProperties("imageproperties.dialog",
    "picture properties: a 600 x 400 picture at 300 px, aspect kept, square wrap with distances",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelImagePropertiesDialog>();
        velRichEditor::TVelEditorObjectLayout layout;
        // Only the wrap is chosen; the distances named in the scene's text are whatever the layout
        // type starts with.
        layout.Wrap = velRichEditor::TVelEditorTextWrap::vetwSquareLeft;
        // 300 x 200 is half of the 600 x 400 named in the scene's text, so both sides keep the
        // ratio 3:2. The picture is named by a cid reference only; no image data is passed.
        dialog->BeginEdit(QStringLiteral("cid:logo@velmora"), QStringLiteral("Firmenlogo"), 300, 200, true, true, layout);
        dialog->show();
        return dialog;
    });

// Both flags are false and the title is empty here, while the scene for an existing link passes a
// title and sets both to true. Together the two scenes cover the dialog's two starting states.
const GalleryScenes::Registration linkNew("linkproperties.new", "link dialog for a new link: the https prefix in the address",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelLinkPropertiesDialog>();
        dialog->BeginEdit(QStringLiteral("https://"), QString(), false, false);
        dialog->show();
        return dialog;
    });

const GalleryScenes::Registration linkExisting("linkproperties.existing",
    "link dialog for an existing link with its own title: \"Link entfernen\" enabled",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelLinkPropertiesDialog>();
        dialog->BeginEdit(QStringLiteral("https://www.example.org/angebot"), QStringLiteral("Unser Angebot"), true, true);
        dialog->show();
        return dialog;
    });

// Serves both signature scenes, which differ only in AInsert. The mode is set before PrepareShow,
// and the sample rows and texts follow after it, so the preparation cannot replace them.
std::unique_ptr<QWidget> GallerySignatures(bool AInsert)
{
    auto dialog = std::make_unique<UI::TVelSignatureDialog>();
    dialog->resize(900, 620);
    dialog->SetInsertMode(AInsert);
    dialog->PrepareShow();
    dialog->AccountCombo()->addItem(QStringLiteral("Ines Keller <ines@example.org>"));
    // The user's signatures by the names the user gave them.
    dialog->SignatureList()->setProperty("velDocumentContent", true);
    dialog->SignatureList()->addItems({ QStringLiteral("Standard"), QStringLiteral("Kurz") });
    // Selecting the row comes before the name and the editor are filled, so a handler that reacts
    // to the selection cannot overwrite them. All three have to describe the same signature,
    // "Standard".
    dialog->SignatureList()->setCurrentRow(0);
    dialog->NameEdit()->setText(QStringLiteral("Standard"));
    // The text is parsed as HTML, so the ampersand is written as an entity and appears as "Keller
    // & Söhne".
    dialog->Editor()->LoadHtmlDocument(QStringLiteral(
        "<p>Viele Grüße<br><b>Ines Keller</b><br>Vertrieb · Keller &amp; Söhne<br>"
        "<a href=\"https://www.example.org\">www.example.org</a></p>"));
    dialog->show();
    return dialog;
}

// GallerySignatures already returns a QWidget pointer, so this lambda needs no explicit return
// type, unlike those that return a dialog of a derived type.
const GalleryScenes::Registration signaturesManage("signaturedialog.manage",
    "signature dialog to manage signatures (OK, no \"Einfügen\"): a signature with a bold name and a link; no store, so the account's commands stay off",
    [](const GalleryScenes::TSceneOptions&) { return GallerySignatures(false); });

const GalleryScenes::Registration signaturesInsert("signaturedialog.insert",
    "signature dialog from the compose window: \"Einfügen\" in place of OK",
    [](const GalleryScenes::TSceneOptions&) { return GallerySignatures(true); });

}
