#pragma once
// Pixels written straight into one of the app's own 32-bit ARGB windows on its X connection,
// past the toolkit's backing store: for an overlay that changes a small part of itself many
// times a second, one PutImage request per changed rectangle and nothing else (no repaint of
// the widget, no shared-memory round of the backing store, no completion events).
//
// The pixels must be premultiplied ARGB in the host's byte order, which is what a 32-bit
// TrueColor window with the usual masks takes on an X server of the same byte order; open()
// refuses every other window. What is written this way is not in the toolkit's backing store:
// its own paints (an expose) must draw the same content.
//
// A writer opened with `sharedMemory` (for a window rewritten whole many times a second from a
// thread of its own) hands the pixels over in a segment shared with the server where it can
// attach one, not through the socket; the segment is written again only once the server has
// taken the last put from it (a reply asked for with each put and collected before the next).
// Elsewhere it writes as above. Such a writer also lends the segment itself as a canvas, so a
// picture drawn whole every time is drawn in place rather than copied in.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QtGlobal>

class QRect;
struct xcb_connection_t;
struct xcb_screen_t;

namespace tocka {

class X11ShmSegment;

// The screen's 32-bit TrueColor visual whose pixels are premultiplied ARGB words as they are
// (red, green and blue in the low three bytes from the top), the kind of window a writer takes;
// 0 when there is none.
quint32 x11ArgbVisual(const xcb_screen_t* screen);

class X11WindowPixels {
public:
    // The writer for `window` (a native window id of the app's X connection); none when the app
    // does not run on X11 or the window is not a 32-bit ARGB window it can write as said above.
    static std::unique_ptr<X11WindowPixels> open(quint32 window);
    // The same for a window of `connection`, which must outlive the writer.
    static std::unique_ptr<X11WindowPixels> open(xcb_connection_t* connection, quint32 window,
                                                 bool sharedMemory = false);
    ~X11WindowPixels();
    X11WindowPixels(const X11WindowPixels&) = delete;
    X11WindowPixels& operator=(const X11WindowPixels&) = delete;

    // Writes the `area` of `image` (Format_ARGB32_Premultiplied; other formats are refused)
    // with its top-left corner at `to`, in window pixels. Queued until flush().
    bool put(const QImage& image, const QRect& area, const QPoint& to);
    // The shared segment as an image of `size` (premultiplied ARGB) to draw the next picture into
    // in place, once the server has taken the last put from it; `fresh` when its pixels are not
    // the last picture put from it at that size (a new segment, another size). None where puts
    // go through the socket. Valid until the next put.
    struct Canvas {
        QImage image;
        bool fresh = false;
    };
    std::optional<Canvas> canvas(QSize size);
    // Puts the canvas whole with its top-left corner at `to`, in window pixels. Queued until flush().
    void putCanvas(const QPoint& to);
    // Sends what was queued.
    void flush();
    // Whether puts go through a shared segment (for tests).
    bool sharesMemory() const { return shared_ != nullptr; }

private:
    X11WindowPixels(xcb_connection_t* connection, quint32 window, quint32 gc, std::uint32_t maxRequestBytes);
    bool putShared(const QImage& image, const QRect& part, const QPoint& at);
    // Makes sure the segment holds `bytes`, once the server has taken the last put from it.
    bool sharedReady(std::size_t bytes);

    xcb_connection_t* connection_; // not owned
    quint32 window_;
    quint32 gc_;
    std::uint32_t maxRequestBytes_;
    std::vector<std::uint8_t> rows_; // the area's rows laid end to end, as the request takes them
    bool wantsShared_ = false;
    std::unique_ptr<X11ShmSegment> shared_;
    std::optional<unsigned int> sharedTaken_; // the reply that says the server took the last put
    QSize sharedLayout_; // the size of the picture whose rows lie in the segment
};

} // namespace tocka
