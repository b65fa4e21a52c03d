#include "views/log/save/save_log_data_view_dialog.h"

#include <gtk/gtk.h>

#include <memory>

namespace merovan {

namespace {

// GTK is started once per process, on the first save; its answer is kept.
bool gtk_ready() {
    static const bool ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return ready;
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

void drain_gtk_events() {
    while (gtk_events_pending() != FALSE) {
        gtk_main_iteration_do(FALSE);
    }
}

} // namespace

std::optional<std::string> show_save_dialog() {
    if (!gtk_ready()) {
        return std::nullopt;
    }
    std::optional<std::string> chosen;
    {
        const std::unique_ptr<GtkFileChooserNative, ObjectUnref> dialog{gtk_file_chooser_native_new(
            "Save File", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "Save", "Cancel")};
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // The chooser takes the floating reference of the filter.
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, "Logfile");
        gtk_file_filter_add_pattern(filter, "*.log");
        gtk_file_chooser_add_filter(chooser, filter);

        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
            const std::unique_ptr<gchar, GFree> path{gtk_file_chooser_get_filename(chooser)};
            if (path && g_utf8_validate(path.get(), -1, nullptr) != FALSE) {
                chosen.emplace(path.get());
            }
        }
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog.get()));
    }
    // The dialog's window goes away only once GTK has handled its events.
    drain_gtk_events();
    return chosen;
}

} // namespace merovan
