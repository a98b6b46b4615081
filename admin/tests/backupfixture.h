#pragma once
// A program folder as an office has it, for the backup and restore tests:
// the three databases, Print/ with print styles, config.ini, secret.key and
// login.token, and the data module with its backup settings.

#include "core/config/backupsettings.h"
#include "core/db/sqlconnection.h"
#include "testsupport/craftedzip.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>


void WriteBytes(const QString &path, const QByteArray &bytes);
QByteArray ReadBytes(const QString &path);

// A print style the report engine loads: one empty page, the report named
// `title` (so that styles differ), padded with blanks at its end to
// `size` bytes when that is larger.
QByteArray StyleTemplate(const QString &title, qsizetype size = 0);

// Every row of every table, in key order, as text: compares databases.
QMap<QString, QStringList> AllRows(SqlConnection &db);
QMap<QString, QStringList> AllRowsOf(const QString &databasePath);

// "ok" when the file passes integrity_check (opened as the program would:
// a log left by a killed process is recovered first).
QString IntegrityOf(const QString &databasePath);

// Runs a step hook of the database copy routines while it lives.
class DatabaseFaultScope {
public:
    explicit DatabaseFaultScope(std::function<void(const char *step)> hook);
    ~DatabaseFaultScope();
};

// The local mail and FTP servers of the transfer tests: the mail account
// backup@wy.example / "Mail#1", the FTP account wyftp / "Ftp#1" with the
// folder 备份.
class LocalBackupServers {
public:
    LocalBackupServers();
    ~LocalBackupServers();
    bool running() const;
    QString error() const;
    int smtpPort() const;
    int ftpPort() const;
    int mails() const;                       // messages received
    QString mailJson(int n) const;           // what the server read of message n (from 1)
    QString uploaded(const QString &name) const; // path of a file in the FTP folder
    // Both channels switched on with these accounts.
    void configure(BackupSettings &s) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class TFrm_Main;
class QWidget;

// The main window with this folder's windows registered as the program
// registers them (the settings load after a saved dialog does nothing);
// the registry is emptied again afterwards.
class AdminMainWindow {
public:
    AdminMainWindow();
    ~AdminMainWindow();
    TFrm_Main *operator->() const { return main_.get(); }
    TFrm_Main *get() const { return main_.get(); }

private:
    std::unique_ptr<TFrm_Main> main_;
};

// Publishes 李四, an operator with the backup rights but not an administrator.
void PublishClerk();
// What administrator-only commands tell anybody else.
inline const QString kAdministratorsOnlyText = QStringLiteral(
    "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工目录->员工资料中勾选管理员标志！");

// "yyyy-mm-dd hh:mm:ss" of the day at 08:00 plus the minutes.
QString TimeOn(const QDate &day, int minutes);

// The list page size of 30 while it lives.
class PageSizeOf30 {
public:
    PageSizeOf30();
    ~PageSizeOf30();

private:
    int previous_;
};

// Saves a picture of the widget as build-tree screenshots/<name>.
void SaveScreenshot(QWidget *widget, const QString &name);

class BackupFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString file(const QString &relative) const { return fx.file(relative); }
    SqlConnection db() const { return fx.data(); }
    int logRows();
    // Adds a log row (and, with `bytes`, writes its file).
    void addLogRow(const QString &bakdate, const QString &bakfile);

    FixtureDb fx;
};
