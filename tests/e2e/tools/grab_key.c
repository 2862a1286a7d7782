/* Another program holding a global hot key, for the end-to-end tests: grabs Ctrl+Alt+<key>
 * (Alt = Mod1) on the root window of $DISPLAY and keeps it until it is killed.
 *
 *   grab_key [KEY]          KEY a character whose key types it unshifted ("t", "/"), "t" by default
 *   grab_key --probe KEY    asks whether some program holds Ctrl+Alt+KEY already: prints "held"
 *                           (exit 0) when the server refuses the grab, else lets it go again and
 *                           prints "free" (exit 3)
 *
 * Prints "grabbed" once the X server has accepted the grab (exit 1 when it refused it), then
 * "pressed" for every press of the combination it receives. Built by the tests with
 * `cc grab_key.c -lxcb`. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    const int probe = argc > 2 && strcmp(argv[1], "--probe") == 0;
    const char* key = probe ? argv[2] : argc > 1 ? argv[1] : "t";
    const xcb_keysym_t wanted = (xcb_keysym_t)(unsigned char)key[0];
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) { fprintf(stderr, "grab_key: no X display\n"); return 1; }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;

    /* The key code whose first keysym is the letter. */
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), NULL);
    if (!map) { fprintf(stderr, "grab_key: no keyboard mapping\n"); return 1; }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count && !code; i++)
        if (syms[i * map->keysyms_per_keycode] == wanted) code = (xcb_keycode_t)(setup->min_keycode + i);
    free(map);
    if (!code) { fprintf(stderr, "grab_key: no key for '%c'\n", (char)wanted); return 1; }

    const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (probe) {
        if (error && error->error_code == XCB_ACCESS) { printf("held\n"); return 0; }
        if (error) { fprintf(stderr, "grab_key: the probe failed (error %d)\n", error->error_code); return 1; }
        xcb_ungrab_key(c, code, root, mods);
        xcb_flush(c);
        printf("free\n");
        return 3;
    }
    if (error) { fprintf(stderr, "grab_key: the grab was refused (error %d)\n", error->error_code); return 1; }
    printf("grabbed\n");
    fflush(stdout);

    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(c))) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            printf("pressed\n");
            fflush(stdout);
        }
        free(event);
    }
    return 0;
}
