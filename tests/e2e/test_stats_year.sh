#!/usr/bin/env bash
# A year of prepared statistics in "stats.json" (this year and the end of the last one, eight
# apps, scroll ticks, recordings): the Stats pane opened from the tray shows This year, Best
# day with its day, Scroll ticks, Recordings, Recorded and the five most-clicked apps in the
# order the test works out from the same data (equal counts by bundle identifier).
# shellcheck source=tests/e2e/lib.sh disable=SC2119 # the helpers take optional arguments
source "$(dirname "$0")/lib.sh"

win="tocka Settings"
expected="$E2E_ROOT/expected.txt"
mkdir -p "$(dirname "$(stats_file)")"

# Writes the file and prints what the pane must show, one "NAME<TAB>VALUE" a line.
"$E2E_PYTHON" - "$(stats_file)" >"$expected" <<'PY' || fail "could not prepare stats.json"
import datetime, json, math, random, sys

rng = random.Random(20261)
today = datetime.date.today()
apps = {
    "com.example.editor": "Code Editor", "org.example.browser": "Web Browser",
    "net.example.mail": "Mail", "io.example.chat": "Chat",
    # These two end equal: bundle order puts "Zed Notes" first.
    "com.beta.tool": "Zed Notes", "org.zeta.app": "Alpha Paint",
    "dev.example.shell": "Shell", "app.example.music": "Music",
}
weights = {"com.example.editor": 9, "org.example.browser": 7, "net.example.mail": 5, "io.example.chat": 4,
           "com.beta.tool": 2, "org.zeta.app": 2, "dev.example.shell": 1, "app.example.music": 1}
days = {}
# 400 days before today (none today: the test's own click lands there).
for back in range(1, 401):
    day = today - datetime.timedelta(days=back)
    if rng.random() < 0.15:
        continue  # a day off
    per_app = {bid: rng.randint(0, 3 * w) for bid, w in weights.items()}
    per_app = {k: v for k, v in per_app.items() if v}
    days[day.isoformat()] = {"left": sum(per_app.values()) + rng.randint(0, 9), "right": rng.randint(0, 6),
                             "other": rng.randint(0, 2), "scrollTicks": rng.randint(0, 9000), "apps": per_app}

def app_totals():
    totals = {}
    for d in days.values():
        for k, v in d["apps"].items():
            totals[k] = totals.get(k, 0) + v
    return totals

# One standout day last year, the best; an equal one later must not take its place. They
# replace whatever those days held, so they come before the tie below is worked out.
best_key = (today.replace(month=1, day=1) - datetime.timedelta(days=20)).isoformat()
later_key = (today.replace(month=1, day=1) - datetime.timedelta(days=10)).isoformat()
for key in (best_key, later_key):
    days[key] = {"left": 9830, "right": 12, "other": 3, "scrollTicks": 77, "apps": {}}

# Ties the two apps, ahead of the chat app, which drops to sixth.
t = app_totals()
keys = sorted(days)
top = t["io.example.chat"] + 300
for bid in ("com.beta.tool", "org.zeta.app"):
    extra = top - t[bid]
    d = days[keys[-3]]
    d["apps"][bid] = d["apps"].get(bid, 0) + extra
    d["left"] += extra
    t = app_totals()
seconds = 5430.0  # 90.5 min: rounds away from zero to 91
stats = {"days": days, "appNames": apps, "recordingSeconds": seconds, "recordingsCount": 7}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(stats, f)

def compact(n):
    if n <= 999: return str(n)
    def one(v, s):
        text = "%.1f" % v
        return (text[:-2] if text.endswith(".0") else text) + s
    if n <= 9999: return one(n / 1000.0, "k")
    if n <= 999999: return "%dk" % (n // 1000)
    return one(n / 1000000.0, "M")

total = lambda d: d["left"] + d["right"] + d["other"]
# The click that opens the tray menu counts today, in this year.
this_year = sum(total(d) for k, d in days.items() if k.startswith("%04d-" % today.year)) + 1
best = max(total(d) for d in days.values())
best_day = min(k for k, d in days.items() if total(d) == best)
assert best_day == best_key
t = app_totals()
top = sorted(t.items(), key=lambda kv: (-kv[1], kv[0]))[:5]
assert [b for b, _ in top][3:5] == ["com.beta.tool", "org.zeta.app"], top
print("This year\t" + compact(this_year))
print("Best day\t" + compact(best))
print("Best day key\t" + best_day)
print("Scroll ticks\t" + compact(sum(d["scrollTicks"] for d in days.values())))
print("Recordings\t7")
print("Recorded\t%d min" % math.floor(seconds / 60 + 0.5))
for i, (bid, n) in enumerate(top):
    print("app %d\t%s\t%s" % (i + 1, apps[bid], compact(n)))
PY
want() { awk -F'\t' -v k="$1" '$1 == k { print $2 }' "$expected"; }

# The value line (second child) and the detail line (third) of the stat tile TITLE.
tile_line() { ui_children "$1" --within "$win" --timeout 5 | sed -n "${2}p"; }
tile_is() { [ "$(tile_line "$1" 2)" = "$2" ]; }

a11y_enable
start_tocka
# "Stats" is the fifth item from the bottom.
tray_menu_keys Up Up Up Up Up Return
wait_for 15 settings_window || fail "the tray's \"Stats\" opened no settings window"
ui_wait "Today" --within "$win" >/dev/null || fail "the Stats pane shows no \"Today\" tile"

for title in "This year" "Best day" "Scroll ticks" "Recordings" "Recorded"; do
  wait_for 5 tile_is "$title" "$(want "$title")" ||
    fail "\"$title\" reads \"$(tile_line "$title" 2)\", not \"$(want "$title")\""
done
[ "$(tile_line "Best day" 3)" = "$(want "Best day key")" ] ||
  fail "Best day's key reads \"$(tile_line "Best day" 3)\", not the earlier of two equal days, $(want "Best day key")"
pass "This year $(want "This year"), Best day $(want "Best day") on $(want "Best day key"), Scroll ticks $(want "Scroll ticks"), Recordings 7, Recorded $(want Recorded) match the prepared year"

mapfile -t rows < <(ui_children "Most-clicked apps" --role filler --within "$win" --timeout 5)
mapfile -t names < <(awk -F'\t' '$1 ~ /^app / { print $2 }' "$expected")
[ "${rows[*]}" = "${names[*]}" ] || fail "\"Most-clicked apps\" lists \"${rows[*]}\", not \"${names[*]}\""
for i in 0 1 2 3 4; do
  shown=$(ui_children "${names[i]}" --within "Most-clicked apps" --timeout 5 | sed -n 2p)
  count=$(awk -F'\t' -v k="app $((i + 1))" '$1 == k { print $3 }' "$expected")
  [ "$shown" = "$count" ] || fail "\"${names[i]}\" shows \"$shown\" clicks, not \"$count\""
done
pass "the five most-clicked apps show in the expected order with their counts: ${names[*]}"

screenshot "$E2E_ROOT/stats-year.png"
stop_tocka
[ "$TOCKA_EXIT" = 0 ] || fail "tocka exited with $TOCKA_EXIT"
