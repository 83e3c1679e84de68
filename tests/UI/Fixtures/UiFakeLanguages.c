/* A small language library for the user-interface tests: German, English (falling back
 * to German), French (falling back to English) and a right-to-left language, with a
 * user-interface map for the forms and frames the tests build. Texts are ASCII. */

#include <stddef.h>
#include <stdint.h>

/* Serves constant tables of languages, messages and user-interface keys through exported C
   functions that take plain indexes. A caller asks for a count and then fetches one field at a
   time; every text goes through Copy, which widens it to 16-bit units and reports the size needed.
   One language index selects a row of both Languages and Messages, so the two must keep the same
   order. Nothing is ever written to the tables, so calls may come in any order. */
#define EXPORT __attribute__((visibility("default")))

struct row {
    const char* key;
    const char* text;
};

/* The column is the field number callers pass: 0 id, 1 English name, 2 own name, 3 id of the
   fallback language, 4 writing direction. Only key is used; text stays null. */
static const struct row Languages[][5] = {
    { { "de", 0 }, { "German", 0 }, { "Deutsch", 0 }, { "", 0 }, { "ltr", 0 } },
    { { "en", 0 }, { "English", 0 }, { "English", 0 }, { "de", 0 }, { "ltr", 0 } },
    { { "fr", 0 }, { "French", 0 }, { "Francais", 0 }, { "en", 0 }, { "ltr", 0 } },
    { { "he", 0 }, { "Hebrew", 0 }, { "Ivrit", 0 }, { "en", 0 }, { "rtl", 0 } },
};

static const struct row German[] = {
    { "ui.ok", "OK" },
    { "ui.notice", "Hinweis" },
    { "ui.month", "Kalender" },
};
static const struct row English[] = {
    { "ui.ok", "Okay" },
    { "ui.notice", "Notice" },
    { "ui.month", "Calendar" },
    { "messageList.date.today", "Today" },
    { "messageList.group.noSender", "No sender" },
    { "folderTree.favorites", "Favourites" },
    { "velToolBar.Lock", "Lock toolbars" },
};
/* ui.french exists in this table alone, so a lookup through English or German doesn't find it. */
static const struct row French[] = {
    { "ui.ok", "D'accord" },
    { "ui.notice", "Avis" },
    { "ui.french", "Seulement en francais" },
    { "ui.month", "Calendrier" },
    { "messageList.date.today", "Aujourd'hui" },
    { "folderTree.unifiedInbox", "Reception" },
};
static const struct row Hebrew[] = {
    { "ui.ok", "ok-he" },
};

struct table {
    const struct row* rows;
    int32_t count;
};
/* Works on a real array only; given a pointer, sizeof would yield a wrong count. */
#define TABLE(rows) { rows, (int32_t)(sizeof(rows) / sizeof(rows[0])) }
static const struct table Messages[] = { TABLE(German), TABLE(English), TABLE(French), TABLE(Hebrew) };

/* Maps class, component and property, joined by dots, to a message key. The same component name
   may occur under several classes, as MonthLabel does. */
static const struct row UiMap[] = {
    { "TVelPromptDialog.VelPromptDialog.Caption", "ui.notice" },
    { "TVelPromptDialog.OkButton.Text", "ui.ok" },
    { "TVelPromptDialog.FrenchLabel.Text", "ui.french" },
    { "TVelPromptDialog..Text", "ui.ok" },
    { "TVelTestFrame.TestFrame.Hint", "ui.notice" },
    { "TVelTestFrame.FrameLabel.Text", "ui.ok" },
    { "TVelTestFrame.MonthLabel.Text", "ui.month" },
    { "TVelCalendarFrame.MonthLabel.Text", "ui.month" },
    { "TVelCalendarFrame.SelectionDetailsLabel.Text", "ui.notice" },
    { "TVelContactsFrame.ContactNameLabel.Text", "ui.notice" },
};

#define LANGUAGE_COUNT ((int32_t)(sizeof(Languages) / sizeof(Languages[0])))
#define UI_MAP_COUNT ((int32_t)(sizeof(UiMap) / sizeof(UiMap[0])))

/* Returns the full length plus the terminator even when the text is cut or no buffer is given, so
   a caller can ask for the size first. "OK" with capacity 2 writes O and the terminator and
   returns 3. */
static int32_t Copy(const char* text, uint16_t* buffer, int32_t capacity)
{
    int32_t length = 0;
    while (text[length])
        ++length;
    if (buffer && capacity > 0) {
        int32_t n = length < capacity - 1 ? length : capacity - 1;
        /* The step through unsigned char keeps bytes above 127 from being sign-extended. */
        for (int32_t i = 0; i < n; ++i)
            buffer[i] = (uint16_t)(unsigned char)text[i];
        buffer[n] = 0;
    }
    return length + 1;
}

EXPORT int32_t VelmoraLanguagesAbiVersion(void) { return 1; }
EXPORT int32_t VelmoraLanguageCount(void) { return LANGUAGE_COUNT; }

EXPORT int32_t VelmoraLanguageField(int32_t language, int32_t field, uint16_t* buffer, int32_t capacity)
{
    /* 0 means a bad index; an empty text still returns 1 for its terminator. */
    if (language < 0 || language >= LANGUAGE_COUNT || field < 0 || field > 4)
        return 0;
    return Copy(Languages[language][field].key, buffer, capacity);
}

EXPORT int32_t VelmoraLanguageMessageCount(int32_t language)
{
    return language < 0 || language >= LANGUAGE_COUNT ? 0 : Messages[language].count;
}

EXPORT int32_t VelmoraLanguageMessageField(int32_t language, int32_t index, int32_t part, uint16_t* buffer, int32_t capacity)
{
    /* The language is checked first, because the index check already reads Messages[language]. */
    if (language < 0 || language >= LANGUAGE_COUNT || index < 0 || index >= Messages[language].count || part < 0 || part > 1)
        return 0;
    const struct row* m = &Messages[language].rows[index];
    return Copy(part == 0 ? m->key : m->text, buffer, capacity);
}

EXPORT int32_t VelmoraUiMapCount(void) { return UI_MAP_COUNT; }

EXPORT int32_t VelmoraUiMapField(int32_t index, int32_t part, uint16_t* buffer, int32_t capacity)
{
    if (index < 0 || index >= UI_MAP_COUNT || part < 0 || part > 1)
        return 0;
    return Copy(part == 0 ? UiMap[index].key : UiMap[index].text, buffer, capacity);
}
