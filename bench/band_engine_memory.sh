#!/usr/bin/env bash
# Peak memory of the band engine writing a snapshot file: 10,000 and 100,000 orders, each count in
# a process of its own. The two figures should lie within 10 MB of each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/build-bench/bench/bench_band_engine"
[ -x "$bench" ] || { echo "bench_band_engine not built"; exit 0; }
for orders in 10000 100000; do
  "$bench" --benchmark_filter="BM_BandEngineFile/$orders/" 2>/dev/null | grep BM_BandEngineFile
done
