/* When the clipboard changes, for the colour picker benchmark:
 *
 *   clip_stamp TIMEOUT_S
 *       prints "ready" once it watches the CLIPBOARD selection, then waits for its owner to
 *       change (XFixes), asks the new owner for the text (UTF8_STRING) and prints
 *       "SECONDS TEXT": SECONDS on CLOCK_MONOTONIC (as Python's time.monotonic() reads it) when
 *       the change was read off the connection. Exit 1 when nothing changed within TIMEOUT_S.
 *
 * Built at run time: cc -O2 clip_stamp.c -lxcb -lxcb-xfixes
 */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

static xcb_connection_t* c;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

/* The next event, or NULL once `deadline` has passed. */
static xcb_generic_event_t* next_event(double deadline) {
    for (;;) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (e) return e;
        if (xcb_connection_has_error(c)) return NULL;
        const double left = deadline - now();
        if (left <= 0) return NULL;
        struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, (int)(left * 1000) + 1);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: clip_stamp TIMEOUT_S\n");
        return 2;
    }
    const double deadline = now() + atof(argv[1]);
    c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "clip_stamp: cannot open the display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* xf = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xf || !xf->present) {
        fprintf(stderr, "clip_stamp: no XFixes\n");
        return 1;
    }
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), NULL));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, NULL);
    const xcb_atom_t clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING"), prop = atom("CLIP_STAMP");
    xcb_xfixes_select_selection_input(c, w, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* the server has the selection */
    printf("ready\n");
    fflush(stdout);

    double changed = -1;
    for (xcb_generic_event_t* e; (e = next_event(deadline));) {
        const uint8_t type = e->response_type & 0x7f;
        if (changed < 0 && type == xf->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
            changed = now();
            xcb_convert_selection(c, w, clipboard, utf8, prop, ((xcb_xfixes_selection_notify_event_t*)e)->timestamp);
            xcb_flush(c);
        } else if (changed >= 0 && type == XCB_SELECTION_NOTIFY) {
            const xcb_selection_notify_event_t* n = (const xcb_selection_notify_event_t*)e;
            int length = 0;
            const char* text = "";
            xcb_get_property_reply_t* p = NULL;
            if (n->property != XCB_ATOM_NONE) {
                p = xcb_get_property_reply(c, xcb_get_property(c, 1, w, prop, XCB_ATOM_ANY, 0, 4096), NULL);
                if (p) {
                    length = xcb_get_property_value_length(p);
                    text = xcb_get_property_value(p);
                }
            }
            printf("%.6f %.*s\n", changed, length, text);
            free(p);
            free(e);
            return 0;
        }
        free(e);
    }
    fprintf(stderr, "clip_stamp: no clipboard change within %s s\n", argv[1]);
    return 1;
}
