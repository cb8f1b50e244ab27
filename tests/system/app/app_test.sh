#!/usr/bin/env bash
# One case of the events and commands tests against the real program, engine
# and X server. Stage 1 enters private network and mount namespaces, stage 2
# starts Xvfb, stage 3 runs the case. The remote page sends the window to a
# local test page; pages report to the HTTPS server, which logs each request.
# Needs NUVREL_APP, NUVREL_SERVER, NUVREL_XHELPER, NUVREL_DRAG_SOURCE,
# NUVREL_CERT, NUVREL_KEY and NUVREL_REMOTE_PAGES (set by CTest).
set -euo pipefail
[[ -z ${NUVREL_TRACE:-} ]] || set -x
case_name=$1
readonly TITLE=Nuvrel
readonly PORT=8443
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z ${NUVREL_STAGE:-} ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: private namespaces need root" >&2
    exit 77
  fi
  for tool in xvfb-run openbox xdotool unshare; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool missing" >&2
      exit 77
    fi
  done
  NUVREL_STAGE=xvfb exec unshare -n -m "$0" "$@"
fi

if [[ $NUVREL_STAGE == xvfb ]]; then
  ip link set lo up
  NUVREL_STAGE=case exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$0" "$@"
fi

work=$(mktemp -d /tmp/nuvrel-app-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The engine's helper processes may still be writing their caches.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 0.2; done
  return 0
}
trap cleanup EXIT

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS
log=$work/requests.log
touch "$log"

fail() {
  echo "FAIL: $case_name: $*" >&2
  if [[ -n ${app:-} ]]; then
    kill -0 "$app" 2>/dev/null && echo "(the program is still running)" >&2 || echo "(the program has ended)" >&2
  fi
  echo "--- program stderr" >&2
  tail -20 "$work/app.err" >&2 2>/dev/null || true
  echo "--- reports" >&2
  grep -o '/report?[^ ]*' "$log" | while read -r line; do url_decode "$line"; echo; done >&2
  exit 1
}

url_decode() { local s=${1//+/ }; printf '%b' "${s//%/\\x}"; }

# Polls a condition; the limit only guards against hanging forever.
wait_for() {
  local limit=$1
  shift
  local i
  for ((i = 0; i < limit * 10; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

# The remote application: a page that sends the window to a local page, or
# a page of remote/ as the site's index.
start_server() {
  mkdir -p "$work/site"
  cp "$here/frontend/lib.js" "$work/site/lib.js"
  if [[ $1 == remote:* ]]; then
    cp "$NUVREL_REMOTE_PAGES/${1#remote:}.html" "$work/site/index.html"
  else
    printf '<!doctype html><script>location.href = "http://tolvane.localhost/%s.html"</script>\n' \
      "$1" >"$work/site/index.html"
  fi
  "$NUVREL_SERVER" --port "$PORT" --cert "$NUVREL_CERT" --key "$NUVREL_KEY" \
    --root "$work/site" --log "$log" 2>"$work/server.err" &
  pids+=($!)
  wait_for 30 port_open || fail "the test server did not start"
}

start_app() {
  "$NUVREL_APP" >"$work/app.out" 2>"$work/app.err" &
  app=$!
  pids+=("$app")
}

start_openbox() {
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for 30 wm_ready || fail "openbox did not start"
}

window_shown() { "$NUVREL_XHELPER" wait "$TITLE" 1 2>/dev/null; }
wait_window() { wait_for 60 window_shown || fail "no window titled $TITLE"; }
reported() { grep -q -- "GET /report?$1" "$log"; }
wait_step() { wait_for 90 reported "step=$1&" || fail "the page never reported $1"; }
# The decoded value of the last report of a step.
step_value() {
  local line
  line=$(grep -o "GET /report?step=$1&value=[^ ]*" "$log" | tail -1) || return 1
  url_decode "${line#*&value=}"
}
# A page's final report: every check passed.
expect_page() {
  wait_for ${NUVREL_PAGE_LIMIT:-120} reported "done=$1&" || fail "page $1 never finished"
  local line
  line=$(grep -o "GET /report?done=$1&[^ ]*" "$log" | tail -1)
  [[ $line == *"&failures=%5B%5D" ]] || fail "page $1: $(url_decode "${line#*&failures=}")"
  echo "page $1: ${line#*&passed=}" | sed 's/&failures=.*/ checks passed/'
}
expect_eq() { [[ "$1" == "$2" ]] || fail "$3: expected '$2', got '$1'"; }

# "inner W H at X Y frame L R T B"
read_geometry() {
  read -r _ W H _ X Y _ _ _ _ _ < <("$NUVREL_XHELPER" geometry "$TITLE") || fail "no geometry"
}

# Sets rc to the program's exit code; a program that does not end is a
# failure, with its threads' stacks.
wait_exit() {
  ended() { [[ $(ps -o stat= -p "$app" 2>/dev/null) != [^Z]* ]]; }
  if ! wait_for 30 ended; then
    gdb -p "$app" -batch -ex "thread apply all bt 15" >"$work/stacks.txt" 2>&1 || true
    sed -n '/^Thread 1 /,/^Thread /p' "$work/stacks.txt" | grep -E '^#' >&2 || true
    window_shown && echo "(the window is still shown)" >&2
    fail "the program did not end after the window was closed"
  fi
  rc=0
  wait "$app" || rc=$?
}

close_window() { "$NUVREL_XHELPER" close "$TITLE" || fail "could not ask the window to close"; }

case $case_name in
  events_resize)
    start_openbox
    start_server events
    start_app
    wait_window
    wait_step resize-ready
    xdotool windowsize "$("$NUVREL_XHELPER" id "$TITLE")" 1000 700
    expect_page events
    ;;

  navigation)
    start_server nav1
    start_app
    expect_page nav1
    expect_page nav2
    ;;

  close_held)
    start_openbox
    start_server close
    start_app
    wait_window
    wait_step close-ready
    # A close request sent in the first seconds after the page is ready is
    # at times dropped before the program sees it (under load); the request
    # is repeated until the page hears one. Each one that is heard must be
    # held, else the window goes and the checks below fail.
    close_heard() { reported "done=close&"; }
    for ((attempt = 0; attempt < 20; attempt++)); do
      close_window
      if wait_for 3 close_heard; then break; fi
    done
    expect_page close
    kill -0 "$app" 2>/dev/null || fail "the program ended although a page held the close"
    window_shown || fail "the window went away although a page held the close"
    wait_step released
    # Listeners of kind Any and AnyLabel remain; they do not hold a close.
    program_gone() { [[ $(ps -o stat= -p "$app" 2>/dev/null) != [^Z]* ]]; }
    for ((attempt = 0; attempt < 20; attempt++)); do
      "$NUVREL_XHELPER" close "$TITLE" 2>/dev/null || break
      if wait_for 3 program_gone; then break; fi
    done
    wait_exit
    expect_eq "$rc" 0 "exit code after an unheld close"
    ;;

  drag)
    # No window manager: the window sits centred at 370,140 and the drag
    # source at the top-left corner.
    dropped="$work/files/dropped file.txt"
    mkdir -p "$work/files"
    echo data >"$dropped"
    start_server drag
    start_app
    wait_window
    wait_step drag-ready
    "$NUVREL_DRAG_SOURCE" "$dropped" 0 0 >"$work/source.out" 2>"$work/source.err" &
    pids+=($!)
    wait_for 30 grep -q ready "$work/source.out" || fail "the drag source did not start"
    read_geometry
    expect_eq "$X,$Y" "370,140" "window position without a window manager"
    xdotool mousemove 100 75 mousedown 1
    # The pointer moves in steps, as a hand would; XDND needs the motions.
    for ((i = 1; i <= 20; i++)); do
      xdotool mousemove $((100 + i * 43)) $((75 + i * 23))
      sleep 0.05
    done
    for ((i = 0; i < 5; i++)); do
      xdotool mousemove $((960 - i)) 540
      sleep 0.1
    done
    xdotool mousemove 960 540 mouseup 1
    expect_page drag
    expect_eq "$(step_value drop-paths)" "[\"$dropped\"]" "dropped paths"
    expect_eq "$(step_value drop-position)" "$((960 - X)),$((540 - Y))" "drop position in the view"
    ;;

  remote_refused)
    start_server remote:refused
    start_app
    expect_page remote
    expect_page after-remote
    ;;

  commands)
    start_server commands
    start_app
    expect_page commands
    ;;

  menu)
    start_server menu
    start_app
    wait_window
    wait_step menubar
    bar=$(step_value menubar)
    ((bar > 10)) || fail "menu bar height $bar"
    read_geometry
    # Open the menu of the bar's first entry, then click its first item.
    xdotool mousemove $((X + 20)) $((Y + bar / 2)) click 1
    sleep 0.5
    xdotool mousemove $((X + 30)) $((Y + bar + 14)) click 1
    expect_page menu
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
