// Hostile templates: thousands of mutations of the samples and of nasty
// fragments go through load + prepare + paint without a crash or a hang.
#include "receipts/testing/fixtures.h"
#include "receipts/report/robustness.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer runtime's own count
#else
#include <malloc.h>
#endif

namespace {

// Bytes the program holds on the heap now (freed memory excluded, also the
// sanitizer's quarantine).
qint64 liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

} // namespace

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

// A long preview session loads template after template. Whatever the engine
// keeps between them (decoded pictures, fonts) must stay bounded: here 18
// templates, each with its own 1024 x 1024 picture (4 MB decoded), and each
// with its own font names and sizes.
TEST(Fuzz, MemoryStaysBoundedOverManyTemplates)
{
    QFile f(fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sample = f.readAll();
    auto templateNo = [&](int i) {
        QImage img(1024, 1024 + i, QImage::Format_RGB32);
        img.fill(QColor::fromRgb(QRgb(0x102030 * (i + 1))));
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        QByteArray t = sample;
        t.replace("<TfrxMemoView Name=\"Title\"",
                  "<TfrxPictureView Name=\"Logo\" Left=\"0\" Top=\"0\" Width=\"60\" Height=\"60\" Picture.Type=\"png\" Picture.Data=\""
                      + png.toBase64() + "\"/><TfrxMemoView Name=\"Title\"");
        t.replace("Font.Name=\"宋体\"", "Font.Name=\"Font" + QByteArray::number(i) + "\"");
        t.replace("Font.Height=\"-13\"", "Font.Height=\"-" + QByteArray::number(9 + i) + "\"");
        return t;
    };
    QList<QByteArray> templates;
    for (int i = 0; i < 20; ++i)
        templates.append(templateNo(i));
    report::exerciseTemplateBytes(templates[0]); // first use: font database, plugins
    report::exerciseTemplateBytes(templates[1]);
    const qint64 before = liveHeapBytes();
    for (int i = 2; i < templates.size(); ++i)
        report::exerciseTemplateBytes(templates[i]);
    const qint64 grown = liveHeapBytes() - before;
    EXPECT_LT(grown, 48 * 1024 * 1024) << "held after 18 templates: " << grown / (1024 * 1024) << " MB";
}
