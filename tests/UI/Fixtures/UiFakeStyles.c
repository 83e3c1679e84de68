/* The resource library of the theme tests: the two styles of the program as style streams.
 * The light style overrides the main accent and carries a "header" that is a font, not a
 * colour; its calendar object sets the grid line, the accent and the month picker's font,
 * with a "text" that is a font and so no colour; the dark style sets a dark widget palette and overrides the PIM secondary
 * colour. */

#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static const char Light[] =
    "{ \"name\": \"Velmora Hell\","
    "  \"palette\": { \"window\": \"#FFF3F6F9\", \"windowtext\": \"#FF1F2D3A\" },"
    "  \"resources\": {"
    "    \"velmorastyle\": { \"accent\": { \"color\": \"#FF0A5C8F\" },"
    "                        \"header\": { \"font\": { \"family\": \"Tervane Sans\", \"size\": 12 } } },"
    "    \"velcalendarstyle\": { \"line\": { \"color\": \"#FFB0007A\" }, \"accent\": { \"color\": \"#FF00A060\" },"
    "                        \"text\": { \"font\": { \"family\": \"Tervane Sans\", \"size\": 30 } },"
    "                        \"compactfont\": { \"font\": { \"family\": \"DejaVu Serif\", \"size\": 11 } } } } }";

static const char Dark[] =
    "{ \"name\": \"Velmora Dunkel\","
    "  \"palette\": { \"window\": \"#FF343A40\", \"windowtext\": \"#FFF2F5F7\", \"base\": \"#FF494F55\","
    "               \"text\": \"#FFF2F5F7\", \"button\": \"#FF535A61\", \"buttontext\": \"#FFF2F5F7\" },"
    "  \"resources\": {"
    "    \"velpimstyle\": { \"secondary\": { \"color\": \"#FF010203\" } } } }";

static int Is(const uint16_t* name, const char* ascii)
{
    size_t i = 0;
    for (; ascii[i]; ++i)
        if (name[i] != (uint16_t)(unsigned char)ascii[i])
            return 0;
    return name[i] == 0;
}

static const char* Find(const uint16_t* name)
{
    if (!name)
        return 0;
    if (Is(name, "STYLE_HELL"))
        return Light;
    if (Is(name, "STYLE_DUNKEL"))
        return Dark;
    return 0;
}

EXPORT int32_t VelmoraResourcesAbiVersion(void) { return 1; }

EXPORT int64_t VelmoraResourceSize(const uint16_t* name)
{
    const char* text = Find(name);
    return text ? (int64_t)strlen(text) : 0;
}

EXPORT int64_t VelmoraResourceRead(const uint16_t* name, void* buffer, int64_t size)
{
    const char* text = Find(name);
    if (!text || size < (int64_t)strlen(text))
        return 0;
    memcpy(buffer, text, strlen(text));
    return (int64_t)strlen(text);
}
