/*
 * Checks that FormatMessage fills %s in order, turns %% into one sign and puts nothing for an
 * absent argument, and that specific exceptions are caught through their bases.
 */
#include "Core/Exceptions.h"

#include <gtest/gtest.h>

using namespace Velmora::Core;

namespace {

TEST(FormatMessage, FillsPlaceholdersInOrder)
{
    EXPECT_EQ(FormatMessage("Invalid GUID: %s", { "x" }), "Invalid GUID: x");
    EXPECT_EQ(FormatMessage("%s of %s, 100%%", { "1", "2" }), "1 of 2, 100%");
    EXPECT_EQ(FormatMessage("%s and %s", { "only" }), "only and ");
}

TEST(Exceptions, KindsShareTheBase)
{
    EXPECT_THROW(throw EArgumentNilException("x"), EArgumentException);
    EXPECT_THROW(throw EArgumentOutOfRangeException("x"), Exception);
    EXPECT_THROW(throw EAbort(), Exception);
}

}
