// A small GTK 4 window whose text view has the keyboard focus from the start, deep inside nested
// containers and behind a hidden tab as in a real editor, driven over standard input by desktop tests with
// the same commands and answers as QtTextFieldFixture:
//
//   Gtk4TextViewFixture [--title T] [--toolbar N] [--nesting N]
//
// With --toolbar, a toolbar of N labels stands before the view (a wide window to search); with
// --nesting, the view lies N containers down instead of twelve (a deep window to search).
//
// Positions in commands and answers are UTF-16 code units, as the tests count; GTK counts code
// points, so this program converts at its edge. Rectangles are global pixels of the X display.
#include "GtkCommandInput.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cstdlib>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

GtkWidget* window = nullptr;
GtkWidget* view = nullptr;
GMainLoop* loop = nullptr;

// Containers around the text view: a real editor's view lies about fifteen levels down.
int nesting = 12;
// Elements of the hidden tab: a search that asks for children one at a time asks for each.
constexpr int hiddenLines = 450;

GtkTextBuffer* buffer() {
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
}

std::string text() {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer(), &start, &end);
    gchar* content = gtk_text_buffer_get_text(buffer(), &start, &end, FALSE);
    std::string result(content);
    g_free(content);
    return result;
}

// A point of the view in global pixels: through the window's surface and its X window.
bool toGlobal(double x, double y, int& globalX, int& globalY) {
    graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), out;
    if (!gtk_widget_compute_point(view, window, &in, &out))
        return false;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!GDK_IS_X11_SURFACE(surface))
        return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &rootX,
                          &rootY, &child);
    globalX = rootX + int(dx + out.x);
    globalY = rootY + int(dy + out.y);
    return true;
}

std::string rect(const char* word, double x, double y, int width, int height) {
    int globalX = 0, globalY = 0;
    if (!toGlobal(x, y, globalX, globalY))
        return "error no position";
    return std::string(word) + " " + std::to_string(globalX) + " " + std::to_string(globalY) + " " +
           std::to_string(width) + " " + std::to_string(height);
}

void command(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    if (verb == "quit") {
        g_main_loop_quit(loop);
        return;
    }
    if (verb == "focused") {
        answer(std::string("focused ") + (gtk_widget_has_focus(view) ? "0" : "-1"));
        return;
    }
    if (words.size() < 2 || words[1] != "0") {
        answer("error no field");
        return;
    }
    if (verb == "focus") {
        gtk_window_present(GTK_WINDOW(window));
        gtk_widget_grab_focus(view);
        answer("ok");
    } else if (verb == "set") {
        const std::string content = words.size() > 2 ? fromHex(words[2]) : std::string();
        gtk_text_buffer_set_text(buffer(), content.c_str(), -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer(), &end);
        gtk_text_buffer_place_cursor(buffer(), &end);
        answer("ok");
    } else if (verb == "select" && words.size() > 3) {
        const std::string content = text();
        GtkTextIter a, b;
        gtk_text_buffer_get_iter_at_offset(buffer(), &a, codePointsAt(content, std::atoi(words[2].c_str())));
        gtk_text_buffer_get_iter_at_offset(buffer(), &b, codePointsAt(content, std::atoi(words[3].c_str())));
        gtk_text_buffer_select_range(buffer(), &b, &a);
        answer("ok");
    } else if (verb == "text") {
        answer("text " + toHex(text()));
    } else if (verb == "selection") {
        const std::string content = text();
        GtkTextIter insert, bound;
        gtk_text_buffer_get_iter_at_mark(buffer(), &insert, gtk_text_buffer_get_insert(buffer()));
        gtk_text_buffer_get_iter_at_mark(buffer(), &bound, gtk_text_buffer_get_selection_bound(buffer()));
        answer("selection " + std::to_string(utf16At(content, gtk_text_iter_get_offset(&bound))) + " " +
               std::to_string(utf16At(content, gtk_text_iter_get_offset(&insert))));
    } else if (verb == "geometry") {
        answer(rect("geometry", 0, 0, gtk_widget_get_width(view), gtk_widget_get_height(view)));
    } else if (verb == "caret") {
        GtkTextIter insert;
        gtk_text_buffer_get_iter_at_mark(buffer(), &insert, gtk_text_buffer_get_insert(buffer()));
        GdkRectangle location;
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &insert, &location);
        int x = 0, y = 0;
        gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_WIDGET, location.x,
                                              location.y, &x, &y);
        answer(rect("caret", x, y, location.width, location.height));
    } else {
        answer("error unknown command");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Drawn by the processor: a GL renderer only slows the start on a virtual display.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    gtk_init();
    std::string title = "GTK 4 fixture";
    int toolbarLabels = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--title")
            title = argv[i + 1];
        else if (std::string(argv[i]) == "--toolbar")
            toolbarLabels = std::max(0, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--nesting")
            nesting = std::max(2, std::atoi(argv[i + 1]));
    }
    loop = g_main_loop_new(nullptr, FALSE);
    window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 200);
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), outer);
    GtkWidget* container = outer;
    for (int level = 0; level < nesting; ++level) {
        GtkWidget* inner = gtk_box_new(level % 2 ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_hexpand(inner, TRUE);
        gtk_widget_set_vexpand(inner, TRUE);
        if (level == 1 && toolbarLabels == 0) {
            gtk_box_append(GTK_BOX(container), gtk_label_new("Toolbar"));
        } else if (level == 1) {
            // One line, scrolled sideways: every label is visible to accessibility.
            GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
            for (int label = 0; label < toolbarLabels; ++label)
                gtk_box_append(GTK_BOX(toolbar), gtk_label_new("Toolbar"));
            GtkWidget* strip = gtk_scrolled_window_new();
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(strip), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
            gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(strip), toolbar);
            gtk_box_append(GTK_BOX(container), strip);
        }
        gtk_box_append(GTK_BOX(container), inner);
        container = inner;
    }
    // Tabs, as an editor keeps its documents: the one shown comes after another document's tab,
    // hidden, yet counted among the tabs' children, with a few hundred elements of its own.
    GtkWidget* tabs = gtk_stack_new();
    gtk_stack_set_hhomogeneous(GTK_STACK(tabs), FALSE);
    gtk_stack_set_vhomogeneous(GTK_STACK(tabs), FALSE);
    GtkWidget* otherTab = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (int line = 0; line < hiddenLines; ++line)
        gtk_box_append(GTK_BOX(otherTab), gtk_label_new("line"));
    gtk_stack_add_named(GTK_STACK(tabs), otherTab, "other");
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_widget_set_hexpand(scrolled, TRUE);
    gtk_widget_set_vexpand(scrolled, TRUE);
    view = gtk_text_view_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
    gtk_stack_add_named(GTK_STACK(tabs), scrolled, "document");
    gtk_stack_set_visible_child(GTK_STACK(tabs), scrolled);
    gtk_box_append(GTK_BOX(container), tabs);
    // The focus is in the view before the window is shown: no focus change is ever announced.
    gtk_window_set_focus(GTK_WINDOW(window), view);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    gtk_window_present(GTK_WINDOW(window));

    watchCommands(command, [] { g_main_loop_quit(loop); });
    answer("ready " + std::to_string(::getpid()));
    g_main_loop_run(loop);
    return 0;
}
