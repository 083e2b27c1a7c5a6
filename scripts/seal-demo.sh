#!/usr/bin/env bash
# The seal demo: a stamped voucher from a seal on a (software) USB key, checked locally and at a
# seal server. Installs the packages, builds the seal library and its tools, then:
#   1. makes a SoftHSM2 demonstration key with the demo PKI (seal-demo-key),
#   2. makes a demo seal signed by the demo issuer and stores it on the key (sealtool),
#   3. starts the seal-server simulator on 127.0.0.1 (ephemeral port),
#   4. stamps a sample voucher text at the seal server (sealtool sign),
#   5. verifies the signed seal locally and through the server and writes the seal picture,
#   6. stops the simulator.
# Everything it makes stays in $DEMO_DIR (default: a new folder under /tmp), named at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}

step() { printf '\n== %s\n' "$*"; }

step "Packages and build"
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target pelorfin sealtool seal-demo-key seal-server-sim >/dev/null
sealtool="$build/seal/tool/sealtool"
demo_key="$build/testkit/demokey/seal-demo-key"
simulator="$build/testkit/sealserver/seal-server-sim"

demo=${DEMO_DIR:-$(mktemp -d /tmp/voucher-demo.XXXXXX)}
mkdir -p "$demo"
pin=123456

step "Demonstration key"
"$demo_key" "$demo/key" "$pin"
export SOFTHSM2_CONF="$demo/key/softhsm/softhsm2.conf"
export VOUCHER_ROOT="$demo/key/machine"
export SEALTOOL_PIN="$pin"

step "Demo seal on the key"
"$sealtool" make-seal "$demo/DEMO-0001.seal" --id DEMO-0001 --name "财务专用章" \
  --owner "$demo/key/owner.pem" --issuer "$demo/key/issuer.pem" --issuer-key "$demo/key/issuer-key.pem" \
  --from "2020-01-01 00:00:00" --to "2099-12-31 23:59:59"
"$sealtool" add "$demo/DEMO-0001.seal"
"$sealtool" list

step "Seal-server simulator on loopback"
rm -f "$demo/seal-server.in"
mkfifo "$demo/seal-server.in"
"$simulator" < "$demo/seal-server.in" > "$demo/seal-server.log" 2>&1 &
sim_pid=$!
exec {sim_in}> "$demo/seal-server.in"   # the simulator serves until this is closed
stop_simulator() {
  if [[ -n "${sim_pid:-}" ]]; then
    exec {sim_in}>&-
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
trap stop_simulator EXIT
for _ in $(seq 100); do
  grep -q '^verify address: ' "$demo/seal-server.log" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$demo/seal-server.log" >&2; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^verify address: //p' "$demo/seal-server.log")
[[ -n "$address" ]] || { echo "demo: the seal server did not start" >&2; exit 1; }
echo "seal server: $address"

step "Stamping a sample voucher"
cat > "$demo/voucher.xml" <<'VOUCHER'
<?xml version="1.0" encoding="GBK"?>
<Voucher><AdmDivCode>110000</AdmDivCode><StYear>2026</StYear><VtCode>5201</VtCode><VoucherNo>2026-000123</VoucherNo><PayAmt>1200.50</PayAmt><PayeeAcctName>Demo Supplier Ltd</PayeeAcctName></Voucher>
VOUCHER
"$sealtool" sign DEMO-0001 "$demo/voucher.xml" "$demo/voucher.signed-seal" --server "$address"

step "Verification"
"$sealtool" verify "$demo/voucher.xml" "$demo/voucher.signed-seal" --picture "$demo/seal.gif"
"$sealtool" verify "$demo/voucher.xml" "$demo/voucher.signed-seal" --server "$address"
{ cat "$demo/voucher.xml"; printf 'changed'; } > "$demo/voucher.changed.xml"
if "$sealtool" verify "$demo/voucher.changed.xml" "$demo/voucher.signed-seal"; then
  echo "demo: a changed voucher was accepted" >&2
  exit 1
fi
echo "(a changed voucher is refused, as it must be)"

step "Seal server requests"
stop_simulator
grep -av '^verify address: ' "$demo/seal-server.log" | cut -c1-110 | iconv -f GBK -t UTF-8 -c | sed 's/^/  /' || true

step "Done"
echo "signed seal:  $demo/voucher.signed-seal"
echo "seal picture: $demo/seal.gif"
echo "demo folder:  $demo"
