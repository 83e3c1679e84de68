// The compose window's recipient commands and the picture and link dialogs: suggestions
// under a recipient field, the address book, the name check with its mail tips, and the
// image and link properties of the body.

#include "UI/Compose/ComposeForm.h"

#include "Application/Compose/ComposeService.h"
#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Compose/ComposeRecipients.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/ImagePropertiesDialog.h"
#include "UI/Dialogs/LinkPropertiesDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <tuple>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// Fills the recipient fields and puts links, pictures, tables and signatures into the body.
// BuildRecipientPanels creates the panels and menus and connects the commands, so it must run
// before them. Typing in a recipient field leads to UpdateRecipientSuggestions, and a key or click
// on the list to AcceptRecipientSuggestion; FActiveRecipientEdit and FRecipientSuggestions tie the
// list to its field. The dialog commands check their preconditions, fill the dialog, run it
// through ExecDialog and write back only what was accepted. UpdateSelectionContextCommands keeps
// the ribbon in step with the body's selection and mode.
constexpr int kComposeSuggestionCount = 8;

QString ComposeRecipientText(const char* AKey, const char* AGerman) { return LocalizedQText(AKey, AGerman); }

}

// Needs the recipient fields, the labels, the ribbon and the HTML editor to exist already, and is
// meant to run once, as it creates new panels each time. Ribbon buttons are optional here: one
// that is not found is skipped.
void TVelComposeForm::BuildRecipientPanels(QVBoxLayout* ARoot, QWidget* AHeader)
{
    FMailTipsPanel = new QFrame(this);
    FMailTipsPanel->setObjectName(QStringLiteral("MailTipsPanel"));
    // The selector names the object, so the colours and borders apply to the frame and are not
    // repeated on the labels inside it. It must match the object name set above.
    FMailTipsPanel->setStyleSheet(QStringLiteral("#MailTipsPanel{background:#FFF8D6;border-top:1px solid #E6D89C;border-bottom:1px solid #E6D89C}"));
    auto* tipsLayout = new QVBoxLayout(FMailTipsPanel);
    tipsLayout->setContentsMargins(12, 6, 12, 6);
    tipsLayout->setSpacing(2);
    FMailTipsTitle = new QLabel(FMailTipsPanel);
    FMailTipsTitle->setObjectName(QStringLiteral("MailTipsTitle"));
    QFont titleFont = FMailTipsTitle->font();
    titleFont.setBold(true);
    FMailTipsTitle->setFont(titleFont);
    FMailTipsTitle->setText(QStringLiteral("MailTips"));
    tipsLayout->addWidget(FMailTipsTitle);
    FMailTipsText = new QLabel(FMailTipsPanel);
    FMailTipsText->setObjectName(QStringLiteral("MailTipsText"));
    FMailTipsText->setWordWrap(true);
    tipsLayout->addWidget(FMailTipsText);
    FMailTipsPanel->setVisible(false);
    // Puts the panel directly below the header: with the header at index 1 it goes in at index 2.
    // It stays hidden until RefreshMailTips has text for it.
    ARoot->insertWidget(ARoot->indexOf(AHeader) + 1, FMailTipsPanel);

    // The popup floats over the window's client area and never takes the focus, so a
    // click in it does not leave the field.
    FRecipientSuggestionPopup = new QFrame(this);
    FRecipientSuggestionPopup->setObjectName(QStringLiteral("RecipientSuggestionPopup"));
    FRecipientSuggestionPopup->setStyleSheet(QStringLiteral("#RecipientSuggestionPopup{background:#FFFFFF;border:1px solid #A0A0A0}"));
    auto* popupLayout = new QVBoxLayout(FRecipientSuggestionPopup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    FRecipientSuggestionList = new QListWidget(FRecipientSuggestionPopup);
    FRecipientSuggestionList->setObjectName(QStringLiteral("RecipientSuggestionList"));
    FRecipientSuggestionList->setFocusPolicy(Qt::NoFocus);
    FRecipientSuggestionList->setFrameShape(QFrame::NoFrame);
    FRecipientSuggestionList->setUniformItemSizes(true);
    FRecipientSuggestionList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    popupLayout->addWidget(FRecipientSuggestionList);
    // Only a starting size; PositionRecipientSuggestions sets the real bounds before each showing.
    FRecipientSuggestionPopup->resize(500, 126);
    FRecipientSuggestionPopup->setVisible(false);
    // The mouse press has already made the clicked item the current row, which is what
    // AcceptRecipientSuggestion reads.
    connect(FRecipientSuggestionList, &QListWidget::itemClicked, this, [this] { AcceptRecipientSuggestion(); });

    // Each field's handler captures its own pointer, so the lookup knows which field was typed in.
    // The draft is marked first, because the edit counts even when nothing is suggested.
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit })
        edit->OnChangeTracking = [this, edit](QObject*) {
            MarkDraftDirty();
            UpdateRecipientSuggestions(edit);
        };
    // The labels "An", "Cc" and "Bcc" open the address book like its button.
    for (const char* name : { "ToLabel", "CcLabel", "BccLabel" })
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name))) {
            label->setCursor(Qt::PointingHandCursor);
            // The filter brings the label's mouse release to eventFilter, which recognises the
            // three labels by their object names.
            label->installEventFilter(this);
        }
    if (auto* button = RibbonButton("AddressBookButton")) {
        button->OnClick = [this](velRibbon::TVelRibbonButton*) { AddressBookButtonClick(); };
        button->setEnabled(true);
    }
    if (auto* button = RibbonButton("CheckNamesButton")) {
        button->OnClick = [this](velRibbon::TVelRibbonButton*) { CheckNamesButtonClick(); };
        button->setEnabled(true);
    }
    if (auto* button = RibbonButton("LinkButton")) {
        button->OnClick = [this](velRibbon::TVelRibbonButton*) { LinkButtonClick(); };
        button->setEnabled(true);
    }
    for (const char* name : { "SignatureButton", "InsertSignatureButton" })
        if (auto* button = RibbonButton(name)) {
            button->OnClick = [this](velRibbon::TVelRibbonButton*) { SignatureButtonClick(); };
            button->setEnabled(true);
        }
    if (auto* button = RibbonButton("ImagePropertiesButton")) {
        button->OnClick = [this](velRibbon::TVelRibbonButton*) { ImagePropertiesButtonClick(); };
        // Unlike the other buttons this one starts disabled; UpdateSelectionContextCommands
        // enables it while a picture is selected.
        button->setEnabled(false);
    }
    // "Tabelle" drops down the table menu: "Tabelle einfügen" opens the size picker, which
    // puts the table in itself; below it the row, column, cell and width commands.
    if (auto* button = RibbonButton("TableButton")) {
        FTableMenu = new velRibbon::TVelRibbonPopupMenu(FRibbon);
        FTableMenu->setObjectName(QStringLiteral("TablePopupMenu"));
        FTableMenu->hide();
        FTableSizeMenu = new velRibbon::TVelRibbonPopupMenu(FRibbon);
        FTableSizeMenu->setObjectName(QStringLiteral("TableSizePopupMenu"));
        FTableSizeMenu->hide();
        FTableSizePicker = new ::velRichEditor::TVelHtmlTableSizePicker(FTableSizeMenu);
        FTableSizePicker->setObjectName(QStringLiteral("TableSizePicker"));
        FTableSizePicker->SetEditor(FBodyHtmlEditor);
        FTableSizePicker->SetSelectionTextFormat(LocalizedQText("compose.table.pickerCaption", "%d × %d Tabelle"));
        const QSize pickerSize = static_cast<QWidget*>(FTableSizePicker)->sizeHint();
        // The size menu holds the picker as its one entry, so the entry gets the picker's height.
        // The menu is 12 larger each way: a picker of 200 by 180 gives a menu of 212 by 192.
        FTableSizeMenu->SetItemHeight(static_cast<float>(pickerSize.height()));
        FTableSizeMenu->resize(pickerSize.width() + 12, pickerSize.height() + 12);
        // Runs after the picker has put the table in. The inner menu is closed before the one that
        // opened it, and then the keyboard goes back to the body.
        FTableSizePicker->SetOnTableInserted([this](QObject*) {
            FTableSizeMenu->CloseMenu(true);
            FTableMenu->CloseMenu(true);
            UpdateSelectionContextCommands();
            FocusBody();
        });
        // The items are ribbon buttons of the window: their captions follow the language, and
        // the menu's opening enables them.
        auto item = [this](velRibbon::TVelRibbonButton* AButton, const char* AName, const char* ACaption) {
            // Gives an entry its name, caption and small layout and enters it in two lists:
            // FRibbonButtons, with the German text as key for a change of language, and
            // FTableMenuItems, which TableMenuItem searches.
            AButton->setObjectName(QString::fromLatin1(AName));
            AButton->SetLayout(velRibbon::blSmall);
            AButton->SetCaption(QString::fromStdString(LocalizedDesignText(ACaption)));
            AButton->SetHint(QString::fromStdString(LocalizedDesignText(ACaption)));
            AButton->setEnabled(false);
            FRibbonButtons.emplace_back(AButton, ACaption);
            FTableMenuItems.push_back(AButton);
            return AButton;
        };
        // Must be the first entry made: UpdateTableCommands reaches it as the front of
        // FTableMenuItems.
        velRibbon::TVelRibbonButton* insert = item(new velRibbon::TVelRibbonMenuButton(FTableMenu), "InsertTableButton", "Tabelle einfügen");
        insert->SetDropDownControl(FTableSizeMenu);
        insert->SetDropDownWidth(static_cast<float>(pickerSize.width() + 12));
        using ::velRichEditor::TVelHtmlTableCommand;
        // One row here makes one menu entry. The command is used twice, to run it on a click and,
        // through FTableCommandItems, to ask whether it is possible when the menu opens.
        const std::tuple<const char*, const char*, TVelHtmlTableCommand> commands[] = {
            { "InsertTableRowBeforeButton", "Zeile darüber einfügen", TVelHtmlTableCommand::vhtcInsertRowBefore },
            { "InsertTableRowAfterButton", "Zeile darunter einfügen", TVelHtmlTableCommand::vhtcInsertRowAfter },
            { "DeleteTableRowButton", "Zeile löschen", TVelHtmlTableCommand::vhtcDeleteRow },
            { "InsertTableColumnBeforeButton", "Spalte links einfügen", TVelHtmlTableCommand::vhtcInsertColumnBefore },
            { "InsertTableColumnAfterButton", "Spalte rechts einfügen", TVelHtmlTableCommand::vhtcInsertColumnAfter },
            { "DeleteTableColumnButton", "Spalte löschen", TVelHtmlTableCommand::vhtcDeleteColumn },
            { "MergeTableCellsButton", "Zellen verbinden", TVelHtmlTableCommand::vhtcMergeCells },
            { "SplitTableCellButton", "Zelle teilen", TVelHtmlTableCommand::vhtcSplitCell },
        };
        for (const auto& [name, caption, command] : commands) {
            velRibbon::TVelRibbonButton* each = item(new velRibbon::TVelRibbonButton(FTableMenu), name, caption);
            // Copied by name: clang before 16 does not capture structured bindings.
            each->OnClick = [this, command = command](velRibbon::TVelRibbonButton*) {
                // Goes through BodyFormatCommand, so a command that changes nothing does not mark
                // the draft.
                BodyFormatCommand([this, command] { FBodyHtmlEditor->ExecuteTableCommand(command); });
                UpdateSelectionContextCommands();
            };
            FTableCommandItems.emplace_back(each, command);
        }
        const std::tuple<const char*, const char*, int> widths[] = {
            { "NarrowTableColumnButton", "Spaltenbreite: Schmal", 96 },
            { "NormalTableColumnButton", "Spaltenbreite: Standard", 180 },
            { "WideTableColumnButton", "Spaltenbreite: Breit", 280 },
        };
        for (const auto& [name, caption, width] : widths) {
            velRibbon::TVelRibbonButton* each = item(new velRibbon::TVelRibbonButton(FTableMenu), name, caption);
            each->OnClick = [this, width = width](velRibbon::TVelRibbonButton*) {
                BodyFormatCommand([this, width] { FBodyHtmlEditor->SetSelectedTableColumnWidth(width); });
                UpdateSelectionContextCommands();
            };
            // Kept apart from the table commands, because a single question to the editor decides
            // for all the widths together.
            FTableWidthItems.push_back(each);
        }
        FTableMenu->resize(260, FTableMenu->height());
        button->SetDropDownControl(FTableMenu);
        button->SetDropDownWidth(260);
        // The entries are brought up to date when the menu opens, so a change of selection need
        // not ask the editor about each of them.
        button->OnDropDownOpening = [this](velRibbon::TVelRibbonButton*) { UpdateTableCommands(); };
    }
    // The picture page follows whether a picture is selected.
    FBodyHtmlEditor->SetOnSelectionChanged([this](QObject*) {
        UpdateSelectionContextCommands();
        ScheduleEditorUiRefresh();
    });
    // Sets the first state, as no selection change has been reported yet.
    UpdateSelectionContextCommands();
}

// Enables the entries of the table menu by what the editor can do at the current selection.
// Without a picker the menu was never built, and the lists used below would be empty.
void TVelComposeForm::UpdateTableCommands()
{
    if (FTableSizePicker == nullptr)
        return;
    const bool html = !FPlainTextMode;
    // A table of one cell stands for the question whether a table can go in here at all. In plain
    // text mode the editor is not asked.
    FTableSizePicker->setEnabled(html && FBodyHtmlEditor->CanInsertTable(1, 1));
    FTableSizePicker->RefreshCommandState();
    FTableMenuItems.front()->setEnabled(FTableSizePicker->isEnabled());
    for (const auto& [item, command] : FTableCommandItems)
        item->setEnabled(html && FBodyHtmlEditor->CanExecuteTableCommand(command));
    const bool widths = html && FBodyHtmlEditor->CanSetSelectedTableColumnWidth();
    for (velRibbon::TVelRibbonButton* item : FTableWidthItems)
        item->setEnabled(widths);
}

// Finds an entry of the table menu by its object name, for example "DeleteTableRowButton"; the
// match is exact, and an unknown name gives nullptr.
velRibbon::TVelRibbonButton* TVelComposeForm::TableMenuItem(const char* AName) const
{
    for (velRibbon::TVelRibbonButton* item : FTableMenuItems)
        if (item->objectName() == QLatin1String(AName))
            return item;
    return nullptr;
}

// Runs a command on the HTML body and finds out by comparing the HTML before and after whether it
// did anything. Only a real difference marks the draft. The focus returns to the body in both
// cases; in plain text mode the command is not run.
void TVelComposeForm::BodyFormatCommand(const std::function<void()>& ACommand)
{
    if (FPlainTextMode || FBodyHtmlEditor == nullptr)
        return;
    const QString before = FBodyHtmlEditor->EditedHtml();
    ACommand();
    if (FBodyHtmlEditor->EditedHtml() != before)
        MarkDraftDirty();
    FocusBody();
}

// FExecDialog, when set, takes the place of the modal exec(). The dialog commands here go through
// this method so that the replacement reaches them all.
int TVelComposeForm::ExecDialog(QDialog& ADialog) { return FExecDialog ? FExecDialog(ADialog) : ADialog.exec(); }

// Looks up the text still being typed in a field and shows the matches below it. No text, no match
// or a failed lookup hides the list.
void TVelComposeForm::UpdateRecipientSuggestions(TMailRecipientEdit* AEdit)
{
    // The first flag is set while AcceptRecipientSuggestion writes its choice; without it that
    // change of text would start a new lookup.
    if (FUpdatingRecipientSuggestion || FLoading || !FSession.IsBound() || FRecipientSuggestionPopup == nullptr)
        return;
    if (AEdit != FToEdit && AEdit != FCcEdit && AEdit != FBccEdit)
        return;
    const std::string prefix = Core::TrimCopy(AEdit->PendingText());
    if (prefix.empty()) {
        HideRecipientSuggestions();
        return;
    }
    std::vector<Application::TRecipientSuggestion> suggestions;
    try {
        // Asks for at most eight matches. FRecipientSuggestionExtra may then alter the list, so
        // the code below goes by its real size and not by that limit.
        suggestions = FSession.Context()->FComposeService->FindRecipientSuggestions(prefix, kComposeSuggestionCount);
        if (FRecipientSuggestionExtra)
            FRecipientSuggestionExtra(prefix, suggestions);
    } catch (const std::exception&) {
        // A failed lookup is no suggestion.
        suggestions.clear();
    }
    if (suggestions.empty()) {
        HideRecipientSuggestions();
        return;
    }
    // Set again here because an earlier lookup without a match went through
    // HideRecipientSuggestions, which clears it although the field kept the focus.
    FActiveRecipientEdit = AEdit;
    // The rows are built in the order of this vector, and AcceptRecipientSuggestion uses the row
    // number as its index. Sorting or filtering only one of the two would pick the wrong
    // recipient.
    FRecipientSuggestions = std::move(suggestions);
    FRecipientSuggestionList->setUpdatesEnabled(false);
    FRecipientSuggestionList->clear();
    for (const Application::TRecipientSuggestion& each : FRecipientSuggestions) {
        auto* item = new QListWidgetItem(QString::fromStdString(FormatRecipientAddress(each.DisplayName, each.Address)));
        item->setSizeHint(QSize(0, 30));
        FRecipientSuggestionList->addItem(item);
    }
    // The first match is chosen in advance, so Enter or Tab takes it without an arrow key.
    FRecipientSuggestionList->setCurrentRow(0);
    FRecipientSuggestionList->setUpdatesEnabled(true);
    // Placed before it is shown, so it does not appear at its last position first; raised
    // afterwards, so it lies above the window's other controls.
    PositionRecipientSuggestions(AEdit);
    FRecipientSuggestionPopup->show();
    FRecipientSuggestionPopup->raise();
}

void TVelComposeForm::PositionRecipientSuggestions(TMailRecipientEdit* AEdit)
{
    // The popup is a child of the window, so the field's corner is converted to window
    // coordinates. FRecipientSuggestions must be filled already, as its size goes into the bounds.
    const QRect field(AEdit->mapTo(this, QPoint(0, 0)), AEdit->size());
    FRecipientSuggestionPopup->setGeometry(
        RecipientSuggestionBounds(field, width(), height(), static_cast<int>(FRecipientSuggestions.size())));
}

// Ends the suggestion state as a whole. With no active field and an empty vector, a late call of
// AcceptRecipientSuggestion returns without doing anything.
void TVelComposeForm::HideRecipientSuggestions()
{
    FActiveRecipientEdit = nullptr;
    FRecipientSuggestions.clear();
    if (FRecipientSuggestionPopup != nullptr)
        FRecipientSuggestionPopup->hide();
}

// Returns true when the list has used up the key. It answers only while the popup is visible and
// belongs to this field; on false eventFilter tries its other branches.
bool TVelComposeForm::HandleRecipientSuggestionKey(TMailRecipientEdit* AEdit, QKeyEvent* AKey)
{
    if (FRecipientSuggestionPopup == nullptr || !FRecipientSuggestionPopup->isVisible() || AEdit != FActiveRecipientEdit)
        return false;
    // The keypad flag is dropped, so the Enter of the number pad works like the main one.
    const Qt::KeyboardModifiers modifiers = AKey->modifiers() & ~Qt::KeypadModifier;
    const bool command = modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    const int count = FRecipientSuggestionList->count();
    switch (AKey->key()) {
    case Qt::Key_Down:
        if (count == 0)
            return false;
        // Stops at the ends and does not wrap: with three rows and row 2 current, min(3, 2) stays
        // at 2. Key_Up likewise stays at 0.
        FRecipientSuggestionList->setCurrentRow(std::min(FRecipientSuggestionList->currentRow() + 1, count - 1));
        return true;
    case Qt::Key_Up:
        if (count == 0)
            return false;
        FRecipientSuggestionList->setCurrentRow(std::max(FRecipientSuggestionList->currentRow() - 1, 0));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with a command key is left alone, so Ctrl+Enter still reaches FormKeyDown and
        // sends the message.
        if (command)
            return false;
        AcceptRecipientSuggestion();
        return true;
    case Qt::Key_Escape:
        if (modifiers != Qt::NoModifier)
            return false;
        HideRecipientSuggestions();
        return true;
    case Qt::Key_Tab:
        // Tab takes the choice but reports the key as unused, so the same press goes on to
        // HandleHeaderTab and moves to the next field.
        if (!command)
            AcceptRecipientSuggestion();
        return false;
    default:
        return false;
    }
}

void TVelComposeForm::AcceptRecipientSuggestion()
{
    TMailRecipientEdit* edit = FActiveRecipientEdit;
    const int row = FRecipientSuggestionList->currentRow();
    // Covers a list already hidden, a list without a current row and a row outside the vector.
    if (edit == nullptr || row < 0 || static_cast<size_t>(row) >= FRecipientSuggestions.size())
        return;
    // A copy and not a reference, because HideRecipientSuggestions empties the vector.
    const Application::TRecipientSuggestion suggestion = FRecipientSuggestions[static_cast<size_t>(row)];
    // Holds off UpdateRecipientSuggestions while the text is replaced. The handler below resets
    // the flag before passing an exception on; left set, it would switch off the suggestions for
    // the rest of the window's life.
    FUpdatingRecipientSuggestion = true;
    try {
        edit->SetPendingText(FormatRecipientAddress(suggestion.DisplayName, suggestion.Address));
        edit->CommitPending();
        edit->Editor()->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        FUpdatingRecipientSuggestion = false;
        throw;
    }
    FUpdatingRecipientSuggestion = false;
    HideRecipientSuggestions();
    MarkDraftDirty();
}

// Prefers the shared dialog. Otherwise the window makes its own on first use and keeps it; as its
// parent, the window also deletes it.
TVelAddressBookDialog* TVelComposeForm::AddressBookDialog()
{
    if (auto* shared = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog"))
        return shared;
    if (FOwnAddressBook == nullptr)
        FOwnAddressBook = new TVelAddressBookDialog(this);
    return FOwnAddressBook;
}

void TVelComposeForm::AddressBookButtonClick()
{
    if (!FSession.IsBound())
        return;
    Infrastructure::TVelmoraContext* context = FSession.Context();
    TVelAddressBookDialog* dialog = AddressBookDialog();
    // Bound only when it is not yet, since a shared or kept dialog may be bound from an earlier
    // use.
    if (!dialog->Presenter().IsBound())
        dialog->Bind(context->FContactRepository, AddressBookDirectoryOf(context->FDirectoryService.get()));
    // The dialog starts with what the three fields hold. Its result can therefore replace their
    // whole text on acceptance; a cancelled dialog leaves them untouched.
    dialog->BeginSelect(FToEdit->Text(), FCcEdit->Text(), FBccEdit->Text());
    if (ExecDialog(*dialog) != QDialog::Accepted)
        return;
    FToEdit->SetText(dialog->ToAddresses());
    FCcEdit->SetText(dialog->CcAddresses());
    FBccEdit->SetText(dialog->BccAddresses());
    // The Bcc field follows the result: shown when it received addresses, so that they can be
    // seen, and hidden when it is empty.
    SetBccVisible(!dialog->BccAddresses().empty());
    HideRecipientSuggestions();
    SetStatus(ComposeRecipientText("compose.addressBook.taken", "Empfänger aus dem Adressbuch übernommen"));
}

void TVelComposeForm::CheckNamesButtonClick()
{
    if (!FSession.IsBound())
        return;
    int unresolved = 0;
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit }) {
        int count = 0;
        // The count comes back through the last argument and is added up over the fields: 1 in To,
        // 0 in Cc and 2 in Bcc report 3 names.
        const std::string resolved = ResolveRecipientNames(*FSession.Context()->FContactRepository, edit->Text(), count);
        // Written back even when some names of the field stay unresolved, so those that were found
        // are kept.
        edit->SetText(resolved);
        unresolved += count;
    }
    HideRecipientSuggestions();
    if (unresolved != 0) {
        SetStatus(QString::fromStdString(
            LocalizedFormat("compose.names.unresolved", "%d Name(n) konnten nicht aufgelöst werden.", { unresolved })));
        // The mail tips are fetched only once all the names are resolved.
        return;
    }
    SetStatus(ComposeRecipientText("compose.names.resolved", "Alle Namen wurden erfolgreich überprüft."));
    RefreshMailTips();
}

void TVelComposeForm::RefreshMailTips()
{
    // Hidden before anything is checked, so no early return leaves the tips of former recipients
    // on view.
    FMailTipsPanel->setVisible(false);
    if (!FSession.IsBound() || !Core::IsEntityId(FSession.Message().AccountId))
        return;
    const std::string recipients = MailTipsRecipients(FToEdit->Text(), FCcEdit->Text(), FBccEdit->Text());
    if (recipients.empty())
        return;
    std::vector<Domain::TMailTip> tips;
    try {
        // The tips are asked for on behalf of the sending account, hence the check of its id
        // above. A failure only gives a status text and leaves the panel hidden.
        tips = FSession.Context()->FOutlookFeatureService->GetMailTips(FSession.Message().AccountId, recipients);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(
            LocalizedFormat("compose.mailTips.failed", "MailTips konnten nicht geladen werden: %s", { std::string(AError.what()) })));
        return;
    }
    const std::string text = UI::MailTipsText(tips);
    FMailTipsText->setText(QString::fromStdString(text));
    FMailTipsPanel->setVisible(!text.empty());
}

// Matches the ribbon to the selection and the body's mode. It runs at each selection change as
// well as after the commands, so it must stay cheap.
void TVelComposeForm::UpdateSelectionContextCommands()
{
    if (FBodyHtmlEditor == nullptr || FRibbon == nullptr)
        return;
    ::velRichEditor::TVelHtmlImageProperties image;
    HtmlViewer::TRectF bounds;
    // In plain text mode the editor is not asked and no picture counts as selected. Only the
    // answer matters here; image and bounds are just there for the call.
    const bool hasImage = !FPlainTextMode && FBodyHtmlEditor->TryGetSelectedImage(image, bounds);
    if (auto* page = findChild<velRibbon::TVelRibbonPage*>(QStringLiteral("ImageToolsPage"))) {
        // The pages are refreshed only when the tab really appears or disappears, not at each move
        // of the caret.
        if (page->TabVisible() != hasImage) {
            page->SetTabVisible(hasImage);
            FRibbon->RefreshPages();
        }
    }
    if (auto* button = RibbonButton("ImagePropertiesButton"))
        button->setEnabled(hasImage);
    if (auto* button = RibbonButton("TableButton"))
        button->setEnabled(!FPlainTextMode);
    // An open table menu must not stay usable in plain text mode. The size menu is made together
    // with the table menu, so the one test covers both.
    if (FPlainTextMode && FTableMenu != nullptr) {
        FTableSizeMenu->CloseMenu(true);
        FTableMenu->CloseMenu(true);
    }
}

void TVelComposeForm::ImagePropertiesButtonClick()
{
    if (FPlainTextMode)
        return;
    auto* dialog = SharedDialogAs<TVelImagePropertiesDialog>("TVelImagePropertiesDialog");
    ::velRichEditor::TVelHtmlImageProperties image;
    HtmlViewer::TRectF bounds;
    // Without a shared dialog or a selected picture there is nothing to edit, and the method ends
    // without a message.
    if (dialog == nullptr || !FBodyHtmlEditor->TryGetSelectedImage(image, bounds))
        return;
    dialog->BeginEdit(image.Source, image.AltText, image.WidthPx, image.HeightPx, image.WidthExplicit, image.HeightExplicit, image.Layout);
    if (ExecDialog(*dialog) == QDialog::Accepted) {
        // The texts and sizes and the layout are two separate calls, and both act on the picture
        // still selected in the body.
        FBodyHtmlEditor->SetSelectedImageProperties(dialog->AltText(), dialog->WidthPx(), dialog->HeightPx(), dialog->UseExplicitSize());
        FBodyHtmlEditor->SetSelectedImageObjectLayout(dialog->ObjectLayout());
        MarkDraftDirty();
    }
    // Also runs after a cancelled dialog, as does the return of the focus to the body.
    UpdateSelectionContextCommands();
    FocusBody();
}

void TVelComposeForm::LinkButtonClick()
{
    if (FPlainTextMode) {
        // The markup editor takes the address alone; the prompt must not lose its selection.
        const int start = FBodyEditor->SelStart();
        const int length = FBodyEditor->SelLength();
        std::string value = "https://";
        const std::string title = LocalizedDesignText("Link einfügen");
        const std::string prompt = LocalizedText("signature.link.address", "Adresse:");
        if (!(FPromptText ? FPromptText(title, prompt, value) : PromptText(title, prompt, value, true)))
            return;
        const std::string address = Core::TrimCopy(value);
        if (address.empty())
            return;
        // The selection noted before the prompt is put back, so the link goes on the text the user
        // had chosen. The preview is then refreshed, as the change was made in the markup editor.
        FBodyEditor->SetSelection(start, length);
        FBodyEditor->ApplyLink(QString::fromStdString(address));
        FBodyPreview->RefreshPreview(false);
        MarkDraftDirty();
        FocusBody();
        return;
    }
    auto* dialog = SharedDialogAs<TVelLinkPropertiesDialog>("TVelLinkPropertiesDialog");
    if (dialog == nullptr || !FBodyHtmlEditor->CanSetLink())
        return;
    ::velRichEditor::TVelHtmlLinkProperties link;
    const bool existing = FBodyHtmlEditor->QuerySelectionLink(link);
    // A new link starts with the scheme filled in and no title. For an existing one the dialog
    // shows what QuerySelectionLink found.
    if (!existing) {
        link.Href = QStringLiteral("https://");
        link.Title.clear();
        link.TitleExplicit = false;
    }
    dialog->BeginEdit(link.Href, link.Title, link.TitleExplicit, existing);
    if (ExecDialog(*dialog) == QDialog::Accepted) {
        // Removing the link also closes the dialog as accepted, so this must be asked before the
        // address is used.
        if (dialog->RemoveRequested())
            FBodyHtmlEditor->RemoveSelectionLink();
        else
            FBodyHtmlEditor->SetSelectionLink(dialog->Href(), dialog->Title(), dialog->UseTitle());
        MarkDraftDirty();
    }
    FocusBody();
}

void TVelComposeForm::SignatureButtonClick()
{
    auto* dialog = SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog");
    if (!FSession.IsBound() || dialog == nullptr)
        return;
    // Bound on first use only; the account, insert mode and PrepareShow are set anew each time,
    // because the shared dialog may come from another use.
    if (!dialog->IsBound())
        dialog->Bind(FSession.Context());
    dialog->SelectAccount(FSession.Message().AccountId);
    dialog->SetInsertMode(true);
    dialog->PrepareShow();
    const int result = ExecDialog(*dialog);
    const Domain::TMailSignature signature = dialog->SelectedSignature();
    // An accepted dialog without a chosen signature counts as cancelled: its signature has no
    // valid id.
    if (result != QDialog::Accepted || !Core::IsEntityId(signature.Id))
        return;
    std::string block;
    // The block is built before the body is touched, so a picture that cannot be prepared leaves
    // the text as it was.
    try {
        block = FSession.BuildSignatureBlockHtml(signature.BodyHtml, signature.Name);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(
            LocalizedFormat("compose.signature.failed", "Signaturbild konnte nicht vorbereitet werden: %s", { std::string(AError.what()) })));
        return;
    }
    if (FPlainTextMode) {
        // The plain body takes the signature's text after what it holds.
        const std::string text = Core::TrimCopy(signature.BodyText);
        if (!text.empty()) {
            const QString current = FBodyEditor->Text();
            // An empty line separates the signature from the text: "Hallo" becomes "Hallo", two
            // line breaks, then the signature. An empty body takes the signature alone.
            FBodyEditor->AssignText(current + (current.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + QString::fromStdString(text));
            MarkDraftDirty();
        }
        FocusBody();
        return;
    }
    // The signature goes in at the caret; without one, at the start of the body.
    FocusBody();
    if (!Core::TrimCopy(block).empty()) {
        // The pictures are registered before the paste, because the block may refer to them.
        RegisterInlineAttachmentImages();
        // The two breaks leave room to go on writing after the signature. A signature without an
        // HTML block falls back to its plain text, with two line ends for the same purpose.
        FBodyHtmlEditor->PasteHtmlFragment(QString::fromStdString(block + "<br><br>"));
    } else if (!signature.BodyText.empty()) {
        FBodyHtmlEditor->ReplaceSelectionText(QString::fromStdString(signature.BodyText + "\n\n"));
    }
    // Preparing the signature may have added pictures to the message, so the list is read again.
    RefreshAttachmentList();
    MarkDraftDirty();
    FocusBody();
}

}
