// The mail frame without a store: its folder tree and message list filled directly, in
// the default three-column dock layout, with the reading pane at the bottom or off, and
// with the folder pane on its auto-hide strip; light and dark.

#include "../GalleryScene.h"

#include "UI/Views/Theme.h"

#include "UI/Mail/MailFrame.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "velDockManager/Manager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QLabel>

#include <cstdio>
#include <memory>

namespace {

using namespace Velmora;

// Builds a fixed id from a small number, so that folders, messages and the selection can refer to
// one another by number.
std::string FrameSceneId(int ANumber)
{
    char text[40];
    // The number is padded to twelve digits: 10 ends in 000000000010. With the 24 characters
    // before it that makes 36, which fits the buffer with its terminating null.
    std::snprintf(text, sizeof text, "7b2d3f5a-0000-4000-8000-%012d", ANumber);
    return text;
}

// The number serves twice, as the source of the id and as the sort order, so folders numbered 10
// to 14 carry ascending sort orders. All belong to account 1, the one MakeFrame creates.
Domain::TMailFolder SceneFolder(int ANumber, const char* AName, Domain::TMailFolderKind AKind, int AUnread = 0)
{
    Domain::TMailFolder folder;
    folder.Id = FrameSceneId(ANumber);
    folder.AccountId = FrameSceneId(1);
    folder.DisplayName = AName;
    folder.Kind = AKind;
    folder.UnreadCount = AUnread;
    folder.SortOrder = ANumber;
    return folder;
}

// Builds six inbox messages from the table, newest first, with ids numbered 100 to 105. Each is a
// conversation of its own, because its conversation id is its own id.
std::vector<Domain::TMailMessage> SceneMessages()
{
    const char* rows[][3] = {
        { "Katrin Müller", "Abschlagszahlung für Dezember", "Anbei erhalten Sie die Übersicht Ihrer Abschläge." },
        { "Jörg Weißenborn", "Re: Grundriss Obergeschoss – Änderungen", "Ich habe die Wand zwischen Küche und Essbereich verschoben." },
        { "Deutsche Bahn", "Ihre Reiseverbindung Köln Hbf → München Hbf", "Ihr Ticket gilt am 19.12. für den ICE 523." },
        { "Anna Łukasiewicz", "Protokoll der Elternbeiratssitzung", "Im Anhang findet ihr das Protokoll vom Dienstag." },
        { "Björn Østergaard", "Übergabe Projekt „Kühlhaus Nord“", "Anbei die Übergabeunterlagen inkl. Schaltpläne." },
        { "Team-Support", "Ihr Ticket #48213 wurde beantwortet", "Wir haben die Synchronisation wiederhergestellt." },
    };
    std::vector<Domain::TMailMessage> messages;
    // Taken once, so that the gaps between the messages are exact multiples of five hours.
    Core::TDateTime now = Core::TDateTime::Now();
    int number = 100;
    for (const auto& row : rows) {
        Domain::TMailMessage message;
        // The number is raised here, so the lines below already see the next one: for the first
        // message, id 100, it is 101.
        message.Id = FrameSceneId(number++);
        message.ConversationId = message.Id;
        message.AccountId = FrameSceneId(1);
        // Folder 10 is the inbox in MakeFrame, the folder the scene selects.
        message.FolderId = FrameSceneId(10);
        message.FromName = row[0];
        message.Subject = row[1];
        message.Preview = row[2];
        // For the first message this is -(101 - 100) * 5, five hours ago; for the sixth it is
        // thirty hours ago.
        message.ReceivedUtc = now.AddHours(-(number - 100) * 5);
        // Messages 100, 102 and 104 are unread, since the number is odd by now. These three match
        // the unread count MakeFrame gives the inbox; keep both in step.
        message.IsRead = number % 2 == 0;
        messages.push_back(message);
    }
    return messages;
}

// The default leaves the frame's own layout untouched; each other value selects a branch at the
// end of MakeFrame.
enum TFrameVariant { fvDefault, fvReadingBottom, fvReadingOff, fvFoldersAutoHidden };

// Fills a frame by direct calls in place of a store: size, folder colours, folder tree, message
// list, and last the layout variant. Width and height from the options win when above zero, else
// 1280 x 640 applies.
std::unique_ptr<QWidget> MakeFrame(const GalleryScenes::TSceneOptions& AOptions, TFrameVariant AVariant = fvDefault)
{
    auto frame = std::make_unique<UI::TVelmoraFrame>();
    frame->resize(AOptions.Width > 0 ? AOptions.Width : 1280, AOptions.Height > 0 ? AOptions.Height : 640);
    // The folder pane takes the navigation palette, as the main window gives it.
    const UI::TVelmoraThemePalette navigation
        = UI::TVelmoraThemeController::NavigationPaletteFor(AOptions.Dark ? UI::vvsDark : UI::vvsLight);
    frame->ApplyFolderPalette(navigation.ContentColor, navigation.TextColor, navigation.MutedTextColor,
        navigation.ListLineColor, navigation.SelectedColor, navigation.HoverColor, navigation.AccentColor);
    Domain::TMailAccount account;
    // Must be the id SceneFolder puts into its folders, and the one passed to SelectFolder below.
    account.Id = FrameSceneId(1);
    account.DisplayName = "Büro – Schneider & Partner";
    UI::TVelmoraFolderGroups groups { { SceneFolder(10, "Posteingang", Domain::mfkInbox, 3),
        SceneFolder(11, "Entwürfe", Domain::mfkDrafts), SceneFolder(12, "Gesendete Elemente", Domain::mfkSent),
        SceneFolder(13, "Gelöschte Elemente", Domain::mfkDeleted), SceneFolder(14, "Archiv", Domain::mfkArchive) } };
    // The tree needs its data before a folder in it can be selected.
    frame->FolderTree()->SetMailboxData({ account }, groups, {});
    frame->FolderTree()->SelectFolder(FrameSceneId(1), FrameSceneId(10), false);
    std::vector<Domain::TMailMessage> messages = SceneMessages();
    // Passes one empty string per message, and names message 101, the second row, by its id.
    frame->MessageList()->ApplySnapshot(messages, std::vector<std::string>(messages.size()), false, FrameSceneId(101));
    // The header counts the rows as the window's does.
    frame->RefreshLocalization();
    // Both reading pane variants reset the layout state first and then set the position, so the
    // position is applied last.
    if (AVariant == fvReadingBottom || AVariant == fvReadingOff) {
        frame->RestoreLayoutState(0, 0, 0, false, {});
        frame->SetReadingPanePosition(AVariant == fvReadingBottom ? UI::mrpBottom : UI::mrpOff);
    } else if (AVariant == fvFoldersAutoHidden) {
        // The strip shows its tab once the frame is laid out; the navigation follows it.
        frame->setAttribute(Qt::WA_DontShowOnScreen);
        // Shown without appearing on screen, because the panel can only be moved to a strip that
        // has been laid out.
        frame->show();
        frame->DockManager()->AutoHidePanel("mail-folders");
        // Delivers the waiting layout requests now. No event loop runs between these lines, so the
        // navigation would otherwise be placed against the old geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        frame->PlaceModuleNavigation();
    }
    return frame;
}

// Passes no variant, so MakeFrame falls back to fvDefault.
const GalleryScenes::Registration standard("mailframe.default",
    "mail frame in its default dock layout: folders, the first rows of the inbox, the empty reading pane",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeFrame(AOptions); });
const GalleryScenes::Registration readingBottom("mailframe.reading-bottom",
    "mail frame with the reading pane below the message list (Ansicht > Lesebereich > Unten)",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeFrame(AOptions, fvReadingBottom); });
const GalleryScenes::Registration readingOff("mailframe.reading-off",
    "mail frame with the reading pane off: the message list fills the frame",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeFrame(AOptions, fvReadingOff); });
const GalleryScenes::Registration foldersHidden("mailframe.folders-autohidden",
    "mail frame with the folder pane on the left auto-hide strip and the module navigation on the strip",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeFrame(AOptions, fvFoldersAutoHidden); });

}
