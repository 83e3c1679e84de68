/* A stand-in for the optional resource library. The resource name selects the case:
 * "STYLE_HELL" is a small style, "EXACT" is exactly 64 MiB, "TOO_BIG" one byte more,
 * "ZERO" is empty and "SHORT" reads one byte less than its size. */

#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int Is(const uint16_t* name, const char* ascii)
{
    size_t i = 0;
    for (; ascii[i]; ++i)
        if (name[i] != (uint16_t)(unsigned char)ascii[i])
            return 0;
    return name[i] == 0;
}

static const char Style[] = "light style";
#define MIB64 ((int64_t)67108864)

EXPORT int32_t VelmoraResourcesAbiVersion(void)
{
#if defined(FAKE_WRONG_VERSION)
    return 3;
#else
    return 1;
#endif
}

EXPORT int64_t VelmoraResourceSize(const uint16_t* name)
{
    if (!name)
        return 0;
    if (Is(name, "STYLE_HELL"))
        return (int64_t)(sizeof(Style) - 1);
    if (Is(name, "EXACT"))
        return MIB64;
    if (Is(name, "TOO_BIG"))
        return MIB64 + 1;
    if (Is(name, "SHORT"))
        return 10;
    return 0;
}

EXPORT int64_t VelmoraResourceRead(const uint16_t* name, void* buffer, int64_t size)
{
    int64_t wanted = VelmoraResourceSize(name);
    if (wanted <= 0 || size < wanted)
        return 0;
    if (Is(name, "STYLE_HELL")) {
        memcpy(buffer, Style, (size_t)wanted);
        return wanted;
    }
    if (Is(name, "SHORT")) {
        memset(buffer, 'x', (size_t)(wanted - 1));
        return wanted - 1;
    }
    memset(buffer, 0x5A, (size_t)wanted);
    return wanted;
}
