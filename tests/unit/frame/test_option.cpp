/*
 * Tests the process-wide option object OPT from its table of option names through to the values
 * that analysis code reads. A fixture resets OPT and points it at a temporary configuration
 * folder, builds a main-style argv and runs init. The tests then compare table rows, the typed
 * members and stderr. Lower-level tests call __procOption, __procValue, procRange and the range
 * predicates directly. Failures are checked as process exits with code 1, and the stderr text is
 * matched through patterns built by esc and halted. Because OPT is shared, a test that assigns an
 * option again in the same process must reset it first, or the duplicate check halts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/option.h"
#include "frame/text.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

using ::testing::ExitedWithCode;

// Escapes a literal text for a death-test regular expression.
std::string esc(const std::string& S) {
	std::string ret;
	for (char c : S) {
		// The backslash is in the list itself, so a literal backslash is escaped too. For example,
		// "[--ped]" becomes "\[--ped\]"; the dash needs no escape because it stands outside a
		// character class.
		if (strchr(".[](){}*+?^$|\\", c)) ret += '\\';
		ret += c;
	}
	return ret;
}

// Stderr of a halt with an error-table code and its message.
std::string halted(const std::string& code, const std::string& msg) {
	// The ".*" lets other output stand between the code and the message, but fixes their order:
	// the code must come first. Callers can put a "HALTED in [...]" part in front in the same way.
	return esc("ERROR CODE : " + code) + ".*" + esc(msg);
}

// The option object is process-wide: every test starts from the state at
// program load and reads TORVEL.cnf from a private folder.
class OptionTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The reset comes before the folder is set because it also restores the normal
		// configuration path; in the other order the private folder would be lost.
		OPT.resetForTesting();
		dir = makeTestFolder("opttest");
		// With an empty name the next line would make "/" the configuration folder, so the test
		// stops here instead.
		ASSERT_FALSE(dir.empty());
		// The folder is handed over with its trailing slash. Until writeConf creates TORVEL.cnf
		// there, init finds no configuration file and carries on without one.
		OPT.setConfDirForTesting((dir + "/").c_str());
	}
	void TearDown() override {
		// Leaves OPT clean for whatever runs next, including the plain TEST cases that use OPT
		// without this fixture.
		OPT.resetForTesting();
		std::filesystem::remove_all(dir);
	}

	// Builds an argument vector like the one main receives: writable, NUL-terminated strings
	// followed by a null pointer that argc does not count. For {"--bed", "x"} argc is 3 and argv
	// holds four pointers. A halt inside init ends the process, so failing runs must be wrapped in
	// EXPECT_EXIT.
	void init(const std::vector<std::string>& args, const char* prog = "/opt/tool/bin/torvel") {
		argStore.clear();
		argStore.emplace_back(prog, prog + strlen(prog) + 1);
		// The extra 1 copies the terminating NUL along with the text.
		for (const std::string& a : args) argStore.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
		argv.clear();
		// Pointers are collected in a second pass, after argStore has reached its final size, so
		// growth of the outer vector cannot matter to them.
		for (auto& a : argStore) argv.push_back(a.data());
		argv.push_back(nullptr);
		OPT.init((int)argStore.size(), argv.data());
	}
	// Fits runs that are expected to succeed. If init halts, the process exits before the captured
	// text can be returned.
	std::string initCaptured(const std::vector<std::string>& args, const char* prog = "/opt/tool/bin/torvel") {
		testing::internal::CaptureStderr();
		init(args, prog);
		return testing::internal::GetCapturedStderr();
	}
	std::string write(const std::string& name, const std::string& content) {
		std::string path = dir + "/" + name;
		// Binary mode keeps "\r\n" and "\n" exactly as the test wrote them. The temporary stream
		// closes at the end of this statement, so the file is complete before a caller passes its
		// path to init. Writing the same name again replaces the old content.
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}
	void writeConf(const std::string& content) { write("TORVEL.cnf", content); }
	// Gives a writable reference into the live table, which some tests use to damage a row on
	// purpose. An unknown name halts in findOption.
	OptionRecord& rec(const char* name) { return OPT.getRecord(OPT.findOption(name)); }

	std::string                    dir;
	// Owns the characters that argv points to. Both are fixture members so that the text outlives
	// the call to init.
	std::vector<std::vector<char>> argStore;
	std::vector<char*>             argv;
};

std::string binaryDir() {
	char buf[BINARY_DIR_MAX];
	// EXPECT is used because the ASSERT macros need a function that returns void. The lookup takes
	// nothing from init's prog argument, so a test that compares S_data with this result also
	// shows that the made-up program path has no influence on it.
	EXPECT_TRUE(getBinaryDir(buf));
	return buf;
}

// Names of the table, by type and in table order: long/short[/alias].
const char* const S_boolNames =
	"--quiet/-q --version/-v --verbose/-vb --kinship/-k/--pddt --corpair/-ca --corgrm/-cg "
	"--corepacts/-ep --autoonly/-U --sexonly/-sx --makeblup/-mu --filnf/-fN --filmf/-fs --filcase/-fa "
	"--filcontrol/-ft --filmispheno/-fo --filnosex/-fx --filmale/-fl --filfemale/-fe --snvonly/-vo "
	"--indelonly/-xo --scoretest/-ct --heritability/-he --ml/-ml --medcor/-Mc --imputepheno/-ip "
	"--makecor/-MC --cordiag1/-cd --empiall/-ea --corpearson/-cp --indep/-id --1case/-x1 --1sex/-s1 "
	"--ginv/-gi --makecov/-mc --makepheno/-mP --founderonly/-Fo --famsummary/-Fs --ncsummary/-nc "
	"--ibs/-bs --specdcmp/-sd --nostop/-xx --x/-x --x2/-x2 --ignoreparent/-Ip --ignorefid/-If "
	"--nofid/-Nf --noparent/-np --nosex/-nX --nopheno/-nP --nopos/-no --nogdist/-ng "
	"--noweight/-ew/--equalweight --mafweight/-Mw --hybrid/-hy --chrwise/-cw --nomap/-nm "
	"--makeclgeno/-mz --indel/-ID --logistic/-lg --gz/-Z --ktau/-kt --empktau/-ek --makenrm/-my "
	"--makeweight/-mw --nosampvarhdr/-nh/--nophenohdr --time/-ti --phenostdize/-pz --passemptyline/-pe "
	"--listvariant/-lm --listsample/-ls --listfounder/-lf --nolmm/-nl --nosysfeat/-ns --makeev/-mV "
	"--natural/-nt --dupnaming/-dp --1234/-zz --consecallele/-cl --citation/-ce/--cite --miss/-mx "
	"--nospecdcmp/-ne --nodata/-nd --regex/-er --genetest/-tg --genesummary/-sg --gmapsummary/-xg "
	"--pedcmc/-pc --skato/-so --skat/-sk --wsum/-ws --kbac/-K --kbac2side/-k2 --mthom/-mo --mthet/-mt "
	"--asum/-au --makegeno/-mZ --torvel/-Tv --pedgene/-pg --adjf1/-f1 --adjf2/-f2 --maketorvel/-kl "
	"--torvelx/-Tx";
// Adjacent literals join without a separator, so every line but the last must end with a space.
// Without it "--gsmacthr/-gt" and "--gsetconsec/-GC" would fuse into one item and the count of 9
// would fail.
const char* const S_intNames =
	"--thread/-t --varresize/-sz/--varesize --sampresize/-az --emcount/-ec --seed/-S --gsmacthr/-gt "
	"--gsetconsec/-GC --skatondiv/-ov --torvelxndiv/-Xv";
const char* const S_rangeNames =
	"--filfreq/-ff/--filmaf --filmac/-fm --filhwe/-fh --filgind/-fg --filgvar/-fp --filgdist/-fi "
	"--incfreq/-if/--incmaf --incmac/-im --inchwe/-ih --incgind/-ig --incgvar/-iv --incgdist/-ii "
	"--cormaf/-C --pvalrange/-pr --genesize/-gr/--gsrange";
const char* const S_strNames =
	"--ped/-i/--file --lgen/-l --bed/-j/--bfile --dosage/-d --tped/-tp/--tfile --fam/-F --out/-o "
	"--data/-D --sampvar/-h/--pheno --variantvar/-a --pname/-n --remsamp/-ir/--indrem "
	"--selsamp/-is/--indsel --nasamp/-xs --remvariant/-sr/--snprem --selvariant/-Ss/--snpsel "
	"--remfam/-fF --selfam/-iF --filrange/-rr --incrange/-rs --chr/-ch --freq/-f --hwe/-H --set/-s "
	"--blup/-b --prevalence/-pv --cname/-cn --cor/-c --mispheno/-mh --misgeno/-mg --cact/-cc --mafe/-MF "
	"--bim/-bi --map/-M --runas/-r --probandcol/-pb --twincol/-tw --betaweight/-bw --est/-E --weight/-w "
	"--sortvariant/-sv --sortpos/-sp --sortsample/-ss --sortiid/-si --baseline/-bl --outmispheno/-op "
	"--gxecovs/-gc --geneset/-pw --fname/-fc --ev/-ev --acgt/-ac --sepallele/-sa --misparent/-mq "
	"--sampmajor/-sm --species/-sc --model/-J --skatodivs/-oz --kbackernel/-kk";
const char* const S_realNames =
	"--randnasamp/-rx --aithr/-at --raremaf/-rm --genemiss/-gm/--gsmissthr --kbacalpha/-ka --torvelxd/-Td";
const char* const S_exprNames =
	"--filvariant/-fk --incvariant/-ik --filgeno/-fj --incgeno/-ij --filsample/-fn --incsample/-in";

// Empty items are dropped, so doubled or trailing separators do no harm: "a/b  c/d " split at the
// space gives "a/b" and "c/d". The slashes stay inside an item and are compared as part of it.
std::vector<std::string> split(const std::string& S, char C) {
	std::vector<std::string> ret;
	std::stringstream        ss(S);
	std::string              item;
	while (std::getline(ss, item, C))
		if (!item.empty()) ret.push_back(item);
	return ret;
}

// Detects the member of an option without naming it in code that would not compile.
template <typename T, typename = void> struct HasTorvelxd : std::false_type {};
// Chosen when &T::R_torvelxd is a valid expression. If the member does not exist, substitution
// into void_t fails without a compile error and the primary template's false remains.
template <typename T> struct HasTorvelxd<T, std::void_t<decltype(&T::R_torvelxd)>> : std::true_type {};
// A member name cannot be passed as a template argument, so each tested member needs its own pair
// of templates.
template <typename T, typename = void> struct HasQuiet : std::false_type {};
template <typename T> struct HasQuiet<T, std::void_t<decltype(&T::B_quiet)>> : std::true_type {};
template <typename T, typename = void> struct HasNopos : std::false_type {};
template <typename T> struct HasNopos<T, std::void_t<decltype(&T::B_nopos)>> : std::true_type {};
template <typename T, typename = void> struct HasNogdist : std::false_type {};
template <typename T> struct HasNogdist<T, std::void_t<decltype(&T::B_nogdist)>> : std::true_type {};

} // namespace

// ---------------------------------------------------------------------------
// The table

TEST_F(OptionTest, TableNamesAndTypesByTypeInOrder) {
	// The count is written separately from the name list, so a name lost from the list is reported
	// as such and not as a table mismatch. The counts add up to the table size: 102 + 9 + 15 + 58
	// + 6 + 6 = 196.
	struct Group {
		int         type;
		const char* names;
		size_t      count;
	} groups[] = {
		{OPT_BOOL, S_boolNames, 102}, {OPT_INT, S_intNames, 9},   {OPT_RANGE, S_rangeNames, 15},
		{OPT_STR, S_strNames, 58},    {OPT_REAL, S_realNames, 6}, {OPT_EXPR, S_exprNames, 6},
	};
	ASSERT_EQ(N_OPTIONS, 196);
	EXPECT_EQ(OPT.getCount(), 196);
	int N_alias = 0;
	// Each pass walks the whole table and keeps the rows of one type. The comparison therefore
	// fixes the order within a type but not how the types are interleaved. A new option has to be
	// added to its name list at the matching place, and the counts here must follow.
	for (const Group& g : groups) {
		std::vector<std::string> expected = split(g.names, ' ');
		ASSERT_EQ(expected.size(), g.count);
		std::vector<std::string> actual;
		for (int i = 0; i < N_OPTIONS; i++) {
			const OptionRecord& r = OPT.getRecord(i);
			if (r.N_type != g.type) continue;
			// Rebuilds the same long/short[/alias] form that the expected lists use, so the two
			// vectors can be compared directly.
			std::string s = std::string(r.S_longName) + "/" + r.S_shortName;
			if (r.S_alias) {
				s += std::string("/") + r.S_alias;
				N_alias++;
			}
			actual.push_back(s);
		}
		EXPECT_EQ(actual, expected) << "type " << g.type;
	}
	// The aliases are 4 in the boolean list, 1 integer, 3 range, 8 string and 1 real.
	EXPECT_EQ(N_alias, 17);
}

TEST_F(OptionTest, TableRowsAreWellFormed) {
	// One set takes long names, short names and aliases together, so a clash between two kinds,
	// such as an alias equal to another row's long name, is caught as well.
	std::set<std::string> seen;
	for (int i = 0; i < N_OPTIONS; i++) {
		const OptionRecord& r = OPT.getRecord(i);
		SCOPED_TRACE(r.S_longName);
		EXPECT_EQ(strncmp(r.S_longName, "--", 2), 0);
		// The second character must not be a dash, which keeps short names apart from long ones.
		EXPECT_TRUE(r.S_shortName[0] == '-' && r.S_shortName[1] != '-');
		if (r.S_alias) {
			EXPECT_EQ(strncmp(r.S_alias, "--", 2), 0);
		}
		ASSERT_NE(r.S_default, nullptr);
		// The conversion tests show what the number codes demand: 0 is (0, inf) as for --thread, 1
		// is [0, inf) as for --emcount, 2 is (0, 1] as for --randnasamp and 3 is [0, 1] as for
		// --kbacalpha. Boolean rows must carry 4, and string and expression rows 7.
		EXPECT_GE(r.N_rangeCode, 0);
		EXPECT_LE(r.N_rangeCode, 7);
		if (r.N_type == OPT_BOOL) {
			EXPECT_EQ(r.N_rangeCode, 4);
		}
		if (r.N_type == OPT_STR || r.N_type == OPT_EXPR) {
			EXPECT_EQ(r.N_rangeCode, 7);
		}
		// This holds because the fixture has just reset the object: nothing is assigned and the
		// values are zero, even for options that have a default. Defaults enter the values later,
		// during init or assign.
		EXPECT_FALSE(r.B_assigned);
		EXPECT_EQ(r.X_value.N_val, 0);
		EXPECT_EQ(r.X_value.S_val, nullptr);
		EXPECT_NE(OPT.getDescription(i), nullptr);
		// Every long name, short name and alias occurs once.
		EXPECT_TRUE(seen.insert(r.S_longName).second);
		EXPECT_TRUE(seen.insert(r.S_shortName).second);
		if (r.S_alias) {
			EXPECT_TRUE(seen.insert(r.S_alias).second);
		}
		// findOption expects the name without its dashes, so the leading "--" is skipped. Getting
		// i back proves that no earlier row answers to the same name.
		EXPECT_EQ(OPT.findOption(r.S_longName + 2), i);
	}
	// 196 long names, 196 short names and 17 aliases make 409 distinct strings.
	EXPECT_EQ(seen.size(), 196u * 2 + 17);
}

TEST_F(OptionTest, TableDefaultsAndRangeCodes) {
	// A sample of rows in full detail. S_default is text even for numeric options and goes through
	// the same conversion as a typed value, which is how "1e-8" for aithr becomes a number.
	struct Row {
		const char* name;
		int         type;
		const char* dflt;
		int         range;
		bool        forced;
		const char* desc;
	} rows[] = {
		{"quiet", OPT_BOOL, "", 4, false, "Enabling quiet mode"},
		{"out", OPT_STR, "res", 7, true, "Output prefix"},
		{"verbose", OPT_BOOL, "0", 4, true, "Provide verbose output"},
		{"thread", OPT_INT, "1", 0, true, "Number of threads used in analysis"},
		{"kinship", OPT_BOOL, "0", 4, false, "Use 2*kinship coefficient instead of correlation"},
		{"pname", OPT_STR, "*", 7, false, "Phenotype(s) to be included"},
		{"randnasamp", OPT_REAL, "", 2, false, "Number of samples that randomly nullified its genotype"},
		{"emcount", OPT_INT, "5", 1, false, "Iteration count of EM"},
		{"aithr", OPT_REAL, "1e-8", 0, false, "AI convergence threshold"},
		{"filgdist", OPT_RANGE, "", 0, false, "Filtering out variants by genetic distance"},
		{"filmac", OPT_RANGE, "", 1, false, "Filtering out variants by minor allele count"},
		{"mispheno", OPT_STR, "-9", 7, true, "String for phenotype missingness"},
		{"misgeno", OPT_STR, "0", 7, true, "String for genotype missingness"},
		{"1case", OPT_BOOL, "0", 4, true, "Treat 1=case/0=control for binary phenotype"},
		{"1sex", OPT_BOOL, "0", 4, true, "Treat 1=female/0=male for sex encoding"},
		{"seed", OPT_INT, "", 5, false, "Random seed for program execution"},
		{"runas", OPT_STR, "0", 7, false, "Run TESSIR with the parameters specified in given path"},
		{"cormaf", OPT_RANGE, "(0.05,1]", 3, false, "Range of MAF for relatedness estimation"},
		{"betaweight", OPT_STR, "1,25", 7, false, "Giving beta-distribution based weight for each variant"},
		{"gsetconsec", OPT_INT, "", 0, false, "Automatically generates gene-set definition by consecutive manner"},
		{"species", OPT_STR, "human", 7, false, "Set the species to be analyzed"},
		{"model", OPT_STR, "additive", 7, true, "Genetic model used in the dataset"},
		{"genesize", OPT_RANGE, "", 1, false, "Range of gene set to include analysis"},
		{"kbacalpha", OPT_REAL, "0.05", 3, false, "Set the significance level of KBAC test"},
		{"kbackernel", OPT_STR, "hypergeometric", 7, false, "Kernel to do KBAC test"},
		{"torvelxndiv", OPT_INT, "5", 0, false, "Number of divisions for TORVELX test"},
		{"torvelxd", OPT_REAL, "0.5", 3, false, "Assumed D in TORVELX analysis"},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		int                 i = OPT.findOption(row.name);
		const OptionRecord& r = OPT.getRecord(i);
		EXPECT_EQ(r.N_type, row.type);
		EXPECT_STREQ(r.S_default, row.dflt);
		EXPECT_EQ(r.N_rangeCode, row.range);
		EXPECT_EQ(r.B_forced, row.forced);
		EXPECT_STREQ(OPT.getDescription(i), row.desc);
	}
	// Collected from the whole table, so a forced flag set by mistake on a row missing from the
	// sample above is noticed too. The expected list is in table order.
	std::vector<std::string> forced;
	for (int i = 0; i < N_OPTIONS; i++)
		if (OPT.getRecord(i).B_forced) forced.push_back(OPT.getRecord(i).S_longName);
	EXPECT_EQ(forced, (std::vector<std::string>{"--out", "--verbose", "--thread", "--mispheno", "--misgeno", "--1case",
	                                            "--1sex", "--model"}));
}

// These four options exist in the table, but cOption has no field for them. Their values can be
// read through the table record, not through a member.
TEST(OptionMembers, FourOptionsHaveNoMember) {
	EXPECT_FALSE(HasTorvelxd<cOption>::value);
	EXPECT_FALSE(HasQuiet<cOption>::value);
	EXPECT_FALSE(HasNopos<cOption>::value);
	EXPECT_FALSE(HasNogdist<cOption>::value);
	// The member types follow the option types.
	EXPECT_TRUE((std::is_same<decltype(cOption::B_verbose), int32_t>::value));
	// The additional parentheses keep the comma inside std::is_same<...> from splitting the macro
	// argument in two.
	EXPECT_TRUE((std::is_same<decltype(cOption::N_thread), int32_t>::value));
	EXPECT_TRUE((std::is_same<decltype(cOption::R_raremaf), double>::value));
	EXPECT_TRUE((std::is_same<decltype(cOption::S_out), char*>::value));
	EXPECT_TRUE((std::is_same<decltype(cOption::X_filfreq), RangeValue>::value));
	EXPECT_TRUE((std::is_same<decltype(cOption::X_filsample), LogicOperation>::value));
}

TEST(OptionSingletonDeathTest, SecondObjectHalts) {
	// Calling getInstance first makes sure that the one permitted object exists before a second is
	// attempted in the child process.
	EXPECT_EQ(&cOption::getInstance(), &OPT);
	EXPECT_EXIT({ cOption X_other; }, ExitedWithCode(1),
	            halted("SYST_INVL_OPTCLASSINIT", "SYSERR : Initiation of option class called twice!"));
	char  S_prog[] = "torvel";
	char* argv[]   = {S_prog, nullptr};
	// The constructor that takes a command line is guarded in the same way as the default one.
	EXPECT_EXIT({ cOption X_other(1, argv); }, ExitedWithCode(1), esc("HALTED in [cOption]"));
}

// ---------------------------------------------------------------------------
// Argument matching

TEST_F(OptionTest, EveryNameAndAliasIsAcceptedOnTheCommandLine) {
	// The aliases print deprecation warnings, which are gathered here and checked once after the
	// loop.
	testing::internal::CaptureStderr();
	for (int i = 0; i < N_OPTIONS; i++) {
		// A copy, not a reference: the names and the type must stay usable while the table is
		// reset inside the loop.
		const OptionRecord X_row = OPT.getRecord(i);
		for (const char* name : {X_row.S_longName, X_row.S_shortName, X_row.S_alias}) {
			if (!name) continue;
			SCOPED_TRACE(name);
			// Without the reset, the second spelling of a boolean option would count as a
			// duplicate and halt.
			OPT.resetForTesting();
			// The return value tells the caller what to do next. 0 means the option is complete,
			// as for a boolean, which is set to 1 at once. Otherwise it is the row index plus one,
			// and the option waits for its value. The added one keeps row 0, which returns 1,
			// apart from "complete".
			int r = OPT.__procOption(name, nullptr);
			if (X_row.N_type == OPT_BOOL) {
				EXPECT_EQ(r, 0);
				EXPECT_TRUE(OPT.getRecord(i).B_assigned);
				EXPECT_EQ(OPT.getRecord(i).X_value.N_val, 1);
			} else {
				EXPECT_EQ(r, i + 1);
				// Seeing the name alone does not mark a value option as assigned; that happens
				// when its value is processed.
				EXPECT_FALSE(OPT.getRecord(i).B_assigned);
			}
		}
	}
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Option [--bfile] is deprecated, use [--bed] instead"), std::string::npos);
	EXPECT_NE(err.find("Option [--cite] is deprecated, use [--citation] instead"), std::string::npos);
}

TEST_F(OptionTest, DeprecatedAliasSetsTheOptionWithWarning) {
	std::string err = initCaptured({"--bfile", "x"});
	EXPECT_STREQ(OPT.S_bed, "x");
	EXPECT_NE(err.find("[WARNING]"), std::string::npos);
	EXPECT_NE(err.find("Option [--bfile] is deprecated, use [--bed] instead"), std::string::npos);
}

TEST_F(OptionTest, ArgumentMatchingIsExactDeathTest) {
	// Command line names are case-sensitive, unlike the names given to findOption. Each
	// EXPECT_EXIT statement runs in a child process, so the parent's OPT stays untouched and
	// several of these checks can follow one another without a reset.
	EXPECT_EXIT(init({"--BED", "x"}), ExitedWithCode(1),
	            halted("INVL_OPTNAME", "Argument [--BED] is not valid option name"));
	EXPECT_EXIT(init({"--nperm", "3"}), ExitedWithCode(1), esc("HALTED in [__procOption]"));
	// An argument after one that ends with a comma hints at a stray space.
	EXPECT_EXIT(init({"--chr", "1,", "2"}), ExitedWithCode(1),
	            halted("INVL_OPTVAL_SC",
	                   "Argument [2] is not valid option name, maybe there is a space between [1,] and [2]?"));
}

// ---------------------------------------------------------------------------
// Name-based lookups

TEST_F(OptionTest, LookupsIgnoreCaseAndKnowOnlyLongNames) {
	// Lookup names are bare long names in either case. A second argument of true turns the halt
	// for an unknown name into a return of -1.
	int bed = OPT.findOption("bed");
	EXPECT_EQ(OPT.findOption("BED"), bed);
	EXPECT_EQ(OPT.findOption("Bed", true), bed);
	EXPECT_EQ(OPT.findOption("nperm", true), -1);
	EXPECT_EQ(OPT.findOption("bfile", true), -1); // aliases are not found
	EXPECT_EQ(OPT.findOption("j", true), -1);     // nor short names
	EXPECT_EQ(OPT.findOption("--bed", true), -1);
	EXPECT_STREQ(OPT.getDefault("OUT"), "res");
	EXPECT_FALSE(OPT.isAssigned("BED"));
	// isAssigned answers false for an unknown name instead of halting, so a misspelled name in a
	// caller looks like an option that was not given.
	EXPECT_FALSE(OPT.isAssigned("nperm"));
	init({"--bed", "x"});
	EXPECT_TRUE(OPT.isAssigned("BED"));
	EXPECT_TRUE(OPT.isAssigned("bed"));
	OPT.unassign("Bed");
	EXPECT_FALSE(OPT.isAssigned("bed"));
	EXPECT_STREQ(OPT.getRecord(bed).X_value.S_val, "x"); // the value stays
	OPT.unassign("nperm");                              // no effect, no halt
}

TEST_F(OptionTest, LookupFailuresDeathTest) {
	// The halts of getDefault and assign are reported from findOption as well, which shows that
	// both leave the name lookup to it.
	EXPECT_EXIT(OPT.findOption("nperm"), ExitedWithCode(1),
	            esc("HALTED in [findOption]") + ".*" + halted("INVL_OPTNAME", "Argument [nperm]"));
	EXPECT_EXIT(OPT.getDefault("nperm"), ExitedWithCode(1), esc("HALTED in [findOption]"));
	EXPECT_EXIT(OPT.assign("nperm", "1"), ExitedWithCode(1), esc("HALTED in [findOption]"));
}

TEST_F(OptionTest, AssertionsUseExactNames) {
	OPT.assign("bed", "x");
	OPT.assertOption("bed");
	// One assigned option of the two is enough: with bed set and ped not, both argument orders
	// pass. When neither is set, the halt names the first argument.
	OPT.assertOptionAnd("bed", "ped");
	OPT.assertOptionAnd("ped", "bed");
	// Case matters here. "BED" is reported as a non-existent option even though bed is assigned
	// and findOption would accept that spelling.
	EXPECT_EXIT(OPT.assertOption("BED"), ExitedWithCode(1),
	            halted("SYST_INVL_NOSUCHOPT", "SYSERR : No such option [BED] is defined"));
	EXPECT_EXIT(OPT.assertOption("ped"), ExitedWithCode(1),
	            halted("NULL_ESSENTIALOPT", "Option [ped] is essential in order to continue, but not assigned"));
	EXPECT_EXIT(OPT.assertOptionAnd("ped", "tped"), ExitedWithCode(1),
	            esc("HALTED in [assertOptionAnd]") + ".*" + halted("NULL_ESSENTIALOPT", "Option [ped] is essential"));
	// Both names are checked for existence, so a wrong second name halts although the first option
	// is assigned.
	EXPECT_EXIT(OPT.assertOptionAnd("bed", "nperm"), ExitedWithCode(1),
	            halted("SYST_INVL_NOSUCHOPT", "No such option [nperm]"));
}

TEST_F(OptionTest, AssignChangesTheTableOnly) {
	init({});
	EXPECT_EQ(OPT.assign("GINV", "1", true), 0);
	EXPECT_EQ(OPT.getRecord(OPT.findOption("ginv")).X_value.N_val, 1);
	EXPECT_EQ(OPT.B_ginv, 0); // the caller refreshes the member
	// A null value stands for the default text of the option: "5" for emcount and "1e-8" for
	// aithr. Neither option is forced, so init({}) left both unassigned and there is no duplicate
	// conflict.
	OPT.assign("emcount", nullptr);
	EXPECT_EQ(rec("emcount").X_value.N_val, 5);
	OPT.assign("aithr", nullptr);
	EXPECT_DOUBLE_EQ(rec("aithr").X_value.R_val, 1e-8);
	// init has already assigned thread through its forced default. Passing true allows the value
	// to be replaced; with false the same call counts as a second allocation and halts.
	EXPECT_EQ(OPT.assign("thread", "3", true), 0);
	EXPECT_EQ(rec("thread").X_value.N_val, 3);
	EXPECT_EXIT(OPT.assign("thread", "2", false), ExitedWithCode(1),
	            halted("DUPL_OPTION", "Option [--thread] allocated twice, check the command line!"));
}

// ---------------------------------------------------------------------------
// init: command line, forced defaults, members

TEST_F(OptionTest, InitSetsValuesDefaultsAndMembers) {
	// Mixes a string, an integer, a boolean without a value and a range, so that a single init run
	// covers the path from text through the table to several member types.
	std::string err = initCaptured({"--bed", "x", "--thread", "4", "--verbose", "--filfreq", "[0.01,0.05)"});
	EXPECT_STREQ(OPT.S_bed, "x");
	EXPECT_EQ(OPT.N_thread, 4);
	EXPECT_EQ(OPT.B_verbose, 1);
	EXPECT_TRUE(OPT.X_filfreq.B_lowIncl);
	EXPECT_DOUBLE_EQ(OPT.X_filfreq.R_high, 0.05);
	// Forced defaults, assigned although not given.
	EXPECT_STREQ(OPT.S_out, "res");
	EXPECT_STREQ(OPT.S_mispheno, "-9");
	EXPECT_STREQ(OPT.S_misgeno, "0");
	EXPECT_STREQ(OPT.S_model, "additive");
	EXPECT_EQ(OPT.B_1case, 0);
	EXPECT_TRUE(OPT.isAssigned("1case"));
	EXPECT_TRUE(OPT.isAssigned("1sex"));
	// Not given, not forced: zero and unassigned.
	EXPECT_EQ(OPT.B_kinship, 0);
	EXPECT_FALSE(OPT.isAssigned("kinship"));
	EXPECT_EQ(OPT.S_ped, nullptr);
	EXPECT_EQ(OPT.S_runas, nullptr);
	// An unassigned range reads as the bounds 0 and 0. The bounds alone do not say that nothing
	// was given, so code that uses a range option has to ask isAssigned.
	EXPECT_FALSE(OPT.isAssigned("filhwe"));
	EXPECT_EQ(OPT.X_filhwe.R_low, 0.0);
	EXPECT_EQ(OPT.X_filhwe.R_high, 0.0);
	EXPECT_FALSE(OPT.X_filhwe.B_lowIncl || OPT.X_filhwe.B_highIncl);
	// The string members share the table's text.
	EXPECT_EQ(OPT.S_bed, rec("bed").X_value.S_val);
	// --data defaults to the program's folder.
	EXPECT_STREQ(OPT.S_data, binaryDir().c_str());
	// The folder default counts as an assignment although --data is not one of the forced options.
	// A later --data in a run-as file is therefore a duplicate.
	EXPECT_TRUE(OPT.isAssigned("data"));
	// Only the forced options are logged, in table order.
	const char* lines[] = {
		"[Output prefix(`--out`)] allocated default value `res`\n",
		"[String for phenotype missingness(`--mispheno`)] allocated default value `-9`\n",
		"[String for genotype missingness(`--misgeno`)] allocated default value `0`\n",
		"[Treat 1=case/0=control for binary phenotype(`--1case`)] allocated default value `0`\n",
		"[Treat 1=female/0=male for sex encoding(`--1sex`)] allocated default value `0`\n",
		"[Genetic model used in the dataset(`--model`)] allocated default value `additive`\n",
	};
	size_t pos = 0;
	// Each search starts at the position of the previous hit, which enforces the order. After a
	// miss pos stays where it was, so the remaining lines are still checked and reported.
	for (const char* line : lines) {
		size_t at = err.find(line, pos);
		EXPECT_NE(at, std::string::npos) << line;
		if (at != std::string::npos) pos = at;
	}
	// Given options are not forced.
	EXPECT_EQ(err.find("(`--verbose`)] allocated"), std::string::npos);
	EXPECT_EQ(err.find("(`--thread`)] allocated"), std::string::npos);
	// kinship has a default but is not forced, so no default line may appear for it at all.
	EXPECT_EQ(err.find("(`--kinship`)]"), std::string::npos);
}

TEST_F(OptionTest, InitLogsWorkingDirAndCommandLine) {
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	// The command line is logged as typed: "-t" is not expanded to "--thread".
	std::string err = initCaptured({"--bed", "x", "-t", "2"});
	EXPECT_NE(err.find(std::string("Working dir : ") + cwd + "\n"), std::string::npos);
	EXPECT_NE(err.find("Run torvel as : --bed x -t 2\n\n"), std::string::npos);

	// The shown name is the part after the last slash, except when that slash is the first
	// character: "./a/b" gives "b", while "/torvel" stays "/torvel".
	struct Case {
		const char* prog;
		const char* shown;
	} cases[] = {{"torvel", "torvel"}, {"/torvel", "/torvel"}, {"./a/b", "b"}, {"/opt/x/tool", "tool"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.prog);
		// The previous round's forced defaults are still assigned, so init needs a reset object.
		// The reset drops the private configuration folder, which is why it is set again.
		OPT.resetForTesting();
		OPT.setConfDirForTesting((dir + "/").c_str());
		std::string out = initCaptured({}, c.prog);
		EXPECT_NE(out.find(std::string("Run ") + c.shown + " as : <NO ARGUMENT>\n\n"), std::string::npos) << out;
	}
}

TEST_F(OptionTest, OptionFollowedByOptionTakesDefault) {
	// "--thread" is recognised as an option name and not taken as the value of --out. Because
	// --out has a default, "res" is used and parsing goes on with --thread.
	init({"--out", "--thread", "4"});
	EXPECT_STREQ(OPT.S_out, "res");
	EXPECT_EQ(OPT.N_thread, 4);
	EXPECT_TRUE(OPT.isAssigned("out"));
}

TEST_F(OptionTest, LastArgumentWaitingTakesDefault) {
	init({"--thread", "2", "-o"});
	EXPECT_STREQ(OPT.S_out, "res");
	OPT.resetForTesting();
	OPT.setConfDirForTesting((dir + "/").c_str());
	// emcount is not forced, so its 5 can come only from the rule for a waiting last argument. For
	// -o above, the forced default would give "res" too.
	init({"--emcount"});
	EXPECT_EQ(OPT.N_emcount, 5);
}

TEST_F(OptionTest, ArgumentLineEndsAreRemoved) {
	// Trailing CR and LF characters are cut from an argument. What remains of "\n" is an empty
	// value, which still counts as given: S_pname becomes "" and not its default "*".
	init({"--out", "abc\r\n", "--pname", "\n"});
	EXPECT_STREQ(OPT.S_out, "abc");
	EXPECT_STREQ(OPT.S_pname, "");
}

TEST_F(OptionTest, MissingValuesDeathTest) {
	// The same situation as --out followed by --thread, but --ped has no default to fall back on,
	// so the run halts.
	EXPECT_EXIT(init({"--ped", "--bed", "x"}), ExitedWithCode(1),
	            halted("NULL_OPTVALUE", "Option [--ped] requires value, but no value found"));
	EXPECT_EXIT(init({"--ped"}), ExitedWithCode(1),
	            esc("HALTED in [init]") + ".*" + halted("NULL_OPTVALUE", "Option [--ped] requires value"));
	// The halt names the last argument as typed.
	EXPECT_EXIT(init({"-i"}), ExitedWithCode(1), halted("NULL_OPTVALUE", "Option [-i] requires value"));
}

TEST_F(OptionTest, DuplicateOnCommandLineDeathTest) {
	EXPECT_EXIT(init({"--thread", "2", "--thread", "3"}), ExitedWithCode(1),
	            halted("DUPL_OPTION", "Option [--thread] allocated twice, check the command line!"));
	// The short form and the alias lead to the same row as the long name, so mixing spellings is
	// still a duplicate, and the message uses the long name.
	EXPECT_EXIT(init({"--thread", "2", "-t", "3"}), ExitedWithCode(1), halted("DUPL_OPTION", "Option [--thread]"));
	EXPECT_EXIT(init({"--bed", "x", "--bfile", "y"}), ExitedWithCode(1), halted("DUPL_OPTION", "Option [--bed]"));
	EXPECT_EXIT(init({"--gz", "--gz"}), ExitedWithCode(1), halted("DUPL_OPTION", "Option [--gz]"));
}

TEST_F(OptionTest, ExpressionOptionIsParsed) {
	init({"--filsample", "AGE>30"});
	// The option is kept in two forms: the table holds the text as given and the member holds the
	// parsed tree. For "AGE>30" the root is the greater-than operator with one operand on each
	// side.
	EXPECT_STREQ(rec("filsample").X_value.S_val, "AGE>30");
	EXPECT_EQ(OPT.X_filsample.N_op, LOGIC_OP_GT);
	ASSERT_NE(OPT.X_filsample.X_left, nullptr);
	ASSERT_NE(OPT.X_filsample.X_right, nullptr);
	EXPECT_EQ(OPT.X_incsample.X_left, nullptr);
}

TEST_F(OptionTest, ClearValuesFreesStrings) {
	init({"--bed", "x"});
	// The string members point into the table's own text, so clearing the table has to null them
	// as well; otherwise they would point to freed memory.
	OPT.clearValues();
	EXPECT_EQ(rec("bed").X_value.S_val, nullptr);
	EXPECT_EQ(OPT.S_bed, nullptr);
	EXPECT_EQ(OPT.S_out, nullptr);
	EXPECT_EQ(OPT.N_thread, 1); // other members stay
}

// ---------------------------------------------------------------------------
// Value conversion

TEST_F(OptionTest, IntegerForms) {
	// The suffixes are decimal, so 4K is 4000 and not 4096. Exponent and decimal notation are
	// accepted when the value is whole, as in "1e3" and "2.0". Negative values are tried on seed
	// because the range of thread starts above 0.
	struct Case {
		const char* option;
		const char* text;
		int32_t     value;
	} cases[] = {
		{"thread", "4", 4},           {"thread", "4K", 4000},       {"thread", "4k", 4000},
		{"thread", "2M", 2000000},    {"thread", "1m", 1000000},    {"thread", "2G", 2000000000},
		{"thread", "1g", 1000000000}, {"thread", "1e3", 1000},      {"thread", "2.0", 2},
		{"seed", "-5K", -5000},       {"seed", "2147483647", INT32_MAX}, {"seed", "-2147483648", INT32_MIN},
		{"seed", "-2G", -2000000000}, {"emcount", "0", 0},          {"seed", "+7", 7},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.option) + " " + c.text);
		// thread and seed come up many times in the list; a second value for an assigned option
		// would halt as a duplicate.
		OPT.resetForTesting();
		EXPECT_EQ(OPT.__procValue(OPT.findOption(c.option), c.text, false), 0);
		EXPECT_EQ(rec(c.option).X_value.N_val, c.value);
		EXPECT_TRUE(rec(c.option).B_assigned);
	}
}

TEST_F(OptionTest, IntegerErrorsDeathTest) {
	// The text is converted first and the range is tested afterwards, with different error codes.
	// "4KB" and "2.5" fail conversion, while "0" for thread converts and then fails (0, inf). The
	// suffix is applied before the 32-bit check: 5G is 5000000000, above the limit of 2147483647,
	// so it is refused.
	struct Case {
		const char* option;
		const char* text;
		std::string regex;
	} cases[] = {
		{"thread", "2.5", halted("INVL_OPTVAL_GENERAL_STR", "String value [2.5] for option [--thread] is not valid")},
		{"thread", "4KB", halted("INVL_OPTVAL_GENERAL_STR", "[4KB] for option [--thread] is not valid")},
		{"thread", "K", halted("INVL_OPTVAL_GENERAL_STR", "[K] for option")},
		{"thread", "x", halted("INVL_OPTVAL_GENERAL_STR", "[x] for option")},
		{"thread", "1e10", halted("INVL_OPTVAL_GENERAL_STR", "[1e10]")},
		{"thread", "0", halted("INVL_RANGE_NUMBER", "Option [--thread] requires range (0, inf), but the parameter is [0]")},
		{"thread", "-3", halted("INVL_RANGE_NUMBER", "requires range (0, inf), but the parameter is [-3]")},
		{"emcount", "-1", halted("INVL_RANGE_NUMBER", "Option [--emcount] requires range [0, inf), but the parameter is [-1]")},
		// Values that do not fit 32 bits halt instead of wrapping.
		{"seed", "5G", halted("INVL_OPTVAL_GENERAL_STR", "[5G] for option [--seed] is not valid")},
		{"seed", "3000000000", halted("INVL_OPTVAL_GENERAL_STR", "[3000000000]")},
		{"seed", "-3G", halted("INVL_OPTVAL_GENERAL_STR", "[-3G]")},
		{"seed", "99999999999999999999K", halted("INVL_OPTVAL_GENERAL_STR", "[99999999999999999999K]")},
		{"verbose", "2", halted("SYST_INVL_BOOLOPTVAL", "[2]") + ".*" + esc("[--verbose]")},
		{"gz", "yes", halted("SYST_INVL_BOOLOPTVAL", "[yes]")},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.option) + " " + c.text);
		EXPECT_EXIT(OPT.__procValue(OPT.findOption(c.option), c.text, false), ExitedWithCode(1), c.regex);
	}
}

TEST_F(OptionTest, RealForms) {
	// Includes values that sit exactly on a closed bound: 0 and 1 for kbacalpha with [0, 1], and 1
	// for randnasamp with (0, 1].
	struct Case {
		const char* option;
		const char* text;
		double      value;
	} cases[] = {
		{"raremaf", "0.05", 0.05}, {"aithr", "1e-10", 1e-10}, {"randnasamp", "1", 1.0},
		{"kbacalpha", "0", 0.0},   {"kbacalpha", "1", 1.0},   {"genemiss", ".5", 0.5},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.option) + " " + c.text);
		OPT.resetForTesting();
		OPT.__procValue(OPT.findOption(c.option), c.text, false);
		EXPECT_DOUBLE_EQ(rec(c.option).X_value.R_val, c.value);
	}
}

TEST_F(OptionTest, RealErrorsDeathTest) {
	// The whole text has to be a number, so even the trailing blank in "0.01 " is refused. "nan"
	// is refused as text, before a range comparison could let it slip through.
	struct Case {
		const char* option;
		const char* text;
		std::string regex;
	} cases[] = {
		{"kbacalpha", "1.5", halted("INVL_RANGE_REAL", "Option [--kbacalpha] requires range [0, 1], but the parameter is [1.5]")},
		{"randnasamp", "0", halted("INVL_RANGE_REAL", "Option [--randnasamp] requires range (0, 1], but the parameter is [0]")},
		{"aithr", "0", halted("INVL_RANGE_REAL", "requires range (0, inf)")},
		{"aithr", "1e-8x", halted("SYST_INVL_REALOPTVAL", "Invalid option parameter [1e-8x] for real option [--aithr]")},
		{"raremaf", "0.01 ", halted("SYST_INVL_REALOPTVAL", "[0.01 ]")},
		{"raremaf", "nan", halted("SYST_INVL_REALOPTVAL", "[nan]")},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.option) + " " + c.text);
		EXPECT_EXIT(OPT.__procValue(OPT.findOption(c.option), c.text, false), ExitedWithCode(1), c.regex);
	}
}

TEST_F(OptionTest, TableErrorsDeathTest) {
	// The row is damaged inside the death statement, so the change stays in the child process and
	// the parent's table remains intact for the next check. Code 3 means [0, 1], which is accepted
	// for real options but not for an integer one.
	EXPECT_EXIT(
		{
			rec("thread").N_rangeCode = 3;
			OPT.__procValue(OPT.findOption("thread"), "2", false);
		},
		ExitedWithCode(1), halted("SYST_INVL_RANGEDEF", "SYSERR : Option [--thread] have incompatible range definition [3]"));
	EXPECT_EXIT(
		{
			rec("raremaf").N_rangeCode = 7;
			OPT.__procValue(OPT.findOption("raremaf"), "0.1", false);
		},
		ExitedWithCode(1), halted("SYST_INVL_RANGEDEF", "[--raremaf] have incompatible range definition [7]"));
	EXPECT_EXIT(
		{
			rec("bed").N_type = 9;
			OPT.__procValue(OPT.findOption("bed"), "x", false);
		},
		ExitedWithCode(1), halted("SYST_INVL_OPTTYPE", "SYSERR : Option type [9] is not valid for option [--bed]"));
	// "-q" already belongs to --quiet. The command line is empty, which shows that init checks the
	// table for duplicate names even when no option is given.
	EXPECT_EXIT(
		{
			OPT.getRecord(5).S_shortName = "-q";
			init({});
		},
		ExitedWithCode(1), halted("SYST_DUPL_SHORTOPT", "SYSERR : Short option definition [-q] duplicated"));
	EXPECT_EXIT(
		{
			OPT.getRecord(7).S_longName = "--ped";
			init({});
		},
		ExitedWithCode(1), halted("SYST_DUPL_LONGOPT", "SYSERR : Long option definition [--ped] duplicated"));
}

// ---------------------------------------------------------------------------
// Ranges

TEST(OptionRange, ProcRangeForms) {
	// The return value is 2 for the interval forms and 1 for a single number, which is stored as
	// two equal inclusive bounds. A missing side is stored as INFINITY with its inclusive flag
	// false. This applies to the low side too, so "<0.05" has a low bound of plus infinity, which
	// marks "no limit" and is not a number to compare with.
	struct Case {
		const char* text;
		int         ret;
		bool        lowIncl, highIncl;
		double      low, high;
	} cases[] = {
		{"[0.01,0.05)", 2, true, false, 0.01, 0.05},
		{"(1,2]", 2, false, true, 1, 2},
		{"[1M,2M]", 2, true, true, 1e6, 2e6},
		{"(-1, 3)", 2, false, false, -1, 3},
		{">=5", 2, true, false, 5, INFINITY},
		{">5", 2, false, false, 5, INFINITY},
		{"<0.05", 2, false, false, INFINITY, 0.05},
		{"<=3k", 2, false, true, INFINITY, 3000},
		{"1~22", 2, true, true, 1, 22},
		{"1K~2K", 2, true, true, 1000, 2000},
		{"1~5,junk", 2, true, true, 1, 5}, // text after the comma is ignored
		{"0.05", 1, true, true, 0.05, 0.05},
		{"2m", 1, true, true, 2e6, 2e6},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		// procRange writes its result into the record passed to it, so a blank record is enough
		// and the table is not touched. The long name is there for the error messages.
		OptionRecord X_rec{};
		X_rec.S_longName = "--chr";
		EXPECT_EQ(procRange(OPT, X_rec, c.text), c.ret);
		const RangeValue& r = X_rec.X_value.X_range;
		EXPECT_EQ(r.B_lowIncl, c.lowIncl);
		EXPECT_EQ(r.B_highIncl, c.highIncl);
		EXPECT_DOUBLE_EQ(r.R_low, c.low);
		EXPECT_DOUBLE_EQ(r.R_high, c.high);
	}
}

TEST(OptionRangeDeathTest, InvalidRangesHalt) {
	// Two kinds of failure are covered. The overall shape can be wrong, as in "1,5" without
	// brackets or "[1,2" without the closing one. Or the shape is recognised but a bound is not a
	// number, as in "[a,2]" or "1~2~3". The literal "1\\2" is the text 1\2.
	struct Case {
		const char* text;
		std::string regex;
	} cases[] = {
		{"1,5", esc("Invalid range definition [1,5], maybe bogus character or invalid expression?")},
		{"[1,2", esc("Invalid range definition [[1,2]")},
		{"1\\2", esc("Bogus backslash found in value [1\\2] of option [--filfreq]!")},
		{"[a,2]", esc("Invalid range value [[a,2]] of option [--filfreq]")},
		{"1KB", esc("Invalid range value [1KB] of option [--filfreq]")},
		{">=1x", esc("Invalid range value [>=1x]")},
		{"1~2~3", esc("Invalid range value [1~2~3]")},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		OptionRecord X_rec{};
		X_rec.S_longName = "--filfreq";
		EXPECT_EXIT(procRange(OPT, X_rec, c.text), ExitedWithCode(1), esc("HALTED in [procRange]") + ".*" + c.regex);
	}
}

TEST(OptionRange, IsInRange) {
	// The open-ended forms show that an infinite bound is skipped and not compared. "<0.05" stores
	// plus infinity as its low bound, and a plain comparison would reject -1e9, which must pass.
	struct Case {
		const char* text;
		double      x;
		bool        in;
	} cases[] = {
		{"[0.01,0.05)", 0.01, true}, {"[0.01,0.05)", 0.05, false}, {"[0.01,0.05)", 0.03, true},
		{"[0.01,0.05)", 0.0, false}, {"(1,2]", 1, false},          {"(1,2]", 2, true},
		{">=5", 5, true},            {">=5", 4.9, false},          {">=5", 1e300, true},
		{">5", 5, false},            {">5", 5.1, true},            {"<0.05", 0.05, false},
		{"<0.05", -1e9, true},       {"<=3", 3, true},             {"<=3", 3.1, false},
		{"2", 2, true},              {"2", 2.0001, false},         {"1~22", 22, true},
		{"1~22", 0.5, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.x));
		OptionRecord X_rec{};
		X_rec.S_longName = "--x";
		procRange(OPT, X_rec, c.text);
		EXPECT_EQ(isInRange(X_rec.X_value.X_range, c.x), c.in);
		// NaN is outside whatever the range is, including the one-sided ones.
		EXPECT_FALSE(isInRange(X_rec.X_value.X_range, NAN));
	}
	// An unassigned range holds equal bounds 0: only 0 passes.
	RangeValue X_zero{};
	EXPECT_TRUE(isInRange(X_zero, 0.0));
	EXPECT_FALSE(isInRange(X_zero, 0.1));
	EXPECT_FALSE(isInRange(X_zero, -0.1));
}

TEST(OptionRange, IsAnyInRange) {
	RangeValue   X_r{true, false, 1.0, 2.0};
	// The range is [1, 2). Of the first array just 1.5 lies inside, so a count of 2 must give
	// false, which also shows that the count is respected. In the second array, 2.0 falls on the
	// open side and NaN does not match.
	const double Ra_in[]  = {0.0, 5.0, 1.5};
	const double Ra_out[] = {0.0, 2.0, NAN};
	EXPECT_TRUE(isAnyInRange(X_r, Ra_in, 3));
	EXPECT_FALSE(isAnyInRange(X_r, Ra_in, 2));
	EXPECT_FALSE(isAnyInRange(X_r, Ra_out, 3));
	// With no values the answer is false, the opposite of isAllInRange, which gives true for an
	// empty list.
	EXPECT_FALSE(isAnyInRange(X_r, Ra_in, 0));
}

TEST(OptionRange, IsAllInRange) {
	RangeValue X_r{true, false, 1.0, 2.0}; // [1, 2)
	struct Case {
		std::vector<double> Ra_x;
		bool                B_all;
	} cases[] = {
		{{}, true},                  // nothing to test: true
		{{1.0}, true},               {{1.0, 1.5, 1.999}, true},
		{{1.0, 2.0}, false},         // the open high side
		{{0.999, 1.5}, false},       {{1.5, NAN}, false}, // NaN is never in range
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.Ra_x.size());
		// data() of an empty vector may be null, so a count of 0 has to be answered without
		// reading through the pointer.
		EXPECT_EQ(isAllInRange(X_r, c.Ra_x.data(), (int)c.Ra_x.size()), c.B_all);
	}
	// A single value and a half-open range.
	RangeValue X_one{true, true, 3.0, 3.0}, X_ge{true, false, 5.0, INFINITY};
	const double Ra_3[] = {3.0, 3.0}, Ra_big[] = {5.0, 1e300};
	EXPECT_TRUE(isAllInRange(X_one, Ra_3, 2));
	EXPECT_TRUE(isAllInRange(X_ge, Ra_big, 2));
	EXPECT_FALSE(isAllInRange(X_ge, Ra_3, 1));
}

TEST(OptionRange, RealWithSuffix) {
	// K and M are the two suffixes known here, in either case. "3G" is refused although integer
	// options accept G. The number may have an exponent as well: "1e-3M" is 0.001 times 1000000,
	// that is 1000.
	struct Case {
		const char* S_text;
		double      R_expect; // NaN: refused
	} cases[] = {
		{"1.5K", 1500},  {"1.5k", 1500}, {"2M", 2e6},     {"2m", 2e6},   {"0.25", 0.25},
		{"-3K", -3000},  {"1e3", 1000},  {"1e-3M", 1000}, {"7", 7},
		{"3KB", NAN},    {"3G", NAN},    {"K", NAN},      {"", NAN},     {"1.5 K", NAN},
		{"abc", NAN},    {"1KK", NAN},   {"nan", NAN},    {"inf", NAN},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.S_text);
		double R_got = readRealWithSuffix(c.S_text);
		// NaN does not compare equal to itself, so the refused cases need isnan and not an
		// equality check.
		if (std::isnan(c.R_expect)) {
			EXPECT_TRUE(std::isnan(R_got)) << R_got;
		} else {
			EXPECT_DOUBLE_EQ(R_got, c.R_expect);
		}
	}
	EXPECT_TRUE(std::isnan(readRealWithSuffix(nullptr)));
}

TEST_F(OptionTest, RangeOptionsUnderCodeZero) {
	// Code 0 asks for (0, inf). "(0,10]" passes because 0 itself is excluded, and "<5" passes
	// although it has no lower limit.
	init({"--filgdist", "(0,10]", "--incgdist", "<5"});
	EXPECT_FALSE(OPT.X_filgdist.B_lowIncl);
	EXPECT_DOUBLE_EQ(OPT.X_filgdist.R_high, 10);
	EXPECT_EQ(OPT.X_incgdist.R_low, INFINITY);
	for (const char* bad : {"[0,10]", ">=0", "<=0", "0", "[-1,0)"}) {
		SCOPED_TRACE(bad);
		// init has assigned filgdist above, and without the reset the halt would be about a
		// duplicate option instead of the range.
		OPT.resetForTesting();
		EXPECT_EXIT(OPT.__procValue(OPT.findOption("filgdist"), bad, false), ExitedWithCode(1),
		            halted("INVL_RANGE_STRING",
		                   std::string("Option [--filgdist] requires range (0, inf), but the parameter is [") + bad + "]"));
	}
	// Other codes are not tested.
	OPT.resetForTesting();
	OPT.__procValue(OPT.findOption("filfreq"), "[-5,7]", false);
	EXPECT_DOUBLE_EQ(rec("filfreq").X_value.X_range.R_low, -5);
}

// ---------------------------------------------------------------------------
// Configuration file and run-as files

TEST_F(OptionTest, ConfigurationFileIsRead) {
	// Tokens are separated by blanks, tabs and line ends, and empty lines are skipped. The last
	// line, with a tab and a CRLF end, gives the three tokens -n, P1 and --gz.
	writeConf("--thread 3\n\n\n--out\nmyout\n   \n-n\tP1 --gz\r\n");
	init({"--bed", "x"});
	EXPECT_EQ(OPT.N_thread, 3);
	EXPECT_STREQ(OPT.S_out, "myout"); // an option at a line end takes the next line's value
	EXPECT_STREQ(OPT.S_pname, "P1");
	EXPECT_EQ(OPT.B_gz, 1);
	EXPECT_STREQ(OPT.S_bed, "x");
}

TEST_F(OptionTest, ConfigurationFileMayNameRunAsFile) {
	std::string runas = write("run.txt", "--seed 42\n");
	// A run-as file named in the configuration file is followed just like one named on the command
	// line.
	writeConf("--runas " + runas + "\n");
	init({});
	EXPECT_EQ(OPT.N_seed, 42);
	EXPECT_STREQ(OPT.S_runas, runas.c_str());
}

TEST_F(OptionTest, DataGivenInConfigurationIsKept) {
	// The program's folder is filled in for --data after the configuration file has been read, and
	// then only if nothing was given. Applied earlier, the default would turn this line into a
	// duplicate.
	writeConf("--data /srv/ref\n");
	init({});
	EXPECT_STREQ(OPT.S_data, "/srv/ref");
}

TEST_F(OptionTest, NoConfigurationFileBesideTheProgram) {
	OPT.resetForTesting(); // normal configuration path
	// A missing configuration file is not an error; init goes on with the command line alone.
	init({"--thread", "2"});
	EXPECT_EQ(OPT.N_thread, 2);
	EXPECT_STREQ(OPT.S_data, binaryDir().c_str());
}

TEST_F(OptionTest, ConfigurationErrorsDeathTest) {
	writeConf("--thread 4\n");
	// The configuration file does not supply defaults that the command line can override. An
	// option given in both places is a duplicate and halts, whatever the two values are.
	EXPECT_EXIT(init({"--thread", "2"}), ExitedWithCode(1),
	            esc("HALTED in [__procValue]") + ".*" + halted("DUPL_OPTION", "Option [--thread] allocated twice"));
	// No comment syntax: a # token is read like any other.
	writeConf("# my settings\n--thread 4\n");
	EXPECT_EXIT(init({}), ExitedWithCode(1), halted("INVL_OPTNAME", "Argument [#] is not valid option name"));
}

TEST_F(OptionTest, RunAsTokenFile) {
	// Covers the spacing variants in one file: an empty line, a tab, a CRLF end, a value on the
	// line after its option and a last token without a line end.
	std::string path = write("run.txt", "--bed b\n\n--thread\t5\r\n--filfreq\n[0.1,0.2]\n-Z");
	init({"--runas", path});
	EXPECT_STREQ(OPT.S_bed, "b");
	EXPECT_EQ(OPT.N_thread, 5);
	EXPECT_DOUBLE_EQ(OPT.X_filfreq.R_low, 0.1);
	EXPECT_EQ(OPT.B_gz, 1);
	EXPECT_STREQ(OPT.S_runas, path.c_str());
}

TEST_F(OptionTest, RunAsOptionWaitingAtEndIsNotAssigned) {
	std::string path = write("run.txt", "--bed b --seed\n");
	std::string err  = initCaptured({"-r", path});
	// The end of a run-as file is treated more mildly than the end of the command line, where a
	// waiting --ped halts. Here the option is named on stderr and dropped, and init carries on.
	EXPECT_FALSE(OPT.isAssigned("seed"));
	EXPECT_EQ(OPT.N_seed, 0);
	EXPECT_NE(err.find("[--seed]"), std::string::npos);
	// A forced option left waiting still gets its default afterwards.
	OPT.resetForTesting();
	OPT.setConfDirForTesting((dir + "/").c_str());
	path = write("run2.txt", "--thread");
	init({"--runas", path});
	EXPECT_EQ(OPT.N_thread, 1);
}

TEST_F(OptionTest, RunAsCarriesPreviousTokenAcrossLines) {
	// The value "1," ends one line and the stray "2" starts the next. The hint about a space can
	// be given only if the previous token is remembered across the line break.
	std::string path = write("run.txt", "--chr 1,\n2\n");
	EXPECT_EXIT(init({"--runas", path}), ExitedWithCode(1),
	            halted("INVL_OPTVAL_SC", "Argument [2] is not valid option name, maybe there is a space between [1,] and [2]?"));
}

TEST_F(OptionTest, RunAsErrorsDeathTest) {
	// The second copy of an option may come from the run-as file.
	std::string dup = write("dup.txt", "--thread 3\n");
	EXPECT_EXIT(init({"--thread", "2", "--runas", dup}), ExitedWithCode(1),
	            halted("DUPL_OPTION", "Option [--thread] allocated twice"));
	// --data is assigned before the run-as file is read.
	std::string data = write("data.txt", "--data /x\n");
	EXPECT_EXIT(init({"--runas", data}), ExitedWithCode(1), halted("DUPL_OPTION", "Option [--data] allocated twice"));
	EXPECT_EXIT(init({"--runas", dir + "/absent"}), ExitedWithCode(1),
	            esc("HALTED in [_runAs]") + ".*" +
	                halted("FAIL_OPEN_RUNAS", "Failed to open runas description file [" + dir + "/absent]"));
	// A long line is read in bounded pieces: the cut-off tail is a token of its own.
	std::string longLine = write("long.txt", "--out " + std::string(5000, 'b') + "\n");
	// The value has 5000 characters. Where it is cut depends on the reader's buffer size, so the
	// pattern matches just the first letters of the leftover token and leaves the closing bracket
	// out.
	EXPECT_EXIT(init({"--runas", longLine}), ExitedWithCode(1), halted("INVL_OPTNAME", "Argument [bbbb"));
}

TEST_F(OptionTest, RunAsEarlierFrameworkLog) {
	// The file counts as an earlier log because its second line holds TESSIR right after one
	// leading character. Options are then taken from the text after "Run ... as : ", and the other
	// lines are not read as tokens, so "== banner ==" causes no halt.
	std::string log = write("old.log",
	                        "== banner ==\n"
	                        "+TESSIR framework\n"
	                        "[init] Working dir : /tmp\n"
	                        "[init] Run tessir as : --thread 7 --out inh\n"
	                        "[init] Run other as : --seed 9\n"
	                        "[logSet] [OUTPUT] Execution log is exported to [inh.log]\n");
	std::string err = initCaptured({"--runas", log});
	EXPECT_EQ(OPT.N_thread, 7);
	EXPECT_STREQ(OPT.S_out, "inh");
	// The first command line found is the one inherited; the second "Run" line, with --seed 9,
	// must have no effect.
	EXPECT_FALSE(OPT.isAssigned("seed"));
	EXPECT_NE(err.find("TESSIR log file given, options will be inherited\n"), std::string::npos);
	EXPECT_NE(err.find("Following options will inherited : --thread 7 --out inh\n"), std::string::npos);
}

TEST_F(OptionTest, RunAsEarlierLogWithLongCommandLine) {
	// The value is 1500 characters long and --thread follows it on the same line. Both assertions
	// hold only if the logged command line is read to its end and not cut at a shorter length.
	std::string value(1500, 'a');
	std::string log = write("old.log", "x\n TESSIR\n[init] Run t as : --out " + value + " --thread 6\n");
	init({"--runas", log});
	EXPECT_EQ(std::string(OPT.S_out), value);
	EXPECT_EQ(OPT.N_thread, 6);
}

TEST_F(OptionTest, RunAsOtherLogsAreTokenFilesDeathTest) {
	// Second line without the framework name in characters 2 to 7.
	std::string own = write("own.log", "TORVEL banner\n+TORVEL 1.0.12\n[init] Run torvel as : --thread 2\n");
	// Without the framework mark in the second line, the file is read as plain tokens. The halt
	// comes at its first word, "TORVEL", long before the "Run torvel as" line.
	EXPECT_EXIT(init({"--runas", own}), ExitedWithCode(1), halted("INVL_OPTNAME", "Argument [TORVEL]"));
	// Framework log without a command line: read from its start as a token file.
	std::string bare = write("bare.log", "hdr\n|TESSIR\nnothing here\n");
	// The second line does mark this as a framework log, but no command line follows. The halt at
	// "hdr", the first word, shows that reading starts over from the beginning and not from where
	// the search ended.
	EXPECT_EXIT(init({"--runas", bare}), ExitedWithCode(1), halted("INVL_OPTNAME", "Argument [hdr]"));
}

}  // namespace TESSIR_TEST_FILE
