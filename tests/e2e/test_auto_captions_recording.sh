#!/usr/bin/env bash
# Captions of a real recording: with captions on, a recording made while flite (voice slt) speaks
# into the microphone gets its .srt beside the movie; the preview's strip shows the job and then
# "Captions saved (.srt)"; the file is valid SubRip whose words are as close to the text as
# Debian's pocketsphinx_continuous gets on ffmpeg's extraction of the same track (within 0.05 of
# its word error); "Show" hands the .srt to the file manager.
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

command -v flite >/dev/null && command -v pocketsphinx_continuous >/dev/null ||
  fail "flite and pocketsphinx_continuous are needed (scripts/setup-deps)"

text="the weather today is cold and windy. we will meet at the station at nine in the morning. please bring the map and a warm coat."
flite -voice slt -t "$text" -o "$E2E_ROOT/speech.wav" || fail "flite could not speak"

mkdir -p "$recorder_folder"
prefs_set "{\"enabled\": true, \"countdown\": false, \"recordSystemAudio\": false, \"recordMicrophone\": true, \"cameraBubble\": false, \"recordingFPS\": 30, \"recordingFolder\": \"$recorder_folder\"}"
defaults_set tool.auto-captions '{"json":{"enabled":true,"burnIn":false,"style":"classic","localeID":null}}'
file_manager_start
mic_tone_start
a11y_enable
start_tocka
recorder_start_full
mic_wav_play "$E2E_ROOT/speech.wav"
wait_for 60 mic_wav_done || fail "the speech did not play"
E2E_KEEP_PREVIEW=1 # the strip in the preview is under test
movie=$(recorder_stop) || exit 1
mic_tone_stop
srt="${movie%.*}.srt"

# The strip of the preview that opened: the job, then the saved file.
job_shown() {
  ui_find "Captions queued…" --timeout 1 >/dev/null 2>&1 || ui_find "Transcribing on this computer…" --timeout 1 >/dev/null 2>&1 ||
    ui_find "Captions saved (.srt)" --timeout 1 >/dev/null 2>&1
}
wait_for 60 job_shown || fail "the preview shows no captions job (log: $TOCKA_LOG)"
ui_wait "Captions saved (.srt)" --timeout 180 || fail "the preview never says \"Captions saved (.srt)\" (log: $TOCKA_LOG)"
[ -f "$srt" ] || fail "no $srt beside the movie"
pass "a recording with speech gets its .srt, and the strip says so"

# Valid SubRip: numbered blocks, ordered times, text; its words against the text and the peer's.
audio_track() { ffmpeg -nostdin -v error -y -i "$1" -map "0:a:$2" -ac 1 -ar 16000 -c:a pcm_s16le -fflags +bitexact -flags:a +bitexact "$3"; }
audio_track "$movie" 1 "$E2E_ROOT/mic16.wav" || fail "could not extract the microphone track"
pocketsphinx_continuous -infile "$E2E_ROOT/mic16.wav" -logfn /dev/null >"$E2E_ROOT/peer.txt" 2>/dev/null ||
  fail "pocketsphinx_continuous failed on the microphone track"
verdict=$("$E2E_PYTHON" - "$srt" "$E2E_ROOT/peer.txt" "$text" <<'PY'
import re, sys
srt, peer, truth = open(sys.argv[1], encoding="utf-8").read(), open(sys.argv[2]).read(), sys.argv[3]
blocks = srt.rstrip("\n").split("\n\n")
words, last = [], -1.0
def secs(t):
    h, m, rest = t.split(":"); s, ms = rest.split(",")
    return int(h) * 3600 + int(m) * 60 + int(s) + int(ms) / 1000
for i, block in enumerate(blocks, 1):
    lines = block.split("\n")
    m = re.fullmatch(r"(\d\d+:\d\d:\d\d,\d\d\d) --> (\d\d+:\d\d:\d\d,\d\d\d)", lines[1]) if len(lines) >= 3 else None
    if lines[0] != str(i) or not m: print("BAD block", i, repr(block)); sys.exit()
    a, b = secs(m.group(1)), secs(m.group(2))
    if not (last <= a <= b): print("BAD times", i); sys.exit()
    last = a
    words += " ".join(lines[2:]).split()
def norm(t): return re.sub(r"[^a-z' ]", " ", t.lower()).split()
def wer(ref, hyp):
    d = list(range(len(hyp) + 1))
    for i, r in enumerate(ref, 1):
        prev, d[0] = d[0], i
        for j, h in enumerate(hyp, 1):
            prev, d[j] = d[j], min(d[j] + 1, d[j - 1] + 1, prev + (r != h))
    return d[len(hyp)] / len(ref)
ours, theirs = wer(norm(truth), words), wer(norm(truth), norm(peer))
print("OK" if ours <= theirs + 0.05 else "WORSE", "%.2f %.2f" % (ours, theirs))
PY
)
case "$verdict" in
  OK*) pass "the .srt is valid SubRip; word error $(cut -d' ' -f2 <<<"$verdict") against pocketsphinx_continuous's $(cut -d' ' -f3 <<<"$verdict")" ;;
  *) fail "the .srt: $verdict ($(head -c 400 "$srt"))" ;;
esac

ui_click "Show" --role "push button" || fail "no \"Show\" button in the strip"
srt_shown() { file_manager_calls | grep -F "ShowItems" | grep -qF "$(basename "$srt" | sed 's/ /%20/g')"; }
wait_for 15 srt_shown || fail "\"Show\" did not reach the file manager: $(file_manager_calls)"
pass "\"Show\" hands the .srt to the file manager"
stop_tocka
