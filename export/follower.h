#ifndef EXPORT_FOLLOWER_H
#define EXPORT_FOLLOWER_H

#include "diagnostics.h"
#include "reportparser.h"
#include "writer.h"

#include <string>

namespace sensor_export {

// Keeps reading a report that sensor_poll is writing, until SIGINT, SIGTERM
// or SIGHUP (standard input or a pipe: also until its end). Everything
// already in the file is read first. Waiting costs no processor time: the
// file is watched with inotify, and looked at once a second besides.
//
// - A report that does not exist yet is waited for (its folder must exist).
// - A cycle or board is handed on as soon as it is complete; the writer
//   publishes whenever the reader has caught up.
// - The file emptied and written again (shorter than the place reached, or
//   its first bytes or the last bytes read no longer there): when it starts
//   with a report header, sensor_poll was started again and a new run is
//   followed from the top; without one (logrotate's copytruncate), the same
//   run goes on from the file's start, losing nothing already read.
// - A file replaced by another of the same name is read to its end, then the
//   new one is followed as a new report.
// - Once the file has not grown for settleSeconds, a board header without
//   its block is taken as the failed board that ended the run (sensor_poll
//   exits then), and the cycle as complete.
// False on an error (the input cannot be read or is not a report, or the
// output failed).
bool followReport(const std::string &name, ReportParser &parser, Writer &writer, Diagnostics &diag,
                  double settleSeconds);

} // namespace sensor_export

#endif
