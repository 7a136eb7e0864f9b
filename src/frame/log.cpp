/*
 * Keeps one table of facts about the run, in which an entry's code is its index. The report
 * overloads turn their value into heap text (a time entry keeps a time stamp and no text), check
 * the entry through _prepare and file it through _store, which stamps the time. As no row is
 * marked replaceable, a second store of the same entry halts until clearReport empties the table.
 * reportQuiet goes round those checks, and getReport lends out the table's own text.
 */
#include "frame/log.h"
#include <sys/time.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "frame/common.h"

namespace {

struct ReportEntry {
	int32_t     N_id;
	const char* S_name;
	char        C_type;
	bool        B_replaceable;
	timeval     X_time;
	char*       S_value;
	bool        B_stored;
};

// Rows must stand in the order of eReportEntry, since lookups index by its value. C_type picks the
// overload that may fill the row; 'x' fits none of them, so REP_WARNING is filled through
// reportQuiet.
ReportEntry Xa_report[REP_COUNT] = {
	{REP_NONE, "REP_NONE", 0, false, {0, 0}, nullptr, false},
	{REP_DATESTART, "REP_DATESTART", 't', false, {0, 0}, nullptr, false},
	{REP_DATEEND, "REP_DATEEND", 't', false, {0, 0}, nullptr, false},
	{REP_TOTEXECTIME, "REP_TOTEXECTIME", 's', false, {0, 0}, nullptr, false},
	{REP_RANDSEED, "REP_RANDSEED", 'u', false, {0, 0}, nullptr, false},
	{REP_CACT, "REP_CACT", 's', false, {0, 0}, nullptr, false},
	{REP_CORSTR, "REP_CORSTR", 's', false, {0, 0}, nullptr, false},
	{REP_OUTPREFIX, "REP_OUTPREFIX", 's', false, {0, 0}, nullptr, false},
	{REP_WARNING, "REP_WARNING", 'x', false, {0, 0}, nullptr, false},
	{REP_EXECRES, "REP_EXECRES", 's', false, {0, 0}, nullptr, false},
	{REP_TOTNCORE, "REP_TOTNCORE", 'u', false, {0, 0}, nullptr, false},
	{REP_USEDNCORE, "REP_USEDNCORE", 'u', false, {0, 0}, nullptr, false},
};

char* _copyText(const char* S_text) {
	size_t N_len = strlen(S_text) + 1;
	char*  S_ret = (char*)malloc(N_len);
	if (!S_ret) halt("report", FAIL_MEMALLOC_W_SYSMSG, N_len, "utils/log", __LINE__, strerror(errno));
	memcpy(S_ret, S_text, N_len);
	return S_ret;
}

// Common checks of every store: entry type, then the no-replacement rule.
ReportEntry& _prepare(eReportEntry N_entry, const char* S_types, const char* S_kind) {
	ReportEntry& X_e = Xa_report[N_entry];
	// strchr also finds the terminating NUL, so a type of 0 needs its own test.
	if (!strchr(S_types, X_e.C_type) || X_e.C_type == 0) halt("report", SYST_INVL_REPTYPE, X_e.S_name, S_kind);
	if (X_e.B_stored) {
		if (!X_e.B_replaceable)
			halt("report", SYST_CANT_REPREPLACE, X_e.S_name, X_e.S_value ? X_e.S_value : "");
		free(X_e.S_value);
		X_e.S_value  = nullptr;
		X_e.B_stored = false;
	}
	return X_e;
}

void _store(ReportEntry& X_e, char* S_value) {
	X_e.S_value  = S_value;
	X_e.B_stored = true;
	gettimeofday(&X_e.X_time, nullptr);
}

} // namespace

void report(eReportEntry N_entry, const char* S_text) {
	ReportEntry& X_e = _prepare(N_entry, "s", "string");
	_store(X_e, _copyText(S_text));
}

void report(eReportEntry N_entry, uint32_t N_value) {
	ReportEntry& X_e = _prepare(N_entry, "ui", "integer");
	char         S_buf[16];
	snprintf(S_buf, sizeof(S_buf), "%u", N_value);
	_store(X_e, _copyText(S_buf));
}

void report(eReportEntry N_entry) {
	ReportEntry& X_e = _prepare(N_entry, "t", "time");
	_store(X_e, nullptr);
}

// Neither a filled entry nor failed memory halts here: the first text stays, or the new one is
// dropped.
void reportQuiet(eReportEntry N_entry, const char* S_text) {
	ReportEntry& X_e = Xa_report[N_entry];
	if (X_e.B_stored) return;
	char* S_copy = strdup(S_text);
	if (S_copy) _store(X_e, S_copy);
}

const char* getReport(eReportEntry N_entry) { return Xa_report[N_entry].S_value; }

void clearReport() {
	for (ReportEntry& X_e : Xa_report) {
		free(X_e.S_value);
		X_e.S_value  = nullptr;
		X_e.B_stored = false;
	}
}
