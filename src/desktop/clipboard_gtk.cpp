#include "desktop/clipboard.h"

#include <string>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "desktop/main_loop.h"

namespace murla::desktop {
namespace {

// The text the tray offers on the clipboard; owned by GTK until the selection is taken over.
void give_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* text = static_cast<const std::string*>(data);
    gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void drop_text(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

Error clipboard_failure(std::string_view step, std::string_view reason) {
    return fail(fmt::format("cannot {} the clipboard: {}", step, reason));
}

}  // namespace

Result<void> set_clipboard_text(std::string_view text) {
    // The main thread owns the clipboard; this thread waits there for the outcome. A failure to
    // reach it (no desktop, or called on the main thread itself) is a failure to open.
    std::string step = "open";
    auto outcome = run_on_main_thread_and_wait(std::function<Result<void>()>([&step, owned = std::string(text)]() -> Result<void> {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (!clipboard) return fail("there is no display");
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_text_targets(list, 0);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        auto* kept = new std::string(owned);
        const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), give_text,
                                                       drop_text, kept);
        gtk_target_table_free(targets, count);
        if (!taken) {
            delete kept;
            step = "write to";
            return fail("the display did not give the tray the selection");
        }
        return {};
    }));
    if (!outcome) return clipboard_failure(step, outcome.error());
    return {};
}

}  // namespace murla::desktop
