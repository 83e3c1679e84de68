/*
 * Works on recipient text as plain strings and keeps nothing between calls. One scanner finds the
 * separators outside quotes and angle brackets, and the splitter built on it serves both the name
 * check and the mail-tips query. The name check reads contacts through the repository and writes
 * each match with the formatter, whose quoting matches what the scanner skips, so the result can
 * be split again. The mail-tip lines and the popup bounds are computed from their arguments, apart
 * from the localized texts.
 */
#include "UI/Compose/ComposeRecipients.h"

#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "UI/Views/UiLocalization.h"

#include <algorithm>

namespace Velmora::UI {

namespace {

// Where the entry that starts at AStart ends: the next ";" or "," outside quotes and
// angle brackets, or the end.
size_t RecipientSeparatorAfter(std::string_view AText, size_t AStart)
{
    // Brackets are counted while quotes are a plain flag, because a bracket inside quotes must not
    // change the depth. A quote or bracket that is not closed hides the separators after it, so
    // the entry then runs to the end of the text.
    int depth = 0;
    bool quoted = false;
    for (size_t p = AStart; p < AText.size(); ++p) {
        const char c = AText[p];
        if (quoted) {
            // An escaped character is stepped over with its backslash, so \" does not end the
            // quoted name. This is the counterpart of the escaping in FormatRecipientAddress.
            if (c == '\\' && p + 1 < AText.size())
                ++p;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0 && (c == ';' || c == ','))
            return p;
    }
    return AText.size();
}

bool RecipientNameNeedsQuotes(std::string_view AName)
{
    // A backslash alone needs no quotes: the scanner gives it a meaning only inside them.
    return AName.find_first_of(",;<>\"") != std::string_view::npos;
}

std::string RecipientOfContact(const Domain::TContact& AContact)
{
    const std::string address = Core::TrimCopy(AContact.Email1);
    if (address.empty())
        return {};
    return FormatRecipientAddress(AContact.DisplayName, address);
}

}

std::vector<std::string> SplitRecipientEntries(std::string_view AText)
{
    std::vector<std::string> entries;
    std::string current;
    size_t start = 0;
    // The start may equal the length after a trailing separator. That last round yields an empty
    // entry, which is dropped.
    while (start <= AText.size()) {
        const size_t end = RecipientSeparatorAfter(AText, start);
        current += AText.substr(start, end - start);
        // For "Doe, John <j@x>" the first piece is "Doe" without an at sign and the piece up to
        // the next separator holds "<", so the comma goes back into the text and the loop goes on
        // collecting. For "a@x, b@x" the first piece already has an at sign and the comma
        // separates.
        if (end < AText.size() && AText[end] == ',' && current.find('@') == std::string::npos) {
            // A comma between a name and the bracketed address after it is the name's.
            const size_t next = RecipientSeparatorAfter(AText, end + 1);
            const std::string_view rest = AText.substr(end + 1, next - end - 1);
            if (rest.find('<') != std::string_view::npos && !Core::TrimCopy(current).empty()) {
                current += ',';
                start = end + 1;
                continue;
            }
        }
        std::string entry = Core::TrimCopy(current);
        if (!entry.empty())
            entries.push_back(std::move(entry));
        current.clear();
        if (end >= AText.size())
            break;
        start = end + 1;
    }
    return entries;
}

std::string FormatRecipientAddress(std::string_view ADisplayName, std::string_view AAddress)
{
    const std::string name = Core::TrimCopy(ADisplayName);
    const std::string address = Core::TrimCopy(AAddress);
    if (name.empty())
        return address;
    if (!RecipientNameNeedsQuotes(name))
        return name + " <" + address + ">";
    std::string quoted = "\"";
    // Quotes and backslashes are escaped only here, within the quoted form: the name A"B becomes
    // "A\"B".
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\" <" + address + ">";
}

std::string ResolveRecipientNames(Application::IContactRepository& ARepository, std::string_view AText, int& AUnresolved)
{
    AUnresolved = 0;
    const std::vector<std::string> entries = SplitRecipientEntries(AText);
    std::vector<Domain::TContact> contacts;
    bool contactsRead = false;
    std::string result;
    auto append = [&result](const std::string& AValue) {
        if (!result.empty())
            result += "; ";
        result += AValue;
    };
    for (const std::string& entry : entries) {
        if (entry.find('@') != std::string::npos) {
            append(entry);
            continue;
        }
        // The contacts are read at the first entry that needs them and then reused, so a field of
        // complete addresses causes no read.
        if (!contactsRead) {
            contacts = ARepository.GetContacts({});
            contactsRead = true;
        }
        std::string resolved;
        for (const Domain::TContact& contact : contacts) {
            const std::string fullName = Core::TrimCopy(Core::TrimCopy(contact.GivenName) + " " + Core::TrimCopy(contact.Surname));
            // The first contact that matches decides, even when it yields no address: the search
            // ends and the entry is counted as unresolved.
            if (!Core::AsciiEqualsIgnoreCase(Core::TrimCopy(contact.DisplayName), entry)
                && !Core::AsciiEqualsIgnoreCase(fullName, entry))
                continue;
            if (contact.Kind == Domain::ckDistributionList) {
                // Members without an address are left out of the group's text. The entry counts as
                // unresolved only if no member remains.
                for (const Domain::TContact& member : ARepository.GetDistributionMembers(contact.Id)) {
                    const std::string each = RecipientOfContact(member);
                    if (each.empty())
                        continue;
                    if (!resolved.empty())
                        resolved += "; ";
                    resolved += each;
                }
            } else {
                resolved = RecipientOfContact(contact);
            }
            break;
        }
        if (resolved.empty()) {
            ++AUnresolved;
            append(entry);
        } else {
            append(resolved);
        }
    }
    return result;
}

std::string MailTipsText(const std::vector<Domain::TMailTip>& ATips)
{
    std::string text;
    for (const Domain::TMailTip& tip : ATips) {
        std::string line = Core::TrimCopy(tip.DisplayName).empty() ? tip.Address : tip.DisplayName;
        // The length of the bare name tells later whether something was added, since each part
        // adds at least its ": ".
        const size_t nameLength = line.size();
        auto add = [&line](const std::string& APart) { line += ": " + APart; };
        if (tip.IsMailboxFull)
            add(LocalizedText("compose.mailTips.mailboxFull", "Postfach ist voll"));
        if (tip.IsRestricted)
            add(LocalizedText("compose.mailTips.restricted", "Versand ist eingeschränkt"));
        if (tip.IsExternal)
            add(LocalizedText("compose.mailTips.external", "externer Empfänger"));
        if (!Core::TrimCopy(tip.AutomaticReply).empty())
            add(Core::TrimCopy(tip.AutomaticReply));
        if (!Core::TrimCopy(tip.CustomTip).empty())
            add(Core::TrimCopy(tip.CustomTip));
        if (line.size() == nameLength)
            continue;
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return Core::TrimCopy(text);
}

std::string RecipientAddressOf(std::string_view AEntry)
{
    const std::string entry = Core::TrimCopy(AEntry);
    const size_t close = entry.rfind('>');
    // The search for "<" runs backwards from the last ">", so for "A <b> <c@x>" the result is
    // "c@x". Without a complete pair the whole entry is the address.
    const size_t open = close == std::string::npos ? std::string::npos : entry.rfind('<', close);
    if (open == std::string::npos)
        return entry;
    return Core::TrimCopy(std::string_view(entry).substr(open + 1, close - open - 1));
}

std::string MailTipsRecipients(std::string_view ATo, std::string_view ACc, std::string_view ABcc)
{
    std::string text;
    for (std::string_view field : { ATo, ACc, ABcc })
        for (const std::string& entry : SplitRecipientEntries(field)) {
            const std::string address = RecipientAddressOf(entry);
            if (address.empty())
                continue;
            if (!text.empty())
                text += "; ";
            text += address;
        }
    return text;
}

QRect RecipientSuggestionBounds(const QRect& AField, int AClientWidth, int AClientHeight, int ACount)
{
    const int width = std::min(AClientWidth, std::max(320, AField.width()));
    // Three rows give 31 * 3 + 2 = 95 px; nine would give 281 and are held at 258. A negative
    // count is taken as zero.
    const int height = std::min(31 * std::max(0, ACount) + 2, 258);
    int top = AField.bottom() + 1;
    // QRect::bottom() is the last row inside the field, so top starts one below it. Taking off the
    // field's height leads back to the field's upper edge, and the popup's height then places it
    // directly above. If there is too little room there, it starts at 0.
    if (top + height > AClientHeight)
        top = std::max(0, top - AField.height() - height);
    // The upper limit is held at zero or more, because std::clamp requires that its limits are in
    // order.
    const int left = std::clamp(AField.left(), 0, std::max(0, AClientWidth - width));
    return QRect(left, top, width, height);
}

}
