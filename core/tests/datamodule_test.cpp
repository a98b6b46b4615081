/*
 * Builds a TClt_DM1 inside a fixture folder and checks what the constructor does there: it empties
 * T_Zip, deletes a QelUpgrader file and points both connection definitions at the folder's
 * database files. With no config.ini present it falls back to default settings.
 */
#include "core/db/databasefiles.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(DataModule, ConstructionClearsLeftoversAndPointsTheConnectionsAtTheFolder)
{
    FixtureDb fx;
    QDir(fx.path()).mkpath("T_Zip/sub");
    QFile(fx.file("T_Zip/sub/half.db")).open(QIODevice::WriteOnly);
    QFile(fx.file("QelUpgrader")).open(QIODevice::WriteOnly);
    // A path outside the folder is registered first, so the later equality check shows the
    // constructor replaced it.
    RegisterConnectionDefinition(gDbConnDefName, "/nowhere.db");
    TClt_DM1 dm;
    EXPECT_TRUE(QDir(fx.file("T_Zip")).exists());
    EXPECT_TRUE(QDir(fx.file("T_Zip")).isEmpty());
    EXPECT_FALSE(QFile::exists(fx.file("QelUpgrader")));
    EXPECT_EQ(ConnectionDefinitionPath(gDbConnDefName), DatabaseFilePath(DatabaseKind::Data, fx.path()));
    EXPECT_EQ(ConnectionDefinitionPath(gGridCfgConnDefName), DatabaseFilePath(DatabaseKind::GridCfg, fx.path()));
    EXPECT_EQ(dm.backupSettings().B_retentiondays, 30); // defaults without a config.ini
    EXPECT_TRUE(dm.UpdateCheckUrl.endsWith("/" + VersionText() + "/c/clt.ini"));
    EXPECT_FALSE(dm.FDM_GridCfg.isActive());
}
