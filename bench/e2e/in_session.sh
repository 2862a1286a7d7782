# shellcheck shell=bash
# Sourced first by the whole-process benchmarks:
#   source "$(dirname "$0")/in_session.sh" TIMEOUT_SECONDS "$@"
# Outside a private X session it runs the calling script again inside one (tests/e2e/session,
# given TIMEOUT_SECONDS unless E2E_TIMEOUT says otherwise) for the build folder named by the
# script's first argument (default: build). Inside, it loads the end-to-end helpers and sets
# `here` (this folder) and `repo`.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
_bench_timeout=$1
shift
if [ -z "${E2E_LOG_DIR:-}" ]; then
  build=$(cd "${1:-$repo/build}" && pwd) || exit 2
  export TOCKA_BIN="$build/bin/tocka" TOCKA_SHARE_DIR="$build/share/tocka" TOCKA_BUILD_DIR="$build"
  [ -x "$TOCKA_BIN" ] || { echo "$(basename "$0" .sh): no tocka at $TOCKA_BIN" >&2; exit 2; }
  E2E_TIMEOUT=${E2E_TIMEOUT:-$_bench_timeout} exec "$repo/tests/e2e/session" "$0" "$@"
fi
# shellcheck source=tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
