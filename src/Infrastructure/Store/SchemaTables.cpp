/*
 * Holds the store schema as constant strings and joins them into SQL text; no statement is run
 * here. Column arrays feed Tables, and Tables, Indexes and the trigger lists go out as spans over
 * static storage, which the lookups search by name and the Create functions turn into a statement.
 * The triggers on messages keep three derived things in step with it: message_fts, body_length and
 * message_folder_counts. The search triggers and the view call velmora_search_text, which is not
 * built into SQLite, so a connection that writes messages must have it registered. The tables, the
 * view and message_fts must exist before a trigger that uses them fires.
 */
#include "Infrastructure/Store/Schema.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <array>

namespace Velmora::Infrastructure {

namespace {

// Definitions that most columns share.
constexpr std::string_view Key = "TEXT PRIMARY KEY NOT NULL";
// NOT NULL without a default: an INSERT that leaves the column out fails. SQLite also refuses to
// add such a column to a table that already has rows, so a column meant to reach filled tables
// needs a default or must allow NULL.
constexpr std::string_view Text = "TEXT NOT NULL";
// "No value" is '' here, not NULL, so conditions test <> '' (as the partial indexes on server_id
// do). The default also lets ALTER TABLE add the column to a filled table, whose rows then read
// ''.
constexpr std::string_view TextEmpty = "TEXT NOT NULL DEFAULT ''";
// Used where a value may be absent, chiefly for times that have not come about. A test for absence
// needs IS NULL, since = NULL matches no row.
constexpr std::string_view TextNull = "TEXT NULL";
// For numbers a writer must choose itself, such as an operation_kind: with no default, a forgotten
// value fails the INSERT instead of passing for kind 0.
constexpr std::string_view Int = "INTEGER NOT NULL";
constexpr std::string_view Int0 = "INTEGER NOT NULL DEFAULT 0";
// For flags that start switched on and for numbers whose resting value is 1, such as priority in
// messages and recurrence_interval. Swapping it for Int0 changes what an INSERT that omits the
// column stores.
constexpr std::string_view Int1 = "INTEGER NOT NULL DEFAULT 1";
// Deleting the account deletes the row, provided the connection has foreign keys switched on;
// SQLite leaves them off by default. With them on, ALTER TABLE cannot add this column later,
// because an added REFERENCES column must default to NULL.
constexpr std::string_view AccountRef = "TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE";
// The same cascade, but NULL is allowed and is not checked against accounts: a row with NULL
// belongs to no account and stays when accounts are deleted.
constexpr std::string_view AccountRefNull = "TEXT NULL REFERENCES accounts(id) ON DELETE CASCADE";

// --- Profile and mail tables ------------------------------------------------------

constexpr TSchemaColumn SchemaInfoColumns[] = {
    {"key", "TEXT PRIMARY KEY NOT NULL"},
    {"value", Text},
};

// NOT NULL is spelled out beside PRIMARY KEY because SQLite, unlike standard SQL, lets a TEXT
// primary key hold NULL.
constexpr TSchemaColumn AppSettingsColumns[] = {
    {"key", "TEXT PRIMARY KEY NOT NULL"},
    {"value", TextEmpty},
};

// The root of the cascades: rows declared with AccountRef go when their account goes, and their
// own dependants follow, for example account, folder, message, attachment.
constexpr TSchemaColumn AccountsColumns[] = {
    {"id", Key},
    {"display_name", Text},
    {"email_address", Text},
    {"provider", Text},
    {"is_default", Int0},
    {"is_enabled", Int1},
    {"sort_order", Int0},
    {"created_utc", Text},
    {"updated_utc", Text},
};

// account_id is both primary key and foreign key, so an account has at most one settings row and
// the row goes with it. The default ports match the default security modes: 993 for TLS from the
// first byte, 587 for a connection upgraded by STARTTLS. Change a port and its mode together.
constexpr TSchemaColumn AccountSettingsColumns[] = {
    {"account_id", "TEXT PRIMARY KEY NOT NULL REFERENCES accounts(id) ON DELETE CASCADE"},
    {"incoming_host", TextEmpty},
    {"incoming_port", "INTEGER NOT NULL DEFAULT 993"},
    {"incoming_security", "TEXT NOT NULL DEFAULT 'tls'"},
    {"incoming_user", TextEmpty},
    {"outgoing_host", TextEmpty},
    {"outgoing_port", "INTEGER NOT NULL DEFAULT 587"},
    {"outgoing_security", "TEXT NOT NULL DEFAULT 'starttls'"},
    {"outgoing_user", TextEmpty},
    {"credential_key", TextEmpty},
    {"auth_mode", "TEXT NOT NULL DEFAULT 'password'"},
    {"oauth_provider", TextEmpty},
    {"oauth_client_id", TextEmpty},
    {"oauth_tenant", "TEXT NOT NULL DEFAULT 'common'"},
    {"oauth_authority", TextEmpty},
    {"oauth_resource", TextEmpty},
    {"caldav_url", TextEmpty},
    {"carddav_url", TextEmpty},
    {"dav_user", TextEmpty},
    {"dav_sync_state", TextEmpty},
    {"sync_days", "INTEGER NOT NULL DEFAULT 90"},
    {"sync_limit", "INTEGER NOT NULL DEFAULT 250"},
    {"dav_address_book_names", TextEmpty},
    {"dav_task_list_names", TextEmpty},
};

// parent_id points back into the same table. NULL marks a folder without a parent; deleting a
// folder deletes its whole subtree and, through messages.folder_id, the messages in it.
constexpr TSchemaColumn FoldersColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"parent_id", "TEXT NULL REFERENCES folders(id) ON DELETE CASCADE"},
    {"display_name", Text},
    {"folder_kind", Int0},
    {"server_id", TextEmpty},
    {"sort_order", Int0},
    {"unread_count", Int0},
    {"sync_token", TextEmpty},
};

// UNIQUE keeps a folder from being a favorite twice: a second INSERT for it fails. SQLite backs
// the constraint with an index of its own, so the list of indexes below needs no entry for
// folder_id.
constexpr TSchemaColumn FolderFavoritesColumns[] = {
    {"id", Key},
    {"folder_id", "TEXT NOT NULL UNIQUE REFERENCES folders(id) ON DELETE CASCADE"},
    {"sort_order", Int0},
};

// Because id is TEXT, the table keeps a separate integer rowid, and that number, not id, ties a
// message to its row in message_fts. The order of columns matters for speed: SQLite stores a row's
// columns in sequence, so reading one declared after body_text and body_html may have to step over
// long bodies. Several indexes below carry such columns for this reason.
constexpr TSchemaColumn MessagesColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"folder_id", "TEXT NOT NULL REFERENCES folders(id) ON DELETE CASCADE"},
    {"conversation_id", Text},
    {"internet_message_id", TextEmpty},
    {"server_id", TextEmpty},
    {"from_name", TextEmpty},
    {"from_address", TextEmpty},
    {"to_addresses", TextEmpty},
    {"cc_addresses", TextEmpty},
    {"bcc_addresses", TextEmpty},
    {"subject", TextEmpty},
    {"preview", TextEmpty},
    {"body_text", TextEmpty},
    {"body_html", TextEmpty},
    {"body_kind", Int0},
    {"native_message_class", TextEmpty},
    {"native_properties_json", TextEmpty},
    {"received_utc", TextNull},
    {"sent_utc", TextNull},
    {"is_read", Int0},
    {"is_flagged", Int0},
    {"has_reminder", Int0},
    {"has_attachments", Int0},
    {"priority", Int1},
    {"meeting_kind", Int0},
    {"send_state", Int0},
    {"last_error", TextEmpty},
    {"request_delivery_receipt", Int0},
    {"request_read_receipt", Int0},
    {"reply_to_address", TextEmpty},
    {"deferred_until_utc", TextNull},
    {"security_mode", Int0},
    {"created_utc", Text},
    {"updated_utc", Text},
    // length(body_text) + length(body_html), kept by the writers and the body-length
    // triggers, so that a list reads a message's size without reading its bodies. NULL
    // on rows written before the column existed: readers compute the lengths then.
    {"body_length", "INTEGER NULL"},
    // The threading headers In-Reply-To and References.
    {"in_reply_to", TextEmpty},
    {"references_header", TextEmpty},
};

// The cascade from messages removes the row and nothing else: whatever local_path names is outside
// the database and has to be dealt with by the code that deletes the message.
constexpr TSchemaColumn AttachmentsColumns[] = {
    {"id", Key},
    {"message_id", "TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE"},
    {"file_name", Text},
    {"content_type", "TEXT NOT NULL DEFAULT 'application/octet-stream'"},
    {"content_id", TextEmpty},
    {"size_bytes", Int0},
    {"is_inline", Int0},
    {"local_path", TextEmpty},
};

// UNIQUE compares names byte by byte, as no collation is given: "Work" and "work" are two
// categories, while a second "Work" is refused.
constexpr TSchemaColumn CategoriesColumns[] = {
    {"id", Key},
    {"name", "TEXT NOT NULL UNIQUE"},
    {"color", Int},
    {"shortcut", TextEmpty},
};

// The pair is the primary key (see Tables), so a category sits on a message at most once. Deleting
// either side removes the link and leaves the other side in place.
constexpr TSchemaColumn MessageCategoriesColumns[] = {
    {"message_id", "TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE"},
    {"category_id", "TEXT NOT NULL REFERENCES categories(id) ON DELETE CASCADE"},
};

// stop_processing starts at 1 here but at 0 in outlook_server_rules, so code that copies a rule
// from one table to the other must carry the value over and not rely on the default.
constexpr TSchemaColumn MailRulesColumns[] = {
    {"id", Key},
    {"name", Text},
    {"is_enabled", Int1},
    {"sort_order", Int0},
    {"condition_kind", Int0},
    {"condition_value", TextEmpty},
    {"action_kind", Int},
    {"action_value", TextEmpty},
    {"stop_processing", Int1},
};

// SET NULL instead of CASCADE: deleting a category keeps the quick step and empties its
// category_id, so a reader must expect a step whose category is gone.
constexpr TSchemaColumn QuickStepsColumns[] = {
    {"id", Key},
    {"name", Text},
    {"sort_order", Int0},
    {"action_kind", Int},
    {"target_folder_kind", Int0},
    {"category_id", "TEXT NULL REFERENCES categories(id) ON DELETE SET NULL"},
    {"forward_to", TextEmpty},
};

// The ids are plain text without foreign keys, so a queued operation outlives the message, folder
// or account row it names. It carries the server id and the source folder itself and can still be
// read after a local delete. No cascade clears this table: removing an account has to delete its
// operations explicitly.
constexpr TSchemaColumn MailOperationsColumns[] = {
    {"id", Key},
    {"message_id", Text},
    {"account_id", Text},
    {"source_folder_id", Text},
    {"target_folder_id", TextEmpty},
    {"message_server_id", Text},
    {"operation_kind", Int},
    {"bool_value", Int0},
    {"text_value", TextEmpty},
    {"created_utc", Text},
    {"attempt_count", Int0},
    {"last_error", TextEmpty},
    {"internet_message_id", TextEmpty},
    {"sent_mark", TextEmpty},
};

// The key is (message_id, operation_kind): a message has at most one barrier per kind, and a new
// one must replace the old. As in mail_operations there are no foreign keys, so rows leave by an
// explicit DELETE, not with their message.
constexpr TSchemaColumn MailMutationBarriersColumns[] = {
    {"message_id", Text},
    {"account_id", Text},
    {"source_folder_id", Text},
    {"target_folder_id", TextEmpty},
    {"message_server_id", Text},
    {"operation_kind", Int},
    {"bool_value", Int0},
    {"expires_utc", Text},
};

// --- PIM tables ---------------------------------------------------------------------

constexpr TSchemaColumn CalendarsColumns[] = {
    {"id", Key},
    {"account_id", AccountRefNull},
    {"display_name", Text},
    {"color", "INTEGER NOT NULL DEFAULT 4281571839"},
    {"is_default", Int0},
    {"server_id", TextEmpty},
    {"owner_address", TextEmpty},
    {"is_shared", Int0},
    {"is_read_only", Int0},
};

// Times are stored as text, so idx_appointments_range orders and compares them as strings. That
// equals time order only while writers use one fixed layout with leading zeros: "2024-9-1" would
// sort after "2024-10-1". An appointment goes with its calendar, and its meeting_tracking rows go
// with it.
constexpr TSchemaColumn AppointmentsColumns[] = {
    {"id", Key},
    {"calendar_id", "TEXT NOT NULL REFERENCES calendars(id) ON DELETE CASCADE"},
    {"server_id", TextEmpty},
    {"change_key", TextEmpty},
    {"subject", Text},
    {"location", TextEmpty},
    {"start_utc", Text},
    {"end_utc", Text},
    {"is_all_day", Int0},
    {"show_as", "INTEGER NOT NULL DEFAULT 3"},
    {"recurrence", Int0},
    {"recurrence_interval", Int1},
    {"recurrence_days", TextEmpty},
    {"recurrence_day_of_month", Int0},
    {"recurrence_month", Int0},
    {"recurrence_week_index", Int0},
    {"recurrence_range", Int0},
    {"recurrence_end_utc", TextNull},
    {"recurrence_count", Int0},
    {"recurrence_exceptions", TextEmpty},
    {"start_time_zone", "TEXT NOT NULL DEFAULT 'UTC'"},
    {"end_time_zone", "TEXT NOT NULL DEFAULT 'UTC'"},
    {"ical_uid", TextEmpty},
    {"original_start_utc", TextNull},
    {"is_cancelled", Int0},
    {"body", TextEmpty},
    {"reminder_minutes", "INTEGER NOT NULL DEFAULT 15"},
    {"categories", TextEmpty},
    {"is_private", Int0},
    {"priority", Int1},
    {"is_meeting", Int0},
    {"required_attendees", TextEmpty},
    {"optional_attendees", TextEmpty},
    {"resource_attendees", TextEmpty},
    {"allow_new_time_proposal", Int1},
    {"online_meeting_provider", TextEmpty},
    {"online_meeting_url", TextEmpty},
    {"has_attachments", Int0},
    {"organizer_name", TextEmpty},
    {"organizer_address", TextEmpty},
    {"created_utc", Text},
    {"updated_utc", Text},
    {"ical_sequence", Int0},
};

// Contact lists live in this table too: both columns of contact_members refer to contacts(id). A
// query meant for one sort of contact has to filter on contact_kind.
constexpr TSchemaColumn ContactsColumns[] = {
    {"id", Key},
    {"account_id", AccountRefNull},
    {"server_id", TextEmpty},
    {"owner_address", TextEmpty},
    {"owner_display_name", TextEmpty},
    {"is_shared", Int0},
    {"is_read_only", Int0},
    {"contact_kind", Int0},
    {"display_name", Text},
    {"given_name", TextEmpty},
    {"surname", TextEmpty},
    {"company", TextEmpty},
    {"job_title", TextEmpty},
    {"middle_name", TextEmpty},
    {"nick_name", TextEmpty},
    {"file_as", TextEmpty},
    {"department", TextEmpty},
    {"office_location", TextEmpty},
    {"email1", TextEmpty},
    {"email2", TextEmpty},
    {"email3", TextEmpty},
    {"phone_business", TextEmpty},
    {"phone_business2", TextEmpty},
    {"phone_mobile", TextEmpty},
    {"phone_home", TextEmpty},
    {"phone_home2", TextEmpty},
    {"phone_other", TextEmpty},
    {"fax_business", TextEmpty},
    {"fax_home", TextEmpty},
    {"pager", TextEmpty},
    {"postal_address", TextEmpty},
    {"home_address", TextEmpty},
    {"other_address", TextEmpty},
    {"birthday", TextNull},
    {"anniversary", TextNull},
    {"spouse_name", TextEmpty},
    {"manager_name", TextEmpty},
    {"assistant_name", TextEmpty},
    {"web_page", TextEmpty},
    {"im_address", TextEmpty},
    {"photo_path", TextEmpty},
    {"photo_server_id", TextEmpty},
    {"photo_etag", TextEmpty},
    {"certificates_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"business_card_json", TextEmpty},
    {"notes", TextEmpty},
    {"categories", TextEmpty},
    {"follow_up_utc", TextNull},
    {"is_private", Int0},
    {"created_utc", Text},
    {"updated_utc", Text},
};

// Both ends cascade, so deleting a list or a member clears the link. The CHECK in Tables bars a
// list from holding itself directly, but A in B together with B in A passes it, so code that
// expands lists must remember the ones it has visited.
constexpr TSchemaColumn ContactMembersColumns[] = {
    {"list_id", "TEXT NOT NULL REFERENCES contacts(id) ON DELETE CASCADE"},
    {"member_id", "TEXT NOT NULL REFERENCES contacts(id) ON DELETE CASCADE"},
};

// parent_task_id, dependency_ids and flagged_message_id are plain text with '' for none, not
// foreign keys. Deleting the task or message they name leaves the text as it is, so a reader must
// cope with an id that finds no row.
constexpr TSchemaColumn TasksColumns[] = {
    {"id", Key},
    {"account_id", AccountRefNull},
    {"server_id", TextEmpty},
    {"task_list_server_id", TextEmpty},
    {"owner_address", TextEmpty},
    {"owner_display_name", TextEmpty},
    {"is_shared", Int0},
    {"is_read_only", Int0},
    {"subject", Text},
    {"task_state", Int0},
    {"priority", Int1},
    {"start_utc", TextNull},
    {"due_utc", TextNull},
    {"completed_utc", TextNull},
    {"percent_complete", Int0},
    {"body", TextEmpty},
    {"reminder_utc", TextNull},
    {"categories", TextEmpty},
    {"is_private", Int0},
    {"assignment_state", Int0},
    {"delegator", TextEmpty},
    {"assignee", TextEmpty},
    {"is_team_task", Int0},
    {"recurrence", Int0},
    {"recurrence_interval", Int1},
    {"recurrence_days", TextEmpty},
    {"recurrence_day_of_month", Int0},
    {"recurrence_month", Int0},
    {"recurrence_week_index", Int0},
    {"recurrence_range", Int0},
    {"recurrence_end_utc", TextNull},
    {"recurrence_count", Int0},
    {"recurrence_exceptions", TextEmpty},
    {"total_work_minutes", Int0},
    {"actual_work_minutes", Int0},
    {"billing_information", TextEmpty},
    {"mileage", TextEmpty},
    {"companies", TextEmpty},
    {"parent_task_id", TextEmpty},
    {"dependency_ids", TextEmpty},
    {"flagged_message_id", TextEmpty},
    {"has_attachments", Int0},
    {"created_utc", Text},
    {"updated_utc", Text},
};

// The default color, 4294967040, is larger than 2147483647, the highest signed 32-bit value.
// SQLite stores it as it stands, but code has to read and bind it as a 64-bit integer.
constexpr TSchemaColumn NotesColumns[] = {
    {"id", Key},
    {"account_id", AccountRefNull},
    {"server_id", TextEmpty},
    {"owner_address", TextEmpty},
    {"owner_display_name", TextEmpty},
    {"is_shared", Int0},
    {"is_read_only", Int0},
    {"subject", TextEmpty},
    {"body", TextEmpty},
    {"color", "INTEGER NOT NULL DEFAULT 4294967040"},
    {"created_utc", Text},
    {"updated_utc", Text},
    {"has_attachments", Int0},
};

// entity_id has a meaning only together with entity_kind, and the two form the key. A foreign key
// can name just one parent table, so none is declared here, and deleting the entity does not
// remove its reminder state.
constexpr TSchemaColumn ReminderStatesColumns[] = {
    {"entity_id", Text},
    {"entity_kind", Int},
    {"dismissed", Int0},
    {"snooze_until_utc", TextNull},
};

// idx_pim_operations_entity is unique over (entity_id, entity_kind), so an entity has at most one
// queued operation: a later change must update or replace the row, as a plain second INSERT fails.
// mail_operations has no such limit.
constexpr TSchemaColumn PimOperationsColumns[] = {
    {"id", Key},
    {"entity_id", Text},
    {"account_id", Text},
    {"entity_kind", Int},
    {"operation_kind", Int},
    {"server_id", TextEmpty},
    {"owner_address", TextEmpty},
    {"container_server_id", TextEmpty},
    {"bool_value", Int0},
    {"created_utc", Text},
    {"attempt_count", Int0},
    {"last_error", TextEmpty},
    {"base_text", TextEmpty},
};

constexpr TSchemaColumn RecipientHistoryColumns[] = {
    {"address", "TEXT PRIMARY KEY COLLATE NOCASE"},
    {"display_name", TextEmpty},
    {"search_text", TextEmpty},
    {"use_count", Int1},
    {"last_used_utc", Text},
};

// Two separate flags, so one signature can be the default for new mail and another for replies, or
// one can be both.
constexpr TSchemaColumn SignaturesColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"name", Text},
    {"body_html", TextEmpty},
    {"body_text", TextEmpty},
    {"is_default_new", Int0},
    {"is_default_reply", Int0},
};

constexpr TSchemaColumn WritingTemplatesColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"template_kind", Int0},
    {"name", Text},
    {"body_html", TextEmpty},
    {"body_text", TextEmpty},
    {"is_default", Int0},
    {"sort_order", Int0},
};

// --- Outlook-feature tables ---------------------------------------------------------

constexpr TSchemaColumn OutlookResourcesColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"resource_kind", Int},
    {"owner_address", TextEmpty},
    {"display_name", TextEmpty},
    {"server_id", TextEmpty},
    {"parent_server_id", TextEmpty},
    {"is_enabled", Int1},
    {"is_read_only", Int1},
    {"is_auto_mapped", Int0},
    {"last_synchronized_utc", TextNull},
    {"last_error", TextEmpty},
};

// The rights start at 0, so a row inserted with just its ids grants nothing. The table has no
// account_id: deleting an account reaches these rows in two steps, through outlook_resources.
constexpr TSchemaColumn OutlookFolderPermissionsColumns[] = {
    {"id", Key},
    {"resource_id", "TEXT NOT NULL REFERENCES outlook_resources(id) ON DELETE CASCADE"},
    {"user_address", TextEmpty},
    {"user_display_name", TextEmpty},
    {"permission_level", Int0},
    {"can_read_items", Int0},
    {"can_create_items", Int0},
    {"can_create_subfolders", Int0},
    {"can_edit_own_items", Int0},
    {"can_edit_all_items", Int0},
    {"can_delete_own_items", Int0},
    {"can_delete_all_items", Int0},
    {"is_folder_owner", Int0},
    {"is_folder_visible", Int0},
    {"is_inherited", Int0},
};

// A unique index allows one row per account and user_address. The comparison is case-sensitive, so
// writers have to keep to one spelling of an address or the same person gets two rows.
constexpr TSchemaColumn OutlookDelegatesColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"user_address", Text},
    {"user_display_name", TextEmpty},
    {"calendar_level", Int0},
    {"tasks_level", Int0},
    {"inbox_level", Int0},
    {"contacts_level", Int0},
    {"notes_level", Int0},
    {"can_view_private_items", Int0},
    {"receives_meeting_copies", Int0},
    {"meeting_delivery", Int0},
};

// One row per account and feature, by the key in Tables. checked_utc is NULL until a writer sets
// it, which tells a feature not yet checked from one checked with availability 0.
constexpr TSchemaColumn OutlookCapabilitiesColumns[] = {
    {"account_id", AccountRef},
    {"feature", Int},
    {"availability", Int0},
    {"provider", TextEmpty},
    {"detail", TextEmpty},
    {"checked_utc", TextNull},
};

// Reached by the longest of the cascades: account, calendar, appointment, tracking row. SQLite
// carries it through in the one DELETE on accounts.
constexpr TSchemaColumn MeetingTrackingColumns[] = {
    {"id", Key},
    {"appointment_id", "TEXT NOT NULL REFERENCES appointments(id) ON DELETE CASCADE"},
    {"display_name", TextEmpty},
    {"address", TextEmpty},
    {"attendee_role", Int0},
    {"tracking_status", Int0},
    {"response_utc", TextNull},
    {"comment", TextEmpty},
};

// The counterpart of meeting_tracking for tasks. idx_task_tracking_task lets the cascade from
// tasks find these rows without reading the whole table.
constexpr TSchemaColumn TaskTrackingColumns[] = {
    {"id", Key},
    {"task_id", "TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE"},
    {"address", TextEmpty},
    {"display_name", TextEmpty},
    {"assignment_state", Int0},
    {"response_utc", TextNull},
    {"comment", TextEmpty},
};

// entity_kind is text here but an integer in reminder_states and pim_operations, so the values
// cannot be compared or joined directly. Local and server data are kept side by side in the row,
// and resolved_utc stays NULL until it is set.
constexpr TSchemaColumn OutlookConflictsColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"entity_kind", Text},
    {"entity_id", TextEmpty},
    {"server_id", TextEmpty},
    {"local_version", TextEmpty},
    {"server_version", TextEmpty},
    {"local_payload", TextEmpty},
    {"server_payload", TextEmpty},
    {"conflict_state", Int0},
    {"detected_utc", Text},
    {"resolved_utc", TextNull},
};

// server_id has no '' default, unlike in most tables: (account_id, server_id) is unique without a
// WHERE clause, so two groups of one account saved with '' would collide.
constexpr TSchemaColumn Microsoft365GroupsColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"server_id", Text},
    {"display_name", TextEmpty},
    {"email_address", TextEmpty},
    {"description", TextEmpty},
    {"is_member", Int0},
    {"is_favorite", Int0},
    {"member_count", Int0},
    {"owner_count", Int0},
    {"conversation_count", Int0},
    {"event_count", Int0},
    {"file_count", Int0},
    {"folder_count", Int0},
    {"last_activity_utc", TextNull},
    {"last_content_error", TextEmpty},
    {"last_synchronized_utc", TextNull},
};

// label_kind is part of the unique index, so one server id may appear once under each kind within
// an account. A look-up by account and server id alone can therefore return more than one label.
constexpr TSchemaColumn ComplianceLabelsColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"server_id", Text},
    {"label_kind", Int},
    {"name", TextEmpty},
    {"description", TextEmpty},
    {"color", TextEmpty},
    {"is_active", Int1},
    {"tooltip", TextEmpty},
    {"parent_server_id", TextEmpty},
    {"scope", TextEmpty},
    {"behavior", TextEmpty},
    {"retention_action", TextEmpty},
    {"retention_duration", TextEmpty},
    {"priority", Int0},
    {"is_default", Int0},
};

// server_id may stay '' for several rules at once, because the unique index covers just the rows
// where it is not ''. The JSON columns default to '[]', which parses as an empty list; an empty
// string is not valid JSON.
constexpr TSchemaColumn OutlookServerRulesColumns[] = {
    {"id", Key},
    {"account_id", AccountRef},
    {"server_id", TextEmpty},
    {"name", Text},
    {"is_enabled", Int1},
    {"priority", Int0},
    {"is_read_only", Int0},
    {"conditions_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"actions_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"exceptions_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"stop_processing", Int0},
    {"last_error", TextEmpty},
};

// Differs from quick_steps in that the actions are a JSON list, so one step can hold several, and
// in that account_id may be NULL for a step tied to no account.
constexpr TSchemaColumn OutlookQuickStepsColumns[] = {
    {"id", Key},
    {"account_id", AccountRefNull},
    {"name", Text},
    {"sort_order", Int0},
    {"shortcut", TextEmpty},
    {"actions_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"requires_confirmation", Int0},
};

// message_id is the primary key, so a message has at most one state row, and it may have none.
// Join it with LEFT JOIN and take a missing row for the defaults; an inner join would drop those
// messages from the result.
constexpr TSchemaColumn OutlookMessageStateColumns[] = {
    {"message_id", "TEXT PRIMARY KEY NOT NULL REFERENCES messages(id) ON DELETE CASCADE"},
    {"classification", Int0},
    {"snoozed_until_utc", TextNull},
    {"mentions_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"reactions_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"retention_label_id", TextEmpty},
    {"sensitivity_label_id", TextEmpty},
};

// root_folder_id is plain text, not a foreign key: deleting the folder keeps the search folder
// with an id that no longer finds anything.
constexpr TSchemaColumn OutlookSearchFoldersColumns[] = {
    {"id", Key},
    {"account_id", AccountRefNull},
    {"name", Text},
    {"query_text", TextEmpty},
    {"search_scope", "INTEGER NOT NULL DEFAULT 2"},
    {"root_folder_id", TextEmpty},
    {"include_attachments", Int1},
    {"include_properties", Int1},
    {"is_enabled", Int1},
    {"sort_order", Int0},
    {"server_id", TextEmpty},
    {"provider", TextEmpty},
    {"is_roaming", Int0},
    {"last_error", TextEmpty},
};

// conversation_id cannot be a foreign key, since many messages share one value and a parent column
// must be unique. The row thus stays when the last message of the conversation goes, and a later
// message with the same id meets the stored preference again.
constexpr TSchemaColumn ConversationPreferencesColumns[] = {
    {"account_id", Text},
    {"conversation_id", Text},
    {"is_ignored", Int0},
    {"updated_utc", Text},
};

// For items other than those in the attachments table's cascade: item_kind says which table
// item_id belongs to, so no foreign key is possible. Deleting an item must delete its rows here as
// a step of its own, found through idx_outlook_item_attachments_item.
constexpr TSchemaColumn OutlookItemAttachmentsColumns[] = {
    {"id", Key},
    {"item_id", Text},
    {"item_kind", Text},
    {"file_name", Text},
    {"content_type", "TEXT NOT NULL DEFAULT 'application/octet-stream'"},
    {"size_bytes", Int0},
    {"local_path", TextEmpty},
    {"server_id", TextEmpty},
    {"content_hash", TextEmpty},
    {"sync_state", Int0},
    {"is_inline", Int0},
    {"is_contact_photo", Int0},
    {"last_error", TextEmpty},
};

// One row per account. The default day runs from minute 480 to minute 1080, that is from 8 hours
// to 18 hours, a span of 600 minutes or 10 hours. days_of_week is a list of English day names
// parted by blanks.
constexpr TSchemaColumn OutlookWorkingHoursColumns[] = {
    {"account_id", "TEXT PRIMARY KEY NOT NULL REFERENCES accounts(id) ON DELETE CASCADE"},
    {"time_zone", "TEXT NOT NULL DEFAULT 'UTC'"},
    {"days_of_week", "TEXT NOT NULL DEFAULT 'Monday Tuesday Wednesday Thursday Friday'"},
    {"start_minutes", "INTEGER NOT NULL DEFAULT 480"},
    {"end_minutes", "INTEGER NOT NULL DEFAULT 1080"},
    {"source", TextEmpty},
    {"last_synchronized_utc", TextNull},
};

// The key holds account_id, so an address known to two accounts is cached twice. It compares
// case-sensitively, unlike the address in recipient_history, so look-ups must use the spelling
// that was stored.
constexpr TSchemaColumn OutlookDirectoryCacheColumns[] = {
    {"account_id", AccountRef},
    {"address", Text},
    {"server_id", TextEmpty},
    {"display_name", TextEmpty},
    {"company", TextEmpty},
    {"job_title", TextEmpty},
    {"department", TextEmpty},
    {"office_location", TextEmpty},
    {"manager_name", TextEmpty},
    {"manager_address", TextEmpty},
    {"phone_business", TextEmpty},
    {"phone_mobile", TextEmpty},
    {"source", TextEmpty},
    {"is_distribution_list", Int0},
    {"search_text", TextEmpty},
    {"cached_utc", Text},
};

// Creation order of the schema routine (schema_info first, then the routine's list).
constexpr TSchemaTable Tables[] = {
    {"schema_info", SchemaInfoColumns, ""},
    {"accounts", AccountsColumns, ""},
    {"account_settings", AccountSettingsColumns, ""},
    {"folders", FoldersColumns, ""},
    {"folder_favorites", FolderFavoritesColumns, ""},
    {"messages", MessagesColumns, ""},
    {"attachments", AttachmentsColumns, ""},
    {"contacts", ContactsColumns, ""},
    {"contact_members", ContactMembersColumns, "PRIMARY KEY (list_id, member_id), CHECK (list_id <> member_id)"},
    {"calendars", CalendarsColumns, ""},
    {"appointments", AppointmentsColumns, ""},
    {"tasks", TasksColumns, ""},
    {"notes", NotesColumns, ""},
    {"categories", CategoriesColumns, ""},
    {"message_categories", MessageCategoriesColumns, "PRIMARY KEY (message_id, category_id)"},
    {"mail_rules", MailRulesColumns, ""},
    {"quick_steps", QuickStepsColumns, ""},
    {"signatures", SignaturesColumns, ""},
    {"writing_templates", WritingTemplatesColumns, ""},
    {"app_settings", AppSettingsColumns, ""},
    {"reminder_states", ReminderStatesColumns, "PRIMARY KEY (entity_id, entity_kind)"},
    {"mail_operations", MailOperationsColumns, ""},
    {"mail_mutation_barriers", MailMutationBarriersColumns, "PRIMARY KEY (message_id, operation_kind)"},
    {"pim_operations", PimOperationsColumns, ""},
    {"outlook_resources", OutlookResourcesColumns, ""},
    {"outlook_folder_permissions", OutlookFolderPermissionsColumns, ""},
    {"outlook_delegates", OutlookDelegatesColumns, ""},
    {"outlook_capabilities", OutlookCapabilitiesColumns, "PRIMARY KEY (account_id, feature)"},
    {"meeting_tracking", MeetingTrackingColumns, ""},
    {"outlook_conflicts", OutlookConflictsColumns, ""},
    {"microsoft365_groups", Microsoft365GroupsColumns, ""},
    {"compliance_labels", ComplianceLabelsColumns, ""},
    {"outlook_server_rules", OutlookServerRulesColumns, ""},
    {"outlook_quick_steps", OutlookQuickStepsColumns, ""},
    {"outlook_message_state", OutlookMessageStateColumns, ""},
    {"outlook_search_folders", OutlookSearchFoldersColumns, ""},
    {"conversation_preferences", ConversationPreferencesColumns, "PRIMARY KEY (account_id, conversation_id)"},
    {"outlook_item_attachments", OutlookItemAttachmentsColumns, ""},
    {"outlook_working_hours", OutlookWorkingHoursColumns, ""},
    {"outlook_directory_cache", OutlookDirectoryCacheColumns, "PRIMARY KEY (account_id, address)"},
    {"recipient_history", RecipientHistoryColumns, ""},
    {"task_tracking", TaskTrackingColumns, ""},
};

// SQLite uses an expression index only when the query has the same expression. The two date keys
// differ: with received_utc '' and sent_utc set, the CASE key yields sent_utc, while COALESCE
// stops at the '' because it is not NULL. Unique entries are rules as well: creating one fails on
// a table that already holds duplicates. As the statements say IF NOT EXISTS, a changed Target
// under an old name does not reach a file that has that index; it must be dropped first or be
// given a new name.
constexpr TSchemaIndex Indexes[] = {
    {"idx_accounts_sort", "ON accounts(sort_order)", false},
    {"idx_folders_account", "ON folders(account_id, sort_order)", false},
    {"idx_folders_parent", "ON folders(account_id, parent_id, sort_order)", false},
    {"idx_folders_server", "ON folders(account_id, server_id)", false},
    {"idx_folder_favorites_sort", "ON folder_favorites(sort_order)", false},
    {"idx_messages_folder_date", "ON messages(folder_id, received_utc DESC)", false},
    {"idx_messages_conversation", "ON messages(conversation_id, received_utc)", false},
    {"idx_messages_search", "ON messages(subject, from_name, from_address)", false},
    // The two page orders of the message list that users meet first, by date and by
    // sender: each key exactly as the page query writes it, so that a page of a large
    // folder is read from the index without sorting the folder.
    {"idx_messages_folder_effective_date",
        "ON messages(folder_id, (CASE WHEN received_utc IS NOT NULL AND received_utc <> '' THEN received_utc "
        "WHEN sent_utc IS NOT NULL AND sent_utc <> '' THEN sent_utc ELSE created_utc END), id COLLATE NOCASE)",
        false},
    // The order of whole folder lists and of the search folders' reads, newest first:
    // a search folder's first page walks this index and stops at its limit.
    {"idx_messages_folder_list_date", "ON messages(folder_id, COALESCE(received_utc, sent_utc, created_utc))", false},
    {"idx_messages_folder_sender",
        "ON messages(folder_id, (CASE WHEN TRIM(from_name) <> '' THEN TRIM(from_name) ELSE from_address END) COLLATE NOCASE, "
        "id COLLATE NOCASE)",
        false},
    // The unread counts of the folder list: counted in the index, without reading the
    // message rows (whose read state lies behind the bodies).
    {"idx_messages_folder_unread", "ON messages(folder_id) WHERE is_read = 0", false},
    // The synchronizers' per-folder read of message states (GetMessageSyncStates): the
    // state columns, which lie behind the bodies in the row, straight from the index.
    {"idx_messages_folder_sync",
        "ON messages(folder_id, server_id, received_utc, sent_utc, is_read, is_flagged, has_reminder, has_attachments, "
        "priority, meeting_kind, send_state)",
        false},
    // The outbox's questions at start-up and before a send run (what is queued, sending,
    // failed or still being prepared): the few messages that are neither received nor
    // sent, without a pass over the mailbox (whose send state lies behind the bodies).
    // A query reaches it only with this WHERE term written out.
    {"idx_messages_unsent", "ON messages(send_state, created_utc) WHERE send_state NOT IN (0, 4)", false},
    // A message's attachments (the reading pane, the synchronizers' imports) and the
    // cascade when a message is deleted, without a pass over every attachment.
    {"idx_attachments_message", "ON attachments(message_id)", false},
    // The few messages snoozed now, without a pass over every message state.
    {"idx_outlook_message_state_snoozed",
        "ON outlook_message_state(snoozed_until_utc) WHERE snoozed_until_utc IS NOT NULL AND snoozed_until_utc <> ''", false},
    {"idx_appointments_range", "ON appointments(start_utc, end_utc)", false},
    {"idx_appointments_calendar_range", "ON appointments(calendar_id, start_utc, end_utc)", false},
    {"idx_tasks_due", "ON tasks(task_state, due_utc)", false},
    {"idx_tasks_view", "ON tasks(task_state, due_utc, priority DESC, subject)", false},
    {"idx_tasks_owner", "ON tasks(account_id, owner_address, is_shared)", false},
    // A synchronizer's look-up of a task by its server id (compared ignoring case).
    {"idx_tasks_server", "ON tasks(server_id COLLATE NOCASE)", false},
    {"idx_notes_owner", "ON notes(account_id, owner_address, is_shared)", false},
    {"idx_notes_updated", "ON notes(updated_utc DESC)", false},
    {"idx_writing_templates_account", "ON writing_templates(account_id, template_kind, is_default DESC, sort_order, name)", false},
    {"idx_contacts_owner", "ON contacts(account_id, owner_address, is_shared)", false},
    // A synchronizer's look-up of a contact by its server id (compared ignoring case).
    {"idx_contacts_server", "ON contacts(server_id COLLATE NOCASE)", false},
    {"idx_contact_members_member", "ON contact_members(member_id)", false},
    {"idx_mail_operations_account", "ON mail_operations(account_id, created_utc)", false},
    // A message's pending operation of one kind, replaced by each new change of it: found
    // without a pass over every queued operation (a folder marked read queues one each).
    {"idx_mail_operations_message", "ON mail_operations(message_id, operation_kind)", false},
    {"idx_mail_mutation_barriers_account", "ON mail_mutation_barriers(account_id, expires_utc)", false},
    // The expired barriers, dropped before each new one: found without a pass over all.
    {"idx_mail_mutation_barriers_expiry", "ON mail_mutation_barriers(expires_utc)", false},
    {"idx_pim_operations_entity", "ON pim_operations(entity_id, entity_kind)", true},
    {"idx_pim_operations_account", "ON pim_operations(account_id, created_utc)", false},
    // A resource with a server id is one per account, kind, owner and id; one without
    // (a special store the server did not answer for, a folder not yet looked up) is
    // told apart by its own id only, so several of one kind and owner can wait.
    {"idx_outlook_resource_identity", "ON outlook_resources(account_id, resource_kind, owner_address, server_id) WHERE server_id <> ''", true},
    {"idx_outlook_permission_identity", "ON outlook_folder_permissions(resource_id, user_address)", true},
    {"idx_outlook_delegate_identity", "ON outlook_delegates(account_id, user_address)", true},
    {"idx_outlook_conflicts_pending", "ON outlook_conflicts(account_id, conflict_state, detected_utc)", false},
    {"idx_microsoft365_group_server", "ON microsoft365_groups(account_id, server_id)", true},
    {"idx_compliance_label_server", "ON compliance_labels(account_id, label_kind, server_id)", true},
    {"idx_outlook_server_rule_server", "ON outlook_server_rules(account_id, server_id) WHERE server_id <> ''", true},
    {"idx_outlook_quick_steps_sort", "ON outlook_quick_steps(account_id, sort_order, name)", false},
    {"idx_outlook_search_folders_sort", "ON outlook_search_folders(account_id, sort_order, name)", false},
    {"idx_outlook_item_attachments_item", "ON outlook_item_attachments(item_kind, item_id)", false},
    {"idx_task_tracking_task", "ON task_tracking(task_id)", false},
    {"idx_outlook_item_attachments_sync", "ON outlook_item_attachments(sync_state, item_kind, item_id)", false},
    {"idx_outlook_directory_search", "ON outlook_directory_cache(search_text)", false},
    {"idx_recipient_history_search", "ON recipient_history(search_text, use_count DESC, last_used_utc DESC)", false},
};

// The index columns of one message, as SQL over a row named `row` ("new", "old" or a
// table alias): the decoded texts, the recipients To and Cc joined by one blank.
#define VELMORA_MESSAGE_FTS_VALUES(row)                                                                                 \
    row ".rowid, " row ".id, velmora_search_text(" row ".subject), velmora_search_text(" row ".from_name), "            \
        "velmora_search_text(" row ".from_address), velmora_search_text(" row ".to_addresses || ' ' || " row            \
        ".cc_addresses), velmora_search_text(" row ".preview), velmora_search_text(" row ".body_text)"
// Matches VELMORA_MESSAGE_FTS_VALUES position by position: eight names for eight values, rowid
// first. A new searchable text has to be added to both macros, to the view, to the column list in
// CreateMessageFtsSql and to the UPDATE OF list of the update trigger. If one is left out, inserts
// fail or texts land in the wrong column.
#define VELMORA_MESSAGE_FTS_COLUMNS "rowid, message_id, subject, from_name, from_address, recipients, preview, body_text"

// An external-content table does not follow its source by itself, so these triggers do it.
// 'delete' must be given exactly the texts that were indexed, or words stay behind;
// velmora_search_text must therefore give the same result for the same input, and a change to it
// calls for building the index again. The update takes the old row out first, since both use one
// rowid, and leaves out columns such as is_read, so marking mail read costs no indexing. REPLACE
// on messages skips the delete trigger unless recursive_triggers is on.
constexpr TSchemaTrigger Triggers[] = {
    {"messages_search_insert",
        "CREATE TRIGGER IF NOT EXISTS messages_search_insert AFTER INSERT ON messages BEGIN "
        "INSERT INTO message_fts(" VELMORA_MESSAGE_FTS_COLUMNS ") VALUES (" VELMORA_MESSAGE_FTS_VALUES("new") "); END"},
    // The index keeps no copy of the text, so a row is taken out by naming the values it
    // was made of: the decoded old texts.
    {"messages_search_update",
        "CREATE TRIGGER IF NOT EXISTS messages_search_update AFTER UPDATE OF subject, from_name, from_address, to_addresses, "
        "cc_addresses, preview, body_text ON messages BEGIN "
        "INSERT INTO message_fts(message_fts, " VELMORA_MESSAGE_FTS_COLUMNS ") VALUES ('delete', " VELMORA_MESSAGE_FTS_VALUES("old") "); "
        "INSERT INTO message_fts(" VELMORA_MESSAGE_FTS_COLUMNS ") VALUES (" VELMORA_MESSAGE_FTS_VALUES("new") "); END"},
    {"messages_search_delete",
        "CREATE TRIGGER IF NOT EXISTS messages_search_delete AFTER DELETE ON messages BEGIN "
        "INSERT INTO message_fts(message_fts, " VELMORA_MESSAGE_FTS_COLUMNS ") VALUES ('delete', " VELMORA_MESSAGE_FTS_VALUES("old") "); END"},
};

// Whatever writes a body, body_length follows it in the same statement's transaction:
// a writer that sets it right (SaveMessage) costs only the comparison, any other writer
// (an older build, a hand-made UPDATE) has it corrected.
#define VELMORA_BODY_LENGTH_OF_NEW "length(NEW.body_text) + length(NEW.body_html)"
// IS NOT also works with NULL: for bodies of 3 and 5 characters and body_length NULL, "NULL IS NOT
// 8" is true and 8 is written, whereas <> would yield NULL and skip the row. The correcting UPDATE
// ends there, because the WHEN condition is then false, and it does not touch the search index, as
// body_length is not among the columns watched there. length() counts characters of text, not
// bytes.
constexpr TSchemaTrigger BodyLengthTriggers[] = {
    {"messages_body_length_insert",
        "CREATE TRIGGER IF NOT EXISTS messages_body_length_insert AFTER INSERT ON messages "
        "WHEN NEW.body_length IS NOT " VELMORA_BODY_LENGTH_OF_NEW " BEGIN "
        "UPDATE messages SET body_length = " VELMORA_BODY_LENGTH_OF_NEW " WHERE rowid = NEW.rowid; END"},
    {"messages_body_length_update",
        "CREATE TRIGGER IF NOT EXISTS messages_body_length_update AFTER UPDATE OF body_text, body_html, body_length ON messages "
        "WHEN NEW.body_length IS NOT " VELMORA_BODY_LENGTH_OF_NEW " BEGIN "
        "UPDATE messages SET body_length = " VELMORA_BODY_LENGTH_OF_NEW " WHERE rowid = NEW.rowid; END"},
};
#undef VELMORA_BODY_LENGTH_OF_NEW

// The message counts per folder: a message joins the count of its folder when it is
// inserted or moved in, and leaves it when it is deleted or moved out; its read state
// moves it between the unread and the read part. A row goes when its folder holds no
// message any more. "IS 0" as the counting queries' "is_read = 0", never NULL.
#define VELMORA_FOLDER_COUNT_ADD(row)                                                                                   \
    "INSERT INTO message_folder_counts(folder_id, message_count, unread_count) VALUES (" row ".folder_id, 1, " row     \
    ".is_read IS 0) ON CONFLICT(folder_id) DO UPDATE SET message_count = message_count + 1, "                          \
    "unread_count = unread_count + excluded.unread_count; "
// Lowers the counts first and then deletes the row if none are left, so the second statement sees
// the new number: (1, 1) less an unread message gives (0, 0), and the row goes. "IS 0" yields 1 or
// 0 and can be subtracted directly. When the folder has no row, both statements match nothing.
#define VELMORA_FOLDER_COUNT_REMOVE(row)                                                                                \
    "UPDATE message_folder_counts SET message_count = message_count - 1, unread_count = unread_count - (" row          \
    ".is_read IS 0) WHERE folder_id = " row ".folder_id; "                                                              \
    "DELETE FROM message_folder_counts WHERE folder_id = " row ".folder_id AND message_count <= 0; "
// An update counts the new state in before it takes the old one out. Marking the one unread
// message of a folder read goes from (1, 1) to (2, 1) to (1, 0), so the row is not deleted and
// made again; a move touches two rows in the same way. The WHEN clause skips updates that leave
// the folder and the unread state alone, such as writing is_read = 1 over 1. Rows deleted by a
// cascade from folders fire the delete trigger too.
constexpr TSchemaTrigger FolderCountTriggers[] = {
    {"messages_folder_counts_insert",
        "CREATE TRIGGER IF NOT EXISTS messages_folder_counts_insert AFTER INSERT ON messages BEGIN "
        VELMORA_FOLDER_COUNT_ADD("NEW") "END"},
    {"messages_folder_counts_update",
        "CREATE TRIGGER IF NOT EXISTS messages_folder_counts_update AFTER UPDATE OF folder_id, is_read ON messages "
        "WHEN OLD.folder_id IS NOT NEW.folder_id OR (OLD.is_read IS 0) <> (NEW.is_read IS 0) BEGIN "
        VELMORA_FOLDER_COUNT_ADD("NEW") VELMORA_FOLDER_COUNT_REMOVE("OLD") "END"},
    {"messages_folder_counts_delete",
        "CREATE TRIGGER IF NOT EXISTS messages_folder_counts_delete AFTER DELETE ON messages BEGIN "
        VELMORA_FOLDER_COUNT_REMOVE("OLD") "END"},
};
#undef VELMORA_FOLDER_COUNT_ADD
#undef VELMORA_FOLDER_COUNT_REMOVE

}

// FTS5 reads this view by column name, so the aliases must equal the column names in
// CreateMessageFtsSql, and message_rowid its content_rowid. The expressions must yield the same
// texts as VELMORA_MESSAGE_FTS_VALUES: an index rebuilt from the view is later maintained by the
// triggers, whose 'delete' has to name the same words. The extern declaration in the header gives
// this constant its external linkage.
const std::string_view MessageSearchSourceSql
    = "CREATE VIEW IF NOT EXISTS message_search_source AS SELECT rowid AS message_rowid, id AS message_id, "
      "velmora_search_text(subject) AS subject, velmora_search_text(from_name) AS from_name, "
      "velmora_search_text(from_address) AS from_address, velmora_search_text(to_addresses || ' ' || cc_addresses) AS recipients, "
      "velmora_search_text(preview) AS preview, velmora_search_text(body_text) AS body_text FROM messages";

const std::string_view MessageFtsInsertMissingSql
    = "INSERT INTO message_fts(" VELMORA_MESSAGE_FTS_COLUMNS ") SELECT " VELMORA_MESSAGE_FTS_VALUES("m")
      " FROM messages m WHERE NOT EXISTS (SELECT 1 FROM message_fts f WHERE f.rowid = m.rowid)";

// The lower bound is left out and the upper one included, so batches join without overlap: (0,
// 500] and then (500, 1000] take row 500 once. There is no check for rows already indexed, so a
// range must not be run over messages that message_fts holds.
const std::string_view MessageFtsInsertRangeSql
    = "INSERT INTO message_fts(" VELMORA_MESSAGE_FTS_COLUMNS ") SELECT " VELMORA_MESSAGE_FTS_VALUES("m")
      " FROM messages m WHERE m.rowid > :after_rowid AND m.rowid <= :last_rowid";

#undef VELMORA_MESSAGE_FTS_VALUES
#undef VELMORA_MESSAGE_FTS_COLUMNS

// The span points at a constant array with static storage, so it and pointers into it stay valid
// for the whole run, and its length follows the array when a table is added.
std::span<const TSchemaTable> SchemaTables()
{
    return Tables;
}

// Compares names exactly, so "Accounts" finds nothing although SQLite itself ignores case in table
// names. message_fts and message_folder_counts are not in Tables and give null too. The caller
// does not own the result.
const TSchemaTable* FindSchemaTable(std::string_view name)
{
    // The loop variable has to be a reference: the address of a copy would be invalid once the
    // function returns.
    for (const auto& table : Tables)
        if (table.Name == name)
            return &table;
    return nullptr;
}

// For callers that name a column the schema must have, hence a reference and an exception rather
// than null. The reference points into the static column array and stays valid.
const TSchemaColumn& SchemaColumn(std::string_view table, std::string_view column)
{
    const TSchemaTable* definition = FindSchemaTable(table);
    // An unknown table skips the search and ends at the same throw as an unknown column, so the
    // message does not tell which of the two was wrong.
    if (definition != nullptr)
        for (const auto& c : definition->Columns)
            if (c.Name == column)
                return c;
    throw Core::EArgumentException(Core::FormatMessage("The schema has no column %s.%s.", {table, column}));
}

// Joins the columns in array order and then the table constraints. For message_categories the
// result ends in "..., category_id TEXT NOT NULL REFERENCES categories(id) ON DELETE CASCADE,
// PRIMARY KEY (message_id, category_id))". Names go in unquoted, so asName must be a plain
// identifier. An existing table of that name is left as it is, even if its columns differ.
std::string CreateTableSql(const TSchemaTable& table, std::string_view asName)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    // Only the table's own name is replaced. References inside the definitions keep theirs:
    // folders created under another name still has parent_id REFERENCES folders(id), which fits
    // again once the rebuilt table takes the old name.
    sql.append(asName.empty() ? table.Name : asName);
    sql.append(" (");
    bool first = true;
    for (const auto& column : table.Columns) {
        // The separator goes before each column but the first, so no comma is left at the end,
        // which SQLite would reject.
        if (!first)
            sql.append(", ");
        first = false;
        sql.append(column.Name).append(" ").append(column.Definition);
    }
    // SQLite accepts table constraints only after the last column. With empty Constraints the
    // comma must be left out too, or the statement would end in ", )" and fail to parse.
    if (!table.Constraints.empty())
        sql.append(", ").append(table.Constraints);
    sql.append(")");
    return sql;
}

std::span<const TSchemaIndex> SchemaIndexes()
{
    return Indexes;
}

// Throws for an unknown name, unlike FindSchemaTable, so callers need no null check. The match is
// exact and case-sensitive.
const TSchemaIndex& FindSchemaIndex(std::string_view name)
{
    for (const auto& index : Indexes)
        if (index.Name == name)
            return index;
    throw Core::EArgumentException(Core::FormatMessage("The schema has no index %s.", {name}));
}

// Target already begins with ON, so name and target are simply joined: "CREATE UNIQUE INDEX IF NOT
// EXISTS idx_pim_operations_entity ON pim_operations(entity_id, entity_kind)". The table and the
// columns the target names must exist when the statement runs.
std::string CreateIndexSql(const TSchemaIndex& index)
{
    std::string sql = index.Unique ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE INDEX IF NOT EXISTS ";
    sql.append(index.Name).append(" ").append(index.Target);
    return sql;
}

// The module name is pasted into the text, because SQL cannot bind an identifier as a parameter;
// it has to be a registered module that understands the FTS5 options below.
std::string CreateMessageFtsSql(std::string_view module)
{
    // External content: the index holds only the tokens of the decoded texts and reads
    // column values, when asked for them, through message_search_source. No prefix
    // indexes: prefix queries scan the sorted terms instead.
    std::string sql = "CREATE VIRTUAL TABLE IF NOT EXISTS message_fts USING ";
    sql.append(module);
    // message_id is UNINDEXED: a query can return it, but its characters are not searched. With
    // diacritics removed and case folded, a search for "resume" also finds "Résumé". The tokenizer
    // settings are fixed when the table is made, so a change here needs the table dropped, created
    // again and refilled.
    sql.append("(message_id UNINDEXED,subject,from_name,from_address,recipients,preview,body_text,"
               "content='message_search_source',content_rowid='message_rowid',tokenize='unicode61 remove_diacritics 2')");
    return sql;
}

// Create message_fts and register velmora_search_text before these are in place: a trigger that
// cannot resolve a name makes the INSERT, UPDATE or DELETE on messages fail, not just the
// indexing.
std::span<const TSchemaTrigger> MessageFtsTriggers()
{
    return Triggers;
}

// Both triggers name messages.body_length, so on a file without that column it has to be added
// before they are created, or writes to messages fail.
std::span<const TSchemaTrigger> MessageBodyLengthTriggers()
{
    return BodyLengthTriggers;
}

// WITHOUT ROWID stores the rows in the primary key's own tree, so a folder's counts take a single
// search. The key is also what ON CONFLICT(folder_id) in the triggers relies on. A folder without
// messages has no row here, so readers take a missing row for 0 and 0.
const std::string_view MessageFolderCountsTableSql
    = "CREATE TABLE IF NOT EXISTS message_folder_counts (folder_id TEXT NOT NULL PRIMARY KEY, "
      "message_count INTEGER NOT NULL DEFAULT 0, unread_count INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID";

// "is_read IS 0" is 1 for an unread message and 0 otherwise, so SUM counts the unread: is_read
// values 0, 1, 0 give message_count 3 and unread_count 2. GROUP BY yields no row for a folder
// without messages, as the triggers do. It is a plain INSERT, so a folder that already has a row
// makes it fail on the primary key.
const std::string_view MessageFolderCountsFillSql
    = "INSERT INTO message_folder_counts(folder_id, message_count, unread_count) "
      "SELECT folder_id, COUNT(*), SUM(is_read IS 0) FROM messages GROUP BY folder_id";

// These change counts by one and do not recount, so the rows must be right when they start. Run
// the fill and create the triggers in one transaction: a message written between the two would
// stay uncounted.
std::span<const TSchemaTrigger> MessageFolderCountTriggers()
{
    return FolderCountTriggers;
}

}
