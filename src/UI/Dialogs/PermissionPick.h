#pragma once

// The pick of the people a permission dialog (delegates, folder permissions) adds: the
// shared address book, chosen from the To field.

#include <functional>
#include <string>

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

// The To text of a pick in the shared address book, bound to the context's contacts and
// directory first when it is not bound yet; AAnswer, when set, answers in its place
// (tests). False when the pick is cancelled or there is no address book.
bool PickPermissionAddresses(const std::function<bool(std::string& AToText)>& AAnswer,
    Infrastructure::TVelmoraContext* AContext, std::string& AToText);

}
