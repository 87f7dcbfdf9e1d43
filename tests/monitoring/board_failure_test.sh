#!/usr/bin/env bash
# A readout board that stops answering in the second cycle ends sensor_poll's
# run; the exporter following the report shows that board as down on
# node_exporter, without readings, the boards read before it as up and the
# boards that the run never reached in that cycle as down (not gone); a
# Prometheus server with the example alert rules raises the alert for each
# board down.
#   board_failure_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT
top=$1 sensor_poll=$2 sensor_export=$3
# shellcheck source=tests/monitoring/harness.sh
source "$(dirname "$0")/harness.sh"

require prometheus-node-exporter prometheus-node-exporter
require promtool prometheus
require prometheus prometheus
require curl curl
require jq jq

export TZ=CET-1CEST,M3.5.0,M10.5.0/3
crate=7

make_workdir
mkdir "$work/run" "$work/textfile"
# Three Convert T per board and cycle: the fault starts after the fourth, in
# the board's first reading of the second cycle.
write_crate "$work/run" KEP3 "fault nack after=4"
start_node_exporter "$work/textfile"
start_prometheus "${node_exporter_url#http://}" "$top/examples/prometheus/alerts.yml"

start_sensor_poll "$work/run"
poll_pid=$last_pid
wait_for "the report's header" 20 "$poll_pid" test -s "$work/run/lecturas.txt"
start_background sensor_export "$sensor_export" --follow --format prometheus --tag crate=$crate \
    --output "$work/textfile/sensor_poll.prom" "$work/run/lecturas.txt"
export_pid=$last_pid
wait "$poll_pid" || true
if [ "$(grep -c '^==== Hora: ' "$work/run/lecturas.txt")" != 2 ] ||
    [ "$(tail -n 1 "$work/run/lecturas.txt")" != "== KEP: 3" ]; then
    fail "the report does not end with the failed board's header in the second cycle"
fi

board_down() {
    scrape_samples "$node_exporter_url" >"$work/scrape.txt"
    grep -qx "sensor_poll_board_up|KEP3|-|$crate 0" "$work/scrape.txt"
}
wait_for "KEP3 down on node_exporter" 15 "$export_pid" board_down

for board in KEP0 KEP1 KEP2; do
    grep -qx "sensor_poll_board_up|$board|-|$crate 1" "$work/scrape.txt" ||
        fail "$board is not up: $(grep "board_up|$board|" "$work/scrape.txt")"
done
for board in KEP4 KEP5 NUV; do
    grep -qx "sensor_poll_board_up|$board|-|$crate 0" "$work/scrape.txt" ||
        fail "$board, not reached, is not down: $(grep "board_up|$board|" "$work/scrape.txt")"
done
# Their readings of the first cycle are not passed off as current ones.
! grep -v '^sensor_poll_board_up|' "$work/scrape.txt" | grep -E '\|(KEP3|KEP4|KEP5|NUV)\|' ||
    fail "readings of the boards not read are still exported"
promtool check metrics <"$work/textfile/sensor_poll.prom" ||
    fail "promtool check metrics rejects the exported file"

expected=$(for board in KEP3 KEP4 KEP5 NUV; do
    echo "SensorPollBoardReadingFailed $board - $crate firing: Crate $crate board $board:" \
        "not read (its reading failed, or sensor_poll stopped before reaching it)"
done | sort)
alert_raised() {
    [ "$(prometheus_alerts)" = "$expected" ]
}
poll_until 20 "" alert_raised ||
    fail "Prometheus alerts, expected only: $expected"$'\n'"$(prometheus_alerts)"
echo "the failed board shows as down and raises its alert"
