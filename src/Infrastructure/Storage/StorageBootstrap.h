#pragma once

// The one-time conversions that bring older data into the split storage layout before
// anything uses the store, and the start-up order that runs them.
//
// - TVelmoraStorageLayout::MigrateLegacyProfileDatabase copies the plain single-file
//   database of an older installation ("velmora.sqlite") into the encrypted profile
//   file through "profile.vmp.migrating".
// - TVelmoraDatabase::SplitIntoMailboxStores gives every account of a profile that
//   still holds all mail its own "mailboxes/<id>/store.vms" (through
//   "store.vms.migrating"), then empties the profile's mail tables and marks the
//   profile with storage_layout "split-v1". Attachment files it relocates below an
//   account's attachment root are encrypted as they are copied (the root's protection
//   is switched on under the store's key).
// - Once the split is complete, every store verified and the profile and the stores
//   synced to disk, the legacy database that the migration read (recorded in the
//   profile as "migrated_legacy_database") is deleted with its companions, so that no
//   plaintext copy of the mail stays behind. A start that finds the record again (the
//   deletion was cut short) deletes it then.
//
// Both run under the data root lock, so two processes that start at once convert once.
// Neither ever replaces a file that appeared meanwhile (renameat2 RENAME_NOREPLACE),
// neither changes the file it reads before its copy is complete and checked, and a
// failure removes the temporary file and leaves the old data as it was: the next start
// tries again.

#include "Infrastructure/Store/DatabaseWriter.h"

#include <string_view>

namespace Velmora::Infrastructure {

class TVelmoraDatabase;
class TVelmoraStorageLayout;
class TVelmoraDatabaseKeyStore;

// Values of schema_info that the conversions write.
inline constexpr std::string_view StorageLayoutKey = "storage_layout";
inline constexpr std::string_view SplitStorageLayout = "split-v1";
inline constexpr std::string_view DatabaseKindKey = "database_kind";
inline constexpr std::string_view ProfileDatabaseKind = "profile";
inline constexpr std::string_view MailboxDatabaseKind = "mailbox";
// The path of the legacy database a profile was migrated from, until it is deleted.
inline constexpr std::string_view MigratedLegacyDatabaseKey = "migrated_legacy_database";
// Appended to the name of a file while it is being built.
inline constexpr std::string_view MigratingSuffix = ".migrating";

// Opens the profile file of ALayout the way a context does at start-up: reads the
// profile key (made when the profile file does not exist yet), migrates a legacy
// database with it, opens the profile and, with AInitializeSchema, splits it into
// mailbox stores. On failure the database is closed or, after the split began, left
// open on the unchanged profile, and the error propagates.
void OpenProfileDatabaseWithBootstrap(TVelmoraDatabase& ADatabase, const TVelmoraStorageLayout& ALayout,
    TVelmoraDatabaseKeyStore& AKeys, bool AInitializeSchema, TVelmoraWritePriority AWritePriority);

}
