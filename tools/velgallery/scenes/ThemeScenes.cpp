// The mail views as the theme controller colours them: the folder tree and the message list
// with a selected row, light and dark. In the light style the selected rows are dark blue
// with white texts.

#include "../GalleryScene.h"

#include "Core/DateTime.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/Theme.h"

#include <QtCore/QDir>
#include <QtWidgets/QHBoxLayout>

#include <cstdio>
#include <memory>

namespace {

using namespace Velmora;

// Builds a folder tree beside a message list from sample data and colours both through the theme
// controller. Ids are made from small numbers, so folders, messages and the selected entries can
// refer to each other without a lookup. The order matters: the widgets are filled and placed
// first, then the controller colours the whole form, and the folder tree receives its navigation
// colours last.
std::string SceneId(int ANumber)
{
    // The prefix has 24 characters and the number is padded to 12, so with the final zero 37 of
    // the 40 bytes are used. Number 2 gives an id ending in 000000000002.
    char text[40];
    std::snprintf(text, sizeof text, "7c2d3b5f-0000-4000-8000-%012d", ANumber);
    return text;
}

std::vector<Domain::TMailMessage> SceneMessages()
{
    const std::pair<const char*, const char*> samples[] = {
        { "Katrin Müller", "Abschlagszahlung für Dezember" },
        { "Jörg Weißenborn", "Re: Grundriss Obergeschoss – Änderungen" },
        { "Deutsche Bahn", "Ihre Reiseverbindung Köln Hbf → München Hbf" },
        { "Anna Łukasiewicz", "Protokoll der Elternbeiratssitzung" },
        { "Björn Østergaard", "Übergabe Projekt „Kühlhaus Nord“" },
    };
    std::vector<Domain::TMailMessage> messages;
    // Read once before the loop, so the messages lie exactly 3 hours apart, from 3 to 15 hours
    // ago. The dates themselves move with the day of the run.
    const Core::TDateTime now = Core::TDateTime::Now();
    int number = 0;
    for (const auto& [from, subject] : samples) {
        Domain::TMailMessage message;
        // The number is raised before use, so the messages count from 1 to 5 and the lines below
        // see the same number as the id.
        message.Id = SceneId(++number);
        message.ConversationId = message.Id;
        message.FromName = from;
        message.FromAddress = "absender" + std::to_string(number) + "@example.org";
        message.Subject = subject;
        message.Preview = "Guten Tag, anbei die Unterlagen zur Durchsicht.";
        message.ReceivedUtc = now.AddHours(-3 * number);
        // The flags follow from the number: only message 2 is unread, 1, 3 and 5 have attachments,
        // and 3 is flagged. Sizes grow from 20,000 to 100,000 bytes.
        message.IsRead = number != 2;
        message.HasAttachments = number % 2 == 1;
        message.IsFlagged = number == 3;
        message.SummarySizeBytes = 20'000 * number;
        messages.push_back(message);
    }
    return messages;
}

std::unique_ptr<QWidget> MakeThemedMail(const GalleryScenes::TSceneOptions& AOptions)
{
    auto form = std::make_unique<QWidget>();
    form->resize(AOptions.Width > 0 ? AOptions.Width : 1180, AOptions.Height > 0 ? AOptions.Height : 380);
    // The layout, the tree and the list are created with the form as parent, so Qt deletes them
    // with it and the raw pointers here own nothing.
    auto* layout = new QHBoxLayout(form.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tree = new UI::TVelmoraFolderTree(form.get());
    tree->setFixedWidth(260);
    Domain::TMailAccount account;
    account.Id = SceneId(100);
    account.DisplayName = "Büro – Schneider & Partner";
    // A parent number of 0 means a top-level folder and leaves ParentId empty. Folder 111 names
    // 110 as its parent and so belongs under the inbox.
    auto folder = [](int ANumber, int AParent, const char* AName, Domain::TMailFolderKind AKind, int AUnread) {
        Domain::TMailFolder result;
        result.Id = SceneId(ANumber);
        result.AccountId = SceneId(100);
        result.ParentId = AParent > 0 ? SceneId(AParent) : "";
        result.DisplayName = AName;
        result.Kind = AKind;
        result.UnreadCount = AUnread;
        return result;
    };
    tree->SetMailboxData({ account },
        { { folder(110, 0, "Posteingang", Domain::mfkInbox, 4), folder(111, 110, "Rechnungen", Domain::mfkCustom, 2),
            folder(112, 0, "Entwürfe", Domain::mfkDrafts, 0), folder(113, 0, "Gesendete Elemente", Domain::mfkSent, 0),
            folder(114, 0, "Archiv", Domain::mfkArchive, 0) } },
        {});
    // Needs the mailbox data set just before, because account 100 and folder 110 reach the tree
    // only through that call.
    tree->SelectFolder(SceneId(100), SceneId(110), false);
    layout->addWidget(tree);
    auto* list = new UI::TVelmoraMessageList(form.get());
    list->SetViewMode(UI::mvmSingle);
    // The last argument is the id of the second sample, the one unread message.
    list->ApplySnapshot(SceneMessages(), {}, false, SceneId(2));
    layout->addWidget(list, 1);

    const UI::TVelmoraVisualStyle style = AOptions.Dark ? UI::vvsDark : UI::vvsLight;
    // The style is captured by value, since the stored function can be called after this local
    // variable is gone.
    UI::SetSystemAppearanceSource([style] { return style; });
    // The controller lives only until this function returns, so all its colouring has to be done
    // before that. Its path lies under the system's temporary directory.
    UI::TVelmoraThemeController controller(QDir::tempPath().toStdString() + "/velgallery-theme");
    controller.ApplyGlobalStyle(style, false);
    controller.ApplyCurrentPalette(form.get());
    // As the main window does: the folder pane is coloured from the navigation palette.
    const UI::TVelmoraThemePalette n = UI::TVelmoraThemeController::NavigationPaletteFor(style);
    // Runs after ApplyCurrentPalette has worked on the whole form; in the reverse order that call
    // could replace these colours.
    tree->ApplyPalette({ n.ContentColor, n.TextColor, n.MutedTextColor, n.ListLineColor, n.SelectedColor, n.HoverColor, n.AccentColor });
    return form;
}

const GalleryScenes::Registration themeMail("theme.mail",
    "folder tree and message list coloured by the theme controller, a selected row (white on blue in the light style)",
    MakeThemedMail);

}
