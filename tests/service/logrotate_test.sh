#!/usr/bin/env bash
# /etc/logrotate.d/sensor-poll as shipped: logrotate -d accepts it, and the
# real logrotate -f (with its own state file) rotates a live run's report by
# copytruncate into the crate's archive folder, compressed, while sensor_poll
# keeps writing: no cycle is lost between the piece and the live file.
#   logrotate_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT SENSOR_POLL_ARCHIVE
source_dir=$1
. "$source_dir/tests/monitoring/harness.sh"
. "$source_dir/scripts/run-folder"
. "$source_dir/tests/service/unit.sh"
poll_unit=$source_dir/packaging/systemd/sensor-poll@.service

require logrotate logrotate
make_workdir
unit_setup "$work/root" "$2" "$3" "$4"

echo "== logrotate -d on the shipped file"
logrotate -d -s "$work/debug.state" "$source_dir/packaging/logrotate/sensor-poll" >"$work/debug.log" 2>&1 ||
    { cat "$work/debug.log"; fail "logrotate -d rejects the file"; }
if grep -i "^error" "$work/debug.log"; then fail "logrotate -d reports errors"; fi

echo "== logrotate -f against a live run"
conf=$work/logrotate.conf
rotation_config "$source_dir" "$conf"
crate=$work/root/var/lib/sensor-poll/7
cycles=20
one_board_folder "$crate" $cycles
start_background acquisition unit_exec "$poll_unit" ExecStart 7
acquisition=$last_pid
report=$crate/lecturas.txt
cycles_at_least() { [ "$(count_cycles "$report")" -ge "$1" ]; }
wait_for "3 cycles in the report" 60 "$acquisition" cycles_at_least 3
# Well under the size limit: an ordinary run of logrotate leaves it.
logrotate -s "$work/state" "$conf" || fail "logrotate failed"
[ ! -d "$crate/archive" ] || [ -z "$(ls "$crate/archive")" ] || fail "logrotate rotated a small report"
logrotate -f -s "$work/state" "$conf" >"$work/rotate.log" 2>&1 || { cat "$work/rotate.log"; fail "logrotate -f failed"; }
mapfile -t pieces < <(ls "$crate/archive")
[ ${#pieces[@]} -eq 1 ] || fail "one rotated piece expected, found: ${pieces[*]}"
[[ ${pieces[0]} =~ ^lecturas\.txt-[0-9]{8}-[0-9]{6}\.gz$ ]] || fail "piece ${pieces[0]} is not named as the archives"
zcat "$crate/archive/${pieces[0]}" | head -1 | grep -q "^==== CRATE HRW. TOMA DE DATOS DE SENSORES ====" ||
    fail "the piece does not start with the report header"
piece_cycles=$(count_cycles "$crate/archive/${pieces[0]}")
wait_for "sensor_poll's end" 120 "" ended "$acquisition"
wait "$acquisition" || fail "sensor_poll failed after the rotation"
live_cycles=$(count_cycles "$report")
[ "$live_cycles" -gt 0 ] || fail "sensor_poll wrote nothing after the rotation"
# The live file goes on from the truncation: no hole of NUL bytes.
if tr -d '\000' <"$report" | cmp -s - "$report"; then :; else fail "the live report holds NUL bytes"; fi
[ $((piece_cycles + live_cycles)) -eq $cycles ] ||
    fail "piece ($piece_cycles) and live report ($live_cycles) hold $((piece_cycles + live_cycles)) cycles, not $cycles"
echo "== the reports archived by the service expire with the rotated pieces"
# Three older archives as sensor_poll-archive names them; kept: the newest two.
expiring=$work/expiring.conf
sed 's/^\( *\)rotate .*/\1rotate 2/' "$conf" >"$expiring"
for day in 01 02 03; do
    echo "==== Hora: old" | gzip -n >"$crate/archive/lecturas.txt-202001$day-000000.gz"
done
logrotate -f -s "$work/state" "$expiring" >"$work/rotate.log" 2>&1 || { cat "$work/rotate.log"; fail "logrotate -f failed"; }
mapfile -t left < <(ls "$crate/archive")
[ ${#left[@]} -eq 2 ] && [ ! -e "$crate/archive/lecturas.txt-20200101-000000.gz" ] ||
    fail "rotate 2 should have left the newest two archives, left: ${left[*]}"

echo "logrotate: accepted; rotated a live run: $piece_cycles cycles in the piece, $live_cycles after it, none lost"
