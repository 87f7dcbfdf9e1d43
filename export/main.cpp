// sensor_export: sensor_poll reports out to CSV, InfluxDB, Prometheus and plots.
#include "exporter.h"
#include "options.h"

int main(int argc, char **argv) {
    sensor_export::CommandLine commandLine = sensor_export::parseCommandLine(argc, argv);
    if (!commandLine.run)
        return commandLine.status;
    return sensor_export::runExport(commandLine.options);
}
