/*
 * Checks the version strings a new Common reports, that getSDKInfo is compact JSON holding just
 * the version and update date, and that each Config::common call gives a new object with equal
 * values.
 */
#include "engine/Version.h"

#include <gtest/gtest.h>

using veltrio::engine::Common;
using veltrio::engine::Config;

TEST(Version, PropertiesOfANewCommon) {
    Common c;
    EXPECT_EQ(c.SDK_VERSION(), "1.0.4");
    EXPECT_EQ(c.SDK_UPDATED_ON(), "22-03-2024");
    EXPECT_EQ(c.SDK_VERSION_MAJOR(), "1");
    EXPECT_EQ(c.SDK_VERSION_MINOR(), "0");
    EXPECT_EQ(c.SDK_VERSION_PATCH(), "4");
}

TEST(Version, SdkInfoIsCompactJsonWithTheTwoMembers) {
    auto info = Common().getSDKInfo();
    ASSERT_TRUE(info.has_value());
    // Member order is free; nothing else may appear, not even whitespace.
    EXPECT_TRUE(*info == R"({"SDK_VERSION":"1.0.4","SDK_UPDATED_ON":"22-03-2024"})" ||
                *info == R"({"SDK_UPDATED_ON":"22-03-2024","SDK_VERSION":"1.0.4"})")
        << *info;
}

TEST(Version, EveryCommonCallMakesANewEqualObject) {
    Config config;
    auto a = config.common();
    auto b = config.common();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Different addresses show that each call builds a fresh object rather than returning a shared
    // one.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->SDK_VERSION(), b->SDK_VERSION());
    EXPECT_EQ(a->SDK_UPDATED_ON(), b->SDK_UPDATED_ON());
    EXPECT_EQ(a->SDK_VERSION_MAJOR(), b->SDK_VERSION_MAJOR());
    EXPECT_EQ(a->SDK_VERSION_MINOR(), b->SDK_VERSION_MINOR());
    EXPECT_EQ(a->SDK_VERSION_PATCH(), b->SDK_VERSION_PATCH());
    EXPECT_EQ(a->getSDKInfo(), b->getSDKInfo());
}
