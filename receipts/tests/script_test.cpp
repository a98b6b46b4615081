// Templates never run code: scripts and events are kept as text only.
#include "receipts/testing/fixtures.h"
#include "receipts/report/export.h"
#include "receipts/report/layout.h"
#include "receipts/report/templateio.h"
#include "receipts/reportfunctions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

TEST(Scripts, AreNeverRunAndSurviveASaveUnchanged)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    const QString script = QStringLiteral("var Secret: String;\r\nprocedure mOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n"
                                          "  Memo1.Text := 'HACKED'; Secret := 'x';\r\n  DeleteFile('%1');\r\nend;\r\n\r\nbegin\r\nend.").arg(victim);
    Template t = fixtures::layoutTemplate();
    t.scriptText = script;
    ReportObject memo;
    memo.name = QStringLiteral("Memo1");
    memo.text = QStringLiteral("模板文字 [Secret]");
    memo.width = 300;
    memo.height = 20;
    memo.extraAttributes.append({QStringLiteral("OnBeforePrint"), QStringLiteral("mOnBeforePrint")});
    t.bands().first()->objects.append(memo);
    // The template is given a script whose procedure would overwrite Memo1 and delete the marker
    // file written above, and that procedure is hooked to Memo1's OnBeforePrint event.
    const QByteArray saved = serializeTemplate(t);

    LoadResult r = parseTemplate(saved);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.tmpl.hasScript());
    EXPECT_TRUE(r.tmpl.warnings.contains(QStringLiteral("此样式包含脚本，脚本不会执行")));
    // The loaded template must keep the script text exactly, CRLF line ends included, and carry
    // the loader's warning that it will not run.
    EXPECT_EQ(r.tmpl.scriptText, script);

    PreparedReport rep;
    prepareReport(r.tmpl, fixtures::sources(fixtures::r1()), &ReceiptReportFunctions(), rep, true);
    ASSERT_TRUE(exportReport(rep, ExportFormat::Pdf, dir.filePath(QStringLiteral("a.pdf"))).ok);
    QString memoText;
    for (const DrawItem &it : rep.pages.first().items)
        if (it.object->name == QLatin1String("Memo1"))
            memoText = it.text;
    // [Secret] names a variable only the script would set; with the script never run it expands to
    // nothing, so just the literal text and its trailing space remain.
    EXPECT_EQ(memoText, QStringLiteral("模板文字 "));
    EXPECT_TRUE(QFile::exists(victim));
    // Preparing and exporting must leave the template untouched: serializing it again gives the
    // same bytes as the first save.
    EXPECT_EQ(serializeTemplate(r.tmpl), saved);
}
