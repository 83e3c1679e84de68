/*
 * Describes the main window's ribbon as constant tables and decides which commands can run for the
 * active module, the selection and a pressed key. The tables refer to each other by name: a group
 * names its page, a button names its owner and either a handler or a menu. Free functions derive a
 * module's layout, the command states and a key's action; the presenter combines them with the
 * bound handlers and passes the result to its view. Clicks and keys both end in Run, which finds
 * the handler under the name the tables use.
 */
#include "UI/Shell/MainCommandMap.h"

#include <algorithm>
#include <array>
#include <set>

namespace Velmora::UI {

namespace {

// One-letter aliases keep the rows of the button table short. They are bit flags, so a row can
// join them, as L | C does for a button that is large and starts checked.
constexpr uint8_t L = mbfLarge;
constexpr uint8_t H = mbfHidden;
constexpr uint8_t C = mbfChecked;
constexpr uint8_t G = mbfGlyphOnly;

// Group rows refer to a page by its first field, and ApplyModule passes "FolderPage" and
// "StartPage" to the view as literals. A page renamed here has to be renamed in those places too,
// because nothing checks the strings at compile time.
constexpr TMainRibbonPageSpec Pages[] = {
    { "StartPage", "Start", 0, true },
    { "ViewPage", "Ansicht", 1, true },
    { "FolderPage", "Ordner", 2, true },
    { "HelpPage", "Hilfe", 3, true },
    { "SendReceivePage", "Senden/Empfangen", 4, false },
};

// The last field marks a group that starts hidden. Once ApplyModule has run, the module's layout
// alone decides, since it sets the visibility of every row here; a group that no layout lists,
// such as ThemeGroup, stays hidden. Captions repeat ("Neu" stands for several groups), so code
// must address a group by its name.
constexpr TMainRibbonGroupSpec Groups[] = {
    // Start page: mail, then the PIM modules (hidden until their module shows them).
    { "SyncGroup", "Senden und Empfangen", "StartPage", 0, false },
    { "NewGroup", "Neu", "StartPage", 0, false },
    { "DeleteGroup", "Löschen", "StartPage", 1, false },
    { "RespondGroup", "Antworten", "StartPage", 2, false },
    { "QuickStepsGroup", "QuickSteps", "StartPage", 3, false },
    { "MoveGroup", "Verschieben", "StartPage", 4, false },
    { "TagsGroup", "Kategorien", "StartPage", 4, false },
    { "FindGroup", "Suchen", "StartPage", 5, false },
    { "CalendarNewGroup", "Neu", "StartPage", 0, true },
    { "CalendarGoToGroup", "Gehe zu", "StartPage", 0, true },
    { "CalendarArrangeGroup", "Anordnen", "StartPage", 0, true },
    { "CalendarManageGroup", "Aktionen", "StartPage", 0, true },
    { "ContactsNewGroup", "Neu", "StartPage", 0, true },
    { "ContactsDeleteGroup", "Löschen", "StartPage", 0, true },
    { "ContactsCommunicateGroup", "Kommunizieren", "StartPage", 0, true },
    { "ContactsViewGroup", "Aktuelle Ansicht", "StartPage", 0, true },
    { "ContactsSearchGroup", "Suchen", "StartPage", 0, true },
    { "TasksNewGroup", "Neu", "StartPage", 0, true },
    { "TasksDeleteGroup", "Löschen", "StartPage", 0, true },
    { "TasksManageGroup", "Aufgabe verwalten", "StartPage", 0, true },
    { "TasksFollowUpGroup", "Nachverfolgung", "StartPage", 0, true },
    { "TasksViewGroup", "Aktuelle Ansicht", "StartPage", 0, true },
    { "NotesActionsGroup", "Notizen", "StartPage", 0, true },
    { "NotesCommunicateGroup", "Kommunizieren", "StartPage", 0, true },
    { "NotesCategoriesGroup", "Kategorien", "StartPage", 0, true },
    { "NotesViewGroup", "Aktuelle Ansicht", "StartPage", 0, true },
    // View page.
    { "CurrentViewGroup", "Aktuelle Ansicht", "ViewPage", 0, false },
    { "MessageOptionsGroup", "Nachrichten", "ViewPage", 0, false },
    { "ArrangementGroup", "Anordnung", "ViewPage", 1, false },
    { "LayoutGroup", "Layout", "ViewPage", 0, false },
    { "ThemeGroup", "Design", "ViewPage", 1, true },
    { "WindowGroup", "Fenster", "ViewPage", 6, false },
    { "PimCurrentViewGroup", "Aktuelle Ansicht", "ViewPage", 0, true },
    // Folder page.
    { "FolderNewGroup", "Neu", "FolderPage", 0, false },
    { "FolderActionsGroup", "Aktionen", "FolderPage", 0, false },
    { "FolderCleanupGroup", "Aufräumen", "FolderPage", 0, false },
    { "FolderFavoritesGroup", "Favoriten", "FolderPage", 0, false },
    { "FolderPropertiesGroup", "Eigenschaften", "FolderPage", 0, false },
    // Help page.
    { "HelpGroup", "Hilfe", "HelpPage", 0, false },
    { "FeedbackGroup", "Rückmeldung", "HelpPage", 0, false },
    { "HelpToolsGroup", "Tools", "HelpPage", 0, false },
    // Send/Receive page.
    { "DownloadGroup", "Download", "SendReceivePage", 0, false },
    { "SyncSettingsGroup", "Einstellungen", "SendReceivePage", 0, false },
    { "AccountsGroup", "Konten", "SendReceivePage", 0, true },
};

// A menu is tied together by its name alone: the commands in it carry the name as their owner, and
// the button that opens it carries the name in its last field. ButtonAvailable compares the two
// strings exactly, so a misspelt name would leave the opening button disabled.
constexpr TMainRibbonMenuSpec Menus[] = {
    { "NewItemsPopupMenu" },
    { "RespondMorePopupMenu" },
    { "MovePopupMenu" },
    { "EmailFilterPopupMenu" },
    { "CategorizePopupMenu" },
    { "NotesColorPopupMenu" },
    { "ChangeViewPopupMenu" },
    { "ColumnsPopupMenu" },
    { "ExpandCollapsePopupMenu" },
    { "MoreArrangementPopupMenu" },
    { "ReadingPanePopupMenu" },
    { "FolderPanePopupMenu" },
    { "MessagePreviewPopupMenu" },
    { "ConversationSettingsPopupMenu" },
};

// A row holds name, caption, glyph, owner, flags, handler and menu, and exactly one of the last
// two is set. Names must stay unique: the enabled states are stored by name, and a lookup returns
// the first match. Handlers may repeat: DeleteButtonClick serves DeleteButton as well as
// ContactsDeleteButton, TasksDeleteButton, TaskRemoveButton and NotesDeleteButton, each with its
// own rule in ComputeCommandStates. A button without a rule there is enabled as soon as its
// handler is bound.
constexpr TMainRibbonButtonSpec Buttons[] = {
    // Quick-access bar.
    { "QuickNewMailButton", "Neue E-Mail", "mail_add", "QuickAccessBar", G, "NewMailButtonClick", nullptr },
    { "QuickSendReceiveButton", "Senden/Empfangen", "mail_arrow_clockwise", "QuickAccessBar", G, "SendReceiveAllButtonClick", nullptr },

    // Start page, mail module.
    { "SendReceiveAllButton", "Alle Ordner|senden/empfangen", "mail_arrow_clockwise_thin", "SyncGroup", L, "SendReceiveAllButtonClick", nullptr },
    { "RefreshFolderButton", "Ordner aktualisieren", "arrow_sync", "SyncGroup", H, "SendReceiveAllButtonClick", nullptr },
    { "SendAllButton", "Alle senden", "send", "SyncGroup", H, "SendAllButtonClick", nullptr },
    { "SendReceiveGroupsButton", "Senden-Empfangen-Gruppen", "people_settings", "SyncGroup", H, "SendReceiveGroupsButtonClick", nullptr },
    { "NewMailButton", "Neue |E-Mail", "mail_add_thin", "NewGroup", L, "NewMailButtonClick", nullptr },
    { "NewItemsButton", "Neue Elemente", "add_square_multiple_thin", "NewGroup", L, nullptr, "NewItemsPopupMenu" },
    { "IgnoreButton", "Ignorieren", "dismiss_circle", "DeleteGroup", 0, "IgnoreButtonClick", nullptr },
    { "CleanUpButton", "Aufräumen", "broom", "DeleteGroup", 0, "CleanUpButtonClick", nullptr },
    { "JunkButton", "Junk-E-Mail", "mail_warning", "DeleteGroup", 0, "JunkButtonClick", nullptr },
    { "DeleteButton", "Löschen", "dismiss_thin", "DeleteGroup", L, "DeleteButtonClick", nullptr },
    { "ArchiveButton", "Archivieren", "archive_thin", "DeleteGroup", L, "ArchiveButtonClick", nullptr },
    { "ReplyButton", "Antworten", "reply_thin", "RespondGroup", L, "ReplyButtonClick", nullptr },
    { "ReplyAllButton", "Allen antworten", "reply_all_thin", "RespondGroup", L, "ReplyAllButtonClick", nullptr },
    { "ForwardButton", "Weiterleiten", "forward_thin", "RespondGroup", L, "ForwardButtonClick", nullptr },
    { "MeetingButton", "Besprechung", "calendar_people", "RespondGroup", 0, "MeetingButtonClick", nullptr },
    { "MoreRespondButton", "Weitere", "more_horizontal", "RespondGroup", 0, nullptr, "RespondMorePopupMenu" },
    { "QuickArchiveButton", "In Archiv verschieben", "archive_thin", "QuickStepsGroup", L, "QuickArchiveButtonClick", nullptr },
    { "QuickMarkReadButton", "Als gelesen markieren", "mail_read", "QuickStepsGroup", 0, "QuickMarkReadButtonClick", nullptr },
    { "AdvancedQuickStepButton", "Mehrstufiger|QuickStep", "flash_thin", "QuickStepsGroup", L, "AdvancedQuickStepButtonClick", nullptr },
    { "MoveButton", "Verschieben", "move_thin", "MoveGroup", L, nullptr, "MovePopupMenu" },
    { "RulesButton", "Regeln", "rules_thin", "MoveGroup", L, "RulesButtonClick", nullptr },
    { "MarkReadButton", "Ungelesen/|Gelesen", "mark_read_unread_thin", "TagsGroup", L, "MarkReadButtonClick", nullptr },
    { "FlagButton", "Zur|Nachverfolgung", "follow_up_thin", "TagsGroup", L, "FlagButtonClick", nullptr },
    { "BlueCategoryButton", "Kategorisieren", "categories_thin", "TagsGroup", L, nullptr, "CategorizePopupMenu" },
    { "MarkFocusedButton", "Relevant", "important", "TagsGroup", 0, "MarkFocusedButtonClick", nullptr },
    { "MarkOtherButton", "Sonstige", "mail", "TagsGroup", 0, "MarkOtherButtonClick", nullptr },
    { "SnoozeButton", "Zurückstellen", "alert_snooze", "TagsGroup", 0, "SnoozeButtonClick", nullptr },
    { "SearchButton", "E-Mail suchen", "mail_search_thin", "FindGroup", L, "SearchButtonClick", nullptr },
    { "AddressBookMainButton", "Adressbuch", "book_contacts", "FindGroup", 0, "AddressBookMainButtonClick", nullptr },
    { "EmailFilterButton", "E-Mail filtern", "filter", "FindGroup", 0, nullptr, "EmailFilterPopupMenu" },

    // Start page, calendar module.
    { "CalendarNewAppointmentButton", "Neuer Termin", "calendar_add_thin", "CalendarNewGroup", L, "NewAppointmentButtonClick", nullptr },
    { "CalendarNewMeetingButton", "Neue Besprechung", "calendar_people_thin", "CalendarNewGroup", L, "CalendarNewMeetingButtonClick", nullptr },
    { "CalendarTodayButton", "Heute", "calendar_today_thin", "CalendarGoToGroup", L, "CalendarTodayButtonClick", nullptr },
    { "CalendarNextSevenDaysButton", "Nächste 7 Tage", "calendar_week_start", "CalendarGoToGroup", 0, "CalendarNextSevenDaysButtonClick", nullptr },
    { "CalendarGoToDateButton", "Gehe zu Datum...", "calendar_search", "CalendarGoToGroup", 0, "CalendarGoToDateButtonClick", nullptr },
    { "CalendarDayButton", "Tagesansicht", "calendar_day_thin", "CalendarArrangeGroup", L, "CalendarDayButtonClick", nullptr },
    { "CalendarWorkWeekButton", "Arbeitswoche", "calendar_work_week", "CalendarArrangeGroup", 0, "CalendarWorkWeekButtonClick", nullptr },
    { "CalendarWeekButton", "Woche", "calendar_week_start", "CalendarArrangeGroup", 0, "CalendarWeekButtonClick", nullptr },
    { "CalendarMonthButton", "Monat", "calendar_month", "CalendarArrangeGroup", 0, "CalendarMonthButtonClick", nullptr },
    { "CalendarScheduleButton", "Planungsansicht", "calendar_agenda", "CalendarArrangeGroup", 0, "CalendarScheduleButtonClick", nullptr },
    { "CalendarOpenButton", "Termin öffnen", "calendar_edit_thin", "CalendarManageGroup", L, "CalendarOpenButtonClick", nullptr },

    // Start page, contacts module.
    { "ContactsNewContactButton", "Neuer Kontakt", "person_add_thin", "ContactsNewGroup", L, "NewContactButtonClick", nullptr },
    { "ContactsNewGroupButton", "Neue Kontaktgruppe", "people_add_thin", "ContactsNewGroup", L, "NewContactGroupButtonClick", nullptr },
    { "ContactsDeleteButton", "Löschen", "person_delete_thin", "ContactsDeleteGroup", L, "DeleteButtonClick", nullptr },
    { "ContactEmailButton", "E-Mail", "person_mail_thin", "ContactsCommunicateGroup", L, "ContactEmailButtonClick", nullptr },
    { "ContactMeetingButton", "Besprechung", "calendar_people_thin", "ContactsCommunicateGroup", L, "ContactMeetingButtonClick", nullptr },
    { "ContactsAddressCardsViewButton", "Adresskarten", "contact_card_generic", "ContactsViewGroup", 0, "ContactsAddressCardsViewButtonClick", nullptr },
    { "ContactsPeopleViewButton", "Personen", "people_list_thin", "ContactsViewGroup", L, "ContactsPeopleViewButtonClick", nullptr },
    { "ContactsCardViewButton", "Visitenkarte", "contact_card", "ContactsViewGroup", 0, "ContactsCardViewButtonClick", nullptr },
    { "ContactsSimpleCardViewButton", "Karte", "card_ui", "ContactsViewGroup", 0, "ContactsSimpleCardViewButtonClick", nullptr },
    { "ContactsPhoneViewButton", "Telefon", "person_phone", "ContactsViewGroup", 0, "ContactsPhoneViewButtonClick", nullptr },
    { "ContactsListViewButton", "Liste", "list", "ContactsViewGroup", 0, "ContactsListViewButtonClick", nullptr },
    { "ContactsSearchButton", "Personen suchen", "search_thin", "ContactsSearchGroup", L, "ContactsSearchButtonClick", nullptr },
    { "ContactsAddressBookButton", "Adressbuch", "book_contacts", "ContactsSearchGroup", 0, "AddressBookMainButtonClick", nullptr },

    // Start page, tasks module.
    { "TasksNewTaskButton", "Neue Aufgabe", "clipboard_task_add_thin", "TasksNewGroup", L, "NewTaskButtonClick", nullptr },
    { "TasksNewMailButton", "Neue E-Mail", "mail_add", "TasksNewGroup", 0, "NewMailButtonClick", nullptr },
    { "TasksDeleteButton", "Löschen", "delete_thin", "TasksDeleteGroup", L, "DeleteButtonClick", nullptr },
    { "TaskCompleteButton", "Als erledigt markieren", "checkmark_circle_thin", "TasksManageGroup", L, "TaskCompleteButtonClick", nullptr },
    { "TaskRemoveButton", "Aus Liste entfernen", "clipboard_off", "TasksManageGroup", 0, "DeleteButtonClick", nullptr },
    { "TaskDueTodayButton", "Heute", "calendar_today", "TasksFollowUpGroup", 0, "TaskDueTodayButtonClick", nullptr },
    { "TaskDueTomorrowButton", "Morgen", "calendar_day", "TasksFollowUpGroup", 0, "TaskDueTomorrowButtonClick", nullptr },
    { "TaskDueThisWeekButton", "Diese Woche", "calendar_week_start", "TasksFollowUpGroup", 0, "TaskDueThisWeekButtonClick", nullptr },
    { "TaskDueNextWeekButton", "Nächste Woche", "calendar_ltr", "TasksFollowUpGroup", 0, "TaskDueNextWeekButtonClick", nullptr },
    { "TaskDueNoDateButton", "Kein Datum", "calendar_cancel", "TasksFollowUpGroup", 0, "TaskDueNoDateButtonClick", nullptr },
    { "TaskDueCustomButton", "Benutzerdefiniert...", "calendar_edit", "TasksFollowUpGroup", 0, "TaskDueCustomButtonClick", nullptr },
    { "TasksDetailedViewButton", "Detailliert", "text_bullet_list_square", "TasksViewGroup", 0, "TasksDetailedViewButtonClick", nullptr },
    { "TasksSimpleViewButton", "Einfache Liste", "list", "TasksViewGroup", 0, "TasksSimpleViewButtonClick", nullptr },
    { "TasksActiveViewButton", "Aktiv", "clipboard_task_thin", "TasksViewGroup", L, "TasksActiveViewButtonClick", nullptr },
    { "TasksAllViewButton", "Aufgabenliste", "list", "TasksViewGroup", 0, "TasksAllViewButtonClick", nullptr },
    { "TasksPriorityViewButton", "Nach Priorität", "arrow_sort", "TasksViewGroup", 0, "TasksPriorityViewButtonClick", nullptr },
    { "TasksCompletedViewButton", "Erledigt", "checkmark_circle", "TasksViewGroup", 0, "TasksCompletedViewButtonClick", nullptr },
    { "TasksTodayViewButton", "Heute", "calendar_today", "TasksViewGroup", 0, "TasksTodayViewButtonClick", nullptr },
    { "TasksNextSevenViewButton", "Nächste 7 Tage", "calendar_week_start", "TasksViewGroup", 0, "TasksNextSevenViewButtonClick", nullptr },
    { "TasksOverdueViewButton", "Überfällig", "warning", "TasksViewGroup", 0, "TasksOverdueViewButtonClick", nullptr },
    { "TasksAssignedViewButton", "Zugewiesen", "task_list_square_person", "TasksViewGroup", 0, "TasksAssignedViewButtonClick", nullptr },
    { "TasksServerViewButton", "Serveraufgaben", "server", "TasksViewGroup", 0, "TasksServerViewButtonClick", nullptr },

    // Start page, notes module.
    { "NotesNewButton", "Neue Notiz", "note_add_thin", "NotesActionsGroup", L, "NotesNewButtonClick", nullptr },
    { "NotesSaveButton", "Notiz öffnen", "folder_open", "NotesActionsGroup", 0, "NotesSaveButtonClick", nullptr },
    { "NotesDeleteButton", "Löschen", "delete", "NotesActionsGroup", 0, "DeleteButtonClick", nullptr },
    { "NotesEmailButton", "Als E-Mail senden", "mail_arrow_forward_thin", "NotesCommunicateGroup", L, "NotesEmailButtonClick", nullptr },
    { "NotesCategoryButton", "Kategorisieren", "tag_thin", "NotesCategoriesGroup", L, nullptr, "NotesColorPopupMenu" },
    { "NotesCardsViewButton", "Symbole", "grid_thin", "NotesViewGroup", L, "NotesCardsViewButtonClick", nullptr },
    { "NotesListViewButton", "Liste", "list", "NotesViewGroup", 0, "NotesListViewButtonClick", nullptr },
    { "NotesSortModifiedButton", "Geändert", "clock", "NotesViewGroup", 0, "NotesSortModifiedButtonClick", nullptr },
    { "NotesSortCreatedButton", "Erstellt", "calendar_add", "NotesViewGroup", 0, "NotesSortCreatedButtonClick", nullptr },
    { "NotesSortSubjectButton", "Betreff", "text_sort_ascending", "NotesViewGroup", 0, "NotesSortSubjectButtonClick", nullptr },

    // View page.
    { "ChangeViewButton", "Ansicht|ändern", "content_view_thin", "CurrentViewGroup", L, nullptr, "ChangeViewPopupMenu" },
    { "ViewSettingsButton", "Ansichts|einstellungen", "settings_thin", "CurrentViewGroup", L, "ViewSettingsButtonClick", nullptr },
    { "ResetViewButton", "Ansicht|zurücksetzen", "arrow_reset_thin", "CurrentViewGroup", L, "ResetViewButtonClick", nullptr },
    { "ShowConversationsButton", "Als Unterhaltungen anzeigen", "chat_multiple", "MessageOptionsGroup", 0, "ShowConversationsButtonClick", nullptr },
    { "ConversationSettingsButton", "Unterhaltungseinstellungen", "chat_settings", "MessageOptionsGroup", 0, nullptr, "ConversationSettingsPopupMenu" },
    { "MessagePreviewButton", "Nachrichten|vorschau", "document_text_thin", "MessageOptionsGroup", L, nullptr, "MessagePreviewPopupMenu" },
    { "SortDateButton", "Datum", "calendar_clock", "ArrangementGroup", C, "SortDateButtonClick", nullptr },
    { "SortSenderButton", "Von", "person", "ArrangementGroup", 0, "SortSenderButtonClick", nullptr },
    { "SortRecipientButton", "An", "person_arrow_right", "ArrangementGroup", 0, "SortRecipientButtonClick", nullptr },
    { "SortCategoryButton", "Kategorien", "tag", "ArrangementGroup", 0, "SortCategoryButtonClick", nullptr },
    { "MoreArrangementButton", "Weitere Anordnungen", "more_horizontal", "ArrangementGroup", 0, nullptr, "MoreArrangementPopupMenu" },
    { "ReverseSortButton", "Sortierreihenfolge umkehren", "arrow_sort", "ArrangementGroup", 0, "ReverseSortButtonClick", nullptr },
    { "ColumnsButton", "Spalten hinzufügen", "column_triple", "ArrangementGroup", 0, nullptr, "ColumnsPopupMenu" },
    { "ExpandCollapseButton", "Erweitern/Reduzieren", "arrow_expand_all", "ArrangementGroup", 0, nullptr, "ExpandCollapsePopupMenu" },
    { "TightSpacingButton", "Engere Abstände|verwenden", "text_line_spacing_thin", "LayoutGroup", L | C, "TightSpacingButtonClick", nullptr },
    { "FolderPaneButton", "Ordnerbereich", "panel_left_thin", "LayoutGroup", L | H, nullptr, "FolderPanePopupMenu" },
    { "ReadingPaneButton", "Lesebereich", "panel_right_thin", "LayoutGroup", L, nullptr, "ReadingPanePopupMenu" },
    { "AutoStyleButton", "Automatisch", "dark_theme_thin", "ThemeGroup", L | C, "AutoStyleButtonClick", nullptr },
    { "LightStyleButton", "Hell", "window_header_horizontal_thin", "ThemeGroup", 0, "LightStyleButtonClick", nullptr },
    { "DarkStyleButton", "Dunkel", "color_fill", "ThemeGroup", 0, "DarkStyleButtonClick", nullptr },
    { "ReminderWindowButton", "Erinnerungsfenster", "alert_thin", "WindowGroup", L, "ReminderWindowButtonClick", nullptr },
    { "CloseAllItemsButton", "Alle Elemente schließen", "window_multiple_thin", "WindowGroup", L, "CloseAllItemsButtonClick", nullptr },
    { "PimCalendarDayButton", "Tagesansicht", "calendar_day_thin", "PimCurrentViewGroup", L, "CalendarDayButtonClick", nullptr },
    { "PimCalendarWorkWeekButton", "Arbeitswoche", "calendar_work_week", "PimCurrentViewGroup", 0, "CalendarWorkWeekButtonClick", nullptr },
    { "PimCalendarWeekButton", "Woche", "calendar_week_start", "PimCurrentViewGroup", 0, "CalendarWeekButtonClick", nullptr },
    { "PimCalendarMonthButton", "Monat", "calendar_month", "PimCurrentViewGroup", 0, "CalendarMonthButtonClick", nullptr },
    { "PimCalendarScheduleButton", "Planungsansicht", "calendar_agenda", "PimCurrentViewGroup", 0, "CalendarScheduleButtonClick", nullptr },
    { "PimContactsPeopleButton", "Personen", "people_thin", "PimCurrentViewGroup", L | H, "ContactsPeopleViewButtonClick", nullptr },
    { "PimContactsAddressCardsButton", "Adresskarten", "contact_card_generic", "PimCurrentViewGroup", H, "ContactsAddressCardsViewButtonClick", nullptr },
    { "PimContactsCardButton", "Visitenkarte", "contact_card", "PimCurrentViewGroup", H, "ContactsCardViewButtonClick", nullptr },
    { "PimContactsSimpleCardButton", "Karte", "card_ui", "PimCurrentViewGroup", H, "ContactsSimpleCardViewButtonClick", nullptr },
    { "PimContactsPhoneButton", "Telefon", "person_phone", "PimCurrentViewGroup", H, "ContactsPhoneViewButtonClick", nullptr },
    { "PimContactsListButton", "Liste", "list", "PimCurrentViewGroup", H, "ContactsListViewButtonClick", nullptr },
    { "PimTasksActiveButton", "Aktiv", "clipboard_task_thin", "PimCurrentViewGroup", L | H, "TasksActiveViewButtonClick", nullptr },
    { "PimTasksAllButton", "Aufgabenliste", "list", "PimCurrentViewGroup", H, "TasksAllViewButtonClick", nullptr },
    { "PimTasksCompletedButton", "Erledigt", "checkmark_circle", "PimCurrentViewGroup", H, "TasksCompletedViewButtonClick", nullptr },

    // Folder page.
    { "NewFolderButton", "Neuer Ordner...", "folder_add_thin", "FolderNewGroup", L, "NewFolderButtonClick", nullptr },
    { "NewSearchFolderButton", "Neuer Suchordner...", "folder_search_thin", "FolderNewGroup", L, "NewSearchFolderButtonClick", nullptr },
    { "RenameFolderButton", "Ordner umbenennen", "rename_thin", "FolderActionsGroup", L, "RenameFolderButtonClick", nullptr },
    { "CopyFolderButton", "Ordner kopieren", "folder_multiple", "FolderActionsGroup", 0, "CopyFolderButtonClick", nullptr },
    { "MoveFolderButton", "Ordner verschieben", "folder_arrow_right", "FolderActionsGroup", 0, "MoveFolderButtonClick", nullptr },
    { "DeleteFolderButton", "Ordner löschen", "delete", "FolderActionsGroup", 0, "DeleteFolderButtonClick", nullptr },
    { "MarkAllReadButton", "Alles als gelesen markieren", "mail_all_read_thin", "FolderCleanupGroup", L, "MarkAllReadButtonClick", nullptr },
    { "RunRulesNowButton", "Regeln jetzt anwenden...", "rules_thin", "FolderCleanupGroup", L, "RunRulesNowButtonClick", nullptr },
    { "CleanFolderButton", "Ordner aufräumen", "broom", "FolderCleanupGroup", 0, "CleanFolderButtonClick", nullptr },
    { "DeleteAllFolderButton", "Alle löschen", "delete_lines", "FolderCleanupGroup", 0, "DeleteAllFolderButtonClick", nullptr },
    { "ToggleFavoriteButton", "Zu Favoriten hinzufügen", "star_thin", "FolderFavoritesGroup", L, "ToggleFavoriteButtonClick", nullptr },
    { "FolderPropertiesButton", "Ordnereigenschaften", "document_settings_thin", "FolderPropertiesGroup", L, "FolderPropertiesButtonClick", nullptr },

    // Help page.
    { "ProductHelpButton", "Hilfe (F1)", "question_circle_thin", "HelpGroup", L, "ProductHelpButtonClick", nullptr },
    { "BugFeedbackButton", "Fehler melden", "bug_thin", "FeedbackGroup", L, "BugFeedbackButtonClick", nullptr },
    { "FeedbackButton", "Idee senden", "lightbulb_thin", "FeedbackGroup", L, "FeedbackButtonClick", nullptr },
    { "WishFeedbackButton", "Wunsch senden", "heart_thin", "FeedbackGroup", L, "WishFeedbackButtonClick", nullptr },
    { "DiagnosticsButton", "Diagnose anzeigen", "pulse_thin", "HelpToolsGroup", L, "DiagnosticsButtonClick", nullptr },

    // Send/Receive page.
    { "ShowProgressButton", "Status anzeigen...", "status_thin", "DownloadGroup", L, "ShowProgressButtonClick", nullptr },
    { "CancelAllButton", "Alle abbrechen", "dismiss_circle_thin", "DownloadGroup", L, "CancelAllButtonClick", nullptr },
    { "WorkOfflineButton", "Offline arbeiten", "presence_offline_thin", "SyncSettingsGroup", L, "WorkOfflineButtonClick", nullptr },
    { "AccountSettingsButton", "Kontoeinstellungen", "person_settings_thin", "AccountsGroup", L, "AccountSettingsButtonClick", nullptr },

    // Drop-down menus.
    { "NewAppointmentButton", "Neuer Termin", "calendar_add", "NewItemsPopupMenu", 0, "NewAppointmentButtonClick", nullptr },
    { "NewContactButton", "Neuer Kontakt", "person_add", "NewItemsPopupMenu", 0, "NewContactButtonClick", nullptr },
    { "NewContactGroupButton", "Neue Kontaktgruppe", "people_add", "NewItemsPopupMenu", 0, "NewContactGroupButtonClick", nullptr },
    { "NewTaskButton", "Neue Aufgabe", "clipboard_task_add", "NewItemsPopupMenu", 0, "NewTaskButtonClick", nullptr },
    { "ForwardAsAttachmentButton", "Als Anlage weiterleiten", "mail_attach", "RespondMorePopupMenu", 0, "ForwardAsAttachmentButtonClick", nullptr },
    { "AcceptMeetingButton", "Zusagen", "checkmark_circle", "RespondMorePopupMenu", H, "AcceptMeetingButtonClick", nullptr },
    { "TentativeMeetingButton", "Mit Vorbehalt", "calendar_clock", "RespondMorePopupMenu", H, "TentativeMeetingButtonClick", nullptr },
    { "ProposeNewMeetingTimeButton", "Neue Zeit vorschlagen", "calendar_clock", "RespondMorePopupMenu", H, "ProposeNewMeetingTimeButtonClick", nullptr },
    { "DeclineMeetingButton", "Ablehnen", "calendar_cancel", "RespondMorePopupMenu", H, "DeclineMeetingButtonClick", nullptr },
    { "MoveInboxButton", "Posteingang", "mail_inbox", "MovePopupMenu", 0, "MoveInboxButtonClick", nullptr },
    { "MoveArchiveButton", "Archiv", "archive_multiple", "MovePopupMenu", 0, "MoveArchiveButtonClick", nullptr },
    { "MoveJunkButton", "Junk-E-Mail", "mail_warning", "MovePopupMenu", 0, "MoveJunkButtonClick", nullptr },
    { "MoveDeletedButton", "Gelöschte Elemente", "delete", "MovePopupMenu", 0, "MoveDeletedButtonClick", nullptr },
    { "FilterAllButton", "Alle E-Mails", "mail_all_read", "EmailFilterPopupMenu", 0, "FilterAllButtonClick", nullptr },
    { "FilterUnreadButton", "Ungelesene E-Mails", "mail_unread", "EmailFilterPopupMenu", 0, "FilterUnreadButtonClick", nullptr },
    { "ClearCategoriesMenuButton", "Alle Kategorien löschen", "tag_dismiss", "CategorizePopupMenu", 0, "ClearCategoriesMenuButtonClick", nullptr },
    { "CategoryMenuButton1", "Kategorie 1", "square", "CategorizePopupMenu", 0, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton2", "Kategorie 2", "square", "CategorizePopupMenu", 0, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton3", "Kategorie 3", "square", "CategorizePopupMenu", 0, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton4", "Kategorie 4", "square", "CategorizePopupMenu", 0, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton5", "Kategorie 5", "square", "CategorizePopupMenu", 0, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton6", "Kategorie 6", "square", "CategorizePopupMenu", 0, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton7", "Kategorie 7", "square", "CategorizePopupMenu", H, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton8", "Kategorie 8", "square", "CategorizePopupMenu", H, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton9", "Kategorie 9", "square", "CategorizePopupMenu", H, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton10", "Kategorie 10", "square", "CategorizePopupMenu", H, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton11", "Kategorie 11", "square", "CategorizePopupMenu", H, "CategoryMenuButtonClick", nullptr },
    { "CategoryMenuButton12", "Kategorie 12", "square", "CategorizePopupMenu", H, "CategoryMenuButtonClick", nullptr },
    { "AllCategoriesMenuButton", "Alle Kategorien...", "categories_thin", "CategorizePopupMenu", 0, "AllCategoriesMenuButtonClick", nullptr },
    { "NotesYellowButton", "Gelb", "color_fill", "NotesColorPopupMenu", 0, "NotesColorButtonClick", nullptr },
    { "NotesBlueButton", "Blau", "color_fill", "NotesColorPopupMenu", 0, "NotesColorButtonClick", nullptr },
    { "NotesGreenButton", "Grün", "color_fill", "NotesColorPopupMenu", 0, "NotesColorButtonClick", nullptr },
    { "NotesPinkButton", "Rosa", "color_fill", "NotesColorPopupMenu", 0, "NotesColorButtonClick", nullptr },
    { "CompactViewButton", "Kompakt", "content_view", "ChangeViewPopupMenu", C, "CompactViewButtonClick", nullptr },
    { "SingleViewButton", "Einzeln", "text_bullet_list_ltr", "ChangeViewPopupMenu", 0, "SingleViewButtonClick", nullptr },
    { "PreviewViewButton", "Vorschau", "document_text", "ChangeViewPopupMenu", 0, "PreviewViewButtonClick", nullptr },
    { "ColumnSenderButton", "Von", "person", "ColumnsPopupMenu", C, "ColumnSenderButtonClick", nullptr },
    { "ColumnReceivedButton", "Erhalten", "calendar_clock", "ColumnsPopupMenu", C, "ColumnReceivedButtonClick", nullptr },
    { "ColumnSizeButton", "Größe", "document_data", "ColumnsPopupMenu", C, "ColumnSizeButtonClick", nullptr },
    { "ColumnCategoriesButton", "Kategorien", "tag", "ColumnsPopupMenu", C, "ColumnCategoriesButtonClick", nullptr },
    { "ColumnFlagButton", "Kennzeichnung", "flag", "ColumnsPopupMenu", C, "ColumnFlagButtonClick", nullptr },
    { "ExpandAllGroupsButton", "Alle Gruppen erweitern", "arrow_expand_all", "ExpandCollapsePopupMenu", 0, "ExpandAllGroupsButtonClick", nullptr },
    { "CollapseAllGroupsButton", "Alle Gruppen reduzieren", "arrow_collapse_all", "ExpandCollapsePopupMenu", 0, "CollapseAllGroupsButtonClick", nullptr },
    { "GroupMessagesButton", "In Gruppen anzeigen", "group_list", "ExpandCollapsePopupMenu", C, "GroupMessagesButtonClick", nullptr },
    { "SortSubjectButton", "Betreff", "text_description", "MoreArrangementPopupMenu", 0, "SortSubjectButtonClick", nullptr },
    { "SortSizeButton", "Größe", "document_data", "MoreArrangementPopupMenu", 0, "SortSizeButtonClick", nullptr },
    { "SortMessageTypeButton", "Typ", "mail", "MoreArrangementPopupMenu", 0, "SortMessageTypeButtonClick", nullptr },
    { "SortAttachmentsButton", "Anlagen", "attach", "MoreArrangementPopupMenu", 0, "SortAttachmentsButtonClick", nullptr },
    { "SortAccountButton", "Konto", "person_accounts", "MoreArrangementPopupMenu", 0, "SortAccountButtonClick", nullptr },
    { "SortPriorityButton", "Priorität", "important", "MoreArrangementPopupMenu", 0, "SortPriorityButtonClick", nullptr },
    { "ReadingRightMenuButton", "Rechts", "panel_right", "ReadingPanePopupMenu", C, "ReadingRightMenuButtonClick", nullptr },
    { "ReadingBottomMenuButton", "Unten", "panel_bottom", "ReadingPanePopupMenu", 0, "ReadingBottomMenuButtonClick", nullptr },
    { "ReadingOffMenuButton", "Aus", "dismiss", "ReadingPanePopupMenu", 0, "ReadingOffMenuButtonClick", nullptr },
    { "ReadingOptionsMenuButton", "Lesebereichsoptionen...", "settings", "ReadingPanePopupMenu", 0, "ViewSettingsButtonClick", nullptr },
    { "FolderNormalMenuButton", "Normal", "panel_left", "FolderPanePopupMenu", C, "FolderNormalMenuButtonClick", nullptr },
    { "FolderMinimizedMenuButton", "Minimiert", "panel_left_contract", "FolderPanePopupMenu", 0, "FolderMinimizedMenuButtonClick", nullptr },
    { "FolderOffMenuButton", "Aus", "dismiss", "FolderPanePopupMenu", 0, "FolderOffMenuButtonClick", nullptr },
    { "PreviewOffMenuButton", "Aus", "eye_off", "MessagePreviewPopupMenu", 0, "PreviewOffMenuButtonClick", nullptr },
    { "PreviewOneLineMenuButton", "1 Zeile", "text_description", "MessagePreviewPopupMenu", 0, "PreviewOneLineMenuButtonClick", nullptr },
    { "PreviewTwoLinesMenuButton", "2 Zeilen", "text_bullet_list_square", "MessagePreviewPopupMenu", 0, "PreviewTwoLinesMenuButtonClick", nullptr },
    { "PreviewThreeLinesMenuButton", "3 Zeilen", "text_bullet_list_ltr", "MessagePreviewPopupMenu", C, "PreviewThreeLinesMenuButtonClick", nullptr },
    { "ExpandAllConversationsButton", "Alle Unterhaltungen erweitern", "arrow_expand_all", "ConversationSettingsPopupMenu", 0, "ExpandAllConversationsButtonClick", nullptr },
    { "CollapseAllConversationsButton", "Alle Unterhaltungen reduzieren", "arrow_collapse_all", "ConversationSettingsPopupMenu", 0, "CollapseAllConversationsButtonClick", nullptr },
};

// These are the Start page groups whose rows above do not start hidden, so the two lists have to
// be changed together. The vector is filled during static initialisation; ModuleRibbonLayout must
// not be called for the mail module from another file's static initialiser, which could run
// earlier.
const std::vector<std::string> MailStartGroups { "SyncGroup", "NewGroup", "DeleteGroup", "RespondGroup", "QuickStepsGroup",
    "MoveGroup", "TagsGroup", "FindGroup" };

// The shift state is a bit mask that can hold several modifiers at once, so one bit is tested
// instead of comparing the whole value. With Ctrl and Shift held, the question is answered with
// true for either.
bool HasShift(uint8_t AShift, uint8_t AFlag) { return (AShift & AFlag) != 0; }

// The Ctrl shortcuts (Ctrl held, Alt not).
std::string CtrlShortcut(TVelmoraModule AModule, uint16_t AKey, bool AShift, TVelmoraModule& ATarget)
{
    // '1' becomes 0 and '5' becomes 4, so the order of the TVelmoraModule enumerators decides
    // which module a digit opens. This is the only branch that writes ATarget; for other keys the
    // caller's value stays. Shift is not looked at, because ResolveMainKey has already taken out
    // Ctrl+Shift with a digit.
    if (AKey >= '1' && AKey <= '5') {
        ATarget = static_cast<TVelmoraModule>(AKey - '1');
        return "ActivateModule";
    }
    // The letters are compared as key codes, so the cases use capitals whether or not Shift is
    // held; Shift arrives separately in AShift.
    switch (AKey) {
    case 'N':
        // Ctrl+Shift+N creates a note from every module, while plain Ctrl+N creates whatever item
        // belongs to the active one.
        if (AShift)
            return "NotesNewButtonClick";
        switch (AModule) {
        case vmmMail: return "NewMailButtonClick";
        case vmmCalendar: return "NewAppointmentButtonClick";
        case vmmContacts: return "NewContactButtonClick";
        case vmmTasks: return "NewTaskButtonClick";
        case vmmNotes: return "NotesNewButtonClick";
        }
        // Reached for a module value that none of the cases names; the empty name means that the
        // key has no command.
        return {};
    // M, A, C and K are commands only together with Shift. Without it the empty name makes
    // FormKeyDown leave the key alone, so Ctrl+A and Ctrl+C still reach the focused control for
    // selecting and copying.
    case 'M': return AShift ? "NewMailButtonClick" : "";
    case 'A': return AShift ? "NewAppointmentButtonClick" : "";
    case 'C': return AShift ? "NewContactButtonClick" : "";
    case 'K': return AShift ? "NewTaskButtonClick" : "";
    // The module is not tested here. Outside mail, ComputeCommandStates disables both reply
    // buttons, and KeyCommandEnabled then turns the key away.
    case 'R': return AShift ? "ReplyAllButtonClick" : "ReplyButtonClick";
    // F and E ignore Shift, so Ctrl+Shift+F forwards just as Ctrl+F does, unless an advanced quick
    // step bound to that key has been found first.
    case 'F': return "ForwardButtonClick";
    case 'E': return "SearchButtonClick";
    default: return {};
    }
}

}

// The spans returned here and below refer to tables with static storage, so they and pointers to
// their rows stay valid for the whole run and must not be freed.
std::span<const TMainRibbonPageSpec> MainRibbonPages() { return Pages; }
std::span<const TMainRibbonGroupSpec> MainRibbonGroups() { return Groups; }
std::span<const TMainRibbonButtonSpec> MainRibbonButtons() { return Buttons; }
std::span<const TMainRibbonMenuSpec> MainRibbonMenus() { return Menus; }

// Compares the exact name, case included, row by row. The result points into the table; an unknown
// name gives null, which ButtonClicked relies on to ignore it.
const TMainRibbonButtonSpec* FindMainRibbonButton(std::string_view AName)
{
    for (const auto& button : Buttons)
        if (AName == button.Name)
            return &button;
    return nullptr;
}

// Searches by name and never by caption, since captions repeat between modules. Null means that
// there is no such group.
const TMainRibbonGroupSpec* FindMainRibbonGroup(std::string_view AName)
{
    for (const auto& group : Groups)
        if (AName == group.Name)
            return &group;
    return nullptr;
}

// Lists only what a module shows; ApplyModule hides every group that is not named. A new group
// therefore has to be added for each module that should show it, or it disappears at the first
// module switch. A module value without a case still gets the groups added after the switch.
TModuleRibbonLayout ModuleRibbonLayout(TVelmoraModule AModule)
{
    TModuleRibbonLayout layout;
    auto& groups = layout.VisibleGroups;
    // Appends to the list, so it can be called several times for one layout. Each literal is
    // turned into a std::string of the layout's own.
    auto add = [&groups](std::initializer_list<const char*> ANames) { groups.insert(groups.end(), ANames.begin(), ANames.end()); };
    switch (AModule) {
    case vmmMail:
        // Assigns instead of appending, which is right only because the list is still empty at
        // this point. The groups added next belong to the View page.
        groups = MailStartGroups;
        add({ "CurrentViewGroup", "MessageOptionsGroup", "ArrangementGroup", "LayoutGroup", "WindowGroup" });
        // No other case sets this flag, so ApplyModule shows the FolderPage tab for mail alone.
        layout.FolderTabVisible = true;
        break;
    case vmmCalendar:
        // SyncGroup and WindowGroup appear in every module. PimCurrentViewGroup takes the place
        // that CurrentViewGroup, MessageOptionsGroup, ArrangementGroup and LayoutGroup have on the
        // View page in mail.
        add({ "SyncGroup", "CalendarNewGroup", "CalendarGoToGroup", "CalendarArrangeGroup", "CalendarManageGroup", "WindowGroup",
            "PimCurrentViewGroup" });
        // Calendar, contacts and tasks share PimCurrentViewGroup, and this list picks the buttons
        // shown in it. The calendar's buttons are the ones not flagged as hidden in the table, so
        // they are what the group holds before a module has been applied.
        layout.PimViewButtons = { "PimCalendarDayButton", "PimCalendarWorkWeekButton", "PimCalendarWeekButton",
            "PimCalendarMonthButton", "PimCalendarScheduleButton" };
        break;
    case vmmContacts:
        add({ "SyncGroup", "ContactsNewGroup", "ContactsDeleteGroup", "ContactsCommunicateGroup", "ContactsViewGroup",
            "ContactsSearchGroup", "WindowGroup", "PimCurrentViewGroup" });
        // These buttons start hidden through their H flag; being listed here is what makes
        // ApplyModule show them.
        layout.PimViewButtons = { "PimContactsPeopleButton", "PimContactsAddressCardsButton", "PimContactsCardButton",
            "PimContactsSimpleCardButton", "PimContactsPhoneButton", "PimContactsListButton" };
        break;
    case vmmTasks:
        add({ "SyncGroup", "TasksNewGroup", "TasksDeleteGroup", "TasksManageGroup", "TasksFollowUpGroup", "TasksViewGroup",
            "WindowGroup", "PimCurrentViewGroup" });
        // Every name must belong to a button owned by PimCurrentViewGroup. ApplyModule looks at no
        // other buttons for this list, so a name from another group would have no effect.
        layout.PimViewButtons = { "PimTasksActiveButton", "PimTasksAllButton", "PimTasksCompletedButton" };
        break;
    case vmmNotes:
        add({ "SyncGroup", "NotesActionsGroup", "NotesCommunicateGroup", "NotesCategoriesGroup", "NotesViewGroup", "WindowGroup",
            "PimCurrentViewGroup" });
        break;
    }
    // Every module: the Help page's groups; the Send/Receive page keeps its groups (its tab is hidden).
    add({ "HelpGroup", "FeedbackGroup", "HelpToolsGroup", "DownloadGroup", "SyncSettingsGroup" });
    // These groups all lie on FolderPage, so they go with the tab flag set in the mail case; one
    // without the other would give an empty page or groups that cannot be reached.
    if (AModule == vmmMail)
        add({ "FolderNewGroup", "FolderActionsGroup", "FolderCleanupGroup", "FolderFavoritesGroup", "FolderPropertiesGroup" });
    return layout;
}

// Computes the rules from the input alone; whether a handler is bound is left to the presenter. A
// button that gets no entry has no rule and counts as allowed, so adding an entry is what makes a
// button depend on the state. Indexing the map creates a missing entry, which is why the steps
// below can assign without inserting first.
std::map<std::string, TCommandState> ComputeCommandStates(const TCommandStateInput& AInput)
{
    std::map<std::string, TCommandState> states;
    const bool mail = AInput.Module == vmmMail;
    // The module is part of every condition because ApplyModule keeps the other input fields when
    // it switches. A message that is still marked as selected must not enable mail commands while
    // the calendar is active.
    const bool message = mail && AInput.MessageSelected;
    // The three QuickStep buttons that can run only with a matching step get a first value here
    // and a narrower one directly below. The loop has to stay ahead of those lines, or it would
    // overwrite the narrower result.
    for (const char* name : { "ReplyButton", "ReplyAllButton", "ForwardButton", "MeetingButton", "MoreRespondButton", "IgnoreButton",
             "CleanUpButton", "JunkButton", "ArchiveButton", "MoveButton", "QuickArchiveButton", "QuickMarkReadButton",
             "AdvancedQuickStepButton", "BlueCategoryButton", "MarkFocusedButton", "MarkOtherButton", "SnoozeButton",
             "MarkReadButton", "FlagButton", "MoveInboxButton", "MoveArchiveButton", "MoveJunkButton", "MoveDeletedButton",
             "ForwardAsAttachmentButton" })
        states[name].Enabled = message;
    // The QuickStep and category buttons run only what exists for the message.
    states["QuickArchiveButton"].Enabled = message && AInput.HasArchiveQuickStep;
    // Each of the three buttons depends on its own flag, so a message may offer the archive step
    // while marking as read stays disabled.
    states["QuickMarkReadButton"].Enabled = message && AInput.HasMarkReadQuickStep;
    states["AdvancedQuickStepButton"].Enabled = message && AInput.HasAdvancedQuickStep;
    // The bound 12 matches the CategoryMenuButton1 to CategoryMenuButton12 rows in the button
    // table. With 8 menu entries, buttons 1 to 8 are enabled and 9 to 12 disabled; with 0 none is.
    // Only the enabled state is set here, so the rows that start hidden are not shown by this
    // rule.
    for (int32_t i = 1; i <= 12; ++i)
        states["CategoryMenuButton" + std::to_string(i)].Enabled = message && i <= AInput.CategorizeMenuEntries;
    // Clearing needs a message that has categories, whereas BlueCategoryButton, which opens the
    // menu, needs only a selected message.
    states["ClearCategoriesMenuButton"].Enabled = message && AInput.MessageHasCategories;
    // One rules run at a time.
    states["RunRulesNowButton"].Enabled = !AInput.RulesRunning;
    // The mail list's filters belong to the mail module.
    for (const char* name : { "EmailFilterButton", "FilterAllButton", "FilterUnreadButton" })
        states[name].Enabled = mail;

    // Starts as false, so a module value that has no case below leaves deleting disabled.
    bool deletable = false;
    switch (AInput.Module) {
    case vmmMail: deletable = message; break;
    // An appointment in a calendar that cannot be written is not deletable, yet it can still be
    // opened: the rule for CalendarOpenButton further down asks only for the selection.
    case vmmCalendar: deletable = AInput.AppointmentSelected && AInput.AppointmentCalendarWritable; break;
    // Contacts have no read-only state: a selected contact can be deleted.
    case vmmContacts: deletable = AInput.ContactSelected; break;
    case vmmTasks: deletable = AInput.TaskSelected && AInput.TaskChangeable; break;
    case vmmNotes: deletable = AInput.NoteSelected && AInput.NoteChangeable; break;
    }
    // This state matters outside mail too, although DeleteGroup is hidden there. The Delete key
    // runs only if some button with DeleteButtonClick is enabled, and the calendar has no delete
    // button of its own. For contacts, tasks and notes this value agrees with the rules of their
    // own delete buttons below.
    states["DeleteButton"].Enabled = deletable;

    // While one meeting response is running, all four answers are blocked, so a second one cannot
    // be started next to it.
    const bool respond = message && !AInput.MeetingResponseRunning && AInput.CanRespondToMeeting;
    // The second value sets ChangesVisibility, which no other rule does: ApplyEnabledStates then
    // also shows or hides the button. In the table these four start hidden.
    for (const char* name : { "AcceptMeetingButton", "TentativeMeetingButton", "ProposeNewMeetingTimeButton", "DeclineMeetingButton" })
        states[name] = { respond, true };

    states["CalendarOpenButton"].Enabled = AInput.Module == vmmCalendar && AInput.AppointmentSelected;
    // The same selection serves deleting, mailing and inviting, as contacts have no changeable
    // flag to test.
    const bool contact = AInput.Module == vmmContacts && AInput.ContactSelected;
    for (const char* name : { "ContactsDeleteButton", "ContactEmailButton", "ContactMeetingButton" })
        states[name].Enabled = contact;
    // Covers completing, removing and every due date, since each of them alters the task. A task
    // that is selected but not changeable therefore leaves the whole set disabled.
    const bool task = AInput.Module == vmmTasks && AInput.TaskSelected && AInput.TaskChangeable;
    for (const char* name : { "TasksDeleteButton", "TaskCompleteButton", "TaskRemoveButton", "TaskDueTodayButton",
             "TaskDueTomorrowButton", "TaskDueThisWeekButton", "TaskDueNextWeekButton", "TaskDueNoDateButton",
             "TaskDueCustomButton" })
        states[name].Enabled = task;
    // Kept apart from changeableNote below, so a note that cannot be changed can still be opened
    // and sent by e-mail, but neither deleted nor given another colour.
    const bool note = AInput.Module == vmmNotes && AInput.NoteSelected;
    for (const char* name : { "NotesSaveButton", "NotesEmailButton" })
        states[name].Enabled = note;
    const bool changeableNote = note && AInput.NoteChangeable;
    for (const char* name : { "NotesDeleteButton", "NotesCategoryButton", "NotesYellowButton", "NotesBlueButton", "NotesGreenButton",
             "NotesPinkButton" })
        states[name].Enabled = changeableNote;
    return states;
}

// Key handling, tested in this order; the first step that applies decides:
//  1. F1: the help chat (with Shift: the help topic dialog) for the active module.
//  2. Mail module with the search box focused: Enter searches; every other key is the box's.
//  3. Mail module, Ctrl+Shift without Alt: an advanced quick step of the selected message's
//     account bound to this key runs.
//  4. Ctrl+Shift+1 to 9: nothing.
//  5. Ctrl without Alt: the shortcut table.
//  6. Otherwise: F9 sends and receives, Delete deletes, Enter in the mail module opens the
//     selected message.
TMainKeyAction ResolveMainKey(const TMainKeyContext& AContext, uint16_t AKey, char16_t AChar, uint8_t AShift)
{
    // Only resolves the key; nothing runs here. An empty handler name means that the key is not a
    // command, and FormKeyDown still checks whether a named one is bound and enabled.
    TMainKeyAction action;
    // Preset to the active module, which Run then receives. Only Ctrl+1 to Ctrl+5 replace it with
    // the module to switch to.
    action.Module = AContext.Module;
    const bool shift = HasShift(AShift, mssShift), alt = HasShift(AShift, mssAlt), ctrl = HasShift(AShift, mssCtrl);
    const bool mail = AContext.Module == vmmMail;
    // Stands before the search box test, so help opens even while the user is typing a search.
    // Ctrl and Alt make no difference to it.
    if (AKey == mvkF1) {
        action.Handler = shift ? "ShowHelpDialog" : "ShowHelpChat";
        return action;
    }
    // While the box has the focus, Delete has to edit the search text and not delete the selected
    // message. For that reason the box keeps every key but Enter, the Ctrl shortcuts and F9
    // included.
    if (mail && AContext.SearchBoxFocused) {
        // Enter is recognised by its key code or by its character, so an event that carries only
        // one of the two still starts the search.
        if (AKey == mvkEnter || AChar == u'\r' || AChar == u'\n')
            action.Handler = "ExecuteSearch";
        else
            action.LeftToSearchBox = true;
        return action;
    }
    // The callback is tested for being set before it is called with the key. Because this step
    // comes before the digit rule, a quick step bound to Ctrl+Shift+3 runs, while an unbound
    // Ctrl+Shift+3 falls through to the next test.
    if (mail && ctrl && shift && !alt && AContext.MessageSelected && AContext.HasAdvancedQuickStep
        && AContext.HasAdvancedQuickStep(AKey)) {
        action.Handler = "ExecuteAdvancedQuickStep";
        return action;
    }
    // Without this exit, Ctrl+Shift+3 would reach the shortcut table, whose digit test ignores
    // Shift, and would switch the module as Ctrl+3 does.
    if (ctrl && shift && AKey >= '1' && AKey <= '9')
        return action;
    // Returns even when the table has no entry, so Ctrl+Delete yields an empty handler and never
    // reaches the plain Delete rule below. Combinations with both Ctrl and Alt skip the table and
    // go on to the function keys.
    if (ctrl && !alt) {
        action.Handler = CtrlShortcut(AContext.Module, AKey, shift, action.Module);
        return action;
    }
    // Shift and Alt are not examined from here on, so Shift+Delete resolves to the same command as
    // Delete alone. Enter in another module keeps the empty handler and stays with the focused
    // control.
    if (AKey == mvkF9)
        action.Handler = "SendReceiveAllButtonClick";
    else if (AKey == mvkDelete)
        action.Handler = "DeleteButtonClick";
    else if (AKey == mvkEnter && mail)
        action.Handler = "MessageListOpenMessage";
    return action;
}

// --- the presenter

void TMainCommandPresenter::Bind(const std::string& AHandler, std::function<void()> AAction)
{
    // Binding the same name again replaces the earlier action. An empty function may be stored
    // too; IsAvailable then reports the command as not available.
    FHandlers[AHandler] = std::move(AAction);
    // All buttons are computed again, because one handler can serve several of them and can also
    // make a menu button worth opening. Every call to Bind therefore passes the whole button table
    // to the view.
    ApplyEnabledStates();
}

// ActivateModule has no entry among the handlers: it needs the target module as an argument, which
// the bound actions do not take, so a separate function serves it.
bool TMainCommandPresenter::IsAvailable(const std::string& AHandler) const
{
    if (AHandler == "ActivateModule")
        return static_cast<bool>(FModuleSwitch);
    auto found = FHandlers.find(AHandler);
    // Both parts are needed, since a name can be present with an empty function, and calling that
    // would throw std::bad_function_call.
    return found != FHandlers.end() && found->second;
}

// Asks whether a button could do anything at all, apart from the current selection. NewItemsButton
// has no handler, but once NewTaskButtonClick is bound it becomes available, because NewTaskButton
// is owned by NewItemsPopupMenu. Whether the commands in the menu are enabled at the moment is not
// considered.
bool TMainCommandPresenter::ButtonAvailable(const TMainRibbonButtonSpec& AButton) const
{
    if (AButton.Handler != nullptr)
        return IsAvailable(AButton.Handler);
    // A menu button is worth opening when its menu holds a command that can run.
    for (const auto& item : Buttons)
        if (AButton.Menu != nullptr && std::string_view(item.Owner) == AButton.Menu && item.Handler != nullptr
            && IsAvailable(item.Handler))
            return true;
    // Reached when none of the menu's commands is bound, so the button would open a menu in which
    // nothing can run.
    return false;
}

// Switches the ribbon to a module: first the groups and the shared view buttons, then the tab and
// the page, then a refresh, and the command states last. The states come from the new module, so
// buttons that belong to the old one are disabled by the end of the call.
void TMainCommandPresenter::ApplyModule(TVelmoraModule AModule)
{
    const TModuleRibbonLayout layout = ModuleRibbonLayout(AModule);
    // The names go into a set because each row of the group table is looked up in it once.
    const std::set<std::string> visible(layout.VisibleGroups.begin(), layout.VisibleGroups.end());
    for (const auto& group : Groups) {
        // Applied to every group, whether it is about to be shown or hidden, so no group carries
        // its overflow state from one module into the next.
        FView.ResetGroupOverflow(group.Name);
        FView.SetGroupVisible(group.Name, visible.count(group.Name) != 0);
    }
    // An empty list hides every button of the shared group, as happens for mail, where the group
    // itself is hidden as well.
    const std::set<std::string> pimButtons(layout.PimViewButtons.begin(), layout.PimViewButtons.end());
    for (const auto& button : Buttons)
        if (std::string_view(button.Owner) == "PimCurrentViewGroup")
            FView.SetButtonVisible(button.Name, pimButtons.count(button.Name) != 0);
    // This is the only tab that follows the module; the view is told nothing about the others
    // here.
    FView.SetPageTabVisible("FolderPage", layout.FolderTabVisible);
    // The page open until now may be FolderPage, whose tab has just been hidden, so every switch
    // starts again on a page that all modules have.
    FView.SelectPage("StartPage");
    FView.RefreshPages();
    // Only the module is replaced; selection and running flags keep their last known values until
    // the caller reports new ones. The rules stay correct in between because they test the module
    // along with the selection.
    TCommandStateInput input = FInput;
    input.Module = AModule;
    UpdateCommandStates(input);
}

void TMainCommandPresenter::UpdateCommandStates(const TCommandStateInput& AInput)
{
    // Kept so that a later Bind or ApplyModule can recompute without the caller passing the state
    // again. ButtonClicked also takes the active module from it.
    FInput = AInput;
    ApplyEnabledStates();
}

// A button is enabled only if its rule allows it and its command is bound. NewMailButton has no
// rule and depends on the binding alone, while ReplyButton needs both. Each call covers the whole
// table, so the stored states and the view cannot differ for single buttons.
void TMainCommandPresenter::ApplyEnabledStates()
{
    const auto rules = ComputeCommandStates(FInput);
    for (const auto& button : Buttons) {
        auto rule = rules.find(button.Name);
        const bool allowed = rule == rules.end() || rule->second.Enabled;
        const bool enabled = allowed && ButtonAvailable(button);
        // Stored next to the call to the view because ButtonClicked and KeyCommandEnabled decide
        // by this map and do not ask the view.
        FEnabled[button.Name] = enabled;
        FView.SetButtonEnabled(button.Name, enabled);
        // Visibility follows the combined result and not just the rule: AcceptMeetingButton stays
        // hidden for a meeting that can be answered as long as its handler is not bound. Buttons
        // without this flag keep the visibility that the table or ApplyModule gave them.
        if (rule != rules.end() && rule->second.ChangesVisibility) {
            FResponseVisible[button.Name] = enabled;
            FView.SetButtonVisible(button.Name, enabled);
        }
    }
}

// An unknown name, or one asked for before the states were first computed, counts as disabled.
bool TMainCommandPresenter::ButtonEnabled(const std::string& AName) const
{
    auto found = FEnabled.find(AName);
    return found != FEnabled.end() && found->second;
}

// Takes a button's name from the view and runs its handler for the active module. The enabled
// state is checked again here, so a click that arrives after the button was disabled has no
// effect.
void TMainCommandPresenter::ButtonClicked(const std::string& AName)
{
    const TMainRibbonButtonSpec* button = FindMainRibbonButton(AName);
    // Buttons that open a menu have no handler and leave here as well; opening the menu is not
    // this function's task.
    if (button == nullptr || button->Handler == nullptr || !ButtonEnabled(AName))
        return;
    // Holds the clicked name while the handler runs. Handlers take no arguments, and
    // CategoryMenuButtonClick alone serves twelve buttons that only their names tell apart.
    // Commands started by a key do not set it.
    FSender = AName;
    Run(button->Handler, FInput.Module);
    FSender.clear();
}

// Checks only that the command is bound; whether it is enabled has to be settled by the caller, as
// ButtonClicked and FormKeyDown both do. The module is used for ActivateModule alone and ignored
// for every other handler.
bool TMainCommandPresenter::Run(const std::string& AHandler, TVelmoraModule AModule)
{
    if (!IsAvailable(AHandler))
        return false;
    if (AHandler == "ActivateModule")
        FModuleSwitch(AModule);
    else
        FHandlers[AHandler]();
    // True says that the handler was called, not that its work succeeded.
    return true;
}

// A key whose command has ribbon buttons runs only while one of them is enabled, so a
// disabled command's key reaches the focused control; a command without a button (the
// module switch, the search box's Enter, opening the selected message) runs when bound.
bool TMainCommandPresenter::KeyCommandEnabled(const std::string& AHandler) const
{
    // Tells apart a command that has no button at all from one whose buttons are all disabled.
    // Ctrl+R without a selected message finds ReplyButton disabled and gives false; ExecuteSearch
    // matches no row and gives true.
    bool hasButton = false;
    for (const auto& button : Buttons)
        if (button.Handler != nullptr && AHandler == button.Handler) {
            // One enabled button is enough, and it need not be visible: with a deletable
            // appointment selected, Delete passes through DeleteButton although its group is
            // hidden in the calendar.
            if (ButtonEnabled(button.Name))
                return true;
            hasButton = true;
        }
    return !hasButton;
}

// Returns true when the key was used. The key and character are references, and clearing them
// tells the caller that nothing is left to handle.
bool TMainCommandPresenter::FormKeyDown(const TMainKeyContext& AContext, uint16_t& AKey, char16_t& AChar, uint8_t AShift)
{
    const TMainKeyAction action = ResolveMainKey(AContext, AKey, AChar, AShift);
    // Each of these exits leaves the key and character unchanged, so the focused control still
    // receives them. A key left to the search box needs no test of its own, as its handler is
    // empty. KeyCommandEnabled comes last because it searches the whole button table.
    if (action.Handler.empty() || !IsAvailable(action.Handler) || !KeyCommandEnabled(action.Handler))
        return false;
    // Cleared before the command runs, so the key already counts as used while the handler is
    // working, for instance if it opens a window.
    AKey = 0;
    AChar = 0;
    // Passes the module to switch to for Ctrl+1 to Ctrl+5 and the active module otherwise. The
    // result can be ignored, since IsAvailable has just confirmed the binding that Run tests
    // again.
    Run(action.Handler, action.Module);
    return true;
}

}
