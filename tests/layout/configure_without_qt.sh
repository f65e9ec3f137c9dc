#!/bin/sh
# A build where Qt 6 cannot be found: the configure succeeds, says the setup
# library and its tests are left out, and generates the driver and its
# tests with nothing of Qt in them (the compile is the one the main build
# does; only what the configure decides differs without Qt).
#   configure_without_qt.sh SOURCE_DIR
set -eu
src="$1"
fail() { echo "FAILED: $*"; exit 1; }
work="$(mktemp -d /tmp/stvn-noqt-XXXXXX)"
trap 'rm -rf "$work"' EXIT

out="$(cmake -S "$src" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON 2>&1)" || fail "configure without Qt: $out"
echo "$out" | grep -q "Qt 6 Widgets not found: the setup library libstvnS.so and its tests are not built" ||
  fail "the configure did not say the setup library is left out: $out"

targets="$(cmake --build "$work" --target help)"
has() { echo "$targets" | grep -Eq "^\.\.\. $1( |\$)"; }
for t in stvn stvn_core stvn_unit connect_test; do
  has "$t" || fail "no target $t without Qt"
done
for t in stvnS setup_config_dsn_test setup_dialog_test setup_setting_keys_test; do
  has "$t" && fail "target $t is there without Qt"
done

# The driver's compile and link lines name no Qt.
for d in stvn stvn_core; do
  [ -d "$work/CMakeFiles/$d.dir" ] || fail "no build files for $d"
  if grep -rli 'qt6\|qtcore\|qtwidgets' "$work/CMakeFiles/$d.dir" >/dev/null 2>&1; then
    fail "the build files of $d name Qt: $(grep -rli 'qt6\|qtcore\|qtwidgets' "$work/CMakeFiles/$d.dir")"
  fi
done

# The driver's tests are there, the setup library's are not (and neither
# are the install and package tests, which need it).
tests="$(cat "$work"/tests/CTestTestfile.cmake)"
echo "$tests" | grep -q 'DriverRoomsIncludeDownwards' || fail "the driver's tests are not generated without Qt"
echo "$tests" | grep -q 'subdirs("setup")' && fail "the setup tests are generated without Qt"
for t in InstallIntoScratchRoot DebianPackageInstallConnectRemove; do
  echo "$tests" | grep -q "$t" && fail "$t is generated without Qt"
done
echo "ok: without Qt the configure makes the driver and its tests, and leaves the setup library out"
