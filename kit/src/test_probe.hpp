// A view into the running program for whole-application tests and the performance figures.
// Off unless the environment variable POCKETGLASS_TEST_PROBE names a file; then the program
// rewrites that file (JSON, replaced whole by a rename) after every painted frame, every click
// and tray change, and whenever the longest pause grows:
//
//   "pid"               the process id
//   "frames"            frames painted so far
//   "first_frame_ns"    CLOCK_MONOTONIC when the first frame had been painted
//   "last_click_ns"     CLOCK_MONOTONIC when the latest click handler was about to run
//   "longest_pause_ms"  the longest time the UI thread was kept from its event loop since the
//                       first frame, less the time it only waited for a processor (a 10 ms
//                       heartbeat timer that reads the thread's scheduler statistics); only when
//                       POCKETGLASS_TEST_PROBE_PAUSES is set too, as the heartbeat costs CPU of
//                       its own, which figures of an idle program must not count
//   "pauses"            the latest 64 pauses of 20 ms or more: {"at_ns" (when it ended), "ms"}
//   "rss_before_window" the bytes the process had resident when its first window was about to
//                       open (VmRSS)
//   "window"            the X window id of the window painted last, "size" its [width, height]
//   "elements"          per element id ("name" or "name/index"): "box" [x, y, width, height] in
//                       window coordinates, "clickable", and "texts" under it
//   "inputs"            per text input's placeholder: "box"
//   "texts"             every text of the frame, in order
//   "caches"            per cache kept for frames, as the frame painted last left it:
//                       {"cost", "budget", "bytes"} (Painter::cache_use; "bytes" false for a
//                       cache counted in values)
//   "tray"              the tray item, once there is one: "title", "tooltip" and "menu", a list
//                       of {"title", "enabled"[, "items"]} or {"separator": true}
//
// A process has one probe: the file, the event loop and the tray are per process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct CacheUse;
struct LayoutNode;
class TrayMenu;

namespace test_probe {

bool enabled();
void window_opening();
void frame_painted(unsigned long window, float width, float height, const LayoutNode& laid,
                   const std::vector<CacheUse>& caches);
void clicked();
void tray_text(const std::optional<std::string>& title, const std::string& tooltip);
void tray_menu(const TrayMenu& menu);
void tray_removed();

}  // namespace test_probe
}  // namespace kit
