// RFC 2047 encoded words in header fields, as the IMAP import (the MIME parser) and the
// Exchange reader (a transport header's value) read them: the examples of RFC 2047 §8
// and the lenient readings of common faults keep their text, and a run of encoded-word
// starts that never end is read as its plain text under the strict reading.

#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Mime/GMimeSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Velmora::Infrastructure {
namespace {

std::string Repeated(std::string_view AUnit, size_t ACount)
{
    std::string text;
    for (size_t i = 0; i < ACount; ++i)
        text += AUnit;
    return text;
}

TEST(EncodedWordReadingTest, SubjectsReadTheSameInTheImportAndTheExchangeReader)
{
    struct TCase {
        std::string Value;
        std::string Text;
    };
    const std::string hostile = Repeated("=?utf-8?q?x ", 2000);
    const TCase cases[] = {
        // RFC 2047 §8.
        {"=?ISO-8859-1?Q?a?=", "a"},
        {"=?ISO-8859-1?Q?a?= b", "a b"},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a_b?=", "a b"},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=", "a b"},
        {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?= =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
            "If you can read this you understand the example."},
        {"=?ISO-8859-1?Q?Andr=E9?= Pirard", "André Pirard"},
        // A multi-byte character split over two words.
        {"=?utf-8?q?caf=C3?= =?utf-8?q?=A9?=", "café"},
        // The lenient readings: blanks inside a word, words run into text, a start
        // without its end taken as text up to the next word's end.
        {"=?utf-8?q?a b?=", "a b"},
        {"x=?utf-8?q?a?=y", "xay"},
        {"=?utf-8?q?x =?utf-8?q?y?=", "x =?utf-8?q?y"},
        {"=?utf-8?q?x =?utf-8?q?y", "=?utf-8?q?x =?utf-8?q?y"},
        {"Re: =?utf-8?q?x", "Re: =?utf-8?q?x"},
        // A run of starts that never end is plain text.
        {hostile, hostile.substr(0, hostile.size() - 1)},
        {"=?utf-8?q?Gr=C3=BC=C3=9Fe?= " + hostile, "Grüße " + hostile.substr(0, hostile.size() - 1)},
    };
    for (const TCase& c : cases) {
        const std::string shown = c.Value.substr(0, 60);
        EXPECT_EQ(TransportHeaderValue("Subject: " + c.Value + "\r\nX: y\r\n", "Subject"), c.Text) << shown;
        TImapParsedMessage message;
        ASSERT_TRUE(ParseImapMessage("Subject: " + c.Value + "\r\nMessage-ID: <a@b>\r\n\r\nbody\r\n", message)) << shown;
        EXPECT_EQ(message.Subject, c.Text) << shown;
    }
}

TEST(EncodedWordReadingTest, OnlyARunOfUnterminatedStartsInOneFieldIsReadStrictly)
{
    const size_t run = UnterminatedEncodedWordRun;
    struct TCase {
        std::string Text;
        bool Strict;
    };
    const TCase cases[] = {
        {"Subject: " + Repeated("=?utf-8?q?x ", run), true},
        {"Subject: " + Repeated("=?utf-8?q?x ", run - 1), false},
        // A "?=" after them ends every one.
        {"Subject: " + Repeated("=?utf-8?q?x ", run) + "?=", false},
        {"Subject: " + Repeated("=?utf-8?q?x?= ", 4 * run), false},
        // Continuation lines belong to the field; the next field does not.
        {"Subject: " + Repeated("=?utf-8?q?x\r\n ", run) + "\r\nX: y", true},
        {"Subject: " + Repeated("=?utf-8?q?x ", run / 2) + "\r\nX: " + Repeated("=?utf-8?q?x ", run / 2) + "?=", false},
        {"A: " + Repeated("=?a?q?b ", run / 2) + "?=\r\n" + "B: " + Repeated("=?a?q?b ", run), true},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(HasUnterminatedEncodedWordRun(c.Text), c.Strict) << c.Text;
        EXPECT_EQ(EncodedWordReadingFor(c.Text) != nullptr, c.Strict) << c.Text;
    }
}

}
}
