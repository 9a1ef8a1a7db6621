/*
 * Finds another program's window by its title and acts on it through Xlib calls over one display
 * connection held for the object's lifetime. A caller looks a window up with find and passes the
 * id to the other methods; without a connection, or with id 0, they do nothing or answer empty or
 * false. Staying above and closing are requests sent as client messages, which the window manager
 * or the owning program carries out. Methods that send requests flush them at once, since no event
 * loop here would.
 */
#include "app/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <optional>
#include <vector>

namespace app {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// False lets the server create a missing atom, so the result is usable even before another client
// has named it.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A window property as bytes, or empty.
std::vector<unsigned char> property(Display* d, Window w, Atom name, Atom type, int& format, unsigned long& items) {
    Atom actual = None;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    items = 0;
    format = 0;
    std::vector<unsigned char> out;
    // The length 1024 counts 32-bit units, so at most 4096 bytes are read and a longer property is
    // cut there. When the property has another type, Xlib succeeds with zero items and out stays
    // empty.
    if (XGetWindowProperty(d, w, name, 0, 1024, False, type, &actual, &format, &items, &after, &data) == Success &&
        data) {
        // Xlib hands format-32 items back as longs, whatever the size of long: with 8-byte longs,
        // three window ids take 24 bytes, not 12.
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        out.assign(data, data + items * unit);
    }
    if (data)
        XFree(data);
    return out;
}

// A window with neither name property gives an empty string, which equals an empty search title.
std::string title_of(Display* d, Window w) {
    int format = 0;
    unsigned long items = 0;
    const auto utf8 = property(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), format, items);
    if (!utf8.empty() && format == 8)
        return std::string(utf8.begin(), utf8.end());
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name)
        out = name;
    if (name)
        XFree(name);
    return out;
}

// IsViewable needs the window and its ancestors to be mapped, so a hidden window with the right
// title is no match.
bool shown_with_title(Display* d, Window w, const std::string& title) {
    XWindowAttributes a;
    return title_of(d, w) == title && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The client windows a window manager lists on the root window; none without
// such a manager.
std::optional<std::vector<Window>> listed_clients(Display* d) {
    int format = 0;
    unsigned long items = 0;
    const auto bytes = property(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST"), XA_WINDOW, format, items);
    // A missing property leaves format at 0, while an empty list has format 32. The difference
    // matters to find, which walks the window tree only when there is no list.
    if (format != 32)
        return std::nullopt;
    std::vector<Window> out(items);
    std::memcpy(out.data(), bytes.data(), items * sizeof(Window));
    return out;
}

// Client windows sit at the top or one level down, inside the window manager's frames.
Window search(Display* d, Window parent, const std::string& title, int depth) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count))
        return 0;
    // XQueryTree lists children from bottom to top, so counting down meets the topmost match
    // first. The test comes before the decrement, so a count of 0 ends the loop at once.
    for (unsigned int i = count; i-- > 0 && !found;) {
        if (shown_with_title(d, children[i], title))
            found = children[i];
        else if (depth > 0)
            found = search(d, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// The window manager listens on the root window with these substructure masks, so the message goes
// there and names the window it concerns.
void send_to_root(Display* d, Window w, Atom type, long a, long b, long c) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = a;
    e.xclient.data.l[1] = b;
    e.xclient.data.l[2] = c;
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

}  // namespace

X11Windows::X11Windows() : display_(XOpenDisplay(nullptr)) {}

X11Windows::~X11Windows() {
    if (display_)
        XCloseDisplay(dpy(display_));
}

std::uint64_t X11Windows::find(const std::string& title) const {
    if (!display_)
        return 0;
    Display* d = dpy(display_);
    XSync(d, False);
    // The manager's list asks about its few clients, not about every window on
    // the screen; the studio's watch asks every second.
    if (const auto clients = listed_clients(d)) {
        // The list runs from the oldest window to the newest, so walking it backwards returns the
        // newest of several equal titles.
        for (auto w = clients->rbegin(); w != clients->rend(); ++w)
            if (shown_with_title(d, *w, title))
                return *w;
        return 0;
    }
    // Depth 1 covers the root's children and their children, which reaches a client inside one
    // frame.
    return search(d, DefaultRootWindow(d), title, 1);
}

void X11Windows::make_topmost(std::uint64_t window) const {
    if (!display_ || !window)
        return;
    Display* d = dpy(display_);
    send_to_root(d, window, atom(d, "_NET_WM_STATE"), 1 /* add */, static_cast<long>(atom(d, "_NET_WM_STATE_ABOVE")),
                 0);
    XFlush(d);
}

void X11Windows::move(std::uint64_t window, int x, int y) const {
    if (!display_ || !window)
        return;
    XMoveWindow(dpy(display_), window, x, y);
    XFlush(dpy(display_));
}

void X11Windows::resize(std::uint64_t window, int width, int height) const {
    if (!display_ || !window)
        return;
    // X refuses a size of 0, and a negative one would become a huge unsigned number: 0 by -5 is
    // sent as 1 by 1.
    XResizeWindow(dpy(display_), window, static_cast<unsigned>(std::max(width, 1)),
                  static_cast<unsigned>(std::max(height, 1)));
    XFlush(dpy(display_));
}

void X11Windows::post_enter(std::uint64_t window) const {
    if (!display_ || !window)
        return;
    Display* d = dpy(display_);
    XKeyEvent k{};
    k.display = d;
    k.window = window;
    k.root = DefaultRootWindow(d);
    k.subwindow = None;
    k.time = CurrentTime;
    k.same_screen = True;
    // Keycodes depend on the keyboard mapping, so the code for Enter is looked up on each call.
    k.keycode = XKeysymToKeycode(d, XK_Return);
    for (int type : {KeyPress, KeyRelease}) {
        k.type = type;
        XEvent e{};
        e.xkey = k;
        XSendEvent(d, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    XFlush(d);
}

void X11Windows::post_close(std::uint64_t window) const {
    if (!display_ || !window)
        return;
    Display* d = dpy(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    // This message lets the program run its own closing steps. The empty event mask below delivers
    // it to the client that created the window.
    e.xclient.message_type = atom(d, "WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
}

std::optional<WindowRect> X11Windows::geometry(std::uint64_t window) const {
    if (!display_ || !window)
        return std::nullopt;
    Display* d = dpy(display_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a manager's frame.
    // Translating the window's own origin (0, 0) to the root gives the place on the screen.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return WindowRect{x, y, a.width, a.height};
}

bool X11Windows::is_above(std::uint64_t window) const {
    if (!display_ || !window)
        return false;
    Display* d = dpy(display_);
    XSync(d, False);
    int format = 0;
    unsigned long items = 0;
    const auto bytes = property(d, window, atom(d, "_NET_WM_STATE"), XA_ATOM, format, items);
    const Atom above = atom(d, "_NET_WM_STATE_ABOVE");
    // Each state is an atom stored in a long; the format test keeps other layouts from being read
    // that way.
    for (unsigned long i = 0; i < items && format == 32; ++i)
        if (reinterpret_cast<const long*>(bytes.data())[i] == static_cast<long>(above))
            return true;
    return false;
}

}  // namespace app
