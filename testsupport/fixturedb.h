#pragma once
#include "core/db/sqlconnection.h"
#include "testsupport/tempprogramdir.h"

#include <QStringList>

// Makes the databases every fixture copies, once per test program, in the
// temporary folder of that moment (a test that points TMPDIR at a disk of
// its own calls it first, so that the copies outlive that disk).
void MakeFixtureTemplates();

// A temporary program folder holding the three databases made from the
// schema scripts the program ships (the same step as propfee-setup), with the
// connection definitions of this run pointing at them.
class FixtureDb : public TempProgramDir {
public:
    FixtureDb();
    // The same with the main database copied from `mainDatabase` (a
    // prepared file such as BigDatabase()'s) instead of the fresh one.
    explicit FixtureDb(const QString &mainDatabase);
    ~FixtureDb();
    // A fresh connection to the main database.
    SqlConnection data() const;
    QString dataPath() const;
    // The entries of today's error log (without their byte-order marks).
    QStringList errorLogEntries() const;
};

// Logs an operator in for a test (the values PublishOperator makes global).
void PublishTestOperator(int id, const QString &name, bool administrator, const QString &rights = {});
// The operator's print preview option (我的设置), the other options kept.
void SetTestPrintPreview(bool on);
