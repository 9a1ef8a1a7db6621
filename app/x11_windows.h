// Other programs' top-level windows on an X11 display, found by exact title
// (_NET_WM_NAME, then WM_NAME), made topmost through the window manager
// (_NET_WM_STATE_ABOVE), placed, sent a key or asked to close. Qt-free.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace app {

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class X11Windows {
public:
    // Connects to $DISPLAY; ok() is false without an X server.
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool ok() const { return display_ != nullptr; }

    // The first top-level window whose title is exactly title; 0 for none.
    std::uint64_t find(const std::string& title) const;
    // Asks the window manager to keep the window above the others.
    void make_topmost(std::uint64_t window) const;
    void move(std::uint64_t window, int x, int y) const;
    // Width and height; the window manager keeps the window's minimum size.
    void resize(std::uint64_t window, int width, int height) const;
    // A key press and release of Enter, posted to the window.
    void post_enter(std::uint64_t window) const;
    // Asks the window to close, as its close button would.
    void post_close(std::uint64_t window) const;

    // For tests: where the window is on the screen, and whether the window
    // manager keeps it above.
    std::optional<WindowRect> geometry(std::uint64_t window) const;
    bool is_above(std::uint64_t window) const;

private:
    void* display_ = nullptr;
};

}  // namespace app
