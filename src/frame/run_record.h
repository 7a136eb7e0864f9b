// The run's record of its files: every file it read and every file it
// wrote, each with the SHA-256 digest of its content and its size, written
// to <out>.files.lst at the end of the run (and after a halt, once the
// output prefix is settled), so that a result can be traced to the very
// content it was made from and checked against the files that carry those
// names now.
//
// Every input file is opened here: by the stream layer, and by the few
// readers that open their files themselves.  The digests are taken on a
// thread of their own (record_digests.h): an input's by that thread's own
// reads of the file while the run reads it, through a descriptor held from
// the opening on, so that a file renamed over the name meanwhile is not
// taken for the one read; a written file's from its bytes as the writer
// writes them, never read back.  A file whose state (device, inode, size,
// modification and status change times) is not, once the run is done with
// it, its state at the opening has no digest: what the run read of it may be
// of no content the file ever had.  Standard input and pipes have none
// either.
//
// A run that settles its output prefix removes the record of an earlier run
// under that prefix, whose files it may replace: a run stopped by a signal
// (which writes none) leaves no record that lists files it changed.
// The program itself comes first: the executable as it runs, with its
// version, so that runs of one study can be told to have run one program;
// it is hashed on a thread of its own too.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

class cFileDigest;

// The name after "<out>." of the record.
extern const char* const S_RUN_RECORD_NAME;

// Opens S_path for reading and enters it in the record; the descriptor, or
// -1 with errno set (EISDIR for a folder, which holds no content to read).
// N_entry receives the entry, for followedStream and endRecordedInput.
// N_flags are further flags of the open (O_NONBLOCK: a named pipe put at the
// name does not block the open).
int openRecordedInput(const char* S_path, int& N_entry, int N_flags = 0);
// Standard input, entered without a digest; returns its entry.
int recordStandardInput();
// A stream of plain reads over N_fd (which it takes over), whose bytes go to
// the digest of N_entry as they are read; its close ends the entry.  Null
// with errno set when the stream cannot be made (N_fd is closed then).
FILE* followedStream(int N_fd, int N_entry, const char* S_mode);
// openRecordedInput and followedStream in one, as fopen for reading.
FILE* openRecordedFile(const char* S_path, const char* S_mode);
// The run is done with the file of N_entry (a negative entry is none).
void endRecordedInput(int N_entry);

// A written file took the name S_path; X_digest is the digest of its bytes
// as written (cDigestedOutput::finish), null when the file on disk is not
// known to hold them.
void recordWrittenFile(const std::string& S_path, const std::shared_ptr<cFileDigest>& X_digest);

// Enters the program itself, of version S_version, in the record: the
// executable as it runs (/proc/self/exe, the file started even when a
// rebuild has since put another under its name), hashed on a thread of its
// own so that the run does not wait for it; the record waits at its writing
// (or hashes it then, when the thread has not begun).  S_executable names
// another file to take for the program (for the tests).
void recordProgram(const char* S_version, const char* S_executable = "/proc/self/exe");

// From now on the output prefix is settled: the record of an earlier run
// under it is removed, and the end of the run, or a halt, writes this run's.
void armRunRecord();
// Writes the record, at the end of a complete run.
void writeRunRecord();
// Writes the record after a halt's message, when it is armed and not being
// written already; a failure to write it is passed over.
void writeRunRecordAfterHalt();

// The record's text as it stands (for the tests).
std::string runRecordText();
// Forgets every entry (for the tests).
void clearRunRecord();
