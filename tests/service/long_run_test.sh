#!/usr/bin/env bash
# Months of a crate controller, compressed: 100 restarts of the acquisition
# through the unit's start sequence (ExecStartPre archiving, then
# sensor_poll), every cycle found again across the archives; then an exporter
# started before its report exists follows a run through three copytruncate
# rotations by the real logrotate, exporting every cycle exactly once.
#   long_run_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT SENSOR_POLL_ARCHIVE
source_dir=$1
. "$source_dir/tests/monitoring/harness.sh"
. "$source_dir/scripts/run-folder"
. "$source_dir/tests/service/unit.sh"
poll_unit=$source_dir/packaging/systemd/sensor-poll@.service
sensor_export=$3

require logrotate logrotate
make_workdir
unit_setup "$work/root" "$2" "$3" "$4"

echo "== 100 restarts through the unit's start sequence"
restarts=100
crate=$work/root/var/lib/sensor-poll/1
one_board_folder "$crate" 1
for start in $(seq $restarts); do
    unit_run "$poll_unit" ExecStartPre 1 >>"$work/archive.log" || fail "start $start: ExecStartPre failed"
    unit_run "$poll_unit" ExecStart 1 >"$work/console.log" || fail "start $start: sensor_poll failed"
done
unit_run "$poll_unit" ExecStartPre 1 >>"$work/archive.log" || fail "the last archiving failed"
archives=$(ls "$crate/archive" | wc -l)
[ "$archives" -eq $restarts ] || fail "$restarts archives expected, found $archives"
counted=0
for file in "$crate"/archive/*; do
    counted=$((counted + $(count_cycles "$file")))
done
[ $counted -eq $restarts ] || fail "the archives hold $counted cycles, $restarts were run"
echo "restarts: $restarts, archives: $archives, cycles counted in them: $counted"

echo "== an exporter started before its report, three rotations while it follows"
crate=$work/root/var/lib/sensor-poll/2
cycles=12
one_board_folder "$crate" $cycles
# A period of a second gives every cycle its own time stamp.
sed -i 's/^PERIODO = .*/PERIODO = 1/' "$crate/config.txt"
report=$crate/lecturas.txt
[ ! -e "$report" ] || fail "the report exists before the run"
start_background exporter "$sensor_export" --follow --settle 2 --format csv "$report"
exporter=$last_pid
conf=$work/logrotate.conf
rotation_config "$source_dir" "$conf"
unit_run "$poll_unit" ExecStartPre 2 >>"$work/archive.log" || fail "ExecStartPre failed"
start_background acquisition unit_exec "$poll_unit" ExecStart 2
acquisition=$last_pid
live_and_archived() {
    local total
    total=$(count_cycles "$report")
    for file in "$crate"/archive/*; do
        [ -e "$file" ] && total=$((total + $(count_cycles "$file")))
    done
    echo "$total"
}
cycles_at_least() { [ "$(live_and_archived)" -ge "$1" ]; }
for rotation in 1 2 3; do
    wait_for "cycle $((rotation * 3))" 120 "$acquisition" cycles_at_least $((rotation * 3))
    logrotate -f -s "$work/state" "$conf" >"$work/rotate.log" 2>&1 ||
        { cat "$work/rotate.log"; fail "rotation $rotation failed"; }
    # Two rotations within one second would want the same piece name.
    while [ "$(ls "$crate/archive" | wc -l)" -lt $rotation ]; do
        sleep 1
        logrotate -f -s "$work/state" "$conf" >"$work/rotate.log" 2>&1 || true
    done
done
wait_for "sensor_poll's end" 120 "" ended "$acquisition"
wait "$acquisition" || fail "sensor_poll failed"
[ "$(live_and_archived)" -eq $cycles ] || fail "report and pieces hold $(live_and_archived) cycles, not $cycles"
rows_expected=$((cycles * 3))
rows() { grep -c ',ok,' "$work/exporter.log" 2>/dev/null || echo 0; }
all_rows() { [ "$(rows)" -ge $rows_expected ]; }
wait_for "the exporter's $rows_expected rows" 60 "$exporter" all_rows
stop_process "$exporter"
[ "$(rows)" -eq $rows_expected ] || fail "$(rows) rows exported, $rows_expected expected (a cycle exported twice)"
stamps=$(grep ',ok,' "$work/exporter.log" | cut -d, -f1 | sort -u | wc -l)
[ "$stamps" -eq $cycles ] || fail "$stamps cycles exported, $cycles run"
dupes=$(grep ',ok,' "$work/exporter.log" | cut -d, -f1,4,5 | sort | uniq -d | head -3)
[ -z "$dupes" ] || fail "rows exported twice: $dupes"
echo "rotations: 3, cycles run: $cycles, cycles exported: $stamps, rows: $(rows)"
