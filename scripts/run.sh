#!/usr/bin/env bash
# Builds and starts the demo: the program, built against a stand-in for the
# remote application served over HTTPS on this machine, with a certificate
# made here and trusted by that build alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# First what is missing (xvfb-run among it), so the hint below can be followed.
bash scripts/deps.sh

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display to open the window on. Run this inside a graphical session, or give it a" >&2
  echo "virtual one:  xvfb-run -a -s '-screen 0 1920x1080x24' bash scripts/run.sh" >&2
  exit 1
fi

demo=${NUVREL_DEMO_DIR:-$root/build-demo}
port=${NUVREL_DEMO_PORT:-8443}
mkdir -p "$demo"

# A certificate for this machine only; the key never leaves the build folder.
if [[ ! -s $demo/cert.pem || ! -s $demo/key.pem ]]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$demo/key.pem" -out "$demo/cert.pem" 2>/dev/null
  chmod 600 "$demo/key.pem"
fi

cmake -S demo -B "$demo/server" >/dev/null
cmake --build "$demo/server" -j2
cmake -S . -B "$demo/app" -DNUVREL_REMOTE_URL="https://localhost:$port/" \
  -DNUVREL_TRUSTED_CERT="$demo/cert.pem" -DNUVREL_BUILD_TESTS=OFF -DNUVREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$demo/app" -j2 --target nuvrel

"$demo/server/nuvrel_demo_server" --port "$port" --cert "$demo/cert.pem" --key "$demo/key.pem" \
  --root "$root/demo/site" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  kill -0 "$server" 2>/dev/null || { echo "the demo server did not start" >&2; exit 1; }
  sleep 0.1
done

"$demo/app/nuvrel"
