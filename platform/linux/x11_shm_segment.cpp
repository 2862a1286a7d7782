/*
 * Creates a System V shared-memory segment, maps it here and has the X server attach the same
 * memory, so that read() receives root pixels in place. Construction stops at the first step that
 * fails and leaves attached_ false, which read() then answers with false. The connection is
 * borrowed and must outlive the object, because the destructor still sends a detach over it.
 */
#include "platform/linux/x11_shm_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

#include <QRect>

#include <xcb/shm.h>

namespace tocka {

X11ShmSegment::X11ShmSegment(xcb_connection_t* c, std::size_t bytes) : c_(c) {
    // Asking a server without the extension would close the connection.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
    if (!shm || !shm->present || bytes == 0) return;
    id_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id_ < 0) return;
    void* at = shmat(id_, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id_, IPC_RMID, nullptr);
        id_ = -1;
        return;
    }
    data_ = static_cast<unsigned char*>(at);
    size_ = bytes;
    seg_ = xcb_generate_id(c_);
    // The checked request waits until the server has attached or refused, so the id is removed
    // only after that.
    xcb_generic_error_t* error = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg_, std::uint32_t(id_), 0));
    // The segment goes away with its last user; the server holds it from here on.
    shmctl(id_, IPC_RMID, nullptr);
    attached_ = !error;
    std::free(error);
}

X11ShmSegment::~X11ShmSegment() {
    if (attached_) {
        xcb_shm_detach(c_, seg_);
        xcb_flush(c_);
    }
    // Tested apart from attached_: when the server refused the attach, the memory is still mapped
    // here.
    if (data_) shmdt(data_);
}

bool X11ShmSegment::rootPixelsUsable(xcb_connection_t* c, const xcb_screen_t* screen) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    if (screen->root_depth != 24 && screen->root_depth != 32) return false;
    // Depth does not settle the pixel size: depth 24 may be stored in 24 or 32 bits, so the
    // server's format for the root depth decides.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth) return it.data->bits_per_pixel == 32;
    return false;
}

bool X11ShmSegment::read(xcb_window_t root, const QRect& area) {
    // Four bytes per pixel: 1920 by 1080 needs 8294400 bytes. The product is taken in size_t so
    // that it does not overflow int.
    if (!attached_ || area.isEmpty() || std::size_t(area.width()) * std::size_t(area.height()) * 4 > size_) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        c_,
        xcb_shm_get_image(c_, root, std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
                          std::uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
        &error);
    // The reply carries no pixels, only a description; its arrival means the server has finished
    // writing them to the segment.
    const bool got = reply != nullptr;
    std::free(reply);
    std::free(error);
    return got;
}

} // namespace tocka
