// The list side of the mail frame: selection, the message context menu and the events it
// raises, flag, archive and delete, filters, sort and search box, the selection
// accessors, and removing messages or whole folders from the view before the store or the
// server has confirmed the operation.

#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPaneController.h"

#include "UI/Mail/MailFrameMenus.h"

#include "Application/Outbox/OutboxService.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QColor>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <set>

namespace Velmora::UI {

namespace {

using MailFrameMenus::Item;
using MailFrameMenus::TMenuEntry;

// The message context menu in its order; a null name is a separator.
constexpr TMenuEntry KMessageMenu[] = {
    { "OpenMessageContextItem", "mailFrame.message.open", "Öffnen", -1 },
    { "CopyMessageContextItem", "mailFrame.message.copy", "Kopieren", mmcmdCopy },
    { "QuickPrintMessageContextItem", "mailFrame.message.quickPrint", "Schnelldruck", mmcmdQuickPrint },
    // Only for a message that is possibly sent.
    { "SendAgainContextItem", "mailFrame.message.sendAgain", "Erneut senden", -1 },
    { "FileAsSentContextItem", "mailFrame.message.fileAsSent", "Als gesendet ablegen", -1 },
    { nullptr, nullptr, nullptr, -1 },
    { "ReplyContextItem", "mailFrame.message.reply", "Antworten", -1 },
    { "ReplyAllContextItem", "mailFrame.message.replyAll", "Allen antworten", -1 },
    { "ForwardContextItem", "mailFrame.message.forward", "Weiterleiten", -1 },
    { nullptr, nullptr, nullptr, -1 },
    { "MarkReadContextItem", "mailFrame.markUnread", "Als ungelesen markieren", -1 },
    { "CategorizeContextItem", "mailFrame.message.categorize", "Kategorisieren", mmcmdCategorize },
    { "FlagContextItem", "mailFrame.followUp", "Zur Nachverfolgung", -1 },
    { "RelatedContextItem", "mailFrame.message.related", "Verwandtes suchen", mmcmdRelated },
    { "QuickStepsContextItem", "mailFrame.message.quickSteps", "QuickSteps", mmcmdQuickSteps },
    { "QuickActionsContextItem", "mailFrame.message.quickActions", "Schnelle Aktionen festlegen...", mmcmdQuickActions },
    { "RulesContextItem", "mailFrame.message.rules", "Regeln", mmcmdRules },
    { "MoveMessageContextItem", "mailFrame.message.move", "Verschieben", mmcmdMove },
    { "IgnoreContextItem", "mailFrame.message.ignore", "Ignorieren", mmcmdIgnore },
    { "JunkContextItem", "mailFrame.message.junk", "Junk-E-Mail", mmcmdJunk },
    { "SendToOneNoteContextItem", "mailFrame.sendToOneNote", "An Notizdienst senden", mmcmdSendToOneNote },
    { "VotingInformationContextItem", "mailFrame.votingInformation", "Abstimmungsinformationen", mmcmdVotingInformation },
    { nullptr, nullptr, nullptr, -1 },
    { "ArchiveContextItem", "mailFrame.message.archive", "Archivieren", -1 },
    { "DeleteContextItem", "mailFrame.message.delete", "Löschen", -1 },
};

// MessageListViewChanged walks this table and hands Key and Text together to LocalizedText, so a
// row needs both.
struct TSortCaption {
    TVelmoraSortField Field;
    const char* Key;
    const char* Text;
};

// There is no row for the priority sort: MessageListViewChanged shows "Priorität" for whatever
// field it does not find here. A new sort field without its own row would therefore be captioned
// as priority.
constexpr TSortCaption KSortCaptions[] = {
    { msfReceived, "mailFrame.sort.date", "Datum" },
    { msfSender, "mailFrame.sort.from", "Von" },
    { msfRecipient, "mailFrame.sort.to", "An" },
    { msfSubject, "mailFrame.sort.subject", "Betreff" },
    { msfSize, "mailFrame.sort.size", "Größe" },
    { msfCategory, "mailFrame.sort.categories", "Kategorien" },
    { msfMessageType, "mailFrame.sort.type", "Typ" },
    { msfAttachments, "mailFrame.sort.attachments", "Anlagen" },
    { msfAccount, "mailFrame.sort.account", "Konto" },
};

// Ids compared ignoring ASCII case, as the store compares them.
struct TIdLess {
    // Two ids that differ only in letter case, such as "AB-1" and "ab-1", are one key to a set
    // with this order, and a lookup finds the entry in either spelling.
    bool operator()(const std::string& A, const std::string& B) const { return Core::AsciiCompareIgnoreCase(A, B) < 0; }
};

}

// Entries with a command number report through the one handler given to AddEntries; entries with
// -1 are connected by name further down. A new -1 entry in KMessageMenu therefore needs its own
// line here. UpdateMessageCommandTexts and MessageContextMenuPopup look the actions up by name, so
// the menu has to be built before either runs.
void TVelmoraFrame::BuildMessageContextMenu()
{
    FMessageContextMenu = new QMenu(this);
    FMessageContextMenu->setObjectName(QStringLiteral("MessageContextMenu"));
    // The range check takes mmcmdCopy and mmcmdVotingInformation as the lowest and highest
    // ordinals. A command numbered outside these two would be dropped here without a sign.
    MailFrameMenus::AddEntries(FMessageContextMenu, KMessageMenu, [this](int ACommand) {
        // The tag is the command's ordinal; nothing is raised without a selection.
        if (ACommand >= mmcmdCopy && ACommand <= mmcmdVotingInformation && OnMessageCommand && HasSelectedMessage())
            OnMessageCommand(static_cast<TVelmoraMessageCommand>(ACommand));
    });
    // AName has to match a name in KMessageMenu letter for letter. With the frame as the context
    // object, Qt drops the connection when the frame is destroyed.
    auto on = [this](const char* AName, auto AHandler) {
        connect(Item(FMessageContextMenu, AName), &QAction::triggered, this, AHandler);
    };
    on("OpenMessageContextItem", [this] { MessageListOpenMessage(); });
    on("ReplyContextItem", [this] {
        if (OnReplyRequest)
            OnReplyRequest();
    });
    on("ReplyAllContextItem", [this] {
        if (OnReplyAllRequest)
            OnReplyAllRequest();
    });
    on("ForwardContextItem", [this] {
        if (OnForwardRequest)
            OnForwardRequest();
    });
    on("MarkReadContextItem", [this] { MarkReadContextItemClick(); });
    // The row is read again after the click because MessageListFlagClick has just changed it;
    // caption and glyph then offer the opposite action.
    on("FlagContextItem", [this] {
        MessageListFlagClick(FMessageList->Model().SelectedIndex());
        Domain::TMailMessage selected;
        if (TryGetSelectedMessageSummary(selected))
            UpdateMessageCommandTexts(selected);
    });
    on("SendAgainContextItem", [this] { AnswerPossiblySent(true); });
    on("FileAsSentContextItem", [this] { AnswerPossiblySent(false); });
    on("ArchiveContextItem", [this] { ArchiveContextItemClick(); });
    on("DeleteContextItem", [this] { MessageListDeleteClick(FMessageList->Model().SelectedIndex()); });
}

// The captions name what a click will do, not the present state: a read message offers "Als
// ungelesen markieren", a flagged one offers to clear the flag. Text and glyph follow the same
// condition and have to change together.
void TVelmoraFrame::UpdateMessageCommandTexts(const Domain::TMailMessage& AMessage)
{
    QAction* markRead = Item(FMessageContextMenu, "MarkReadContextItem");
    QAction* flag = Item(FMessageContextMenu, "FlagContextItem");
    markRead->setText(AMessage.IsRead ? LocalizedQText("mailFrame.markUnread", "Als ungelesen markieren")
                                      : LocalizedQText("mailFrame.markRead", "Als gelesen markieren"));
    flag->setText(AMessage.IsFlagged ? LocalizedQText("mailFrame.clearFlag", "Kennzeichnung löschen")
                                     : LocalizedQText("mailFrame.followUp", "Zur Nachverfolgung"));
    MailFrameMenus::SetGlyph(markRead, AMessage.IsRead ? "mail_unread" : "mail_read", FMenuGlyphColor);
    MailFrameMenus::SetGlyph(flag, AMessage.IsFlagged ? "flag_off" : "flag", FMenuGlyphColor);
}

// An empty selection changes nothing here, so FLastSelectedId keeps naming the message shown
// before and the reading pane stays as it is.
void TVelmoraFrame::MessageListSelectionChanged()
{
    Domain::TMailMessage selected;
    if (!TryGetSelectedMessageSummary(selected))
        return;
    // It is the message being left that becomes read, not the one just selected. Going from A to B
    // marks A; a repeated notice for A marks nothing, because both ids are equal. The assignment
    // of FLastSelectedId has to stay below this test, or the two would never differ.
    if (FMarkReadOnSelectionChange && Core::IsEntityId(FLastSelectedId) && FLastSelectedId != selected.Id)
        MarkMessageReadImmediately(FLastSelectedId);
    FLastSelectedId = selected.Id;
    UpdateMessageCommandTexts(selected);
    FReadingPaneController->ShowMessagePreview(selected);
    if (OnSelectionChanged)
        OnSelectionChanged(selected);
}

// False means that no message is selected and the entries were left untouched. The enabled states
// are rebuilt at each popup, first from the handlers the owner has set and then narrowed by the
// message's account, because the same actions are reused and still carry the states of the
// previous popup.
bool TVelmoraFrame::MessageContextMenuPopup()
{
    Domain::TMailMessage selected;
    if (!TryGetSelectedMessageSummary(selected))
        return false;
    UpdateMessageCommandTexts(selected);
    // An owner that names the commands it carries out gets every other entry disabled,
    // so that no entry looks available and does nothing.
    const bool ownerNamesCommands = static_cast<bool>(MessageCommandAvailable);
    const std::pair<const char*, bool> requests[] = { { "OpenMessageContextItem", static_cast<bool>(OnOpenMessage) },
        { "ReplyContextItem", static_cast<bool>(OnReplyRequest) }, { "ReplyAllContextItem", static_cast<bool>(OnReplyAllRequest) },
        { "ForwardContextItem", static_cast<bool>(OnForwardRequest) }, { "DeleteContextItem", static_cast<bool>(OnDeleteRequest) } };
    // Without MessageCommandAvailable these entries stay enabled even when no handler is set. With
    // it, an entry needs its handler: an owner that sets OnReplyRequest but not OnForwardRequest
    // gets "Antworten" enabled and "Weiterleiten" disabled.
    for (const auto& [name, available] : requests)
        Item(FMessageContextMenu, name)->setEnabled(!ownerNamesCommands || available);
    // Separators and entries with -1 are passed over, as they have no command to ask the owner
    // about. An entry with a command needs both OnMessageCommand and the owner's consent.
    for (const TMenuEntry& entry : KMessageMenu)
        if (entry.Name != nullptr && entry.Command >= 0)
            Item(FMessageContextMenu, entry.Name)
                ->setEnabled(!ownerNamesCommands
                    || (OnMessageCommand && MessageCommandAvailable(static_cast<TVelmoraMessageCommand>(entry.Command))));
    QAction* oneNote = Item(FMessageContextMenu, "SendToOneNoteContextItem");
    QAction* voting = Item(FMessageContextMenu, "VotingInformationContextItem");
    bool oneNoteAccount = false;
    bool votingAccount = false;
    // The account is found through the message, since in the unified inbox the selected row may
    // belong to a different account than FAccountId. If none matches, both flags stay false and
    // both entries end up disabled. Voting information also needs a server id that is not blank.
    for (const Domain::TMailAccount& account : FAccounts)
        if (account.Id == selected.AccountId) {
            oneNoteAccount = Core::AsciiEqualsIgnoreCase(account.Provider, "office365");
            votingAccount = Core::AsciiEqualsIgnoreCase(account.Provider, "exchange") && !Core::TrimCopy(selected.ServerId).empty();
            break;
        }
    // Combining with the present state can only take an entry away; one that the owner's answer
    // disabled above stays disabled. This is why it has to come after the loop over KMessageMenu.
    oneNote->setEnabled(oneNote->isEnabled() && oneNoteAccount);
    voting->setEnabled(voting->isEnabled() && votingAccount);
    // Both answers work on the store, so without a repository they are hidden just as they are for
    // a message in any other send state.
    const bool possiblySent = selected.SendState == Domain::mssPossiblySent && FRepository != nullptr;
    for (const char* name : { "SendAgainContextItem", "FileAsSentContextItem" }) {
        Item(FMessageContextMenu, name)->setVisible(possiblySent);
        Item(FMessageContextMenu, name)->setEnabled(possiblySent);
    }
    return true;
}

// The user's answer to a message that may have gone out: it goes again, or it is filed
// in the Sent folder as sent.
void TVelmoraFrame::AnswerPossiblySent(bool ASendAgain)
{
    // The row selected at the moment of the click counts, not the one the menu was opened for, so
    // the send state is tested again before anything is changed.
    Domain::TMailMessage message;
    if (!FRepository || !TryGetSelectedMessageSummary(message) || message.SendState != Domain::mssPossiblySent)
        return;
    // A refusal arrives as an exception. Its text goes to the status display and the method ends
    // there, so neither the reload nor OnOutboxRequeued follows a failed answer.
    try {
        if (ASendAgain)
            Application::SendPossiblySentAgain(*FRepository, message.Id);
        else
            Application::FilePossiblySentAsSent(*FRepository, message.Id);
    } catch (const std::exception& AError) {
        ShowFrameStatus(AError.what());
        return;
    }
    // The row in memory is not edited; the list is loaded again to pick up the new state. The
    // owner hears of a requeued message only for "send again", as filing puts nothing back into
    // the outbox.
    ScheduleMessageListReload();
    RefreshFolderCounts();
    if (ASendAgain && OnOutboxRequeued)
        OnOutboxRequeued();
}

void TVelmoraFrame::MarkReadContextItemClick()
{
    Domain::TMailMessage message;
    // TryGetSelectedMessage takes the read state from the list row. The menu caption comes from
    // the same row, so the click does what the caption promised even if the stored record lags
    // behind.
    if (!TryGetSelectedMessage(message))
        return;
    if (!message.IsRead) {
        MarkMessageReadImmediately(message.Id);
        return;
    }
    TakeBackReadMark(message.Id);
    // The new state goes to the store first and then to the view, and the folder counts are
    // refreshed after both.
    FRepository->SetReadState(message.Id, false);
    ApplyMessageReadState(message.Id, false);
    RefreshFolderCounts();
    if (OnMailOperationQueued)
        OnMailOperationQueued();
}

// Flips the flag of one row and carries it to store, list and cached view. An index out of range,
// negative included, is ignored, so the context menu can pass SelectedIndex() without testing it.
void TVelmoraFrame::MessageListFlagClick(int32_t AIndex)
{
    const auto& shown = Messages();
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(shown.size()) || !FRepository)
        return;
    // Id and new state are taken before the loop, since the loop changes the very rows that shown
    // refers to.
    const Core::TEntityId id = shown[static_cast<size_t>(AIndex)].Id;
    const bool flagged = !shown[static_cast<size_t>(AIndex)].IsFlagged;
    FRepository->SetFlagState(id, flagged);
    // The loop does not stop at the first hit: if a message appears in more than one row, all of
    // its rows get the same flag.
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].Id == id)
            FMessageList->Model().SetMessageFlagged(static_cast<int32_t>(i), flagged);
    FMessageList->update();
    // The cached copy of this folder is renewed, so that coming back to the folder does not bring
    // back the old flag.
    StoreFolderViewCache();
    if (OnMailOperationQueued)
        OnMailOperationQueued();
}

// The first folder of the archive kind in the message's account is the target; an account without
// one leaves the message where it is.
void TVelmoraFrame::ArchiveContextItemClick()
{
    Domain::TMailMessage message;
    if (!FRepository || !TryGetSelectedMessage(message))
        return;
    // The archive of the message's own account, also in the unified inbox.
    for (const Domain::TMailFolder& folder : FRepository->GetFolders(message.AccountId))
        if (folder.Kind == Domain::mfkArchive) {
            // The window's move road first gives a folder without a mailbox its mailbox on
            // the server (and refuses when the server does).
            if (OnMessagesMoveRequest && folder.Id != message.FolderId) {
                OnMessagesMoveRequest({ message }, folder);
                return;
            }
            // Reached when no move handler is set or the message already lies in that folder. The
            // store is then asked directly and the list reloaded here, whereas on the other road
            // both are left to the handler.
            FRepository->MoveMessage(message.Id, folder.Id);
            ScheduleMessageListReload();
            return;
        }
}

// A click on a row of a multiple selection keeps that selection; a click elsewhere first selects
// the clicked row. With rows 2 to 4 selected, a click on 3 leaves all three, a click on 7 selects
// 7. OnDeleteRequest carries no message, so the selection has to be right before it is raised.
void TVelmoraFrame::MessageListDeleteClick(int32_t AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(FMessageList->Model().Messages().size()))
        return;
    if (!FMessageList->Model().IsMessageSelected(AIndex))
        FMessageList->SetSelectedIndex(AIndex);
    if (OnDeleteRequest)
        OnDeleteRequest();
}

void TVelmoraFrame::MessageListOpenMessage()
{
    Domain::TMailMessage selected;
    if (TryGetSelectedMessageSummary(selected) && OnOpenMessage)
        OnOpenMessage(selected);
}

// Brings caption, arrow and FActiveSortField in line with the list's model, and asks for new rows
// only when field or direction really differ from what the frame held.
void TVelmoraFrame::MessageListViewChanged()
{
    const TMessageListModel& model = FMessageList->Model();
    // Compared before the two members are overwritten; afterwards the model and the members are
    // equal and a change could no longer be seen.
    const bool changed = model.SortField() != FActiveSortField || model.SortDescending() != FActiveSortDescending;
    FActiveSortField = model.SortField();
    FActiveSortDescending = model.SortDescending();
    const TSortCaption* caption = nullptr;
    for (const TSortCaption& entry : KSortCaptions)
        if (entry.Field == FActiveSortField)
            caption = &entry;
    std::string name = caption ? LocalizedText(caption->Key, caption->Text) : LocalizedText("mailFrame.sort.priority", "Priorität");
    FSortCaptionLabel->setText(QString::fromStdString(LocalizedFormat("mailFrame.sort.caption", "Nach %s", { name })));
    // The arrow points down for a descending sort and up for an ascending one.
    FSortButton->setArrowType(FActiveSortDescending ? Qt::DownArrow : Qt::UpArrow);
    if (OnLayoutChanged && !FDestroying)
        OnLayoutChanged();
    // A load is asked for only with a valid folder and a database file; without them the caption
    // and the arrow still follow the sort.
    if (changed && !FDestroying && Core::IsEntityId(FFolderId) && !Core::TrimCopy(FDatabaseFile).empty()) {
        SetMessageListLoading(true);
        RequestMessageListLoad(10, false);
    }
}

// Only turns the direction in the list; caption, arrow and reload belong to
// MessageListViewChanged.
void TVelmoraFrame::SortButtonClick() { FMessageList->SetSortDescending(!FMessageList->Model().SortDescending()); }

void TVelmoraFrame::UpdateFilterButtons()
{
    const bool unread = FMessageList->Model().UnreadOnly();
    // QColor::name() yields "#rrggbb", so an alpha part of the configured colours does not reach
    // the style sheet.
    const QString accent = QColor::fromRgba(FFilterAccentColor).name();
    const QString text = QColor::fromRgba(FFilterTextColor).name();
    // The active filter is underlined in the accent colour; neither button stays pressed.
    auto style = [&](QToolButton* AButton, bool AActive) {
        AButton->setChecked(false);
        AButton->setProperty("filterActive", AActive);
        // The inactive button keeps a transparent border of the same 2 px, so the caption does not
        // shift when the filter changes.
        AButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; border-bottom: 2px solid %2; }")
                                   .arg(text, AActive ? accent : QStringLiteral("transparent")));
    };
    style(FAllFilterButton, !unread);
    style(FUnreadFilterButton, unread);
}

void TVelmoraFrame::AllFilterButtonClick() { SetUnreadFilter(false); }

void TVelmoraFrame::UnreadFilterButtonClick() { SetUnreadFilter(true); }

void TVelmoraFrame::SetUnreadFilter(bool AUnreadOnly)
{
    // Pressing the active filter does nothing.
    if (FMessageList->Model().UnreadOnly() == AUnreadOnly)
        return;
    // The model has to take the filter first, since UpdateFilterButtons reads it back from there
    // to decide which button is underlined.
    FMessageList->SetUnreadOnly(AUnreadOnly);
    UpdateFilterButtons();
    SetMessageListLoading(true);
    RequestMessageListLoad(1, true);
}

// The FDestroying test keeps a text change during the frame's teardown from touching labels or
// starting a load.
void TVelmoraFrame::SearchTextChanged()
{
    if (FDestroying)
        return;
    FMessageCountLabel->setText(LocalizedQText("mailFrame.updatingSearch", "Suche wird aktualisiert ..."));
    SetMessageListLoading(true);
    RequestMessageListLoad(250, false);
}

// An empty box is valid too: Escape clears the text and calls this to load the folder without a
// search.
void TVelmoraFrame::ExecuteSearch()
{
    if (FDestroying)
        return;
    FMessageCountLabel->setText(LocalizedQText("mailFrame.updatingSearch", "Suche wird aktualisiert ..."));
    SetMessageListLoading(true);
    RequestMessageListLoad(1, true);
}

// The result says whether the key was used. Escape counts only without modifiers and with text in
// the box; Return and Enter search unless Alt is held, while Shift or Ctrl do not stop them.
bool TVelmoraFrame::SearchEditKeyDown(int AKey, Qt::KeyboardModifiers AModifiers)
{
    // Escape ends the search: the folder is shown whole again at once.
    if (AKey == Qt::Key_Escape && AModifiers == Qt::NoModifier && !FSearchEdit->text().isEmpty()) {
        {
            // With signals blocked, clear() sets off no handler of a text change, and the call
            // below starts the only load. The inner scope ends the block before that call.
            const QSignalBlocker blocker(FSearchEdit);
            FSearchEdit->clear();
        }
        ExecuteSearch();
        return true;
    }
    if ((AKey != Qt::Key_Return && AKey != Qt::Key_Enter) || AModifiers.testFlag(Qt::AltModifier))
        return false;
    ExecuteSearch();
    return true;
}

// Return and Enter are swallowed in any case, also with Alt, where no search runs. Escape is
// swallowed only if it ended a search; in an empty box it goes on to the usual handling.
bool TVelmoraFrame::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == FSearchEdit && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SearchEditKeyDown(key->key(), key->modifiers());
            // The box never gets the line break.
            return true;
        }
        if (key->key() == Qt::Key_Escape && SearchEditKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(AObject, AEvent);
}

bool TVelmoraFrame::HasSelectedMessage() const
{
    Domain::TMailMessage selected;
    return FMessageList->Model().TryGetSelectedMessage(selected);
}

std::vector<Domain::TMailMessage> TVelmoraFrame::GetSelectedMessageSummaries() const
{
    return FMessageList->Model().GetSelectedMessages();
}

bool TVelmoraFrame::TryGetSelectedMessageSummary(Domain::TMailMessage& AMessage) const
{
    // Emptied before the lookup, so a record the caller uses again does not carry an earlier
    // message into a miss.
    AMessage = {};
    return FMessageList->Model().TryGetSelectedMessage(AMessage);
}

bool TVelmoraFrame::TryGetSelectedMessage(Domain::TMailMessage& AMessage) const
{
    Domain::TMailMessage row;
    if (!TryGetSelectedMessageSummary(row)) {
        AMessage = {};
        return false;
    }
    // The reading pane keeps the record its worker read for the shown message (a long
    // mail is not read again on this thread); else the store gives it. The row's read and
    // flag states are newer than a write still on its way.
    const bool shown = FReadingPaneController && FReadingPaneController->TryGetDisplayedRecord(row.Id, AMessage);
    if (!shown && (!FRepository || !FRepository->TryGetMessage(row.Id, AMessage)))
        return false;
    // If a message was read when its record was fetched and the user has since marked it unread,
    // the record still says read while the row says unread; the caller gets unread. AMessage is to
    // be used only when the result is true.
    AMessage.IsRead = row.IsRead;
    AMessage.IsFlagged = row.IsFlagged;
    return true;
}

// The unified inbox stands for several folders and gives false, so callers that act on one folder
// stop there.
bool TVelmoraFrame::TryGetSelectedFolder(Domain::TMailFolder& AFolder) const
{
    AFolder = {};
    if (FFolderTree->Model().UnifiedInboxSelected())
        return false;
    Domain::TMailAccount account;
    return FFolderTree->TryGetSelected(account, AFolder);
}

bool TVelmoraFrame::TryGetFolderByKind(
    const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind, Domain::TMailFolder& AFolder) const
{
    AFolder = {};
    // FAccounts and FFolderGroups run in parallel: group i holds the folders of account i. The
    // first folder of the kind wins, and the search ends with the matching account even if that
    // has none.
    for (size_t i = 0; i < FAccounts.size() && i < FFolderGroups.size(); ++i)
        if (FAccounts[i].Id == AAccountId) {
            for (const Domain::TMailFolder& folder : FFolderGroups[i])
                if (folder.Kind == AKind) {
                    AFolder = folder;
                    return true;
                }
            return false;
        }
    return false;
}

bool TVelmoraFrame::TryGetFolderById(const Core::TEntityId& AFolderId, Domain::TMailFolder& AFolder) const
{
    AFolder = {};
    for (const auto& group : FFolderGroups)
        for (const Domain::TMailFolder& folder : group)
            if (folder.Id == AFolderId) {
                AFolder = folder;
                return true;
            }
    return false;
}

// The text depends on whether rows are left, so rows have to be removed before the call. The empty
// message handed to OnSelectionChanged tells the owner that nothing is selected any more.
void TVelmoraFrame::ShowEmptyReadingPane()
{
    FReadingPaneController->ShowEmptyReadingPane(Messages().empty()
            ? LocalizedText("mailFrame.folderEmpty", "In diesem Ordner befinden sich keine Elemente.")
            : LocalizedText("mailFrame.emptyMessage", "Wählen Sie ein Element aus."));
    if (OnSelectionChanged)
        OnSelectionChanged(Domain::TMailMessage {});
}

void TVelmoraFrame::UpdateCountLabelTotal()
{
    FMessageCountLabel->setText(FTotalMessageCount == 1
            ? LocalizedQText("mailFrame.oneItem", "1 Element")
            : QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { FTotalMessageCount })));
}

bool TVelmoraFrame::RemoveMessageFromView(const Core::TEntityId& AMessageId)
{
    return RemoveMessagesFromView({ AMessageId }) == 1;
}

// Takes rows out of the view only; the store is not touched. The result counts the rows removed,
// and ids that are not shown are ignored. If none is shown, neither count, cache nor selection
// changes.
int32_t TVelmoraFrame::RemoveMessagesFromView(const std::vector<Core::TEntityId>& AMessageIds)
{
    if (AMessageIds.empty())
        return 0;
    const std::set<std::string, TIdLess> ids(AMessageIds.begin(), AMessageIds.end());
    // The list removes the messages from its records, which are the frame's.
    std::vector<int32_t> indexes;
    // The rows are only noted in this pass, because messages refers to the list's own records and
    // removing from them would shift the positions still to come.
    const std::vector<Domain::TMailMessage>& messages = Messages();
    for (size_t i = 0; i < messages.size(); ++i)
        if (ids.count(messages[i].Id) != 0)
            indexes.push_back(static_cast<int32_t>(i));
    const int32_t removed = static_cast<int32_t>(indexes.size());
    if (removed == 0)
        return 0;
    Domain::TMailMessage selected;
    const Core::TEntityId keep = FMessageList->Model().TryGetSelectedMessage(selected) ? selected.Id : Core::TEntityId {};
    FMessageList->Model().RemoveMessages(std::move(indexes), false, keep);
    // The total may exceed the loaded rows, so it is reduced by the removed ones but never below
    // what is still shown. With 50 rows of 120, removing 3 gives max(47, 117) = 117; with an
    // outdated total of 2 it gives max(47, -1) = 47.
    FTotalMessageCount = std::max(static_cast<int32_t>(Messages().size()), FTotalMessageCount - removed);
    UpdateCountLabelTotal();
    if (OnMessageCountsChanged)
        OnMessageCountsChanged();
    if (!Messages().empty()) {
        // If FLastSelectedId kept the removed message, the next selection change could still try
        // to mark that one as read.
        if (FMessageList->Model().TryGetSelectedMessage(selected))
            FLastSelectedId = selected.Id;
    } else {
        FLastSelectedId.clear();
        ShowEmptyReadingPane();
    }
    // Other cached views, such as the unified inbox beside the folder itself, may still hold the
    // removed messages, so all are dropped. The present view is stored only afterwards, or it
    // would be dropped with them.
    ClearFolderViewCache();
    StoreFolderViewCache();
    return removed;
}

// The mark is set by ApplyOptimisticFolderClear and lasts until CompleteOptimisticFolderClear.
// Only the presence of the id counts, not the value stored with it.
bool TVelmoraFrame::FolderOptimisticallyCleared(const Core::TEntityId& AFolderId) const
{
    return Core::IsEntityId(AFolderId) && FOptimisticallyClearedFolderIds.count(AFolderId) != 0;
}

// Shows a folder as emptied before the operation is confirmed: running loads are set aside, the
// folder is marked, the unread count moves to the target, and the rows disappear. With
// ARemoveDescendants its subfolders leave the tree as well, while the folder itself stays. A
// source folder that is in no group ends the method before the mark is set.
void TVelmoraFrame::ApplyOptimisticFolderClear(
    const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId, bool ARemoveDescendants)
{
    if (!Core::IsEntityId(ASourceFolderId))
        return;
    // Stopping the timer prevents a load not yet begun; the raised generation sets a load already
    // under way apart from later ones, so that old rows need not come back.
    FFolderLoadTimer->stop();
    ++FFolderLoadGeneration;
    FPendingFolderId.clear();
    FPending.Append = false;
    SetMessageListLoading(false);
    ClearFolderViewCache();
    std::vector<Domain::TMailFolder>* group = nullptr;
    int32_t unread = 0;
    for (auto& candidate : FFolderGroups)
        for (const Domain::TMailFolder& folder : candidate)
            if (group == nullptr && folder.Id == ASourceFolderId) {
                group = &candidate;
                // Read now because the count is set to zero below; a negative count is taken as 0.
                unread = std::max(0, folder.UnreadCount);
            }
    if (group == nullptr)
        return;
    FOptimisticallyClearedFolderIds[ASourceFolderId] = true;
    std::set<std::string> cleared { ASourceFolderId };
    if (ARemoveDescendants) {
        // The passes repeat until one adds nothing, since a child may stand before its parent.
        // With the list C (parent B), B (parent A) and source A, the first pass adds B, the second
        // C, the third nothing. As insert reports only new ids, even a circle of parents comes to
        // an end.
        for (bool added = true; added;) {
            added = false;
            for (const Domain::TMailFolder& folder : *group)
                if (cleared.count(folder.ParentId) != 0 && cleared.insert(folder.Id).second)
                    added = true;
        }
        if (cleared.size() > 1)
            group->erase(std::remove_if(group->begin(), group->end(),
                             [&](const Domain::TMailFolder& AFolder) {
                                 return AFolder.Id != ASourceFolderId && cleared.count(AFolder.Id) != 0;
                             }),
                group->end());
    }
    // With 5 unread in the source and 2 in the target, the counts become 0 and 7. A target equal
    // to the source takes the first branch and stays at 0; a target in another account's group is
    // not changed.
    for (Domain::TMailFolder& folder : *group) {
        if (folder.Id == ASourceFolderId)
            folder.UnreadCount = 0;
        else if (Core::IsEntityId(ATargetFolderId) && folder.Id == ATargetFolderId)
            folder.UnreadCount += unread;
    }
    // Removed subfolders change the shape of the tree, so it is filled again and the selection
    // restored; otherwise new counts are enough.
    if (ARemoveDescendants)
        SetMailboxDataOnTree(FRepository ? FRepository->GetFavoriteFolderIds() : std::vector<Core::TEntityId> {});
    else
        FFolderTree->UpdateFolderData(FFolderGroups);
    FFolderTree->update();
    // The ids are copied first, as RemoveMessagesFromView alters the records this loop runs over.
    // In the unified inbox only the rows of the cleared folders go.
    std::vector<Core::TEntityId> rows;
    for (const Domain::TMailMessage& message : Messages())
        if (cleared.count(message.FolderId) != 0)
            rows.push_back(message.Id);
    RemoveMessagesFromView(rows);
    // RemoveMessagesFromView subtracts only loaded rows: 50 of 120 would leave a total of 70, so
    // the total is set to 0 here. The reading pane is emptied here too, because a folder without
    // loaded rows returns early there.
    if (!FUnifiedInboxSelected && FFolderId == ASourceFolderId) {
        FTotalMessageCount = 0;
        FMessageCountLabel->setText(QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { 0 })));
        if (Messages().empty())
            ShowEmptyReadingPane();
    }
    if (OnMessageCountsChanged)
        OnMessageCountsChanged();
}

// Only lifts the mark; rows, counts and subfolders stay as they are, and no load is started.
void TVelmoraFrame::CompleteOptimisticFolderClear(const Core::TEntityId& ASourceFolderId)
{
    if (Core::IsEntityId(ASourceFolderId))
        FOptimisticallyClearedFolderIds.erase(ASourceFolderId);
}

void TVelmoraFrame::ShowClearedFolder()
{
    FPendingFolderId.clear();
    FPending.Append = false;
    FMessageWindowOffset = 0;
    FTotalMessageCount = 0;
    // The rows go before ShowEmptyReadingPane runs, which picks the text for an empty folder only
    // when Messages() is empty.
    FMessageList->ApplySnapshot({}, {}, true, {});
    FMessageCountLabel->setText(QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { 0 })));
    SetMessageListLoading(false);
    ShowEmptyReadingPane();
}

}
