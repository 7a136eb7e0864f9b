// What a run asks of its process: closed standard streams opened on
// /dev/null, and stop signals that remove the files the run had not finished.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/process.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

class ProcessTest : public TempFolderTest {
protected:
	void SetUp() override {
		TempFolderTest::SetUp();
		X_settings.outputPrefix(dir + "/res");
		X_settings.gzip(false);
	}
	std::string path(const char* S_ext) const { return dir + "/res." + S_ext; }
};

} // namespace

// A stop signal while a file is written: the file under its temporary name
// goes, the complete one stays, the console and the log say which signal
// stopped the run (the log on a line of its own), and the process ends by
// that signal.
TEST_F(ProcessTest, StopSignalRemovesTheUnfinishedFileAndSaysSo) {
	const int Na_sig[] = {SIGTERM, SIGINT, SIGHUP, SIGXCPU};
	const char* const Sa_name[] = {"SIGTERM", "SIGINT", "SIGHUP", "SIGXCPU"};
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(Sa_name[i]);
		std::string S_log = path("log");
		EXPECT_EXIT(
			{
				signal(Na_sig[i], SIG_DFL);
				installStopHandlers();
				logSet(LOG_MODE_FILE, "");
				logSet(LOG_MODE_FILE, S_log.c_str());
				cExporter* X_done = createExporter("weight.lst");
				X_done->put("VARIANT\tWEIGHT\n");
				delete X_done;
				cExporter* X_res = createExporter("gene.res");
				X_res->put("CHR\tGENE\n1\tA");
				logPrint(1, "geneLoop", "a line half-way");
				raise(Na_sig[i]);
				_exit(0);
			},
			::testing::KilledBySignal(Na_sig[i]),
			std::string("a line half-way\n-{79}\n \\*\\*\\* STOPPED by signal \\[") + Sa_name[i] +
				"\\]: the run did not complete, and the files it had not finished were removed\n-{79}\n$");
		EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"res.log", "res.weight.lst"}));
		std::string S_text = readFile(S_log);
		EXPECT_NE(S_text.find("[geneLoop] a line half-way\n----"), std::string::npos) << S_text;
		EXPECT_NE(S_text.find(std::string("STOPPED by signal [") + Sa_name[i] + "]"), std::string::npos) << S_text;
		for (const std::string& S_name : folderEntries(dir)) unlink((dir + "/" + S_name).c_str());
	}
}

// A signal ignored when the program started (nohup ignores SIGHUP) stays
// ignored: the run goes on.
TEST_F(ProcessTest, SignalIgnoredAtStartStaysIgnored) {
	EXPECT_EXIT(
		{
			signal(SIGHUP, SIG_IGN);
			installStopHandlers();
			cExporter* X_res = createExporter("gene.res");
			raise(SIGHUP);
			X_res->put("whole\n");
			delete X_res;
			_exit(0);
		},
		::testing::ExitedWithCode(0), "");
	EXPECT_EQ(readFile(path("gene.res")), "whole\n");
}

// With its standard streams closed, a process gets /dev/null in their place:
// the files it opens then take other descriptors, so that no console line
// lands in them.
TEST_F(ProcessTest, ClosedStandardStreamsAreOpenedOnDevNull) {
	EXPECT_EXIT(
		{
			close(STDIN_FILENO);
			close(STDOUT_FILENO);
			openClosedStandardStreams();
			cExporter* X_res = createExporter("gene.res");
			X_res->put("table\n");
			if (::write(STDOUT_FILENO, "console\n", 8) != 8) _exit(3);
			delete X_res;
			_exit(fcntl(STDIN_FILENO, F_GETFD) == -1 ? 4 : 0);
		},
		::testing::ExitedWithCode(0), "");
	EXPECT_EQ(readFile(path("gene.res")), "table\n");
}

} // namespace TESSIR_TEST_FILE
