#pragma once

// The file service of one context: the routines of MessageFiles.h, OutlookMsg.h and
// OutlookFiles.h behind the application's interface, with the context's profile
// database (and its key) for the profile copy. Belongs to the context's thread.

#include "Application/MessageFiles.h"

#include <memory>

namespace Velmora::Infrastructure {

class TVelmoraContext;

std::unique_ptr<Application::IMessageFileService> CreateMessageFileService(TVelmoraContext& AContext);

}
