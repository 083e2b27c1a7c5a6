#!/usr/bin/env bash
# The main job: a clerk's day in a real browser. Installs the packages (and the pinned npm
# packages), builds the control's host, the browser extension and the demo servers, then
#   1. makes a SoftHSM2 demonstration key holding a demo seal,
#   2. starts the signing, seal and e-voucher servers on 127.0.0.1 (ephemeral ports),
#   3. serves the demo page on 127.0.0.1 and opens it in Debian's chromium (headless) with the
#      extension loaded and vellum-host installed into a private profile,
#   4. walks the day through vellum.js: bind to the e-voucher service, initialise, add vouchers,
#      show them ply by ply, verify seals, stamp, sign; the trusted dialogs (first use, PIN)
#      are answered in their own windows,
#   5. saves a screenshot of every step and dialog and prints what happened.
# Everything it makes stays in $DEMO_DIR (default: a new folder under /tmp), named at the end.
# The seal library's own demo is scripts/seal-demo.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}

printf '\n== %s\n' "Packages and build"
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target vellum-host vellum-extension vellum-demo-services \
  seal-demo-key sealtool standin_svs >/dev/null

demo=${DEMO_DIR:-$(mktemp -d /tmp/voucher-demo.XXXXXX)}
node bridge/demo/run-demo.mjs "$build" "$demo"
