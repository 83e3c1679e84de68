/*
 * Serves fixed colour sets by copy or by reference, with no state that changes at run time.
 * Callers that need a fallback test the returned bool, because a style without a preset leaves
 * their record as it was.
 */
#include "velRibbon/Ribbon/RibbonStyle.h"

namespace velRibbon {

const TVelRibbonStyleColors& DefaultRibbonColors()
{
    // The values fill the record by position, in the order its fields are declared: the first is
    // ButtonAccentColor, the eighteenth TextColor. Reordering the fields means reordering this
    // table and the four below, and a value left off the end would compile and become zero.
    static constexpr TVelRibbonStyleColors colors{
        0xFF2D4B73, 0xFFB7C1CC, 0xFFD5E3F5, 0xFFFFFFFF, 0xFFEAF2FC, 0xFFDDEAFB, 0xFF2F3B46, 0xFFF9FBFD, 0xFF677482,
        0xFFF4F8FC, 0xFF2D4B73, 0xFFFFFFFF, 0xFFD5E3F5, 0xFFEAF2FC, 0xFFDDEAFB, 0xFFB7C1CC, 0xFFF5F7FA, 0xFF1F2933};
    return colors;
}

bool RibbonStylePreset(TVelRibbonStyle AStyle, TVelRibbonStyleColors& AColors)
{
    static constexpr TVelRibbonStyleColors white{
        0xFF2A6FD6, 0xFFD5DDE7, 0xFFF2E1D5, 0xFFFFFFFF, 0xFFF2E1D5, 0xFFE3BDA3, 0xFF2F3B46, 0xFFFFFFFF, 0xFF6A7078,
        0xFFFFFFFF, 0xFF2A6FD6, 0xFFFFFFFF, 0xFFD5E3F5, 0xFFEAF2FC, 0xFFDDEAFB, 0xFFD5DDE7, 0xFFFFFFFF, 0xFF444648};
    static constexpr TVelRibbonStyleColors gray{
        0xFF6B8AA1, 0xFFD5D5D5, 0xFFE6E6E6, 0xFFF3F3F3, 0xFFC7CCD2, 0xFFD4D4D4, 0xFF4A4D52, 0xFFF2F2F2, 0xFF666B73,
        0xFFE7E7E7, 0xFF6B8AA1, 0xFFF3F3F3, 0xFFD6DDE3, 0xFFDDE3E8, 0xFFC7D0D8, 0xFFD5D5D5, 0xFFF2F2F2, 0xFF444648};
    static constexpr TVelRibbonStyleColors black{
        0xFFF0B84B, 0xFF52565B, 0xFF4A4D52, 0xFF303236, 0xFF43474C, 0xFF5A5F66, 0xFFF2F5F8, 0xFF2F3337, 0xFFB4BBC5,
        0xFF2F3337, 0xFFF0B84B, 0xFF303236, 0xFF4A4D52, 0xFF43474C, 0xFF5A5F66, 0xFF6A7078, 0xFF2B2D30, 0xFFF2F5F8};
    static constexpr TVelRibbonStyleColors pink{
        0xFFE25598, 0xFFE8C7D6, 0xFFF9DCE8, 0xFFFFF8FB, 0xFFF6E3EC, 0xFFEEC4D6, 0xFF5C4650, 0xFFFFF7FA, 0xFF8D6A79,
        0xFFFFF7FA, 0xFFE25598, 0xFFFFF8FB, 0xFFF9DCE8, 0xFFF6E3EC, 0xFFEEC4D6, 0xFFE8C7D6, 0xFFFFFBFD, 0xFF5C4650};
    // AColors is written only in the branches that return true, so a caller may fill it beforehand
    // and keep those values for vrsCustom.
    switch (AStyle) {
    case vrsStyle2026White:
        AColors = white;
        return true;
    case vrsStyle2026Gray:
        AColors = gray;
        return true;
    case vrsStyle2026Black:
        AColors = black;
        return true;
    case vrsStyle2026Pink:
        AColors = pink;
        return true;
    default:
        return false;
    }
}

}
