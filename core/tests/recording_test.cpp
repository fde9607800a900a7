// Recording folder and file names: local date and time, and a serial that cannot escape the folder.
#include "recording.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;

// Letters, digits and hyphens stay, and every other character becomes one "_". In
// "../../etc/passwd", the two dots and the slash of each "../" give six underscores. An empty
// serial stays empty.
TEST(Recording, SerialBecomesASafeFileNamePart) {
    struct Case {
        const char* serial;
        const char* expected;
    };
    for (auto [serial, expected] : {
             // A well-formed two-byte UTF-8 character gives a single "_". The stray \xff bytes in
             // the length test give one "_" per byte.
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
    // TZ is set before tzset so the local-time conversion reads UTC. Then the date folder and the
    // clock part of the name are the same on any machine.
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
        // prepare makes the Recordings/date folders but not the file, as the last two checks show.
        auto path = recording::prepare(root.path(), serial, format, moment);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, root.path() / "Recordings" / "2024-06-01" / file);
        EXPECT_TRUE(fs::is_directory(path->parent_path()));
        EXPECT_FALSE(fs::exists(*path));
    }
}

// A phone may give any serial: however long, the recording's name fits the file system, cut in
// the serial's part only.
TEST(Recording, ANameNeverOutgrowsTheFileSystem) {
    ScopedEnv tz("TZ", "UTC");
    tzset();
    TempDir root;
    const std::time_t moment = 1717243205;  // 12:00:05 UTC
    // The head is 21 bytes. Adding a 230-byte serial and the 4-byte ".mp4" or ".mkv" gives 21 +
    // 230 + 4 = 255.
    const std::string head = "Pocketglass-12-00-05-";
    struct Case {
        std::string serial;
        std::size_t kept;  // characters of the serial in the name
    };
    // 300 dots become 300 underscores before the cut, so the length is checked after making the
    // serial safe.
    const Case cases[] = {
        {std::string(229, 'S'), 229},
        {std::string(230, 'S'), 230},  // exactly 255 bytes
        {std::string(231, 'S'), 230},
        {std::string(5000, 'S'), 230},
        {std::string(300, '.'), 230},
        {std::string(200, 'S') + std::string(100, '\xff'), 230},  // each byte a "_"
    };
    for (const auto& c : cases) {
        for (RecordFormat format : {RecordFormat::Mp4, RecordFormat::Mkv}) {
            auto path = recording::prepare(root.path(), c.serial, format, moment);
            ASSERT_TRUE(path) << path.error();
            const std::string name = path->filename().string();
            EXPECT_LE(name.size(), recording::longest_name) << c.serial.size();
            EXPECT_EQ(name.substr(0, head.size() + c.kept),
                      head + recording::safe_serial(c.serial).substr(0, c.kept));
            EXPECT_EQ(name.size(), head.size() + c.kept + 4) << c.serial.size();
            // Opening the file shows the real file system accepts the name, not just that the
            // count is under the bound.
            EXPECT_TRUE(std::ofstream(*path).is_open()) << "the file system takes " << name;
        }
    }
}

TEST(Recording, FolderThatCannotBeMadeIsAnError) {
    TempDir root;
    // A plain file named Recordings keeps the folder from being made, so prepare returns an error
    // with a message.
    test_support::write_file(root / "Recordings", "a file where the folder should be");
    auto path = recording::prepare(root.path(), "R5", RecordFormat::Mp4, std::time(nullptr));
    ASSERT_FALSE(path);
    EXPECT_FALSE(path.error().empty());
}

}  // namespace
