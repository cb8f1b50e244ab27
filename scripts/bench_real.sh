#!/usr/bin/env bash
# Figures of the real program under Xvfb against minimal WebKitGTK programs:
# call round trips over both bridge transports, calls in flight, large
# replies, exec to window mapped and to first paint, memory. Prints them with
# their ratio to the floor and writes docs/bench/real.json and
# docs/bench/roundtrip.png. Needs root (private network namespace).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${NUVREL_BENCH_REAL_BUILD_DIR:-build-benchreal}
runs=${NUVREL_BENCH_STARTS:-5}

if [[ -z ${NUVREL_STAGE:-} ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "bench_real.sh: root needed for a private network namespace" >&2
    exit 1
  fi
  cmake -S . -B "$build" -DNUVREL_WERROR=ON -DNUVREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${NUVREL_JOBS:-2}" --target bench_real
  if ! command -v gnuplot >/dev/null; then
    apt-get install -y gnuplot-nox >/dev/null
  fi
  out=$(mktemp -d /tmp/nuvrel-benchreal-XXXXXX)
  echo "load before: $(uptime)"
  NUVREL_STAGE=xvfb NUVREL_BENCH_OUT=$out unshare -n "$0"
  echo "load after: $(uptime)"
  uptime >"$out/uptime"
  python3 "$root/bench/real/report.py" "$out" "$root/docs/bench/real.json"
  mkdir -p docs/bench
  gnuplot -e "data='$out/quantiles.dat'; out='$root/docs/bench/roundtrip.png'" "$root/bench/real/roundtrip.gp"
  rm -rf "$out"
  exit 0
fi

if [[ $NUVREL_STAGE == xvfb ]]; then
  ip link set lo up
  NUVREL_STAGE=run exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$0"
fi

out=$NUVREL_BENCH_OUT
bin=$root/$build
work=$(mktemp -d /tmp/nuvrel-benchreal-run-XXXXXX)
server_pid=
cleanup() {
  [[ -z $server_pid ]] || kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fresh_home() {
  rm -rf "$work/home"
  export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
  export XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/home/run
  # The engine's sandbox binds the accessibility bus folder when it can.
  mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR/at-spi"
  chmod 700 "$XDG_RUNTIME_DIR"
}
export GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS

# Floors of the call round trip.
for mode in message proxy scheme; do
  fresh_home
  echo "floor: $mode" >&2
  timeout 900 "$bin/bench/real/nuvrel_bench_floor" "$mode" >"$out/floor_$mode.json" 2>"$work/floor.err" ||
    { cat "$work/floor.err" >&2; exit 1; }
done

# The program: its remote navigates to the bench page of its asset table,
# which reports through the test server's request log.
fresh_home
certs=$bin/bench/real
log=$work/requests.log
touch "$log"
"$bin/demo/nuvrel_demo_server" --port 8443 --cert "$certs/bench-cert.pem" --key "$certs/bench-key.pem" \
  --root "$root/bench/real/remote" --log "$log" 2>"$work/server.err" &
server_pid=$!
sleep 1
echo "program: round trips" >&2
"$bin/nuvrel_bench_app" 2>"$work/app.err" &
app_pid=$!
for ((i = 0; i < 9000; i++)); do
  grep -q '^GET /report?' "$log" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
grep -m1 '^GET /report?' "$log" | sed -e 's/^GET \/report?//' -e 's/ UA=.*$//' >"$out/program.query" ||
  { echo "no report from the bench page" >&2; tail -20 "$work/app.err" >&2; cat "$log" >&2; exit 1; }
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=

# Start-up and memory, alternating: the program built to open its fallback
# page, and the bare view showing the same page. The page forwards to the
# remote after 1.2 s; the test server holds that request, so the page stays.
"$bin/demo/nuvrel_demo_server" --port 8443 --cert "$certs/bench-cert.pem" --key "$certs/bench-key.pem" \
  --root "$root/bench/real/remote" --slow-prefix / --slow-ms 120000 2>"$work/server.err" &
server_pid=$!
sleep 1
for ((i = 0; i < runs; i++)); do
  fresh_home
  echo "start-up $i: bare view" >&2
  "$bin/bench/real/nuvrel_bench_launch" 3 "$bin/bench/real/nuvrel_bench_floor" bare >>"$out/start_bare.jsonl" 2>/dev/null
  fresh_home
  echo "start-up $i: program" >&2
  "$bin/bench/real/nuvrel_bench_launch" 3 "$bin/nuvrel_bench_app_local" >>"$out/start_program.jsonl" 2>/dev/null
done
