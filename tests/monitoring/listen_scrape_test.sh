#!/usr/bin/env bash
# A real Prometheus scrapes sensor_export --listen while sensor_poll reads the
# simulated crate. The exporter's /metrics holds the same samples as
# --format prometheus on the same report, the crate's readings and the
# limits beside them (the defaults, and two overrides of a limits file), and
# passes promtool's lint; Prometheus ends up
# with the same values, saw the cycles go by, and raises no alert on a sound
# crate. SIGTERM ends the exporter with status 0.
#   listen_scrape_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT
top=$1 sensor_poll=$2 sensor_export=$3
# shellcheck source=tests/monitoring/harness.sh
source "$(dirname "$0")/harness.sh"

require promtool prometheus
require prometheus prometheus
require curl curl
require jq jq
require_listen

export TZ=CET-1CEST,M3.5.0,M10.5.0/3
crate=7

make_workdir
mkdir "$work/run"
write_crate "$work/run"
report=$work/run/lecturas.txt
# One monitor's temperature limits, and the warning band of every 3.3 V
# supply; the rest keep the defaults.
cat >"$work/limits.conf" <<'LIMITS'
[KEP3 5.0]
temperature_warn = 55
temperature_alarm = 70
[* 3.3]
supply_warn_percent = 4
LIMITS

start=$(date +%s)
start_sensor_poll "$work/run"
poll_pid=$last_pid
wait_for "the report's header" 20 "$poll_pid" test -s "$report"
start_listen sensor_export --limits "$work/limits.conf" --tag crate=$crate "$report"
export_pid=$last_pid
start_prometheus "${listen_url#http://}" "$top/examples/prometheus/alerts.yml"

type=$(curl -sf --max-time 5 -o /dev/null -w '%{content_type}' "$listen_url/metrics")
[[ $type == "text/plain; version=0.0.4"* ]] || fail "/metrics is served as '$type'"
wait "$poll_pid" || fail "sensor_poll ended with status $?"
end=$(date +%s)

# The report is complete now: --format prometheus on it is the reference.
"$sensor_export" --format prometheus --limits "$work/limits.conf" --tag crate=$crate "$report" \
    >"$work/file.prom" ||
    fail "sensor_export --format prometheus failed on the report"
last=$(awk '/^sensor_poll_last_cycle_timestamp_seconds/ { print $NF }' "$work/file.prom")
[ -n "$last" ] || fail "no last cycle in the --format prometheus output"
last_cycle_served() {
    curl -sf --max-time 5 "$listen_url/metrics" >"$work/metrics.txt" &&
        grep -q "^sensor_poll_last_cycle_timestamp_seconds{.*} $last\$" "$work/metrics.txt"
}
wait_for "the last cycle on /metrics" 15 "$export_pid" last_cycle_served

families() { grep -E '^(# (HELP|TYPE) )?sensor_poll_' "$1" | LC_ALL=C sort; }
diff <(families "$work/file.prom") <(families "$work/metrics.txt") ||
    fail "/metrics and --format prometheus differ on the same report (< file, > /metrics)"
promtool check metrics <"$work/metrics.txt" || fail "promtool check metrics rejects /metrics"

# The crate's own values, and the limits: by default 50 / 60 degrees C, 3 / 5 %
# of each supply's nominal value (the timing board's TTC supply is 3.3 V),
# with the overrides of the limits file.
expected_values | awk -v crate=$crate -v first=$((start + 2)) -v last="$end" \
    -v run=$((end - start + 1)) '
    function expect(metric, board, sensor, low, high) {
        printf "%s|%s|%s|%s %.17g %.17g\n", metric, board, sensor, crate, low, high
    }
    function limit(metric, board, sensor, value) {
        expect(metric, board, sensor, value - 1e-6, value + 1e-6)
    }
    {
        expect("sensor_poll_temperature_celsius", $1, $2, $3, $3)
        expect("sensor_poll_voltage_volts", $1, $2, $4, $4)
        expect("sensor_poll_current_amperes", $1, $2, $5 - 1.000001e-6, $5 + 1.000001e-6)
        expect("sensor_poll_current_compensated_amperes", $1, $2, $6 - 1.000001e-6,
               $6 + 1.000001e-6)
        expect("sensor_poll_elapsed_seconds", $1, $2, $7 + 2, $7 + run)
        expect("sensor_poll_sensor_up", $1, $2, 1, 1)
        nominal = $2 == "TTC" ? 3.3 : $2 + 0
        hot = $1 == "KEP3" && $2 == "5.0"
        warn = $2 == "3.3" ? 0.04 : 0.03
        limit("sensor_poll_temperature_max_celsius", $1, $2, hot ? 55 : 50)
        limit("sensor_poll_temperature_crit_celsius", $1, $2, hot ? 70 : 60)
        limit("sensor_poll_voltage_min_volts", $1, $2, nominal * (1 - warn))
        limit("sensor_poll_voltage_max_volts", $1, $2, nominal * (1 + warn))
        limit("sensor_poll_voltage_lcrit_volts", $1, $2, nominal * 0.95)
        limit("sensor_poll_voltage_crit_volts", $1, $2, nominal * 1.05)
        boards[$1] = 1
    }
    END {
        for (board in boards) expect("sensor_poll_board_up", board, "-", 1, 1)
        expect("sensor_poll_last_cycle_timestamp_seconds", "-", "-", first, last)
    }
' >"$work/expected.txt"
scrape_samples "$listen_url" >"$work/scrape.txt"
compare_samples "$work/expected.txt" "$work/scrape.txt" || fail "/metrics differs from the crate"

# The exporter's own health: its version, and the age of the last cycle.
grep -Eq '^sensor_export_build_info\{([^}]*,)?version="[^"]+"[^}]*\} 1$' "$work/metrics.txt" ||
    fail "no sensor_export_build_info{version} 1 on /metrics"
age=$(awk '/^sensor_export_last_cycle_age_seconds/ { print $NF }' "$work/metrics.txt")
now=$(date +%s)
awk -v age="$age" -v most=$((now - last + 1)) 'BEGIN { exit !(age ~ /^[0-9.e+-]+$/ &&
    age >= 0 && age <= most) }' || fail "sensor_export_last_cycle_age_seconds is '$age'"

# Prometheus: the same values once it has scraped the last cycle, after
# having seen earlier ones while sensor_poll was running.
wait_for "the last cycle in Prometheus" 15 "" \
    prometheus_has "sensor_poll_last_cycle_timestamp_seconds == $last"
prometheus_has "changes(sensor_poll_last_cycle_timestamp_seconds[10m]) > 0" ||
    fail "Prometheus saw one cycle only: the exporter did not follow the run"
curl -sf --max-time 5 "$prometheus_url/api/v1/query" \
    --data-urlencode "query={__name__=~\"sensor_poll_.+\",crate=\"$crate\"}" | jq -r '
    .data.result[] | "\(.metric.__name__)|\(.metric.board // "-")|\(.metric.sensor // "-")"
        + "|\(.metric.crate) \(.value[1])"' >"$work/prometheus.txt"
awk '{ print $1, $2, $2 }' "$work/scrape.txt" >"$work/served.txt"
compare_samples "$work/served.txt" "$work/prometheus.txt" ||
    fail "Prometheus's values differ from /metrics"

# A sound crate: nothing to alert on, not even pending, with the limits now
# coming from the exporter.
expect_no_alerts

kill -TERM "$export_pid"
wait_for "sensor_export to end on SIGTERM" 10 "" ended "$export_pid"
status=0
wait "$export_pid" || status=$?
[ $status -eq 0 ] || fail "sensor_export ended with status $status on SIGTERM"
echo "Prometheus scraped every reading and limit of the crate from sensor_export --listen"
