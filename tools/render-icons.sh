#!/bin/sh
# Renders the PNG icons from resources/icons/aviwriter.svg (needs
# rsvg-convert, Debian package librsvg2-bin). The PNGs are kept in the
# repository, so building does not need it.
set -eu
cd "$(dirname "$0")/../resources/icons"
for size in 16 22 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" aviwriter.svg -o "aviwriter-$size.png"
done
