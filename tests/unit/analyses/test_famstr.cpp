// Nuclear-family structure: member lists, family indices, the identical-
// structure check, missing founders, couples and the --ncsummary file.
#include <map>
#include <string>
#include <vector>

#include "dispatch.h"
#include "test_famstr_fixture.h"
#include "torvel.h"

namespace TESSIR_TEST_FILE {

namespace {

const char* S_IDENTICAL = "This dataset have *identical* family structures";

// IIDs of a family's member rows, in list order.
std::vector<std::string> members(cIO& X_io, const std::string& S_FID) {
	std::vector<std::string> Sa;
	for (int32_t N_row : X_io.Xm_family.at(S_FID).Na_memberIdx) Sa.push_back(X_io.Xa_sample.at(N_row)->S_IID);
	return Sa;
}

// Key -> children IIDs of the nuclear-family map.
std::map<std::string, std::vector<std::string>> couples(const cFamStrAnalysis& X_fam) {
	std::map<std::string, std::vector<std::string>> Xm;
	for (const auto& X_pair : X_fam.getNuclearFamilyMap()) {
		std::vector<std::string>& Sa = Xm[X_pair.first];
		for (const SampleRecord* Xp : X_pair.second.Xa_child) Sa.push_back(Xp->S_IID);
	}
	return Xm;
}

std::vector<int32_t> familyIndex(const cIO& X_io, const cFamStrAnalysis& X_fam) {
	return std::vector<int32_t>(X_fam.getNuclearFamilies(), X_fam.getNuclearFamilies() + X_io.N_sample);
}

bool allUnvisited(const cIO& X_io) {
	for (const auto& X_pair : X_io.Xm_sample)
		if (X_pair.second.N_visit != 0) return false;
	return true;
}

// Genotype texts of one variant for N kept samples.
std::vector<std::string> oneVariant(size_t N) { return std::vector<std::string>(N, "0"); }

} // namespace

class FamStr : public PedigreeTest {};

TEST_F(FamStr, UnrelatedSingletonsAreIdenticalWithoutCouples) {
	cTestIO X_io;
	buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 2"}, oneVariant(2));
	cFamStrAnalysis X_fam(&X_io);
	EXPECT_EQ(X_fam.getNuclearFamilies(), nullptr);
	OPT.B_ncsummary = 1;
	std::string S_log = runFamStr(X_fam);
	EXPECT_NE(S_log.find(S_IDENTICAL), std::string::npos) << S_log;
	EXPECT_EQ(familyIndex(X_io, X_fam), std::vector<int32_t>({0, 1}));
	EXPECT_EQ(members(X_io, "A"), std::vector<std::string>({"a"}));
	EXPECT_TRUE(X_fam.getNuclearFamilyMap().empty());
	EXPECT_TRUE(X_fam.getMissingFounderMap().empty());
	ASSERT_TRUE(fileThere(out("structure.nucl.fam")));
	EXPECT_EQ(readText(out("structure.nucl.fam")), "");
}

TEST_F(FamStr, RepeatedTriosListParentsByIidThenTheChild) {
	cTestIO X_io;
	// In F2 the mother's IID sorts before the father's; lines are not in member order.
	buildPedigree(X_io,
	              {"F1 c1 p1 m1 1", "F1 p1 0 0 1", "F1 m1 0 0 2", "F2 zdad 0 0 1", "F2 amom 0 0 2", "F2 kid zdad amom 2"},
	              oneVariant(6));
	cFamStrAnalysis X_fam(&X_io);
	OPT.B_ncsummary = 1;
	std::string S_log = runFamStr(X_fam);
	EXPECT_NE(S_log.find(S_IDENTICAL), std::string::npos) << S_log;
	EXPECT_TRUE(X_fam.isIdentical());
	EXPECT_EQ(members(X_io, "F1"), std::vector<std::string>({"m1", "p1", "c1"}));
	EXPECT_EQ(members(X_io, "F2"), std::vector<std::string>({"amom", "zdad", "kid"}));
	EXPECT_EQ(familyIndex(X_io, X_fam), std::vector<int32_t>({0, 0, 0, 1, 1, 1}));
	EXPECT_EQ(couples(X_fam), (std::map<std::string, std::vector<std::string>>{{"p1,m1", {"c1"}},
	                                                                              {"zdad,amom", {"kid"}}}));
	EXPECT_EQ(readText(out("structure.nucl.fam")),
	          "Nuclear family [p1,m1]\nBoth-founder\n\tChild c1\n"
	          "Nuclear family [zdad,amom]\nBoth-founder\n\tChild kid\n");
	EXPECT_TRUE(allUnvisited(X_io));
}

// The structure check: same member count and same number of parent links;
// the first family with a non-zero link count sets the reference.
struct IdentityCase {
	const char*              S_name;
	std::vector<std::string> Sa_line;
	bool                     B_identical;
};

const IdentityCase IDENTITY_CASES[] = {
	{"ThreeThenFour",
	 {"F1 p 0 0 1", "F1 m 0 0 2", "F1 c p m 1", "F2 q 0 0 1", "F2 n 0 0 2", "F2 d q n 1", "F2 e q n 2"},
	 false},
	{"TrioThenThreeFounders", {"F1 p 0 0 1", "F1 m 0 0 2", "F1 c p m 1", "F2 x 0 0 1", "F2 y 0 0 2", "F2 z 0 0 1"}, false},
	// A family without links leaves the reference unset, so the trio after it sets it.
	{"ThreeFoundersThenTrio", {"F1 x 0 0 1", "F1 y 0 0 2", "F1 z 0 0 1", "F2 p 0 0 1", "F2 m 0 0 2", "F2 c p m 1"}, true},
	// A parent without data is no member: two members and one link in each family.
	{"MissingMothers", {"F1 p 0 0 1", "F1 c p gone1 1", "F2 q 0 0 1", "F2 d q gone2 2"}, true},
	{"MissingMotherThenTrio", {"F1 p 0 0 1", "F1 c p gone1 1", "F2 q 0 0 1", "F2 n 0 0 2", "F2 d q n 2"}, false},
};

class FamStrIdentity : public FamStr, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(FamStrIdentity, Structure) {
	const IdentityCase& X = GetParam();
	cTestIO             X_io;
	buildPedigree(X_io, X.Sa_line, oneVariant(X.Sa_line.size()));
	cFamStrAnalysis X_fam(&X_io);
	std::string     S_log = runFamStr(X_fam);
	EXPECT_EQ(S_log.find(S_IDENTICAL) != std::string::npos, X.B_identical) << S_log;
	EXPECT_EQ((bool)X_fam.isIdentical(), X.B_identical);
}

INSTANTIATE_TEST_SUITE_P(Cases, FamStrIdentity, ::testing::ValuesIn(IDENTITY_CASES),
                         [](const ::testing::TestParamInfo<IdentityCase>& X) { return std::string(X.param.S_name); });

TEST_F(FamStr, MissingMotherIsAMissingFounderButNoMember) {
	cTestIO X_io;
	buildPedigree(X_io, {"F1 p 0 0 1", "F1 c p gone 1", "F1 s p gone 2"}, oneVariant(3));
	cFamStrAnalysis X_fam(&X_io);
	OPT.B_ncsummary = 1;
	runFamStr(X_fam);
	EXPECT_EQ(members(X_io, "F1"), std::vector<std::string>({"p", "c", "s"}));
	ASSERT_EQ(X_fam.getMissingFounderMap().size(), 1u);
	EXPECT_EQ(X_fam.getMissingFounderMap().begin()->first, "gone");
	EXPECT_EQ(X_fam.getMissingFounderMap().begin()->second, &X_io.rec("gone"));
	// The couple still stands, through the father's and the placeholder's links.
	EXPECT_EQ(couples(X_fam), (std::map<std::string, std::vector<std::string>>{{"p,gone", {"c", "s"}}}));
	EXPECT_EQ(readText(out("structure.nucl.fam")), "Nuclear family [p,gone]\nBoth-founder\n\tChild c\n\tChild s\n");
}

TEST_F(FamStr, HalfSibshipsFormOneCoupleEachWithTheirSharedChildren) {
	cTestIO X_io;
	buildPedigree(X_io,
	              {"F d 0 0 1", "F m1 0 0 2", "F m2 0 0 2", "F k3 d m1 1", "F k1 d m2 2", "F k2 d m1 2",
	               "F g k3 w 1", "F w 0 0 2"},
	              oneVariant(8));
	cFamStrAnalysis X_fam(&X_io);
	OPT.B_ncsummary = 1;
	runFamStr(X_fam);
	// Children in the father's child-list order (line order).
	EXPECT_EQ(couples(X_fam), (std::map<std::string, std::vector<std::string>>{
	                              {"d,m1", {"k3", "k2"}}, {"d,m2", {"k1"}}, {"k3,w", {"g"}}}));
	// Generation by generation, by IID within one.
	EXPECT_EQ(members(X_io, "F"), std::vector<std::string>({"d", "m1", "m2", "w", "g", "k1", "k2", "k3"}));
	// The couple with a non-founder partner has no "Both-founder" line.
	EXPECT_EQ(readText(out("structure.nucl.fam")),
	          "Nuclear family [d,m1]\nBoth-founder\n\tChild k3\n\tChild k2\n"
	          "Nuclear family [d,m2]\nBoth-founder\n\tChild k1\n"
	          "Nuclear family [k3,w]\n\tChild g\n");
	EXPECT_TRUE(allUnvisited(X_io));
}

TEST_F(FamStr, CoupleWithoutAMalePartnerIsKeyedBothWays) {
	cTestIO X_io;
	buildPedigree(X_io, {"F a 0 0 1", "F b 0 0 2", "F c a b 1"}, oneVariant(3));
	X_io.rec("a").N_sex = -9; // the loader only checks the sex while reading lines
	cFamStrAnalysis X_fam(&X_io);
	runFamStr(X_fam);
	EXPECT_EQ(couples(X_fam), (std::map<std::string, std::vector<std::string>>{{"a,b", {"c"}}, {"b,a", {"c"}}}));
}

TEST_F(FamStr, FamilyIndexCountsFamiliesWithoutMembers) {
	cTestIO X_io;
	OPT.B_filmale = 1; // the male singleton of family B is read but excluded
	buildPedigree(X_io, {"A a 0 0 2", "B b 0 0 1", "C c 0 0 2", "C d 0 0 2"}, oneVariant(3));
	ASSERT_EQ(X_io.N_sample, 3u);
	cFamStrAnalysis X_fam(&X_io);
	runFamStr(X_fam);
	EXPECT_TRUE(X_io.Xm_family.at("B").Na_memberIdx.empty());
	EXPECT_EQ(familyIndex(X_io, X_fam), std::vector<int32_t>({0, 2, 2}));
	// The excluded founder carries the no-data flag.
	EXPECT_EQ(X_fam.getMissingFounderMap().count("b"), 1u);
}

TEST_F(FamStr, WalksIgnoreStaleVisitFlagsAndUnreachedRowsGetNoFamily) {
	cTestIO X_io;
	buildPedigree(X_io, {"F p 0 0 1", "F m 0 0 2", "F c p m 1", "G x 0 0 1", "G y 0 0 2", "G z x y 2"},
	              oneVariant(6));
	// The family summary of the loader leaves every flag it reached at 1.
	for (auto& X_pair : X_io.Xm_sample) X_pair.second.N_visit = 1;
	// A founder list that lost its founders: no walk reaches family G.
	X_io.Xm_family.at("G").Xa_founder.clear();
	cFamStrAnalysis X_fam(&X_io);
	runFamStr(X_fam);
	EXPECT_EQ(members(X_io, "F"), std::vector<std::string>({"m", "p", "c"}));
	EXPECT_EQ(familyIndex(X_io, X_fam), std::vector<int32_t>({0, 0, 0, -1, -1, -1}));
	for (const char* S : {"p", "m", "c"}) EXPECT_EQ(X_io.rec(S).N_visit, 0) << S;
}

TEST_F(FamStr, NoSummaryFileWithoutTheOption) {
	cTestIO X_io;
	buildPedigree(X_io, {"F p 0 0 1", "F m 0 0 2", "F c p m 1"}, oneVariant(3));
	cFamStrAnalysis X_fam(&X_io);
	runFamStr(X_fam);
	EXPECT_EQ(X_fam.getNuclearFamilyMap().size(), 1u);
	EXPECT_FALSE(fileThere(out("structure.nucl.fam")));
}

TEST_F(FamStr, DispatcherRunsTheStructureBeforeLoggingTheFounders) {
	cTestIO* X_io = new cTestIO;
	buildPedigree(*X_io, {"F p 0 0 1", "F m 0 0 2", "F c p m 1"}, oneVariant(3));
	OPT.B_ncsummary = 1;
	testing::internal::CaptureStderr();
	analysis(X_io);
	std::string S_log = testing::internal::GetCapturedStderr();
	size_t      N_identical = S_log.find(S_IDENTICAL), N_founders = S_log.find("2 founders found\n");
	ASSERT_NE(N_identical, std::string::npos) << S_log;
	ASSERT_NE(N_founders, std::string::npos) << S_log;
	EXPECT_LT(N_identical, N_founders);
	EXPECT_EQ(readText(out("structure.nucl.fam")), "Nuclear family [p,m]\nBoth-founder\n\tChild c\n");
	// The structure belongs to this dataset's analyses only.
	EXPECT_EQ(analysisCache().X_famStr, nullptr);
	releaseCache(X_io);
}

}  // namespace TESSIR_TEST_FILE
