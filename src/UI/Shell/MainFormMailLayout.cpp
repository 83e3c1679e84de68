// The main window's side of the mail frame's arrangement: the stored pane extents and
// view state handed to the frame at the first show, the reading pane, folder pane and
// preview line, view mode, arrangement, advanced settings and reset commands, and their
// ticks.

#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "velRibbon/Button/RibbonButton.h"

#include <cmath>
#include <functional>
#include <vector>

namespace Velmora::UI {

namespace {

// One row ties a ribbon handler to its button and to a sort field. The same row serves both
// directions: BindMailLayoutCommands uses Handler and Field to turn a click into a frame call, and
// SyncArrangementCommands uses Button and Field to turn the frame's state back into a tick.
struct TSortCommand {
    const char* Handler;
    const char* Button;
    TVelmoraSortField Field;
};

// The table is built on the first call and then lives until the program ends, so the returned
// reference stays valid. A new sort order needs one row here to get both its click and its tick.
const std::vector<TSortCommand>& SortCommands()
{
    static const std::vector<TSortCommand> commands = {
        { "SortDateButtonClick", "SortDateButton", msfReceived },
        { "SortSenderButtonClick", "SortSenderButton", msfSender },
        { "SortRecipientButtonClick", "SortRecipientButton", msfRecipient },
        { "SortCategoryButtonClick", "SortCategoryButton", msfCategory },
        { "SortSubjectButtonClick", "SortSubjectButton", msfSubject },
        { "SortSizeButtonClick", "SortSizeButton", msfSize },
        { "SortMessageTypeButtonClick", "SortMessageTypeButton", msfMessageType },
        { "SortAttachmentsButtonClick", "SortAttachmentsButton", msfAttachments },
        { "SortAccountButtonClick", "SortAccountButton", msfAccount },
        { "SortPriorityButtonClick", "SortPriorityButton", msfPriority },
    };
    return commands;
}

// Same pattern as the sort rows, but columns are independent switches: a click toggles one column,
// and several buttons can be ticked at once, whereas the sort rows name distinct fields and the
// frame has one current field.
struct TColumnCommand {
    const char* Handler;
    const char* Button;
    TVelmoraMessageColumn Column;
};

const std::vector<TColumnCommand>& ColumnCommands()
{
    static const std::vector<TColumnCommand> commands = {
        { "ColumnSenderButtonClick", "ColumnSenderButton", mmcSender },
        { "ColumnReceivedButtonClick", "ColumnReceivedButton", mmcReceived },
        { "ColumnSizeButtonClick", "ColumnSizeButton", mmcSize },
        { "ColumnCategoriesButtonClick", "ColumnCategoriesButton", mmcCategories },
        { "ColumnFlagButtonClick", "ColumnFlagButton", mmcFlag },
    };
    return commands;
}

}

// Does nothing without a mail frame, so the stored extents take effect only if the frame already
// exists when this is called.
void TVelmoraMainForm::RestoreMailLayout(const TVelmoraViewPreferences& APreferences)
{
    if (!FMailFrame)
        return;
    // The stored flag goes along with the expanded keys because an empty key list alone would not
    // tell whether a tree state was ever saved.
    FMailFrame->RestoreLayoutState(APreferences.FFolderPaneWidth, APreferences.FRightMessagePaneWidth,
        APreferences.FBottomMessagePaneHeight, APreferences.FFolderTreeStateStored, APreferences.FFolderTreeExpandedKeys);
}

// Takes its values from two places. Sorting, grouping, conversations, spacing, columns and read
// behaviour come from APreferences; view mode, folder pane mode, reading pane position and preview
// lines come from the form's own fields. Those fields must therefore be filled from the
// preferences before this is called, or the frame gets their old values.
void TVelmoraMainForm::ApplyMailViewState(const TVelmoraViewPreferences& APreferences)
{
    if (!FMailFrame)
        return;
    FMailFrame->SetMessageView(FMessageViewMode);
    FMailFrame->SetSortField(APreferences.FSortField);
    FMailFrame->SetSortDescending(APreferences.FSortDescending);
    FMailFrame->SetGroupMessages(APreferences.FGroupMessages);
    FMailFrame->SetShowConversations(APreferences.FConversationsShown);
    FMailFrame->SetTightSpacing(APreferences.FTightSpacing);
    FMailFrame->SetMessageColumns(APreferences.FColumns);
    FMailFrame->SetFolderPaneMode(FFolderPaneMode);
    // ARemember is false because putting a stored position back is not a new choice and must not
    // overwrite the position kept for the current view mode.
    ApplyReadingPanePosition(FReadingPanePosition, false);
    SyncViewModeCommands();
    // Reads the sort field, switches and columns back from the frame, so it has to come after the
    // setters above; earlier it would tick the buttons for the previous arrangement.
    SyncArrangementCommands();
    FMailFrame->SetMessagePreviewLines(FMessagePreviewLines);
    FMailFrame->ConfigureReadBehavior(
        APreferences.FMarkReadInReadingPane, APreferences.FMarkReadDelayMs, APreferences.FMarkReadOnSelectionChange);
}

// Makes APosition the current reading pane position and, with ARemember, also the one to return to
// in the current view mode. Example: choosing mrpBottom while in mvmSingle fills
// FSingleReadingPanePosition; after a switch to another mode and back to single, the pane is at
// the bottom again. The mode is taken from FMessageViewMode, so a caller changing both must set
// the mode first.
void TVelmoraMainForm::ApplyReadingPanePosition(TVelmoraReadingPanePosition APosition, bool ARemember)
{
    FReadingPanePosition = APosition;
    if (ARemember) {
        if (FMessageViewMode == mvmSingle)
            FSingleReadingPanePosition = APosition;
        else if (FMessageViewMode == mvmPreview)
            FPreviewReadingPanePosition = APosition;
        else
            FCompactReadingPanePosition = APosition;
    }
    // Only the frame call depends on the frame; the position and its per-mode copy are kept
    // without one.
    if (FMailFrame)
        FMailFrame->SetReadingPanePosition(APosition);
    SyncPaneCommands();
}

// Sets the ticks from the form's fields and not from the frame, so callers must update
// FReadingPanePosition, FFolderPaneMode and FMessagePreviewLines before calling. It may also
// capture the layout at the end, which makes it more than a display refresh.
void TVelmoraMainForm::SyncPaneCommands()
{
    if (!FMainRibbon)
        return;
    auto check = [this](const char* AName, bool AChecked) {
        // A name the ribbon does not know is skipped, so a ribbon without one of these buttons
        // still gets the other ticks.
        if (velRibbon::TVelRibbonButton* button = FMainRibbon->Button(AName))
            button->SetChecked(AChecked);
    };
    check("ReadingRightMenuButton", FReadingPanePosition == mrpRight);
    check("ReadingBottomMenuButton", FReadingPanePosition == mrpBottom);
    check("ReadingOffMenuButton", FReadingPanePosition == mrpOff);
    // The parent button is ticked for every position but off. With mrpBottom, for example,
    // ReadingBottomMenuButton and ReadingPaneButton are ticked, and the right and off entries are
    // cleared.
    check("ReadingPaneButton", FReadingPanePosition != mrpOff);
    check("FolderNormalMenuButton", FFolderPaneMode == mfpmNormal);
    check("FolderMinimizedMenuButton", FFolderPaneMode == mfpmMinimized);
    check("FolderOffMenuButton", FFolderPaneMode == mfpmOff);
    check("FolderPaneButton", FFolderPaneMode != mfpmOff);
    // The four entries cover 0 to 3 lines; any other count leaves all of them unticked.
    check("PreviewOffMenuButton", FMessagePreviewLines == 0);
    check("PreviewOneLineMenuButton", FMessagePreviewLines == 1);
    check("PreviewTwoLinesMenuButton", FMessagePreviewLines == 2);
    check("PreviewThreeLinesMenuButton", FMessagePreviewLines == 3);
    // No capture while preferences are being loaded, since the fields and the frame are then still
    // being filled one by one and a half-applied layout would be taken. Outside the mail module
    // the ticks are updated but the mail layout is not captured.
    if (!FLoadingViewPreferences && FActiveModule == vmmMail)
        CaptureMailLayoutState();
}

// Sets ticks only. Unlike the pane and arrangement counterparts it captures nothing, so a command
// that changes the mode has to call CaptureWorkspaceState itself.
void TVelmoraMainForm::SyncViewModeCommands()
{
    if (!FMainRibbon)
        return;
    const std::pair<const char*, TVelmoraMessageViewMode> buttons[]
        = { { "CompactViewButton", mvmCompact }, { "SingleViewButton", mvmSingle }, { "PreviewViewButton", mvmPreview } };
    for (const auto& [name, mode] : buttons)
        if (velRibbon::TVelRibbonButton* button = FMainRibbon->Button(name))
            button->SetChecked(FMessageViewMode == mode);
}

// The frame holds the arrangement, so a change must have reached it before this runs. Without a
// frame there is nothing to read and the ticks stay as they were.
void TVelmoraMainForm::SyncArrangementCommands()
{
    if (!FMainRibbon || !FMailFrame)
        return;
    auto check = [this](const char* AName, bool AChecked) {
        if (velRibbon::TVelRibbonButton* button = FMainRibbon->Button(AName))
            button->SetChecked(AChecked);
    };
    const TVelmoraSortField field = FMailFrame->CurrentSortField();
    for (const TSortCommand& command : SortCommands())
        check(command.Button, field == command.Field);
    check("ShowConversationsButton", FMailFrame->ConversationsAreShown());
    check("GroupMessagesButton", FMailFrame->MessagesAreGrouped());
    check("TightSpacingButton", FMailFrame->UsesTightSpacing());
    const TVelmoraMessageColumns columns = FMailFrame->MessageColumns();
    // The visible columns are a bit mask, tested one bit per button. If the mask holds the bits of
    // mmcSender and mmcSize, those two buttons are ticked and the other three cleared.
    for (const TColumnCommand& command : ColumnCommands())
        check(command.Button, (columns & ColumnBit(command.Column)) != 0);
    if (!FLoadingViewPreferences && FActiveModule == vmmMail)
        CaptureMailLayoutState();
}

// Fills the dialog with the state in force, runs it modally and, if accepted, applies the choices
// to the frame, the form's fields and the preferences before the ticks are refreshed and the
// workspace is captured.
void TVelmoraMainForm::ViewSettingsButtonClick()
{
    auto* dialog = SharedDialogAs<TVelViewSettingsDialog>("TVelViewSettingsDialog");
    if (dialog == nullptr || !FMailFrame || !FViewPreferences || FShuttingDown)
        return;
    TVelmoraViewPreferences& preferences = *FViewPreferences;
    dialog->Configure(FMailFrame->CurrentSortField(), FMailFrame->SortIsDescending(), FMailFrame->MessagesAreGrouped(),
        FMailFrame->ConversationsAreShown(), FMailFrame->UsesTightSpacing(), FMessagePreviewLines, FMailFrame->MessageColumns(),
        FMessageViewMode, FReadingPanePosition, FFolderPaneMode, preferences.FMarkReadInReadingPane, preferences.FMarkReadDelayMs,
        preferences.FMarkReadOnSelectionChange);
    // exec runs its own event loop, in which the frame can go away, so the frame is checked again.
    // A cancelled dialog returns here before anything has been changed.
    if (dialog->exec() != QDialog::Accepted || !FMailFrame)
        return;
    FMessagePreviewLines = dialog->SelectedPreviewLines();
    FMailFrame->SetSortField(dialog->SelectedSortField());
    FMailFrame->SetSortDescending(dialog->SortDescending());
    FMailFrame->SetGroupMessages(dialog->MessagesGrouped());
    FMailFrame->SetShowConversations(dialog->ConversationsShown());
    FMailFrame->SetTightSpacing(dialog->TightSpacing());
    FMailFrame->SetMessagePreviewLines(FMessagePreviewLines);
    FMailFrame->SetMessageColumns(dialog->SelectedColumns());
    // The mode must be set before the reading pane position is applied below, because that call
    // remembers the position under FMessageViewMode. Going from compact to single with the pane on
    // the right stores right for single; in the other order it would replace compact's position.
    FMessageViewMode = dialog->SelectedViewMode();
    FMailFrame->SetMessageView(FMessageViewMode);
    FFolderPaneMode = dialog->SelectedFolderPaneMode();
    FMailFrame->SetFolderPaneMode(FFolderPaneMode);
    ApplyReadingPanePosition(dialog->SelectedReadingPanePosition(), true);
    // The read options have to be kept in the preferences as well as given to the frame, because
    // the dialog is filled from the preferences the next time it opens.
    preferences.FMarkReadInReadingPane = dialog->MarkReadInReadingPane();
    preferences.FMarkReadDelayMs = dialog->MarkReadDelayMs();
    preferences.FMarkReadOnSelectionChange = dialog->MarkReadOnSelectionChange();
    FMailFrame->ConfigureReadBehavior(
        preferences.FMarkReadInReadingPane, preferences.FMarkReadDelayMs, preferences.FMarkReadOnSelectionChange);
    SyncViewModeCommands();
    SyncPaneCommands();
    SyncArrangementCommands();
    CaptureWorkspaceState();
    SetStatusText(ShellText("view.settings.applied", "Die erweiterten Ansichtseinstellungen wurden angewendet."));
}

// Binds nothing unless both ribbon and frame exist, so it has to run after they are created. The
// handlers run later and hold this: the form must outlive them, and they check the frame again at
// each click.
void TVelmoraMainForm::BindMailLayoutCommands()
{
    if (!FMainRibbon || !FMailFrame)
        return;
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    struct TReadingCommand {
        const char* Handler;
        TVelmoraReadingPanePosition Position;
        const char* Key;
        const char* Text;
    };
    // Must stay static: the handlers keep references to these rows and use them long after this
    // function has returned. A plain local array would leave them dangling.
    static const TReadingCommand readingCommands[] = {
        { "ReadingRightMenuButtonClick", mrpRight, "view.readingPane.right", "Lesebereich rechts." },
        { "ReadingBottomMenuButtonClick", mrpBottom, "view.readingPane.bottom", "Lesebereich unten." },
        { "ReadingOffMenuButtonClick", mrpOff, "view.readingPane.off", "Lesebereich ausgeblendet." },
    };
    for (const TReadingCommand& command : readingCommands)
        commands.Bind(command.Handler, [this, &command] {
            ApplyReadingPanePosition(command.Position, true);
            CaptureWorkspaceState();
            SetStatusText(ShellText(command.Key, command.Text));
        });
    struct TFolderCommand {
        const char* Handler;
        const char* Key;
        const char* Text;
    };
    // Static for the same reason as the reading pane rows. The rows carry no mode, since the three
    // commands differ only in their status text.
    static const TFolderCommand folderCommands[] = {
        { "FolderNormalMenuButtonClick", "view.folderPane.normal", "Ordnerbereich normal." },
        { "FolderMinimizedMenuButtonClick", "view.folderPane.stays", "Der Ordnerbereich bleibt sichtbar und ist frei positionierbar." },
        { "FolderOffMenuButtonClick", "view.folderPane.stays", "Der Ordnerbereich bleibt sichtbar und ist frei positionierbar." },
    };
    for (const TFolderCommand& command : folderCommands)
        commands.Bind(command.Handler, [this, &command] {
            // The folder pane is always shown in its normal form.
            FFolderPaneMode = mfpmNormal;
            if (FMailFrame)
                FMailFrame->SetFolderPaneMode(mfpmNormal);
            // The ticks follow FFolderPaneMode, so a click on the minimized or off entry ends with
            // the normal entry ticked.
            SyncPaneCommands();
            CaptureWorkspaceState();
            SetStatusText(ShellText(command.Key, command.Text));
        });
    struct TViewCommand {
        const char* Handler;
        TVelmoraMessageViewMode Mode;
        const char* Key;
        const char* Text;
    };
    static const TViewCommand viewCommands[] = {
        { "CompactViewButtonClick", mvmCompact, "view.mode.compact", "Ansicht „Kompakt“ wurde angewendet." },
        { "SingleViewButtonClick", mvmSingle, "view.mode.single", "Ansicht „Einzeln“ wurde angewendet." },
        { "PreviewViewButtonClick", mvmPreview, "view.mode.preview", "Ansicht „Vorschau“ wurde angewendet." },
    };
    for (const TViewCommand& command : viewCommands)
        commands.Bind(command.Handler, [this, &command] {
            // The position of the mode being left needs no saving here: the reading pane commands
            // and the settings dialog store it when it is chosen. Hence the call below only
            // recalls a position and passes false for ARemember.
            FMessageViewMode = command.Mode;
            if (FMailFrame)
                FMailFrame->SetMessageView(command.Mode);
            // The reading pane goes where it was last put in this mode.
            ApplyReadingPanePosition(command.Mode == mvmSingle ? FSingleReadingPanePosition
                    : command.Mode == mvmPreview                ? FPreviewReadingPanePosition
                                                                : FCompactReadingPanePosition,
                false);
            SyncViewModeCommands();
            CaptureWorkspaceState();
            SetStatusText(ShellText(command.Key, command.Text));
        });
    // The arrangement: applied to the frame, then the ticks and the stored workspace.
    auto arrangement = [this](std::function<void(TVelmoraFrame&)> AChange) {
        // AChange is copied into the returned handler because the parameter and this local helper
        // are both gone by the time of a click.
        return [this, AChange] {
            if (!FMailFrame)
                return;
            // The change comes first, as the ticks are read back from the frame afterwards.
            AChange(*FMailFrame);
            SyncArrangementCommands();
            CaptureWorkspaceState();
        };
    };
    // Each handler holds its own copy of the field. A sort click passes only the field; the
    // direction has its own command below.
    for (const TSortCommand& command : SortCommands())
        commands.Bind(command.Handler, arrangement([field = command.Field](TVelmoraFrame& AFrame) { AFrame.SetSortField(field); }));
    for (const TColumnCommand& command : ColumnCommands())
        commands.Bind(
            command.Handler, arrangement([column = command.Column](TVelmoraFrame& AFrame) { AFrame.ToggleMessageColumn(column); }));
    // The current direction is read at the click, not at binding, so this also reverses correctly
    // after the settings dialog has changed it. The two switches below work the same way.
    commands.Bind("ReverseSortButtonClick", arrangement([](TVelmoraFrame& AFrame) { AFrame.SetSortDescending(!AFrame.SortIsDescending()); }));
    commands.Bind("GroupMessagesButtonClick", arrangement([](TVelmoraFrame& AFrame) { AFrame.SetGroupMessages(!AFrame.MessagesAreGrouped()); }));
    commands.Bind("TightSpacingButtonClick", arrangement([](TVelmoraFrame& AFrame) { AFrame.SetTightSpacing(!AFrame.UsesTightSpacing()); }));
    // Bound without the arrangement helper because its status text depends on the new state. That
    // state is worked out once, before the frame changes, and then used for both the frame and the
    // text.
    commands.Bind("ShowConversationsButtonClick", [this] {
        if (!FMailFrame)
            return;
        const bool shown = !FMailFrame->ConversationsAreShown();
        FMailFrame->SetShowConversations(shown);
        SyncArrangementCommands();
        CaptureWorkspaceState();
        SetStatusText(shown ? ShellText("view.conversations.on", "Nachrichten werden als Unterhaltungen angezeigt.")
                            : ShellText("view.conversations.off", "Unterhaltungsansicht ist ausgeschaltet."));
    });
    commands.Bind("ExpandAllConversationsButtonClick", [this] {
        if (!FMailFrame)
            return;
        // Expanding also switches the conversation view on, which is why the ticks are refreshed
        // afterwards. The collapse command leaves that switch as it is.
        FMailFrame->SetShowConversations(true);
        FMailFrame->ExpandAllConversations();
        SyncArrangementCommands();
        CaptureWorkspaceState();
        SetStatusText(ShellText("view.conversations.expanded", "Alle Unterhaltungen wurden erweitert."));
    });
    commands.Bind("CollapseAllConversationsButtonClick", [this] {
        if (!FMailFrame)
            return;
        FMailFrame->CollapseAllConversations();
        SyncArrangementCommands();
        CaptureWorkspaceState();
        SetStatusText(ShellText("view.conversations.collapsed", "Alle Unterhaltungen wurden reduziert."));
    });
    // The two group commands act on the list only.
    commands.Bind("ExpandAllGroupsButtonClick", [this] {
        if (!FMailFrame)
            return;
        FMailFrame->ExpandAllMessageGroups();
        SetStatusText(ShellText("view.groups.expanded", "Alle Gruppen wurden erweitert."));
    });
    commands.Bind("CollapseAllGroupsButtonClick", [this] {
        if (!FMailFrame)
            return;
        FMailFrame->CollapseAllMessageGroups();
        SetStatusText(ShellText("view.groups.collapsed", "Alle Gruppen wurden reduziert."));
    });
    // The command is bound only if the dialog can be obtained now; otherwise the handler name
    // stays without a binding.
    if (SharedDialogAs<TVelViewSettingsDialog>("TVelViewSettingsDialog") != nullptr)
        commands.Bind("ViewSettingsButtonClick", [this] { ViewSettingsButtonClick(); });
    commands.Bind("ResetViewButtonClick", [this] {
        ResetMailViewDefaults();
        CaptureWorkspaceState();
    });
    static const std::pair<const char*, int32_t> previewCommands[] = { { "PreviewOffMenuButtonClick", 0 },
        { "PreviewOneLineMenuButtonClick", 1 }, { "PreviewTwoLinesMenuButtonClick", 2 }, { "PreviewThreeLinesMenuButtonClick", 3 } };
    // Copied by name: clang before 16 does not capture structured bindings.
    for (const auto& [handler, lines] : previewCommands)
        commands.Bind(handler, [this, lines = lines] {
            // The field is set before SyncPaneCommands, which reads it for the ticks. A click on
            // the two-line entry stores 2, gives 2 to the frame and leaves only
            // PreviewTwoLinesMenuButton ticked among the four.
            FMessagePreviewLines = lines;
            if (FMailFrame)
                FMailFrame->SetMessagePreviewLines(lines);
            SyncPaneCommands();
            CaptureWorkspaceState();
        });
}

}
