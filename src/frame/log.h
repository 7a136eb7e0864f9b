// The run report: facts about the run stored by start-up, the pool, main and halts.
#pragma once
#include <cstdint>

enum eReportEntry {
	REP_NONE = 0,
	REP_DATESTART,
	REP_DATEEND,
	REP_TOTEXECTIME,
	REP_RANDSEED,
	REP_CACT,
	REP_CORSTR,
	REP_OUTPREFIX,
	REP_WARNING,
	REP_EXECRES,
	REP_TOTNCORE,
	REP_USEDNCORE,
	REP_COUNT
};

void report(eReportEntry N_entry, const char* S_text);
void report(eReportEntry N_entry, uint32_t N_value);
void report(eReportEntry N_entry);
void clearReport();
// Stored text of an entry, or null when empty.
const char* getReport(eReportEntry N_entry);
// Used by a halt: store without halting again when the entry is already filled.
void reportQuiet(eReportEntry N_entry, const char* S_text);
