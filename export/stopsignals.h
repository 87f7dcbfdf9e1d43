#ifndef EXPORT_STOPSIGNALS_H
#define EXPORT_STOPSIGNALS_H

namespace sensor_export {

// SIGINT and SIGTERM only ask the program to stop: it finishes what it is
// writing (a replaced file is never left half-made or as a stray temporary
// file) and ends at the next point where it checks.
void installStopHandlers();
bool stopRequested();
// SIGHUP asks for a stop too (a server whose terminal went away).
void stopOnHangup();
// Readable once a stop was asked for, to wake a wait on poll().
int stopFd();

} // namespace sensor_export

#endif
