# shellcheck shell=bash
# Helpers for the end-to-end tests; sourced by tests/e2e/test_*.sh, which run inside
# tests/e2e/session (DISPLAY, HOME, XDG folders, D-Bus, PulseAudio are set up there).
#
#   start_tocka [ARGS...]     starts $TOCKA_BIN in the background (log: $TOCKA_LOG, pid:
#                             $TOCKA_PID) and waits until its tray icon is embedded and its
#                             mouse tap runs. Before that it stores "onboardingDone": true in
#                             the preferences (laid into what prefs_set stored; a value the
#                             test stored itself stays), unless the test exported
#                             E2E_FIRST_LAUNCH=1 (then the first launch shows its welcome).
#                             E2E_SCALE=2 (given to the session, whose screen it doubles:
#                             E2E_SCALE=2 ctest -R ...) runs tocka with QT_SCALE_FACTOR=2, for
#                             2x screenshots.
#   stop_tocka [SIGNAL]       sends SIGNAL (TERM) and waits for the end; exit code in $TOCKA_EXIT
#   wait_tocka_exit SECONDS   waits for tocka to end by itself; exit code in $TOCKA_EXIT
#   tocka_running             whether the started tocka still runs
#   tocka_log_has TEXT        whether tocka's log holds TEXT (fixed string)
#   tocka_log_lines           prints how many lines tocka's log holds
#   sound_output_behind_since LINES
#                             prints "SKIPPED LATE_MS": what tocka's log says after its first
#                             LINES lines of sounds it skipped or cut short (its output fell
#                             over 250 ms behind) and of the latest start of a late sound
#   tray_icon_window          prints the id of tocka's icon window inside the tray host
#   hot_key_held KEY          whether some program holds Ctrl+Alt+KEY ("c", "/") as a hot key
#   wait_hot_key KEY          waits until Ctrl+Alt+KEY is held (fails after 15 s): tocka grabs
#                             its stored keys as it starts its tools, which on a busy machine
#                             may be after start_tocka returns
#   grab_key_build            builds tools/grab_key.c for this test as $GRAB_KEY (once)
#   window_center ID          prints "X Y", the centre of a window on the screen
#   tocka_popup_menu          prints the id of a visible popup menu of tocka
#   wait_for SECONDS CMD...   polls CMD every 0.1 s until it succeeds; 1 on timeout
#   click_at X Y [BUTTON]     moves the pointer there and clicks (button 1 by default)
#   pointer_to X Y            moves the pointer there and waits until it is there
#   press_keys KEY...         xdotool key names: press_keys Down Return
#   press_keys_in ID KEY...   makes window ID the active one (if it is not) and presses the keys
#                             there as a person would, through XTest. (`xdotool key --window`
#                             sends a key's release to the window by XSendEvent once the window
#                             lost the focus; when the press closed it, xdotool dies on BadWindow
#                             between press and release and leaves the key held down in the X
#                             server, so the next press of that key is taken as a repeat and lost.)
#   type_keys TEXT            types TEXT
#   screenshot FILE           the whole screen as an image (PNG by the file's suffix)
#   record_sink SECONDS FILE  records the null sink's monitor into a WAV file (blocks; run it
#                             in the background to click meanwhile)
#   defaults_get KEY          prints the stored value of KEY from tocka's defaults file: strings
#                             and data (base64) as they are, anything else as compact JSON
#   defaults_set KEY JSON     stores the tagged value JSON (e.g. '{"bool": true}') under KEY;
#                             only while tocka is not running
#   pass MESSAGE / fail MESSAGE
#                             fail ends the test; with accessibility on (a11y_enable) it keeps
#                             the AT-SPI tree as a11y-tree.log among the logs the session prints
#
# The click road (sound, ripple, statistics):
#   sink_record_start FILE    starts recording the null sink's monitor into a WAV file and
#                             returns once samples flow (the first recording of a session
#                             starts late otherwise)
#   sink_record_stop          ends that recording and finalises the file
#   wav_scan CMD FILE [OPT]   tools/wavscan.py: bursts, impacts or summary of a recording
#   recorded NAME CMD...      records the null sink into $E2E_ROOT/NAME.wav while running CMD
#                             (with a moment of quiet before and after); sets $bursts to the
#                             sounds heard, "START END PEAK ..." one a line, counting only sounds
#                             of at least 30 ms (the recording may begin with a scrap of what the
#                             sink played before), and $onsets to where sounds began, one a line
#                             (wav_scan sounds after the first 200 ms: two sounds that overlap
#                             are two, one the output ran dry inside for a moment on a busy
#                             machine is one, as is one whose attack it lost)
#   burst_count               prints how many sounds the last `recorded` heard ($bursts)
#   sound_count               prints how many sounds the last `recorded` heard begin ($onsets)
#   sounds_heard_are N        whether the last `recorded` heard N sounds begin, or
#                             fewer by no more than tocka's log says it skipped meanwhile (its
#                             output fell over 250 ms behind on a starved machine); waits a
#                             moment for that line
#   type_word TEXT            types TEXT with xdotool, 300 ms between keys (each key's sound
#                             apart from the next)
#   prefs_set JSON            stores a partial preferences record (laid over the defaults at
#                             start), e.g. prefs_set '{"enabled": false}'; only while tocka is
#                             not running
#   stats_file                prints the path of tocka's "stats.json"
#   stats_get EXPR            tools/statsq.py: a value of "stats.json" (see there)
#   color_scan ...            tools/colorscan.py: pixels of a colour in a screenshot
#   color_frames X Y R COLOR NAME [FRAMES] [EVERY]
#                             grabs the square of radius R around (X, Y) FRAMES times (1),
#                             EVERY seconds apart (0.03), starting at once; prints per frame
#                             "SECONDS COUNT NEAREST FARTHEST" of pixels showing COLOR drawn
#                             translucent over the background (frames: $E2E_ROOT/NAME-<i>.ppm)
#   xsend ...                 tools/xsend.py: XTest clicks and keys with a log of send times
#
# The app shell:
#   last_seen                 prints "lastSeenVersion" of the stored preferences
#   last_seen_is VERSION      whether it is VERSION
#   whats_new_window          prints the id of an open What's New window; 1 when none
#   no_whats_new_window       whether none is open
#   launch_shows_no_whats_new VERSION
#                             starts tocka, checks that no What's New opens within 2 s, stops
#                             it and checks a clean exit and that lastSeenVersion stays VERSION
#   tray_menu / tray_menu_closed
#                             the id of tocka's open popup menu (Qt does not expose popups over
#                             AT-SPI: walk them with press_keys) / whether none is open
#   use_dark_theme / use_light_theme
#                             the next start_tocka draws with a dark desktop theme (qt6ct's
#                             "darker" colours and an 11-point DejaVu Sans, larger than Qt's own
#                             default) / with Qt's own light look
#   window_frame_in_workarea ID
#                             whether the window's frame, title bar included, lies inside the
#                             desktop's work area; prints "frame X,Y WxH, work area X,Y WxH"
#   start_xterm [GEOMETRY [CMD...]]
#                             opens an xterm (running CMD, by default only a sleep), waits
#                             until it is mapped and active; its window id in $XTERM_WIN, its
#                             centre in $XTERM_X $XTERM_Y
#   test_dock HEIGHT          tools/test_dock.py: a dock along the bottom edge reserving its
#                             band (_NET_WM_STRUT_PARTIAL); returns once it is mapped and the
#                             window manager's work area left it out
#   window_frame ID           prints "X Y W H" of a window's frame: the client's place and size
#                             grown by the window manager's _NET_FRAME_EXTENTS
#   plain_windows X,Y,W,H,RRGGBB ...
#                             tools/plain_windows.py: windows of one plain colour at those
#                             places (screen pixels, no window manager frames), below every
#                             other window (later ones above earlier ones), until the test
#                             ends; returns once they are mapped
#   pattern_window            shows a 500 x 400 image window titled "pattern" at +100+100, in
#                             four known quarters (#3366CC, top right #FF8001, bottom left
#                             #19C39C, bottom right #FFFFFF), under a window manager frame;
#                             its id in $pattern
#
# Microphone:
#   mic_busy_start            records from the session's null source "tocka_mic" (the default
#                             source, $E2E_MIC) in the background: a microphone in use; returns
#                             once PulseAudio lists the recording
#   mic_busy_stop             ends it and waits until PulseAudio no longer lists it
#   mic_tone_start            makes "tocka_voice", a pipe source, the default source: a
#                             microphone for a tone (module-sine-source hands out its tone in
#                             two-second lumps, which no microphone does)
#   mic_tone_play [HZ]        feeds it a sine tone (440 Hz) in real time, 10 ms at a time, from
#                             now on (written earlier, the tone would wait in the pipe and reach
#                             a recording in one lump)
#   mic_wav_play WAV          feeds it the samples of WAV (any WAV; converted to its 48 kHz
#                             mono first) in real time, 10 ms at a time, then silence; the
#                             speech is over once mic_wav_done succeeds
#   mic_speech_play TEXT      mic_wav_play of TEXT spoken by flite's "slt" voice after half a
#                             second of quiet; its samples (48 kHz mono) stay in
#                             $E2E_ROOT/speech.raw
#   mic_tone_stop             ends the tone (or the WAV) and makes "tocka_mic" the default
#                             source again
#
# Windows and widgets over AT-SPI (tools/atspi.py; its header has the details):
#   a11y_enable               switches accessibility on for the session (org.a11y.Status
#                             IsEnabled on the session bus, which starts at-spi-bus-launcher
#                             and the accessibility bus) and checks that the registry answers.
#                             Call it before start_tocka: Qt reads the switch when it starts.
#   a11y_disable              switches it off again: applications started afterwards expose
#                             nothing (those running keep exposing themselves)
#   ui_find NAME [SELECT]     prints "X Y W H" of the first showing widget named NAME (screen
#                             pixels, as xdotool's; multiplied for E2E_SCALE)
#   ui_wait NAME [SELECT]     waits until one shows (with --state STATE: in that state)
#   ui_gone NAME [SELECT]     waits until none shows
#   ui_click NAME [SELECT]    finds it with its centre in view (not scrolled or clipped out of
#                             its window: --in-view), moves the pointer to its centre, waits
#                             until the pointer is there and clicks with button 1
#   ui_states NAME [SELECT]   prints its states on one line: "enabled focusable checked ..."
#   ui_has_state NAME STATE [SELECT]
#                             whether it has STATE now (checked, selected, focused, enabled,
#                             showing...); waits only for the widget to show
#   ui_value NAME [SELECT]    prints the current value of a slider or spin box (%g)
#   ui_text NAME [SELECT]     prints its text (a line edit's contents), else its name
#   ui_labelled LABEL [SELECT]
#                             prints "X Y W H" of the widget LABEL labels (Qt names a combo box
#                             by its current text, so panes give combos a buddy label); every
#                             ui_ helper takes --labelled to select by label the same way
#   ui_children NAME [SELECT] prints the names of its children, one a line (a list's rows, a
#                             menu's items); --child-role ROLE and --child-state STATE keep
#                             only children of that role and state; --geometry prints
#                             "X Y W H NAME" lines
#   ui_tree [--app APP] [--all]
#                             prints the accessibility tree (roles, names, places, states,
#                             relations) for debugging
#   SELECT: --role ROLE ("list item", "check box", "push button", "slider", "combo box",
#   "page tab", "menu item", "label"...), --within NAME (inside an object of that name, e.g.
#   the window title), --nth N, --state STATE (repeatable, "!STATE" for its absence),
#   --parent (the selected object's parent: ui_children General --role "list item" --parent
#   lists the sidebar's rows),
#   --app APP (default "tocka"), --timeout S (default 20). Names match exactly; an empty NAME
#   matches any name. Every helper fails (exit 1, the reason on standard error) when nothing
#   matches within the timeout.
#
# The settings window:
#   settings_window           prints the id of the visible "tocka Settings" window; 1 if none
#   open_settings             opens it as a user does, by a second plain launch of tocka while
#                             it runs, and waits until it is mapped
#   open_tool_pane NAME       open_settings, unfolds "More Tools" in the sidebar when it is
#                             folded (a double click, as a person does) and shows the tool's pane
#                             (a click on its row, or typing its name when it is out of view);
#                             the caller waits for a control of the pane
#   scroll_to_view NAME [SELECT]
#                             scrolls the page under the pointer (the settings pane: put the
#                             pointer over it first) down with the wheel until NAME is in view
#   close_settings            closes it through the window manager (as its close button does)
#                             and waits until it is gone
#
# Desktop stand-ins (what tocka hands files to):
#   file_manager_start        serves org.freedesktop.FileManager1 on the session bus
#                             (tools/file_manager.py) and waits until the name is owned
#   file_manager_calls        prints its calls so far, "METHOD<TAB>URI..." one a line
#   default_player_install MIME...
#                             makes a stand-in player the default application for MIME in the
#                             test HOME (a desktop entry and xdg-mime); what xdg-open hands it
#                             is appended to $E2E_ROOT/player.opened, one argument a line
#   player_opened             prints those lines
#   dbusmock_start BUS NAME TEMPLATE [PARAMS_JSON]
#                             plays a service with python3-dbusmock's TEMPLATE on the "system"
#                             (the session's private one) or "session" bus and waits until NAME
#                             is owned, e.g. dbusmock_start system org.freedesktop.UPower upower
#                             '{"OnBattery": true}'; its calls are logged to
#                             $E2E_ROOT/dbusmock-TEMPLATE.calls ("TIME METHOD ARGS" one a line);
#                             its pid in $DBUSMOCK_PID
#   dbusmock_object BUS NAME PATH INTERFACE LOG
#                             plays a bare object with python3-dbusmock (no template; the test
#                             adds methods with org.freedesktop.DBus.Mock.AddMethod through
#                             dbusmock_call), calls logged to $E2E_ROOT/dbusmock-LOG.calls;
#                             its pid in $DBUSMOCK_PID
#   dbusmock_calls TEMPLATE   prints that log
#   dbusmock_call BUS NAME PATH METHOD ARGS...
#                             gdbus call on that bus (e.g. org.freedesktop.DBus.Mock.AddAC
#                             "'ac'" "'Mains'"); the reply on standard output
#
# The screen recorder:
#   recorder_movies DIR       prints the movies "tocka *.mov" in DIR, one a line
#   recorder_log_of MOVIE     prints the path of MOVIE's hidden click log
#   recorder_mark             notes the movies in $recorder_folder ($HOME/recordings unless
#                             the test sets it), so that the next one begun can be told apart
#   recorder_new_movie        prints the first movie begun since recorder_mark, if any
#   recorder_panel            prints the id of the visible "Record Screen" panel
#   recorder_wait_begun       waits until a movie not noted is begun
#   recorder_wait_saved       waits until that movie and its click log are saved; prints its path
#   recorder_start_full       recorder_mark, tray → "Record Screen…" → the panel's "Record Full
#                             Screen", recorder_wait_begun
#   recorder_stop             tray → the stop item, then recorder_wait_saved; the preview window
#                             that opens is closed (unless E2E_KEEP_PREVIEW is set)
#   recorder_preview_of MOVIE prints the id of the visible preview window of MOVIE
#   recorder_close_preview MOVIE
#                             waits for MOVIE's preview window and closes it with Escape
#
# tocka's logs go into $E2E_LOG_DIR, which the session prints, with its service logs, when the
# test fails.

set -uo pipefail

: "${TOCKA_BIN:?TOCKA_BIN must name the tocka executable}"
# A build with AddressSanitizer runs about twice as slowly: every deadline of wait_for and of the
# accessibility helpers stretches by E2E_TIME_SCALE (3 for such a build unless set).
if [ -z "${E2E_TIME_SCALE:-}" ]; then
  if ldd "$TOCKA_BIN" 2>/dev/null | grep -q 'libasan'; then E2E_TIME_SCALE=3; else E2E_TIME_SCALE=1; fi
fi
export E2E_TIME_SCALE
: "${E2E_LOG_DIR:?run the test through tests/e2e/session}"

# The system's interpreter when there is one: a version manager's shim in PATH costs seconds a call.
if [ -x /usr/bin/python3 ]; then E2E_PYTHON=/usr/bin/python3; else E2E_PYTHON=python3; fi
TOCKA_PID=""
TOCKA_LOG=""
TOCKA_EXIT=""
_e2e_a11y_on=0
_e2e_runs=0
_e2e_started_pids=()

pass() { echo "PASS: $*"; }

# The session prints every log of the folder after a failure, tocka's included (and, with
# accessibility on, what tocka showed over AT-SPI then).
fail() {
  if [ "$_e2e_a11y_on" = 1 ] && [ -n "$TOCKA_PID" ]; then
    timeout 20 "$E2E_PYTHON" "$E2E_TOOLS/atspi.py" tree >"$E2E_LOG_DIR/a11y-tree.log" 2>&1
  fi
  if [ -n "$TOCKA_LOG" ]; then
    echo "FAIL: $* (tocka's log: $(basename "$TOCKA_LOG"))" >&2
  else
    echo "FAIL: $*" >&2
  fi
  exit 1
}

wait_for() {
  local limit=$1; shift
  local deadline
  deadline=$(($(date +%s%N) + limit * ${E2E_TIME_SCALE:-1} * 1000000000))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# A process that ended but was not waited for yet is a zombie: kill -0 still finds it.
_e2e_alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

grab_key_build() {
  GRAB_KEY="$E2E_ROOT/grab_key"
  [ -x "$GRAB_KEY" ] && return 0
  command -v cc >/dev/null || fail "no C compiler for the grab helper"
  cc -O0 -o "$GRAB_KEY" "$E2E_TOOLS/grab_key.c" -lxcb 2>"$E2E_LOG_DIR/grab_key-build.log" ||
    fail "could not build the grab helper: $(cat "$E2E_LOG_DIR/grab_key-build.log")"
}
hot_key_held() {
  grab_key_build
  [ "$("$GRAB_KEY" --probe "$1" 2>>"$E2E_LOG_DIR/grab_key-probe.log")" = held ]
}
wait_hot_key() {
  grab_key_build
  wait_for 15 hot_key_held "$1" || fail "nothing holds Ctrl+Alt+$1 15 s after tocka started"
}

tocka_running() { [ -n "$TOCKA_PID" ] && _e2e_alive "$TOCKA_PID"; }

tocka_log_has() { [ -n "$TOCKA_LOG" ] && grep -qF -- "$1" "$TOCKA_LOG"; }
tocka_log_lines() { wc -l <"$TOCKA_LOG"; }
sound_output_behind_since() {
  tail -n +"$(($1 + 1))" "$TOCKA_LOG" | awk '
    /fell more than [0-9]+ ms behind: [0-9]+ sound/ { for (i = 1; i < NF; i++) if ($i == "behind:") skipped += $(i + 1) }
    /fell behind: [0-9]+ sounds? started up to [0-9]+ ms late/ { for (i = 1; i < NF; i++) if ($i == "to" && $(i + 1) + 0 > late) late = $(i + 1) + 0 }
    END { print skipped + 0, late + 0 }'
}

_e2e_window_pid() { xprop -id "$1" _NET_WM_PID 2>/dev/null | awk -F' = ' '/= /{print $2}'; }

tray_icon_window() {
  local panel win
  panel=$(xwininfo -root -tree 2>/dev/null | awk '/\("panel" "trayer"\)/ {print $1; exit}')
  [ -n "$panel" ] || return 1
  for win in $(xwininfo -id "$panel" -tree 2>/dev/null | awk '/\("tocka" "tocka"\)/ {print $1}'); do
    if [ -z "$TOCKA_PID" ] || [ "$(_e2e_window_pid "$win")" = "$TOCKA_PID" ]; then
      echo "$win"
      return 0
    fi
  done
  return 1
}

window_center() {
  [ -n "$1" ] || return 1 # xwininfo without an id waits for a click on some window
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2}
    END { if (w == "") exit 1; printf "%d %d\n", x + w / 2, y + h / 2 }'
}

# Popup menus are override-redirect windows straight under the root; the tray icon is not.
tocka_popup_menu() {
  local win info
  for win in $(xwininfo -root -children 2>/dev/null | awk '/\("tocka" "tocka"\)/ {print $1}'); do
    [ -z "$TOCKA_PID" ] || [ "$(_e2e_window_pid "$win")" = "$TOCKA_PID" ] || continue
    info=$(xwininfo -id "$win" -all 2>/dev/null) || continue
    if grep -q 'Map State: IsViewable' <<<"$info" && grep -q 'Override Redirect State: yes' <<<"$info"; then
      echo "$win"
      return 0
    fi
  done
  return 1
}

start_tocka() {
  _e2e_runs=$((_e2e_runs + 1))
  TOCKA_LOG="$E2E_LOG_DIR/tocka-$_e2e_runs.log"
  TOCKA_EXIT=""
  [ "${E2E_FIRST_LAUNCH:-0}" = 1 ] || _e2e_mark_onboarded
  if [ -n "${E2E_SCALE:-}" ]; then
    QT_SCALE_FACTOR="$E2E_SCALE" "$TOCKA_BIN" "$@" >"$TOCKA_LOG" 2>&1 &
  else
    "$TOCKA_BIN" "$@" >"$TOCKA_LOG" 2>&1 &
  fi
  TOCKA_PID=$!
  _e2e_started_pids+=("$TOCKA_PID")
  local deadline=$((SECONDS + 15))
  until tray_icon_window >/dev/null; do
    if ! tocka_running; then
      wait "$TOCKA_PID"
      TOCKA_EXIT=$?
      fail "tocka ended (exit $TOCKA_EXIT) before its tray icon appeared"
    fi
    [ $SECONDS -lt $deadline ] || fail "tocka's tray icon was not embedded within 15 s"
    sleep 0.1
  done
  # Clicks are heard from when the mouse tap's thread runs; a busy machine may start it late.
  wait_for 10 _e2e_tap_running || fail "tocka's mouse tap did not start within 10 s"
}

# Lays "onboardingDone": true into the stored preferences record unless it says otherwise
# already; a record that is not a JSON object stays as the test stored it.
_e2e_mark_onboarded() {
  local stored merged
  stored=$(defaults_get prefs.v1 2>/dev/null) || stored='{}'
  merged=$(printf '%s' "$stored" | "$E2E_PYTHON" -c '
import json, sys
try:
    prefs = json.load(sys.stdin)
except ValueError:
    sys.exit(1)
if not isinstance(prefs, dict) or "onboardingDone" in prefs:
    sys.exit(1)
prefs["onboardingDone"] = True
print(json.dumps(prefs, separators=(",", ":"), sort_keys=True))') || return 0
  prefs_set "$merged"
}

_e2e_tap_running() { grep -qx tocka.eventtap /proc/"$TOCKA_PID"/task/*/comm 2>/dev/null; }

_e2e_tocka_ended() { ! tocka_running; }

wait_tocka_exit() {
  wait_for "$1" _e2e_tocka_ended || return 1
  wait "$TOCKA_PID"
  TOCKA_EXIT=$?
}

stop_tocka() {
  local signal=${1:-TERM}
  tocka_running || fail "tocka is not running"
  kill -s "$signal" "$TOCKA_PID"
  wait_tocka_exit 10 || fail "tocka did not end within 10 s of SIG$signal"
}

# `mousemove --sync` waits for the pointer to move, forever when it is already there.
pointer_to() {
  # shellcheck disable=SC2034 # getmouselocation sets all four
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell 2>/dev/null)"
  [ "${X:-}" = "$1" ] && [ "${Y:-}" = "$2" ] && return 0
  xdotool mousemove --sync "$1" "$2"
}

click_at() { pointer_to "$1" "$2" && xdotool click "${3:-1}"; }

press_keys() { xdotool key --delay 60 "$@"; }

_e2e_window_is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
press_keys_in() {
  local win=$1
  shift
  _e2e_window_is_active "$win" || xdotool windowactivate --sync "$win" >/dev/null 2>&1
  wait_for 10 _e2e_window_is_active "$win" || return 1
  xdotool key --delay 60 "$@"
}

type_keys() { xdotool type --delay 40 -- "$1"; }

screenshot() { import -window root "$1"; }

record_sink() {
  local seconds=$1 file=$2 rc
  timeout -s INT "$seconds" parecord --device="${E2E_SINK:-tocka_null}.monitor" --latency-msec=20 \
    --format=s16le --rate=48000 --channels=2 --file-format=wav "$file"
  rc=$?
  # 124: stopped by the deadline, which is the normal end.
  [ "$rc" = 0 ] || [ "$rc" = 124 ] || return "$rc"
  [ -s "$file" ]
}

defaults_get() {
  "$E2E_PYTHON" - "$1" <<'PY'
import base64, json, os, sys
path = os.path.join(os.environ["XDG_CONFIG_HOME"], "tocka", "defaults.json")
try:
    with open(path, encoding="utf-8") as f:
        stored = json.load(f)
except FileNotFoundError:
    sys.exit(1)
key = sys.argv[1]
if key not in stored:
    sys.exit(1)
tagged = stored[key]
if not isinstance(tagged, dict) or len(tagged) != 1:
    sys.exit("defaults_get: %s is not a one-key tagged value" % key)
(tag, value), = tagged.items()
if tag in ("string", "data"):
    print(value)
elif tag in ("integer", "double", "bool", "date", "json"):
    print(json.dumps(value, separators=(",", ":"), sort_keys=True))
else:
    sys.exit("defaults_get: unknown tag %r" % tag)
PY
}

defaults_set() {
  tocka_running && fail "defaults_set $1 while tocka runs"
  "$E2E_PYTHON" - "$1" "$2" <<'PY' || fail "defaults_set $1 failed"
import json, os, sys, tempfile
key, text = sys.argv[1], sys.argv[2]
tagged = json.loads(text)
tags = ("string", "integer", "double", "bool", "date", "data", "json")
if not isinstance(tagged, dict) or len(tagged) != 1 or next(iter(tagged)) not in tags:
    sys.exit("defaults_set: %s is not a one-key tagged value" % text)
folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "tocka")
os.makedirs(folder, mode=0o700, exist_ok=True)
path = os.path.join(folder, "defaults.json")
try:
    with open(path, encoding="utf-8") as f:
        stored = json.load(f)
except FileNotFoundError:
    stored = {}
stored[key] = tagged
fd, temp = tempfile.mkstemp(dir=folder, prefix=".defaults.")
with os.fdopen(fd, "w", encoding="utf-8") as f:
    json.dump(stored, f, indent=2, sort_keys=True)
    f.flush()
    os.fsync(f.fileno())
os.chmod(temp, 0o600)
os.replace(temp, path)
PY
}

# A loopback port no one listens on now.
free_port() { "$E2E_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# POSTs BODY to PORT with TOKEN (may be empty); prints "STATUS BODY".
mcp_post() {
  "$E2E_PYTHON" - "$1" "$2" "$3" <<'PY'
import socket, sys
port, token, body = int(sys.argv[1]), sys.argv[2], sys.argv[3].encode()
head = f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
if token:
    head += f"Authorization: Bearer {token}\r\n"
head += f"Content-Length: {len(body)}\r\n\r\n"
with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
    s.sendall(head.encode() + body)
    data = b""
    while chunk := s.recv(65536):
        data += chunk
print(data.split(b" ", 2)[1].decode(), data.split(b"\r\n\r\n", 1)[1].decode())
PY
}

# Calls the MCP tool NAME (get_mode or set_mode, with the JSON ARGUMENTS) on PORT with TOKEN;
# prints the "mode" of its answer as JSON ("quiet", null).
mcp_mode() {
  local answer body arguments=${4:-'{}'}
  body=$(printf '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"%s","arguments":%s}}' "$3" "$arguments")
  answer=$(mcp_post "$1" "$2" "$body") || return 1
  "$E2E_PYTHON" -c 'import json, sys
status, _, body = sys.argv[1].partition(" ")
assert status == "200", sys.argv[1]
print(json.dumps(json.loads(body)["result"]["structuredContent"]["mode"]))' "$answer"
}

E2E_TOOLS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tools"
_e2e_rec_pid=""
_e2e_rec_file=""

sink_record_start() {
  [ -z "$_e2e_rec_pid" ] || fail "sink_record_start while a recording runs"
  _e2e_rec_file=$1
  rm -f "$_e2e_rec_file"
  parecord --device="${E2E_SINK:-tocka_null}.monitor" --latency-msec=20 --format=s16le \
    --rate=48000 --channels=2 --file-format=wav "$_e2e_rec_file" &
  _e2e_rec_pid=$!
  _e2e_started_pids+=("$_e2e_rec_pid")
  # 100 ms of samples (4 bytes a frame) beyond the header: the monitor delivers.
  # shellcheck disable=SC2317 # called through wait_for
  _e2e_rec_flowing() { [ "$(stat -c %s "$_e2e_rec_file" 2>/dev/null || echo 0)" -gt 19300 ]; }
  wait_for 10 _e2e_rec_flowing || fail "the recording of the null sink delivers no samples"
}

sink_record_stop() {
  [ -n "$_e2e_rec_pid" ] || fail "sink_record_stop without a recording"
  kill -INT "$_e2e_rec_pid" 2>/dev/null
  wait "$_e2e_rec_pid"
  _e2e_rec_pid=""
  [ -s "$_e2e_rec_file" ] || fail "the recording $_e2e_rec_file is empty"
}

wav_scan() { "$E2E_PYTHON" "$E2E_TOOLS/wavscan.py" "$@"; }

bursts=""
onsets=""
recorded() {
  local name=$1; shift
  _e2e_recorded_mark=0
  [ -z "$TOCKA_LOG" ] || _e2e_recorded_mark=$(tocka_log_lines)
  sink_record_start "$E2E_ROOT/$name.wav"
  sleep 0.3
  "$@"
  sleep 1.2 # a busy machine may sound the last key late
  sink_record_stop
  bursts=$(wav_scan bursts "$E2E_ROOT/$name.wav" --gap-ms 20 | awk '$2 - $1 >= 30')
  onsets=$(wav_scan sounds "$E2E_ROOT/$name.wav" --gap-ms 20 | awk '$1 >= 200') # CMD starts after 300 ms
}
burst_count() { [ -z "$bursts" ] && echo 0 || wc -l <<<"$bursts"; }
sound_count() { [ -z "$onsets" ] && echo 0 || wc -l <<<"$onsets"; }
_e2e_skipped_at_least() {
  local skipped
  [ -n "$TOCKA_LOG" ] || return 1
  read -r skipped _ < <(sound_output_behind_since "$_e2e_recorded_mark")
  [ "$skipped" -ge "$1" ]
}
sounds_heard_are() {
  local heard
  heard=$(sound_count)
  [ "$heard" -le "$1" ] || return 1
  [ "$heard" = "$1" ] && return 0
  # The output says what it skipped once it is quiet again, which may be after the recording.
  wait_for 10 _e2e_skipped_at_least $(($1 - heard))
}
type_word() { xdotool type --delay 300 -- "$1"; }

# Stops the session's sound server (as if it crashed: SIGKILL) and starts it again, with the
# silent stream that keeps its sink rendering in small blocks.
_e2e_pulse_pid() { pgrep -f -- "-F $E2E_ROOT/pulse.pa" | head -n 1; }
_e2e_pulse_gone() { [ -z "$(_e2e_pulse_pid)" ]; }
pulse_kill() {
  local pid
  pid=$(_e2e_pulse_pid) || true
  [ -n "$pid" ] || fail "the session's sound server is not running"
  kill -KILL "$pid"
  wait_for 10 _e2e_pulse_gone || fail "the session's sound server did not end"
}
pulse_start_again() {
  "$E2E_TOOLS/pulse_server.sh" server >>"$E2E_LOG_DIR/pulseaudio.log" 2>&1 &
  _e2e_started_pids+=($!)
  wait_for 15 pactl info || fail "the session's sound server did not come back"
  "$E2E_TOOLS/pulse_server.sh" keeper >>"$E2E_LOG_DIR/keeper.log" 2>&1 &
  _e2e_started_pids+=($!)
}

prefs_set() { defaults_set prefs.v1 "{\"json\": $1}"; }

stats_file() { echo "$XDG_DATA_HOME/Tocka/stats.json"; }

stats_get() { "$E2E_PYTHON" "$E2E_TOOLS/statsq.py" "$(stats_file)" "$@"; }

color_scan() { "$E2E_PYTHON" "$E2E_TOOLS/colorscan.py" "$@"; }

color_frames() {
  local x=$1 y=$2 radius=$3 color=$4 name=$5 frames=${6:-1} every=${7:-0.03} file taken
  "$E2E_PYTHON" "$E2E_TOOLS/xgrab.py" "$x" "$y" "$radius" "$E2E_ROOT/$name" --frames "$frames" \
    --every "$every" >"$E2E_ROOT/$name.frames" || fail "could not grab the screen"
  while read -r file taken; do
    echo "$taken $(color_scan "$file" "$x" "$y" "$radius" "$color")"
  done <"$E2E_ROOT/$name.frames"
}

xsend() { "$E2E_PYTHON" "$E2E_TOOLS/xsend.py" "$@"; }

# shellcheck disable=SC2034 # set for the tests
XTERM_WIN="" XTERM_X="" XTERM_Y=""
_e2e_xterm_title=""

_e2e_xterm_found() {
  XTERM_WIN=$(xdotool search --onlyvisible --name "^$_e2e_xterm_title\$" 2>/dev/null | head -n 1)
  [ -n "$XTERM_WIN" ]
}

_e2e_xterm_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$XTERM_WIN" ]; }

start_xterm() {
  _e2e_xterm_title="tocka-e2e-xterm-$$-$RANDOM"
  local geometry=${1:-80x24+200+150}
  [ $# -gt 0 ] && shift
  [ $# -gt 0 ] || set -- sleep 600
  xterm -T "$_e2e_xterm_title" -geometry "$geometry" -e "$@" \
    >>"$E2E_LOG_DIR/xterm.log" 2>&1 &
  _e2e_started_pids+=($!)
  wait_for 15 _e2e_xterm_found || fail "the xterm did not show up"
  xdotool windowactivate --sync "$XTERM_WIN" >/dev/null 2>&1
  wait_for 5 _e2e_xterm_active || fail "the xterm did not become the active window"
  # shellcheck disable=SC2034 # for the tests
  read -r XTERM_X XTERM_Y < <(window_center "$XTERM_WIN") || fail "no geometry for the xterm"
}

test_dock() {
  local out="$E2E_ROOT/test-dock.$RANDOM" height=$1 root_height
  root_height=$(xwininfo -root | awk '/^ *Height:/ {print $2}')
  "$E2E_PYTHON" "$E2E_TOOLS/test_dock.py" "$height" >"$out" 2>>"$E2E_LOG_DIR/test-dock.log" &
  _e2e_started_pids+=($!)
  # shellcheck disable=SC2317 # called through wait_for
  _e2e_dock_ready() {
    grep -qx ready "$out" &&
      [ "$(xprop -root _NET_WORKAREA | awk -F', ' '{print $4}')" = "$((root_height - height))" ]
  }
  wait_for 15 _e2e_dock_ready || fail "the test dock did not take its band: $(cat "$E2E_LOG_DIR/test-dock.log")"
}

window_frame() {
  local info x y w h extents l r t b
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | awk -F' = ' '/=/ {print $2}')
  IFS=', ' read -r l r t b <<<"${extents:-0, 0, 0, 0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

plain_windows() {
  local out="$E2E_ROOT/plain-windows.$RANDOM"
  "$E2E_PYTHON" "$E2E_TOOLS/plain_windows.py" "$@" >"$out" 2>>"$E2E_LOG_DIR/plain-windows.log" &
  _e2e_started_pids+=($!)
  # shellcheck disable=SC2317 # called through wait_for
  _e2e_plain_ready() { grep -qx ready "$out"; }
  wait_for 15 _e2e_plain_ready || fail "the plain windows did not show: $(cat "$E2E_LOG_DIR/plain-windows.log")"
}

pattern_window() {
  local image="$E2E_ROOT/pattern.png"
  convert -size 500x400 xc:'#3366CC' -fill '#FF8001' -draw 'rectangle 250,0 499,199' \
    -fill '#19C39C' -draw 'rectangle 0,200 249,399' -fill '#FFFFFF' -draw 'rectangle 250,200 499,399' "$image" ||
    fail "could not draw the pattern"
  display -title pattern -geometry +100+100 "$image" &
  _e2e_started_pids+=("$!")
  pattern=""
  # shellcheck disable=SC2317 # called through wait_for
  _e2e_find_pattern() { pattern=$(xdotool search --onlyvisible --name '^pattern$' | head -1) && [ -n "$pattern" ]; }
  wait_for 20 _e2e_find_pattern || fail "the pattern window did not show"
}

_e2e_cleanup() {
  local pid
  for pid in "${_e2e_started_pids[@]}"; do
    _e2e_alive "$pid" && kill -KILL "$pid" 2>/dev/null
  done
  return 0
}
trap _e2e_cleanup EXIT

use_dark_theme() {
  local dir="$XDG_CONFIG_HOME/qt6ct"
  mkdir -p "$dir"
  cat >"$dir/qt6ct.conf" <<'CONF'
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion

[Fonts]
general="DejaVu Sans,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
fixed="DejaVu Sans Mono,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
CONF
  export QT_QPA_PLATFORMTHEME=qt6ct
}
use_light_theme() { unset QT_QPA_PLATFORMTHEME; }

window_frame_in_workarea() {
  local wx wy ww wh left right top bottom X Y WIDTH HEIGHT
  read -r wx wy ww wh < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g' | awk '{print $1, $2, $3, $4}')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  eval "$(xdotool getwindowgeometry --shell "$1")" || return 1
  local fx=$((X - ${left:-0})) fy=$((Y - ${top:-0}))
  local fw=$((WIDTH + ${left:-0} + ${right:-0})) fh=$((HEIGHT + ${top:-0} + ${bottom:-0}))
  echo "frame $fx,$fy ${fw}x$fh, work area $wx,$wy ${ww}x$wh"
  [ "$fx" -ge "$wx" ] && [ "$fy" -ge "$wy" ] && [ $((fx + fw)) -le $((wx + ww)) ] && [ $((fy + fh)) -le $((wy + wh)) ]
}

last_seen() {
  defaults_get prefs.v1 | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin).get("lastSeenVersion"))'
}
last_seen_is() { [ "$(last_seen 2>/dev/null)" = "$1" ]; }
whats_new_window() { xdotool search --name "^What's New in tocka\$"; }
no_whats_new_window() { ! whats_new_window >/dev/null 2>&1; }

launch_shows_no_whats_new() {
  local ids
  start_tocka
  sleep 2
  ids=$(whats_new_window) && fail "this launch opened What's New (window $ids)"
  stop_tocka
  [ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"
  last_seen_is "$1" || fail "lastSeenVersion is \"$(last_seen)\" after the run, not $1"
}

# ---------------------------------------------------------------- microphone
_e2e_mic_pid=""
_e2e_mic_stream="tocka-e2e-mic-$$"

# shellcheck disable=SC2317 # called through wait_for
# (grep reads all: with -q it could end first, and pipefail would count pactl's SIGPIPE.)
_e2e_mic_listed() { pactl list source-outputs 2>/dev/null | grep -F "media.name = \"$_e2e_mic_stream\"" >/dev/null; }
# shellcheck disable=SC2317 # called through wait_for
_e2e_mic_unlisted() { ! _e2e_mic_listed; }

mic_busy_start() {
  [ -z "$_e2e_mic_pid" ] || fail "mic_busy_start while the microphone is busy already"
  parecord --device="${E2E_MIC:-tocka_mic}" --raw --format=s16le --rate=48000 --channels=1 \
    --latency-msec=50 --client-name=tocka-e2e-mic --stream-name="$_e2e_mic_stream" \
    >/dev/null 2>>"$E2E_LOG_DIR/mic.log" &
  _e2e_mic_pid=$!
  _e2e_started_pids+=("$_e2e_mic_pid")
  wait_for 10 _e2e_mic_listed || fail "PulseAudio lists no recording from ${E2E_MIC:-tocka_mic}"
}

mic_busy_stop() {
  [ -n "$_e2e_mic_pid" ] || fail "mic_busy_stop without mic_busy_start"
  kill -INT "$_e2e_mic_pid" 2>/dev/null
  wait "$_e2e_mic_pid" 2>/dev/null
  _e2e_mic_pid=""
  wait_for 10 _e2e_mic_unlisted || fail "PulseAudio still lists the recording from ${E2E_MIC:-tocka_mic}"
}

_e2e_tone_pid=""
mic_tone_start() {
  pactl load-module module-pipe-source source_name=tocka_voice file="$E2E_ROOT/voice.fifo" format=s16le rate=48000 \
    channels=1 >/dev/null || fail "could not load the tone's source"
  pactl set-default-source tocka_voice || fail "could not make the tone's source the default"
}
mic_tone_play() {
  "$E2E_PYTHON" - "$E2E_ROOT/voice.fifo" "${1:-440}" <<'PY' >>"$E2E_LOG_DIR/tone.log" 2>&1 &
import array, math, os, sys, time
fifo, hz = sys.argv[1], float(sys.argv[2])
out = os.open(fifo, os.O_WRONLY)
rate, chunk, n, t0 = 48000, 480, 0, time.monotonic()
while True:
    # 10 ms at a time, each when its time has come: no backlog for the source to hand out.
    samples = array.array("h", (int(8000 * math.sin(2 * math.pi * hz * (n + i) / rate)) for i in range(chunk)))
    os.write(out, samples.tobytes())
    n += chunk
    time.sleep(max(0.0, t0 + n / rate - time.monotonic()))
PY
  _e2e_tone_pid=$!
  _e2e_started_pids+=("$_e2e_tone_pid")
}
mic_wav_play() {
  local raw=${2:-$E2E_ROOT/voice-$RANDOM.raw}
  ffmpeg -nostdin -v error -y -i "$1" -f s16le -ac 1 -ar 48000 "$raw" || fail "could not convert $1 for the microphone"
  [ -n "$_e2e_tone_pid" ] && kill "$_e2e_tone_pid" 2>/dev/null # one writer at a time
  rm -f "$E2E_ROOT/voice.done"
  "$E2E_PYTHON" - "$E2E_ROOT/voice.fifo" "$raw" "$E2E_ROOT/voice.done" <<'PY' >>"$E2E_LOG_DIR/tone.log" 2>&1 &
import os, sys, time
fifo, raw, done = sys.argv[1:4]
speech = open(raw, "rb").read()
out = os.open(fifo, os.O_WRONLY)
rate, chunk, n, t0 = 48000, 480, 0, time.monotonic()
while True:
    # 10 ms at a time, each when its time has come; silence once the speech is over.
    piece = speech[2 * n : 2 * (n + chunk)]
    if len(piece) < 2 * chunk and not os.path.exists(done):
        open(done, "w").close()
    os.write(out, piece + bytes(2 * chunk - len(piece)))
    n += chunk
    time.sleep(max(0.0, t0 + n / rate - time.monotonic()))
PY
  _e2e_tone_pid=$!
  _e2e_started_pids+=("$_e2e_tone_pid")
}
mic_wav_done() { [ -e "$E2E_ROOT/voice.done" ]; }
mic_speech_play() {
  flite -voice slt -t "$1" -o "$E2E_ROOT/speech.said.wav" || fail "flite could not speak \"$1\""
  sox "$E2E_ROOT/speech.said.wav" "$E2E_ROOT/speech.wav" pad 0.5 0 || fail "sox could not lead the speech with quiet"
  mic_wav_play "$E2E_ROOT/speech.wav" "$E2E_ROOT/speech.raw"
}
mic_tone_stop() {
  [ -n "$_e2e_tone_pid" ] && kill "$_e2e_tone_pid" 2>/dev/null
  _e2e_tone_pid=""
  pactl set-default-source "${E2E_MIC:-tocka_mic}" >/dev/null 2>&1
}

# ---------------------------------------------------------------- accessibility (AT-SPI)
_e2e_a11y() { dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus "$@"; }

a11y_enable() {
  local enabled address
  tocka_running && fail "a11y_enable after start_tocka: Qt reads the switch when it starts"
  # The first message to org.a11y.Bus starts at-spi-bus-launcher (D-Bus activation).
  _e2e_a11y org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null 2>>"$E2E_LOG_DIR/a11y.log" ||
    fail "could not switch accessibility on (is at-spi2-core installed?): $(tail -n 3 "$E2E_LOG_DIR/a11y.log")"
  enabled=$(_e2e_a11y org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled 2>>"$E2E_LOG_DIR/a11y.log")
  [[ "$enabled" == *true* ]] || fail "org.a11y.Status IsEnabled reads \"$enabled\" after setting it"
  # Asking for the address starts the accessibility bus; the registry starts on its first use.
  address=$(_e2e_a11y org.a11y.Bus.GetAddress 2>>"$E2E_LOG_DIR/a11y.log")
  [[ "$address" == *unix:* ]] || fail "the accessibility bus has no address (\"$address\")"
  wait_for 20 "$E2E_PYTHON" "$E2E_TOOLS/atspi.py" apps || fail "the AT-SPI registry does not answer"
  _e2e_a11y_on=1
}

a11y_disable() {
  _e2e_a11y org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:false >/dev/null 2>>"$E2E_LOG_DIR/a11y.log" || fail "could not switch accessibility off"
  _e2e_a11y_on=0
}

_e2e_atspi() { "$E2E_PYTHON" "$E2E_TOOLS/atspi.py" "$@"; }

ui_find() { _e2e_atspi find "$@"; }
ui_wait() { _e2e_atspi wait "$@"; }
ui_gone() { _e2e_atspi wait "$@" --gone; }
ui_states() { _e2e_atspi states "$@"; }
ui_value() { _e2e_atspi value "$@"; }
ui_text() { _e2e_atspi text "$@"; }
ui_labelled() { _e2e_atspi labelled "$@"; }
ui_children() { _e2e_atspi children "$@"; }
ui_tree() { _e2e_atspi tree "$@"; }

# A popup menu's items are in no window's tree, but a screen reader hears each one as it is
# highlighted. ui_focus_listen NAME [S] starts listening (for S seconds, default 20) for the
# focus moving to an object of tocka named NAME and returns once the listener is registered;
# ui_focus_heard then waits for it and succeeds when NAME was heard. What was heard (role and
# name a line) is in $E2E_ROOT/focus.log.
_e2e_focus_pid=""
ui_focus_listen() {
  : >"$E2E_ROOT/focus.log"
  _e2e_atspi focus "$1" --timeout "${2:-20}" >"$E2E_ROOT/focus.log" 2>&1 &
  _e2e_focus_pid=$!
  _e2e_started_pids+=("$_e2e_focus_pid")
  wait_for 20 grep -qx listening "$E2E_ROOT/focus.log" || fail "the focus listener did not start: $(cat "$E2E_ROOT/focus.log")"
}
ui_focus_heard() { [ -n "$_e2e_focus_pid" ] && wait "$_e2e_focus_pid"; }

ui_has_state() {
  local name=$1 state=$2 states
  shift 2
  states=$(ui_states "$name" "$@") || return 1
  [[ " $states " == *" $state "* ]]
}

ui_click() {
  local x y w h
  read -r x y w h < <(ui_find "$@" --in-view) && [ -n "$h" ] || return 1
  click_at $((x + w / 2)) $((y + h / 2))
}

# ---------------------------------------------------------------- the settings window
settings_window() {
  local win
  win=$(xdotool search --onlyvisible --name '^tocka Settings$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && echo "$win"
}

# shellcheck disable=SC2317 # called through wait_for
_e2e_settings_closed() { ! settings_window >/dev/null; }

open_settings() {
  tocka_running || fail "open_settings without a running tocka"
  timeout 20 "$TOCKA_BIN" >>"$E2E_LOG_DIR/settings-launch.log" 2>&1 ||
    fail "the second launch that opens the settings failed: $(tail -n 5 "$E2E_LOG_DIR/settings-launch.log")"
  wait_for 15 settings_window || fail "the second launch opened no settings window"
}

open_tool_pane() {
  local x y w h
  open_settings
  local tries=0
  # Over other windows, as a person brings it there.
  xdotool windowactivate --sync "$(settings_window)" >/dev/null 2>&1
  # A double click a busy machine spread too far apart is two clicks: a person clicks again.
  while ! ui_has_state "More Tools" expanded --within Sidebar --timeout 3 >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -le 3 ] || fail "\"More Tools\" did not unfold to show \"$1\""
    read -r x y w h < <(ui_find "More Tools" --within Sidebar --in-view) && [ -n "$h" ] ||
      fail "no \"More Tools\" section in the sidebar"
    pointer_to $((x + w / 2)) $((y + h / 2))
    xdotool click --repeat 2 --delay 80 1
  done
  # A row scrolled out of view is reached by typing its name, as a person would.
  ui_click "$1" --within Sidebar --timeout 3 2>/dev/null || type_keys "$1"
}

scroll_to_view() {
  local i
  for i in $(seq 1 40); do
    ui_find "$@" --in-view --timeout 1 >/dev/null 2>&1 && return 0
    xdotool click 5
    sleep 0.1
  done
  ui_find "$@" --in-view --timeout 1 >/dev/null 2>&1 || fail "\"$1\" did not come into view"
}

close_settings() {
  local win
  win=$(settings_window) || return 0
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 >/dev/null 2>&1
  wait_for 5 _e2e_settings_closed && return 0
  # On a busy machine the key may reach the window manager before the window is active there:
  # a person would press it again.
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 >/dev/null 2>&1
  wait_for 10 _e2e_settings_closed || fail "the settings window did not close"
}

# Prints the AT-SPI role of the settings sidebar's row NAME: "list item" (a list view), "table
# cell" or "tree item" (other views); fails when no such row shows.
sidebar_row_role() {
  local role
  for role in "list item" "table cell" "tree item"; do
    if ui_find "$1" --role "$role" --within "tocka Settings" --timeout 2 >/dev/null 2>&1; then
      echo "$role"
      return 0
    fi
  done
  return 1
}

# ---------------------------------------------------------------- the tray menu
# tocka's open popup menu: an override-redirect window of tocka smaller than the screen (the
# ripple overlay is an override-redirect window of tocka too, covering the whole screen). Qt
# does not expose popup menus over AT-SPI, so tests walk them with the keyboard.
tray_menu() {
  local win info root_width
  root_width=$(xwininfo -root | awk '/^ *Width:/ {print $2}')
  for win in $(xwininfo -root -children 2>/dev/null | awk '/\("tocka" "tocka"\)/ {print $1}'); do
    [ "$(_e2e_window_pid "$win")" = "$TOCKA_PID" ] || continue
    info=$(xwininfo -id "$win" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    grep -q 'Override Redirect State: yes' <<<"$info" || continue
    [ "$(awk '/^ *Width:/ {print $2}' <<<"$info")" -lt "$root_width" ] || continue
    echo "$win"
    return 0
  done
  return 1
}
tray_menu_closed() { ! tray_menu >/dev/null; }

# ---------------------------------------------------------------- tray menu, clipboard, preferences
#   tray_menu_keys KEY...     clicks tocka's tray icon, waits for its menu and presses KEYs
#                             (xdotool names). From the bottom: "Quit tocka", "Settings…",
#                             "More Tools" (Up Up Up; the disabled "Check for Updates…" is
#                             passed over); from the top: "tocka is on", "Sound", "Haptics"
#                             (Down Down Down). Inside "More Tools" a test walks to an item
#                             by name: more_tools_downs.
#   more_tools_downs NAME     prints the Down presses from the first item of "More Tools" to its
#                             item NAME, by its place in e2e_more_tools below (the tools' order);
#                             with E2E_BATTERY=1 the battery's item ("Battery") counts
#   prefs_field NAME          prints a member of the stored preferences as compact JSON
#   prefs_field_is NAME JSON  whether it is JSON; prefs_number_is NAME N: a number equal to N
#   clipboard_types           the clipboard's targets, without the selection protocol's own
#   clipboard_is_png_only     whether it offers image/png alone
#   png_size FILE             "WxH" of an image; pixel_hex FILE X Y: "rrggbb" of one pixel
# The items of "More Tools", top to bottom, as the tools list them. "Battery" stands for the
# battery's item, shown only with a battery; a teleprompter shown reads "Hide Teleprompter";
# "Keep Awake" stands for the submenu "Keep Awake: …"; "Focus" and "Focus 2" for the focus
# timer's two items ("Start Focus (25 min)" and the other length, or its live item and "Reset
# Focus Timer").
e2e_more_tools=("Keyboard Sounds" "Text Expander" "Clipboard History…" "Show Teleprompter" "Cursor Spotlight"
  "Capture Area" "Capture Window" "Capture Full Screen" "System Health…" "Storage Cleanup…" "Battery" "Snap Window" "Keep Awake" "Mode" "Focus" "Focus 2" "Notes & Tasks…"
  "Copy Weekly Card" "Pick Colour" "Uninstall an App…" "Agent Alerts" "MCP Server")
more_tools_downs() {
  local item downs=""
  for item in "${e2e_more_tools[@]}"; do
    [ "$item" = "$1" ] && { echo $downs; return 0; }
    [ "$item" = Battery ] && [ "${E2E_BATTERY:-0}" != 1 ] && continue
    downs="$downs Down"
  done
  fail "more_tools_downs: \"$1\" is not an item of More Tools"
}
tray_menu_keys() {
  local icon ix iy
  icon=$(tray_icon_window) || fail "no tray icon"
  read -r ix iy < <(window_center "$icon")
  wait_for 5 tray_menu_closed || fail "a menu of tocka is still open"
  click_at "$ix" "$iy"
  wait_for 5 tray_menu >/dev/null || fail "clicking the tray icon opened no menu"
  press_keys "$@"
}

prefs_field() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get(sys.argv[1]), sort_keys=True))' "$1"
}
prefs_field_is() { [ "$(prefs_field "$1")" = "$2" ]; }
prefs_number_is() {
  defaults_get prefs.v1 2>/dev/null | "$E2E_PYTHON" -c 'import json, sys; v = json.load(sys.stdin).get(sys.argv[1]); sys.exit(0 if isinstance(v, (int, float)) and not isinstance(v, bool) and abs(v - float(sys.argv[2])) < 1e-9 else 1)' "$1" "$2"
}

clipboard_types() {
  xclip -selection clipboard -t TARGETS -o 2>/dev/null |
    grep -vx -e TARGETS -e MULTIPLE -e TIMESTAMP -e SAVE_TARGETS -e DELETE -e INCR | sort
}
clipboard_is_png_only() { [ "$(clipboard_types)" = image/png ]; }
png_size() { identify -format '%wx%h' "$1" 2>/dev/null; }
pixel_hex() { convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6; }

# scroll_into_view NAME [SELECT]: wheel-scrolls the settings pane (the pointer over its right
# half) until NAME shows in view; fails when it does not within 40 notches.
scroll_into_view() {
  local i win x y
  win=$(settings_window) || fail "scroll_into_view without a settings window"
  read -r x y < <(window_center "$win")
  for i in $(seq 40); do
    ui_find "$@" --in-view --timeout 1 >/dev/null 2>&1 && return 0
    pointer_to $((x + 150)) "$y"
    xdotool click 5
  done
  fail "could not scroll $1 into view"
}

# GTK dialogs of another program (zenity):
#   start_zenity TITLE ARGS...      opens `zenity --title TITLE ARGS...`, waits until it is
#                                   mapped and active; see below for what it sets
#   zenity_field_focused ROLE       waits until its "text" or "password text" field has the focus
#   zenity_entry_text               prints the text of its entry (zenity_entry_text_is TEXT: is it)
# A zenity dialog titled TITLE (its other arguments after it), active, its window in
# $ZENITY_WIN, its process in $ZENITY_PID, what it prints in $E2E_ROOT/TITLE.out.
ZENITY_PID="" ZENITY_WIN=""
_zenity_title=""
_zenity_found() {
  ZENITY_WIN=$(xdotool search --onlyvisible --name "^$_zenity_title\$" 2>/dev/null | head -n 1)
  [ -n "$ZENITY_WIN" ]
}
_zenity_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$ZENITY_WIN" ]; }
start_zenity() {
  _zenity_title=$1; shift
  zenity --title "$_zenity_title" "$@" >"$E2E_ROOT/$_zenity_title.out" 2>>"$E2E_LOG_DIR/zenity.log" &
  ZENITY_PID=$!
  _e2e_started_pids+=("$ZENITY_PID")
  wait_for 20 _zenity_found || fail "the zenity dialog \"$_zenity_title\" did not show up"
  xdotool windowactivate --sync "$ZENITY_WIN" >/dev/null 2>&1
  wait_for 10 _zenity_active || fail "the zenity dialog \"$_zenity_title\" did not become the active window"
}
# The dialog's text field (ROLE: "password text" or "text") has the keyboard focus, as the
# dialog tells the accessibility bus.
zenity_field_focused() {
  ui_wait "" --role "$1" --state focused --app zenity --within "$_zenity_title" --timeout 20 >/dev/null ||
    fail "the $1 field of \"$_zenity_title\" did not take the focus over AT-SPI"
}
# The text of the zenity dialog's entry, as it tells the accessibility bus.
zenity_entry_text() { ui_text "" --role text --app zenity --within "$_zenity_title" --timeout 2; }
zenity_entry_text_is() { [ "$(zenity_entry_text 2>/dev/null)" = "$1" ]; }

# Another program owning the clipboard with several types at once (tests/helpers/clip_owner.cpp):
#   clip_owner_start LOG TYPE=DATA...   takes the clipboard, offering DATA under each MIME TYPE,
#                                       and waits until it owns it; $CLIP_OWNER_PID is the program
# LOG gets "targets" for every request of the offered types and "data TYPE" for every fetch of
# TYPE's data, from the moment the clipboard is owned. The program ends when another takes the
# clipboard.
CLIP_OWNER_PID=""
_clip_owner_out=""
_clip_owner_owns() { grep -qx owned "$_clip_owner_out"; }
clip_owner_start() {
  local log=$1; shift
  _clip_owner_out="$E2E_ROOT/clip-owner-$RANDOM.out"
  : >"$log"
  QT_QPA_PLATFORM=xcb "${TOCKA_BUILD_DIR:?}/bin/tocka_test_clip_owner" --log "$log" "$@" \
    >"$_clip_owner_out" 2>>"$E2E_LOG_DIR/clip-owner.log" &
  CLIP_OWNER_PID=$!
  _e2e_started_pids+=("$CLIP_OWNER_PID")
  wait_for 20 _clip_owner_owns || fail "tocka_test_clip_owner did not take the clipboard"
}

# ---------------------------------------------------------------- desktop stand-ins
_e2e_fm_calls=""
_e2e_fm_owned() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.FileManager1 2>/dev/null | grep -F true >/dev/null
}
file_manager_start() {
  _e2e_fm_calls="$E2E_ROOT/file-manager.calls"
  : >"$_e2e_fm_calls"
  "$E2E_PYTHON" "$E2E_TOOLS/file_manager.py" "$_e2e_fm_calls" >>"$E2E_LOG_DIR/file-manager.log" 2>&1 &
  _e2e_started_pids+=($!)
  wait_for 20 _e2e_fm_owned || fail "the stand-in file manager did not take its bus name"
}
file_manager_calls() { cat "$_e2e_fm_calls" 2>/dev/null; }

_e2e_bus_owned() {
  dbus-send "--$1" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -F true >/dev/null
}
dbusmock_start() {
  local bus=$1 name=$2 template=$3 params=${4:-'{}'}
  case "$bus" in system | session) ;; *) fail "dbusmock_start: bus is system or session, not $bus" ;; esac
  : >"$E2E_ROOT/dbusmock-$template.calls"
  "$E2E_PYTHON" -m dbusmock "--$bus" -t "$template" -p "$params" -l "$E2E_ROOT/dbusmock-$template.calls" \
    >>"$E2E_LOG_DIR/dbusmock-$template.log" 2>&1 &
  DBUSMOCK_PID=$!
  _e2e_started_pids+=($!)
  wait_for 30 _e2e_bus_owned "$bus" "$name" || fail "dbusmock ($template) did not take $name on the $bus bus"
}
dbusmock_object() {
  local bus=$1 name=$2 path=$3 interface=$4 log=$5
  : >"$E2E_ROOT/dbusmock-$log.calls"
  "$E2E_PYTHON" -m dbusmock "--$bus" -l "$E2E_ROOT/dbusmock-$log.calls" "$name" "$path" "$interface" \
    >>"$E2E_LOG_DIR/dbusmock-$log.log" 2>&1 &
  DBUSMOCK_PID=$!
  _e2e_started_pids+=($!)
  wait_for 30 _e2e_bus_owned "$bus" "$name" || fail "dbusmock did not take $name on the $bus bus"
}
dbusmock_calls() { cat "$E2E_ROOT/dbusmock-$1.calls" 2>/dev/null; }
dbusmock_call() {
  local bus=$1 name=$2 path=$3 method=$4; shift 4
  gdbus call "--$bus" --dest "$name" --object-path "$path" --method "$method" "$@"
}

default_player_install() {
  local apps="$XDG_DATA_HOME/applications" player="$E2E_ROOT/player.sh" mime
  mkdir -p "$apps"
  : >"$E2E_ROOT/player.opened"
  printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a" >>"%s"; done\n' "$E2E_ROOT/player.opened" >"$player"
  chmod +x "$player"
  printf '[Desktop Entry]\nType=Application\nName=Stand-in Player\nExec=%s %%f\nMimeType=%s;\nNoDisplay=true\n' \
    "$player" "$(IFS=';'; echo "$*")" >"$apps/tocka-e2e-player.desktop"
  for mime in "$@"; do
    xdg-mime default tocka-e2e-player.desktop "$mime" || fail "xdg-mime could not make the stand-in player the default for $mime"
  done
}
player_opened() { cat "$E2E_ROOT/player.opened" 2>/dev/null; }

# ---------------------------------------------------------------- the screen recorder
recorder_folder="$HOME/recordings"
_e2e_rec_known=""
recorder_movies() { find "$1" -maxdepth 1 -name 'tocka *.mov' 2>/dev/null | sort; }
recorder_log_of() { echo "$(dirname "$1")/.$(basename "$1" .mov).clicks.json"; }
recorder_new_movie() { recorder_movies "$recorder_folder" | grep -vxF -e "$_e2e_rec_known" -e '' | head -n 1; }
# shellcheck disable=SC2317 # called through wait_for
_e2e_rec_begun() { [ -n "$(recorder_new_movie)" ]; }
recorder_panel() { xdotool search --onlyvisible --name '^Record Screen$' 2>/dev/null | head -n 1; }
# shellcheck disable=SC2317 # called through wait_for
_e2e_rec_saved() { local m; m=$(recorder_new_movie) && [ -n "$m" ] && [ -s "$(recorder_log_of "$m")" ]; }

recorder_mark() { _e2e_rec_known=$(recorder_movies "$recorder_folder"); }
recorder_wait_begun() { wait_for 20 _e2e_rec_begun || fail "no movie was begun in $recorder_folder (log: $TOCKA_LOG)"; }
recorder_wait_saved() {
  wait_for 60 _e2e_rec_saved || fail "no movie with its click log was saved in $recorder_folder (log: $TOCKA_LOG)"
  recorder_new_movie
}

recorder_start_full() {
  recorder_mark
  tray_menu_keys Down Down Down Down Down Return
  wait_for 15 recorder_panel >/dev/null || fail "\"Record Screen…\" opened no panel"
  ui_click "Record Full Screen" --role "push button" --within "Record Screen" ||
    fail "no \"Record Full Screen\" button on the panel"
  recorder_wait_begun
}

recorder_stop() {
  local movie
  tray_menu_keys Down Down Down Down Down Return
  movie=$(recorder_wait_saved) || exit 1
  [ -n "${E2E_KEEP_PREVIEW:-}" ] || recorder_close_preview "$movie" || true
  printf '%s\n' "$movie"
}

# The visible preview window of MOVIE (its title is the movie's name), if any.
recorder_preview_of() {
  local title
  title=$(basename "$1" .mov | sed 's/[][\\.*^$?+(){}|]/\\&/g')
  xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1
}

recorder_close_preview() {
  local win
  _e2e_preview_shown() { [ -n "$(recorder_preview_of "$1")" ]; }
  _e2e_preview_gone() { [ -z "$(recorder_preview_of "$1")" ]; }
  wait_for 20 _e2e_preview_shown "$1" || return 1
  win=$(recorder_preview_of "$1")
  xdotool windowactivate --sync "$win" key --clearmodifiers Escape >/dev/null 2>&1
  wait_for 10 _e2e_preview_gone "$1"
}
