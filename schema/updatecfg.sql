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

-- Version 7: the house search index (trigrams of the searched columns, kept
-- by triggers) built from the houses there are, and the index of the use flag.
INSERT INTO detaildb(recid,versionno,flag,content) VALUES
  (1,7,1,'-- The house list reads the houses in use (a.useflag=0) in key order: the
-- count and the page''s keys walk this index only.
CREATE INDEX IF NOT EXISTS aa_house_use ON aa_house(useflag);
-- House search: trigrams of the searched columns (external content: the
-- index holds no copy of the texts), kept by the triggers below; a text of
-- three or more characters is found through it instead of a scan.
CREATE VIRTUAL TABLE IF NOT EXISTS aa_house_fts USING fts5(tablecode, name, namecode, linkman, phone, wxcode, idcard, remark,
  content=''aa_house'', content_rowid=''houseid'', tokenize=''trigram'');
CREATE TRIGGER IF NOT EXISTS aa_house_fts_insert AFTER INSERT ON aa_house BEGIN
  INSERT INTO aa_house_fts(rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES (new.houseid, new.tablecode, new.name, new.namecode, new.linkman, new.phone, new.wxcode, new.idcard, new.remark);
END;
CREATE TRIGGER IF NOT EXISTS aa_house_fts_delete AFTER DELETE ON aa_house BEGIN
  INSERT INTO aa_house_fts(aa_house_fts, rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES (''delete'', old.houseid, old.tablecode, old.name, old.namecode, old.linkman, old.phone, old.wxcode, old.idcard, old.remark);
END;
CREATE TRIGGER IF NOT EXISTS aa_house_fts_update
AFTER UPDATE OF houseid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark ON aa_house BEGIN
  INSERT INTO aa_house_fts(aa_house_fts, rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES (''delete'', old.houseid, old.tablecode, old.name, old.namecode, old.linkman, old.phone, old.wxcode, old.idcard, old.remark);
  INSERT INTO aa_house_fts(rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES (new.houseid, new.tablecode, new.name, new.namecode, new.linkman, new.phone, new.wxcode, new.idcard, new.remark);
END;
'),
  (2,7,1,'INSERT INTO aa_house_fts(aa_house_fts) VALUES(''rebuild'');'),
-- Version 8: the kept count of houses per use flag, filled from the houses
-- there are.
  (1,8,1,'-- The number of houses per use flag (NULL counted under -1), kept by the
-- triggers below: the house list''s page counts read it instead of walking
-- every house of the flag.
CREATE TABLE IF NOT EXISTS aa_house_count (
  useflag NUMERIC PRIMARY KEY NOT NULL,
  cnt INTEGER NOT NULL DEFAULT 0
);
CREATE TRIGGER IF NOT EXISTS aa_house_count_insert AFTER INSERT ON aa_house BEGIN
  INSERT INTO aa_house_count(useflag, cnt) VALUES (ifnull(new.useflag, -1), 1)
    ON CONFLICT(useflag) DO UPDATE SET cnt = cnt + 1;
END;
CREATE TRIGGER IF NOT EXISTS aa_house_count_delete AFTER DELETE ON aa_house BEGIN
  UPDATE aa_house_count SET cnt = cnt - 1 WHERE useflag = ifnull(old.useflag, -1);
END;
CREATE TRIGGER IF NOT EXISTS aa_house_count_update AFTER UPDATE OF useflag ON aa_house
WHEN ifnull(old.useflag, -1) IS NOT ifnull(new.useflag, -1) BEGIN
  UPDATE aa_house_count SET cnt = cnt - 1 WHERE useflag = ifnull(old.useflag, -1);
  INSERT INTO aa_house_count(useflag, cnt) VALUES (ifnull(new.useflag, -1), 1)
    ON CONFLICT(useflag) DO UPDATE SET cnt = cnt + 1;
END;
'),
  (2,8,1,'DELETE FROM aa_house_count;
INSERT INTO aa_house_count(useflag, cnt) SELECT ifnull(useflag, -1), count(*) FROM aa_house GROUP BY ifnull(useflag, -1);'),
-- Version 9: the index of the void date (the statistics' 作废日期 condition).
  (1,9,1,'CREATE INDEX IF NOT EXISTS ss_sale_zfdate ON ss_sale(zfdate);'),
-- Version 10: the kept count of houses per category and use flag, filled from
-- the houses there are.
  (1,10,1,'-- The number of houses per category and use flag (NULL flags counted under
-- -1; a house without category is counted nowhere), kept by the triggers
-- below: the house list''s page count of a category and its sub-categories
-- adds up the rows of those categories instead of walking their houses.
CREATE TABLE IF NOT EXISTS aa_house_typecount (
  housetypeid INTEGER NOT NULL,
  useflag NUMERIC NOT NULL,
  cnt INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (housetypeid, useflag)
);
CREATE TRIGGER IF NOT EXISTS aa_house_typecount_insert AFTER INSERT ON aa_house WHEN new.housetypeid IS NOT NULL BEGIN
  INSERT INTO aa_house_typecount(housetypeid, useflag, cnt) VALUES (new.housetypeid, ifnull(new.useflag, -1), 1)
    ON CONFLICT(housetypeid, useflag) DO UPDATE SET cnt = cnt + 1;
END;
CREATE TRIGGER IF NOT EXISTS aa_house_typecount_delete AFTER DELETE ON aa_house WHEN old.housetypeid IS NOT NULL BEGIN
  UPDATE aa_house_typecount SET cnt = cnt - 1 WHERE housetypeid = old.housetypeid AND useflag = ifnull(old.useflag, -1);
END;
CREATE TRIGGER IF NOT EXISTS aa_house_typecount_update AFTER UPDATE OF housetypeid, useflag ON aa_house
WHEN old.housetypeid IS NOT new.housetypeid OR ifnull(old.useflag, -1) IS NOT ifnull(new.useflag, -1) BEGIN
  UPDATE aa_house_typecount SET cnt = cnt - 1
    WHERE old.housetypeid IS NOT NULL AND housetypeid = old.housetypeid AND useflag = ifnull(old.useflag, -1);
  INSERT INTO aa_house_typecount(housetypeid, useflag, cnt)
    SELECT new.housetypeid, ifnull(new.useflag, -1), 1 WHERE new.housetypeid IS NOT NULL
    ON CONFLICT(housetypeid, useflag) DO UPDATE SET cnt = cnt + 1;
END;
'),
  (2,10,1,'DELETE FROM aa_house_typecount;
INSERT INTO aa_house_typecount(housetypeid, useflag, cnt) SELECT housetypeid, ifnull(useflag, -1), count(*) FROM aa_house
  WHERE housetypeid IS NOT NULL GROUP BY housetypeid, ifnull(useflag, -1);'),
-- Version 11: what a house's state row held before its first receipt; the
-- rows that valid receipts have changed are marked as not known.
  (1,11,1,'-- What a house''s state row held before the first receipt that changed it, so
-- that it returns there when no valid receipt of its item is left (the
-- receipt recompute). A row without an entry here has not been changed by a
-- receipt since it was set up or last returned. known 0: the row was changed
-- before this table existed; it returns to the start of its item''s first
-- receipt line instead.
CREATE TABLE IF NOT EXISTS aa_housechargeitem_base (
  housechargeitemid INTEGER PRIMARY KEY,
  enddate DATE,
  endqty REAL,
  known INTEGER NOT NULL DEFAULT 1
);
CREATE TRIGGER IF NOT EXISTS aa_housechargeitem_base_delete AFTER DELETE ON aa_housechargeitem BEGIN
  DELETE FROM aa_housechargeitem_base WHERE housechargeitemid = old.housechargeitemid;
END;
'),
  (2,11,1,'INSERT OR IGNORE INTO aa_housechargeitem_base(housechargeitemid, known)
  SELECT h.housechargeitemid, 0 FROM aa_housechargeitem h WHERE EXISTS (
    SELECT 1 FROM ss_sale b CROSS JOIN ss_saledetail a ON a.saleid = b.saleid
    WHERE b.houseid = h.houseid AND a.chargeitemid = h.chargeitemid AND b.billstate = 0);'),
-- Version 12: folders marked version 11 without its steps (their update
-- database came from an earlier build) get what version 11 creates, filled
-- as version 11 fills it; where it is there already nothing changes. The
-- state rows that the earlier rule emptied when their only receipts were
-- voided are marked for the recompute that the program runs once after this
-- step (its upgrade step hook of version 12).
  (1,12,1,'-- Whether the table of version 11 is missing here, before it is made.
CREATE TEMP TABLE upgrade_base_missing AS
  SELECT NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = ''table'' AND name = ''aa_housechargeitem_base'') AS missing;
CREATE TABLE IF NOT EXISTS aa_housechargeitem_base (
  housechargeitemid INTEGER PRIMARY KEY,
  enddate DATE,
  endqty REAL,
  known INTEGER NOT NULL DEFAULT 1
);
CREATE TRIGGER IF NOT EXISTS aa_housechargeitem_base_delete AFTER DELETE ON aa_housechargeitem BEGIN
  DELETE FROM aa_housechargeitem_base WHERE housechargeitemid = old.housechargeitemid;
END;
INSERT OR IGNORE INTO aa_housechargeitem_base(housechargeitemid, known)
  SELECT h.housechargeitemid, 0 FROM aa_housechargeitem h
  WHERE (SELECT missing FROM temp.upgrade_base_missing) AND EXISTS (
    SELECT 1 FROM ss_sale b CROSS JOIN ss_saledetail a ON a.saleid = b.saleid
    WHERE b.houseid = h.houseid AND a.chargeitemid = h.chargeitemid AND b.billstate = 0);
DROP TABLE temp.upgrade_base_missing;
'),
  (2,12,1,'-- A row without a valid line of its item but with lines in void receipts,
-- still holding what the earlier rule wrote when those were voided (no
-- paid-up date, reading, quantity and price 0): its state before them is not
-- known, so the recompute returns it to the start of the item''s first line.
INSERT OR IGNORE INTO aa_housechargeitem_base(housechargeitemid, known)
  SELECT h.housechargeitemid, 0 FROM aa_housechargeitem h
  WHERE ifnull(h.enddate, '''') = '''' AND ifnull(h.endqty, 0) = 0 AND ifnull(h.qty, 0) = 0 AND ifnull(h.price, 0) = 0
    AND NOT EXISTS (
      SELECT 1 FROM ss_sale b CROSS JOIN ss_saledetail a ON a.saleid = b.saleid
      WHERE b.houseid = h.houseid AND a.chargeitemid = h.chargeitemid AND b.billstate = 0)
    AND EXISTS (
      SELECT 1 FROM ss_sale b CROSS JOIN ss_saledetail a ON a.saleid = b.saleid
      WHERE b.houseid = h.houseid AND a.chargeitemid = h.chargeitemid AND b.billstate = 2);'),
-- Version 13: no work of its own any more (an earlier build's step of this
-- version set house rows from their receipts, some that were right; version
-- 14 does that work now, for every folder).
  (1,13,1,'-- No statement: the house rows are repaired by the step of version 14.'),
-- Version 14: the house rows that an earlier build's fault left behind their
-- own receipts are set from them, the rows nothing can decide are listed in
-- the upgrade log (the upgrade step hook of version 14 that the program
-- registers, with the settings of the folder). No statement of its own.
  (1,14,1,'-- The house rows are repaired from their receipts by the program (its upgrade step hook of version 14).'),
-- Version 15: a receipt line names the house's charge-item row it pays; the
-- lines written before keep none (they follow the item's rule without a row).
  (1,15,1,'ALTER TABLE ss_saledetail ADD COLUMN housechargeitemid INTEGER;'),
-- Version 16: a row's kept base holds its whole set-up (quantity and price
-- beside the paid-up date and reading; those kept before stay unknown), and
-- whether the row's own lines charge it; the program marks the rows once and
-- lists for the office what earlier builds left that no rule can decide (the
-- rows of an item a house holds twice paid by lines that name no row; the
-- rows the previous build's step of version 14 returned where the folder does
-- not show it should have): the upgrade step hook of version 16.
  (1,16,1,'-- The house rows are marked and what earlier builds left is listed by the program (its upgrade step hook of version 16).'),
  (2,16,1,'ALTER TABLE aa_housechargeitem_base ADD COLUMN qty REAL;'),
  (3,16,1,'ALTER TABLE aa_housechargeitem_base ADD COLUMN price REAL;'),
  (4,16,1,'ALTER TABLE aa_housechargeitem_base ADD COLUMN charged INTEGER NOT NULL DEFAULT 0;'),
-- Version 17: what the clerk sets by hand in the house editor is a row's
-- set-up from that moment, per value, and a row never takes a line saved
-- before it was made (a table of when, by the key of the last line saved
-- then; the rows held before get none); lines naming no row of an item a
-- house holds once get that row named (the upgrade step hook of version 17).
  (1,17,1,'-- The lines naming no row of an item a house holds once are named by the program (its upgrade step hook of version 17).'),
  (2,17,1,'CREATE TABLE IF NOT EXISTS aa_housechargeitem_set (
  housechargeitemid INTEGER PRIMARY KEY,
  bornafter INTEGER,
  dateafter INTEGER,
  readingafter INTEGER,
  qtyafter INTEGER,
  priceafter INTEGER
);
CREATE TRIGGER IF NOT EXISTS aa_housechargeitem_set_insert AFTER INSERT ON aa_housechargeitem BEGIN
  INSERT OR REPLACE INTO aa_housechargeitem_set(housechargeitemid, bornafter) VALUES (new.housechargeitemid,
    max(ifnull((SELECT maxkey FROM xt_tablekey WHERE tablename = ''ss_saledetail''), 0),
        ifnull((SELECT max(saledetailid) FROM ss_saledetail), 0)));
END;
CREATE TRIGGER IF NOT EXISTS aa_housechargeitem_set_delete AFTER DELETE ON aa_housechargeitem BEGIN
  DELETE FROM aa_housechargeitem_set WHERE housechargeitemid = old.housechargeitemid;
END;
'),
-- Version 18: the upgrade log's entries are kept in the database too (a
-- backup and a restore carry them), and every house row an upgrade listed
-- for the office is marked until the office confirms or corrects it once.
  (1,18,1,'CREATE TABLE IF NOT EXISTS xt_upgradelog (upgradelogid INTEGER PRIMARY KEY, upgradedate TEXT, version INTEGER, entry TEXT);'),
  (2,18,1,'CREATE TABLE IF NOT EXISTS aa_housechargeitem_listed (housechargeitemid INTEGER PRIMARY KEY, upgradedate TEXT, version INTEGER, listing TEXT);'),
  (3,18,1,'CREATE TRIGGER IF NOT EXISTS aa_housechargeitem_listed_delete AFTER DELETE ON aa_housechargeitem BEGIN DELETE FROM aa_housechargeitem_listed WHERE housechargeitemid = old.housechargeitemid; END;'),
-- Version 19: what an upgrade lists of a whole house (its deposit balance,
-- its latest charge date) is marked on the house; the rows and houses the
-- upgrades before 18 listed are marked too (the upgrade step hook of
-- version 19).
  (1,19,1,'-- The rows and houses earlier upgrades listed are marked by the program (its upgrade step hook of version 19).'),
  (2,19,1,'CREATE TABLE IF NOT EXISTS aa_house_listed (houseid INTEGER PRIMARY KEY, upgradedate TEXT, version INTEGER, listing TEXT);'),
  (3,19,1,'CREATE TRIGGER IF NOT EXISTS aa_house_listed_delete AFTER DELETE ON aa_house BEGIN DELETE FROM aa_house_listed WHERE houseid = old.houseid; END;'),
-- Version 20: a row's state is one history replayed in the order it was
-- written: a folder-wide counter that only goes up (xt_writtenorder), stamped
-- on every line written (saved new, or its period, readings, quantity, price,
-- item or row changed) and on each change the clerk makes by hand in the house
-- editor (aa_housechargeitem_hand, one per field); a meter line the clerk
-- confirmed as a new meter says so (newmeter). The triggers stamp only once
-- the counter has its row: the program's step hook of version 20 stamps the
-- lines and marks already there in their key order and then makes it.
  (1,20,1,'-- The written order of the lines and marks already there is stamped by the program (its upgrade step hook of version 20).'),
  (2,20,1,'CREATE TABLE IF NOT EXISTS xt_writtenorder (writtenorderid INTEGER PRIMARY KEY CHECK (writtenorderid = 1), lastorder INTEGER NOT NULL);'),
  (3,20,1,'ALTER TABLE ss_saledetail ADD COLUMN writtenorder INTEGER;'),
  (4,20,1,'ALTER TABLE ss_saledetail ADD COLUMN newmeter INTEGER NOT NULL DEFAULT 0;'),
  (5,20,1,'CREATE TABLE IF NOT EXISTS aa_housechargeitem_hand (
  housechargeitem_handid INTEGER PRIMARY KEY,
  housechargeitemid INTEGER NOT NULL,
  writtenorder INTEGER NOT NULL,
  field INTEGER NOT NULL,
  value
);
CREATE INDEX IF NOT EXISTS aa_housechargeitem_hand_row ON aa_housechargeitem_hand(housechargeitemid, writtenorder);
CREATE TRIGGER IF NOT EXISTS ss_saledetail_written_insert AFTER INSERT ON ss_saledetail
WHEN EXISTS (SELECT 1 FROM xt_writtenorder WHERE writtenorderid = 1) BEGIN
  UPDATE xt_writtenorder SET lastorder = lastorder + 1 WHERE writtenorderid = 1;
  UPDATE ss_saledetail SET writtenorder = (SELECT lastorder FROM xt_writtenorder WHERE writtenorderid = 1) WHERE saledetailid = new.saledetailid;
END;
CREATE TRIGGER IF NOT EXISTS ss_saledetail_written_update
AFTER UPDATE OF chargeitemid, startdate, enddate, startqty, endqty, qty, price, housechargeitemid ON ss_saledetail
WHEN EXISTS (SELECT 1 FROM xt_writtenorder WHERE writtenorderid = 1) AND (old.chargeitemid IS NOT new.chargeitemid
  OR old.startdate IS NOT new.startdate OR old.enddate IS NOT new.enddate OR old.startqty IS NOT new.startqty
  OR old.endqty IS NOT new.endqty OR old.qty IS NOT new.qty OR old.price IS NOT new.price
  OR old.housechargeitemid IS NOT new.housechargeitemid) BEGIN
  UPDATE xt_writtenorder SET lastorder = lastorder + 1 WHERE writtenorderid = 1;
  UPDATE ss_saledetail SET writtenorder = (SELECT lastorder FROM xt_writtenorder WHERE writtenorderid = 1) WHERE saledetailid = new.saledetailid;
END;
DROP TRIGGER IF EXISTS aa_housechargeitem_set_insert;
CREATE TRIGGER aa_housechargeitem_set_insert AFTER INSERT ON aa_housechargeitem BEGIN
  UPDATE xt_writtenorder SET lastorder = lastorder + 1 WHERE writtenorderid = 1;
  INSERT OR REPLACE INTO aa_housechargeitem_set(housechargeitemid, bornafter) VALUES (new.housechargeitemid,
    ifnull((SELECT lastorder FROM xt_writtenorder WHERE writtenorderid = 1),
      max(ifnull((SELECT maxkey FROM xt_tablekey WHERE tablename = ''ss_saledetail''), 0),
          ifnull((SELECT max(saledetailid) FROM ss_saledetail), 0))));
END;
DROP TRIGGER IF EXISTS aa_housechargeitem_set_delete;
CREATE TRIGGER aa_housechargeitem_set_delete AFTER DELETE ON aa_housechargeitem BEGIN
  DELETE FROM aa_housechargeitem_set WHERE housechargeitemid = old.housechargeitemid;
  DELETE FROM aa_housechargeitem_hand WHERE housechargeitemid = old.housechargeitemid;
END;
'),
-- Version 21: what a meter line does to its row is decided once, when it is
-- written, and kept with the line (meterplace: 0 a back payment that changes
-- no reading; 1, 2, … it moves the meter, in that place of its receipt's
-- lines of the row, the meter's order fixed at the save). The program's step
-- hook of version 21 sets it on every meter line already there as the replay
-- decides it at the line's place. A line's written order moves no more for a
-- price alone (修改单据 re-pricing a line keeps its place and its decision).
  (1,21,1,'-- The kept decision of every meter line already there is set by the program (its upgrade step hook of version 21).'),
  (2,21,1,'ALTER TABLE ss_saledetail ADD COLUMN meterplace INTEGER;'),
  (3,21,1,'DROP TRIGGER IF EXISTS ss_saledetail_written_update;
CREATE TRIGGER ss_saledetail_written_update
AFTER UPDATE OF chargeitemid, startdate, enddate, startqty, endqty, qty, housechargeitemid ON ss_saledetail
WHEN EXISTS (SELECT 1 FROM xt_writtenorder WHERE writtenorderid = 1) AND (old.chargeitemid IS NOT new.chargeitemid
  OR old.startdate IS NOT new.startdate OR old.enddate IS NOT new.enddate OR old.startqty IS NOT new.startqty
  OR old.endqty IS NOT new.endqty OR old.qty IS NOT new.qty
  OR old.housechargeitemid IS NOT new.housechargeitemid) BEGIN
  UPDATE xt_writtenorder SET lastorder = lastorder + 1 WHERE writtenorderid = 1;
  UPDATE ss_saledetail SET writtenorder = (SELECT lastorder FROM xt_writtenorder WHERE writtenorderid = 1) WHERE saledetailid = new.saledetailid;
END;
'),
-- Version 22: after the upgrade every house row's history, replayed, gives
-- what the row holds; where it would not, the values it holds become changes
-- by hand after every line, and a row whose receipts give another value is
-- listed (the upgrade step hook of version 22).
  (1,22,1,'-- Every row is made to replay to what it holds by the program (its upgrade step hook of version 22).');
