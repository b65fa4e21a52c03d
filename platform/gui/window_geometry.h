#pragma once
// Where the window opens. The application frame stores the window's position
// and size (screen coordinates) under its own key of the storage and restores
// them at the next start; without stored geometry the window opens at the
// application's initial size, scaled to the monitor and capped at the largest
// monitor. A stored position that lies on no monitor any more is dropped, so
// the window never opens out of reach.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::gui {

// The storage key of the window geometry.
inline constexpr std::string_view WINDOW_GEOMETRY_KEY = "window";

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// The stored text of a geometry, and back (nothing for text that is not one).
std::string geometry_to_text(const WindowGeometry& geometry);
std::optional<WindowGeometry> geometry_from_text(std::string_view text);

// A monitor's work area in screen coordinates.
struct MonitorArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Placement {
    int width = 0;
    int height = 0;
    std::optional<std::pair<int, int>> position; // none: the window manager places it
    bool maximized = false;
};

// The placement from the stored geometry (if any) or from the initial size
// in points times `scale`, capped at the largest of `monitors`.
Placement initial_placement(const std::optional<WindowGeometry>& stored, float initial_width,
                            float initial_height, float scale,
                            const std::vector<MonitorArea>& monitors);

} // namespace merovan::gui
