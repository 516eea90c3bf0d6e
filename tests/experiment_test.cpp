// Experiment files and the sweep's report: the jobs a file makes, the
// errors it gets, and the statistics of summary.csv.

#include "study/comparisons.h"
#include "study/experiment.h"
#include "study/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace neurotank;

std::vector<std::string> jobnames(std::string_view text)
{
    const auto e = readexperiment(text);
    EXPECT_TRUE(e.ok()) << (e ? "" : e.error().in("t"));
    std::vector<std::string> names;
    if (e)
        for (const sweepjob& j : experimentjobs(*e)) names.push_back(j.name);
    return names;
}

TEST(Experiment, EveryCombinationForEverySeedInTheFilesOrder)
{
    using v = std::vector<std::string>;
    EXPECT_EQ(jobnames("# two by one, three seeds\n"
                       "pellets = 21, 60\n"
                       "mutation = 50   # kept\n"
                       "seeds = 3, 1-2\n"
                       "generations = 5\n"),
              (v{"pellets-21_mutation-50_seed-3", "pellets-21_mutation-50_seed-1", "pellets-21_mutation-50_seed-2",
                 "pellets-60_mutation-50_seed-3", "pellets-60_mutation-50_seed-1", "pellets-60_mutation-50_seed-2"}));
    // The first setting's values change slowest; values are named as the
    // tank reads them, written shortest ("1e-3" is 0.001, "040" is 40).
    EXPECT_EQ(jobnames("hungerrate=0.002,1e-3\nfish=30,040\nseeds=0\ngenerations=1"),
              (v{"hungerrate-0.002_fish-30_seed-0", "hungerrate-0.002_fish-40_seed-0",
                 "hungerrate-0.001_fish-30_seed-0", "hungerrate-0.001_fish-40_seed-0"}));
    // A mutation rate names, and runs, the mutation it comes to, so that a
    // sweep's folders are those of one that gave the mutation.
    EXPECT_EQ(jobnames("mutationrate = 0.1, 1/50, 0.004\nseeds=1\ngenerations=1"),
              (v{"mutation-10_seed-1", "mutation-50_seed-1", "mutation-250_seed-1"}));
    EXPECT_EQ(jobnames("seeds = 4294967294-4294967295\ngenerations = 2147483646"),
              (v{"seed-4294967294", "seed-4294967295"}));

    const auto e = readexperiment("pellets = 60\nfish = 30, 40\nseeds = 9\ngenerations = 7\nevery = 0.5\n");
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e->generations, 7);
    EXPECT_EQ(e->every, "0.5");
    const auto jobs = experimentjobs(*e);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].combination, "pellets-60_fish-40");
    EXPECT_EQ(jobs[1].arguments(), (v{"--seed", "9", "--set", "pellets=60", "--set", "fish=40"}));
    const auto combos = experimentcombinations(*e);
    ASSERT_EQ(combos.size(), 2u);
    EXPECT_EQ(combos[0].name, "pellets-60_fish-30");
    EXPECT_EQ(combos[0].values, (v{"60", "30"}));
}

// A byte-order mark that an editor wrote first is no part of the first name.
TEST(Experiment, AByteOrderMarkIsNoPartOfTheFirstName)
{
    const auto e = readexperiment("\xEF\xBB\xBFpellets = 21, 60\nseeds = 1\ngenerations = 3\n");
    ASSERT_TRUE(e.ok()) << e.error().in("t");
    EXPECT_EQ(e->settings[0].name, "pellets");
}

TEST(Experiment, AWrongFileIsRefusedWithItsLineAndReason)
{
    struct row {
        std::string text, error;
    };
    const std::string ok = "seeds = 1\ngenerations = 3\n";
    for (const row& r : {
             row{"generations = 3\n", "t: the experiment names no seeds"},
             row{"seeds = 1-2\n", "t: the experiment names no number of generations"},
             row{ok + "pellets", "t:3: expected name = value"},
             // The first wrong line is the one named.
             row{ok + "pellets = x\nfish", "t:3: setting pellets: 'x'"},
             row{ok + "frogs = 2", "t:3: no setting is named 'frogs'"},
             row{ok + "pellets = 21, 10001", "t:3: setting pellets: '10001' is not a number from 0 to 10000"},
             row{ok + "pellets = 21,, 30", "t:3: setting pellets: an empty value"},
             row{ok + "pellets = ", "t:3: setting pellets: an empty value"},
             row{ok + "pellets = 21, 30, 21", "t:3: setting pellets: 21 is listed twice"},
             // Values are compared by what the tank reads, and named so.
             row{ok + "pellets = 21, 021", "t:3: setting pellets: 21 is listed twice"},
             row{ok + "hungerrate = 0.001, 1e-3", "t:3: setting hungerrate: 0.001 is listed twice"},
             row{ok + "pelletvalue = 0, -0", "t:3: setting pelletvalue: 0 is listed twice"},
             // What a message quotes is shown whole: a NUL does not cut it.
             row{ok + std::string("pellets = 2\0x, 3", 16), "t:3: setting pellets: '2\\x00x' is not a number"},
             row{ok + "pellets = 2\x1b[2J", "t:3: setting pellets: '2\\x1b[2J' is not"},
             row{ok + "pellets = 1\npellets = 2", "t:4: pellets is given twice"},
             row{ok + "seeds = 2", "t:3: seeds is given twice"},
             row{ok + "mutation = 5\nmutationrate = 0.1", "t:4: mutation is given twice (as mutationrate too)"},
             row{ok + "mutationrate = 0.1, 1/10", "t:3: setting mutation: 10 is listed twice"},
             row{ok + "mutationrate = 0.15", "t:3: setting mutationrate: '0.15' is not 1 in a whole number"},
             row{"seeds = 3-1\ngenerations = 3", "t:1: seeds: '3-1' is neither a seed"},
             row{"seeds = 1, x\ngenerations = 3", "t:1: seeds: 'x' is neither"},
             row{"seeds = -1\ngenerations = 3", "t:1: seeds: '-1' is neither"},
             row{"seeds = 4294967296\ngenerations = 3", "t:1: seeds: '4294967296' is neither"},
             row{"seeds = 1-5, 5\ngenerations = 3", "t:1: seeds: 5 is listed twice"},
             row{"seeds = 1-2000, 7\ngenerations = 3", "t:1: seeds: 7 is listed twice"},
             row{"seeds = 0-4294967295\ngenerations = 3", "t:1: seeds: more than 100000"},
             row{"seeds = 1-100000\ngenerations = 3\npellets = 1, 2", "more than 100000 jobs"},
             row{"seeds = 1\ngenerations = 0", "t:2: generations: '0' is not a whole number from 1"},
             row{"seeds = 1\ngenerations = 2147483647", "t:2: generations: '2147483647'"},
             row{ok + "every = 0", "t:3: every: '0' is not a number of seconds"},
             // Settings that depend on each other, in each combination.
             row{ok + "survivors = 5, 30", "t: survivors-30: setting survivors: 30 is more than the 21 fish"},
             row{ok + "fish = 40, 10\nsurvivors = 5, 30", "t: fish-10_survivors-30: setting survivors"},
         }) {
        const auto e = readexperiment(r.text);
        ASSERT_FALSE(e.ok()) << r.text;
        const std::string said = e.error().in("t");
        EXPECT_NE(said.find(r.error), std::string::npos) << r.text << "\n  said: " << said;
    }
}

TEST(SweepReport, QuartilesInterpolateBetweenTheNearestValues)
{
    // Worked by hand: positions (n - 1) p between the sorted values.
    struct row {
        std::vector<double> values;
        double lower, median, upper;
    };
    for (const row& r : {row{{5}, 5, 5, 5}, row{{4, 1, 3, 2}, 1.75, 2.5, 3.25}, row{{10, 30, 20}, 15, 20, 25},
                         row{{7, 7, 1, 100, 7}, 7, 7, 7}, row{{2, 4}, 2.5, 3, 3.5}}) {
        const quartiles q = quartilesof(r.values);
        EXPECT_DOUBLE_EQ(q.lower, r.lower);
        EXPECT_DOUBLE_EQ(q.median, r.median);
        EXPECT_DOUBLE_EQ(q.upper, r.upper);
    }
}

TEST(SweepReport, DataRowsAreFoundByTheirColumnNames)
{
    const auto rows = readgenerationrows(
        "# neurotank 1.1.0\n# seed 5\n"
        "generation,fish,eaten,length\n"
        "0,21,30,3102\n"
        "1,22,9,4000\n");
    ASSERT_TRUE(rows.ok()) << rows.error().in("t");
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[1].generation, 1);
    EXPECT_EQ((*rows)[1].length, 4000);
    EXPECT_EQ((*rows)[1].eaten, 9);
    EXPECT_FALSE((*rows)[1].founders);
    // The lineage's columns: founders, and mrca_generation empty or not.
    const auto lineage = readgenerationrows(
        "generation,length,eaten,founders,mrca_generation,depth\n"
        "0,10,1,21,,0.5\n1,20,2,3,1,1.5\n");
    ASSERT_TRUE(lineage.ok()) << lineage.error().in("t");
    EXPECT_EQ((*lineage)[0].founders, 21);
    EXPECT_FALSE((*lineage)[0].mrca);
    EXPECT_EQ((*lineage)[1].mrca, 1);
    // Every column is a measure; one the file lacks or leaves empty has no
    // value.
    const auto perfish = readgenerationrows(
        "generation,length,eaten,mean_life,median_life\n"
        "0,10,1,2.5,\n");
    ASSERT_TRUE(perfish.ok()) << perfish.error().in("t");
    EXPECT_EQ(jobvalue(*perfish, "mean_life", 0, 1), 2.5);
    EXPECT_FALSE(jobvalue(*perfish, "median_life", 0, 1));
    EXPECT_FALSE(jobvalue(*perfish, "eaten_per_fish", 0, 1));
    EXPECT_EQ(jobvalue(*perfish, "eaten_per_1000", 0, 1), 100);
    EXPECT_TRUE(knownmeasure("eaten_per_1000_life"));
    EXPECT_FALSE(knownmeasure("generation"));
    EXPECT_FALSE(knownmeasure("lenght"));

    for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
             {"generation,length\n", "t:1: a header with the columns generation, length and eaten"},
             {"generation,length,eaten\n0,1\n", "t:2: not a row of 3 columns"},
             {"generation,length,eaten\n0,1,x\n", "t:2: not a row"},
             {"generation,length,eaten\n3,1,1\n2,1,1\n", "t:3: generation 2 comes after 3"},
             {"generation,length,eaten,founders\n0,1,1,x\n", "t:2: founders is not a whole number"},
             {"generation,length,eaten,mrca_generation\n0,1,1,x\n", "t:2: mrca_generation is neither"},
             {"generation,length,eaten,mean_life\n0,1,1,1.5x\n", "t:2: mean_life is neither a number nor empty"},
         }) {
        const auto bad = readgenerationrows(text);
        ASSERT_FALSE(bad.ok()) << text;
        EXPECT_NE(bad.error().in("t").find(error), std::string::npos) << bad.error().in("t");
    }
}

TEST(SweepReport, EachGenerationCountsTheSeedsThatFinishedIt)
{
    const auto e = readexperiment("pellets = 21, 60\nseeds = 1-3\ngenerations = 10\n");
    ASSERT_TRUE(e.ok());
    const auto combos = experimentcombinations(*e);
    std::vector<combinationdata> data{{combos[0], {}}, {combos[1], {}}};
    // Combination 0: three seeds, the third one stopped after generation 0.
    // Founders where the rows have them (the third seed's are of a run from
    // before them); a common ancestor in generation 1 for one seed only.
    data[0].seeds = {{{0, 100, 5, 9, std::nullopt}, {1, 300, 9, 4, 1}},
                     {{0, 200, 7, 11, std::nullopt}, {1, 500, 1, 6, std::nullopt}},
                     {{0, 600, 2, std::nullopt, std::nullopt}}};
    // Combination 1: no seed has a row yet.
    const auto rows = summarize(data);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].seeds, 3u);
    EXPECT_EQ(rows[0].length.median, 200);
    EXPECT_EQ(rows[0].eaten.median, 5);
    EXPECT_EQ(rows[1].seeds, 2u);
    EXPECT_EQ(rows[1].length.median, 400);
    EXPECT_EQ(rows[1].length.lower, 350);
    EXPECT_EQ(rows[1].eaten.upper, 7);

    EXPECT_EQ(summarycsv(*e, data, rows),
              "combination,pellets,generation,seeds,length_median,length_lower,length_upper,eaten_median,"
              "eaten_lower,eaten_upper,founders_median,founders_lower,founders_upper,mrca_seeds,"
              "mrca_generation_median,mrca_generation_lower,mrca_generation_upper,eaten_per_fish_median,"
              "eaten_per_fish_lower,eaten_per_fish_upper\n"
              "pellets-21,21,0,3,200,150,400,5,3.5,6,10,9.5,10.5,0,,,,,,\n"
              "pellets-21,21,1,2,400,350,450,5,3,7,5,4.5,5.5,1,1,1,1,,,\n");
    // The last tenth of 10 generations is generation 9: no seed reached it.
    const std::string table = lasttenthtable(*e, data);
    EXPECT_NE(table.find("generations 9 to 9"), std::string::npos) << table;
    EXPECT_NE(table.find("pellets-21   0      -"), std::string::npos) << table;
    data[0].seeds[0].push_back({9, 1000, 1});
    data[0].seeds[1].push_back({9, 3000, 1});
    EXPECT_NE(lasttenthtable(*e, data).find("pellets-21   2      2000\n"), std::string::npos)
        << lasttenthtable(*e, data);

    // An experiment that names no setting has one combination, the
    // defaults, with a name of its own in the table.
    const auto plain = readexperiment("seeds = 1\ngenerations = 1\n");
    ASSERT_TRUE(plain.ok());
    const std::vector<combinationdata> one{{experimentcombinations(*plain)[0], {{{0, 3102, 28}}}}};
    EXPECT_NE(lasttenthtable(*plain, one).find("(the default settings)  1      3102\n"), std::string::npos)
        << lasttenthtable(*plain, one);
}

}  // namespace
