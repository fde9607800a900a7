// Recording folder and file names: local date and time, and a serial that cannot escape the folder.
#include "recording.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;

TEST(Recording, SerialBecomesASafeFileNamePart) {
    struct Case {
        const char* serial;
        const char* expected;
    };
    for (auto [serial, expected] : {
             Case{"R5CT1234ABC", "R5CT1234ABC"},
             Case{"192.168.1.20:5555", "192_168_1_20_5555"},
             Case{"adb-R5CT-x._adb-tls-connect._tcp", "adb-R5CT-x__adb-tls-connect__tcp"},
             Case{"../../etc/passwd", "______etc_passwd"},
             Case{"a\\b c\td", "a_b_c_d"},
             Case{"caf\xc3\xa9", "caf_"},  // one character, one "_"
             Case{"", ""},
         }) {
        EXPECT_EQ(recording::safe_serial(serial), expected) << serial;
    }
}

TEST(Recording, PreparesTheDateFolderAndNamesTheFile) {
    ScopedEnv tz("TZ", "UTC");
    tzset();
    TempDir root;
    const std::time_t moment = 1717243205;  // 2024-06-01 12:00:05 UTC
    struct Case {
        const char* serial;
        RecordFormat format;
        const char* file;
    };
    for (auto [serial, format, file] : {
             Case{"R5CT1234ABC", RecordFormat::Mp4, "Pocketglass-12-00-05-R5CT1234ABC.mp4"},
             Case{"10.0.0.7:5555", RecordFormat::Mkv, "Pocketglass-12-00-05-10_0_0_7_5555.mkv"},
         }) {
        auto path = recording::prepare(root.path(), serial, format, moment);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, root.path() / "Recordings" / "2024-06-01" / file);
        EXPECT_TRUE(fs::is_directory(path->parent_path()));
        EXPECT_FALSE(fs::exists(*path));
    }
}

TEST(Recording, FolderThatCannotBeMadeIsAnError) {
    TempDir root;
    test_support::write_file(root / "Recordings", "a file where the folder should be");
    auto path = recording::prepare(root.path(), "R5", RecordFormat::Mp4, std::time(nullptr));
    ASSERT_FALSE(path);
    EXPECT_FALSE(path.error().empty());
}

}  // namespace
