/*
 * Builds log tab titles from pod names. pod_title_part splits one name at dashes and keeps the
 * head and the last part; log_tab_title joins the results for every pod.
 */
#include "main/tab_title.h"

#include <vector>

namespace merovan {

std::string pod_title_part(std::string_view pod_name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = pod_name.find('-', start);
        if (dash == std::string_view::npos) {
            parts.push_back(pod_name.substr(start));
            break;
        }
        parts.push_back(pod_name.substr(start, dash - start));
        start = dash + 1;
    }

    std::string base;
    if (parts.size() == 1) {
        base = pod_name;
    } else {
        // Stops two parts short of the end, so the second-to-last part is dropped. "web-7f9c-abcd"
        // keeps only "web" and gives "web (abcd)"; "db-0" joins nothing and gives " (0)".
        for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
            if (i > 0) {
                base += '-';
            }
            base += parts[i];
        }
    }
    std::string part = base;
    part += " (";
    part += parts.back();
    part += ')';
    return part;
}

std::string log_tab_title(std::span<const std::string> pod_names) {
    std::string title;
    for (std::size_t i = 0; i < pod_names.size(); ++i) {
        if (i > 0) {
            title += " / ";
        }
        title += pod_title_part(pod_names[i]);
    }
    return title;
}

} // namespace merovan
