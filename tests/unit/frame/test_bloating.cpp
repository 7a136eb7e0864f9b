// Expansion of an input path with one asterisk into one file per autosome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/text.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

class Bloating : public TempFolderTest {};

TEST_F(Bloating, ListsEachChromosomeOnce) {
	write("chr1.bed", "");
	write("chr02.bed", "");
	write("chr10.bed", "");
	write("chr23.bed", ""); // beyond the autosomes
	// The result follows the chromosome number, not the spelling: sorted as text, chr02 would come
	// before chr1. Number 2 is found through its two-digit form.
	std::vector<std::string> Sa = bloating((dir + "/chr*.bed").c_str(), 22);
	EXPECT_EQ(Sa, std::vector<std::string>({dir + "/chr1.bed", dir + "/chr02.bed", dir + "/chr10.bed"}));
}

TEST_F(Bloating, PlainFormBeforeTwoDigits) {
	write("c3.txt", "");
	write("c03.txt", "");
	// Both spellings of chromosome 3 exist, and only the plain one is listed, so no chromosome is
	// read twice.
	EXPECT_EQ(bloating((dir + "/c*.txt").c_str(), 5), std::vector<std::string>({dir + "/c3.txt"}));
	EXPECT_TRUE(bloating((dir + "/none*.txt").c_str(), 22).empty());
}

TEST_F(Bloating, WithoutAsteriskThePathItself) {
	// The test writes no data.bed: a path without an asterisk comes back unchanged, with no search
	// for files.
	EXPECT_EQ(bloating("data.bed", 22), std::vector<std::string>({"data.bed"}));
	EXPECT_EXIT(bloating("a*b*c", 22), ::testing::ExitedWithCode(1),
	            "Too many\\(2\\) asterisk\\(\\*\\)s found from an input, please set to 1");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
