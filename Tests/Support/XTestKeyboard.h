#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace corvelle::testing {

// Types into whatever window has the keyboard focus on an X display, with synthesised key
// events (XTest), as a person at the keyboard would. Characters the keyboard map lacks (emoji,
// combining marks) go through a spare key code mapped to them for the moment.
class XTestKeyboard {
public:
    explicit XTestKeyboard(const std::string& display);
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    // Whether keys typed now go to a window of the process: the X input focus is one of its
    // windows or lies inside one (a toolkit may focus a window within its own). What a toolkit
    // says of its window being active can lag behind the server.
    bool reaches(pid_t process) const;
    // Keys go at a person's pace from now on: each key held for `hold`, the next pressed `gap`
    // after the one before was let go. The X server spaces them (XTest's delays), so each call
    // returns once the server has taken in its last key. Zero for both (the start): at once.
    void setPace(std::chrono::milliseconds hold, std::chrono::milliseconds gap);
    // Types every character of the text.
    void type(const QString& text);
    // Types the text one character at a time, each only once the field shows the text so far:
    // unusual characters go through the spare key code, and the application must have read one
    // mapping of it before the next replaces it. False when the field fell behind for too long.
    bool typeInto(const QString& text, const std::function<std::optional<QString>()>& fieldText);
    // Presses one key by its keysym name ("Tab", "Left", "BackSpace"), with Control held when asked.
    void press(const char* keysymName, bool control = false);
    // Presses one key with the given modifier keys ("Control_L", "Alt_L") held.
    void chord(const char* keysymName, std::initializer_list<const char*> modifiers);
    // Holds the keys down, in order, until up() lets them go (in the reverse order).
    void down(std::initializer_list<const char*> keysymNames);
    void up(std::initializer_list<const char*> keysymNames);

private:
    void tap(unsigned long keysym);
    // One key event, after the pause the pace asks for before it.
    void key(unsigned int keycode, bool press, unsigned long delay);

    Display* display_ = nullptr;
    int spareKeycode_ = 0;
    unsigned long hold_ = 0, gap_ = 0;
};

} // namespace corvelle::testing
