#!/usr/bin/env bash
# The private session's sound server, and the silent stream that keeps its null sink rendering
# in small blocks (without it the sink renders seconds ahead while idle, and a new recording of
# its monitor starts late). Run by the session at start, and by tests that stop the server and
# start it again; both run in the foreground: the caller puts them in the background.
#
#   pulse_server.sh server    PulseAudio with the session's pulse.pa
#   pulse_server.sh keeper    the silent stream
set -u
case "${1:-}" in
  server)
    exec pulseaudio --daemonize=no --exit-idle-time=-1 -n --system=false --realtime=no --high-priority=no \
      --use-pid-file=false --log-target=stderr -F "$E2E_ROOT/pulse.pa" ;;
  keeper)
    exec pacat --playback --raw --latency-msec=10 --format=s16le --rate=48000 --channels=2 \
      --client-name=tocka-e2e-keeper --stream-name=tocka-e2e-keeper </dev/zero ;;
  *)
    echo "usage: pulse_server.sh server|keeper" >&2
    exit 2 ;;
esac
