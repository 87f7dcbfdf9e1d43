#!/usr/bin/env bash
# sensor_poll reads the simulated crate while sensor_export --follow keeps a
# textfile-collector file up to date; node_exporter serves it, and its
# /metrics must show every reading of the crate's last cycle. A Prometheus
# server scraping it with the example alert rules finds nothing to alert on.
#   node_exporter_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT
top=$1 sensor_poll=$2 sensor_export=$3
# shellcheck source=tests/monitoring/harness.sh
source "$(dirname "$0")/harness.sh"

require prometheus-node-exporter prometheus-node-exporter
require promtool prometheus
require prometheus prometheus
require curl curl
require jq jq

# A zone away from UTC: the report's time stamps are local time.
export TZ=CET-1CEST,M3.5.0,M10.5.0/3
crate=7

make_workdir
mkdir "$work/run" "$work/textfile"
write_crate "$work/run"
start_node_exporter "$work/textfile"
start_prometheus "${node_exporter_url#http://}" "$top/examples/prometheus/alerts.yml"

start=$(date +%s)
start_sensor_poll "$work/run"
poll_pid=$last_pid
wait_for "the report's header" 20 "$poll_pid" test -s "$work/run/lecturas.txt"
start_background sensor_export "$sensor_export" --follow --format prometheus --tag crate=$crate \
    --output "$work/textfile/sensor_poll.prom" "$work/run/lecturas.txt"
export_pid=$last_pid
# The file is replaced whole: node_exporter never finds it half written.
while running "$poll_pid"; do
    metrics=$(curl -sf --max-time 5 "$node_exporter_url/metrics") || continue
    [[ $metrics != *$'\nnode_textfile_scrape_error 1'* ]] ||
        fail "node_exporter could not read the exported file"
    sleep 0.1
done
wait "$poll_pid" || fail "sensor_poll ended with status $?"
end=$(date +%s)

# The third cycle starts at least two periods after the first.
last_cycle_written() {
    scrape_samples "$node_exporter_url" >"$work/scrape.txt"
    awk -v since=$((start + 2)) '$1 ~ /^sensor_poll_last_cycle_timestamp_seconds\|/ && $2 >= since {
        found = 1 } END { exit !found }' "$work/scrape.txt"
}
wait_for "the last cycle on node_exporter" 15 "$export_pid" last_cycle_written

expected_values | awk -v crate=$crate -v first=$((start + 2)) -v last="$end" \
    -v run=$((end - start + 1)) '
    function expect(metric, board, sensor, low, high) {
        printf "%s|%s|%s|%s %.17g %.17g\n", metric, board, sensor, crate, low, high
    }
    {
        expect("sensor_poll_temperature_celsius", $1, $2, $3, $3)
        expect("sensor_poll_voltage_volts", $1, $2, $4, $4)
        expect("sensor_poll_current_amperes", $1, $2, $5 - 1.000001e-6, $5 + 1.000001e-6)
        expect("sensor_poll_current_compensated_amperes", $1, $2, $6 - 1.000001e-6,
               $6 + 1.000001e-6)
        expect("sensor_poll_elapsed_seconds", $1, $2, $7 + 2, $7 + run)
        expect("sensor_poll_sensor_up", $1, $2, 1, 1)
        # The default limits, beside every monitor.
        nominal = $2 == "TTC" ? 3.3 : $2 + 0
        expect("sensor_poll_temperature_max_celsius", $1, $2, 50, 50)
        expect("sensor_poll_temperature_crit_celsius", $1, $2, 60, 60)
        expect("sensor_poll_voltage_min_volts", $1, $2, nominal * 0.97 - 1e-9, nominal * 0.97 + 1e-9)
        expect("sensor_poll_voltage_max_volts", $1, $2, nominal * 1.03 - 1e-9, nominal * 1.03 + 1e-9)
        expect("sensor_poll_voltage_lcrit_volts", $1, $2, nominal * 0.95 - 1e-9, nominal * 0.95 + 1e-9)
        expect("sensor_poll_voltage_crit_volts", $1, $2, nominal * 1.05 - 1e-9, nominal * 1.05 + 1e-9)
        boards[$1] = 1
    }
    END {
        for (board in boards) expect("sensor_poll_board_up", board, "-", 1, 1)
        expect("sensor_poll_last_cycle_timestamp_seconds", "-", "-", first, last)
    }
' >"$work/expected.txt"
compare_samples "$work/expected.txt" "$work/scrape.txt" ||
    fail "node_exporter's /metrics differ from the crate"

metrics=$(curl -sf --max-time 5 "$node_exporter_url/metrics")
[[ $metrics == *$'\nnode_textfile_scrape_error 0'* ]] ||
    fail "node_exporter could not read the exported file"
promtool check metrics <"$work/textfile/sensor_poll.prom" ||
    fail "promtool check metrics rejects the exported file"

# A sound crate sets off no alert, not even a pending one: the rules match
# the exporter's names and labels, and the crate's supplies their nominals.
wait_for "the last cycle in Prometheus" 15 "" \
    prometheus_has "sensor_poll_last_cycle_timestamp_seconds >= $((start + 2))"
expect_no_alerts

# Ended by a signal, sensor_export leaves only its file for the collector.
kill -TERM "$export_pid"
wait_for "sensor_export to end on SIGTERM" 10 "" ended "$export_pid"
left=$(ls -A "$work/textfile")
[ "$left" = sensor_poll.prom ] || fail "the textfile folder holds: $left"
echo "node_exporter serves every reading of the last cycle"
