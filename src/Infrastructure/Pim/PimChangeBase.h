#pragma once

// What a local change of a contact or task is told apart by when the server changed the
// same item too (module Velmora.Infrastructure.PimChangeBase).
//
// The base is the item as it was when last synchronized, before the user's change; it is
// kept with the item's pending save (TPimOperation::BaseText) as a JSON object of field
// key -> value text, one entry per field that an upload writes. A three-way comparison of
// base, local copy and server copy then decides each field:
// - changed by the user only: the user's value stays;
// - changed by the server only: the server's value is taken, without a word;
// - changed by both, to different values: the server's value holds (as without a base),
//   and the user's value is named among what was not taken ("Firma „Lokal“"); a field
//   without a label of its own (surname, birthday, the addresses) is not named;
// - a field the base does not hold (a base written before the field was compared) counts
//   as changed by both whenever local and server copy differ.
// Text compares with CR LF and LF alike; the server's copy is compared repaired, as the
// store hands records out.

#include "Domain/PimEntities.h"

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// The text with every CR LF as LF: the server's text gives CR LF back where the program
// wrote LF.
std::string WithLfBreaks(std::string_view AText);

// The base of a change of this item, as the item is now.
std::string ContactBaseText(const Domain::TContact& AContact);
std::string TaskBaseText(const Domain::TMailTask& ATask);

template <typename TRecord>
struct TChangeMerge {
    // The local copy with the server's changes taken (every field that is not compared
    // is the local one).
    TRecord Merged;
    // The user's values the server's version replaced, as "Feld „Wert“" parts joined by
    // "; "; empty when none.
    std::string NotTaken;
    // Whether Merged holds a change of the user that the server's copy lacks.
    bool KeepsLocalChanges = false;
};

TChangeMerge<Domain::TContact> MergeContactChanges(
    std::string_view ABaseText, const Domain::TContact& ALocal, const Domain::TContact& AServer);
TChangeMerge<Domain::TMailTask> MergeTaskChanges(
    std::string_view ABaseText, const Domain::TMailTask& ALocal, const Domain::TMailTask& AServer);

}
