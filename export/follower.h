#ifndef EXPORT_FOLLOWER_H
#define EXPORT_FOLLOWER_H

#include "diagnostics.h"
#include "reportparser.h"
#include "writer.h"

#include <string>

namespace sensor_export {

// Keeps reading a report that sensor_poll is writing, until SIGINT or
// SIGTERM (standard input or a pipe: also until its end). Everything already
// in the file is read first. Waiting costs no processor time: the file is
// watched with inotify, and looked at once a second besides.
//
// - A cycle or board is handed on as soon as it is complete; the writer
//   publishes whenever the reader has caught up.
// - sensor_poll started again empties the file and writes a new header: the
//   file shrinking, or its first bytes changing, starts a new run from the
//   top. A file replaced by another of the same name is opened again.
// - Once the file has not grown for settleSeconds, a board header without
//   its block is taken as the failed board that ended the run (sensor_poll
//   exits then), and the cycle as complete.
// False on an error (the input cannot be read or is not a report, or the
// output failed).
bool followReport(const std::string &name, ReportParser &parser, Writer &writer, Diagnostics &diag,
                  double settleSeconds);

} // namespace sensor_export

#endif
