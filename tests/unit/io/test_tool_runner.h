// Test support: runs a reference tool (plink1.9, plink2) inside a test's
// temporary folder.  A test that needs a tool that is not installed skips.
#pragma once
#include <cstdlib>
#include <string>

namespace tooltest {

inline bool haveTool(const std::string& S_tool) {
	return std::system(("command -v " + S_tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs S_cmd in S_dir, its output appended to S_dir/tool.log; true on exit code 0.
inline bool runIn(const std::string& S_dir, const std::string& S_cmd) {
	std::string S = "cd '" + S_dir + "' && " + S_cmd + " >>tool.log 2>&1";
	return std::system(S.c_str()) == 0;
}

} // namespace tooltest

#define SKIP_WITHOUT(tool)                                                                                             \
	if (!tooltest::haveTool(tool)) GTEST_SKIP() << tool " is not installed"
