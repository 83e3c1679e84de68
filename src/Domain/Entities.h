#pragma once

// The records of the domain, by area: mail, PIM and automation. The conventions that
// hold for all of them are described in MailEntities.h.

#include "Domain/AutomationEntities.h"
#include "Domain/MailEntities.h"
#include "Domain/PimEntities.h"
