# Shared by scripts/run and scripts/test: install what is missing, configure, build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev
  libgl-dev libegl-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdg-utils fonts-dejavu-core
  clang-format
  libfreenect-dev libfreenect0.5
  libx11-dev openbox libgtk-3-bin appstream file x11-utils
  zlib1g-dev
  clang libclang-rt-14-dev
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

jobs() { nproc 2>/dev/null || echo 2; }

# configure_and_build PRESET BUILD_DIR
configure_and_build() {
  local preset=$1 dir=$2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build "$dir" -j "$(jobs)"
}

# Builds the libFuzzer targets with clang (the whole tree instrumented) in dir.
build_fuzzers() {
  local dir=$1
  if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSTURION_FUZZ=ON \
      -DPOSTURION_BUILD_GUI=OFF -DPOSTURION_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$dir" -j "$(jobs)"
}

# Runs every target listed in dir/fuzz_targets.txt on a temporary copy of its
# corpus, FUZZ_SECONDS each (default: 300 s shared out, at most 30 s a target),
# as many at once as there are cores, so the wall time shrinks with the machine.
run_one_fuzzer() {
  local dir=$1 name=$2 corpus=$3 seconds=$4 max_len=${5:-} work
  work=$(mktemp -d)
  [ -d "$ROOT/fuzz/corpus/$corpus" ] && cp -r "$ROOT/fuzz/corpus/$corpus/." "$work/"
  echo "fuzz: $name for ${seconds}s on fuzz/corpus/$corpus"
  if ! "$dir/bin/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       ${max_len:+-max_len="$max_len"} -artifact_prefix="$dir/$name-" "$work" >"$dir/$name.log" 2>&1; then
    echo "fuzz: $name FAILED; see $dir/$name.log and $dir/$name-* for the input"
    tail -n 30 "$dir/$name.log"
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
}

run_fuzzers() {
  local dir=$1 name corpus max_len count seconds failed=0 running=0 parallel
  count=$(wc -l <"$dir/fuzz_targets.txt")
  seconds=${FUZZ_SECONDS:-$(( count > 0 ? (300 / count < 30 ? 300 / count : 30) : 30 ))}
  parallel=$(jobs)
  while read -r name corpus max_len; do
    if [ "$running" -ge "$parallel" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    run_one_fuzzer "$dir" "$name" "$corpus" "$seconds" "$max_len" &
    running=$((running + 1))
  done <"$dir/fuzz_targets.txt"
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return $failed
}
