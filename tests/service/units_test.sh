#!/usr/bin/env bash
# The service units of the sensor-poll package, as shipped: systemd-analyze
# verify accepts them, and their own command lines, run in a temporary root,
# keep every previous report (archived under its time, gzipped, never
# overwritten),
# take the report's name as sensor_poll itself does, and feed node_exporter's
# textfile folder.
#   units_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT SENSOR_POLL_ARCHIVE
source_dir=$1
. "$source_dir/tests/monitoring/harness.sh"
. "$source_dir/scripts/run-folder"
. "$source_dir/tests/service/unit.sh"
poll_unit=$source_dir/packaging/systemd/sensor-poll@.service
export_unit=$source_dir/packaging/systemd/sensor-export@.service

require systemd-analyze systemd
make_workdir
unit_setup "$work/root" "$2" "$3" "$4"

echo "== systemd-analyze verify"
# The instances are verified from the shipped templates; the programs are only
# on this machine once the package is installed (scripts/check-packages then
# verifies the installed units with nothing left out).
mkdir -p "$work/units"
ln -s "$poll_unit" "$work/units/sensor-poll@.service"
ln -s "$export_unit" "$work/units/sensor-export@.service"
systemd-analyze verify --man=no "$work/units/sensor-poll@3.service" \
    "$work/units/sensor-export@3.service" >"$work/verify.log" 2>&1 || true
if grep -v -E "Command /usr/bin/sensor_(poll|export|poll-archive) is not executable: No such file" \
    "$work/verify.log" | grep .; then
    fail "systemd-analyze verify complains about the units"
fi
for unit in "$poll_unit" "$export_unit"; do
    grep -qx "StartLimitIntervalSec=0" "$unit" || fail "$(basename "$unit") has a start limit that gives up"
    grep -qx "Restart=always" "$unit" || fail "$(basename "$unit") is not restarted"
done

echo "== three starts through the unit's start sequence"
crate=$work/root/var/lib/sensor-poll/3
one_board_folder "$crate" 2
for start in 1 2 3; do
    unit_run "$poll_unit" ExecStartPre 3 >>"$work/archive.log" || fail "start $start: ExecStartPre failed"
    unit_run "$poll_unit" ExecStart 3 >"$work/console.log" || fail "start $start: ExecStart failed"
    [ "$(count_cycles "$crate/lecturas.txt")" -eq 2 ] || fail "start $start: the report lacks its 2 cycles"
done
mapfile -t kept < <(ls "$crate/archive")
[ ${#kept[@]} -eq 2 ] || fail "2 earlier reports expected in archive/, found: ${kept[*]}"
for name in "${kept[@]}"; do
    [[ $name =~ ^lecturas\.txt-[0-9]{8}-[0-9]{6}\.gz$ ]] || fail "archive name $name is not lecturas.txt-YYYYmmdd-HHMMSS.gz"
    [ "$(count_cycles "$crate/archive/$name")" -eq 2 ] || fail "$name lacks its 2 cycles"
done

echo "== an archive name that is taken is never overwritten"
next=$(date -d "@$(stat -c %Y "$crate/lecturas.txt")" +%Y%m%d-%H%M%S)
echo "an older file" >"$crate/archive/lecturas.txt-$next.gz"
unit_run "$poll_unit" ExecStartPre 3 >>"$work/archive.log" || fail "ExecStartPre failed"
[ "$(cat "$crate/archive/lecturas.txt-$next.gz")" = "an older file" ] || fail "the archive overwrote a file"
[ ! -e "$crate/lecturas.txt" ] || fail "the report was not moved"
[ "$(ls "$crate/archive" | wc -l)" -eq 4 ] || fail "the report was not archived beside the taken name"
unit_run "$poll_unit" ExecStartPre 3 >>"$work/archive.log" || fail "ExecStartPre without a report failed"

echo "== the report's name is the one sensor_poll writes"
# OUT as written, what the archiving helper must take, and whether
# sensor_poll accepts it (it refuses a name with a NUL byte).
cases=(
    "OUT = informe.txt|informe.txt|yes"
    "OUT = informe.txt   \r|informe.txt|yes"
    "OUT = mi informe.txt\r|mi informe.txt|yes"
    "OUT =|salida.txt|yes"
    "OUT = \r|salida.txt|yes"
    "NOOUT = 1|salida.txt|yes"
    "OUT = a\0b.txt||no"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r line expected accepted <<<"$entry"
    dir=$work/names/$RANDOM$RANDOM
    one_board_folder "$dir" 0
    sed -i '/^OUT = /d' "$dir/config.txt"
    printf "$line\n" >>"$dir/config.txt"
    if [ "$accepted" = yes ]; then
        name=$(cd "$dir" && "$4" --name) || fail "'$line': the helper refused it"
        [ "$name" = "$expected" ] || fail "'$line': the helper reads '$name', not '$expected'"
        (cd "$dir" && "$2" >console.txt </dev/null) || fail "'$line': sensor_poll failed"
        [ -s "$dir/$expected" ] || fail "'$line': sensor_poll did not write '$expected'"
        (cd "$dir" && "$4" archive >/dev/null) || fail "'$line': archiving failed"
        [ ! -e "$dir/$expected" ] && [ "$(ls "$dir/archive" | wc -l)" -eq 1 ] ||
            fail "'$line': the helper did not archive what sensor_poll wrote"
    else
        if (cd "$dir" && "$4" --name >/dev/null 2>&1); then fail "'$line': the helper took the name"; fi
        if (cd "$dir" && "$2" >console.txt </dev/null); then fail "'$line': sensor_poll took the name"; fi
    fi
done
rm -rf "$work/names"
if (cd "$work" && "$4" --name >/dev/null 2>&1); then fail "the helper ran without config.txt"; fi

echo "== the exporter unit's command line"
one_board_folder "$crate" 3
unit_run "$poll_unit" ExecStartPre 3 >>"$work/archive.log"
unit_run "$poll_unit" ExecStart 3 >"$work/console.log" || fail "ExecStart failed"
start_background exporter unit_exec "$export_unit" ExecStart 3
exporter=$last_pid
prom=$work/root/var/lib/prometheus/node-exporter/sensor_poll-3.prom
has_crate_sample() { grep -q '^sensor_poll_board_up{.*crate="3"' "$prom" 2>/dev/null; }
wait_for "the exporter unit's metrics file" 60 "$exporter" has_crate_sample
stop_process "$exporter"
echo "units: verified; 3 starts kept 2 reports; names as sensor_poll's; exporter unit wrote $(basename "$prom")"
