# shellcheck shell=bash
# Shared by the service tests (sourced): the shipped unit files' own command
# lines, run in a temporary root instead of by systemd (which cannot boot on
# these machines). A line is read from the unit file in the source tree as
# systemd reads it (continuation lines joined, %i and %% replaced, $$ made
# $), its paths moved below the temporary root: /var/lib and /usr/bin there,
# where usr/bin holds the build's programs.
#   unit_setup ROOT SENSOR_POLL SENSOR_EXPORT SENSOR_POLL_ARCHIVE
#   unit_value UNIT_FILE KEY INSTANCE     -> the value, on standard output
#   unit_run UNIT_FILE KEY INSTANCE       runs the line in the unit's folder

unit_root=""

unit_setup() {
    unit_root=$1
    mkdir -p "$unit_root/usr/bin" "$unit_root/var/lib/sensor-poll" \
        "$unit_root/var/lib/prometheus/node-exporter"
    ln -sf "$2" "$unit_root/usr/bin/sensor_poll"
    ln -sf "$3" "$unit_root/usr/bin/sensor_export"
    ln -sf "$4" "$unit_root/usr/bin/sensor_poll-archive"
}

unit_value() {
    local file=$1 key=$2 instance=$3
    local value
    value=$(awk -v key="$key" '
        BEGIN { found = 0 }
        {
            line = $0
            if (joining) { value = value " " line }
            else if (index(line, key "=") == 1) { value = substr(line, length(key) + 2); found = 1 }
            else next
            joining = sub(/\\$/, "", value)
            if (!joining) { print value; exit }
        }
        END { if (!found) exit 1 }' "$file") || { echo "no $key= in $file" >&2; return 1; }
    value=${value//%i/$instance}
    value=${value//%%/%}
    value=${value//\$\$/\$}
    value=${value//\/var\/lib\//$unit_root/var/lib/}
    value=${value//\/usr\/bin\//$unit_root/usr/bin/}
    printf '%s\n' "$value"
}

unit_run() {
    (unit_exec "$@")
}

# A crate folder of one readout board (a cycle well under a second), no
# period between cycles: ONE_BOARD_FOLDER DIR CYCLES
one_board_folder() {
    local dir=$1 cycles=$2
    run_folder "$dir" "$cycles"
    sed -i -E '/^(KEP_[1-5]|NUV) =/d' "$dir/config.txt"
}

# The cycles of a report or of a piece of one (gzipped or not).
count_cycles() {
    local file=$1
    [ -e "$file" ] || { echo 0; return 0; }
    case $file in
    *.gz) zcat "$file" | grep -c '^==== Hora: ' || true ;;
    *) grep -c '^==== Hora: ' "$file" || true ;;
    esac
}

# As unit_run, replacing the calling (background) shell, so that its process
# id is the program's.
unit_exec() {
    local file=$1 key=$2 instance=$3
    local line folder
    line=$(unit_value "$file" "$key" "$instance")
    folder=$(unit_value "$file" WorkingDirectory "$instance")
    local -a command
    eval "command=($line)"
    cd "$folder" && exec "${command[@]}" </dev/null
}

# The shipped log rotation for the temporary root: the same stanza, its path
# below the root, run as the test's own user: ROTATION_CONFIG SOURCE_DIR OUT
rotation_config() {
    sed -e "s|/var/lib/sensor-poll/|$unit_root/var/lib/sensor-poll/|" \
        -e "s|^\( *\)su .*|\1su $(id -un) $(id -gn)|" \
        -e "s|^\( *\)createolddir .*|\1createolddir 0750 $(id -un) $(id -gn)|" \
        "$1/packaging/logrotate/sensor-poll" >"$2"
}
