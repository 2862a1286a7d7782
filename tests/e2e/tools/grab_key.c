/* Another program holding a global hot key, for the end-to-end tests: grabs Ctrl+Alt+<letter>
 * (Alt = Mod1) on the root window of $DISPLAY and keeps it until it is killed.
 *
 *   grab_key [LETTER]      LETTER a lower-case letter, "t" by default
 *
 * Prints "grabbed" once the X server has accepted the grab (exit 1 when it refused it), then
 * "pressed" for every press of the combination it receives. Built by the tests with
 * `cc grab_key.c -lxcb`. */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    const xcb_keysym_t wanted = (xcb_keysym_t)(argc > 1 ? argv[1][0] : 't');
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
