// No application test reaches this machine's adb. Views, ticks and pages built without FakeTools
// still look their tools up, and the real adb would start the user's server on its default port
// and talk to the phones plugged in. PATH starts with the fakes, which know no phone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../core/tests/test_support.hpp"

namespace {

class FakeToolsFirst : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string path = test_support::fake_bin_dir().string() + ":/usr/bin:/bin";
        ::setenv("PATH", path.c_str(), 1);
        ::unsetenv("ANDROID_SERIAL");
        ::unsetenv("ANDROID_ADB_SERVER_PORT");
    }
};

[[maybe_unused]] const auto* const fake_tools_first =
    ::testing::AddGlobalTestEnvironment(new FakeToolsFirst);

}  // namespace
