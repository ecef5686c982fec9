// A small GTK 3 window with one or more text views, driven over standard input by desktop
// tests with the same commands and answers as QtTextFieldFixture:
//
//   GtkTextViewFixture [--fields N] [--title T]
//
// Positions in commands and answers are UTF-16 code units, as the tests count; GTK counts
// code points, so this program converts at its edge.
#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<GtkWidget*> views;
GtkWidget* window = nullptr;
std::string pending;

void answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

GtkTextBuffer* bufferOf(int index) {
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(views[size_t(index)]));
}

std::string textOf(int index) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(bufferOf(index), &start, &end);
    gchar* text = gtk_text_buffer_get_text(bufferOf(index), &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

// Code points of the text up to a UTF-16 position, and back.
int codePointsAt(const std::string& text, int utf16) {
    glong units = 0;
    int points = 0;
    for (const char* p = text.c_str(); *p && units < utf16; p = g_utf8_next_char(p), ++points)
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return points;
}

int utf16At(const std::string& text, int points) {
    int units = 0, i = 0;
    for (const char* p = text.c_str(); *p && i < points; p = g_utf8_next_char(p), ++i)
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return units;
}

void command(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty())
        return;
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
            while (gtk_events_pending())
                gtk_main_iteration();
        }
        gtk_widget_destroy(dialog);
        gtk_window_present(GTK_WINDOW(window));
        if (!views.empty())
            gtk_widget_grab_focus(views.front());
        answer("ok");
        return;
    }
    if (verb == "focused") {
        int index = -1;
        for (size_t i = 0; i < views.size(); ++i)
            if (gtk_widget_has_focus(views[i]))
                index = int(i);
        answer("focused " + std::to_string(index));
        return;
    }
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
        const std::string text = words.size() > 2 ? fromHex(words[2]) : std::string();
        gtk_text_buffer_set_text(buffer, text.c_str(), -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        answer("ok");
    } else if (verb == "select" && words.size() > 3) {
        const std::string text = textOf(index);
        GtkTextIter a, b;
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
        answer("selection " + std::to_string(utf16At(text, gtk_text_iter_get_offset(&bound))) + " " +
               std::to_string(utf16At(text, gtk_text_iter_get_offset(&insert))));
    } else if (verb == "geometry") {
        gint x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
        GtkAllocation allocation;
        gtk_widget_get_allocation(view, &allocation);
        // A text view has its own window; its allocation is relative to the parent's.
        if (gtk_widget_get_has_window(view)) {
            allocation.x = 0;
            allocation.y = 0;
        }
        answer("geometry " + std::to_string(x + allocation.x) + " " + std::to_string(y + allocation.y) + " " +
               std::to_string(allocation.width) + " " + std::to_string(allocation.height));
    } else if (verb == "caret") {
        GtkTextIter insert;
        gtk_text_buffer_get_iter_at_mark(buffer, &insert, gtk_text_buffer_get_insert(buffer));
        GdkRectangle location;
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &insert, &location);
        gint wx = 0, wy = 0;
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

gboolean onInput(GIOChannel*, GIOCondition, gpointer) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        gtk_main_quit();
        return FALSE;
    }
    pending.append(buffer, size_t(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        command(line);
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    int count = 1;
    std::string title = "GTK fixture";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--fields")
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--title")
            title = argv[i + 1];
    }
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 140 * count);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(window), box);
    for (int i = 0; i < count; ++i) {
        GtkWidget* view = gtk_text_view_new();
        gtk_widget_set_vexpand(view, TRUE);
        gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
        views.push_back(view);
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);

    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), onInput, nullptr);
    answer("ready " + std::to_string(::getpid()));
    gtk_main();
    return 0;
}
