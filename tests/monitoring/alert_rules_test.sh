#!/usr/bin/env bash
# The example alert rules load in Prometheus and pass their unit tests.
#   alert_rules_test.sh RULES_DIR
rules=$1
# shellcheck source=tests/monitoring/harness.sh
source "$(dirname "$0")/harness.sh"

require promtool prometheus

promtool check rules "$rules/alerts.yml" || fail "promtool check rules rejects alerts.yml"
promtool test rules "$rules/alerts_test.yml" || fail "the alert rules fail their tests"
