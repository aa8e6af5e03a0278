#!/usr/bin/env bash
# Synthesises the echo studio's preview sample: a short neutral Arabic test
# phrase spoken by espeak-ng, as raw 48 kHz mono 16-bit little-endian PCM.
set -euo pipefail
out="$1"
mkdir -p "$(dirname "$out")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v ar -s 130 -w "$tmp/voice.wav" "تجربة الصدى. واحد، اثنان، ثلاثة."
# -R: the dither's noise from a fixed seed, so every build makes the same bytes.
sox -R "$tmp/voice.wav" -r 48000 -c 1 -b 16 -e signed-integer -L -t raw "$out" gain -n -3 pad 0 0.5
