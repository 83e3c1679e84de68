#pragma once

// The message options of the compose window without the window: the two security flags,
// the priority toggles and the delayed delivery, read and written as the local time of a
// zone in the form "dd.mm.yyyy HH:nn".

#include "Core/DateTime.h"
#include "Domain/Types.h"

#include <string>

namespace Velmora::Domain {
class TTimeZone;
}

namespace Velmora::UI {

// Sign and encrypt are two independent flags of the mode.
Domain::TMailSecurityMode ComposeToggleSign(Domain::TMailSecurityMode AMode);
Domain::TMailSecurityMode ComposeToggleEncrypt(Domain::TMailSecurityMode AMode);
bool ComposeSignChecked(Domain::TMailSecurityMode AMode);
bool ComposeEncryptChecked(Domain::TMailSecurityMode AMode);
// High: high becomes normal, anything else high; low likewise.
Domain::TMailPriority ComposeToggleHighPriority(Domain::TMailPriority APriority);
Domain::TMailPriority ComposeToggleLowPriority(Domain::TMailPriority APriority);

// "dd.mm.yyyy HH:nn" of a local time.
std::string ComposeFormatDelay(Core::TDateTime ALocal);
// Day and month of one or two digits, a four-digit year, hours and minutes, optional
// seconds, blanks around; false for anything else or a date that does not exist.
bool ComposeTryParseDelay(const std::string& AText, Core::TDateTime& ALocal);

enum TComposeDelayResult : uint8_t {
    cdrCleared, // empty answer: send at once
    cdrSet,
    cdrInvalid, // "Datum und Uhrzeit sind ungültig."
    cdrPast, // "Der Versandzeitpunkt muss in der Zukunft liegen."
};

// The prompt's proposal: the set delay as local time, else now plus one hour.
std::string ComposeProposedDelay(Core::TDateTime ADeferredUntilUtc, Core::TDateTime ANowUtc, const Domain::TTimeZone& AZone);
// Applies the answer to ADeferredUntilUtc (unchanged unless cleared or set). A local time
// the zone skips raises Domain::EInvalidLocalTime with the value unchanged; a repeated
// one is read as standard time.
TComposeDelayResult ComposeApplyDelay(const std::string& AAnswer, Core::TDateTime ANowUtc, const Domain::TTimeZone& AZone,
    Core::TDateTime& ADeferredUntilUtc);

}
