#!/bin/sh
# Renders the wizard's side pictures and window icon from their SVG sources. The PNGs are
# committed, so only a change of picture needs this (rsvg-convert: Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for n in 0 1 2 3 4; do
    rsvg-convert --width 124 --height 260 --output "WizardPic$n.png" "WizardPic$n.svg"
done
for size in 16 32 48 64; do
    rsvg-convert --width "$size" --height "$size" --output "tlorder-$size.png" tlorder.svg
done
