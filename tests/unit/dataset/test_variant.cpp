// The load-time variant filter.
#include <gtest/gtest.h>

#include "torvel.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

// Feeds hand-made records to the load-time filter _filterVariantPosition and checks both its
// answer, true for a variant to drop, and the presence flags it leaves for the variants it keeps.
// The filter draws on global options and on lists held by the dataset; tests that need an option
// or a species set it before they build the dataset. The last two tests need no dataset: they
// check the free functions that turn a record into report texts and sort allele pairs into kinds.
class DatasetVariantTest : public DatasetTest {};

namespace {

// Fields not named here keep the defaults of VariantRecord. S_name is stored as a bare pointer, so
// the text must outlive the record.
VariantRecord variant(int32_t N_chr, uint32_t N_pos, const char* S_name = "rs1", double R_gdist = 0.0) {
	VariantRecord X_vrt;
	X_vrt.N_chr   = N_chr;
	X_vrt.N_pos   = N_pos;
	X_vrt.S_name  = (char*)S_name; // not owned here: the records never reach Xa_vrt
	X_vrt.R_gdist = R_gdist;
	return X_vrt;
}

struct DropCase {
	int32_t     N_chr;
	uint32_t    N_pos;
	const char* S_name;
	bool        B_drop;
};

// The cases run in order on one dataset, so the presence flags of earlier cases and earlier calls
// add up and can be checked afterwards.
void expectDrops(cIO& X_io, const std::vector<DropCase>& Xa_case) {
	for (const DropCase& X : Xa_case)
		EXPECT_EQ(X_io._filterVariantPosition(variant(X.N_chr, X.N_pos, X.S_name)), X.B_drop)
		    << "chr " << X.N_chr << " pos " << X.N_pos << " " << X.S_name;
}

} // namespace

TEST_F(DatasetVariantTest, ChromosomeKindsWithoutSelection) {
	cTestIO X_io;
	std::vector<DropCase> Xa_case;
	for (int c = 1; c <= 26; c++) Xa_case.push_back({c, 100, "v", false});
	Xa_case.push_back({-1, 100, "v", false});
	Xa_case.push_back({0, 100, "v", false});
	expectDrops(X_io, Xa_case);
	// Codes -1 and 0 both count as unplaced and share this flag instead of a slot in Ba_chrFound.
	EXPECT_EQ(X_io.B_unplacedFound, 1);
	for (int c = 1; c <= 26; c++) EXPECT_EQ(X_io.Ba_chrFound[c - 1], 1) << c;
	// The slot is the code less one, so index 26 belongs to code 27, which was not given.
	EXPECT_EQ(X_io.Ba_chrFound[26], 0);
}

TEST_F(DatasetVariantTest, PresenceOnlyForKeptVariants) {
	setStrOption("chr", "5", OPT.S_chr);
	cTestIO X_io;
	expectDrops(X_io, {{5, 1, "a", false}, {6, 1, "b", true}, {0, 1, "c", true}});
	EXPECT_EQ(X_io.Ba_chrFound[4], 1);
	EXPECT_EQ(X_io.Ba_chrFound[5], 0);
	EXPECT_EQ(X_io.B_unplacedFound, 0);
	// The selection names placed chromosomes only: unplaced variants go too.
	expectDrops(X_io, {{-1, 1, "d", true}});
	EXPECT_EQ(X_io.B_unplacedFound, 0);
}

TEST_F(DatasetVariantTest, AutosomeAndSexChromosomeOptions) {
	OPT.B_autoonly = 1;
	{
		// The scope ends this dataset before the options change, and the next one starts with
		// clear presence flags.
		cTestIO X_io;
		expectDrops(X_io, {{22, 1, "a", false}, {23, 1, "b", true}, {-1, 1, "c", true}, {0, 1, "d", true}});
		EXPECT_EQ(X_io.B_unplacedFound, 0);
	}
	OPT.B_autoonly = 0;
	OPT.B_sexonly  = 1;
	cTestIO X_io;
	// Sex chromosomes are placed: unplaced variants go, as they do in the BIM and MAP readers.
	expectDrops(X_io, {{5, 1, "a", true}, {23, 1, "b", false}, {-1, 1, "c", true}, {0, 1, "d", true}});
	EXPECT_EQ(X_io.B_unplacedFound, 0);
}

TEST_F(DatasetVariantTest, DogCodesAboveFortyHaveSlots) {
	applySpecies("dog");
	cTestIO X_io;
	expectDrops(X_io, {{41, 1, "a", false}, {40, 1, "b", false}});
	// Code 41 lands in index 40, so the array must be longer than the 26 human codes need.
	EXPECT_EQ(X_io.Ba_chrFound[40], 1);
}

TEST_F(DatasetVariantTest, RangeLists) {
	cTestIO X_io;
	X_io.Xa_range = new std::vector<PositionRange>[N_CHR_SLOTS];
	// Ranges sit at the code less one and include both ends: 100 and 200 match, 99 and 201 do not,
	// and {500, 500} covers a single position.
	X_io.Xa_range[0].push_back({100, 200});
	X_io.Xa_range[0].push_back({500, 500});

	X_io.N_rangeMode = LISTMODE_REMOVE;
	expectDrops(X_io, {{1, 99, "a", false},
	                   {1, 100, "a", true},
	                   {1, 200, "a", true},
	                   {1, 201, "a", false},
	                   {1, 500, "a", true},
	                   {2, 150, "a", false},
	                   {-1, 150, "a", false}});

	// The same ranges, the other way round: whatever lies in no range goes. That takes chromosome
	// 2, whose list is empty, and the unplaced variant, whose code -1 has no list at all.
	X_io.N_rangeMode = LISTMODE_SELECT;
	expectDrops(X_io, {{1, 99, "a", true},
	                   {1, 150, "a", false},
	                   {1, 500, "a", false},
	                   {2, 150, "a", true},
	                   {-1, 150, "a", true}});
}

TEST_F(DatasetVariantTest, InvalidRangeModeHalts) {
	cTestIO X_io;
	X_io.N_rangeMode = 3;
	EXPECT_EXIT(X_io._filterVariantPosition(variant(1, 1)), ::testing::ExitedWithCode(1),
	            "SYSERR : Invalid range filtering option \\[3\\]");
}

TEST_F(DatasetVariantTest, VariantNameLists) {
	cTestIO X_io;
	X_io.Xm_vrtList["rs7"] = true;
	X_io.N_vrtListMode     = LISTMODE_SELECT;
	expectDrops(X_io, {{1, 1, "rs7", false}, {1, 1, "rs8", true}});
	X_io.N_vrtListMode = LISTMODE_REMOVE;
	expectDrops(X_io, {{1, 1, "rs7", true}, {1, 1, "rs8", false}});
	// A name entered without the listed mark counts as not listed.
	X_io.Xm_vrtList["rs9"] = false;
	X_io.N_vrtListMode     = LISTMODE_SELECT;
	expectDrops(X_io, {{1, 1, "rs9", true}});
	// A record without a name is simply not listed.
	VariantRecord X_anon = variant(1, 1);
	X_anon.S_name        = nullptr;
	// Selection mode is still on, where not being listed means dropped. With a null name the
	// filter has to check the pointer before it looks the name up.
	EXPECT_TRUE(X_io._filterVariantPosition(X_anon));
}

TEST_F(DatasetVariantTest, GeneticDistanceRanges) {
	struct Case {
		const char* S_opt;
		const char* S_range;
		double      R_gdist;
		bool        B_drop;
	};
	const Case Xa_case[] = {
	    {"incgdist", "[0.5,1.5]", 1.0, false},
	    {"incgdist", "[0.5,1.5]", 2.0, true},
	    {"filgdist", "[0.5,1.5]", 1.0, true},
	    {"filgdist", "[0.5,1.5]", 2.0, false},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::string(X.S_opt) + " " + std::to_string(X.R_gdist));
		// The ranges live in OPT, so without the reset the inclusion range of the first cases
		// would still be set during the filgdist ones. The species is then applied to the fresh
		// options.
		OPT.resetForTesting();
		applySpecies(nullptr);
		setRangeOption(X.S_opt, X.S_range, std::string(X.S_opt) == "incgdist" ? OPT.X_incgdist : OPT.X_filgdist);
		cTestIO X_io;
		EXPECT_EQ(X_io._filterVariantPosition(variant(1, 1, "v", X.R_gdist)), X.B_drop);
	}
}

// The variant columns of the reports: the species' chromosome name ("Un" for
// an unplaced variant), allele 2 as its character, its text under --indel,
// "<NA>" when absent.
TEST_F(DatasetVariantTest, ReportTexts) {
	struct Case {
		int32_t     B_indel;
		int32_t     N_chr;
		char        C_al2;
		const char* S_al2;
		const char* S_chr;
		const char* S_alt;
		eTableAllele N_alt;
	};
	const Case Xa_case[] = {
	    {0, 1, 'A', nullptr, "1", "A", TABLE_ALLELE_GIVEN},
	    {0, 1, 0, nullptr, "1", "<NA>", TABLE_ALLELE_NOCHAR},
	    {0, 22, 'G', nullptr, "22", "G", TABLE_ALLELE_GIVEN},
	    {0, -1, 'T', nullptr, "Un", "T", TABLE_ALLELE_GIVEN},
	    {1, 2, 'A', "ACGT", "2", "ACGT", TABLE_ALLELE_GIVEN},
	    {1, 2, 'A', nullptr, "2", "<NA>", TABLE_ALLELE_NOTEXT},
	    {1, 2, 0, "C", "2", "C", TABLE_ALLELE_GIVEN},
	};
	for (const Case& X : Xa_case) {
		OPT.B_indel          = X.B_indel;
		VariantRecord X_vrt  = variant(X.N_chr, 1000, "rs1");
		// Both forms of the allele are set so that B_indel alone decides which is read: with it
		// on, the character 'A' without a text counts as absent (TABLE_ALLELE_NOTEXT), while the
		// text C without a character is shown as C.
		X_vrt.C_al2          = X.C_al2;
		X_vrt.S_al2          = (char*)X.S_al2;
		TableVariant X_texts = tableVariant(X_vrt);
		EXPECT_EQ(X_texts.S_chr, X.S_chr) << X.N_chr;
		EXPECT_EQ(X_texts.S_name, "rs1");
		EXPECT_EQ(X_texts.N_pos, 1000);
		EXPECT_EQ(X_texts.S_alt, X.S_alt) << X.N_chr << " indel " << X.B_indel;
		EXPECT_EQ(X_texts.N_alt, X.N_alt) << X.N_chr << " indel " << X.B_indel;
		EXPECT_EQ(X_texts.S_annot, "");
	}
	VariantRecord X_vrt = variant(1, 5, "rs2");
	X_vrt.S_annot       = (char*)"GENE1";
	EXPECT_EQ(tableVariant(X_vrt).S_annot, "GENE1");
	OPT.B_indel = 0;
}

// The kind of a variant by its two alleles, and what --snvonly and
// --indelonly keep of each kind.
TEST_F(DatasetVariantTest, KindsByAlleleLengthAndTheOptionsThatKeepThem) {
	struct Case { const char *S_al1, *S_al2; eVariantClass N_class; } Xa_case[] = {
	    {"A", "G", VARIANT_SNV},      {"A", "ATT", VARIANT_INDEL}, {"CTG", "C", VARIANT_INDEL},
	    {"TA", "T", VARIANT_INDEL},   {"GT", "AC", VARIANT_MNP},   {"ACG", "TTA", VARIANT_MNP},
	    // The older notation: "-" for the absent stretch, or a leading "-".
	    {"-", "A", VARIANT_INDEL},    {"A", "-", VARIANT_INDEL},   {"-AT", "A", VARIANT_INDEL},
	    {"-", "AT", VARIANT_INDEL},
	    // An allele never seen (PLINK's "0", or none yet) stands for one character.
	    {"0", "A", VARIANT_SNV},      {"A", nullptr, VARIANT_SNV}, {"", "ATT", VARIANT_INDEL},
	    {nullptr, nullptr, VARIANT_SNV}, {"0", "ATT", VARIANT_INDEL}};
	for (const Case& X : Xa_case) {
		const char* S_1 = X.S_al1 ? X.S_al1 : "(none)";
		const char* S_2 = X.S_al2 ? X.S_al2 : "(none)";
		EXPECT_EQ(variantClass(X.S_al1, X.S_al2), X.N_class) << S_1 << "/" << S_2;
		// Swapping the alleles must not change the kind: CTG/C and C/CTG are both indels by their
		// lengths 3 and 1, while GT/AC with 2 and 2 is an MNP.
		EXPECT_EQ(variantClass(X.S_al2, X.S_al1), X.N_class) << S_2 << "/" << S_1;
	}
	struct Keep { bool B_snvonly, B_indelonly, B_snv, B_indel, B_mnp; } Xa_keep[] = {
	    {false, false, true, true, true}, {true, false, true, false, false}, {false, true, false, true, false}};
	for (const Keep& X : Xa_keep) {
		OPT.B_snvonly   = X.B_snvonly;
		OPT.B_indelonly = X.B_indelonly;
		// variantClassDropped answers true for a kind to drop, hence the negation. An MNP is
		// neither an SNV nor an indel, so either option drops it; with both off the three kinds
		// stay.
		EXPECT_EQ(!variantClassDropped(VARIANT_SNV), X.B_snv) << X.B_snvonly << X.B_indelonly;
		EXPECT_EQ(!variantClassDropped(VARIANT_INDEL), X.B_indel) << X.B_snvonly << X.B_indelonly;
		EXPECT_EQ(!variantClassDropped(VARIANT_MNP), X.B_mnp) << X.B_snvonly << X.B_indelonly;
	}
}

}  // namespace TESSIR_TEST_FILE
