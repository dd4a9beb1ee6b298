#!/usr/bin/env bash
# Makes the Debian package from a build folder, installs it on this machine with apt-get, runs the
# installed velmont-cli (as root and as an ordinary user, who cannot write the installed catalogue)
# and starts the installed velmont as that user, and removes the package again.
#   scripts/package-check.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
sudo=
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
fi

rm -f "$build_dir"/velmont_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls "$build_dir"/velmont_*.deb)
echo "package: $deb"
$sudo apt-get install -y "$deb" >/dev/null
trap '$sudo apt-get remove -y velmont >/dev/null 2>&1 || true' EXIT

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

[ "$(readlink -f /usr/bin/velmont-cli)" = /usr/lib/velmont/velmont-cli ] || fail "/usr/bin/velmont-cli is not the installed program"
[ "$(readlink -f /usr/bin/velmont)" = /usr/lib/velmont/velmont ] || fail "/usr/bin/velmont is not the installed program"
[ -f /usr/lib/velmont/Data/VQ.vqd ] || fail "no catalogue installed"
/usr/bin/velmont-cli --help | grep -q "^  backup " || fail "velmont-cli --help does not list its commands"

work=$(mktemp -d)
cp tests/cli/fixtures/vq2-05-107.vqc tests/cli/fixtures/vq2-05-107-ramp.vqc "$work/"
chmod -R a+rwX "$work"
cd "$work"

set +e
/usr/bin/velmont-cli diff vq2-05-107.vqc vq2-05-107.vqc >same.txt 2>&1
same=$?
runuser -u nobody -- env HOME="$work" XDG_DATA_HOME="$work/share" \
  /usr/bin/velmont-cli diff vq2-05-107.vqc vq2-05-107-ramp.vqc --json >diff.json 2>diff.err
differs=$?
set -e
[ "$same" -eq 0 ] || fail "diff of a file with itself exited $same: $(cat same.txt)"
[ "$differs" -eq 1 ] || fail "diff of two files exited $differs: $(cat diff.err)"
/usr/bin/python3 - diff.json <<'PY' || fail "diff --json did not report P1.01 alone"
import json, sys
result = json.load(open(sys.argv[1]))
differences = result["differences"]
assert [d["parameter"] for d in differences] == ["P1.01"], differences
assert differences[0]["first"] == "10" and differences[0]["second"] == "12.5", differences
PY
[ -f "$work/share/velmont/Data/VQ.vqd" ] || fail "an ordinary user's velmont-cli kept no catalogue of its own"

# The installed program started by an ordinary user: it keeps running on a catalogue of its own
# in the user's folder, with nothing in its error log.
set +e
runuser -u nobody -- env HOME="$work" XDG_DATA_HOME="$work/gui-share" QT_QPA_PLATFORM=offscreen \
  timeout 8 /usr/bin/velmont >gui.out 2>&1
started=$?
set -e
[ "$started" -eq 124 ] || fail "velmont as nobody ended by itself ($started): $(cat gui.out)"
[ -f "$work/gui-share/velmont/Data/VQ.vqd" ] || fail "an ordinary user's velmont kept no catalogue of its own"
[ -d "$work/gui-share/velmont/Configs" ] || fail "an ordinary user's velmont has no Configs folder"
if [ -s "$work/gui-share/velmont/Data/Error.Log" ]; then
  fail "velmont as nobody logged errors: $(cat "$work/gui-share/velmont/Data/Error.Log")"
fi
echo "package check passed: installed; velmont-cli --help and diff ran from /usr/bin as root and as nobody;" \
  "velmont ran as nobody on its own catalogue"
