// The program as the fuzz test runs it for the inputs that no option
// reaches: its own start-up, dataset build and analyses, with the settings
// that only start-up or a caller set handed in from the probe's first
// arguments.
//
//   torvel_probe [--merge LIST] [--mergemode N] [--passonly] [--hidephased]
//                [--hideunphased] [--tes FILE] -- <program arguments>
//
// --merge names a merge list (whose lines may name VCF files, the way the
// VCF reader is reached) and --mergemode its mode; --passonly keeps only
// the VCF records that passed their filters, --hidephased and
// --hideunphased read phased or unphased VCF calls as missing; --tes reads
// a TES container after start-up and ends.  Exit statuses are the program's: 0 at a clean
// end, 1 at a halt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dataset/merge.h"
#include "frame/option.h"
#include "frame/timer.h"
#include "io/tes.h"
#include "io/vcf.h"
#include "frame/process.h"
#include "torvel.h"

namespace {

struct ProbeSettings {
	std::string S_merge;
	int32_t     N_mergeMode = -1;
	bool        B_passOnly  = false;
	bool        B_hidePhased   = false;
	bool        B_hideUnphased = false;
	std::string S_tes;
};

[[noreturn]] void _usage() {
	fprintf(stderr, "usage: torvel_probe [--merge LIST] [--mergemode N] [--passonly] [--hidephased] [--hideunphased] "
	                "[--tes FILE] -- ARGS\n");
	exit(2);
}

// Reads the probe's arguments up to "--"; returns the index of the first
// program argument.
int _probeArguments(int N_argc, char* Sa_argv[], ProbeSettings& X_probe) {
	for (int i = 1; i < N_argc; i++) {
		std::string S_arg = Sa_argv[i];
		if (S_arg == "--") return i + 1;
		bool B_value = i + 1 < N_argc;
		if (S_arg == "--merge" && B_value)
			X_probe.S_merge = Sa_argv[++i];
		else if (S_arg == "--mergemode" && B_value)
			X_probe.N_mergeMode = atoi(Sa_argv[++i]);
		else if (S_arg == "--passonly")
			X_probe.B_passOnly = true;
		else if (S_arg == "--hidephased")
			X_probe.B_hidePhased = true;
		else if (S_arg == "--hideunphased")
			X_probe.B_hideUnphased = true;
		else if (S_arg == "--tes" && B_value)
			X_probe.S_tes = Sa_argv[++i];
		else
			_usage();
	}
	_usage();
}

// Hands the settings in after start-up took its own from the options.
void _applySettings(const ProbeSettings& X_probe) {
	if (!X_probe.S_merge.empty()) {
		MergeSettings X_merge = mergeSettings();
		X_merge.S_list        = X_probe.S_merge;
		if (X_probe.N_mergeMode >= 0) X_merge.N_mode = X_probe.N_mergeMode;
		setMergeSettings(X_merge);
	}
	VcfReaderSettings X_vcf = vcfReaderSettings();
	X_vcf.B_passOnly        = X_probe.B_passOnly;
	X_vcf.B_hidePhased      = X_probe.B_hidePhased;
	X_vcf.B_hideUnphased    = X_probe.B_hideUnphased;
	setVcfReaderSettings(X_vcf);
}

} // namespace

int main(int N_argc, char* Sa_argv[]) {
	ProbeSettings X_probe;
	int           N_first = _probeArguments(N_argc, Sa_argv, X_probe);
	// The program sees its name and the arguments after "--".
	std::vector<char*> Sa_args{Sa_argv[0]};
	for (int i = N_first; i < N_argc; i++) Sa_args.push_back(Sa_argv[i]);
	Sa_args.push_back(nullptr);

	cTimer& X_timer = programTimer();
	X_timer.start();
	installFatalSignalHandler(handler);
	tsInit((int)Sa_args.size() - 1, Sa_args.data());
	_applySettings(X_probe);
	if (X_probe.S_tes.empty()) {
		runJob(X_timer);
		return 0;
	}
	cTesReader X_tes(X_probe.S_tes.c_str());
	tsClose(X_timer);
	installFatalSignalHandler(exitHandler);
	return 0;
}
