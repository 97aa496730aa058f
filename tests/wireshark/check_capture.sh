#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# scripts/capture end to end: host-demo against plk-peer, recorded on the loopback
# interface and shown by tshark with the dissector, with the host's categories named.
# Usage: check_capture.sh ROOT PLK-PEER HOST-DEMO OUT.pcap   (exits 77 to be skipped)
set -uo pipefail
root=$1 peer=$2 host=$3 out=$4

for tool in tshark tcpdump; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: capturing on the loopback interface needs root"
    exit 77
fi

shown=$("$root/scripts/capture" --peer "$peer" --host "$host" --out "$out" --show 2>&1)
status=$?
echo "$shown"
[ "$status" -eq 0 ] || { echo "FAIL: scripts/capture exited $status"; exit 1; }
[ -s "$out" ] || { echo "FAIL: no capture in $out"; exit 1; }
# A catalogue class, not only the file message that stands for unknown numbers.
named=$(echo "$shown" | grep -oE 'host to PLK: \[[0-9]+ ZORToPLK[A-Za-z]+Message flag' \
    | grep -v 'ZORToPLKFileMessage' || true)
if [ -z "$named" ]; then
    echo "FAIL: tshark shows no host line with its catalogue class named"
    exit 1
fi
echo "PASS"
