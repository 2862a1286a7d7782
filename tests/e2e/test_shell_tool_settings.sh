#!/usr/bin/env bash
# Tools' settings records ("tool.<id>" in the defaults file) at start-up:
#   - a record with a member the tool does not know and a cleared (null) optional member, and a
#     value of the wrong type (a string, not data), start fine and stay byte for byte as they
#     were across two runs: loading writes nothing;
#   - a record that does not load (a JSON array, bytes that are not JSON) is kept under
#     "tool.<id>.unreadable" with one log line; the record itself stays until the next real
#     change, and nothing else in the file is lost (the preferences saved during the same start
#     included).
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

defaults="$XDG_CONFIG_HOME/tocka/defaults.json"
version=$("$TOCKA_BIN" --version | awk '{print $2}')
[ -n "$version" ] || fail "tocka --version printed no version"

# The tagged entry of KEY exactly as the file holds it (compact, sorted); 1 when absent.
entry() {
  "$E2E_PYTHON" - "$defaults" "$1" <<'PY'
import json, sys
stored = json.load(open(sys.argv[1], encoding="utf-8"))
if sys.argv[2] not in stored:
    sys.exit(1)
print(json.dumps(stored[sys.argv[2]], separators=(",", ":"), sort_keys=True))
PY
}
entry_is() { [ "$(entry "$1" 2>/dev/null)" = "$2" ]; }
prefs_member() {
  defaults_get prefs.v1 | "$E2E_PYTHON" -c 'import json, sys; print(json.dumps(json.load(sys.stdin).get(sys.argv[1])))' "$1"
}
last_seen_saved() { [ "$(prefs_member lastSeenVersion 2>/dev/null)" = "\"$version\"" ]; }
keys_ending() { "$E2E_PYTHON" -c 'import json, sys; print(" ".join(k for k in json.load(open(sys.argv[1])) if k.endswith(sys.argv[2])))' "$defaults" "$1"; }

# ---------------------------------------------------------------- records that load
notes='{"json":{"hotKey":null,"pinned":["a","b"],"zzUnknown":{"nested":true}}}'
timer='{"string":"{\"minutes\":25}"}'
defaults_set tool.notes "$notes"
defaults_set tool.focus-timer "$timer"

for run in 1 2; do
  start_tocka
  # The first run saves the preferences (the version); wait for that write, then for the end.
  wait_for 5 last_seen_saved || fail "run $run: lastSeenVersion $version was not saved"
  sleep 1
  stop_tocka
  [ "$TOCKA_EXIT" = 0 ] || fail "run $run: SIGTERM ended tocka with exit code $TOCKA_EXIT"
  entry_is tool.notes "$notes" || fail "run $run changed tool.notes to $(entry tool.notes)"
  entry_is tool.focus-timer "$timer" || fail "run $run changed tool.focus-timer to $(entry tool.focus-timer)"
  [ -z "$(keys_ending .unreadable)" ] || fail "run $run set records aside that load: $(keys_ending .unreadable)"
  tocka_log_has "did not load" && fail "run $run logged a record that loads as unreadable"
done
pass "a record with an unknown member and a null, and a string value, stay unchanged across two runs"

# ---------------------------------------------------------------- records that do not load
array='{"json":[1,2,3]}'
text_bytes='{"data":"bm90IEpTT04gYXQgYWxs"}' # "not JSON at all"
defaults_set tool.keep-awake "$array"
defaults_set tool.modes "$text_bytes"
# A preference of the user's own and no last seen version yet: this start saves the version,
# so the preferences are written during the same start as the records set aside.
prefs_set '{"pressVolume": 0.3}'
prefs_before=$(entry prefs.v1)

start_tocka
wait_for 5 tocka_log_has 'tool settings in "tool.keep-awake" did not load' ||
  fail "no log line for the unreadable tool.keep-awake"
wait_for 5 tocka_log_has 'tool settings in "tool.modes" did not load' ||
  fail "no log line for the unreadable tool.modes"
tocka_log_has 'kept them under "tool.keep-awake.unreadable"' || fail "the log line does not say where the record went"
# Both writes (the records set aside, and anything tocka saves during its start) are debounced.
sleep 2
tocka_running || fail "tocka ended after unreadable tool records"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "SIGTERM ended tocka with exit code $TOCKA_EXIT"

problems=()
entry_is tool.keep-awake.unreadable "$array" ||
  problems+=("tool.keep-awake.unreadable is $(entry tool.keep-awake.unreadable 2>/dev/null || echo absent)")
entry_is tool.modes.unreadable "$text_bytes" ||
  problems+=("tool.modes.unreadable is $(entry tool.modes.unreadable 2>/dev/null || echo absent)")
entry_is tool.keep-awake "$array" || problems+=("tool.keep-awake became $(entry tool.keep-awake 2>/dev/null || echo absent)")
entry_is tool.modes "$text_bytes" || problems+=("tool.modes became $(entry tool.modes 2>/dev/null || echo absent)")
entry_is tool.notes "$notes" || problems+=("tool.notes became $(entry tool.notes 2>/dev/null || echo absent)")
if entry prefs.v1 >/dev/null 2>&1; then
  [ "$(prefs_member pressVolume)" = 0.3 ] || problems+=("the stored pressVolume became $(prefs_member pressVolume)")
  [ "$(prefs_member lastSeenVersion)" = "\"$version\"" ] ||
    problems+=("the stored lastSeenVersion is $(prefs_member lastSeenVersion), not \"$version\"")
else
  problems+=("prefs.v1 is gone (it was $prefs_before)")
fi
[ ${#problems[@]} = 0 ] || fail "after a start with unreadable tool records: $(printf '%s; ' "${problems[@]}")"
pass "unreadable tool records are kept under .unreadable, the records stay, nothing else is lost"
