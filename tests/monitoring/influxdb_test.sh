#!/usr/bin/env bash
# The influx export of a whole run, written to a real influxd through its
# HTTP write endpoint, comes back from a query with every reading of every
# cycle.
#   influxdb_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT
top=$1 sensor_poll=$2 sensor_export=$3
# shellcheck source=tests/monitoring/harness.sh
source "$(dirname "$0")/harness.sh"

require influxd influxdb
require curl curl
require jq jq

export TZ=CET-1CEST,M3.5.0,M10.5.0/3
crate=7
cycles=3

make_workdir
mkdir "$work/run"
write_crate "$work/run"
start_influxd

start=$(date +%s)
run_sensor_poll "$work/run" || fail "sensor_poll ended with status $?"
end=$(date +%s)
"$sensor_export" --format influx --tag crate=$crate --output "$work/points.txt" \
    "$work/run/lecturas.txt" 2>"$work/sensor_export.log" ||
    fail "sensor_export ended with status $?"

query() {
    curl -sf --max-time 10 "$influx_url/query?db=sensors&epoch=s" --data-urlencode "q=$1"
}
query "CREATE DATABASE sensors" >/dev/null || fail "influxd would not create the database"
status=$(curl -s --max-time 10 -o "$work/write.txt" -w '%{http_code}' \
    "$influx_url/write?db=sensors&precision=ns" --data-binary @"$work/points.txt")
[ "$status" = 204 ] || fail "influxd refused the points ($status): $(cat "$work/write.txt")"

# The elapsed time is an integer field, the readings floats.
query "SHOW FIELD KEYS FROM sensor_poll" |
    jq -r '.results[0].series[0].values[] | "\(.[0]) \(.[1])"' | sort >"$work/fields.txt"
printf '%s\n' "current float" "current_compensated float" "elapsed integer" \
    "temperature float" "voltage float" >"$work/fields_expected.txt"
diff "$work/fields_expected.txt" "$work/fields.txt" || fail "unexpected field types"

# Each point as "field|board|sensor|crate|cycle value", the cycle numbered
# by the order of the time stamps.
query "SELECT * FROM sensor_poll" | jq -r '
    .results[0].series[0] as $s
    | $s.values[]
    | [$s.columns, .] | transpose | map({(.[0]): .[1]}) | add
    | [.time, .board, .sensor, .crate, .temperature, .voltage, .current,
       .current_compensated, .elapsed] | @tsv' >"$work/points_read.tsv" ||
    fail "influxd answered no points"
awk -F '\t' -v first="$start" -v last="$end" '
    !($1 in cycle) {
        if ($1 < first || $1 > last)
            print "time stamp " $1 " outside the run (" first ".." last ")" > "/dev/stderr"
        cycle[$1] = cycles++
    }
    {
        key = "|" $2 "|" $3 "|" $4 "|" cycle[$1]
        print "temperature" key, $5
        print "voltage" key, $6
        print "current" key, $7
        print "current_compensated" key, $8
        print "elapsed" key, $9
    }
' "$work/points_read.tsv" >"$work/observed.txt" 2>"$work/times.txt"
[ ! -s "$work/times.txt" ] || fail "$(cat "$work/times.txt")"

expected_values | awk -v crate=$crate -v cycles=$cycles -v run=$((end - start + 1)) '
    function expect(field, low, high) {
        printf "%s|%s|%s|%s|%d %.17g %.17g\n", field, $1, $2, crate, c, low, high
    }
    {
        for (c = 0; c < cycles; c++) {
            expect("temperature", $3, $3)
            expect("voltage", $4, $4)
            expect("current", $5 - 1.000001e-6, $5 + 1.000001e-6)
            expect("current_compensated", $6 - 1.000001e-6, $6 + 1.000001e-6)
            # Counters run from when the crate opens; cycles are a period apart.
            expect("elapsed", $7 + c, $7 + run)
        }
    }
' >"$work/expected.txt"
compare_samples "$work/expected.txt" "$work/observed.txt" ||
    fail "the points in influxd differ from the crate"
echo "influxd holds every reading of the run"
