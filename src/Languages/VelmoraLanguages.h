#pragma once

/* The exported interface of the language library libVelmoraLanguages.so.
 *
 * Seven functions with C linkage and the platform's standard C calling convention,
 * bound by name. Every index, selector, capacity and result is a signed 32-bit
 * integer; texts are UTF-16 code units (char16_t in C++, uint16_t in C; never
 * wchar_t, which is 32 bits wide here).
 *
 * Copy convention of the three field functions, L being the text's length in code
 * units: the result is L + 1; a null buffer or a capacity of 0 or less is a length
 * query and writes nothing; otherwise min(L, capacity - 1) code units are copied and
 * a zero code unit follows, and nothing beyond it is written. A bad index or selector
 * gives 0 and leaves the buffer untouched. A caller reads a text with two calls: one
 * to learn L + 1, one with a buffer of exactly that many code units.
 *
 * The tables are built while the library is loaded and freed when it is unloaded;
 * in between they never change, so the functions may be called from any number of
 * threads at once.
 */

#include <stdint.h>

#ifdef __cplusplus
#define VELMORA_LANGUAGES_CHAR char16_t
#define VELMORA_LANGUAGES_NOEXCEPT noexcept
extern "C" {
#else
#define VELMORA_LANGUAGES_CHAR uint16_t
#define VELMORA_LANGUAGES_NOEXCEPT
#endif

#define VELMORA_LANGUAGES_ABI_VERSION 1

/* Field selectors of VelmoraLanguageField. */
#define VELMORA_LANGUAGE_FIELD_TAG 0
#define VELMORA_LANGUAGE_FIELD_NAME 1
#define VELMORA_LANGUAGE_FIELD_NATIVE_NAME 2
#define VELMORA_LANGUAGE_FIELD_FALLBACK_TAG 3
#define VELMORA_LANGUAGE_FIELD_DIRECTION 4
/* Selectors of VelmoraLanguageMessageField and VelmoraUiMapField. */
#define VELMORA_FIELD_KEY 0
#define VELMORA_FIELD_VALUE 1

__attribute__((visibility("default"))) int32_t VelmoraLanguagesAbiVersion(void) VELMORA_LANGUAGES_NOEXCEPT;
__attribute__((visibility("default"))) int32_t VelmoraLanguageCount(void) VELMORA_LANGUAGES_NOEXCEPT;
__attribute__((visibility("default"))) int32_t VelmoraLanguageField(int32_t ALanguageIndex, int32_t AFieldIndex,
    VELMORA_LANGUAGES_CHAR* ABuffer, int32_t ACapacity) VELMORA_LANGUAGES_NOEXCEPT;
__attribute__((visibility("default"))) int32_t VelmoraLanguageMessageCount(int32_t ALanguageIndex) VELMORA_LANGUAGES_NOEXCEPT;
__attribute__((visibility("default"))) int32_t VelmoraLanguageMessageField(int32_t ALanguageIndex, int32_t AMessageIndex,
    int32_t AFieldIndex, VELMORA_LANGUAGES_CHAR* ABuffer, int32_t ACapacity) VELMORA_LANGUAGES_NOEXCEPT;
__attribute__((visibility("default"))) int32_t VelmoraUiMapCount(void) VELMORA_LANGUAGES_NOEXCEPT;
__attribute__((visibility("default"))) int32_t VelmoraUiMapField(int32_t AIndex, int32_t AFieldIndex,
    VELMORA_LANGUAGES_CHAR* ABuffer, int32_t ACapacity) VELMORA_LANGUAGES_NOEXCEPT;

#ifdef __cplusplus
}
#endif
