// The adb client: its parsers on the shapes adb and scrcpy print, and its queries against the
// fake tools (and once against Debian's real adb on a private server port).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <future>

#include "adb.hpp"
#include "process.hpp"
#include "test_support.hpp"

using namespace test_support;
using namespace std::chrono_literals;
using Size = std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>>;

namespace {

DeviceInfo phone(std::string serial, std::string state, std::optional<std::string> model = {},
                 std::optional<std::string> product = {}, std::optional<std::string> device = {}) {
    const bool wireless =
        serial.find(':') != std::string::npos || serial.find("_adb-tls-") != std::string::npos;
    return {std::move(serial),  std::move(state),  std::move(model),
            std::move(product), std::move(device), wireless};
}

// The two reasons adb may print after "no permissions". The parser must reduce either one to the
// state "no permissions" and still read the pairs that follow it.
const std::string no_permissions_1 =
    "no permissions (missing udev rules? user is in the plugdev group); see "
    "[http://developer.android.com/tools/device.html]";
const std::string no_permissions_2 =
    "no permissions (user in plugdev group; are your udev rules wrong?); see "
    "[http://developer.android.com/tools/device.html]";

}  // namespace

// Lines before the header are not phones, and without a header nothing is. A serial alone gets the
// state "unknown". Tabs and CRLF endings separate like spaces. Among the key:value pairs, a later
// one replaces an earlier one, even with an empty value. Words without a colon and unknown keys
// such as usb or transport_id are dropped. A value is split only at its first colon, so
// "device:d:e" gives "d:e".
TEST(Adb, ParseDevicesReadsPhoneLinesAfterTheHeader) {
    struct Case {
        std::string name, text;
        std::vector<DeviceInfo> expected;
    };
    const Case cases[] = {
        {"daemon lines first",
         "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
         "List of devices attached\n"
         "R58M123                device product:p1 model:Galaxy_S21 device:o1s transport_id:1\n"
         "* stray message\n\n",
         {phone("R58M123", "device", "Galaxy_S21", "p1", "o1s")}},
        {"no header, no phones", "R58M123 device\n", {}},
        {"serial alone", "List of devices attached\nABC\n", {phone("ABC", "unknown")}},
        {"plain listing with a tab and CRLF",
         "List of devices attached\r\nABC\tunauthorized\r\n10.0.0.2:5555\toffline\r\n",
         {phone("ABC", "unauthorized"), phone("10.0.0.2:5555", "offline")}},
        {"wireless serials",
         "List of devices attached\n"
         "192.168.1.42:5555      device product:p model:M device:d transport_id:2\n"
         "adb-R58M-abc._adb-tls-connect._tcp device transport_id:3\n",
         {phone("192.168.1.42:5555", "device", "M", "p", "d"),
          phone("adb-R58M-abc._adb-tls-connect._tcp", "device")}},
        {"pairs: later wins, empty value, no colon ignored",
         "List of devices attached\nS device usb:1-1 model:A model: product:x junk device:d:e\n",
         {phone("S", "device", "", "x", "d:e")}},
        {"no permissions, first reason",
         "List of devices attached\n0123456789ABCDEF       " + no_permissions_1 +
             " usb:1-1.2 transport_id:4\n",
         {phone("0123456789ABCDEF", "no permissions")}},
        {"no permissions, second reason, more pairs",
         "List of devices attached\nXYZ                    " + no_permissions_2 +
             " product:p model:Pixel_7 transport_id:5\n",
         {phone("XYZ", "no permissions", "Pixel_7", "p")}},
        {"no permissions without a reason",
         "List of devices attached\nXYZ no permissions\n",
         {phone("XYZ", "no permissions")}},
        {"a state that only begins like it",
         "List of devices attached\nXYZ no\n",
         {phone("XYZ", "no")}},
    };
    // Each case's name goes into the failure message, so a broken case can be told from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(adb::parse_devices(c.text), c.expected) << c.name;
}

// A line whose serial or state holds bytes that no serial has is junk, not a phone; the lines
// around it still count, and a name with such bytes is kept as it came.
TEST(Adb, ListingLinesWithBytesNoSerialHasAreSkipped) {
    using namespace std::string_literals;
    // The same good line and its expected phone serve every case, so only the junk line changes.
    const std::string header = "List of devices attached\n";
    const std::string good = "R58M device product:p model:Pixel_7 device:d\n";
    const DeviceInfo listed = phone("R58M", "device", "Pixel_7", "p", "d");
    struct Case {
        std::string name, junk;
    };
    const Case cases[] = {
        {"a control character",
         "AB\x01"
         "CD device\n"},
        {"a NUL", "R1\0 device\n"s},
        {"an escape sequence", "\x1b[31mR2 device\n"},
        {"DEL", "R3\x7f device\n"},
        {"a C1 control", "R4\xc2\x85 device\n"},
        {"bytes that are not UTF-8", "R5\xff\xfe device model:M\n"},
        {"a replacement character", "R6\xef\xbf\xbd device\n"},
        {"junk in the state", "R7 dev\x07ice\n"},
        {"random bytes", "\x8f\x03\xd7 \xa1\x00\x92 \x10\n"s},
        {"alone on its line", "\x01\x02\n"},
    };
    for (const auto& c : cases) {
        // The junk goes both before and after the good line, to show that it takes neither
        // neighbour with it.
        EXPECT_EQ(adb::parse_devices(header + c.junk + good + c.junk),
                  std::vector<DeviceInfo>{listed})
            << c.name;
    }
    // What the rules accept stays a phone, odd as it may look; a tab separates columns.
    EXPECT_EQ(adb::parse_devices(header + "anything goes\n\u00e9t\u00e9\tdevice\n"
                                          "R8 device model:Gal\ufffdxy product:p\x01q\n"),
              (std::vector<DeviceInfo>{phone("anything", "goes"), phone("\u00e9t\u00e9", "device"),
                                       phone("R8", "device", "Gal\ufffdxy", "p\x01q")}));
}

// 1500 phones are listed, but only the first max_listed_phones are kept, in listing order, so the
// last one kept is P999.
TEST(Adb, AListingNamesAtMostAThousandPhones) {
    std::string listing = "List of devices attached\n";
    for (int i = 0; i < 1500; ++i) listing += "P" + std::to_string(i) + " device\n";
    const auto phones = adb::parse_devices(listing);
    ASSERT_EQ(phones.size(), adb::max_listed_phones);
    EXPECT_EQ(phones.front().serial, "P0");
    EXPECT_EQ(phones.back().serial, "P999");
}

// A phone's names and property values are cut to a bound, between two characters.
TEST(Adb, TextsOfAPhoneAreCutBetweenCharacters) {
    // Each "é" is two bytes, so `cut`, 2 * phone_text_max bytes of them, always ends between two
    // characters.
    const std::string e_acute = "\u00e9";  // two bytes
    std::string long_name;
    for (int i = 0; i < 100000; ++i) long_name += e_acute;
    const std::string cut = long_name.substr(0, 2 * phone_text_max);

    FakeTools fakes;
    fakes.add_phone("R58M", "device",
                    "product:" + long_name + " model:" + long_name + " device:" + long_name);
    // The leading "x" moves every later "é" one byte along. A cut at the same bound would then
    // fall inside a character, so one "é" less is kept.
    fakes.add_phone("R2", "x" + long_name);
    fakes.set_prop("R58M", "ro.product.brand", long_name);
    auto listed = adb::list_devices();
    ASSERT_TRUE(listed && listed->size() == 2u);
    const DeviceInfo& phone = listed->front();
    // "x" plus cut minus its last two bytes: the state loses a whole "é" rather than half of one.
    EXPECT_EQ(listed->back().state, "x" + cut.substr(0, cut.size() - 2));
    EXPECT_EQ(phone.model, cut);
    EXPECT_EQ(phone.product, cut);
    EXPECT_EQ(phone.device, cut);
    // Property values are cut the same way. A property that was never set comes back as an empty
    // string.
    EXPECT_EQ(adb::getprop("R58M", "ro.product.brand"), cut);
    EXPECT_EQ(adb::getprop("R58M", "ro.product.name"), "");
    // An encoder name taken from scrcpy's list is cut to the same bound.
    EXPECT_EQ(adb::parse_video_encoders("--video-codec=h264 --video-encoder=" + long_name),
              (std::vector<VideoEncoder>{{cut, Codec::H264}}));

    // The serial names the phone in every command and stays whole; only its shown name is cut.
    const DeviceInfo unnamed{.serial = "S" + long_name, .state = "device"};
    // Without a model, the shown name falls back to the serial and is cut like the other texts.
    // The serial field itself stays whole.
    EXPECT_EQ(unnamed.display_name(), "S" + cut.substr(0, cut.size() - 2));
}

// A serial is a key and what `adb -s` is given: never cut, so that no two phones become one. A
// line with a serial longer than any phone's is no phone.
TEST(Adb, ASerialLongerThanAnyPhonesIsNoPhone) {
    // `longest` is exactly serial_max_bytes long and is kept. `longer` is one byte more and longer
    // + "x" is two more, and both lines are dropped whole.
    const std::string longest(serial_max_bytes, 's'), longer = "t" + longest;
    EXPECT_EQ(adb::parse_devices("List of devices attached\n" + longer + " device\n" + longest +
                                 " device\n" + longer + "x device\n"),
              (std::vector<DeviceInfo>{{.serial = longest, .state = "device"}}));
}

// A property is what the phone printed on standard output: adb's words about its own server on
// standard error are no model. Where messages are wanted, the runner's rule still gives them.
TEST(Adb, GetpropReadsStandardOutputOnly) {
    // The fake answers each getprop with an empty line on standard output and server chatter on
    // standard error. A file name ending in ".err" holds the standard error text.
    FakeTools fakes;
    fakes.add_phone("R58M", "device", "product:p model:Pixel_7 device:d");
    const std::string chatter =
        "adb server version (41) doesn't match this client (39); killing...\n"
        "* daemon started successfully\n";
    for (const char* key : {"ro.product.model", "ro.product.brand"}) {
        fakes.set_adb(std::string("commands/-s R58M shell getprop ") + key, "\n");
        fakes.set_adb(std::string("commands/-s R58M shell getprop ") + key + ".err", chatter);
    }
    // The chatter is not taken as the model, so the getprop gives "".
    EXPECT_EQ(adb::getprop("R58M", "ro.product.model"), "");
    auto profile = adb::inspect_device("R58M");
    ASSERT_TRUE(profile);
    // With no model from getprop, the listing's "Pixel_7" is used, shown with a space.
    EXPECT_EQ(profile->model, "Pixel 7");
    EXPECT_EQ(profile->brand, "");
    // A plain shell call does return the chatter, without its last newline, because the runner
    // gives standard error when standard output says nothing.
    EXPECT_EQ(adb::shell("R58M", {"getprop", "ro.product.model"}),
              "adb server version (41) doesn't match this client (39); killing...\n"
              "* daemon started successfully");
}

// A phone that never stops answering: the query ends at the runner's bound, long before its
// time limit, and the battery read gives no level.
TEST(Adb, AnEndlessAnswerEndsAtTheOutputBound) {
    FakeTools fakes;
    fakes.add_phone("R58M");
    // With ".endless" the fake repeats this answer without stopping. Only the runner's 4 MiB
    // output bound can end the read.
    fakes.set_adb("commands/-s R58M shell dumpsys battery.endless", "  level: 50\n");
    EXPECT_EQ(adb::shell("R58M", {"dumpsys", "battery"}),
              (std::expected<std::string, AdbError>(
                  std::unexpected(AdbError::Failed{"output too large (more than 4 MiB)"}))));
    // battery_level turns the failure into no level rather than an error.
    EXPECT_EQ(adb::battery_level("R58M"), std::nullopt);
    // The listing hits the same bound and reports it as Failed with the runner's words.
    fakes.set_adb("commands/devices -l.endless", "R58M device\n");
    EXPECT_EQ(adb::list_devices(),
              (std::expected<std::vector<DeviceInfo>, AdbError>(
                  std::unexpected(AdbError::Failed{"output too large (more than 4 MiB)"}))));
}

// A "Physical size" line wins over an "Override size" line in either order, and is matched in any
// case. A bare "Size:" also counts. Width and height are read separately: "1080x" gives only a
// width, and a leading "+" is accepted. Spaces around the x, or an upper-case X, give nothing.
TEST(Adb, ParsePhysicalSize) {
    struct Case {
        std::string text;
        Size expected;
    };
    const Case cases[] = {
        {"Physical size: 1080x2400", {1080, 2400}},
        {"Physical size: 1080x2400\nOverride size: 720x1600", {1080, 2400}},
        {"Override size: 720x1600\nPHYSICAL SIZE: 1440x3200", {1440, 3200}},
        {"Size: 800x600", {800, 600}},
        {"no size here\n", {}},
        {"Physical size: 1080 x 2400", {}},
        {"Physical size: 1080x", {1080, std::nullopt}},
        {"Physical size: +1080xabc", {1080, std::nullopt}},
        {"Physical size: 1080X2400", {}},  // only a lower-case x splits
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(adb::parse_physical_size(text), expected) << text;
}

// Only the first "level:" line decides. Its "n/a" hides the 50 below it. Values outside 0..=100
// give nothing, "+0" reads as 0, and "battery level:" is not a level line.
TEST(Adb, ParseBatteryLevelTakesTheFirstLevelLine) {
    struct Case {
        std::string text;
        std::optional<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"Current Battery Service state:\n  AC powered: false\n  level: 85\n  scale: 100\n", 85},
        {"  level: 101\n", std::nullopt},
        {"  level: 100\n", 100},
        {"  level: +0\n", 0},
        {"  level: n/a\n  level: 50\n", std::nullopt},
        {"  level: 300\n", std::nullopt},
        {"  battery level: 50\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(adb::parse_battery_level(text), expected) << text;
}

// Only lines with both a known codec option and an encoder option count, in either order. Audio
// lines are skipped, and so are codecs outside h264, h265 and av1, including "H264" and "vp9".
// Quotes are stripped. The list is sorted by codec text, so av1 < h264 < h265, then by name byte
// by byte, so "OMX.google" comes before "OMX.qcom". Duplicates appear once.
TEST(Adb, ParseVideoEncodersSortsAndDropsDuplicates) {
    using E = VideoEncoder;
    struct Case {
        std::string name, text;
        std::vector<E> expected;
    };
    const Case cases[] = {
        {"current form",
         "scrcpy 4.1 <https://github.com/Genymobile/scrcpy>\n"
         "[server] INFO: List of video encoders:\n"
         "    --video-codec=h264 --video-encoder=c2.qti.avc.encoder             (hw) [vendor]\n"
         "    --video-codec=h265 --video-encoder=c2.android.hevc.encoder        (sw)\n"
         "[server] INFO: List of audio encoders:\n"
         "    --audio-codec=opus --audio-encoder=c2.android.opus.encoder        (sw)\n",
         {{"c2.qti.avc.encoder", Codec::H264}, {"c2.android.hevc.encoder", Codec::H265}}},
        {"older quoted form without suffix",
         "    --video-codec=h264 --video-encoder='OMX.qcom.video.encoder.avc'\n"
         "    --video-codec=h264 --video-encoder=\"OMX.google.h264.encoder\"\n",
         {{"OMX.google.h264.encoder", Codec::H264}, {"OMX.qcom.video.encoder.avc", Codec::H264}}},
        {"order by codec text then name; duplicates once",
         "--video-codec=h265 --video-encoder=b\n--video-codec=av1 --video-encoder=z\n"
         "--video-codec=h264 --video-encoder=ab\n--video-codec=h264 --video-encoder=a\n"
         "--video-codec=h265 --video-encoder=b\n--video-codec=av1 --video-encoder=c\n",
         {{"c", Codec::Av1},
          {"z", Codec::Av1},
          {"a", Codec::H264},
          {"ab", Codec::H264},
          {"b", Codec::H265}}},
        {"codec names are exact",
         "--video-codec=H264 --video-encoder=x\n--video-codec=vp9 --video-encoder=y\n"
         "--video-codec=h264\n--video-encoder=z --video-codec=h264\n",
         {{"z", Codec::H264}}},
        {"a time-out text", "timed out after 20 s", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(adb::parse_video_encoders(c.text), c.expected) << c.name;
}

// The value starts after the first occurrence of the key, skipping spaces, and ends at whitespace.
// Quotes are stripped, nested ones too, as "'q'" gives q. A value that is empty after stripping
// gives nothing.
TEST(Adb, OptionValueTakesTheNextWordWithoutQuotes) {
    struct Case {
        std::string line, key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"--video-encoder=c2.x  (hw)", "--video-encoder=", "c2.x"},
        {"--video-encoder='OMX.a'", "--video-encoder=", "OMX.a"},
        {"--video-encoder=\"'q'\"", "--video-encoder=", "q"},
        {"--video-encoder=   spaced", "--video-encoder=", "spaced"},
        {"--video-encoder=''", "--video-encoder=", std::nullopt},
        {"--video-encoder=", "--video-encoder=", std::nullopt},
        {"nothing", "--video-encoder=", std::nullopt},
        {"a=1 a=2", "a=", "1"},
    };
    for (const auto& [line, key, expected] : cases)
        EXPECT_EQ(adb::option_value(line, key), expected) << line;
}

TEST(Adb, ListDevicesRunsTheListingAndSkipsDaemonLines) {
    // Each pass puts the daemon's start messages on a different stream: standard error by default,
    // standard output when FAKE_ADB_DAEMON_STDOUT is set.
    for (const bool daemon_on_stdout : {false, true}) {
        FakeTools fakes;
        ScopedEnv stdout_lines("FAKE_ADB_DAEMON_STDOUT",
                               daemon_on_stdout ? std::optional("1") : std::nullopt);
        // Without its server file the fake starts a "daemon" on this call, so its messages come
        // mixed into the listing.
        std::filesystem::remove(fakes.adb_dir() / "server");  // the first call starts the server
        fakes.add_phone("R58M123", "device", "product:p1 model:Galaxy_S21 device:o1s");
        fakes.add_phone("0123456789ABCDEF", no_permissions_1, "usb:1-1");
        const std::vector<DeviceInfo> expected{
            phone("R58M123", "device", "Galaxy_S21", "p1", "o1s"),
            phone("0123456789ABCDEF", "no permissions")};
        EXPECT_EQ(adb::list_devices(), expected);
        // One "devices -l" call is all a listing costs.
        EXPECT_EQ(fakes.adb_calls(), (std::vector<std::vector<std::string>>{{"devices", "-l"}}));
    }
}

// adb's own error words come back inside Failed. getprop and battery_level turn the same failure
// into an empty value and no level.
TEST(Adb, ToolErrorsComeBackAsAdbErrors) {
    FakeTools fakes;
    fakes.add_phone("OFF", "offline");
    using Result = std::expected<std::string, AdbError>;
    EXPECT_EQ(adb::shell("NOPE", {"wm", "size"}),
              Result(std::unexpected(AdbError::Failed{"error: device 'NOPE' not found"})));
    EXPECT_EQ(adb::shell("OFF", {"wm", "size"}),
              Result(std::unexpected(AdbError::Failed{"error: device offline"})));
    EXPECT_EQ(adb::getprop("NOPE", "ro.product.model"), "");
    EXPECT_EQ(adb::battery_level("NOPE"), std::nullopt);

    // With no adb on PATH the listing reports AdbMissing, not Failed.
    ScopedEnv path("PATH", (fakes.home() / "empty").string());
    EXPECT_EQ(adb::list_devices(), (std::expected<std::vector<DeviceInfo>, AdbError>(
                                       std::unexpected(AdbError::AdbMissing{}))));
}

// The model from getprop, "SM-G991B", wins over the listing's "Galaxy_S21". The size is the
// physical one, not the override. An sdk of 33 allows audio, and the h265 encoder sets has_h265.
TEST(Adb, InspectDeviceAsksInOrderAndDegradesGently) {
    FakeTools fakes;
    fakes.add_phone("R58M", "device", "product:p model:Galaxy_S21 device:d");
    fakes.set_prop("R58M", "ro.product.model", "SM-G991B");
    fakes.set_prop("R58M", "ro.build.version.sdk", "33");
    fakes.set_prop("R58M", "ro.product.brand", "samsung");
    fakes.set_prop("R58M", "ro.build.version.release", "13");
    fakes.set_shell("R58M", "wm size", "Physical size: 1080x2400\nOverride size: 720x1600\n");

    const DeviceProfile expected{
        .serial = "R58M",
        .model = "SM-G991B",
        .brand = "samsung",
        .release = "13",
        .encoders = {{"c2.qti.avc.encoder", Codec::H264}, {"c2.android.hevc.encoder", Codec::H265}},
        .width = 1080,
        .height = 2400,
        .sdk = 33,
        .wireless = false,
        .audio_supported = true,
        .has_h265 = true,
        .has_av1 = false};
    EXPECT_EQ(adb::inspect_device("R58M"), expected);

    using Args = std::vector<std::vector<std::string>>;
    // The queries run in this order: listing, model, sdk, wm size, brand and release.
    EXPECT_EQ(fakes.adb_calls(),
              (Args{{"devices", "-l"},
                    {"-s", "R58M", "shell", "getprop", "ro.product.model"},
                    {"-s", "R58M", "shell", "getprop", "ro.build.version.sdk"},
                    {"-s", "R58M", "shell", "wm", "size"},
                    {"-s", "R58M", "shell", "getprop", "ro.product.brand"},
                    {"-s", "R58M", "shell", "getprop", "ro.build.version.release"}}));
    const auto scrcpy = fakes.scrcpy_calls();
    ASSERT_EQ(scrcpy.size(), 1u);
    EXPECT_EQ(scrcpy[0].argv, (std::vector<std::string>{"-s", "R58M", "--list-encoders"}));
    // scrcpy is given the same adb through its ADB variable, so both tools talk to one server.
    EXPECT_EQ(scrcpy[0].env.at("ADB"), (fake_bin_dir() / "adb").string());
}

// The serial has a colon, so every profile is wireless. The OTHER phone checks that the lookup
// goes by serial.
TEST(Adb, InspectDeviceCases) {
    struct Case {
        std::string name, state, pairs, sdk, wm_size;
        bool scrcpy_found;
        std::expected<DeviceProfile, AdbError> expected;
    };
    const std::string serial = "10.0.0.7:5555";
    // Without scrcpy the profile is still given, just with no encoders. Unreadable wm size gives
    // no size. Without a model pair or property, the model is the serial. sdk 29 has no audio and
    // sdk 30 has. A non-numeric sdk is left unset. An offline or unpermitted phone gives BadState
    // with the short state.
    const Case cases[] = {
        {"bare phone without scrcpy", "device", "model:Pixel_7_Pro", "", "garbage", false,
         DeviceProfile{.serial = serial, .model = "Pixel 7 Pro", .wireless = true}},
        {"sdk 29, no model pair, av1 only", "device", "", "29", "Physical size: 720x1600", true,
         DeviceProfile{.serial = serial,
                       .model = serial,
                       .encoders = {{"c2.av1", Codec::Av1}},
                       .width = 720,
                       .height = 1600,
                       .sdk = 29,
                       .wireless = true,
                       .has_av1 = true}},
        {"sdk 30 sounds", "device", "", "30", "", true,
         DeviceProfile{.serial = serial,
                       .model = serial,
                       .encoders = {{"c2.av1", Codec::Av1}},
                       .sdk = 30,
                       .wireless = true,
                       .audio_supported = true,
                       .has_av1 = true}},
        {"non-numeric sdk", "device", "", "thirty", "", true,
         DeviceProfile{.serial = serial,
                       .model = serial,
                       .encoders = {{"c2.av1", Codec::Av1}},
                       .wireless = true,
                       .has_av1 = true}},
        {"offline", "offline", "", "", "", true, std::unexpected(AdbError::BadState{"offline"})},
        {"no permissions", no_permissions_2, "", "", "", true,
         std::unexpected(AdbError::BadState{"no permissions"})},
    };
    for (const auto& c : cases) {
        FakeTools fakes;
        fakes.add_phone(serial, c.state, c.pairs);
        fakes.add_phone("OTHER", "device", "model:Other");
        // An empty sdk means the property is never set on the fake.
        if (!c.sdk.empty()) fakes.set_prop(serial, "ro.build.version.sdk", c.sdk);
        fakes.set_shell(serial, "wm size", c.wm_size);
        fakes.set_scrcpy("list-encoders", "    --video-codec=av1 --video-encoder=c2.av1    (hw)\n");
        std::optional<ScopedEnv> no_scrcpy;
        // The PATH is replaced while no_scrcpy lives, and only for this case.
        if (!c.scrcpy_found) {
            // Only adb on PATH (with the system folders for python3).
            std::filesystem::create_directories(fakes.home() / "only-adb");
            std::filesystem::create_symlink(fake_bin_dir() / "adb", fakes.home() / "only-adb/adb");
            no_scrcpy.emplace("PATH", (fakes.home() / "only-adb").string() + ":/usr/bin:/bin");
        }
        EXPECT_EQ(adb::inspect_device(serial), c.expected) << c.name;
    }
    // No phone is listed at all, so the profile is NotListed.
    FakeTools fakes;
    EXPECT_EQ(adb::inspect_device("R58M"),
              (std::expected<DeviceProfile, AdbError>(std::unexpected(AdbError::NotListed{}))));
}

TEST(Adb, BatteryLevelFromDumpsys) {
    FakeTools fakes;
    fakes.add_phone("A");
    fakes.add_phone("B");
    fakes.set_shell("B", "dumpsys battery", "Current Battery Service state:\n  level: 42\n");
    // Phone A has no dumpsys answer of its own.
    EXPECT_EQ(adb::battery_level("A"), 100);  // the fake's default report
    EXPECT_EQ(adb::battery_level("B"), 42);
}

// Debian's adb on a private server port: the listing it really prints must parse.
TEST(Adb, ParsesTheRealAdbListing) {
    // This test runs only where /usr/bin/adb exists.
    if (!std::filesystem::exists("/usr/bin/adb")) GTEST_SKIP() << "no /usr/bin/adb";
    IsolatedHome home;  // adb keeps its keys under ~/.android
    // Binding to port 0 on loopback makes the kernel pick a free port. The probe is closed so that
    // adb can start its own server there with -P, apart from any other server.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    const std::string port = std::to_string(ntohs(address.sin_port));

    auto listing = process::output_text(
        {.program = "/usr/bin/adb", .args = {"-P", port, "devices", "-l"}}, 30s);
    (void)process::output_text({.program = "/usr/bin/adb", .args = {"-P", port, "kill-server"}},
                               30s);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_TRUE(listing->starts_with("List of devices attached")) << *listing;
    // The real listing has only the header, so no phones.
    EXPECT_EQ(adb::parse_devices(*listing), std::vector<DeviceInfo>{});
    // A daemon line before the real header, and a phone after it without a newline, still parse.
    EXPECT_EQ(adb::parse_devices("* daemon started successfully\n" + *listing + "\nR1 device"),
              std::vector<DeviceInfo>{phone("R1", "device")});
}

TEST(Adb, ParsesTheEncoderListFixtures) {
    using E = VideoEncoder;
    struct Case {
        std::string file;
        std::vector<E> expected;
    };
    // The order is byte order, so "OMX..." with its upper-case O sorts before "c2...".
    const Case cases[] = {
        {"list-encoders-quoted.txt",
         {{"OMX.qcom.video.encoder.avc", Codec::H264},
          {"c2.android.avc.encoder", Codec::H264},
          {"OMX.qcom.video.encoder.hevc", Codec::H265}}},
        {"list-encoders-android9.txt",
         {{"OMX.Exynos.AVC.Encoder", Codec::H264},
          {"OMX.google.h264.encoder", Codec::H264},
          {"OMX.Exynos.HEVC.Encoder", Codec::H265}}},
        {"list-encoders-android14.txt",
         {{"c2.android.av1.encoder", Codec::Av1},
          {"c2.android.avc.encoder", Codec::H264},
          {"c2.exynos.h264.encoder", Codec::H264},
          {"OMX.Exynos.HEVC.Encoder", Codec::H265},
          {"c2.exynos.hevc.encoder", Codec::H265}}},
    };
    for (const auto& [file, expected] : cases) {
        const auto text =
            read_file(std::filesystem::path(POCKETGLASS_TESTING_DIR) / "fixtures" / file);
        EXPECT_EQ(adb::parse_video_encoders(text), expected) << file;
    }
}

// Output that is not UTF-8, holds NUL bytes or is plain noise: what fits is read (bytes that are
// not UTF-8 as U+FFFD), the rest is skipped or left absent.
TEST(Adb, GarbageFromTheToolsIsReadTolerantly) {
    using namespace std::string_literals;
    const std::string fffd = "\uFFFD";
    FakeTools fakes;
    // The noise before the header is skipped. The first R58M line has a 0xFF in its serial and is
    // junk, and so is the line of control bytes. In R58N's line the lone 0xC3 becomes U+FFFD and
    // the NUL in the product stays.
    fakes.set_adb("commands/devices -l",
                  "\xFF\xFE\0noise\nList of devices attached\n"
                  "R58M\xFF device product:p\0q model:Pix\xC3"
                  "el device:d\n\x01\x02\n"
                  "R58N device product:p\0q model:Pix\xC3"
                  "el device:d\n\n"s);
    EXPECT_EQ(
        adb::list_devices(),
        (std::vector<DeviceInfo>{phone("R58N", "device", "Pix" + fffd + "el", "p\0q"s, "d")}));

    // With the raw listing file removed, the fake lists its added phone again.
    std::filesystem::remove(fakes.adb_dir() / "commands/devices -l");
    fakes.add_phone("R58M", "device", "model:Pixel_7");
    auto answer = [&](const std::string& command, const std::string& bytes) {
        fakes.set_adb("commands/-s R58M shell " + command, bytes);
    };
    answer("getprop ro.product.model", "\xC3\x28 phone\n");
    answer("getprop ro.build.version.sdk",
           "3\xFF"
           "4\n");
    answer("getprop ro.product.brand", "\0\0"s);
    answer("getprop ro.build.version.release", "\xF0\x9F\x98\n");
    answer("wm size", "Physical size: 1080\xFFx2400\n");
    answer("dumpsys battery", "\xFF\xFE\n\0\n  level: 42\xFF\n");
    fakes.set_scrcpy("list-encoders",
                     "\x89PNG\r\n\x1a\n"
                     "    --video-codec=h264 --video-encoder=c2.\xFF.avc (hw)\n"
                     "    --video-codec=\xFFh265 --video-encoder=c2.hevc\n"s);
    // Each answer shows one rule. The broken bytes become U+FFFD in the model and the release. The
    // NUL brand is kept. The broken sdk gives 0. A bad byte before the x drops the width but keeps
    // the height. The PNG header line and the codec with a bad byte are skipped, while the encoder
    // with a bad byte is kept.
    EXPECT_EQ(adb::inspect_device("R58M"),
              (DeviceProfile{.serial = "R58M",
                             .model = fffd + "( phone",
                             .brand = "\0\0"s,
                             .release = fffd,
                             .encoders = {{"c2." + fffd + ".avc", Codec::H264}},
                             .width = std::nullopt,
                             .height = 2400,
                             .sdk = 0}));
    // "42" followed by a bad byte is no level.
    EXPECT_EQ(adb::battery_level("R58M"), std::nullopt);
}

// A tool that never answers: every query gives up at its limit with the runner's words, and the
// queries that report no errors give their empty answers.
TEST(Adb, HangingToolsGiveUpAtTheirLimits) {
    FakeTools fakes;
    fakes.add_phone("R58M");
    fakes.set_adb("hang", "");
    fakes.set_scrcpy("hang", "");
    // Each query runs on its own thread, so the test waits through one limit, not four in a row.
    auto in_background = [](auto query) { return std::async(std::launch::async, query); };
    auto listing = in_background(adb::list_devices);
    auto model = in_background([] { return adb::getprop("R58M", "ro.product.model"); });
    auto battery = in_background([] { return adb::battery_level("R58M"); });
    auto encoders = in_background([] { return adb::list_video_encoders("R58M"); });

    // The listing reports the limit with the runner's words.
    const AdbError timed_out = AdbError::Failed{"timed out after 15 s"};
    EXPECT_EQ(listing.get(),
              (std::expected<std::vector<DeviceInfo>, AdbError>(std::unexpected(timed_out))));
    // The other queries report no errors and give their empty answers.
    EXPECT_EQ(model.get(), "");
    EXPECT_EQ(battery.get(), std::nullopt);
    EXPECT_EQ(encoders.get(), std::vector<VideoEncoder>{});
}
