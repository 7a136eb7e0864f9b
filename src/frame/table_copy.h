// Repaired copies of input tables: what a remedy writes from what a reader
// read, so that the user is handed a file that the run takes rather than a
// command written for one shape of file.  An input is read as the readers of
// sample files read it: plain or gzip-compressed, a UTF-8 byte-order mark at
// its start and a carriage return at each line's end left out, fields
// separated by blanks and tabs, and a field in double quotes (as R's
// write.table and pandas' to_csv write them) taken without its quotes.  A
// copy is written plain, beside the output prefix ("<out>.<ext>"), one line
// for each line kept, its fields separated by tabs; a field that holds a
// blank, a tab or a quote, or none at all, is written in double quotes.
#pragma once
#include <functional>
#include <string>
#include <vector>

using TableLine = std::vector<std::string>;

// Every line of the file S_path (S_desc names its kind when it cannot be
// opened), empty lines included as lines of no field.
std::vector<TableLine> readTableLines(const std::string& S_path, const char* S_desc);

// Writes the lines as "<out>.<S_ext>" and returns that path.
std::string writeTableCopy(const char* S_ext, const std::vector<TableLine>& Xa_line);
// Whether every line, written as writeTableCopy writes it, reads back as
// the same fields through the readers' field rule (splitFields); else false
// with the first line that does not in N_line.  A copy is offered only when
// it holds what it was written to hold.
bool tableCopyReadsBack(const std::vector<TableLine>& Xa_line, size_t& N_line);

// Streams S_path into "<out>.<S_ext>": each line's fields (its number from 1
// in N_line) go through F_line, which may change them; the line is written
// when F_line returns true, as its fields when they changed, else as its own
// text (a carriage return at its end and a byte-order mark left out).
// Returns the written path.  For inputs too large to hold (PED files).
std::string copyTableRepaired(const std::string& S_path, const char* S_desc, const char* S_ext,
                              const std::function<bool(size_t N_line, TableLine& Sa_field)>& F_line);

// Whether S_path can be read again to write its copy: a regular file (not
// standard input, a pipe or a process substitution, whose lines are gone
// once read).
bool fileReadsAgain(const std::string& S_path);

// A text for a shell command line: itself when it holds only characters that
// the shell takes as they are, else in single quotes (a quote inside written
// '\''), so that a path with blanks or shell characters names one file and
// runs nothing.
std::string shellWord(const std::string& S_text);
