/*
 * Calls the naming helpers with fixed texts and compares what they return. The helpers build on
 * one idea: a standard folder name such as "Kalender" says nothing about whose calendar it is, so
 * it gives way to an address or is left out. No state is shared between the tests, and a failing
 * table row prints its input.
 */
#include "Domain/DisplayNames.h"

#include <gtest/gtest.h>

using namespace Velmora::Domain;

TEST(DisplayNames, StandardFolderNames)
{
    struct Case {
        const char* Name;
        bool Expected;
    };
    // Blanks and tabs around a name do not count, so "  sent items \t" is found. The list holds
    // particular names, not every plausible one: "Gesendet" is expected to be unknown.
    const Case cases[] = {
        {"Inbox", true},
        {"  sent items \t", true},
        {"INBOX", true},
        {"Entw\u00fcrfe", true},
        {"GEL\u00f6SCHTE ELEMENTE", true},
        // Only A to Z fold: a capital umlaut is another letter.
        {"ENTW\u00dcRFE", false},
        {"Gesendet", false},
        {"Junk-E-Mail", true},
        {"Notizen", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsStandardFolderName(c.Name), c.Expected) << c.Name;
}

TEST(DisplayNames, PreferSpecificName)
{
    EXPECT_EQ(PreferSpecificName("  Anna Meier ", "anna@example.com"), "Anna Meier");
    // The address arrives with a blank on each side and is returned without them, so the fallback
    // is trimmed too.
    EXPECT_EQ(PreferSpecificName("Kalender", " anna@example.com "), "anna@example.com");
    EXPECT_EQ(PreferSpecificName(" ", "anna@example.com"), "anna@example.com");
    // The fallback is taken as it is, even when it is itself a standard name or empty.
    EXPECT_EQ(PreferSpecificName("Inbox", "Calendar"), "Calendar");
    EXPECT_EQ(PreferSpecificName("", ""), "");
}

TEST(DisplayNames, CalendarDisplayName)
{
    struct Case {
        const char* Owner;
        const char* Address;
        const char* Calendar;
        bool IsDefault;
        const char* Expected;
    };
    // The owner comes first and falls back to the address when it is a standard name. The calendar
    // is added after a dash unless it is empty, standard or the default one. A calendar that
    // repeats the owner in other case appears once, in the calendar's spelling: "anna meier". With
    // nothing to go by, the result is "Kalender".
    const Case cases[] = {
        {"Anna Meier", "anna@example.com", "Projekte", false, "Anna Meier \u2014 Projekte"},
        {"Anna Meier", "anna@example.com", "Kalender", false, "Anna Meier"},
        {"Anna Meier", "anna@example.com", " calendar ", false, "Anna Meier"},
        {"Anna Meier", "anna@example.com", "Projekte", true, "Anna Meier"},
        {"Anna Meier", "anna@example.com", "", false, "Anna Meier"},
        {"Anna Meier", "anna@example.com", "anna meier", false, "anna meier"},
        {"Kalender", "anna@example.com", "Projekte", false, "anna@example.com \u2014 Projekte"},
        {"", "", "", true, "Kalender"},
        {"", "", "Projekte", false, "Projekte"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarDisplayName(c.Owner, c.Address, c.Calendar, c.IsDefault), c.Expected)
            << c.Owner << "|" << c.Calendar;
}

TEST(DisplayNames, FolderShownInNavigation)
{
    TMailFolder folder;
    EXPECT_TRUE(IsFolderShownInNavigation(folder));
    folder.SyncToken = "ews-sync:abc";
    EXPECT_TRUE(IsFolderShownInNavigation(folder));
    // The marker is found behind other token text and in capitals.
    folder.SyncToken = "ews-sync:abc|NAVIGATION-HIDDEN:1";
    EXPECT_FALSE(IsFolderShownInNavigation(folder));
    // The marker's name alone hides nothing; with the value 0 the folder stays visible.
    folder.SyncToken = "navigation-hidden:0";
    EXPECT_TRUE(IsFolderShownInNavigation(folder));
}
