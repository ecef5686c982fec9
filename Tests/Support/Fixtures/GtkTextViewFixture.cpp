// A small GTK 3 window with one or more text views, driven over standard input by desktop
// tests with the same commands and answers as QtTextFieldFixture:
//
//   GtkTextViewFixture [--fields N] [--title T]
//
// Positions in commands and answers are UTF-16 code units, as the tests count; GTK counts
// code points, so this program converts at its edge.
#include "GtkCommandInput.h"

#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The place in this list is the field number used in commands and answers. main fills it before
// the first command can run, and nothing changes it afterwards.
std::vector<GtkWidget*> views;
GtkWidget* window = nullptr;

// Does not check the index: command refuses one out of range before calling this. The buffer
// belongs to its view, so callers must not unref it.
GtkTextBuffer* bufferOf(int index) {
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(views[size_t(index)]));
}

// Returns UTF-8. GTK hands out an allocated copy, which is freed once the string holds its own.
std::string textOf(int index) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(bufferOf(index), &start, &end);
    gchar* text = gtk_text_buffer_get_text(bufferOf(index), &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

// words[0] exists because watchCommands drops blank lines. Verbs that take no field number must be
// handled before the range check, or they would be answered with "error no field".
void command(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    if (verb == "quit") {
        gtk_main_quit();
        return;
    }
    if (verb == "churn" && words.size() > 1) {
        // A dialog whose text fields take the focus one after another, closed at once: the
        // accessibility events of its fields are still on their way when they are gone.
        GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(dialog), "Short-lived dialog");
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_container_add(GTK_CONTAINER(dialog), box);
        std::vector<GtkWidget*> made;
        for (int i = 0; i < std::atoi(words[1].c_str()); ++i) {
            GtkWidget* entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry), "short-lived");
            gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
            made.push_back(entry);
        }
        gtk_widget_show_all(dialog);
        gtk_window_present(GTK_WINDOW(dialog));
        for (GtkWidget* entry : made) {
            gtk_widget_grab_focus(entry);
            // Handles what each focus change has queued before the next entry takes the focus. The
            // loop does not re-enter this function: GLib does not dispatch the input watch again
            // while its callback is running.
            while (gtk_events_pending())
                gtk_main_iteration();
        }
        gtk_widget_destroy(dialog);
        gtk_window_present(GTK_WINDOW(window));
        // The focus goes to the first view, whichever view had it before.
        if (!views.empty())
            gtk_widget_grab_focus(views.front());
        answer("ok");
        return;
    }
    if (verb == "focused") {
        // Stays -1 when no view has the keyboard focus, as when another window is active.
        int index = -1;
        for (size_t i = 0; i < views.size(); ++i)
            if (gtk_widget_has_focus(views[i]))
                index = int(i);
        answer("focused " + std::to_string(index));
        return;
    }
    // A missing number becomes -1 and is refused; atoi reads a word without digits as 0, the first
    // view.
    const int index = words.size() > 1 ? std::atoi(words[1].c_str()) : -1;
    if (index < 0 || index >= int(views.size())) {
        answer("error no field");
        return;
    }
    GtkWidget* view = views[size_t(index)];
    GtkTextBuffer* buffer = bufferOf(index);
    if (verb == "focus") {
        gtk_window_present(GTK_WINDOW(window));
        gtk_widget_grab_focus(view);
        answer("ok");
    } else if (verb == "set") {
        // An empty text leaves no third word, so "set 0" clears the view, while "set 0 6869"
        // writes "hi".
        const std::string text = words.size() > 2 ? fromHex(words[2]) : std::string();
        gtk_text_buffer_set_text(buffer, text.c_str(), -1);
        // The cursor goes behind the new text with nothing selected: after "hi", "selection 0"
        // answers "selection 2 2".
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        answer("ok");
    } else if (verb == "select" && words.size() > 3) {
        const std::string text = textOf(index);
        GtkTextIter a, b;
        // With the text "a😀b", "select 0 1 3" selects the emoji: UTF-16 positions 1 and 3 become
        // code points 1 and 2. A position past the end stops at the end.
        gtk_text_buffer_get_iter_at_offset(buffer, &a, codePointsAt(text, std::atoi(words[2].c_str())));
        gtk_text_buffer_get_iter_at_offset(buffer, &b, codePointsAt(text, std::atoi(words[3].c_str())));
        // The insert mark is the caret, the selection bound the other end.
        gtk_text_buffer_select_range(buffer, &b, &a);
        answer("ok");
    } else if (verb == "text") {
        answer("text " + toHex(textOf(index)));
    } else if (verb == "selection") {
        const std::string text = textOf(index);
        GtkTextIter insert, bound;
        gtk_text_buffer_get_iter_at_mark(buffer, &insert, gtk_text_buffer_get_insert(buffer));
        gtk_text_buffer_get_iter_at_mark(buffer, &bound, gtk_text_buffer_get_selection_bound(buffer));
        // The bound comes first, as in "select", so a backward selection such as 3 to 1 is
        // answered in the order it was given.
        answer("selection " + std::to_string(utf16At(text, gtk_text_iter_get_offset(&bound))) + " " +
               std::to_string(utf16At(text, gtk_text_iter_get_offset(&insert))));
    } else if (verb == "geometry") {
        gint x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
        GtkAllocation allocation;
        gtk_widget_get_allocation(view, &allocation);
        // A text view has its own window; its allocation is relative to the parent's.
        if (gtk_widget_get_has_window(view)) {
            // The origin already includes the view's place in its parent, so adding the
            // allocation's position would count it twice.
            allocation.x = 0;
            allocation.y = 0;
        }
        answer("geometry " + std::to_string(x + allocation.x) + " " + std::to_string(y + allocation.y) + " " +
               std::to_string(allocation.width) + " " + std::to_string(allocation.height));
    } else if (verb == "caret") {
        GtkTextIter insert;
        gtk_text_buffer_get_iter_at_mark(buffer, &insert, gtk_text_buffer_get_insert(buffer));
        GdkRectangle location;
        // The rectangle is in buffer coordinates, which ignore scrolling, and its width is that of
        // the character after the caret.
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &insert, &location);
        gint wx = 0, wy = 0;
        // The conversion and the origin below must name the same window, or the sum would be off
        // by the distance between the two.
        gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT, location.x,
                                              location.y, &wx, &wy);
        gint ox = 0, oy = 0;
        gdk_window_get_origin(gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT), &ox, &oy);
        answer("caret " + std::to_string(ox + wx) + " " + std::to_string(oy + wy) + " " +
               std::to_string(location.width) + " " + std::to_string(location.height));
    } else {
        answer("error unknown command");
    }
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    int count = 1;
    std::string title = "GTK fixture";
    // Options are read in pairs: an unknown one is skipped with its value, and a last one without
    // a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--fields")
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--title")
            title = argv[i + 1];
    }
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    // Height grows with the fields: three views ask for 420 pixels.
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 140 * count);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(window), box);
    for (int i = 0; i < count; ++i) {
        GtkWidget* view = gtk_text_view_new();
        gtk_widget_set_vexpand(view, TRUE);
        gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
        views.push_back(view);
    }
    // Only the main window ends the loop; the dialog of "churn" has no such handler, so destroying
    // it leaves the program running.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);

    watchCommands(command, [] { gtk_main_quit(); });
    // Sent once the views exist and the input is watched; a command arriving before gtk_main runs
    // waits in the pipe.
    answer("ready " + std::to_string(::getpid()));
    gtk_main();
    return 0;
}
