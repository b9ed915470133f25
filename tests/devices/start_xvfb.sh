#!/usr/bin/env bash
# Starts a private X server for the live-device tests and prints
# "DISPLAY PID" (for example ":97 12345") once it accepts clients.
#
# It takes the first free display from :97 to :120, so that runs in parallel
# and a desktop's own :0 never meet. The server lives at most
# TQ_XVFB_SECONDS (default 120) even if nobody stops it; stop it earlier with
# kill PID. Exit codes: 0 started; 3 Xvfb is not installed; 1 no display
# could be started (the reason on stderr). Nothing else is printed on stdout.
set -u

seconds=${TQ_XVFB_SECONDS:-120}
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed" >&2
  exit 3
fi

for display in $(seq 97 120); do
  if [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; then
    continue
  fi
  ready=$(mktemp)
  # -displayfd makes the server write its display number once it is ready.
  timeout "$seconds" Xvfb ":${display}" -screen 0 1024x768x24 -nolisten tcp -displayfd 3 \
    3>"$ready" </dev/null >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 50); do  # up to 5 s
    if [ -s "$ready" ]; then
      rm -f "$ready"
      echo ":${display} ${pid}"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  rm -f "$ready"
done
echo "no X server could be started on displays :97 to :120" >&2
exit 1
