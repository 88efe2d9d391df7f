#!/usr/bin/env bash
# Builds and runs the SFTP benchmark: our engine vs OpenSSH's sftp against sftp-server.
# Arguments go to the benchmark: [MiB of the big file] [rounds].
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BENCH=ON > /dev/null
cmake --build build-bench -j2 --target sftp_bench
exec build-bench/bench/sftp/sftp_bench "$@"
