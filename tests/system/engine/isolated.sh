#!/bin/sh
# Runs a command under Xvfb in a private network namespace: loopback up, and
# 10.77.0.1 on it to stand for a host elsewhere.
exec unshare -n sh -c '
  ip link set lo up && ip addr add 10.77.0.1/32 dev lo || exit 2
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"' isolated "$@"
