// The run's record of its files: every file it read and every file it
// wrote, each with the SHA-256 digest of its content and its size, written
// to <out>.files.lst at the end of the run (and after a halt, once the
// output prefix is settled), so that a result can be traced to the very
// content it was made from and checked against the files that carry those
// names now.
//
// Every input file is opened here: by the stream layer, and by the few
// readers that open their files themselves.  An input's digest is taken from
// its bytes as the run reads them through a plain stream, from the start of
// the file on; what those reads do not cover (a gzip file, whose bytes zlib
// reads itself, or a part that a seek passed over) is read once more when
// the record is written, through a descriptor held since the file was
// opened, so that a file renamed over the name meanwhile is not taken for
// the one read.  A file changed in place while the run held it (its size or
// modification time moved) has no digest: what the run read of it is
// nowhere any more.  Standard input and pipes have none either.  A written
// file's digest is taken once it is complete, before it takes its name.
// The program itself comes first: the executable as it runs, with its
// version, so that runs of one study can be told to have run one program.
#pragma once
#include <cstdio>
#include <string>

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

// A written file, complete under another name, is about to take the name
// S_path: its content is read through N_fd (from its start) for the digest.
void recordWrittenFile(const std::string& S_path, int N_fd);

// Enters the program itself, of version S_version, in the record: the
// executable as it runs (/proc/self/exe, the file started even when a
// rebuild has since put another under its name), hashed on a thread of its
// own so that the run does not wait for it; the record waits at its writing
// (or hashes it then, when the thread has not begun).  S_executable names
// another file to take for the program (for the tests).
void recordProgram(const char* S_version, const char* S_executable = "/proc/self/exe");

// From now on the output prefix is settled: the end of the run, or a halt,
// writes the record.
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
