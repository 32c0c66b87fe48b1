#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program again when it dies of a signal, up to three times; a failed check (an exit
# status) fails at once. For the one window test that Qt 6.4's layout code crashes now and then
# under load (a destroyed item measured while polishing), until that crash is understood. Each
# crash is said on stderr, so the test's log shows it.
attempt=1
while :; do
    "$@"
    status=$?
    if [ "$status" -lt 128 ] || [ "$attempt" -ge 3 ]; then
        exit "$status"
    fi
    echo "run_retrying_crash: attempt $attempt died of signal $((status - 128)); running again" >&2
    attempt=$((attempt + 1))
done
