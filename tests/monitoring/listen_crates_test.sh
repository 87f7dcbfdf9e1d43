#!/usr/bin/env bash
# Five simulated crates, each with its own sensor_poll and sensor_export
# --listen (its own --tag crate=N and port), scraped by one Prometheus through
# the file-based discovery of examples/prometheus (the test's copies of
# prometheus.yml and crates.yml, with its ports and one-second intervals),
# with the example rules (for: shortened to five seconds) and a real Alertmanager
# on a copy of examples/prometheus/alertmanager.yml. One monitor of one crate
# is above its alarm limit: the alarm that reaches Alertmanager, and the
# notification its webhook receives, name that crate, board and monitor only,
# and the warning on the same monitor is held back. Prints what one crate's
# exporter cost in processor time and memory over the run.
#   listen_crates_test.sh SOURCE_DIR SENSOR_POLL SENSOR_EXPORT
top=$1 sensor_poll=$2 sensor_export=$3
# shellcheck source=tests/monitoring/harness.sh
source "$(dirname "$0")/harness.sh"

require promtool prometheus
require prometheus prometheus
require prometheus-alertmanager prometheus-alertmanager
require amtool prometheus-alertmanager
require python3 python3
require curl curl
require jq jq
require_listen

export TZ=CET-1CEST,M3.5.0,M10.5.0/3
examples=$top/examples/prometheus
crates=5 hot=3

served_cycle() {
    curl -sf --max-time 5 "$1/metrics" | grep -q '^sensor_poll_last_cycle_timestamp_seconds'
}

make_workdir
mkdir "$work/prometheus"

# Alertmanager sends to the test's webhook, and without the example's
# half-minute wait for more alerts of the same board.
start_webhook
sed -e "s|url: http://127.0.0.1:9095/sensor-poll|url: $webhook_url|" \
    -e 's/^\( *group_wait:\).*/\1 1s/' -e 's/^\( *group_interval:\).*/\1 1s/' \
    "$examples/alertmanager.yml" >"$work/alertmanager.yml"
grep -q "url: $webhook_url\$" "$work/alertmanager.yml" ||
    fail "alertmanager.yml no longer has the webhook URL the test replaces"
amtool check-config "$work/alertmanager.yml" >/dev/null || fail "amtool rejects the test's copy"
start_alertmanager "$work/alertmanager.yml"

# The hot crate's KEP2 1.8 monitor (26.875 degrees in the crate table) is at
# 65 degrees: above the warning (50) and the alarm (60) limits.
for n in $(seq $crates); do
    mkdir "$work/crate$n"
    write_crate "$work/crate$n"
    if [ "$n" = $hot ]; then
        sed -i 's/temp=26.875 /temp=65 /' "$work/crate$n/crate.sim"
        grep -q 'temp=65 ' "$work/crate$n/crate.sim" || fail "the hot monitor is not in the crate"
    fi
    start_sensor_poll "$work/crate$n"
    poll_pids[n]=$last_pid
done
targets=""
for n in $(seq $crates); do
    wait_for "crate $n's report header" 20 "${poll_pids[n]}" test -s "$work/crate$n/lecturas.txt"
    start_listen "sensor_export$n" --tag "crate=$n" "$work/crate$n/lecturas.txt"
    export_pids[n]=$last_pid
    export_starts[n]=$(date +%s.%N)
    export_urls[n]=$listen_url
    targets+="    - ${listen_url#http://}"$'\n'
done
for n in $(seq $crates); do
    wait_for "crate $n's first cycle on /metrics" 30 "${export_pids[n]}" \
        served_cycle "${export_urls[n]}"
done
printf -- '- targets:\n%s  labels:\n    room: test\n' "$targets" >"$work/prometheus/crates.yml"

# The example prometheus.yml, with one-second intervals, the test's
# Alertmanager and the quick copy of the rules; crates.yml beside it. It
# starts once every crate has a cycle to serve, first without the rules:
# Prometheus takes up to five seconds to start scraping what its discovery
# found, and with for: shortened to seconds the rule on crates gone would
# fire before the first scrape, as it never does with its five minutes.
sed -e 's/^\( *scrape_interval:\).*/\1 1s/' -e 's/^\( *evaluation_interval:\).*/\1 1s/' \
    -e "s|'127.0.0.1:9093'|'${alertmanager_url#http://}'|" \
    -e "s|^  - alerts.yml\$|  - $(quick_rules "$examples/alerts.yml")|" \
    "$examples/prometheus.yml" >"$work/prometheus/prometheus.yml"
if ! grep -q "${alertmanager_url#http://}" "$work/prometheus/prometheus.yml" ||
    ! grep -q "alerts-quick.yml" "$work/prometheus/prometheus.yml"; then
    fail "prometheus.yml no longer has the lines the test replaces"
fi
promtool check config "$work/prometheus/prometheus.yml" >/dev/null ||
    fail "promtool rejects the test's copy of prometheus.yml"
mv "$work/prometheus/prometheus.yml" "$work/prometheus/with-rules.yml"
grep -v alerts-quick.yml "$work/prometheus/with-rules.yml" >"$work/prometheus/prometheus.yml"
start_prometheus_config "$work/prometheus/prometheus.yml"
prometheus_pid=$last_pid

# Every crate is scraped, with its own crate label and the discovery's label.
all_crates_scraped() {
    prometheus_has "count(count by (crate) (sensor_poll_board_up{room=\"test\"})) == $crates"
}
wait_for "all $crates crates in Prometheus" 30 "" all_crates_scraped

# Now the rules: SIGHUP makes Prometheus read its configuration again.
rules_loaded() {
    curl -sf --max-time 5 "$prometheus_url/api/v1/rules" |
        jq -e '.data.groups[] | select(.name == "sensor_poll")' >/dev/null
}
cp "$work/prometheus/with-rules.yml" "$work/prometheus/prometheus.yml"
kill -HUP "$prometheus_pid"
wait_for "the rules in Prometheus" 20 "$prometheus_pid" rules_loaded

expected="SensorPollTemperatureAlarm KEP2 1.8 $hot active
SensorPollTemperatureWarning KEP2 1.8 $hot suppressed"
alarm_in_alertmanager() {
    [ "$(alertmanager_alerts)" = "$expected" ]
}
poll_until 40 "" alarm_in_alertmanager ||
    fail "Alertmanager holds, expected:"$'\n'"$expected"$'\n'"got:"$'\n'"$(alertmanager_alerts)"

# Prometheus, once it has evaluated the rules on every crate's readings,
# alerts on that monitor only, pending alerts included.
since=$(date +%s)
wait_for "an evaluation of the alert rules" 15 "" rules_evaluated_after sensor_poll "$since"
alerts=$(prometheus_alerts | awk '{ print $1, $2, $3, $4, $5 }')
[ "$alerts" = "SensorPollTemperatureAlarm KEP2 1.8 $hot firing:
SensorPollTemperatureWarning KEP2 1.8 $hot firing:" ] ||
    fail "Prometheus alerts on more than the hot monitor:"$'\n'"$alerts"

# The webhook: a notification for the hot crate's board, grouped by crate and
# board, with the alarm and without the warning it holds back.
notified() {
    jq -e --arg crate $hot 'select(.groupLabels == {crate: $crate, board: "KEP2"})
        | .alerts[] | select(.labels.alertname == "SensorPollTemperatureAlarm"
        and .status == "firing")' "$work/webhook.jsonl" >/dev/null
}
wait_for "the alarm's notification at the webhook" 20 "" notified
others=$(jq -r --arg crate $hot '.alerts[] | select(.labels.crate != $crate
    or .labels.board != "KEP2" or .labels.sensor != "1.8"
    or .labels.alertname != "SensorPollTemperatureAlarm")
    | "\(.labels.alertname) \(.labels.crate) \(.labels.board) \(.status)"' "$work/webhook.jsonl")
[ -z "$others" ] || fail "the webhook was told about more than the alarm:"$'\n'"$others"

# What one crate's exporter costs: its processor time since it started and
# its memory, after following a whole run of its crate, scraped every second.
wait_for "crate 1's sensor_poll to end" 60 "" ended "${poll_pids[1]}"
pid=${export_pids[1]}
awk -v ns="$(cpu_ns "$pid")" -v start="${export_starts[1]}" -v now="$(date +%s.%N)" \
    -v rss="$(status_kib "$pid" VmRSS)" -v hwm="$(status_kib "$pid" VmHWM)" \
    -v scrapes="$(curl -sf --max-time 5 "$prometheus_url/api/v1/query" \
        --data-urlencode "query=count_over_time(up{instance=\"${export_urls[1]#http://}\"}[10m])" |
        jq -r '.data.result[0].value[1] // "?"')" 'BEGIN {
        cpu = ns / 1e9; wall = now - start
        printf "one crate'"'"'s exporter: %.1f ms of processor time in %.1f s (%.3f%% of a core)", cpu * 1000, wall, 100 * cpu / wall
        printf " following its crate and serving %s scrapes; resident %d KiB (peak %d KiB)\n", scrapes, rss, hwm
    }'
echo "one crate's alarm reaches Alertmanager, naming that crate and board only"
