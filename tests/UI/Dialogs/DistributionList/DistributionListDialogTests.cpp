// The contact group dialog over a temporary store: who is offered, the row texts, adding
// and removing, the members as stored and reloaded, a blank name, Cancel, and the window's
// texts in English.

#include "UI/Dialogs/DistributionList/DistributionListDialog.h"

#include "../../../Infrastructure/Pim/PimTestStore.h"
#include "../../ViewsTestSupport.h"

#include "Core/Ids.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// Drives the contact group dialog through its own lists and buttons over a store made anew for
// each test. The constructor saves three persons and another group; the tests open the dialog with
// BeginNew or BeginEdit, move rows between the two lists and compare them with what the repository
// gives back. The dialog's edits reach the repository only through a save with a usable name. The
// English test stands apart: it uses no store and compares the texts of two dialogs built under
// different languages.
class GroupDialogStore : public ::testing::Test {
protected:
    GroupDialogStore()
    {
        ViewsTest::EnsureWidgetApplication();
        // The contacts are saved after this, so the tests rely on BeginNew and BeginEdit to read
        // them afresh.
        Dialog.Bind(Contacts);
        Anna = Person("Anna Berg", "anna@example.org");
        Bernd = Person("Bernd Kurz", "");
        Carla = Person("carla Diaz", "carla@example.org");
        // Gives the filter something to leave out: a stored contact that is a group and so must
        // not be offered as a member.
        Domain::TContact other;
        other.Id = Core::NewEntityId();
        other.Kind = Domain::ckDistributionList;
        other.DisplayName = "Andere Gruppe";
        Contacts->SaveContact(other);
    }
    Domain::TContact Person(const std::string& AName, const std::string& AEmail)
    {
        Domain::TContact contact;
        contact.Id = Core::NewEntityId();
        contact.Kind = Domain::ckPerson;
        contact.DisplayName = AName;
        contact.Email1 = AEmail;
        Contacts->SaveContact(contact);
        return contact;
    }
    static std::vector<std::string> Rows(const QListWidget* AList)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < AList->count(); ++i)
            rows.push_back(AList->item(i)->text().toStdString());
        return rows;
    }
    // Rows close up after an add, so adding row 0 again takes the next person.
    void AddRow(int ARow)
    {
        Dialog.AvailableList()->setCurrentRow(ARow);
        Dialog.AddButton()->click();
    }

    // Members are built in the order of declaration: the store must come before the repository
    // that uses its connection.
    Infrastructure::PimTesting::TPimTestStore Store;
    std::shared_ptr<Infrastructure::TSqliteContactRepository> Contacts
        = Infrastructure::TSqliteContactRepository::Create(Store.ConnectionPtr(), nullptr);
    Domain::TContact Anna, Bernd, Carla;
    TVelDistributionListDialog Dialog;
};

}

TEST_F(GroupDialogStore, OnlyPersonsAreOfferedWithTheirAddressInBrackets)
{
    Dialog.BeginNew();
    EXPECT_EQ(Dialog.Editor().List().Kind, Domain::ckDistributionList);
    // Two spaces stand before the bracket, and a person without an address keeps an empty pair.
    EXPECT_EQ(Rows(Dialog.AvailableList()),
        (std::vector<std::string> { "Anna Berg  <anna@example.org>", "Bernd Kurz  <>", "carla Diaz  <carla@example.org>" }));
    EXPECT_EQ(Dialog.AvailableList()->currentRow(), 0);
    EXPECT_EQ(Dialog.MemberList()->count(), 0);
}

TEST_F(GroupDialogStore, AddingEverythingEmptiesTheLeftAndRemoveReAddMovesToTheEnd)
{
    Dialog.BeginNew();
    for (int i = 0; i < 3; ++i)
        AddRow(0);
    EXPECT_EQ(Dialog.AvailableList()->count(), 0);
    EXPECT_EQ(Rows(Dialog.MemberList()),
        (std::vector<std::string> { "Anna Berg  <anna@example.org>", "Bernd Kurz  <>", "carla Diaz  <carla@example.org>" }));
    // Nothing left to add.
    Dialog.AddButton()->click();
    EXPECT_EQ(Dialog.MemberList()->count(), 3);

    // Removing and adding again puts the first person behind the other two: until the group is
    // saved, the member list keeps the order of adding.
    Dialog.MemberList()->setCurrentRow(0);
    Dialog.RemoveButton()->click();
    EXPECT_EQ(Rows(Dialog.AvailableList()), std::vector<std::string> { "Anna Berg  <anna@example.org>" });
    AddRow(0);
    EXPECT_EQ(Rows(Dialog.MemberList()),
        (std::vector<std::string> { "Bernd Kurz  <>", "carla Diaz  <carla@example.org>", "Anna Berg  <anna@example.org>" }));

    // The blanks around the name must be gone in the stored contact.
    Dialog.NameEdit()->setText(QStringLiteral("  Projekt  "));
    Dialog.SaveButton()->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    Domain::TContact stored;
    // The editor's list carries the id under which the save stored the group.
    ASSERT_TRUE(Contacts->TryGetContact(Dialog.Editor().List().Id, stored));
    EXPECT_EQ(stored.DisplayName, "Projekt");
    EXPECT_EQ(stored.Kind, Domain::ckDistributionList);

    // Reopened: members by display name, none offered twice.
    Dialog.BeginEdit(stored);
    EXPECT_EQ(Dialog.NameEdit()->text(), QStringLiteral("Projekt"));
    EXPECT_EQ(Rows(Dialog.MemberList()),
        (std::vector<std::string> { "Anna Berg  <anna@example.org>", "Bernd Kurz  <>", "carla Diaz  <carla@example.org>" }));
    EXPECT_EQ(Dialog.AvailableList()->count(), 0);
}

TEST_F(GroupDialogStore, BlankNameBlocksSavingAndCancelKeepsTheStoredGroup)
{
    Dialog.BeginNew();
    AddRow(0);
    for (const char* name : { "", "   " }) {
        Dialog.NameEdit()->setText(QString::fromUtf8(name));
        // Cleared in each round, so a result left from before cannot decide the check.
        Dialog.setResult(0);
        Dialog.SaveButton()->click();
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        Domain::TContact none;
        // The save must be refused before anything is written, not only leave the dialog open.
        EXPECT_FALSE(Contacts->TryGetContact(Dialog.Editor().List().Id, none));
    }
    // The dialog is still on the same group with its one member, so a usable name is all it lacks.
    Dialog.NameEdit()->setText(QStringLiteral("Team"));
    Dialog.SaveButton()->click();
    Domain::TContact stored;
    ASSERT_TRUE(Contacts->TryGetContact(Dialog.Editor().List().Id, stored));

    Dialog.BeginEdit(stored);
    // Takes the two persons still on offer; with the new name, Cancel has both a changed field and
    // changed members to drop.
    AddRow(0);
    AddRow(0);
    Dialog.NameEdit()->setText(QStringLiteral("Umbenannt"));
    Dialog.CancelButton()->click();
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    Domain::TContact after;
    ASSERT_TRUE(Contacts->TryGetContact(stored.Id, after));
    EXPECT_EQ(after, stored);
    // Members are read by a call of their own, so the equal contact above does not yet prove that
    // they are unchanged. One member must remain, not three.
    ASSERT_EQ(Contacts->GetDistributionMembers(stored.Id).size(), 1u);
    EXPECT_EQ(Contacts->GetDistributionMembers(stored.Id)[0].Id, Anna.Id);
}

TEST(GroupDialogInEnglish, NoTextStaysGerman)
{
    ViewsTest::EnsureWidgetApplication();
    auto texts = [](const char* ALanguage) {
        // The language is set before the dialog is built, and the inner block destroys the dialog
        // before the localization is closed.
        InitializeLocalization("Languages", ALanguage);
        std::map<QString, QString> result;
        {
            TVelDistributionListDialog dialog;
            result[QStringLiteral("title")] = dialog.windowTitle();
            result[QStringLiteral("prompt")] = dialog.NameEdit()->placeholderText();
            for (QWidget* each : dialog.findChildren<QWidget*>())
                if (auto* label = qobject_cast<QLabel*>(each); label && !label->text().isEmpty())
                    result[each->objectName()] = label->text();
                else if (auto* button = qobject_cast<QPushButton*>(each))
                    result[each->objectName()] = button->text();
        }
        FinalizeLocalization();
        return result;
    };
    const auto german = texts("de");
    const auto english = texts("en");
    // Checked first, because at() throws when a name is missing on the German side.
    ASSERT_EQ(german.size(), english.size());
    for (const auto& [name, text] : english)
        EXPECT_NE(text, german.at(name)) << name.toStdString() << ": " << text.toStdString();
    // Differing texts alone do not show that the German ones are right, so two are compared word
    // for word.
    EXPECT_EQ(german.at("AddButton"), QStringLiteral("Hinzufügen >"));
    EXPECT_EQ(german.at("RemoveButton"), QStringLiteral("< Entfernen"));
}
