// A view into the running program for whole-application tests and the performance figures.
// Off unless the environment variable POCKETGLASS_TEST_PROBE names a file; then the program
// rewrites that file (JSON, replaced whole by a rename) after every painted frame, every click
// and tray change, and whenever the longest pause grows:
//
//   "pid"               the process id
//   "frames"            frames painted so far
//   "first_frame_ns"    CLOCK_MONOTONIC when the first frame had been painted
//   "last_click_ns"     CLOCK_MONOTONIC when the latest click handler was about to run
//   "settled"           whether the window painted last showed, when this was written, all it was
//                       asked for: no frame asked for and nothing laid out since its last paint
//   "pointer"           where that window last saw the pointer, once it has: "at" [x, y] in
//                       window coordinates, and "target", the id of the element a press there
//                       goes to in the frame's layout ("" one without id, null none)
//   "wheels"            wheel turns the windows have taken
//   "releases"          left-button releases on the windows, and "took": the id of the element
//                       whose handler the latest one ran ("" one without id, null none)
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
//   "inputs"            per text input's placeholder: "box", and "focused"
//   "texts"             every text of the frame, in order
//   "caches"            per cache kept for frames, as the frame painted last left it:
//                       {"cost", "budget", "bytes"} (Painter::cache_use; "bytes" false for a
//                       cache counted in values)
//   "tray"              the tray item, once there is one: "title", "tooltip" and "menu", a list
//                       of {"title", "enabled"[, "items"]} or {"separator": true}
//
// A process has one probe: the file, the event loop and the tray are per process. Tests click
// through it as a user would: point, see that the element meant is the one under the pointer in a
// settled frame, press, and check which element took the click.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct CacheUse;
struct LayoutNode;
class TrayMenu;

namespace test_probe {

// Where a window last saw the pointer, and what a press there goes to.
struct Pointer {
    float x = 0, y = 0;
    std::optional<std::string> target;  // its id; "" for an element without one
};

bool enabled();
void window_opening();
void frame_painted(unsigned long window, float width, float height, const LayoutNode& laid,
                   const std::optional<Pointer>& pointer, bool settled,
                   const std::vector<CacheUse>& caches);
// The window's frame is on its way (false), or what it painted last is all it has (true).
void settled(bool settled);
void wheeled();
// A left-button release; `took` as Pointer::target, nothing when no handler runs.
void released(const std::optional<std::string>& took);
void tray_text(const std::optional<std::string>& title, const std::string& tooltip);
void tray_menu(const TrayMenu& menu);
void tray_removed();

}  // namespace test_probe
}  // namespace kit
