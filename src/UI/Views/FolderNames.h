#pragma once

// The name a folder is shown by. The store keeps the standard folders under their German
// names; the interface shows such a folder by its kind's name in the interface language.
// A folder the user renamed (its name is no longer the store's name for its kind) and
// every other folder keep the name they have.
//
// Main thread only (reads the localisation catalogue).

#include "Domain/MailEntities.h"

#include <string>
#include <string_view>

namespace Velmora::UI {

std::string ShownFolderName(Domain::TMailFolderKind AKind, std::string_view AStoredName);
std::string ShownFolderName(const Domain::TMailFolder& AFolder);

// The same for the six colour categories every new profile starts with: a category under
// the store's German name of one of them is shown by that colour's name in the interface
// language; a renamed or a user's own category keeps its name.
std::string ShownCategoryName(std::string_view AStoredName);

}
