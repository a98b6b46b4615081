// Hostile templates: thousands of mutations of the samples and of nasty
// fragments go through load + prepare + paint without a crash or a hang.
#include "receipts/testing/fixtures.h"
#include "receipts/report/robustness.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(Fuzz, MutatedTemplatesNeverCrash)
{
    QList<QByteArray> seeds;
    for (const char *n : {"Sample_Receipt.fr3", "Sample_Deposit_S.fr3", "Sample_Deposit_T.fr3"}) {
        QFile f(fixtures::sampleFile(QLatin1String(n)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        seeds.append(f.readAll());
    }
    const QList<QByteArray> fragments{"[", "]", "<", "\"", "'", "[IIF(", "[AmtToNum(99999999999,", "((((((((",
                                      "Height=\"1e308\"", "Frame.Typ=\"-1\"", "Font.Height=\"-99999\"",
                                      "<TfrxMasterData Height=\"0\" DataSet=\"frxDBDataset2\">", "&#0;", "\xff\xfe",
                                      "Picture.Data=\"AAAA\"", "Text=\"[Page#][TotalPages#][Line#]\""};
    QRandomGenerator rng(20230818);
    const int rounds = qEnvironmentVariableIntValue("PROPFEE_FUZZ_ROUNDS") > 0 ? qEnvironmentVariableIntValue("PROPFEE_FUZZ_ROUNDS") : 20000;
    for (int i = 0; i < rounds; ++i) {
        QByteArray b = seeds[i % seeds.size()];
        const int edits = 1 + int(rng.bounded(8));
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const qsizetype at = qsizetype(rng.bounded(quint32(b.size())));
            switch (rng.bounded(4)) {
            case 0: b[at] = char(rng.bounded(256)); break;
            case 1: b.remove(at, qsizetype(rng.bounded(64))); break;
            case 2: b.insert(at, fragments[int(rng.bounded(quint32(fragments.size())))]); break;
            default: b.insert(at, b.mid(qsizetype(rng.bounded(quint32(b.size()))), 200)); break;
            }
        }
        report::exerciseTemplateBytes(b);
    }
    SUCCEED();
}
