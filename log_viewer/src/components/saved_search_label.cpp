/*
 * Builds a saved search's label as rich text: its icon as UTF-8 in the search's colour, then its
 * name in the caller's colour.
 */
#include "components/saved_search_label.h"

#include "components/log_data_table_draw.h"

#include "platform/base/utf8.h"

#include <imgui.h>

#include <string>
#include <utility>

namespace merovan {

gui::RichText text_for_saved_search(const SavedSearch& search, gui::Color text_color,
                                    float text_size) {
    const gui::FontId font{text_size, gui::FontFamily::Proportional};
    std::string icon;
    append_utf8(icon, search.icon);
    gui::RichText text;
    // to_im_color undoes the premultiplied alpha before ImGui converts the colour to floats.
    text.add(std::move(icon), font, ImGui::ColorConvertU32ToFloat4(to_im_color(search.color)));
    text.add(search.name, font, text_color, 2.0f);
    return text;
}

} // namespace merovan
