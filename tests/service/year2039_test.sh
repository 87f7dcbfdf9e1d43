#!/usr/bin/env bash
# After 19 January 2038: sensor_poll writes its time stamps in 2039 and
# sensor_export reads them. A 64-bit build runs under faketime; a 32-bit one
# (64-bit time) under our clock shift, since Debian 12's libfaketime for i386
# does not reach the 64-bit time calls.
#   year2039_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT SENSOR_POLL_ARCHIVE [CLOCK_SHIFT_LIBRARY]
source_dir=$1
sensor_poll=$2
sensor_export=$3
clock_shift=${5:-}
. "$source_dir/tests/monitoring/harness.sh"
. "$source_dir/scripts/run-folder"
. "$source_dir/tests/service/unit.sh"
make_workdir
export TZ=UTC

target="2039-03-01 12:00:00"
crate=$work/crate
one_board_folder "$crate" 2
if [ -n "$clock_shift" ]; then
    shift_seconds=$(($(date -d "$target" +%s) - $(date +%s)))
    (cd "$crate" && CLOCK_SHIFT_SECONDS=$shift_seconds LD_PRELOAD=$clock_shift "$sensor_poll" \
        >console.txt </dev/null) || fail "sensor_poll failed"
    how="clock shift (__time64)"
else
    require faketime faketime
    (cd "$crate" && faketime "$target" "$sensor_poll" >console.txt </dev/null) || fail "sensor_poll failed"
    how="faketime"
fi
stamps=$(grep -c '^==== Hora: ... Mar  1 12:0[0-9]:[0-9][0-9] 2039$' "$crate/lecturas.txt" || true)
[ "$stamps" -eq 2 ] || { grep '^==== Hora' "$crate/lecturas.txt"; fail "sensor_poll did not stamp its 2 cycles in 2039"; }

"$sensor_export" --format csv "$crate/lecturas.txt" >"$work/out.csv" 2>"$work/export.err" ||
    { cat "$work/export.err"; fail "sensor_export failed"; }
rows=$(grep -c '^2039-03-01T12:0[0-9]:[0-9][0-9]+00:00,1,[01],KEP0,' "$work/out.csv" || true)
[ "$rows" -eq 6 ] || { cat "$work/out.csv" "$work/export.err"; fail "$rows rows of 2039 exported, 6 expected"; }
"$sensor_export" --format prometheus "$crate/lecturas.txt" >"$work/out.prom" || fail "sensor_export prometheus failed"
stamp=$(awk '/^sensor_poll_last_cycle_timestamp_seconds/ { print $NF }' "$work/out.prom")
[ "${stamp%%.*}" -gt 2147483647 ] 2>/dev/null || fail "the last cycle's time stamp is '$stamp'"
echo "2039: written by sensor_poll under $how, read by sensor_export (last cycle $stamp)"
