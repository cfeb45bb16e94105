/*
 * Checks what a CException reports about itself, its text, message and location, and that its
 * template argument makes each owner's exception a separate type to catch.
 */
#include "CException.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class COwner
{
};
class COtherOwner
{
};
} // namespace

using VQL::CException;

TEST(CException, WhatTextJoinsLocationAndMessage)
{
    const CException<COwner> e("Failed W&R in VQL::Instrument::CRQ7310Instrument::Abort", "src/CRQ7310Instrument.cpp:42");
    EXPECT_STREQ(e.what(),
                 "/!\\ Exception thrown at src/CRQ7310Instrument.cpp:42:Failed W&R in VQL::Instrument::CRQ7310Instrument::Abort\n");
    EXPECT_EQ(e.Message(), "Failed W&R in VQL::Instrument::CRQ7310Instrument::Abort");
    EXPECT_EQ(e.Location(), "src/CRQ7310Instrument.cpp:42");

    const CException<COwner> copy(e);
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.Message(), e.Message());
    EXPECT_EQ(copy.Location(), e.Location());
}

TEST(CException, EmptyMessageAndLocation)
{
    // With both parts empty the fixed frame remains: the prefix, the colon and the newline.
    EXPECT_STREQ(CException<COwner>("", "").what(), "/!\\ Exception thrown at :\n");
}

TEST(CException, EachOwnerCatchesOnlyItsOwnAndTheLocationNamesThisLine)
{
    // The throw stands exactly three lines further down, so adding or removing a line between here
    // and there breaks the expected location.
    const int line = __LINE__ + 3;
    try
    {
        try { throw CException<COwner>("boom", VQL_LOCATION); }
        catch (const CException<COtherOwner>&) { FAIL() << "caught by the wrong owner"; }
    }
    catch (const CException<COwner>& e)
    {
        // The path below the project folder, independent of where the tree was checked out.
        EXPECT_EQ(e.Location(), "tests/catalog/CExceptionTest.cpp:" + std::to_string(line));
    }
}
