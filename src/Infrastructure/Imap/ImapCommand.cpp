/*
 * Builds a command as alternating text and literal pieces, beginning with the verb. Arguments
 * bring their own leading blank and join the last text piece, while a literal gets a piece of its
 * own. The free functions choose the form in which a value travels and write or check UID sets.
 */
#include "Infrastructure/Imap/ImapCommand.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapTokens.h"
#include "Infrastructure/Imap/ImapUtf7.h"

#include <algorithm>

namespace Velmora::Infrastructure {

namespace {

void CheckProtocolText(std::string_view AText)
{
    for (char c : AText) {
        auto b = static_cast<unsigned char>(c);
        if (b == '\r' || b == '\n' || b == 0 || b >= 0x80)
            throw Core::EArgumentException("An IMAP command text must not contain line breaks or 8-bit bytes.");
    }
}

}

TImapStringForm ImapStringForm(std::string_view AValue)
{
    // An empty value is no atom: it goes out as "" in quotes, where a bare atom would vanish from
    // the line.
    bool atom = !AValue.empty();
    for (char c : AValue) {
        auto b = static_cast<unsigned char>(c);
        if (b == '\r' || b == '\n' || b == '"' || b == '\\' || b == 0 || b >= 0x80)
            return isfLiteral;
        // An astring may hold ']' although a plain atom may not.
        if (!IsImapAtomChar(c) && c != ']')
            atom = false;
    }
    return atom ? isfAtom : isfQuoted;
}

TImapCommand::TImapCommand(std::string_view AVerb)
{
    CheckProtocolText(AVerb);
    FPieces.push_back({false, std::string(AVerb)});
}

void TImapCommand::AppendText(std::string_view AText)
{
    // Text after a literal starts a new piece; appended to the literal it would change its bytes
    // and size.
    if (FPieces.empty() || FPieces.back().IsLiteral)
        FPieces.push_back({false, std::string()});
    FPieces.back().Text += AText;
}

TImapCommand& TImapCommand::Raw(std::string_view AText)
{
    CheckProtocolText(AText);
    AppendText(" ");
    AppendText(AText);
    return *this;
}

TImapCommand& TImapCommand::String(std::string_view AValue)
{
    switch (ImapStringForm(AValue)) {
    case isfAtom:
        AppendText(" ");
        AppendText(AValue);
        break;
    case isfQuoted:
        AppendText(" \"");
        AppendText(AValue);
        AppendText("\"");
        break;
    case isfLiteral:
        Literal(AValue);
        break;
    }
    return *this;
}

TImapCommand& TImapCommand::Mailbox(std::string_view AName)
{
    // INBOX is case-insensitive in IMAP, so "Inbox" and "inbox" are sent in one spelling.
    if (Core::AsciiEqualsIgnoreCase(AName, "INBOX"))
        return String("INBOX");
    return String(EncodeImapUtf7(AName));
}

TImapCommand& TImapCommand::Literal(std::string_view AData)
{
    AppendText(" ");
    FPieces.push_back({true, std::string(AData)});
    return *this;
}

std::string TImapCommand::Describe() const
{
    std::string out;
    for (const auto& piece : FPieces)
        out += piece.IsLiteral ? "{" + std::to_string(piece.Text.size()) + "}" : piece.Text;
    return out;
}

std::string ImapUidSet(std::vector<uint32_t> AUids)
{
    // Sorting and removing duplicates brings runs together: 10, 2, 1, 2, 3 becomes 1, 2, 3, 10 and
    // then "1:3,10".
    std::sort(AUids.begin(), AUids.end());
    AUids.erase(std::unique(AUids.begin(), AUids.end()), AUids.end());
    std::string out;
    size_t i = 0;
    while (i < AUids.size()) {
        size_t j = i;
        while (j + 1 < AUids.size() && AUids[j + 1] == AUids[j] + 1)
            ++j;
        if (!out.empty())
            out += ',';
        out += std::to_string(AUids[i]);
        if (j > i)
            out += ":" + std::to_string(AUids[j]);
        i = j + 1;
    }
    return out;
}

// A letter, blank or line break fails the character test, so accepted text stays a single argument
// when Raw puts it on the line.
bool IsImapSequenceSetText(std::string_view AText)
{
    if (AText.empty())
        return false;
    for (char c : AText)
        if (!((c >= '0' && c <= '9') || c == ':' || c == ',' || c == '*'))
            return false;
    return AText.front() != ',' && AText.back() != ',' && AText.front() != ':' && AText.back() != ':';
}

}
