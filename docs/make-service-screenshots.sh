#!/usr/bin/env bash
# Takes the README's pictures of the service's home and cam pages
# (docs/service-home.png, docs/service-cam.png) with headless Chromium, while
# build/kestrava broadcasts to build/kestrava-service on a loopback port.
# Run from the repository after a build:
#   scripts/with-display docs/make-service-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
: "${DISPLAY:?run under scripts/with-display}"
build="${BUILD:-build}"
exec /usr/bin/python3 tests/e2e/system/take_service_screenshots.py \
  --program "$build/kestrava" --service "$build/kestrava-service" --out docs
