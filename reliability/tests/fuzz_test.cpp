// The bounded fuzz round of the suite: every reader of outside input takes
// its seed corpus and then a fixed number of mutations of it (the same
// entries libFuzzer drives for hours with scripts/fuzz-long.sh). A crash, a
// sanitizer report or a broken promise ends the test binary.
#include "reliability/fuzz/mutate.h"
#include "reliability/fuzz/targets.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Round {
    const char *target;
    int mutations; // the slower readers get fewer: config.ini syncs each write to
                   // disk, the .xls reader forks a child per step
    QList<QByteArray> dictionary;
};

const QList<Round> &Rounds()
{
    static const QList<Round> rounds{
        {"formula", 20000, {"(", ")", "[", "]", "{", "}", "*", "/", "+", "-", ".", "0", "1e308", "999999999999999", "面积"}},
        {"changeset", 1500, {"\"", "[", "]", "{", "}", ",", ":", "null", "\"1\"", "-1", "1e400", "\"ss_sale\"",
                             "\"saleid\"", "\"x'; drop table ss_sale;--\"", "\"insertdata0\"", "\"m_checkfld\""}},
        {"configini", 300, {"[", "]", "=", "\r\n", "\n", ";", "#", "enc1:", "Other", "Bak_Cfg", "B_nextdate1=",
                             "E_password=", "\xef\xbb\xbf", "\xff\xfe", "\xa1\xa1"}},
        {"xlsx", 1500, {"<", ">", "</c>", "<v>", "t=\"s\"", "r=\"XFD1048576\"", "s=\"99\"", "<v>-1</v>", "\"", "PK\x03\x04",
                        "PK\x01\x02", "\xff\xff\xff\xff"}},
        {"xls", 100, {QByteArray::fromHex("0908"), QByteArray::fromHex("fc00"), QByteArray::fromHex("fd00"),
                       QByteArray::fromHex("8500"), "\xff\xff", QByteArray(4, '\0'), "\xd0\xcf\x11\xe0"}},
        {"backupfile", 800, {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "../", "/", "\\", ".bak", ".fr3", "\xff\xff\xff\xff",
                             "SQLite format 3"}},
        {"updatereply", 20000, {"\"version\"", "{", "}", ":", "\"", "99999999999999999999", "-1", "null", "[]", "\\u0000"}},
        {"smsreply", 20000, {"num=", "id=", "&", "=", "-1", "0", "99999999999", "\xa1\xa1", "%"}},
        {"template", 1500, {"<", ">", "\"", "[", "]", "((((", "Height=\"1e308\"", "&#0;", "Text=\"[Page#]\""}},
    };
    return rounds;
}

QList<QByteArray> Corpus(const char *target)
{
    QList<QByteArray> seeds;
    QDir dir(QStringLiteral(PROPFEE_FUZZ_CORPUS_DIR "/") + QLatin1String(target));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            seeds.append(f.readAll());
    }
    return seeds;
}

class FuzzRound : public ::testing::TestWithParam<Round> {};

TEST_P(FuzzRound, CorpusAndMutationsNeverCrash)
{
    const Round &round = GetParam();
    const fuzzing::Target *target = fuzzing::FindTarget(QLatin1String(round.target));
    ASSERT_NE(target, nullptr);
    const QList<QByteArray> seeds = Corpus(round.target);
    ASSERT_FALSE(seeds.isEmpty()) << "no seed corpus for " << round.target;
    for (const QByteArray &seed : seeds)
        target->run(seed);
    const int factor = qEnvironmentVariableIntValue("PROPFEE_FUZZ_FACTOR");
    const int mutations = round.mutations * (factor > 0 ? factor : 1);
    fuzzing::Mutator mutator(seeds, round.dictionary, 20240510);
    // PROPFEE_FUZZ_KEEP_INPUT=<file>: each input is written there before it
    // runs, so that the one a crash leaves behind can be replayed
    const QString keep = qEnvironmentVariable("PROPFEE_FUZZ_KEEP_INPUT");
    for (int i = 0; i < mutations; ++i) {
        const QByteArray input = mutator.next();
        if (!keep.isEmpty()) {
            QFile f(keep);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(input);
        }
        target->run(input);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzRound, ::testing::ValuesIn(Rounds()),
                         [](const ::testing::TestParamInfo<Round> &info) { return std::string(info.param.target); });

// Every target of the program has a round here and a corpus in the tree.
TEST(FuzzTargets, EachHasARoundAndACorpus)
{
    QStringList rounds;
    for (const Round &r : Rounds())
        rounds << QLatin1String(r.target);
    for (const fuzzing::Target &t : fuzzing::Targets()) {
        EXPECT_TRUE(rounds.contains(QLatin1String(t.name))) << t.name;
        EXPECT_FALSE(Corpus(t.name).isEmpty()) << t.name;
    }
}

} // namespace
