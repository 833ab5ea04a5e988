#!/bin/sh
# Runs a test as the unprivileged user "nobody" when started as the superuser (who reads and
# removes everything, so some cases only show as another user), else as it is.
#   run-unprivileged.sh SCRATCH PROGRAM [ARGUMENTS...]
# SCRATCH becomes a folder "nobody" owns, named to the test in QUORVEL_TEST_SCRATCH. Exits 77
# (skipped) when "nobody" cannot reach the program.
set -eu
scratch="$1"
shift
if [ "$(id -u)" != 0 ]; then
  mkdir -p "$scratch"
  QUORVEL_TEST_SCRATCH="$scratch" exec "$@"
fi
if ! command -v setpriv >/dev/null 2>&1; then exit 77; fi
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
as_nobody test -x "$1" || exit 77
rm -rf "$scratch"
mkdir -p "$scratch"
chown 65534:65534 "$scratch"
chmod 755 "$scratch"
HOME="$scratch" QUORVEL_TEST_SCRATCH="$scratch" exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
