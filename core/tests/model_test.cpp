/*
 * Checks model.hpp's value types: how DeviceInfo names a phone, that phone lists compare every
 * field and their length, that mode texts round-trip exactly, and that nested error variants
 * answer is/get_if and compare equal.
 */
#include <gtest/gtest.h>

#include "model.hpp"

TEST(Model, DisplayNameShowsModelWithBlanksElseSerial) {
    DeviceInfo phone{.serial = "R58M", .state = "device", .model = "Pixel_7_Pro"};
    EXPECT_EQ(phone.display_name(), "Pixel 7 Pro");
    phone.model = "";
    // An empty model gives an empty name; only a missing model falls back to the serial.
    EXPECT_EQ(phone.display_name(), "");
    phone.model.reset();
    EXPECT_EQ(phone.display_name(), "R58M");
}

TEST(Model, PhoneListsCompareEveryField) {
    std::vector<DeviceInfo> a{{.serial = "A", .state = "device"}};
    auto b = a;
    EXPECT_EQ(a, b);
    b[0].wireless = true;
    EXPECT_NE(a, b);
    b = a;
    b[0].state = "offline";
    EXPECT_NE(a, b);
    b = a;
    b.push_back(a[0]);
    EXPECT_NE(a, b);
}

TEST(Model, ModeTextsAreExactLowerCase) {
    EXPECT_EQ(mode_from_text("camera"), Mode::Camera);
    EXPECT_EQ(mode_from_text("Camera"), std::nullopt);
    for (Mode mode : all_modes) EXPECT_EQ(mode_from_text(mode_text(mode)), mode);
}

TEST(Model, ErrorValuesVisitAndCompare) {
    AdbError e = AdbError::BadState{"offline"};
    EXPECT_TRUE(e.is<AdbError::BadState>());
    EXPECT_EQ(e.get_if<AdbError::BadState>()->state, "offline");
    LaunchError l = LaunchError::Adb{e};
    EXPECT_EQ(l, LaunchError(LaunchError::Adb{AdbError::BadState{"offline"}}));
    PairError p = PairError::NotReachable{"10.0.0.2"};
    EXPECT_NE(p, PairError(PairError::Cancelled{}));
}
