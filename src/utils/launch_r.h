// Runs an R script with the R interpreter.
#pragma once

// Starts Rscript on S_script without a shell (the path reaches R as one
// argument, whatever blanks or shell characters it holds), reads and
// discards its standard output, and returns 0 when it exits with status 0.
// Rscript is taken from the folder S_rDir when that is not empty, else from
// PATH (no option of the program names an R folder).  Halts with "Failed to launch" and the system's text when the
// interpreter cannot be started, and with "An error from R [Return code :
// %d]" and its exit status when it ends with another status.
int launchR(const char* S_script, const char* S_rDir = "");
