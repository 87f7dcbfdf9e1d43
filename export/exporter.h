#ifndef EXPORT_EXPORTER_H
#define EXPORT_EXPORTER_H

#include "options.h"

namespace sensor_export {

// Runs the export the options ask for; returns the exit status.
int runExport(const Options &options);

} // namespace sensor_export

#endif
