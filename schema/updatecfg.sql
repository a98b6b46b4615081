-- Update database TP_updatecfg<version>.db: the statements that take the main
-- database from one version to the next (the factory main database is
-- already at the current version, so a new installation has nothing to run).


CREATE TABLE detaildb (
  detaildbid INTEGER PRIMARY KEY,
  recid INTEGER DEFAULT 0,
  versionno INTEGER DEFAULT 0,
  flag BOOLEAN DEFAULT 1,
  content TEXT
);
CREATE INDEX detaildb_version ON detaildb(versionno, flag, recid);
