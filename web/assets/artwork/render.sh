#!/bin/sh
# Rasterises the artwork into the PNGs that the client bundles (RGBA, with a
# transparent background). Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
rsvg-convert -w 500 -h 500 -o "$out/logo.png" "$here/logo.svg"
for name in assistant-avatar guide-agent dive-agent; do
  rsvg-convert -w 2048 -h 2048 -o "$out/$name.png" "$here/$name.svg"
done
