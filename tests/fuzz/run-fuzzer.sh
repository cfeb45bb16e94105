#!/bin/sh
# run-fuzzer.sh FUZZER ARTIFACT_PREFIX [SEED_DIR]
# Runs a libFuzzer binary for $KVBTOOL_FUZZ_SECONDS seconds (20 when unset) on a fresh working
# corpus, seeded from SEED_DIR, so that the checked-in seeds are never modified.
set -eu
fuzzer=$1
prefix=$2
seeds=${3:-}
seconds=${KVBTOOL_FUZZ_SECONDS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$prefix" "$work"
if [ -n "$seeds" ]; then
  set -- "$@" "$seeds"
fi
"$fuzzer" "$@"
