#pragma once
// The "Saved searches" tab: lists the saved searches of the settings record,
// filtered by name, and lets the user rename and recolour them (edit mode, as
// they type and pick), switch their default flag and delete them. It adds no
// saved search and never touches a query. Changes go into the shared record
// at once and reach the settings storage with the frame's next save.
//
//   tree.add_to_focused_pane(std::make_unique<SavedSearchesView>());

#include "app_view.h"

#include <cstdint>
#include <string>

namespace merovan {

class SavedSearchesView final : public AppView {
public:
    // A fresh tab: empty filter, no subscription.
    SavedSearchesView() = default;

    ViewType view_type() const override { return ViewType::SavedSearches; }
    // The frame step: the "Filter" field, the table of the shown saved
    // searches with their "⚙" menus, then the deletion picked in a menu.
    void show(AppCtx& ctx) override;
    std::string title() const override { return "Saved searches"; }

    // The text of the "Filter" field.
    std::string filter;
};

} // namespace merovan
