// The clerk's guide as a program folder gets it: one HTML file holding every
// picture the guide's source names (no address outside the file), each a
// whole PNG; written once, written again when the folder holds another text
// (an earlier build's guide), and never over a folder of that name.
#include "admin/userguide.h"

#include "core/paths.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(UserGuide, EveryPictureOfTheSourceIsInsideTheFile)
{
    const QString source = UserGuideSource();
    ASSERT_FALSE(source.isEmpty());
    static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    QStringList named;
    for (auto it = picture.globalMatch(source); it.hasNext();)
        named << it.next().captured(1);
    EXPECT_GE(named.size(), 6);
    // the source names the screenshots of the tree, so that it opens there as well
    for (const QString &src : named)
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(PROPFEE_SOURCE_DIR "/admin/guide/") + src)) << src.toStdString();

    QString error;
    const QString html = QString::fromUtf8(UserGuideHtml(&error));
    ASSERT_FALSE(html.isEmpty()) << error.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<!--")));
    QStringList shipped;
    for (auto it = picture.globalMatch(html); it.hasNext();)
        shipped << it.next().captured(1);
    ASSERT_EQ(shipped.size(), named.size());
    for (int i = 0; i < shipped.size(); ++i) {
        ASSERT_TRUE(shipped[i].startsWith(QStringLiteral("data:image/png;base64,"))) << named[i].toStdString();
        const QByteArray png = QByteArray::fromBase64(shipped[i].mid(22).toLatin1());
        EXPECT_EQ(png, ReadAll(QStringLiteral(PROPFEE_SOURCE_DIR "/admin/guide/") + named[i])) << named[i].toStdString();
        EXPECT_FALSE(QImage::fromData(png, "PNG").isNull()) << named[i].toStdString();
    }
    // nothing else is fetched from outside the file
    static const QRegularExpression outside(QStringLiteral("(src|href)=\"(?!data:|#)"));
    EXPECT_FALSE(html.contains(outside));
}

TEST(UserGuide, IsWrittenWhenMissingOrAnotherTextAndLeftWhenItIsThisOne)
{
    TempProgramDir dir;
    const QString path = dir.file(kUserGuideFileName);
    QString error;
    const QByteArray guide = UserGuideHtml(&error);
    ASSERT_FALSE(guide.isEmpty()) << error.toStdString();

    bool written = false;
    ASSERT_TRUE(InstallUserGuide(dir.path(), &error, &written)) << error.toStdString();
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadAll(path), guide);
    EXPECT_EQ(HelpFilePath(), path); // what 使用说明 opens

    // the same guide: left as it is (not written again)
    const QDateTime before = QFileInfo(path).lastModified();
    ASSERT_TRUE(InstallUserGuide(dir.path(), &error, &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);

    // an earlier build's guide: replaced by this one
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("<html>旧的使用说明</html>");
    }
    ASSERT_TRUE(InstallUserGuide(dir.path(), &error, &written));
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadAll(path), guide);

    // an office's own 使用说明.doc comes first, as the manual link always took it
    QFile doc(dir.file(QStringLiteral("使用说明.doc")));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    EXPECT_EQ(HelpFilePath(), doc.fileName());
}

TEST(UserGuide, AFolderOfThatNameIsNeverReplaced)
{
    TempProgramDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(kUserGuideFileName));
    QString error;
    bool written = true;
    EXPECT_FALSE(InstallUserGuide(dir.path(), &error, &written));
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.file(kUserGuideFileName)).isDir());
}

} // namespace
