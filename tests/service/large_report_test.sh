#!/usr/bin/env bash
# A report past 2 GiB (about 40 days of a full crate at PERIODO 0) is
# exported whole: every cycle, the last one written beyond the 2 GiB mark
# included. The report is made quickly from a real run's cycles, repeated.
#   large_report_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT SENSOR_POLL_ARCHIVE
source_dir=$1
sensor_poll=$2
sensor_export=$3
. "$source_dir/tests/monitoring/harness.sh"
. "$source_dir/scripts/run-folder"
. "$source_dir/tests/service/unit.sh"
make_workdir
export TZ=UTC

crate=$work/crate
run_folder "$crate" 2
(cd "$crate" && "$sensor_poll" >console.txt </dev/null) || fail "sensor_poll failed"
report=$crate/lecturas.txt
header=$(grep -c -v '^==== Hora: ' <(sed -n '1,/^==== Hora: /p' "$report"))
head -n "$header" "$report" >"$work/header.txt"
# The second cycle, repeated: at least 2 GiB and a bit.
tail -n +"$((header + 1))" "$report" | awk '/^==== Hora: /{n++} n==2' >"$work/cycle.txt"
sensors_per_cycle=$(grep -c '^-- Sensor' "$work/cycle.txt")
[ "$sensors_per_cycle" -gt 0 ] || fail "no cycle to repeat"
cp "$work/cycle.txt" "$work/chunk.txt"
while [ "$(stat -c %s "$work/chunk.txt")" -lt $((64 << 20)) ]; do
    cat "$work/chunk.txt" "$work/chunk.txt" >"$work/chunk2.txt"
    mv "$work/chunk2.txt" "$work/chunk.txt"
done
chunk_cycles=$(count_cycles "$work/chunk.txt")
big=$work/big.txt
cp "$work/header.txt" "$big"
limit=$(((1 << 31) + (1 << 20)))
cycles=0
while [ "$(stat -c %s "$big")" -lt $limit ]; do
    cat "$work/chunk.txt" >>"$big"
    cycles=$((cycles + chunk_cycles))
done
# The last cycle, past 2 GiB, has a time stamp of its own.
sed 's/^==== Hora: .*/==== Hora: Tue Dec 31 23:59:59 2030/' "$work/cycle.txt" >>"$big"
cycles=$((cycles + 1))
size=$(stat -c %s "$big")
rm -f "$work/chunk.txt" "$work/cycle.txt"

start=$(date +%s.%N)
"$sensor_export" --format csv "$big" 2>"$work/export.err" |
    awk -F, 'NR > 1 { rows++ } $1 ~ /^2030-12-31T23:59:59/ { last++ } END { print rows + 0, last + 0 }' \
        >"$work/counts.txt"
status=${PIPESTATUS[0]}
end=$(date +%s.%N)
[ "$status" -eq 0 ] || { head -5 "$work/export.err"; fail "sensor_export failed on a report of $size bytes"; }
read -r rows last <"$work/counts.txt"
[ "$rows" -eq $((cycles * sensors_per_cycle)) ] ||
    fail "$rows rows exported from $size bytes, $((cycles * sensors_per_cycle)) expected"
[ "$last" -eq "$sensors_per_cycle" ] || fail "the cycle past 2 GiB was not exported whole ($last rows)"
# The ELF class of the exporter: 1 is a 32-bit program.
class=$(od -An -tu1 -j4 -N1 "$sensor_export" | tr -d ' ')
printf 'large report: %d bytes, %d cycles, %d rows exported in %.1f s by a %d-bit sensor_export\n' \
    "$size" "$cycles" "$rows" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" $((class * 32))
