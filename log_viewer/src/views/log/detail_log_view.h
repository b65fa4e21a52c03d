#pragma once
// The "Log Details" window of a log tab: one stored line and the 99 lines
// after it as plain monospace text, each optionally prefixed with its pod,
// container and timestamp. The tab opens it on a clicked line and runs its
// step at the start of each of its frames, under the store's read lock:
//
//   detail.open = true;
//   detail.row = row;
//   set_detail_log_data(detail, lines);      // lines: the store's read guard
//   ...
//   show_detail_window(detail, lines);       // every frame of the tab
//
// The text is a snapshot: it is rebuilt only when a line is opened or a
// checkbox changes, from the stored index `row` on.

#include "components/ui_helpers.h"
#include "kube_svc/store/log_store.h"

#include <cstddef>
#include <optional>
#include <string>

namespace merovan {

class DetailLogView {
public:
    // Default size of the window, centred on the tab.
    static constexpr float WINDOW_WIDTH = 1000.0f;

    // A closed window with no line and no text, with an ImGui id of its own
    // (made from a new random UUID), so that each tab has its own window.
    DetailLogView();

    // The store index of the first line shown.
    std::optional<std::size_t> row;
    // The window's ImGui id text.
    std::string window_id;
    // The shown text; absent until the first line is opened.
    std::optional<std::string> text;
    // How many lines the text covers, from `row` on.
    float line_count = 100.0f;
    // The window's default size and position, set once by the tab.
    std::optional<WindowPlacement> position;
    // Whether the window is open; bound to its close box.
    bool open = false;
    bool show_pod = false;
    bool show_container = false;
    bool show_timestamp = false;

    // The size of `text` in the monospace font at `font_size` (points),
    // measured by the window step; absent again when the text changes.
    struct TextExtent {
        float font_size = 0.0f;
        ImVec2 size;
    };
    std::optional<TextExtent> text_extent;
};

// Rebuilds `detail.text` from the stored lines `row` .. `row` + 99 (those that
// exist): per line its pod, container and timestamp each followed by " " when
// their checkbox is on, one more " " when any checkbox is on, the message and
// "\n". Control characters other than tab (C0, DEL, C1) read as U+FFFD in
// the text, so that a NUL cannot end it early; the stored lines keep them.
// Nothing happens while `row` is absent. The caller holds `lines`.
void set_detail_log_data(DetailLogView& detail, const LogStore::ReadGuard& lines);

// The window step, while a text exists: Escape in this frame closes the
// window wherever the pointer is; the open window shows the three checkboxes
// and the text in a field as large as the text, in an area that scrolls both
// ways; a checkbox change rebuilds the text from `lines`.
void show_detail_window(DetailLogView& detail, const LogStore::ReadGuard& lines);

} // namespace merovan
