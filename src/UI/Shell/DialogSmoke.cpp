/*
 * Compares plain values read from a dialog; OK and cancel sharing the same left edge already fails
 * the order check.
 */
#include "UI/Shell/DialogSmoke.h"

namespace Velmora::UI {

bool DialogSmokePromptOrderOk(bool AOkIsDefault, bool ACancelIsCancel, int AOkLeft, int ACancelLeft)
{
    return AOkIsDefault && ACancelIsCancel && AOkLeft < ACancelLeft;
}

bool DialogSmokeRecipientsPreserved(const std::string& ASet, const std::string& AReadBack) { return AReadBack == ASet; }

bool DialogSmokeRecipientsCommitted(const std::string& APending) { return APending.empty(); }

}
