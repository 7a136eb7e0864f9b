// What a run asks of its process before it opens any file.
#pragma once

// A standard stream that was closed when the program started (started with
// "<&- >&- 2>&-", or by a daemon) is opened on /dev/null.  Otherwise the
// first files that the run opens would take its descriptors 0 to 2, and
// the console would write into them.
void openClosedStandardStreams();

// The signals that stop a run from outside: SIGINT (an interrupt from the
// terminal), SIGTERM (a scheduler or kill), SIGHUP (the terminal closed) and
// SIGXCPU (the CPU-time limit).  Each one not ignored when the program
// started (nohup ignores SIGHUP, a shell SIGINT of a background job) removes
// the files the run had not finished, says on the console and in the log
// that the run was stopped and by which signal, and then ends the process by
// that signal as if it were not handled.  SIGXFSZ (a file-size limit) is
// ignored, so that the write that meets the limit fails and the writer halts
// naming its file.  An exit removes the unfinished files too.
void installStopHandlers();
