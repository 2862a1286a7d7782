/* Helpers for the magnifier benchmark (bench/e2e/magnifier_lens.sh):
 *
 *   lens_probe pattern X Y WIDTH HEIGHT SECONDS
 *       shows an override-redirect window at X,Y of WIDTH x HEIGHT holding black and white
 *       stripes that move 2 pixels 60 times a second (on CLOCK_MONOTONIC deadlines), for
 *       SECONDS; prints "ready" once it is mapped.
 *   lens_probe latency LENS_WINDOW SQUARE_X SQUARE_Y ZOOM COUNT
 *       the square centred at SQUARE_X,SQUARE_Y (screen pixels) is a red one under the lens's
 *       source; moves the pointer through XTest COUNT times, alternately 8 pixels left and
 *       right of the square's centre (as a hand moves it, not a warp), and after each move
 *       polls the screen as shown (the root window, after the compositor) until the lens shows
 *       the square at its new place: red at the lens's centre plus ZOOM times the square's
 *       offset from the pointer, a place neither the old lens content nor the lens's old
 *       position holds red at. Prints one line per move, the milliseconds from the server
 *       confirming the move to the screen showing it (-1 when not within 2 s); waits 250 ms
 *       between moves.
 *
 * Built at run time: cc -O2 lens_probe.c -lxcb -lxcb-xtest
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

static xcb_connection_t* c;
static xcb_screen_t* screen;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void die(const char* what) {
    fprintf(stderr, "lens_probe: %s\n", what);
    exit(1);
}

static void sync_server(void) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); }

static void sleep_until(const struct timespec* t) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, t, NULL) != 0) {
    }
}

static int pattern(int x, int y, int width, int height, double seconds) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, (int16_t)x, (int16_t)y, (uint16_t)width, (uint16_t)height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    const xcb_gcontext_t black = xcb_generate_id(c), white = xcb_generate_id(c);
    xcb_create_gc(c, black, w, XCB_GC_FOREGROUND, &screen->black_pixel);
    xcb_create_gc(c, white, w, XCB_GC_FOREGROUND, &screen->white_pixel);
    sync_server();
    printf("ready\n");
    fflush(stdout);
    enum { kStripe = 8, kMaxStripes = 4096 };
    static xcb_rectangle_t stripes[kMaxStripes];
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long frames = (long)(seconds * 60);
    for (long f = 0; f < frames; f++) {
        const xcb_rectangle_t all = {0, 0, (uint16_t)width, (uint16_t)height};
        xcb_poly_fill_rectangle(c, w, white, 1, &all);
        int n = 0;
        for (int sx = (int)(f * 2 % (2 * kStripe)) - 2 * kStripe; sx < width && n < kMaxStripes; sx += 2 * kStripe)
            stripes[n++] = (xcb_rectangle_t){(int16_t)sx, 0, kStripe, (uint16_t)height};
        xcb_poly_fill_rectangle(c, w, black, (uint32_t)n, stripes);
        xcb_flush(c);
        next.tv_nsec += 1000000000L / 60;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            next.tv_sec++;
        }
        sleep_until(&next);
    }
    return 0;
}

static void move_pointer(int x, int y) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, (int16_t)x, (int16_t)y, 0);
    sync_server();
}

/* Whether the 5 x 5 pixels of the screen centred at x,y are all red. */
static int red_at(int x, int y) {
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, (int16_t)(x - 2), (int16_t)(y - 2), 5, 5, ~0u), NULL);
    if (!img) return 0;
    const uint8_t* p = xcb_get_image_data(img);
    const int len = xcb_get_image_data_length(img);
    int red = len >= 5 * 5 * 4;
    for (int i = 0; red && i < 25; i++) red = p[4 * i + 2] > 200 && p[4 * i + 1] < 60 && p[4 * i] < 60; /* BGRX */
    free(img);
    return red;
}

static int latency(xcb_window_t lens, int sqx, int sqy, double zoom, int count) {
    const struct timespec pause = {0, 250 * 1000000L};
    for (int i = 0; i < count; i++) {
        const int px = sqx + (i % 2 ? 8 : -8), py = sqy;
        move_pointer(px, py);
        const double sent = now_ms();
        double seen = -1;
        while (now_ms() - sent < 2000) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, lens), NULL);
            if (!g) die("the lens window is gone");
            xcb_translate_coordinates_reply_t* t =
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, lens, screen->root, 0, 0), NULL);
            if (!t) die("the lens window is gone");
            const int cx = t->dst_x + g->width / 2, cy = t->dst_y + g->height / 2;
            free(g);
            free(t);
            if (red_at(cx + (int)(zoom * (sqx - px)), cy + (int)(zoom * (sqy - py)))) {
                seen = now_ms() - sent;
                break;
            }
        }
        printf("%.2f\n", seen);
        fflush(stdout);
        nanosleep(&pause, NULL);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) die("usage: lens_probe pattern X Y W H SECONDS | latency LENS SQX SQY ZOOM COUNT");
    c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) die("cannot connect to the X server");
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (strcmp(argv[1], "pattern") == 0 && argc == 7)
        return pattern(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atof(argv[6]));
    if (strcmp(argv[1], "latency") == 0 && argc == 7)
        return latency((xcb_window_t)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), atof(argv[5]), atoi(argv[6]));
    die("usage: lens_probe pattern X Y W H SECONDS | latency LENS SQX SQY ZOOM COUNT");
    return 2;
}
