#!/usr/bin/env bash
# Makes docs/report.png, the picture in docs/report.md: the HTML report of
# examples/joystick_gamepad.yaml, shot by headless Chromium.
# Usage: scripts/report_screenshot.sh [BUILD_DIR]   (default build/debug)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
chromium=${TQ_CHROMIUM:-chromium}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tqplayer" --report "$work/report.html" "$build/libcontroller_blocks.so" \
  examples/joystick_gamepad.yaml >/dev/null
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
"$chromium" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --disable-dev-shm-usage \
  --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars \
  --window-size=1280,1500 --screenshot=docs/report.png "file://$work/report.html" 2>/dev/null
echo "docs/report.png written"
