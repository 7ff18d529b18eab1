#!/usr/bin/env bash
# Runs every fuzz target of a build for a fixed time, a few at a time, each
# over a scratch copy of its seed corpus (the committed corpus is never
# written). Fails when any target reports a finding: crash, sanitizer report,
# leak, an input slower than 1 s, or memory beyond 2 GB.
#
#   fuzz/run_fuzz.sh BUILD_DIR [SECONDS] [PARALLEL]
#
# Logs, scratch corpora and any failing input land in BUILD_DIR/fuzz-runs/;
# replay an input with BUILD_DIR/fuzz/<target> <input file>. A target's
# dictionary is dict/<target>.dict and its further libFuzzer flags, one per
# line, options/<target>. FUZZ_TARGETS may name a subset (space separated).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_fuzz.sh BUILD_DIR [SECONDS] [PARALLEL]}" && pwd)
seconds=${2:-20}
parallel=${3:-4}
out="$build/fuzz-runs"

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for src in "$here"/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

run_one() {
  local t=$1
  local dir="$out/$t"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [ -d "$here/corpus/$t" ]; then cp -R "$here/corpus/$t/." "$dir/corpus/"; fi
  local extra=()
  if [ -f "$here/dict/$t.dict" ]; then extra+=("-dict=$here/dict/$t.dict"); fi
  if [ -f "$here/options/$t" ]; then
    local line
    while read -r line; do
      if [ -n "$line" ] && [ "${line#\#}" = "$line" ]; then extra+=("$line"); fi
    done <"$here/options/$t"
  fi
  local rc=0
  (cd "$dir" && "$build/fuzz/$t" "${extra[@]}" -max_total_time="$seconds" -timeout=1 \
    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus") >"$dir/log" 2>&1 || rc=$?
  echo "$rc" >"$dir/rc"
}

for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "fuzz target $t not built in $build" >&2
    exit 1
  fi
done

# Freed memory stays with the sanitizer's allocator instead of going back to
# the system now and then: giving it back can stall one input for over a
# second on a busy machine, which would read as a hang.
export ASAN_OPTIONS="allocator_release_to_os_interval_ms=-1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

mkdir -p "$out"
echo "Fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
running=0
for t in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait || true

failed=0
for t in "${targets[@]}"; do
  dir="$out/$t"
  rc=$(cat "$dir/rc" 2>/dev/null || echo missing)
  stats=$(grep -E '^#[0-9]+' "$dir/log" | tail -n 1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  if [ "$rc" = 0 ]; then
    printf '  %-24s ok    %s runs  %s\n' "$t" "${execs:-?}" "$stats"
  else
    failed=1
    printf '  %-24s FAIL  (exit %s)\n' "$t" "$rc"
    tail -n 60 "$dir/log" | sed 's/^/    /'
    ls "$dir/artifacts" | sed "s|^|    input: $dir/artifacts/|"
  fi
done
exit "$failed"
