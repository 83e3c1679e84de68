/*
 * Checks both directions between the named parts of a postal address and the text a user edits.
 * PostalAddressText joins the parts into lines, and PostalAddressChanges compares an edited text
 * with the server's parts and returns just the parts to be written.
 */
#include "Domain/PostalAddresses.h"

#include <gtest/gtest.h>

using namespace Velmora::Domain;

namespace {

using TParts = std::vector<TPostalAddressPart>;

// Keeps the order and shows an emptied part as "city=;", which tells a part to be cleared from one
// that is not returned at all.
std::string ShowAddress(const TParts& AParts)
{
    std::string text;
    for (const TPostalAddressPart& part : AParts)
        text += part.Name + "=" + part.Value + ";";
    return text;
}

}

TEST(PostalAddresses, TextListsTheLinesOfTheParts)
{
    // Lines are trimmed and empty ones dropped, so the blank state adds no line.
    EXPECT_EQ(PostalAddressText({{"street", " Hauptstr. 1 \n\n Hinterhaus"}, {"city", "Berlin"}, {"state", "  "}}),
        "Hauptstr. 1\nHinterhaus\nBerlin");
    EXPECT_EQ(PostalAddressText({}), "");
}

TEST(PostalAddresses, ChangesTouchOnlyWhatTheTextChanged)
{
    // The street takes two lines, so a text of four lines fits the parts as 2 + 1 + 1. A text of
    // two lines does not fit: it goes whole into the street, and the other parts are cleared.
    const TParts server = {{"street", "Hauptstr. 1\nHinterhaus"}, {"postalCode", "10115"}, {"city", "Berlin"}};
    struct Case {
        const char* Name;
        const char* Local;
        const char* Expected;
    };
    const Case cases[] = {
        {"the text as read", "Hauptstr. 1\nHinterhaus\n10115\nBerlin", ""},
        {"blanks and empty lines", "  Hauptstr. 1\r\n\nHinterhaus \n10115\nBerlin\n", ""},
        {"one line changed", "Hauptstr. 1\nHinterhaus\n14467\nPotsdam", "postalCode=14467;city=Potsdam;"},
        {"a line of a street of two", "Hauptstr. 2\nHinterhaus\n10115\nBerlin", "street=Hauptstr. 2\nHinterhaus;"},
        {"another shape", "Am Markt 5\n14467 Potsdam", "street=Am Markt 5\n14467 Potsdam;postalCode=;city=;"},
        {"cleared", " \n", "street=;postalCode=;city=;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowAddress(PostalAddressChanges(c.Local, server, "street")), c.Expected) << c.Name;

    // Without parts on the server the text becomes the street; nothing stays nothing.
    EXPECT_EQ(ShowAddress(PostalAddressChanges("Weg 1\nBerlin", {}, "Street")), "Street=Weg 1\nBerlin;");
    EXPECT_EQ(ShowAddress(PostalAddressChanges("", {}, "Street")), "");
    // A server without a street keeps no part but the one that takes the text.
    EXPECT_EQ(ShowAddress(PostalAddressChanges("Berlin, DE", {{"City", "Berlin"}, {"CountryOrRegion", "DE"}}, "Street")),
        "Street=Berlin, DE;City=;CountryOrRegion=;");
}
