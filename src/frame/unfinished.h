// Files being written under a temporary name.  A result file is written
// beside its final name and renamed to it only once it is complete, so a run
// that ends early must not leave the temporary file behind either: the
// writers hold its name here while they write, and a halt, a stop signal or
// an exit removes every name still held.  The names live in fixed slots, so
// that a signal handler can remove them with nothing but unlink.
#pragma once
#include <cstddef>

// Holds S_path (a file just created) until releaseUnfinished; returns its
// slot.  Halts when the name is too long for a slot or every slot is taken.
int holdUnfinished(const char* S_path);
// The file of N_slot is complete, and its writer is about to give it its
// final name: true when it may.  False once a stop was declared (a signal
// ends the run): the file is removed then, and does not appear under its
// final name after the stop's notice.  Release the slot after the rename.
bool nameUnfinished(int N_slot);
// The file of N_slot was renamed or removed by its writer: no longer held.
void releaseUnfinished(int N_slot);
// Removes every file still held and ends the holding: a file held later is
// removed at once.  Async-signal-safe; the halt, the stop-signal handler and
// the exit of the process call it.
void removeUnfinishedFiles();
// How many files are held; the first of them into S_first when given.
size_t unfinishedCount(const char** S_first = nullptr);
