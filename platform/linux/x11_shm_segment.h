#pragma once
// A shared-memory segment attached to the X server, for images read from it or written to it
// without copying them through the socket. ok() is false where the server cannot attach one
// (no MIT-SHM, a server on another machine); then nothing else may be asked of it.

#include <cstddef>
#include <cstdint>

#include <xcb/xcb.h>

class QRect;

namespace tocka {

class X11ShmSegment {
public:
    X11ShmSegment(xcb_connection_t* c, std::size_t bytes);
    ~X11ShmSegment();
    X11ShmSegment(const X11ShmSegment&) = delete;
    X11ShmSegment& operator=(const X11ShmSegment&) = delete;

    bool ok() const { return attached_; }
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::uint32_t id() const { return seg_; }
    // Reads `area` of the root into the segment (one round trip); false where the server
    // refused (an area off the screen, a segment too small).
    bool read(xcb_window_t root, const QRect& area);

    // Whether the root's images are 32-bit little-endian words at the root's depth (B, G, R, x in
    // memory), the layout readers of the screen take them in.
    static bool rootPixelsUsable(xcb_connection_t* c, const xcb_screen_t* screen);

private:
    xcb_connection_t* c_;
    int id_ = -1;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t seg_ = 0;
    bool attached_ = false;
};

} // namespace tocka
