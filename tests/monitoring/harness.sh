# shellcheck shell=bash
# Shared by the monitoring tests (sourced, not run): a temporary folder, real
# servers on 127.0.0.1 at free ports, bounded waits, and clean-up by process
# id on every way out.

set -euo pipefail

SKIP=77
work=""
pids=()

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A missing server package skips the test on a developer's machine; in CI the
# package must be there, so its absence is a failure.
require() {
    local program=$1 package=$2
    command -v "$program" >/dev/null 2>&1 && return 0
    if [ "${CI:-}" = true ]; then
        fail "$program not found: install Debian's $package (scripts/install-deps)"
    fi
    echo "SKIP: $program not found; install Debian's $package to run this test" >&2
    exit $SKIP
}

cleanup() {
    local status=$?
    local pid
    for pid in "${pids[@]}"; do
        stop_process "$pid"
    done
    if [ -n "$work" ] && [ -d "$work" ]; then
        if [ "$status" -ne 0 ] && [ "$status" -ne $SKIP ]; then
            # What the servers said is usually what explains a failure.
            local log
            for log in "$work"/*.log; do
                [ -s "$log" ] || continue
                echo "---- $(basename "$log") (last lines)" >&2
                tail -n 20 "$log" >&2
            done
        fi
        rm -rf "$work"
    fi
    exit "$status"
}

make_workdir() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/sensor_poll_monitoring.XXXXXX")
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Starts a program in the background with its output in $work/NAME.log and
# leaves its process id in $last_pid.
last_pid=""
start_background() {
    local name=$1
    shift
    "$@" >>"$work/$name.log" 2>&1 &
    last_pid=$!
    pids+=("$last_pid")
}

# Whether a process is still running (an ended child stays a zombie until it
# is waited for, and kill -0 still finds it).
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ]
}

ended() {
    ! running "$1"
}

stop_process() {
    local pid=$1
    if running "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            running "$pid" || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

# Runs the command until it succeeds, at most SECONDS: 0 when it did, 1 when
# the process PID (if given) ended first, 2 when the time ran out.
poll_until() {
    local seconds=$1 pid=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if [ -n "$pid" ] && ! running "$pid"; then
            return 1
        fi
        [ $SECONDS -lt $deadline ] || return 2
        sleep 0.2
    done
}

# As poll_until, failing the test with WHAT when it does not succeed.
wait_for() {
    local what=$1 seconds=$2 pid=$3
    shift
    poll_until "$@" && return 0
    case $? in
    1) fail "$what: the process $pid ended first" ;;
    *) fail "$what: not there after ${seconds}s" ;;
    esac
}

# A port below the kernel's ephemeral range that nothing listens on. Another
# process may still take it before the server binds it, so the servers below
# retry with a new port when their start fails.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 12000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
}

http_ok() {
    curl -sf -o /dev/null --max-time 2 "$1"
}

# node_exporter serving only the textfile collector over DIR, with the
# further options ARGS; sets node_exporter_url.
node_exporter_url=""
start_node_exporter() {
    local dir=$1 attempt port
    shift
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        start_background node_exporter prometheus-node-exporter \
            --web.listen-address="127.0.0.1:$port" \
            --collector.disable-defaults --collector.textfile \
            --collector.textfile.directory="$dir" --web.disable-exporter-metrics "$@"
        if poll_until 20 "$last_pid" http_ok "http://127.0.0.1:$port/metrics"; then
            node_exporter_url="http://127.0.0.1:$port"
            return 0
        fi
        echo "node_exporter did not start on port $port (attempt $attempt)" >&2
    done
    fail "node_exporter would not start"
}

# influxd with every folder in $work/influxdb and every listener on
# 127.0.0.1; sets influx_url.
influx_url=""
start_influxd() {
    local attempt http rpc dir=$work/influxdb
    for attempt in 1 2 3 4 5; do
        http=$(free_port)
        rpc=$(free_port)
        mkdir -p "$dir"
        cat >"$dir/influxdb.conf" <<EOF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc"
[meta]
  dir = "$dir/meta"
[data]
  dir = "$dir/data"
  wal-dir = "$dir/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[http]
  enabled = true
  bind-address = "127.0.0.1:$http"
  log-enabled = false
  unix-socket-enabled = false
[logging]
  level = "warn"
  suppress-logo = true
[ifql]
  enabled = false
[continuous_queries]
  enabled = false
EOF
        start_background influxd influxd run -config "$dir/influxdb.conf"
        if poll_until 30 "$last_pid" http_ok "http://127.0.0.1:$http/ping"; then
            influx_url="http://127.0.0.1:$http"
            return 0
        fi
        echo "influxd did not start on ports $http/$rpc (attempt $attempt)" >&2
    done
    fail "influxd would not start"
}

# A Prometheus server scraping TARGET (host:port) and evaluating the rules
# of the file RULES, both every second; sets prometheus_url.
prometheus_url=""
start_prometheus() {
    local target=$1 rules=$2 dir=$work/prometheus
    mkdir -p "$dir"
    cat >"$dir/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $rules
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ['$target']
EOF
    start_prometheus_config "$dir/prometheus.yml"
}

# A Prometheus server on the configuration file CONFIG, its data in
# $work/prometheus; sets prometheus_url.
start_prometheus_config() {
    local config=$1 attempt port dir=$work/prometheus
    mkdir -p "$dir"
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        start_background prometheus prometheus --config.file="$config" \
            --storage.tsdb.path="$dir/data" --web.listen-address="127.0.0.1:$port" \
            --log.level=warn
        if poll_until 30 "$last_pid" http_ok "http://127.0.0.1:$port/-/ready"; then
            prometheus_url="http://127.0.0.1:$port"
            return 0
        fi
        echo "prometheus did not start on port $port (attempt $attempt)" >&2
    done
    fail "prometheus would not start"
}

# The alert rules of the file RULES in a copy whose for: durations are all
# five seconds, so that a test need not wait minutes for an alert; prints
# the copy's path. Five scrape intervals, not one: a Prometheus that has just
# started evaluates its rules before its first scrape, and must not take a
# crate it has not scraped yet for a crate gone.
quick_rules() {
    local rules=$1 copy=$work/alerts-quick.yml
    sed -E 's/^( +for:).*/\1 5s/' "$rules" >"$copy"
    echo "$copy"
}

# sensor_export --listen is the exporter's own HTTP server. A build without
# it skips the tests that need it (and fails them under CI=true).
require_listen() {
    local help
    help=$("$sensor_export" --help 2>&1) || true
    [[ $help != *--listen* ]] || return 0
    if [ "${CI:-}" = true ]; then
        fail "$sensor_export has no --listen"
    fi
    echo "SKIP: $sensor_export has no --listen (not in sensor_export --help)" >&2
    exit $SKIP
}

# sensor_export --listen 127.0.0.1:PORT ARGS... as NAME (output in
# $work/NAME.log); sets listen_url and leaves the process id in $last_pid.
listen_url=""
start_listen() {
    local name=$1 attempt port pid
    shift
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        start_background "$name" "$sensor_export" --listen "127.0.0.1:$port" "$@"
        pid=$last_pid
        if poll_until 20 "$pid" http_ok "http://127.0.0.1:$port/metrics"; then
            listen_url="http://127.0.0.1:$port"
            last_pid=$pid
            return 0
        fi
        stop_process "$pid"
        echo "sensor_export did not listen on port $port (attempt $attempt)" >&2
    done
    fail "sensor_export --listen would not start"
}

# prometheus-alertmanager on the configuration file CONFIG, without
# clustering, its data in $work/alertmanager; sets alertmanager_url.
alertmanager_url=""
start_alertmanager() {
    local config=$1 attempt port dir=$work/alertmanager
    mkdir -p "$dir"
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        start_background alertmanager prometheus-alertmanager --config.file="$config" \
            --storage.path="$dir" --web.listen-address="127.0.0.1:$port" \
            --cluster.listen-address= --log.level=warn
        if poll_until 30 "$last_pid" http_ok "http://127.0.0.1:$port/-/ready"; then
            alertmanager_url="http://127.0.0.1:$port"
            return 0
        fi
        echo "alertmanager did not start on port $port (attempt $attempt)" >&2
    done
    fail "alertmanager would not start"
}

# A webhook receiver for Alertmanager: Python's http.server appending each
# notification it is sent, one JSON document a line, to $work/webhook.jsonl;
# sets webhook_url.
webhook_url=""
start_webhook() {
    local attempt port
    : >"$work/webhook.jsonl"
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        start_background webhook python3 -c '
import http.server, json, sys

class Receiver(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with open(sys.argv[2], "a") as out:
            out.write(json.dumps(json.loads(body)) + "\n")
        self.send_response(200)
        self.end_headers()

    def do_GET(self):
        self.send_response(200)
        self.end_headers()

http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Receiver).serve_forever()
' "$port" "$work/webhook.jsonl"
        if poll_until 20 "$last_pid" http_ok "http://127.0.0.1:$port/"; then
            webhook_url="http://127.0.0.1:$port/sensor-poll"
            return 0
        fi
        echo "the webhook receiver did not start on port $port (attempt $attempt)" >&2
    done
    fail "the webhook receiver would not start"
}

# The alerts Alertmanager holds, one a line:
#   alertname board sensor crate state
alertmanager_alerts() {
    curl -sf --max-time 5 "$alertmanager_url/api/v2/alerts" | jq -r '.[]
        | "\(.labels.alertname) \(.labels.board // "-") \(.labels.sensor // "-")"
          + " \(.labels.crate // "-") \(.status.state)"' | sort
}

# Processor time (user + system) of the process PID, in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat")
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<<"$stat"
}

# Processor time of the process PID in nanoseconds, from the scheduler's
# account (finer than the clock ticks of cpu_ticks, for a process that uses
# little).
cpu_ns() {
    awk '{ print $1 }' "/proc/$1/schedstat"
}

# A field of /proc/PID/status in KiB (VmRSS, VmHWM).
status_kib() {
    awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# Whether the query gives at least one sample in Prometheus.
prometheus_has() {
    curl -sf --max-time 5 "$prometheus_url/api/v1/query" --data-urlencode "query=$1" |
        jq -e '.data.result | length > 0' >/dev/null
}

# Whether Prometheus evaluated the rule group GROUP after the Unix time SINCE.
rules_evaluated_after() {
    local group=$1 since=$2
    curl -sf --max-time 5 "$prometheus_url/api/v1/rules" |
        jq -e --arg group "$group" --argjson since "$since" '.data.groups[]
            | select(.name == $group) | .lastEvaluation
            | sub("\\.[0-9]+"; "") | fromdateiso8601 > $since' >/dev/null
}

# Waits for an evaluation of the rule group sensor_poll that starts after
# now, then fails on any alert it left, firing or pending.
expect_no_alerts() {
    local since alerts
    since=$(date +%s)
    wait_for "an evaluation of the alert rules" 15 "" rules_evaluated_after sensor_poll "$since"
    alerts=$(prometheus_alerts)
    [ -z "$alerts" ] || fail "alerts on a sound crate:"$'\n'"$alerts"
}

# The pending and firing alerts in Prometheus, one a line:
#   alertname board sensor crate state: summary
prometheus_alerts() {
    curl -sf --max-time 5 "$prometheus_url/api/v1/alerts" | jq -r '.data.alerts[]
        | "\(.labels.alertname) \(.labels.board // "-") \(.labels.sensor // "-")"
          + " \(.labels.crate // "-") \(.state): \(.annotations.summary)"' | sort
}

# A crate with six readout boards and the timing board at the addresses of
# examples/config.txt, described per reported sensor:
#   board sensor channel temperature voltage sense-voltage elapsed
# Voltages go to both inputs of a monitor, so the value reported does not
# depend on which input a sensor is wired to; the channels differ, so each
# reported sensor shows its own monitor. Values lie on the chips' steps. One
# elapsed-time counter is past 2^31 s, which the report prints as negative.
CRATE_TABLE="\
KEP0 5.0 1 31.5    5.02 0.0125  3600
KEP0 3.3 2 30.25   3.29 0.0061  3600
KEP0 1.8 3 29.0625 1.81 0.003   3600
KEP1 5.0 1 32.75   5.01 0.0131  7200
KEP1 3.3 2 31.125  3.28 0.0058  7200
KEP1 1.8 3 30.5    1.8  0.0029  7200
KEP2 5.0 1 28.25   4.99 0.0119  86400
KEP2 3.3 2 27.5    3.31 0.0063  86400
KEP2 1.8 3 26.875  1.79 0.0031  86400
KEP3 5.0 1 35.0625 5.03 0.0142  120
KEP3 3.3 2 34.5    3.3  0.0066  120
KEP3 1.8 3 33.75   1.82 0.0033  120
KEP4 5.0 1 -5.25   5    0.0101  2592000
KEP4 3.3 2 -4.5    3.3  0.0052  2592000
KEP4 1.8 3 -3.0625 1.8  -0.0012 2592000
KEP5 5.0 1 40.125  4.98 0.0155  31536000
KEP5 3.3 2 39.75   3.27 0.0071  31536000
KEP5 1.8 3 38.5    1.78 0.0035  3000000000
NUV  5.0 1 37.25   5.02 0.0098  600
NUV  3.3 0 36.5    3.31 0.0044  600
NUV  TTC 2 35.875  3.29 0.0021  600"

# Writes config.txt (the example's: PERIODO 1, NUMCICLOS 3, lecturas.txt) and
# crate.sim into DIR; FAULT_BOARD gets the statement FAULT.
write_crate() {
    local dir=$1 fault_board=${2:-} fault=${3:-}
    cp "$top/examples/config.txt" "$dir/config.txt"
    awk -v fault_board="$fault_board" -v fault="$fault" '
        function address(b) {
            return b == "NUV" ? 9437184 : 8388608 + 65536 * substr(b, 4)
        }
        $1 != board {
            if (board == fault_board && fault != "") print fault
            board = $1
            print "board " substr(board, 1, 3) " " address(board)
        }
        { printf "sensor %s temp=%s vad=%s vdd=%s vsens=%s etm=%s\n", $3, $4, $5, $5, $6, $7 }
        END { if (board == fault_board && fault != "") print fault }
    ' <<<"$CRATE_TABLE" >"$dir/crate.sim"
}

# The values sensor_poll reports for the crate table, one line per sensor:
#   board sensor temperature voltage current compensated elapsed
# quantized as the chips do (1/32 degree, 10 mV, sense voltage in 1/4096 V
# over the boards' 5100 ohm) and computed in double precision; the report
# computes the currents in single precision, so they agree to within one
# unit of the report's sixth decimal.
expected_values() {
    awk '
        function round(x) { return x < 0 ? -int(-x + 0.5) : int(x + 0.5) }
        {
            current = round($6 * 4096) / (5100 * 4096)
            printf "%s %s %.6f %.6f %.9g %.9g %s\n", $1, $2, round($4 * 32) / 32,
                   round($5 * 100) / 100, current, current * 101666, $7
        }
    ' <<<"$CRATE_TABLE"
}

# Starts sensor_poll in DIR on its crate.sim; leaves its id in $last_pid.
start_sensor_poll() {
    local dir=$1
    start_background sensor_poll env -C "$dir" VMESIM_CRATE="$dir/crate.sim" \
        "$(realpath "$sensor_poll")"
}

# Runs sensor_poll in DIR to its end, at most a minute; returns its status.
run_sensor_poll() {
    local dir=$1 status=0 program
    program=$(realpath "$sensor_poll")
    (cd "$dir" && VMESIM_CRATE="$dir/crate.sim" timeout 60 "$program" </dev/null \
        >>"$work/sensor_poll.log" 2>&1) || status=$?
    [ $status -ne 124 ] || fail "sensor_poll did not end within 60 s"
    return $status
}

# Compares samples, one "key value" a line in OBSERVED, with EXPECTED, one
# "key low high" a line: every key once, every value a number in its range,
# nothing else. Prints each difference.
compare_samples() {
    awk '
        NR == FNR { low[$1] = $2 + 0; high[$1] = $3 + 0; next }
        {
            seen[$1]++
            if (!($1 in low)) {
                print "unexpected: " $0; bad = 1
            } else if ($2 !~ /^-?[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?$/) {
                print "not a number: " $0; bad = 1
            } else if ($2 + 0 < low[$1] || $2 + 0 > high[$1]) {
                printf "wrong: %s = %s, expected %.17g..%.17g\n", $1, $2, low[$1], high[$1]
                bad = 1
            }
        }
        END {
            for (k in low) {
                if (!(k in seen)) { print "missing: " k; bad = 1 }
                else if (seen[k] > 1) { print "repeated " seen[k] " times: " k; bad = 1 }
            }
            exit bad
        }
    ' "$1" "$2"
}

# The sensor_poll samples of a scrape as "metric|board|sensor|crate value"
# ("-" for a label that is not there).
scrape_samples() {
    curl -sf --max-time 5 "$1/metrics" | awk '
        function label(name) {
            if (match($0, "[{,]" name "=\"[^\"]*\"")) {
                return substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
            }
            return "-"
        }
        /^sensor_poll_/ {
            metric = $1
            sub(/\{.*/, "", metric)
            print metric "|" label("board") "|" label("sensor") "|" label("crate"), $NF
        }
    '
}
