/*
 * Writes the compared fields of a contact or task into a JSON base text and later merges a local
 * and a server copy against that base. Two field tables drive both directions: BaseTextOf and
 * MergeChanges walk the same table and read values through ValueOf, so the base and the copies are
 * compared in the same form. The base has to be taken before the user's change is applied, or that
 * change could not be recognized. The merge starts from the local copy and takes over single
 * fields from the server's, collecting the replaced user values that can be named.
 */
#include "Infrastructure/Pim/PimChangeBase.h"

#include "Core/Utf8.h"
#include "Domain/TextRepair.h"

#include <nlohmann/json.hpp>

#include <span>
#include <vector>

namespace Velmora::Infrastructure {

namespace {

using Domain::TContact;
using Domain::TMailTask;

// One compared field: a text member, or a value of its own with the way to take it over.
template <typename TRecord>
struct TChangeField {
    // Its name in the base text; never changes once written.
    const char* Key;
    // Its name in the notice of what was not taken; none: not named.
    const char* Label = nullptr;
    // A field sets either Text or both Value and Take. Without Text the two function pointers are
    // called unchecked, so neither may be null then.
    std::string TRecord::*Text = nullptr;
    // Has to cover everything Take copies: copies with equal values are skipped, and a difference
    // left out here would never be noticed.
    std::string (*Value)(const TRecord&) = nullptr;
    void (*Take)(TRecord&, const TRecord&) = nullptr;
    // The value the notice shows; empty: not named.
    std::string (*Shown)(const TRecord&) = nullptr;
};

// Line breaks are unified here for the base and for both copies, so "a\r\nb" and "a\nb" count as
// the same text and not as a change.
template <typename TRecord>
std::string ValueOf(const TChangeField<TRecord>& AField, const TRecord& ARecord)
{
    return AField.Text ? WithLfBreaks(ARecord.*AField.Text) : AField.Value(ARecord);
}

// Copies the member itself, not the unified text of ValueOf, so the merged record keeps the
// server's line breaks.
template <typename TRecord>
void TakeField(const TChangeField<TRecord>& AField, TRecord& ATo, const TRecord& AFrom)
{
    if (AField.Text)
        ATo.*AField.Text = AFrom.*AField.Text;
    else
        AField.Take(ATo, AFrom);
}

// An empty result keeps the field out of the notice. That covers a missing label, so MergeChanges
// never builds a string from a null Label, and a blank text: a user who cleared a field gets no
// notice when the server's value returns.
template <typename TRecord>
std::string ShownOf(const TChangeField<TRecord>& AField, const TRecord& ARecord)
{
    if (AField.Label == nullptr)
        return {};
    if (AField.Text)
        return Core::Trim(ARecord.*AField.Text).empty() ? std::string() : ARecord.*AField.Text;
    return AField.Shown ? AField.Shown(ARecord) : std::string();
}

// The contact fields a CardDAV upload writes, plus those the notice has always named, in
// the notice's order.
const std::vector<TChangeField<TContact>>& ContactFields()
{
    // Built once on the first call and then shared, so the reference stays valid. A renamed key
    // would not be found in bases already stored, and the field would then count as changed by
    // both.
    static const std::vector<TChangeField<TContact>> fields = {
        {.Key = "name", .Label = "Name", .Text = &TContact::DisplayName},
        {.Key = "company", .Label = "Firma", .Text = &TContact::Company},
        {.Key = "department", .Label = "Abteilung", .Text = &TContact::Department},
        {.Key = "jobTitle", .Label = "Position", .Text = &TContact::JobTitle},
        {.Key = "office", .Label = "Büro", .Text = &TContact::OfficeLocation},
        {.Key = "email1", .Label = "E-Mail", .Text = &TContact::Email1},
        {.Key = "email2", .Label = "E-Mail 2", .Text = &TContact::Email2},
        {.Key = "email3", .Label = "E-Mail 3", .Text = &TContact::Email3},
        {.Key = "phoneBusiness", .Label = "Telefon geschäftlich", .Text = &TContact::PhoneBusiness},
        {.Key = "phoneMobile", .Label = "Mobiltelefon", .Text = &TContact::PhoneMobile},
        {.Key = "phoneHome", .Label = "Telefon privat", .Text = &TContact::PhoneHome},
        {.Key = "phoneOther", .Label = "Weiteres Telefon", .Text = &TContact::PhoneOther},
        {.Key = "webPage", .Label = "Webseite", .Text = &TContact::WebPage},
        {.Key = "notes", .Label = "Notizen", .Text = &TContact::Notes},
        {.Key = "categories", .Label = "Kategorien", .Text = &TContact::Categories},
        {.Key = "surname", .Text = &TContact::Surname},
        {.Key = "givenName", .Text = &TContact::GivenName},
        {.Key = "middleName", .Text = &TContact::MiddleName},
        {.Key = "businessAddress", .Text = &TContact::PostalAddress},
        {.Key = "homeAddress", .Text = &TContact::HomeAddress},
        {.Key = "otherAddress", .Text = &TContact::OtherAddress},
        {.Key = "birthday",
            .Value = [](const TContact& C) { return C.Birthday.ToIso8601(); },
            .Take = [](TContact& ATo, const TContact& AFrom) { ATo.Birthday = AFrom.Birthday; }},
    };
    return fields;
}

// The task fields a CalDAV upload writes, in the notice's order.
const std::vector<TChangeField<TMailTask>>& TaskFields()
{
    static const std::vector<TChangeField<TMailTask>> fields = {
        {.Key = "subject", .Label = "Betreff", .Text = &TMailTask::Subject},
        {.Key = "notes", .Label = "Notizen", .Text = &TMailTask::Body},
        {.Key = "categories", .Label = "Kategorien", .Text = &TMailTask::Categories},
        {.Key = "due", .Label = "Fällig",
            .Value = [](const TMailTask& T) { return T.DueUtc.ToIso8601(); },
            .Take = [](TMailTask& ATo, const TMailTask& AFrom) { ATo.DueUtc = AFrom.DueUtc; },
            .Shown = [](const TMailTask& T) {
                // The notice shows the day only, the first 10 characters, while Value compares the
                // full time; a due time moved within one day is still a change.
                return T.DueUtc.IsNone() ? std::string() : T.DueUtc.DateOnly().ToIso8601().substr(0, 10);
            }},
        // The state with the moment it was reached, as STATUS and COMPLETED go together.
        {.Key = "state", .Label = "Status",
            .Value = [](const TMailTask& T) {
                // The completion time counts only for a completed task, so two copies completed at
                // different moments differ, while a leftover time on an open task does not matter.
                return std::to_string(T.State) + (T.State == Domain::tsCompleted ? " " + T.CompletedUtc.ToIso8601() : "");
            },
            .Take = [](TMailTask& ATo, const TMailTask& AFrom) {
                // Both members are taken together, or a state could end up with the other copy's
                // completion time.
                ATo.State = AFrom.State;
                ATo.CompletedUtc = AFrom.CompletedUtc;
            },
            .Shown = [](const TMailTask& T) { return T.State == Domain::tsCompleted ? std::string("Erledigt") : std::string(); }},
        {.Key = "start",
            .Value = [](const TMailTask& T) { return T.StartUtc.ToIso8601(); },
            .Take = [](TMailTask& ATo, const TMailTask& AFrom) { ATo.StartUtc = AFrom.StartUtc; }},
        {.Key = "percentComplete",
            .Value = [](const TMailTask& T) { return std::to_string(T.PercentComplete); },
            .Take = [](TMailTask& ATo, const TMailTask& AFrom) { ATo.PercentComplete = AFrom.PercentComplete; }},
        {.Key = "priority",
            .Value = [](const TMailTask& T) { return std::to_string(T.Priority); },
            .Take = [](TMailTask& ATo, const TMailTask& AFrom) { ATo.Priority = AFrom.Priority; }},
    };
    return fields;
}

// Empty fields are written too, as "", so the merge can tell a field that was empty from one the
// base does not hold. dump throws on text that is not valid UTF-8.
template <typename TRecord>
std::string BaseTextOf(std::span<const TChangeField<TRecord>> AFields, const TRecord& ARecord)
{
    nlohmann::json base = nlohmann::json::object();
    for (const TChangeField<TRecord>& field : AFields)
        base[field.Key] = ValueOf(field, ARecord);
    return base.dump();
}

// With base "A", local "B" and server "A" the result keeps "B"; with "A", "A", "C" it takes "C"
// silently; with "A", "B", "C" it takes "C" and names "B" if the field has a label.
template <typename TRecord>
TChangeMerge<TRecord> MergeChanges(
    std::span<const TChangeField<TRecord>> AFields, std::string_view ABaseText, const TRecord& ALocal, const TRecord& AServer)
{
    // A base that cannot be read is none: every field then counts as changed by both
    // when the copies differ, which is the rule without a base.
    nlohmann::json base = nlohmann::json::parse(ABaseText, nullptr, false);
    // With exceptions switched off, parse returns a discarded value for broken or empty input.
    // That is no object, and neither is valid JSON such as [], so both end up here.
    if (!base.is_object())
        base = nlohmann::json::object();
    TChangeMerge<TRecord> result {ALocal, {}, false};
    for (const TChangeField<TRecord>& field : AFields) {
        const std::string local = ValueOf(field, ALocal);
        const std::string server = ValueOf(field, AServer);
        // Equal copies need no decision whatever the base says; the same change made on both sides
        // does not set KeepsLocalChanges.
        if (local == server)
            continue;
        const auto was = base.find(field.Key);
        const bool known = was != base.end() && was->is_string();
        // The copies are known to differ here, so a server value equal to the base leaves the
        // user's change as the only one.
        if (known && was->template get<std::string>() == server) {
            // Only the user changed it.
            result.KeepsLocalChanges = true;
            continue;
        }
        // Only Merged is altered; ShownOf below still reads the user's value from ALocal.
        TakeField(field, result.Merged, AServer);
        if (known && was->template get<std::string>() == local)
            continue;
        // Both changed it: the server's value holds, and the user learns which of theirs went.
        if (const std::string shown = ShownOf(field, ALocal); !shown.empty())
            result.NotTaken += (result.NotTaken.empty() ? "" : "; ") + std::string(field.Label) + " „" + shown + "“";
    }
    return result;
}

}

std::string ContactBaseText(const TContact& AContact)
{
    return BaseTextOf<TContact>(ContactFields(), AContact);
}

std::string TaskBaseText(const TMailTask& ATask)
{
    return BaseTextOf<TMailTask>(TaskFields(), ATask);
}

TChangeMerge<TContact> MergeContactChanges(std::string_view ABaseText, const TContact& ALocal, const TContact& AServer)
{
    // The repair works in place, hence the copy. Unrepaired server text would differ from a base
    // made of repaired text and pass for a change on the server.
    TContact server = AServer;
    Domain::RepairContactText(server);
    return MergeChanges<TContact>(ContactFields(), ABaseText, ALocal, server);
}

TChangeMerge<TMailTask> MergeTaskChanges(std::string_view ABaseText, const TMailTask& ALocal, const TMailTask& AServer)
{
    // Repaired for the same reason as a contact; values taken over into Merged are the repaired
    // ones too.
    TMailTask server = AServer;
    Domain::RepairTaskText(server);
    return MergeChanges<TMailTask>(TaskFields(), ABaseText, ALocal, server);
}

std::string WithLfBreaks(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    // Only a CR directly before an LF is dropped, so a lone CR stays, also at the end of the text,
    // where the bounds check prevents a read past it.
    for (size_t i = 0; i < AText.size(); ++i)
        if (!(AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n'))
            out += AText[i];
    return out;
}

}
