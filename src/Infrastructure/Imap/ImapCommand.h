#pragma once

// One IMAP command line under construction (RFC 9051 §2.2.1, §4): the verb and its
// arguments, each either plain text on the line or a literal. A value that contains
// CR, LF, a double quote, a backslash, NUL or 8-bit bytes always becomes a literal, so
// no value can end the line or change the command it belongs to.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

struct TImapCommandPiece {
    bool IsLiteral = false;
    std::string Text;
};

class TImapCommand {
public:
    // AVerb is protocol text of the program ("UID FETCH"); it must hold no CR or LF.
    explicit TImapCommand(std::string_view AVerb);

    // Protocol text of the program (sequence sets, item lists, flag lists), preceded by
    // a blank; raises EArgumentException for CR, LF, NUL or 8-bit bytes.
    TImapCommand& Raw(std::string_view AText);
    // An astring (RFC 9051 §9): an atom when every byte is an atom character, else a
    // quoted string when that is safe, else a literal.
    TImapCommand& String(std::string_view AValue);
    // A mailbox name in UTF-8, sent in modified UTF-7 as an astring ("INBOX" as it is).
    TImapCommand& Mailbox(std::string_view AName);
    // Always a literal (message contents of APPEND).
    TImapCommand& Literal(std::string_view AData);

    const std::vector<TImapCommandPiece>& Pieces() const { return FPieces; }
    // The command's text for logs, literals shown as "{n}".
    std::string Describe() const;

private:
    void AppendText(std::string_view AText);
    std::vector<TImapCommandPiece> FPieces;
};

// How a value travels as an astring.
enum TImapStringForm : uint8_t {
    isfAtom,
    isfQuoted,
    isfLiteral,
};
TImapStringForm ImapStringForm(std::string_view AValue);

// A compact UID set ("1:3,7,9:10") of ascending, distinct or unordered UIDs.
std::string ImapUidSet(std::vector<uint32_t> AUids);
// Whether the text is a sequence set that may stand on a command line.
bool IsImapSequenceSetText(std::string_view AText);

}
