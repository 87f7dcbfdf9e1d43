# A plain awk rendering of a sensor_poll report as the CSV columns of
# sensor_export --format csv, the yardstick of its benchmark:
#   LC_ALL=C awk -f bench/export-csv.awk REPORT
BEGIN {
    ORS = "\r\n"
    print "time,run,cycle,board,sensor,status,temperature_celsius,voltage_volts," \
          "current_amperes,current_compensated_amperes,elapsed_seconds"
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", names, " ")
    for (i = 1; i <= 12; i++)
        month[names[i]] = i
}
# A board header with no block after it: the board whose reading failed.
function failed() {
    if (open != "")
        printf "%s,%d,%d,%s,,board_failed,,,,,\r\n", iso, run, cycle, open
    open = ""
}
/^==== CRATE HRW\. TOMA DE DATOS DE SENSORES ====$/ { failed(); run++; cycle = -1; next }
/^==== Hora: / {
    failed()
    cycle++
    split(substr($0, 12), f, " ")
    split(f[4], hms, ":")
    t = mktime(f[5] " " month[f[2]] " " f[3] " " hms[1] " " hms[2] " " hms[3])
    z = strftime("%z", t)
    iso = strftime("%Y-%m-%dT%H:%M:%S", t) substr(z, 1, 3) ":" substr(z, 4, 2)
    next
}
/^== KEP: / { failed(); board = "KEP" substr($0, 9); open = board; s = 0; next }
/^== NUV\./ { failed(); board = "NUV"; open = board; s = 0; next }
/^-- Sensor / {
    open = ""
    sensor = substr($0, 11)
    if (board == "NUV" && sensor == "1.8")
        sensor = "TTC"
    next
}
/^   Temp\(/ {
    n = split($0, f, "; ")
    for (i = 1; i <= n; i++)
        sub(/^.*: /, "", f[i])
    if (f[2] == "655.349976" && f[1] == "-0.031250" && f[5] == "-1") {
        printf "%s,%d,%d,%s,%s,no_answer,,,,,\r\n", iso, run, cycle, board, sensor
        next
    }
    e = f[5] + 0
    if (e < 0)
        e += 4294967296
    printf "%s,%d,%d,%s,%s,ok,%s,%s,%s,%s,%.0f\r\n", iso, run, cycle, board, sensor,
           f[1], f[2], f[3], f[4], e
}
END { failed() }
