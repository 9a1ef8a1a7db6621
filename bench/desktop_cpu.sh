#!/usr/bin/env bash
# CPU time of the whole application under software OpenGL: starts Xvfb at
# WIDTHxHEIGHT with openbox and runs build/bench/desktop_cpu, which opens the
# tracker, both views and the OWAS window over the simulated sensor.
# Usage: bench/desktop_cpu.sh [SECONDS per row (30)] [WIDTHxHEIGHT (1600x1000)] [BUILD_DIR (build)]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
size=${2:-1600x1000}
build=${3:-$ROOT/build}
display=:$((200 + RANDOM % 500))
while [ -e "/tmp/.X11-unix/X${display#:}" ]; do display=:$((200 + RANDOM % 500)); done

Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${wm:-}" "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work LIBGL_ALWAYS_SOFTWARE=1
export POSTURION_SIM=$work/sensors.sim POSTURION_AUTO_ANSWER=yes
# The build's registry entry makes posturion-studio this run's Kinect Studio.
export XDG_CONFIG_DIRS="$build/bin/xdg:${XDG_CONFIG_DIRS:-/etc/xdg}"
printf '[runtime]\nfps = 30\nscenario = work-cycle\n[sensor]\n' >"$POSTURION_SIM"
cp "$build/bin/conf.nui" "$build/bench/" 2>/dev/null || true
"$build/bench/desktop_cpu" "$seconds" "$build/bin"
rm -rf "$work"
