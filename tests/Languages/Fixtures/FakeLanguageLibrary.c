/* A stand-in for the language library with small tables of its own, compiled once per
 * variant. The good variant serves the catalogue tests (fallback chains, a right-to-left
 * language, plural keys); each broken variant breaks exactly one thing the program
 * must refuse. Written in C on purpose: the program binds the interface as plain C. */

#include <stddef.h>
#include <stdint.h>

/* Keeps the entry points in the dynamic symbol table even when the build hides symbols by default,
   so a lookup by name still finds them. */
#define EXPORT __attribute__((visibility("default")))

typedef uint16_t unit;

/* Texts are ASCII here, widened on the fly, except the Arabic native name. */
struct text {
    /* Must be set whenever wide is null, because Copy then reads it without a test of its own. */
    const char* ascii;
    const unit* wide;
};

/* The closing 0 is needed: Copy counts units up to it. Seven letters give a length of 7 and an
   answer of 8. */
static const unit ArabicName[] = { 0x0627, 0x0644, 0x0639, 0x0631, 0x0628, 0x064A, 0x0629, 0 };

struct language {
    /* The position is the field number of VelmoraLanguageField: 0 tag, 1 English name, 2 native
       name, 3 fallback tag, 4 direction. */
    struct text fields[5];
};

#if defined(FAKE_NO_TAG)
#define DE_TAG ""
#else
#define DE_TAG "de"
#endif
#if defined(FAKE_BAD_DIRECTION)
#define AR_DIRECTION "sideways"
#else
#define AR_DIRECTION "RTL"
#endif

/* The row position is the language number and must match the order of Messages. Fallback tags form
   chains such as en_GB to en to de; the British row writes "EN" and "Ltr" so that a reader also
   meets other letter case. */
static const struct language Languages[] = {
    { { { DE_TAG, 0 }, { "German", 0 }, { "Deutsch", 0 }, { "", 0 }, { "ltr", 0 } } },
    { { { "en", 0 }, { "English", 0 }, { "English", 0 }, { "de", 0 }, { "ltr", 0 } } },
    { { { "fr", 0 }, { "French", 0 }, { "Francais", 0 }, { "en", 0 }, { "ltr", 0 } } },
    { { { "ar", 0 }, { "Arabic", 0 }, { 0, ArabicName }, { "", 0 }, { AR_DIRECTION, 0 } } },
    { { { "en_GB", 0 }, { "British English", 0 }, { "british English", 0 }, { "EN", 0 }, { "Ltr", 0 } } },
};

struct message {
    const char* key;
    const char* text;
};

static const struct message German[] = {
    { "common.cancel", "Abbrechen" },
    { "mail.count", "%d Nachrichten in %s" },
    { "only.german", "Nur Deutsch" },
    { "notes.count.one", "Eine Notiz" },
    { "notes.count.other", "%d Notizen" },
    { "ui.0000000000000001", "Datei" },
};
/* Both "repeated" rows are handed out, each at its own index; nothing here merges duplicate keys. */
static const struct message English[] = {
    { "common.cancel", "Cancel" },
    /* A translation with one placeholder too many: callers pass two arguments. */
    { "mail.count", "%d messages in %s (%d unread)" },
    { "only.english", "English only" },
    { "notes.count.one", "One note" },
    { "notes.count.other", "%d notes" },
    { "ui.0000000000000001", "File" },
    { "repeated", "first" },
    { "repeated", "second" },
};
static const struct message French[] = {
    { "common.cancel", "Annuler" },
    { "mail.count", "%d messages dans %s" },
    { "notes.count.one", "Une note" },
    { "product", "Bienvenue dans velmora" },
};
/* Has neither a "one" nor an "other" form of notes.count, while German and English have just those
   two. */
static const struct message Arabic[] = {
    { "common.cancel", "cancel-ar" },
    { "notes.count.zero", "no notes" },
    { "notes.count.two", "two notes" },
    { "notes.count.few", "%d few notes" },
    { "notes.count.many", "%d many notes" },
};
static const struct message British[] = {
    { "colour", "Colour" },
};

struct table {
    const struct message* rows;
    int32_t count;
};

/* Works on real arrays only; for a pointer, sizeof would give the pointer's size and so a wrong
   count. */
#define TABLE(rows) { rows, (int32_t)(sizeof(rows) / sizeof(rows[0])) }
static const struct table Messages[] = { TABLE(German), TABLE(English), TABLE(French), TABLE(Arabic), TABLE(British) };

/* Here key holds a property path and text holds the key of a message, not a text to show. */
static const struct message UiMap[] = {
    { "TVelComposeForm.Ribbon.AppButtonCaption", "ui.0000000000000001" },
    { "TVelComposeForm.CancelButton.Text", "common.cancel" },
};

#if defined(FAKE_ZERO_LANGUAGES)
#define LANGUAGE_COUNT 0
#else
#define LANGUAGE_COUNT ((int32_t)(sizeof(Languages) / sizeof(Languages[0])))
#endif

/* Answers with the full length including the closing 0, whatever fits. "German" answers 7; with a
   capacity of 4 the buffer gets "Ger" and a 0, and the answer is still 7. A null buffer or a
   capacity of 0 only asks for the length. */
static int32_t Copy(const struct text* t, unit* buffer, int32_t capacity)
{
    int32_t length = 0;
    if (t->wide) {
        while (t->wide[length])
            ++length;
    } else {
        while (t->ascii[length])
            ++length;
    }
    if (buffer && capacity > 0) {
        int32_t n = length < capacity - 1 ? length : capacity - 1;
        for (int32_t i = 0; i < n; ++i)
            buffer[i] = t->wide ? t->wide[i] : (unit)(unsigned char)t->ascii[i];
        buffer[n] = 0;
    }
#if defined(FAKE_CHANGING_LENGTH)
    /* The second read of a text answers with another length than the first. */
    if (buffer && capacity > 0)
        return length + 2;
#endif
#if defined(FAKE_ZERO_LENGTH)
    /* The buffer has been filled by now; only the answer is 0, the same as for an index out of
       range. */
    return 0;
#endif
    return length + 1;
}

static int32_t CopyAscii(const char* ascii, unit* buffer, int32_t capacity)
{
    struct text t = { ascii, 0 };
    return Copy(&t, buffer, capacity);
}

EXPORT int32_t VelmoraLanguagesAbiVersion(void)
{
#if defined(FAKE_WRONG_VERSION)
    return 2;
#else
    return 1;
#endif
}

EXPORT int32_t VelmoraLanguageCount(void)
{
    return LANGUAGE_COUNT;
}

#if !defined(FAKE_MISSING_EXPORT)
/* In the variant without this function the other entry points still exist, so only the lookup of
   this one name fails. */
EXPORT int32_t VelmoraLanguageField(int32_t language, int32_t field, unit* buffer, int32_t capacity)
{
    if (language < 0 || language >= LANGUAGE_COUNT || field < 0 || field > 4)
        return 0;
    return Copy(&Languages[language].fields[field], buffer, capacity);
}
#endif

EXPORT int32_t VelmoraLanguageMessageCount(int32_t language)
{
    if (language < 0 || language >= LANGUAGE_COUNT)
        return 0;
#if defined(FAKE_EMPTY_MESSAGES)
    if (language == 1)
        return 0;
#endif
    return Messages[language].count;
}

EXPORT int32_t VelmoraLanguageMessageField(int32_t language, int32_t index, int32_t part, unit* buffer, int32_t capacity)
{
    /* The language is tested first because Messages[language] is read in the same condition; the
       order of the tests keeps that read inside the array. */
    if (language < 0 || language >= LANGUAGE_COUNT || index < 0 || index >= Messages[language].count || part < 0 || part > 1)
        return 0;
    const struct message* m = &Messages[language].rows[index];
    return CopyAscii(part == 0 ? m->key : m->text, buffer, capacity);
}

EXPORT int32_t VelmoraUiMapCount(void)
{
#if defined(FAKE_EMPTY_UI_MAP)
    return 0;
#else
    return (int32_t)(sizeof(UiMap) / sizeof(UiMap[0]));
#endif
}

EXPORT int32_t VelmoraUiMapField(int32_t index, int32_t part, unit* buffer, int32_t capacity)
{
    /* Asks the count function rather than the array, so the variant with an empty map refuses each
       index here too. */
    if (index < 0 || index >= VelmoraUiMapCount() || part < 0 || part > 1)
        return 0;
    return CopyAscii(part == 0 ? UiMap[index].key : UiMap[index].text, buffer, capacity);
}
