/*
 * Turns a window's geometry into a small JSON object (x, y, width, height, maximized) and back,
 * and works out the size and position the window opens with. geometry_from_text accepts only an
 * object whose four numbers are integers within range and whose size is positive, so a damaged
 * stored value reads as no geometry. initial_placement either reuses such a stored geometry or
 * scales the initial size. In both cases it caps the size at the largest monitor.
 */
#include "platform/gui/window_geometry.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>

namespace merovan::gui {

std::string geometry_to_text(const WindowGeometry& g) {
    boost::json::object o;
    o["x"] = g.x;
    o["y"] = g.y;
    o["width"] = g.width;
    o["height"] = g.height;
    o["maximized"] = g.maximized;
    return boost::json::serialize(o);
}

std::optional<WindowGeometry> geometry_from_text(std::string_view text) {
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(text, ec);
    if (ec || !v.is_object()) {
        return std::nullopt;
    }
    const boost::json::object& o = v.as_object();
    // Each value must be a JSON integer between -1000000 and 1000000; a fraction such as 10.5, a
    // string or a missing key gives nothing, and then the whole geometry is rejected.
    const auto number = [&](const char* key) -> std::optional<int> {
        const boost::json::value* f = o.if_contains(key);
        if (!f || !f->is_int64()) {
            return std::nullopt;
        }
        const std::int64_t n = f->as_int64();
        if (n < -1000000 || n > 1000000) {
            return std::nullopt;
        }
        return static_cast<int>(n);
    };
    const auto x = number("x");
    const auto y = number("y");
    const auto w = number("width");
    const auto h = number("height");
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0) {
        return std::nullopt;
    }
    // "maximized" is optional: when it is absent or not a boolean the window is restored
    // unmaximized.
    WindowGeometry g{*x, *y, *w, *h, false};
    if (const boost::json::value* m = o.if_contains("maximized"); m && m->is_bool()) {
        g.maximized = m->as_bool();
    }
    return g;
}

Placement initial_placement(const std::optional<WindowGeometry>& stored, float initial_width,
                            float initial_height, float scale,
                            const std::vector<MonitorArea>& monitors) {
    // Monitors without area are skipped, and areas are multiplied in long; with no usable monitor
    // the cap below only keeps each side at least 1.
    const MonitorArea* largest = nullptr;
    for (const MonitorArea& m : monitors) {
        if (m.width > 0 && m.height > 0 &&
            (!largest || static_cast<long>(m.width) * m.height >
                             static_cast<long>(largest->width) * largest->height)) {
            largest = &m;
        }
    }
    const auto cap = [&](int& w, int& h) {
        if (largest) {
            w = std::min(w, largest->width);
            h = std::min(h, largest->height);
        }
        w = std::max(w, 1);
        h = std::max(h, 1);
    };
    Placement p;
    if (stored) {
        p.width = stored->width;
        p.height = stored->height;
        p.maximized = stored->maximized;
        cap(p.width, p.height);
        // Keep the position only while the window's top-left corner is on a monitor.
        for (const MonitorArea& m : monitors) {
            if (stored->x >= m.x && stored->x < m.x + m.width && stored->y >= m.y &&
                stored->y < m.y + m.height) {
                p.position = std::pair{stored->x, stored->y};
                break;
            }
        }
        return p;
    }
    // A zero, negative, NaN or infinite scale counts as 1; e.g. 800 x 600 points at scale 1.5
    // gives 1200 x 900 before the cap.
    const float s = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
    p.width = static_cast<int>(std::lround(initial_width * s));
    p.height = static_cast<int>(std::lround(initial_height * s));
    cap(p.width, p.height);
    return p;
}

} // namespace merovan::gui
