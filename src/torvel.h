// The driver: start-up, dataset build, analysis dispatch and shutdown.
#pragma once
#include <csignal>

class cIO;
class cAnalysis;
class cTimer;

extern const char* const S_PROGRAM_NAME;    // "TORVEL"
extern const char* const S_PROGRAM_VERSION; // "1.0.12"

void tsInit(int N_argc, char* Sa_argv[]);
// The job that start-up prepared: the dataset build, the analyses, their
// release and tsClose; then the handler of a fault after the run.
void runJob(cTimer& X_timer);
// The end of a complete run: the completion line with the elapsed time of
// X_timer and the date, the run report, then the pool, the log, the option
// values, the annotation and the random-number object are released.
void tsClose(cTimer& X_timer);
// The folder of the running program, with its trailing slash, as start-up
// found it (empty before).
const char* programDir();
// Copies the chromosome settings of species S_name (null: human) into the
// options; an unknown name halts.  Start-up calls it once.
void applySpecies(const char* S_name);
// Decisions that hold for the whole run and that the options already settle
// (dosage input takes the samples as independent; the relatedness variants'
// frequency range takes its default): made once at start-up, so that no
// later step has to change the options.
void settleRunWideOptions();
// One WARNING for each option given where it changes nothing: a gene-test
// option without the gene-level test, --x without the pedigree kinship, a
// form of the relatedness file that this relatedness is not written in, and
// the like.  Start-up calls it once the run-wide options are settled.
void warnDependentOptions();
// After those WARNINGs: an input file that the run drops (the --weight file
// beside the X form of the own test, which weighs the variants itself) is
// not read at all.
void settleDroppedInputs();
cIO* tsInitData();
void analysis(cIO* X_io);
void releaseCache(cIO* X_io);

// Fatal-signal handlers (installFatalSignalHandler, frame/process.h): during
// the run, the fatal-error text, the signal and the removal of the files the
// run had not finished on the console and in the log (nothing under
// --quiet); after it completed, nothing.  Both end the process by the signal.
void handler(int N_sig, siginfo_t* X_info, void* X_ctx);
void exitHandler(int N_sig, siginfo_t* X_info, void* X_ctx);

// Set when the processor reports SSSE3 and --nosysfeat is off.
extern bool B_ssse3;
bool probeSSSE3();
