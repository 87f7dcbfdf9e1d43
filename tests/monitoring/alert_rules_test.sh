#!/usr/bin/env bash
# The example alert rules load in Prometheus and pass their unit tests; the
# example Prometheus and Alertmanager configurations load.
#   alert_rules_test.sh RULES_DIR
rules=$1
# shellcheck source=tests/monitoring/harness.sh
source "$(dirname "$0")/harness.sh"

require promtool prometheus

promtool check rules "$rules/alerts.yml" || fail "promtool check rules rejects alerts.yml"
promtool test rules "$rules/alerts_test.yml" || fail "the alert rules fail their tests"

# The Prometheus and Alertmanager examples load: the configuration with its
# rules and the crates of its file-based discovery.
promtool check config "$rules/prometheus.yml" || fail "promtool check config rejects prometheus.yml"
require amtool prometheus-alertmanager
amtool check-config "$rules/alertmanager.yml" || fail "amtool rejects alertmanager.yml"
