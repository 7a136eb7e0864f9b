// A copy is offered only where its lines read back as written: the fields
// that the writer quotes (blanks, tabs, quotes, empty fields) come back
// whole through the readers' field rule, and a field that the rule cannot
// give back (a quote inside it before a backslash at its end, which the
// rule reads as an escaped quote) is told, with its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/table_copy.h"

namespace TESSIR_TEST_FILE {

TEST(TableCopy, ReadsBackAsWritten) {
	struct Case {
		const char*            S_name;
		std::vector<TableLine> Xa_line;
		bool                   B_back;
		size_t                 N_line; // the first line that does not
	} Xa_case[] = {
		{"plain IDs", {{"F1", "F1_1", "0", "0", "1", "2"}, {"F1", "F1_2", "0", "0", "2", "-9"}}, true, 0},
		{"a blank, a tab, an empty field", {{"F 1", "a\tb", ""}}, true, 0},
		{"quotes inside and around", {{"say \"hi\"", "\"", "\"\""}}, true, 0},
		{"a backslash alone", {{"C:\\dir\\", "a\\b"}}, true, 0},
		{"a quote and a final backslash", {{"F1", "F1_1"}, {"\"a\\", "x"}}, false, 1},
	};
	for (const Case& X : Xa_case) {
		size_t N_line = 99;
		EXPECT_EQ(tableCopyReadsBack(X.Xa_line, N_line), X.B_back) << X.S_name;
		if (!X.B_back) {
			EXPECT_EQ(N_line, X.N_line) << X.S_name;
		}
	}
}

} // namespace TESSIR_TEST_FILE
