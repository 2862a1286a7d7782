/* How soon a window is drawn, measured on the X server with the Damage extension, for the
 * settings-window benchmarks:
 *
 *   window_paint launch TITLE TIMEOUT_S -- CMD [ARGS...]
 *       watches for a top-level window named TITLE (a new one, or a hidden one shown again),
 *       then starts CMD; prints "MAP_MS PAINT_MS PID": milliseconds from starting CMD to the
 *       window being mapped, and to its content being drawn, and CMD's process id (CMD is not
 *       waited for). Drawn: the first damage to the window after its map after which the
 *       window shows more than a handful of colours (before the application draws, a mapped
 *       window holds nothing or a copy of what was beneath: a plain colour or a two-colour
 *       pattern). CMD's output goes to standard error.
 *   window_paint click WINDOW QUIET_MS X Y [X Y ...]
 *       for each point (screen pixels): moves the pointer there through XTest and waits until
 *       WINDOW has taken no damage for QUIET_MS (the hover drawn), then presses and releases
 *       button 1, waits for the window's first damage (up to 5 s) and then until it has taken
 *       no damage for QUIET_MS. Prints one line per point, "FIRST_MS SETTLED_MS": from sending
 *       the press to the first damage and to the last damage before the quiet; "-1 -1" when the
 *       window took no damage within 5 s.
 *   window_paint keys WINDOW QUIET_MS KEYSYM [KEYSYM ...]
 *       the same for key presses (KEYSYM as a number, e.g. 0xff54 for Down), sent to the
 *       window that has the keyboard focus, without moving the pointer.
 *   window_paint keys-tall WINDOW QUIET_MS MIN_HEIGHT KEYSYM [KEYSYM ...]
 *       the same, but FIRST_MS is the first damage at least MIN_HEIGHT pixels tall (a list
 *       drawn again, not the echo of a key in a text field or a blinking cursor); "-1 -1"
 *       when none comes within 5 s. Damage is read as raw rectangles here.
 *   window_paint close WINDOW
 *       asks the window to close as its close button does (WM_DELETE_WINDOW).
 *   window_paint frames WINDOW SECONDS
 *       counts the frames WINDOW is drawn in over SECONDS: each time its damage goes from none
 *       to some (the damage is taken away as it is read); prints "FRAMES FRAMES_PER_SECOND".
 *   window_paint snap WINDOW REPEAT KEYSYM:X:WIDTH [KEYSYM:X:WIDTH ...]
 *       goes over the keys REPEAT times: once the window manager's frame of WINDOW (its
 *       top-level ancestor) has taken no ConfigureNotify for 100 ms, holds Control and Alt,
 *       presses and releases the key and waits (up to 5 s) for the frame's ConfigureNotify at
 *       X (from the screen's left) and WIDTH. Prints one line per press, "KEYSYM MS": from
 *       sending the press to that event; MS is -1 when none came.
 *
 * Times come from CLOCK_MONOTONIC when each event is read; the events are read as they come
 * (poll on the connection). Exit 1 with a message when the window does not show in time.
 *
 * Built at run time: cc -O2 window_paint.c -lxcb -lxcb-damage -lxcb-xtest
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

extern char** environ;

static xcb_connection_t* c;
static xcb_window_t root;
static uint8_t damage_event_base;
static int verbose; /* WINDOW_PAINT_VERBOSE=1: every event on standard error */

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void die(const char* what) {
    fprintf(stderr, "window_paint: %s\n", what);
    exit(1);
}

static xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    if (!r) die("no atom");
    xcb_atom_t a = r->atom;
    free(r);
    return a;
}

/* Whether the window's title (_NET_WM_NAME, else WM_NAME) is exactly title. */
static int titled(xcb_window_t w, const char* title) {
    static xcb_atom_t net_wm_name, utf8;
    if (!net_wm_name) {
        net_wm_name = atom("_NET_WM_NAME");
        utf8 = atom("UTF8_STRING");
    }
    const xcb_atom_t names[2] = {net_wm_name, XCB_ATOM_WM_NAME};
    const xcb_atom_t types[2] = {utf8, XCB_ATOM_STRING};
    for (int i = 0; i < 2; i++) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, names[i], types[i], 0, 1024), NULL);
        if (!p) continue;
        const int len = xcb_get_property_value_length(p);
        const int same = len > 0 && (size_t)len == strlen(title) && memcmp(xcb_get_property_value(p), title, (size_t)len) == 0;
        const int had = len > 0;
        free(p);
        if (had) return same;
    }
    return 0;
}

/* More than 8 distinct colours in the window's content. */
static int drawn(xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), NULL);
    if (!g) return 0;
    const uint16_t width = g->width, height = g->height;
    free(g);
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), NULL);
    if (!img) return 0;
    const uint32_t* px = (const uint32_t*)xcb_get_image_data(img);
    const int n = xcb_get_image_data_length(img) / 4;
    uint32_t seen[9];
    int kinds = 0;
    for (int i = 0; i < n && kinds <= 8; i++) {
        const uint32_t v = px[i] & 0xFFFFFFu;
        int known = 0;
        for (int k = 0; k < kinds && !known; k++) known = seen[k] == v;
        if (!known) seen[kinds++] = v;
    }
    free(img);
    if (verbose) fprintf(stderr, "  content of 0x%x: %s colours\n", w, kinds > 8 ? "more than 8" : "at most 8");
    return kinds > 8;
}

static void watch(xcb_window_t w) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
}

static int is_damage(const xcb_generic_event_t* e) {
    return (e->response_type & 0x7f) == damage_event_base + XCB_DAMAGE_NOTIFY;
}

/* Waits up to timeout_ms for the next event; NULL when none came. */
static xcb_generic_event_t* next_event(double timeout_ms) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (e) return e;
    struct pollfd pfd = {.fd = xcb_get_file_descriptor(c), .events = POLLIN};
    const double until = now_ms() + timeout_ms;
    for (;;) {
        const double left = until - now_ms();
        if (left <= 0) return NULL;
        const int r = poll(&pfd, 1, (int)(left + 1));
        if (r < 0 && errno != EINTR) die("poll failed");
        if (xcb_connection_has_error(c)) die("the X connection broke");
        e = xcb_poll_for_event(c);
        if (e) return e;
    }
}

static int launch(const char* title, double timeout_s, char** cmd) {
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    /* A window of that title that exists already (hidden) is watched too. */
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
    if (tree) {
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); i++) {
            watch(kids[i]);
            xcb_query_tree_reply_t* sub = xcb_query_tree_reply(c, xcb_query_tree(c, kids[i]), NULL);
            if (!sub) continue;
            const xcb_window_t* inner = xcb_query_tree_children(sub);
            for (int j = 0; j < xcb_query_tree_children_length(sub); j++) watch(inner[j]);
            free(sub);
        }
        free(tree);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* the selections are in */

    /* The command's output goes to standard error: standard output is for the result. */
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t pid;
    const double started = now_ms();
    if (posix_spawnp(&pid, cmd[0], &actions, NULL, cmd, environ) != 0) die("could not start the command");
    posix_spawn_file_actions_destroy(&actions);

    xcb_window_t target = 0;
    xcb_damage_damage_t damage = 0;
    double mapped = -1;
    const double deadline = started + timeout_s * 1e3;
    for (;;) {
        const double left = deadline - now_ms();
        if (left <= 0) {
            fprintf(stderr, "window_paint: no window \"%s\" %s within %g s\n", title,
                    target ? "was drawn" : "was mapped", timeout_s);
            return 1;
        }
        xcb_generic_event_t* e = next_event(left);
        if (!e) continue;
        const double at = now_ms();
        const uint8_t type = e->response_type & 0x7f;
        if (verbose) fprintf(stderr, "%8.1f ms: event %d\n", at - started, type);
        if (type == XCB_CREATE_NOTIFY && !target) {
            const xcb_create_notify_event_t* ce = (const xcb_create_notify_event_t*)e;
            if (!ce->override_redirect) watch(ce->window);
            /* Mapped before the selection took effect: seen now. */
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, ce->window), NULL);
            if (a && a->map_state != XCB_MAP_STATE_UNMAPPED && titled(ce->window, title)) {
                target = ce->window;
                mapped = now_ms();
            }
            free(a);
        } else if (type == XCB_MAP_NOTIFY && !target) {
            const xcb_map_notify_event_t* me = (const xcb_map_notify_event_t*)e;
            if (me->window == me->event && titled(me->window, title)) {
                target = me->window;
                mapped = at;
            }
        } else if (target && is_damage(e)) {
            xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            /* Later damage read before the check is taken along: the check sees it drawn. */
            double last = at;
            xcb_generic_event_t* more;
            while ((more = xcb_poll_for_event(c))) {
                if (is_damage(more)) last = now_ms();
                free(more);
            }
            if (drawn(target)) {
                printf("%.1f %.1f %d\n", mapped - started, last - started, (int)pid);
                free(e);
                return 0;
            }
        }
        free(e);
        if (target && !damage) {
            damage = xcb_generate_id(c);
            xcb_damage_create(c, damage, target, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(c);
            /* Drawn before the damage was watched: counts from now. */
            if (drawn(target)) {
                printf("%.1f %.1f %d\n", mapped - started, now_ms() - started, (int)pid);
                return 0;
            }
        }
    }
}

static void fake(uint8_t type, uint8_t detail, int16_t x, int16_t y) {
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, x, y, 0);
}

/* Reads events until the window has taken no damage for quiet_ms after its last damage, or
 * for first_wait_ms when none comes at all (or until 10 s passed); gives the times of the
 * first and last damage seen, -1 when none. */
static void settle_tall(xcb_damage_damage_t damage, double quiet_ms, double first_wait_ms, int min_height,
                       double* first, double* last);
static void settle(xcb_damage_damage_t damage, double quiet_ms, double first_wait_ms, double* first, double* last) {
    settle_tall(damage, quiet_ms, first_wait_ms, 0, first, last);
}

/* settle(), where only a damage rectangle at least min_height tall counts as the first. */
static void settle_tall(xcb_damage_damage_t damage, double quiet_ms, double first_wait_ms, int min_height,
                       double* first, double* last) {
    *first = *last = -1;
    const double begun = now_ms();
    for (;;) {
        const double t = now_ms();
        const double left = *first < 0 ? begun + first_wait_ms - t : *last + quiet_ms - t;
        if (left <= 0 || t - begun >= 10000) return;
        xcb_generic_event_t* e = next_event(left);
        if (!e) continue;
        if (is_damage(e)) {
            const double at = now_ms();
            const int height = ((xcb_damage_notify_event_t*)e)->area.height;
            xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            xcb_flush(c);
            if (*first < 0 && height >= min_height) *first = at;
            if (*first >= 0 || min_height == 0) *last = at;
        }
        free(e);
    }
}

/* The key code whose first keysym is sym; 0 when none. */
static xcb_keycode_t keycode_of(uint32_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
    if (!map) die("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count && !code; i++)
        if (syms[i * map->keysyms_per_keycode] == sym) code = (xcb_keycode_t)(setup->min_keycode + i);
    free(map);
    return code;
}

/* Clicks at the points ("X" "Y" pairs), or presses the keys (keysyms), one after the other,
 * each after the window's damage settled and timed until it settles again. */
static int input(xcb_window_t w, double quiet_ms, int keys, int min_height, int n, char** args) {
    xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, w,
                      min_height > 0 ? XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES : XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    const int step = keys ? 1 : 2;
    for (int i = 0; i + step - 1 < n; i += step) {
        double first, last;
        if (keys) {
            const xcb_keycode_t code = keycode_of((uint32_t)strtoul(args[i], NULL, 0));
            if (!code) die("no key for that keysym");
            settle(damage, quiet_ms, quiet_ms, &first, &last);
            fake(XCB_KEY_PRESS, code, 0, 0);
            fake(XCB_KEY_RELEASE, code, 0, 0);
        } else {
            const int16_t x = (int16_t)atoi(args[i]), y = (int16_t)atoi(args[i + 1]);
            fake(XCB_MOTION_NOTIFY, 0, x, y);
            xcb_flush(c);
            settle(damage, quiet_ms, quiet_ms, &first, &last);
            fake(XCB_BUTTON_PRESS, 1, x, y);
            fake(XCB_BUTTON_RELEASE, 1, x, y);
        }
        const double sent = now_ms();
        xcb_flush(c);
        settle_tall(damage, quiet_ms, 5000, min_height, &first, &last);
        if (first < 0) printf("-1 -1\n");
        else printf("%.1f %.1f\n", first - sent, last - sent);
        fflush(stdout);
    }
    xcb_damage_destroy(c, damage);
    xcb_flush(c);
    return 0;
}

static int close_window(xcb_window_t w) {
    xcb_client_message_event_t m;
    memset(&m, 0, sizeof m);
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = atom("WM_PROTOCOLS");
    m.data.data32[0] = atom("WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, (const char*)&m);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    return 0;
}

/* Counts the window's frames over seconds: damage going from none to some. */
static int count_frames(xcb_window_t w, double seconds) {
    xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(c);
    long frames = 0;
    const double begun = now_ms(), until = begun + seconds * 1e3;
    for (;;) {
        const double left = until - now_ms();
        if (left <= 0) break;
        xcb_generic_event_t* e = next_event(left);
        if (!e) continue;
        if (is_damage(e)) {
            frames++;
            xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            xcb_flush(c);
        }
        free(e);
    }
    printf("%ld %.2f\n", frames, frames / ((now_ms() - begun) / 1e3));
    xcb_damage_destroy(c, damage);
    xcb_flush(c);
    return 0;
}

/* The top-level ancestor of w (the window manager's frame around a client). */
static xcb_window_t frame_of(xcb_window_t w) {
    for (;;) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), NULL);
        if (!t) die("the window is gone");
        const xcb_window_t parent = t->parent;
        free(t);
        if (parent == root || parent == XCB_NONE) return w;
        w = parent;
    }
}

/* Ctrl+Alt+key presses that move a window, each timed until the frame's ConfigureNotify at
 * the target. */
static int snap_keys(xcb_window_t w, int repeat, int n, char** targets) {
    const xcb_window_t frame = frame_of(w);
    watch(frame);
    const xcb_keycode_t ctrl = keycode_of(0xffe3), alt = keycode_of(0xffe9);
    if (!ctrl || !alt) die("no key for Control_L or Alt_L");
    for (int r = 0; r < repeat; r++) {
        for (int i = 0; i < n; i++) {
            char* rest;
            const uint32_t sym = (uint32_t)strtoul(targets[i], &rest, 0);
            int x = 0, width = 0;
            if (sscanf(rest, ":%d:%d", &x, &width) != 2) die("a target is KEYSYM:X:WIDTH");
            const xcb_keycode_t code = keycode_of(sym);
            if (!code) die("no key for that keysym");
            /* Quiet first: the moves of the press before are over. */
            for (;;) {
                xcb_generic_event_t* e = next_event(100);
                if (!e) break;
                free(e);
            }
            fake(XCB_KEY_PRESS, ctrl, 0, 0);
            fake(XCB_KEY_PRESS, alt, 0, 0);
            xcb_flush(c);
            const double sent = now_ms();
            fake(XCB_KEY_PRESS, code, 0, 0);
            fake(XCB_KEY_RELEASE, code, 0, 0);
            fake(XCB_KEY_RELEASE, alt, 0, 0);
            fake(XCB_KEY_RELEASE, ctrl, 0, 0);
            xcb_flush(c);
            double at = -1;
            while (at < 0) {
                const double left = sent + 5000 - now_ms();
                if (left <= 0) break;
                xcb_generic_event_t* e = next_event(left);
                if (!e) continue;
                if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                    const xcb_configure_notify_event_t* ce = (const xcb_configure_notify_event_t*)e;
                    if (verbose) fprintf(stderr, "  configure 0x%x: %d,%d %dx%d\n", ce->window, ce->x, ce->y, ce->width, ce->height);
                    if (ce->window == frame && ce->x == x && ce->width == width) at = now_ms();
                }
                free(e);
            }
            printf("0x%x %.2f\n", sym, at < 0 ? -1.0 : at - sent);
            fflush(stdout);
        }
    }
    return 0;
}

static void usage(void) {
    fprintf(stderr,
            "usage: window_paint launch TITLE TIMEOUT_S -- CMD [ARGS...]\n"
            "       window_paint click WINDOW QUIET_MS X Y [X Y ...]\n"
            "       window_paint keys WINDOW QUIET_MS KEYSYM [KEYSYM ...]\n"
            "       window_paint keys-tall WINDOW QUIET_MS MIN_HEIGHT KEYSYM [KEYSYM ...]\n"
            "       window_paint close WINDOW\n"
            "       window_paint frames WINDOW SECONDS\n"
            "       window_paint snap WINDOW REPEAT KEYSYM:X:WIDTH [KEYSYM:X:WIDTH ...]\n");
    exit(2);
}

int main(int argc, char** argv) {
    if (argc < 3) usage();
    verbose = getenv("WINDOW_PAINT_VERBOSE") && strcmp(getenv("WINDOW_PAINT_VERBOSE"), "1") == 0;
    c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) die("no X display");
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) die("the X server has no Damage extension");
    damage_event_base = ext->first_event;
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));

    if (strcmp(argv[1], "launch") == 0) {
        if (argc < 6 || strcmp(argv[4], "--") != 0) usage();
        return launch(argv[2], atof(argv[3]), argv + 5);
    }
    if (strcmp(argv[1], "click") == 0) {
        if (argc < 6 || (argc - 4) % 2 != 0) usage();
        return input((xcb_window_t)strtoul(argv[2], NULL, 0), atof(argv[3]), 0, 0, argc - 4, argv + 4);
    }
    if (strcmp(argv[1], "keys") == 0) {
        if (argc < 5) usage();
        return input((xcb_window_t)strtoul(argv[2], NULL, 0), atof(argv[3]), 1, 0, argc - 4, argv + 4);
    }
    if (strcmp(argv[1], "keys-tall") == 0) {
        if (argc < 6) usage();
        return input((xcb_window_t)strtoul(argv[2], NULL, 0), atof(argv[3]), 1, atoi(argv[4]), argc - 5, argv + 5);
    }
    if (strcmp(argv[1], "close") == 0) return close_window((xcb_window_t)strtoul(argv[2], NULL, 0));
    if (strcmp(argv[1], "frames") == 0) {
        if (argc != 4) usage();
        return count_frames((xcb_window_t)strtoul(argv[2], NULL, 0), atof(argv[3]));
    }
    if (strcmp(argv[1], "snap") == 0) {
        if (argc < 5) usage();
        return snap_keys((xcb_window_t)strtoul(argv[2], NULL, 0), atoi(argv[3]), argc - 4, argv + 4);
    }
    usage();
    return 2;
}
