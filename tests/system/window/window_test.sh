#!/usr/bin/env bash
# One window test case against the real program, engine and X server.
# Stage 1 enters private network and mount namespaces, stage 2 starts Xvfb
# (without resetting when a client leaves, so X resources stay), stage 3 runs
# the case. Needs NUVREL_APP, NUVREL_SERVER, NUVREL_XHELPER,
# NUVREL_CERT, NUVREL_KEY and NUVREL_PAGES (set by CTest).
set -euo pipefail
[[ -z ${NUVREL_TRACE:-} ]] || set -x
case_name=$1
readonly TITLE=Nuvrel
readonly PORT=8443
readonly UA='Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36'

if [[ -z ${NUVREL_STAGE:-} ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: private namespaces need root" >&2
    exit 77
  fi
  NUVREL_STAGE=xvfb exec unshare -n -m "$0" "$@"
fi

if [[ $NUVREL_STAGE == xvfb ]]; then
  ip link set lo up
  screen=1920x1080
  case $case_name in
    size_144dpi) screen=2880x1620 ;;
    default_position_small_screen) screen=1366x768 ;;
  esac
  NUVREL_STAGE=case exec xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" "$0" "$@"
fi

work=$(mktemp -d /tmp/nuvrel-window-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No desktop settings leak in: GSettings reads only our key file, no bus.
export GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS
log=$work/requests.log
touch "$log"

fail() {
  echo "FAIL: $*" >&2
  echo "--- program stderr" >&2
  cat "$work/app.err" 2>/dev/null | tail -20 >&2 || true
  echo "--- requests" >&2
  cat "$log" >&2
  exit 1
}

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

start_server() {
  "$NUVREL_SERVER" --port "$PORT" --cert "$NUVREL_CERT" --key "$NUVREL_KEY" \
    --root "$NUVREL_PAGES/$1" --log "$log" "${@:2}" 2>"$work/server.err" &
  pids+=($!)
  wait_for 30 port_open || fail "the test server did not start"
}

start_app() {
  "$NUVREL_APP" >"$work/app.out" 2>"$work/app.err" &
  app=$!
  pids+=("$app")
}

window_shown() { "$NUVREL_XHELPER" wait "$TITLE" 1 2>/dev/null; }
wait_window() { wait_for 60 window_shown || fail "no window titled $TITLE"; }
reported() { grep -q -- "$1" "$log"; }
wait_report() { wait_for 60 reported "$1" || fail "the page never reported $1"; }

# "inner W H at X Y frame L R T B"
read_geometry() {
  read -r _ W H _ X Y _ L R T B < <("$NUVREL_XHELPER" geometry "$TITLE") || fail "no geometry"
}

# Sets rc to the program's exit code. The request is repeated while the
# program runs: a request sent soon after the page closed its own view was
# seen to go unanswered now and then.
close_app() { close_window "$TITLE"; }

close_window() {
  local tries
  for ((tries = 0; tries < 20; tries++)); do
    "$NUVREL_XHELPER" close "$1" 2>/dev/null || true
    wait_for 3 bash -c "! kill -0 $app 2>/dev/null" && break
  done
  rc=0
  wait "$app" || rc=$?
}

start_openbox() {
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for 30 wm_ready || fail "openbox did not start"
}

start_dock() {
  "$NUVREL_XHELPER" dock "$1" &
  pids+=($!)
  local expected=$2
  strut_applied() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q ", $expected"; }
  wait_for 30 strut_applied || fail "the dock's strut was not applied"
}

# Colour of one screen pixel as "r,g,b".
pixel() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -format "%[fx:round(255*p{$1,$2}.r)],%[fx:round(255*p{$1,$2}.g)],%[fx:round(255*p{$1,$2}.b)]" info:
}

expect_eq() { [[ "$1" == "$2" ]] || fail "$3: expected '$2', got '$1'"; }

case $case_name in
  title)
    start_server title
    start_app
    wait_window
    wait_report 'title=Titre%20chang'
    expect_eq "$("$NUVREL_XHELPER" prop "$TITLE" _NET_WM_NAME)" "$TITLE" "caption after the page changed its title"
    ;;

  size_96dpi)
    start_server plain
    start_app
    wait_window
    read_geometry
    expect_eq "$W x $H" "1180 x 800" "client size at 96 DPI"
    expect_eq "$X,$Y" "370,140" "centred on a bare 1920 x 1080 screen"
    ;;

  size_144dpi)
    echo 'Xft.dpi: 144' | xrdb -nocpp -merge
    start_server plain
    start_app
    wait_window
    read_geometry
    expect_eq "$W x $H" "1770 x 1200" "client size at 144 DPI"
    expect_eq "$X,$Y" "555,210" "centred on a 2880 x 1620 screen"
    ;;

  centred_openbox)
    start_openbox
    start_dock 40 1040
    start_server plain
    start_app
    wait_window
    wait_for 30 bash -c "'$NUVREL_XHELPER' geometry '$TITLE' | grep -qv 'frame 0 0 0 0'" ||
      fail "openbox never framed the window"
    read_geometry
    expect_eq "$W x $H" "1180 x 800" "client size under openbox"
    expect_eq "$((X - L)),$((Y - T))" "$(((1920 - (1180 + L + R)) / 2)),$(((1040 - (800 + T)) / 2))" \
      "frame position centred in the work area, caption above"
    ;;

  default_position_small_screen)
    start_openbox
    start_dock 40 728
    start_server plain
    start_app
    wait_window
    read_geometry
    # Openbox fits the height into the work area itself; the width is ours.
    expect_eq "$W" 1180 "client width on a small screen"
    # Centring would put the frame above the screen; the window manager's
    # own placement keeps it on the screen instead.
    ((Y - T >= 0)) || fail "frame top at $((Y - T)): the window was centred off the screen"
    ;;

  minimum_size)
    start_openbox
    start_server plain
    start_app
    wait_window
    id=$("$NUVREL_XHELPER" id "$TITLE")
    xdotool windowsize "$id" 100 100
    shrunk() { read_geometry; [[ "$W x $H" == "380 x 560" ]]; }
    wait_for 20 shrunk || fail "client size $W x $H after asking for 100 x 100"
    xdotool windowsize "$id" 1700 1000
    grown() { read_geometry; [[ "$W x $H" == "1700 x 1000" ]]; }
    wait_for 20 grown || fail "client size $W x $H after asking for 1700 x 1000 (no maximum)"
    ;;

  background_first_frame)
    # The page is held back for minutes: what shows is the window and the
    # engine's background.
    start_server plain --slow-prefix / --slow-ms 600000
    start_app
    wait_window
    wait_report 'GET / '
    for point in "960 540" "380 150" "1540 930"; do
      expect_eq "$(pixel $point)" "17,20,29" "colour at $point before the page paints"
    done
    ;;

  user_agent)
    start_server plain
    start_app
    wait_report 'loaded'
    expect_eq "$(grep -m1 '^GET / ' "$log" | sed 's/^GET \/ UA=//')" "$UA" "user agent of the first request"
    grep -q "GET /report?loaded UA=$UA" "$log" || fail "a fetch from the page carried another user agent"
    ;;

  persistence)
    start_server persist
    start_app
    wait_report 'storage=none&cookie=none'
    close_app
    expect_eq "$rc" 0 "exit code of the first run"
    start_app
    wait_report 'storage=premium&cookie=premium'
    [[ -n $(ls "$XDG_DATA_HOME"/*/cookies.sqlite 2>/dev/null) ]] || fail "no cookie database under the data folder"
    ;;

  close_exit_code)
    start_server plain
    start_app
    wait_window
    wait_report 'loaded'
    close_app
    expect_eq "$rc" 0 "exit code after closing the window"
    ;;

  missing_runtime)
    mkdir -p "$work/empty"
    mount --bind "$work/empty" /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1
    start_app
    error_shown() { "$NUVREL_XHELPER" wait Error 1 2>/dev/null; }
    wait_for 60 error_shown || fail "no dialog titled Error"
    window_shown || fail "the main window was not shown before the dialog"
    close_window Error
    expect_eq "$rc" 101 "exit code after the dialog"
    grep -qx 'Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed' \
      "$work/app.err" || fail "stderr lacks the setup failure line"
    ;;

  unreachable_remote)
    # Nothing listens on the port: the engine shows its own error page.
    start_app
    wait_window
    drawn() {
      import -window root "$work/shot.png"
      (($(convert "$work/shot.png" -crop 1180x200+370+140 -format %k info:) > 1))
    }
    wait_for 60 drawn || fail "nothing was drawn in the window"
    kill -0 "$app" || fail "the program ended"
    close_app
    expect_eq "$rc" 0 "exit code after closing"
    ;;

  theme_dark | theme_high_contrast)
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    {
      echo "[org/gnome/desktop/interface]"
      echo "color-scheme='prefer-dark'"
      if [[ $case_name == theme_high_contrast ]]; then
        echo "[org/gnome/desktop/a11y/interface]"
        echo "high-contrast=true"
      fi
    } >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    start_server theme
    start_app
    wait_window
    if [[ $case_name == theme_dark ]]; then
      wait_report 'dark=true'
      expect_eq "$("$NUVREL_XHELPER" prop "$TITLE" _GTK_THEME_VARIANT)" dark "title bar variant"
    else
      wait_report 'dark=false'
      [[ $("$NUVREL_XHELPER" prop "$TITLE" _GTK_THEME_VARIANT) != dark ]] || fail "dark title bar under high contrast"
    fi
    ;;

  page_close_keeps_window)
    start_server close
    start_app
    wait_window
    wait_report 'closing'
    # The view goes; the window stays, showing its background.
    background_only() { [[ $(pixel 960 540) == "17,20,29" ]]; }
    wait_for 30 background_only || fail "the page's content is still shown after window.close()"
    kill -0 "$app" || fail "the program ended when the page closed itself"
    window_shown || fail "the window went away with the page"
    close_app
    expect_eq "$rc" 0 "exit code after closing"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
