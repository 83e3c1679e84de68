#pragma once

// A UTC date-time from its fields, for tables of test cases.

#include "Core/DateTime.h"

namespace Velmora::Testing {

inline Core::TDateTime At(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0)
{
    return Core::TDateTime::Encode(AYear, AMonth, ADay, AHour, AMinute);
}

}
