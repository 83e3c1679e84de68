/*
 * Checks the path from bytes off the wire to typed IMAP responses. TImapResponseReader takes
 * chunks through Feed and hands out whole responses through Next; ParseImapResponse turns one such
 * string into a variant, or throws EImapParseError with a kind, an offset and the line. The parser
 * tests are tables of raw text, while the split-stream tests cut their input at changing places
 * and demand the same responses whatever the cut. Two of them pass a cut response on to the
 * parser, which ties both stages together. The modified UTF-7 codec for mailbox names is tested by
 * itself at the end.
 */
#include "Infrastructure/Imap/ImapParser.h"
#include "Infrastructure/Imap/ImapUtf7.h"

#include <gtest/gtest.h>

#include <random>

namespace Velmora::Infrastructure {
namespace {

// Starts an expected response with its sequence number alone. Each case then sets just the items
// its raw text carries, so an item the parser fills in without cause makes the comparison fail.
TImapFetchResponse Fetch(uint32_t ANumber)
{
    TImapFetchResponse fetch;
    fetch.SequenceNumber = ANumber;
    return fetch;
}

// Raw holds a response without its closing CRLF, the form in which the reader hands it over.
// Expected is compared as a whole, so the kind of response counts as well as its fields.
struct TResponseCase {
    const char* Name;
    std::string Raw;
    TImapResponse Expected;
};

std::vector<TResponseCase> ResponseCases()
{
    std::vector<TResponseCase> cases;
    // A response code splits into a name and an argument: "[READ-WRITE]" has an empty argument,
    // while "[HIGHESTMODSEQ 98765]" further down gives "HIGHESTMODSEQ" and "98765".
    cases.push_back({"tagged ok with code", "A7 OK [READ-WRITE] SELECT completed",
        TImapTaggedResponse {"A7", istOk, {"READ-WRITE", ""}, "SELECT completed"}});
    // The status word is matched in any letter case, but the tag comes back as written, because a
    // client pairs it with the tag it sent.
    cases.push_back({"tagged no, lower-case status", "a1 no [AUTHENTICATIONFAILED] Authentication failed.",
        TImapTaggedResponse {"a1", istNo, {"AUTHENTICATIONFAILED", ""}, "Authentication failed."}});
    cases.push_back({"tagged bad without text", "A2 BAD", TImapTaggedResponse {"A2", istBad, {}, ""}});
    // The code's argument stays one unsplit string up to the bracket, and the parentheses in the
    // free text after it do not start a list.
    cases.push_back({"greeting with capability code",
        "* OK [CAPABILITY IMAP4rev1 LITERAL+ STARTTLS] Dovecot (Debian) ready.",
        TImapStatusResponse {istOk, {"CAPABILITY", "IMAP4rev1 LITERAL+ STARTTLS"}, "Dovecot (Debian) ready."}});
    cases.push_back({"highestmodseq code, bracket ends the number", "* OK [HIGHESTMODSEQ 98765] Highest",
        TImapStatusResponse {istOk, {"HIGHESTMODSEQ", "98765"}, "Highest"}});
    cases.push_back({"bye", "* BYE Logging out", TImapStatusResponse {istBye, {}, "Logging out"}});
    cases.push_back({"continuation", "+ idling", TImapContinuation {"idling"}});
    // A lone plus without the usual blank is a valid continuation with empty text, not an early
    // end of input.
    cases.push_back({"bare continuation (Exchange)", "+", TImapContinuation {""}});
    cases.push_back({"capability", "* CAPABILITY IMAP4rev1 IDLE CONDSTORE",
        TImapCapabilityResponse {{"IMAP4rev1", "IDLE", "CONDSTORE"}}});
    cases.push_back({"enabled", "* ENABLED QRESYNC", TImapEnabledResponse {{"QRESYNC"}}});
    cases.push_back({"exists", "* 23 EXISTS", TImapMessageNumberResponse {imdExists, 23}});
    cases.push_back({"expunge", "* 3 EXPUNGE", TImapMessageNumberResponse {imdExpunge, 3}});
    cases.push_back({"flags with \\*", "* FLAGS (\\Answered \\Flagged $Forwarded)",
        TImapFlagsResponse {{"\\Answered", "\\Flagged", "$Forwarded"}}});
    // The last member is the mod-sequence, 0 when the server sends none.
    cases.push_back({"search", "* SEARCH 2 84 882", TImapSearchResponse {{2, 84, 882}, 0}});
    cases.push_back({"empty search", "* SEARCH", TImapSearchResponse {{}, 0}});
    cases.push_back({"search with modseq (RFC 7162)", "* SEARCH 2 5 (MODSEQ 917162500)",
        TImapSearchResponse {{2, 5}, 917162500}});
    // A single number becomes a range with equal ends, so 41 reads as 41 to 41. For "50:*" the end
    // stays 0 and the last flag says that the range is open.
    cases.push_back({"vanished earlier with star", "* VANISHED (EARLIER) 41,43:45,50:*",
        TImapVanishedResponse {true, {{41, 41, false, false}, {43, 45, false, false}, {50, 0, false, true}}}});
    // Both forms of the name are kept, the decoded one first and then the one sent. "APw" is
    // base64 for the bytes 00 FC, which is ü in UTF-16.
    cases.push_back({"list with modified UTF-7", "* LIST (\\HasNoChildren) \"/\" \"Entw&APw-rfe\"",
        TImapListResponse {false, {"\\HasNoChildren"}, '/', "Entwürfe", "Entw&APw-rfe"}});
    cases.push_back({"list NIL delimiter, atom name", "* LIST () NIL INBOX",
        TImapListResponse {false, {}, 0, "INBOX", "INBOX"}});
    // The announced 11 bytes alone decide where the name ends, so the blank and the quotes inside
    // it are plain data.
    cases.push_back({"list name as literal", "* LIST (\\Marked) \".\" {11}\r\nINBOX.a \"b\"",
        TImapListResponse {false, {"\\Marked"}, '.', "INBOX.a \"b\"", "INBOX.a \"b\""}});
    cases.push_back({"list-extended data skipped", "* LIST (\\Subscribed) \"/\" Foo (\"CHILDINFO\" (\"SUBSCRIBED\"))",
        TImapListResponse {false, {"\\Subscribed"}, '/', "Foo", "Foo"}});
    // An untagged kind without a type of its own keeps its keyword and the rest of the line
    // unparsed.
    cases.push_back({"other untagged kinds are kept", "* STATUS INBOX (MESSAGES 2 UIDNEXT 4)",
        TImapOtherResponse {"STATUS", "INBOX (MESSAGES 2 UIDNEXT 4)"}});
    {
        // The raw text sends the items in another order than the assignments here; the result must
        // not depend on it.
        TImapFetchResponse f = Fetch(5);
        f.Uid = 17;
        f.ModSequence = 1234;
        f.Flags = std::vector<std::string> {"\\Seen", "\\Flagged"};
        cases.push_back({"fetch, items in any order", "* 5 FETCH (MODSEQ (1234) FLAGS (\\Seen \\Flagged) UID 17)", f});
    }
    {
        TImapFetchResponse f = Fetch(1);
        f.Uid = 9;
        f.InternalDate = "17-Jul-1996 02:44:25 -0700";
        f.Rfc822Size = 44827;
        cases.push_back({"fetch date and size",
            "* 1 FETCH (UID 9 INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" RFC822.SIZE 44827)", f});
    }
    {
        // "Subject: x" and two line ends make 14 bytes, "body)" and its line end 7 more: 21. Only
        // the count keeps the inner parenthesis from closing the item list.
        TImapFetchResponse f = Fetch(2);
        f.Uid = 3;
        f.Sections.push_back({"", std::nullopt, false, "Subject: x\r\n\r\nbody)\r\n"});
        cases.push_back({"fetch body literal with CRLF and ) inside",
            "* 2 FETCH (UID 3 BODY[] {21}\r\nSubject: x\r\n\r\nbody)\r\n)", f});
    }
    {
        // The field name in the section is expected in upper case although the server wrote
        // "Message-ID". "<0>" becomes the partial offset 0, and NIL sets the flag with empty data,
        // which differs from an empty literal.
        TImapFetchResponse f = Fetch(2);
        f.Sections.push_back({"HEADER.FIELDS (MESSAGE-ID)", std::nullopt, false, "Message-ID: <a@b>\r\n\r\n"});
        f.Sections.push_back({"1", 0u, true, ""});
        cases.push_back({"fetch header fields and partial NIL",
            "* 2 FETCH (BODY[HEADER.FIELDS (Message-ID)] {21}\r\nMessage-ID: <a@b>\r\n\r\n BODY[1]<0> NIL)", f});
    }
    {
        // The UID stands last on purpose: it is found only if the nested lists before it are
        // skipped to their exact end.
        TImapFetchResponse f = Fetch(4);
        f.Uid = 8;
        cases.push_back({"fetch with envelope and bodystructure skipped",
            "* 4 FETCH (ENVELOPE (\"Mon, 7 Feb 1994\" \"subj\" ((NIL NIL \"a\" \"b.c\")) NIL NIL NIL NIL NIL NIL "
            "\"<id>\") BODYSTRUCTURE (\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL \"7BIT\" 3 1) UID 8)",
            f});
    }
    {
        TImapFetchResponse f = Fetch(7);
        f.Uid = 2;
        cases.push_back({"extension item with a section (RFC 3516 BINARY.SIZE)", "* 7 FETCH (BINARY.SIZE[1] 1024 UID 2)", f});
    }
    {
        // The empty list is assigned explicitly, since the server did send FLAGS, just without a
        // flag in it.
        TImapFetchResponse f = Fetch(6);
        f.Flags = std::vector<std::string> {};
        cases.push_back({"fetch with empty flags (Gmail writes a blank before the paren)", "* 6 FETCH (FLAGS () )", f});
    }
    return cases;
}

TEST(ImapParserTest, RawResponsesToTypedResponses)
{
    // EXPECT lets the remaining cases run after a mismatch, and the trace names the case that
    // failed. An exception from the parser, however, ends the whole test.
    for (const auto& c : ResponseCases()) {
        SCOPED_TRACE(c.Name);
        TImapResponse parsed = ParseImapResponse(c.Raw);
        EXPECT_EQ(parsed, c.Expected) << DescribeImapResponse(parsed);
    }
}

// Offset counts bytes from zero within Raw.
struct TErrorCase {
    std::string Raw;
    TImapParseErrorKind Kind;
    size_t Offset;
};

TEST(ImapParserTest, ErrorsNameKindAndOffset)
{
    // The offset marks the start of the offending token where there is one: the brace at 18 for a
    // literal that promises 10 bytes but has 6, the opening quote at 14 for an unclosed string.
    // Input that just stops reports its length, 24 for the FLAGS case. In the nesting case the
    // first of the hundred parentheses stands at 13, so 77 is the 65th.
    const TErrorCase cases[] = {
        {"", ipeUnexpectedEnd, 0},
        {"(oops", ipeUnrecognizedResponseKind, 0},
        {"A1 MAYBE fine", ipeUnrecognizedResponseKind, 3},
        {"* 12x EXISTS", ipeUnexpectedCharacter, 4},
        {"* 99999999999 EXISTS", ipeNumberTooLarge, 2},
        {"* 1 FETCH (UID abc)", ipeExpectedNumber, 15},
        {"* 1 FETCH (BODY[] {10}\r\nshort)", ipeBadLiteral, 18},
        {"* LIST () \"/\" \"open", ipeBadQuotedString, 14},
        {"* 1 FETCH (FLAGS (\\Seen)", ipeUnexpectedEnd, 24},
        {"* 1 FETCH (X " + std::string(100, '(') + ")", ipeNestingTooDeep, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        try {
            ParseImapResponse(c.Raw);
            ADD_FAILURE() << "no error";
        } catch (const EImapParseError& error) {
            EXPECT_EQ(error.Kind(), c.Kind) << ImapParseErrorKindName(error.Kind());
            EXPECT_EQ(error.Offset(), c.Offset);
            // These inputs are all shorter than 1000 bytes, so the error has to carry the complete
            // response here.
            EXPECT_EQ(error.Line(), c.Raw.substr(0, 1000));
            EXPECT_NE(std::string(error.what()).find("Ungültige IMAP-Antwort"), std::string::npos);
        }
    }
}

TEST(ImapParserTest, GarbageRaisesOnlyTheParseError)
{
    // Some entries sit on number limits: 4294967295 is the largest 32-bit value, 4294967296 one
    // more, and 18446744073709551616 one more than 64 bits hold. The entry with a zero byte needs
    // its explicit length 8, or the string would end at that byte.
    const std::vector<std::string> garbage = {
        "*", "* ", "+", "A1", "A1 ", "* 1", "* 1 FETCH", "* 1 FETCH (", "* 1 FETCH ()", "* 1 FETCH (UID)",
        "* 1 FETCH (BODY[", "* 1 FETCH (BODY[] {", "* 1 FETCH (BODY[] {5", "* 1 FETCH (BODY[] {18446744073709551616}\r\n",
        "* 1 FETCH (BODY[] ~{2}\r\nab)", "* OK [", "* OK [UIDVALIDITY 1", "* LIST", "* LIST (", "* LIST () \"ab\" x",
        "* VANISHED", "* VANISHED (EARLIER", "* VANISHED 1:", "* VANISHED ,", "* SEARCH (MODSEQ", "* SEARCH x",
        "* FLAGS (\\", "* FLAGS (\\* \\", std::string("* OK \0\xff\xfe", 8), "\r\n", "* 1 FETCH (MODSEQ ())",
        "* 1 FETCH (FLAGS (a b) UID 4294967296)", "* 1 FETCH (X [)", "* CAPABILITY (", "A1 OK [ ]",
        "* 4294967295 EXISTS", "* 1 FETCH (INTERNALDATE NIL)", "* LIST () NIL &Jjo", "* LIST () NIL \"&AGE-&-&Jjo-&zz\"",
    };
    for (const auto& raw : garbage) {
        try {
            // Parsing without an error passes too; the test asks only that a failure arrives as
            // EImapParseError. That handler has to come before the general one, which would
            // otherwise report it as foreign.
            ParseImapResponse(raw);
        } catch (const EImapParseError&) {
        } catch (const std::exception& other) {
            ADD_FAILURE() << "'" << raw << "' raised " << typeid(other).name() << ": " << other.what();
        }
    }
}

TEST(ImapResponseReaderTest, ResponsesDeliveredInPieces)
{
    // The 15 bytes of the first literal contain line ends and finish with "{3}" and a CRLF, which
    // looks like another announcement. A reader that searched literal data for line ends or braces
    // would cut in the wrong place.
    const std::string stream = "* 1 FETCH (UID 5 BODY[] {15}\r\nab\r\ncd\r\nef{3}\r\n)\r\n"
                               "* LIST () \"/\" {3}\r\na b\r\n"
                               "A1 OK done\r\n";
    const std::vector<std::string> expected = {
        "* 1 FETCH (UID 5 BODY[] {15}\r\nab\r\ncd\r\nef{3}\r\n)",
        "* LIST () \"/\" {3}\r\na b",
        "A1 OK done",
    };
    // Every split point, and byte by byte: a literal's CRLF often arrives in the next chunk.
    for (size_t chunk = 1; chunk <= stream.size(); chunk = chunk < 8 ? chunk + 1 : chunk * 2) {
        // A first piece of 0, 7, 14 and so on up to 35 bytes shifts all later cuts. At 28 it ends
        // exactly between "{15}" and its CRLF.
        for (size_t first = 0; first < 40; first += 7) {
            TImapResponseReader reader;
            std::vector<std::string> got;
            std::string response;
            reader.Feed(stream.substr(0, first));
            // One piece can complete several responses, so Next is called until it returns false.
            while (reader.Next(response))
                got.push_back(response);
            for (size_t i = first; i < stream.size(); i += chunk) {
                reader.Feed(stream.substr(i, chunk));
                while (reader.Next(response))
                    got.push_back(response);
            }
            ASSERT_EQ(got, expected) << "chunk " << chunk << ", first " << first;
            // Nothing may be left over, not even the CRLF that ends a response and is missing from
            // the returned text.
            EXPECT_EQ(reader.Pending(), 0u);
        }
    }
    // The parser has to agree with the reader about where the literal ends, including its last
    // five bytes "{3}" and CRLF.
    TImapResponse fetch = ParseImapResponse(expected[0]);
    ASSERT_TRUE(std::holds_alternative<TImapFetchResponse>(fetch));
    EXPECT_EQ(std::get<TImapFetchResponse>(fetch).Sections.at(0).Data, "ab\r\ncd\r\nef{3}\r\n");
}

TEST(ImapResponseReaderTest, OversizedLiteralIsPassedOverAndTheStreamStaysInStep)
{
    // A literal beyond the cap is dropped as it arrives; the response reads as if it had
    // announced an empty one, and the responses after it are whole.
    const std::string stream = "* 1 FETCH (UID 5 BODY[] {4096}\r\n" + std::string(4096, 'x')
        + " FLAGS (\\Seen))\r\n* 2 FETCH (UID 6 BODY[] {3}\r\nabc)\r\nA1 OK done\r\n";
    const std::vector<std::string> expected = {
        "* 1 FETCH (UID 5 BODY[] {0}\r\n FLAGS (\\Seen))",
        "* 2 FETCH (UID 6 BODY[] {3}\r\nabc)",
        "A1 OK done",
    };
    // The size belongs to the response just returned and is back at 0 for the next one.
    const std::vector<uint64_t> oversized = {4096, 0, 0};
    // The announcement up to its closing brace is 30 bytes long, so chunks of 30 separate it from
    // its CRLF. The last size delivers the whole stream at once, literal included.
    for (size_t chunk : {size_t(1), size_t(7), size_t(30), size_t(1000), stream.size()})
        for (bool peek : {false, true}) {
            TImapResponseReader reader(1024);
            std::vector<std::string> got;
            std::vector<uint64_t> sizes;
            std::string response;
            for (size_t i = 0; i < stream.size(); i += chunk) {
                reader.Feed(stream.substr(i, chunk));
                // With peek set, HasCompleteResponse is asked before every Next. It must neither
                // lose bytes nor disturb the reported size, so both ways expect equal results.
                while ((!peek || reader.HasCompleteResponse()) && reader.Next(response)) {
                    got.push_back(response);
                    sizes.push_back(reader.OversizedLiteral());
                }
            }
            ASSERT_EQ(got, expected) << "chunk " << chunk << ", peek " << peek;
            EXPECT_EQ(sizes, oversized) << "chunk " << chunk << ", peek " << peek;
            EXPECT_EQ(reader.Pending(), 0u);
        }
    TImapResponse fetch = ParseImapResponse(expected[0]);
    ASSERT_TRUE(std::holds_alternative<TImapFetchResponse>(fetch));
    EXPECT_EQ(std::get<TImapFetchResponse>(fetch).Sections.at(0).Data, "");
    EXPECT_EQ(std::get<TImapFetchResponse>(fetch).Flags, (std::vector<std::string> {"\\Seen"}));
}

TEST(ImapResponseReaderTest, StreamsOfLiteralsBelowAndBeyondTheCapCutAlikeInAnyChunks)
{
    // Responses of several literals each, some beyond the cap, fed in chunks of any size:
    // each comes out as written, a literal beyond the cap as "{0}" without its bytes.
    std::mt19937 random(2027);
    // A small cap brings both kinds of literal into short streams. The fixed seed makes a failing
    // round repeat on the next run.
    const size_t cap = 64;
    for (int round = 0; round < 300; ++round) {
        std::string stream;
        std::vector<std::string> expected;
        std::vector<uint64_t> oversized;
        const int responses = 1 + static_cast<int>(random() % 4);
        for (int r = 0; r < responses; ++r) {
            // written is what goes into the stream, read what Next should return; they part only
            // at literals beyond the cap.
            std::string written = "* " + std::to_string(r + 1) + " FETCH (UID 9";
            std::string read = written;
            uint64_t largest = 0;
            const int literals = static_cast<int>(random() % 3);
            size_t total = written.size();
            for (int l = 0; l < literals; ++l) {
                const bool beyond = random() % 3 == 0;
                // Sizes beyond the cap run from 65 to 364, the others from 0 to 19.
                const size_t size = beyond ? cap + 1 + random() % 300 : random() % 20;
                // Keeps the response, as read, within the cap, with 40 bytes of room for
                // announcements and the end. The start takes 16 bytes, so a first small literal of
                // 8 still fits (16 + 8 + 40 = 64) and one of 9 is left out.
                if (!beyond && total + size + 40 > cap)
                    continue;
                const std::string bytes(size, static_cast<char>('a' + l));
                // The optional plus marks a literal sent without waiting for the server. It
                // survives in a small literal, but the replacement "{0}" has none.
                const std::string announce = " BODY[" + std::to_string(l) + "] {" + std::to_string(size) + (random() % 2 ? "+" : "") + "}\r\n";
                written += announce + bytes;
                if (beyond) {
                    read += " BODY[" + std::to_string(l) + "] {0}\r\n";
                    // When several literals of one response are dropped, the reader reports the
                    // largest size.
                    largest = std::max<uint64_t>(largest, size);
                } else {
                    read += announce + bytes;
                    total += announce.size() + size;
                }
            }
            written += ")";
            read += ")";
            stream += written + "\r\n";
            expected.push_back(read);
            oversized.push_back(largest);
        }
        TImapResponseReader reader(cap);
        std::vector<std::string> got;
        std::vector<uint64_t> sizes;
        std::string response;
        for (size_t at = 0; at < stream.size();) {
            const size_t chunk = 1 + random() % 90;
            reader.Feed(stream.substr(at, chunk));
            at += chunk;
            // Whether to peek first is drawn anew on each turn, so both ways of asking are mixed
            // within one stream.
            while ((random() % 2 == 0 || reader.HasCompleteResponse()) && reader.Next(response)) {
                got.push_back(response);
                sizes.push_back(reader.OversizedLiteral());
            }
        }
        ASSERT_EQ(got, expected) << "round " << round;
        ASSERT_EQ(sizes, oversized) << "round " << round;
        EXPECT_EQ(reader.Pending(), 0u) << "round " << round;
    }
}

TEST(ImapResponseReaderTest, LiteralSizeBeyondAnyLengthIsRefused)
{
    TImapResponseReader reader(1024);
    // The number has 21 digits and does not fit into 64 bits, so the reader could not count the
    // bytes to pass over. Unlike a literal merely above the cap, this raises an error, from Next
    // and at the offset of the brace.
    reader.Feed("* 1 FETCH (BODY[] {123456789012345678901}\r\n");
    std::string response;
    try {
        reader.Next(response);
        ADD_FAILURE() << "no error";
    } catch (const EImapParseError& error) {
        EXPECT_EQ(error.Kind(), ipeLiteralTooLarge);
        EXPECT_EQ(error.Offset(), 18u);
    }
}

TEST(ImapUtf7Test, BothWays)
{
    // An ampersand is written "&-", and the base64 part uses a comma in place of the slash. The
    // last sign lies outside the 16-bit range and is encoded as the surrogate pair D834 DD1E.
    const std::pair<const char*, const char*> cases[] = {
        {"INBOX", "INBOX"},
        {"Entwürfe", "Entw&APw-rfe"},
        {"Gelöschte Elemente", "Gel&APY-schte Elemente"},
        {"Tom & Jerry", "Tom &- Jerry"},
        {"~peter/mail/台北/日本語", "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
        {"𝄞", "&2DTdHg-"},
    };
    for (const auto& [utf8, encoded] : cases) {
        EXPECT_EQ(EncodeImapUtf7(utf8), encoded);
        EXPECT_EQ(DecodeImapUtf7(encoded), utf8);
    }
    // Malformed sequences stay as they are.
    EXPECT_EQ(DecodeImapUtf7("a&b"), "a&b");
    // The exclamation marks are not base64 characters, so the whole run stays, including the minus
    // that would have closed it.
    EXPECT_EQ(DecodeImapUtf7("a&!!-b"), "a&!!-b");
}

}
}
