// The font files: the bytes of a font (compiled in, read from a file, or
// ImGui's own) and the default definitions with the installed symbol font.
#include "platform/gui/fonts.h"

#include "platform/logging/log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace merovan::gui {

namespace {

const logging::Logger log{"merovan::gui"};

constexpr const char* SYMBOL_FONT_NAME = "Symbola";

// The installed symbol font, read once per process.
const std::optional<FontData>& symbol_font() {
    // The lambda runs only on the first call. Its result is kept even when it is nullopt, so a
    // machine without the symbol font is searched once per process, not once per call.
    static const std::optional<FontData> font = []() -> std::optional<FontData> {
        const auto path = find_symbol_font();
        if (!path) {
            return std::nullopt;
        }
        auto data = FontData::from_file(*path);
        if (!data) {
            // An unreadable symbol font is only logged at debug level; the defaults then carry
            // ImGui's font alone.
            log.debug("Symbol font not used: {}", data.error().message);
            return std::nullopt;
        }
        return std::move(*data);
    }();
    return font;
}

} // namespace

// No copy is made: the span refers to the caller's storage, which must outlive every use of this
// FontData.
FontData FontData::from_static(std::span<const unsigned char> bytes) {
    FontData d;
    d.bytes = bytes;
    return d;
}

FontData FontData::from_bytes(std::vector<unsigned char> bytes) {
    FontData d;
    // The span points into the shared vector's buffer, so each copy of this FontData keeps the
    // bytes alive and the span valid.
    d.owned = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
    d.bytes = std::span<const unsigned char>(*d.owned);
    return d;
}

// A builtin font has no bytes. open_faces skips it, and add_family_fonts adds ImGui's default font
// in its place.
FontData FontData::imgui_default() {
    FontData d;
    d.builtin = true;
    return d;
}

Result<FontData> FontData::from_file(const std::filesystem::path& path) {
    // Opening at the end lets tellg report the size. An empty file fails as unreadable, not as a
    // zero-length font.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return fail("cannot open font file " + path.string());
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return fail("cannot read font file " + path.string());
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return fail("cannot read font file " + path.string());
    }
    return from_bytes(std::move(bytes));
}

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions defs;
    // ImGui's font comes first, so it becomes each family's main font and the symbol font is
    // merged in after it. Both families share the same list.
    defs.font_data["ImGuiDefault"] = FontData::imgui_default();
    std::vector<std::string> family{"ImGuiDefault"};
    if (const auto& symbols = symbol_font()) {
        defs.font_data[SYMBOL_FONT_NAME] = *symbols;
        family.push_back(SYMBOL_FONT_NAME);
    }
    defs.families[FontFamily::Proportional] = family;
    defs.families[FontFamily::Monospace] = family;
    return defs;
}

// Tries the fixed path first, then the user font folders, then a fonts folder under each data
// directory, and returns the first match.
std::optional<std::filesystem::path> find_symbol_font() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path known = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
    if (fs::is_regular_file(known, ec)) {
        return known;
    }
    std::vector<fs::path> roots;
    if (const char* home = std::getenv("HOME"); home && *home) {
        roots.emplace_back(fs::path(home) / ".local/share/fonts");
        roots.emplace_back(fs::path(home) / ".fonts");
    }
    std::string dirs = "/usr/local/share:/usr/share";
    if (const char* xdg = std::getenv("XDG_DATA_DIRS"); xdg && *xdg) {
        dirs = xdg;
    }
    std::stringstream ss(dirs);
    for (std::string dir; std::getline(ss, dir, ':');) {
        // Empty and relative entries, such as those from "a::b", are skipped.
        if (!dir.empty() && fs::path(dir).is_absolute()) {
            roots.emplace_back(fs::path(dir) / "fonts");
        }
    }
    for (const fs::path& root : roots) {
        if (!fs::is_directory(root, ec)) {
            continue;
        }
        const auto options = fs::directory_options::skip_permission_denied;
        // With the error_code overloads, an error ends the walk of that root without throwing.
        for (auto it = fs::recursive_directory_iterator(root, options, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string ext = it->path().extension().string();
            // rfind at position 0 is a prefix test, so "Symbola_hint.ttf" matches. The extension
            // compare is case-sensitive.
            if (name.rfind("Symbola", 0) == 0 && (ext == ".ttf" || ext == ".otf") &&
                it->is_regular_file(ec)) {
                return it->path();
            }
        }
    }
    return std::nullopt;
}

} // namespace merovan::gui
