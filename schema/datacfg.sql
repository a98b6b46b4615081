-- Main database TP_datacfg<version>.db: every business table and the system
-- tables, with the rows a new installation starts with.
-- Declared types: INTEGER, REAL, TEXT, DATE ('yyyy-mm-dd'), DATETIME
-- ('yyyy-mm-dd hh:mm:ss'), BOOLEAN (0/1). Texts compare case-insensitively.
-- Keys come from xt_tablekey (NextTableKey); references between tables are
-- kept by the program, not by the database.


-- ---------------------------------------------------------------- system --

CREATE TABLE xt_tablekey (
  tablename TEXT COLLATE NOCASE PRIMARY KEY,
  maxkey INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE xt_log (
  logid INTEGER PRIMARY KEY,
  op_name TEXT COLLATE NOCASE,
  opdate DATETIME,
  opcontent TEXT COLLATE NOCASE,
  billcode TEXT COLLATE NOCASE,
  billid INTEGER DEFAULT 0,
  logflag INTEGER DEFAULT 0
);
CREATE INDEX xt_log_bill ON xt_log(billid, logflag);
CREATE INDEX xt_log_date ON xt_log(opdate);

-- Every upgrade's entry of the upgrade log (升级日志), newest last: the
-- evidence travels with the data (a backup and a restore carry it).
CREATE TABLE xt_upgradelog (
  upgradelogid INTEGER PRIMARY KEY,
  upgradedate TEXT,
  version INTEGER,
  entry TEXT
);
CREATE TABLE xt_accountset (
  accountsetid INTEGER PRIMARY KEY,
  cfgkey TEXT COLLATE NOCASE,
  name TEXT COLLATE NOCASE,
  cfgvalues TEXT COLLATE NOCASE,
  typeflag INTEGER DEFAULT 0,
  remark TEXT COLLATE NOCASE
);

CREATE TABLE xt_billconfig (
  billconfigid INTEGER PRIMARY KEY,
  billtype TEXT COLLATE NOCASE,
  billmark TEXT COLLATE NOCASE,
  codetype TEXT COLLATE NOCASE,
  separator TEXT COLLATE NOCASE,
  startno TEXT COLLATE NOCASE,
  tablename TEXT COLLATE NOCASE,
  dateseparator BOOLEAN DEFAULT 0,
  notype BOOLEAN DEFAULT 0,
  departmentlimit BOOLEAN DEFAULT 0,
  example TEXT COLLATE NOCASE
);

CREATE TABLE xt_userinfo (
  userinfoid INTEGER PRIMARY KEY,
  username TEXT COLLATE NOCASE,
  linkman TEXT COLLATE NOCASE,
  phone TEXT COLLATE NOCASE,
  fax TEXT COLLATE NOCASE,
  zip TEXT COLLATE NOCASE,
  adr TEXT COLLATE NOCASE,
  remark TEXT COLLATE NOCASE
);

CREATE TABLE xt_authoritydetail (
  authoritydetailid INTEGER PRIMARY KEY,
  staffid INTEGER,
  tablecode TEXT COLLATE NOCASE
);
CREATE INDEX xt_authoritydetail_staff ON xt_authoritydetail(staffid);

-- The remembered login ("记住密码"): the operator's name and staffid and the
-- hash of a random token (hex BLAKE2b-256); the token itself stays on the
-- computer (login.token in the program folder). Never a password. One row.
CREATE TABLE xt_userloginpwd (
  userloginpwdid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  staffid INTEGER DEFAULT 0,
  pwd TEXT
);

CREATE TABLE xt_baklog (
  baklogid INTEGER PRIMARY KEY,
  accountname TEXT COLLATE NOCASE,
  bakdate TEXT COLLATE NOCASE,
  bakfile TEXT COLLATE NOCASE,
  operator TEXT COLLATE NOCASE
);

-- ----------------------------------------------------------------- staff --

-- loginpwd holds an Argon2id hash string (libsodium crypto_pwhash_str, about
-- 100 characters); NULL or '' is the empty password.
CREATE TABLE aa_staff (
  staffid INTEGER PRIMARY KEY,
  tablecode TEXT COLLATE NOCASE,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  phone TEXT COLLATE NOCASE,
  birthday DATE,
  sex TEXT COLLATE NOCASE,
  place TEXT COLLATE NOCASE,
  education TEXT COLLATE NOCASE,
  professional TEXT COLLATE NOCASE,
  school TEXT COLLATE NOCASE,
  job TEXT COLLATE NOCASE,
  department_name TEXT COLLATE NOCASE,
  entrydate DATE,
  leavedate DATE,
  idcard TEXT COLLATE NOCASE,
  zip TEXT COLLATE NOCASE,
  adr TEXT COLLATE NOCASE,
  wxcode TEXT COLLATE NOCASE,
  e_mail TEXT COLLATE NOCASE,
  qq TEXT COLLATE NOCASE,
  remark TEXT COLLATE NOCASE,
  useflag BOOLEAN DEFAULT 0,
  loginflag BOOLEAN DEFAULT 0,
  zg_flag BOOLEAN DEFAULT 0,
  kj_flag BOOLEAN DEFAULT 0,
  sk_flag BOOLEAN DEFAULT 0,
  ywy_flag BOOLEAN DEFAULT 0,
  gly_flag BOOLEAN DEFAULT 0,
  loginpwd TEXT,
  idlemin INTEGER DEFAULT 0,
  printpreview BOOLEAN DEFAULT 0,
  defaultprint BOOLEAN DEFAULT 0,
  startdate DATE,
  updatetime DATETIME,
  updateop TEXT COLLATE NOCASE
);
CREATE INDEX aa_staff_code ON aa_staff(tablecode);
CREATE INDEX aa_staff_name ON aa_staff(name);

-- An operator's own copy of a grid layout (the defaults are xt_gridcfg of the
-- grid database; both have the same layout columns).
CREATE TABLE aa_stafflvcfg (
  stafflvcfgid INTEGER PRIMARY KEY,
  staffid INTEGER,
  gridname TEXT COLLATE NOCASE,
  m_colno INTEGER DEFAULT 0,
  m_showflag BOOLEAN DEFAULT 1,
  m_colcaption TEXT COLLATE NOCASE,
  m_colwidth INTEGER DEFAULT 100,
  d_colcaption TEXT COLLATE NOCASE,
  s_truecolname TEXT COLLATE NOCASE,
  s_bycolname TEXT COLLATE NOCASE,
  d_colproperties INTEGER DEFAULT 0,
  d_readonly BOOLEAN DEFAULT 1,
  d_decimalplaces INTEGER DEFAULT 2,
  d_coldisplayformat TEXT COLLATE NOCASE,
  d_popupcontrolflag INTEGER DEFAULT 0,
  d_footer BOOLEAN DEFAULT 0,
  d_totalfooterkind INTEGER DEFAULT 4,
  d_totalfooterposition INTEGER DEFAULT 0,
  d_group BOOLEAN DEFAULT 0,
  d_groupfooter BOOLEAN DEFAULT 0,
  d_groupfooterkind INTEGER DEFAULT 4,
  d_groupfooterposition INTEGER DEFAULT 0,
  d_colwidth INTEGER DEFAULT 100,
  d_colno INTEGER DEFAULT 0,
  d_showflag BOOLEAN DEFAULT 1
);
CREATE INDEX aa_stafflvcfg_grid ON aa_stafflvcfg(staffid, gridname);

CREATE TABLE aa_department (
  departmentid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  controller TEXT COLLATE NOCASE,
  billmark TEXT COLLATE NOCASE,
  remark TEXT COLLATE NOCASE,
  useflag BOOLEAN DEFAULT 0
);

-- ---------------------------------------------------- houses and owners --

CREATE TABLE aa_housetype (
  housetypeid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  parentid INTEGER DEFAULT -1,
  tablecode TEXT COLLATE NOCASE,
  levelcode TEXT COLLATE NOCASE
);
CREATE INDEX aa_housetype_level ON aa_housetype(levelcode);

CREATE TABLE aa_house (
  houseid INTEGER PRIMARY KEY,
  tablecode TEXT COLLATE NOCASE,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  phone TEXT COLLATE NOCASE,
  housetypeid INTEGER DEFAULT 0,
  sex TEXT COLLATE NOCASE,
  linkman TEXT COLLATE NOCASE,
  wxcode TEXT COLLATE NOCASE,
  idcard TEXT COLLATE NOCASE,
  birthday DATE,
  e_mail TEXT COLLATE NOCASE,
  qq TEXT COLLATE NOCASE,
  housestatus_name TEXT COLLATE NOCASE,
  rcvdate DATE,
  zxstartdate DATE,
  zxenddate DATE,
  enterdate DATE,
  htstartdate DATE,
  htenddate DATE,
  marea REAL DEFAULT 0,
  units REAL DEFAULT 1,
  floors REAL DEFAULT 1,
  remark TEXT COLLATE NOCASE,
  useflag BOOLEAN DEFAULT 0,
  startdate DATE,
  updatetime DATETIME,
  updateop TEXT COLLATE NOCASE,
  yjamt REAL DEFAULT 0,
  newchargedate DATE,
  yz_smsqty INTEGER DEFAULT 0,
  yz_smsdate DATETIME,
  ht_smsqty INTEGER DEFAULT 0,
  ht_smsdate DATETIME,
  sr_smsqty INTEGER DEFAULT 0,
  sr_smsdate DATETIME
);
CREATE INDEX aa_house_code ON aa_house(tablecode);
CREATE INDEX aa_house_type ON aa_house(housetypeid);
-- The house list reads the houses in use (a.useflag=0) in key order: the
-- count and the page's keys walk this index only.
CREATE INDEX aa_house_use ON aa_house(useflag);
-- House search: trigrams of the searched columns (external content: the
-- index holds no copy of the texts), kept by the triggers below; a text of
-- three or more characters is found through it instead of a scan.
CREATE VIRTUAL TABLE aa_house_fts USING fts5(tablecode, name, namecode, linkman, phone, wxcode, idcard, remark,
  content='aa_house', content_rowid='houseid', tokenize='trigram');
CREATE TRIGGER aa_house_fts_insert AFTER INSERT ON aa_house BEGIN
  INSERT INTO aa_house_fts(rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES (new.houseid, new.tablecode, new.name, new.namecode, new.linkman, new.phone, new.wxcode, new.idcard, new.remark);
END;
CREATE TRIGGER aa_house_fts_delete AFTER DELETE ON aa_house BEGIN
  INSERT INTO aa_house_fts(aa_house_fts, rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES ('delete', old.houseid, old.tablecode, old.name, old.namecode, old.linkman, old.phone, old.wxcode, old.idcard, old.remark);
END;
CREATE TRIGGER aa_house_fts_update
AFTER UPDATE OF houseid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark ON aa_house BEGIN
  INSERT INTO aa_house_fts(aa_house_fts, rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES ('delete', old.houseid, old.tablecode, old.name, old.namecode, old.linkman, old.phone, old.wxcode, old.idcard, old.remark);
  INSERT INTO aa_house_fts(rowid, tablecode, name, namecode, linkman, phone, wxcode, idcard, remark)
  VALUES (new.houseid, new.tablecode, new.name, new.namecode, new.linkman, new.phone, new.wxcode, new.idcard, new.remark);
END;
-- The number of houses per use flag (NULL counted under -1), kept by the
-- triggers below: the house list's page counts read it instead of walking
-- every house of the flag.
CREATE TABLE aa_house_count (
  useflag NUMERIC PRIMARY KEY NOT NULL,
  cnt INTEGER NOT NULL DEFAULT 0
);
CREATE TRIGGER aa_house_count_insert AFTER INSERT ON aa_house BEGIN
  INSERT INTO aa_house_count(useflag, cnt) VALUES (ifnull(new.useflag, -1), 1)
    ON CONFLICT(useflag) DO UPDATE SET cnt = cnt + 1;
END;
CREATE TRIGGER aa_house_count_delete AFTER DELETE ON aa_house BEGIN
  UPDATE aa_house_count SET cnt = cnt - 1 WHERE useflag = ifnull(old.useflag, -1);
END;
CREATE TRIGGER aa_house_count_update AFTER UPDATE OF useflag ON aa_house
WHEN ifnull(old.useflag, -1) IS NOT ifnull(new.useflag, -1) BEGIN
  UPDATE aa_house_count SET cnt = cnt - 1 WHERE useflag = ifnull(old.useflag, -1);
  INSERT INTO aa_house_count(useflag, cnt) VALUES (ifnull(new.useflag, -1), 1)
    ON CONFLICT(useflag) DO UPDATE SET cnt = cnt + 1;
END;

-- The number of houses per category and use flag (NULL flags counted under
-- -1; a house without category is counted nowhere), kept by the triggers
-- below: the house list's page count of a category and its sub-categories
-- adds up the rows of those categories instead of walking their houses.
CREATE TABLE aa_house_typecount (
  housetypeid INTEGER NOT NULL,
  useflag NUMERIC NOT NULL,
  cnt INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (housetypeid, useflag)
);
CREATE TRIGGER aa_house_typecount_insert AFTER INSERT ON aa_house WHEN new.housetypeid IS NOT NULL BEGIN
  INSERT INTO aa_house_typecount(housetypeid, useflag, cnt) VALUES (new.housetypeid, ifnull(new.useflag, -1), 1)
    ON CONFLICT(housetypeid, useflag) DO UPDATE SET cnt = cnt + 1;
END;
CREATE TRIGGER aa_house_typecount_delete AFTER DELETE ON aa_house WHEN old.housetypeid IS NOT NULL BEGIN
  UPDATE aa_house_typecount SET cnt = cnt - 1 WHERE housetypeid = old.housetypeid AND useflag = ifnull(old.useflag, -1);
END;
CREATE TRIGGER aa_house_typecount_update AFTER UPDATE OF housetypeid, useflag ON aa_house
WHEN old.housetypeid IS NOT new.housetypeid OR ifnull(old.useflag, -1) IS NOT ifnull(new.useflag, -1) BEGIN
  UPDATE aa_house_typecount SET cnt = cnt - 1
    WHERE old.housetypeid IS NOT NULL AND housetypeid = old.housetypeid AND useflag = ifnull(old.useflag, -1);
  INSERT INTO aa_house_typecount(housetypeid, useflag, cnt)
    SELECT new.housetypeid, ifnull(new.useflag, -1), 1 WHERE new.housetypeid IS NOT NULL
    ON CONFLICT(housetypeid, useflag) DO UPDATE SET cnt = cnt + 1;
END;

CREATE TABLE aa_housechargeitem (
  housechargeitemid INTEGER PRIMARY KEY,
  houseid INTEGER,
  chargeitemid INTEGER,
  startdate DATE,
  enddate DATE,
  startqty REAL DEFAULT 0,
  endqty REAL DEFAULT 0,
  qty REAL DEFAULT 0,
  price REAL DEFAULT 0,
  amt REAL DEFAULT 0,
  remark TEXT COLLATE NOCASE,
  sf_smsqty INTEGER DEFAULT 0,
  sf_smsdate DATETIME
);
-- A house's state row of one item (the receipt recompute); also serves houseid alone.
CREATE INDEX aa_housechargeitem_house_item ON aa_housechargeitem(houseid, chargeitemid);
CREATE INDEX aa_housechargeitem_item ON aa_housechargeitem(chargeitemid);
-- What a house's state row held before the first receipt that changed it, so
-- that it returns there when no valid receipt of its item is left (the
-- receipt recompute). A row without an entry here has not been changed by a
-- receipt since it was set up or last returned. known 0: the row was changed
-- before this table existed; it returns to the start of its item's first
-- receipt line instead.
CREATE TABLE aa_housechargeitem_base (
  housechargeitemid INTEGER PRIMARY KEY,
  enddate DATE,
  endqty REAL,
  known INTEGER NOT NULL DEFAULT 1,
  qty REAL,
  price REAL,
  charged INTEGER NOT NULL DEFAULT 0
);
CREATE TRIGGER aa_housechargeitem_base_delete AFTER DELETE ON aa_housechargeitem BEGIN
  DELETE FROM aa_housechargeitem_base WHERE housechargeitemid = old.housechargeitemid;
END;
-- What the clerk set by hand, per row, in the written order (xt_writtenorder):
-- when the row was made (bornafter: lines written before are not the row's)
-- and when its 截止日期, 止码, 数量 and 单价 were last set in the house editor;
-- null: never.
CREATE TABLE aa_housechargeitem_set (
  housechargeitemid INTEGER PRIMARY KEY,
  bornafter INTEGER,
  dateafter INTEGER,
  readingafter INTEGER,
  qtyafter INTEGER,
  priceafter INTEGER
);
CREATE TRIGGER aa_housechargeitem_set_insert AFTER INSERT ON aa_housechargeitem BEGIN
  UPDATE xt_writtenorder SET lastorder = lastorder + 1 WHERE writtenorderid = 1;
  INSERT OR REPLACE INTO aa_housechargeitem_set(housechargeitemid, bornafter) VALUES (new.housechargeitemid,
    (SELECT lastorder FROM xt_writtenorder WHERE writtenorderid = 1));
END;
CREATE TRIGGER aa_housechargeitem_set_delete AFTER DELETE ON aa_housechargeitem BEGIN
  DELETE FROM aa_housechargeitem_set WHERE housechargeitemid = old.housechargeitemid;
  DELETE FROM aa_housechargeitem_hand WHERE housechargeitemid = old.housechargeitemid;
END;
-- Every change the clerk made by hand to a row in the house editor, one per
-- field (0 截止日期, 1 止码, 2 数量, 3 单价), with the value set and when in
-- the written order: the row's history replays them among its lines.
CREATE TABLE aa_housechargeitem_hand (
  housechargeitem_handid INTEGER PRIMARY KEY,
  housechargeitemid INTEGER NOT NULL,
  writtenorder INTEGER NOT NULL,
  field INTEGER NOT NULL,
  value
);
CREATE INDEX aa_housechargeitem_hand_row ON aa_housechargeitem_hand(housechargeitemid, writtenorder);
-- A house row an upgrade listed for the office to check (its line of the
-- upgrade log): shown where the row is charged (收据开单) and in the house
-- editor until the office confirms it or corrects the row once.
CREATE TABLE aa_housechargeitem_listed (
  housechargeitemid INTEGER PRIMARY KEY,
  upgradedate TEXT,
  version INTEGER,
  listing TEXT
);
CREATE TRIGGER aa_housechargeitem_listed_delete AFTER DELETE ON aa_housechargeitem BEGIN
  DELETE FROM aa_housechargeitem_listed WHERE housechargeitemid = old.housechargeitemid;
END;
-- What an upgrade listed of a whole house (its deposit balance, its latest
-- charge date), shown with the house's rows until the office settles it.
CREATE TABLE aa_house_listed (
  houseid INTEGER PRIMARY KEY,
  upgradedate TEXT,
  version INTEGER,
  listing TEXT
);
CREATE TRIGGER aa_house_listed_delete AFTER DELETE ON aa_house BEGIN
  DELETE FROM aa_house_listed WHERE houseid = old.houseid;
END;

-- ------------------------------------------------------------- charging --

CREATE TABLE aa_chargeitemtype (
  chargeitemtypeid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  parentid INTEGER DEFAULT -1,
  tablecode TEXT COLLATE NOCASE,
  levelcode TEXT COLLATE NOCASE
);
CREATE INDEX aa_chargeitemtype_level ON aa_chargeitemtype(levelcode);

CREATE TABLE aa_chargeitem (
  chargeitemid INTEGER PRIMARY KEY,
  tablecode TEXT COLLATE NOCASE,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  price REAL DEFAULT 0,
  chargeitemtypeid INTEGER DEFAULT 0,
  chargeflag INTEGER DEFAULT 0,
  cycleflag INTEGER DEFAULT 1,
  calcformulaid INTEGER DEFAULT 0,
  stepid INTEGER DEFAULT 0,
  gtflag INTEGER DEFAULT 0,
  gtrate REAL DEFAULT 1,
  dfrate REAL DEFAULT 1,
  remark TEXT COLLATE NOCASE,
  useflag INTEGER DEFAULT 0,
  startdate DATE,
  updatetime DATETIME,
  updateop TEXT COLLATE NOCASE
);
CREATE INDEX aa_chargeitem_code ON aa_chargeitem(tablecode);

CREATE TABLE aa_calcformula (
  calcformulaid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  defaultflag INTEGER DEFAULT 0,
  useflag INTEGER DEFAULT 0
);

CREATE TABLE aa_step (
  stepid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  defaultflag INTEGER DEFAULT 0,
  useflag INTEGER DEFAULT 0
);

CREATE TABLE aa_stepitem (
  stepitemid INTEGER PRIMARY KEY,
  stepid INTEGER,
  startqty REAL DEFAULT 0,
  endqty REAL DEFAULT 0,
  price REAL DEFAULT 0,
  remark TEXT COLLATE NOCASE,
  useflag INTEGER DEFAULT 0
);
CREATE INDEX aa_stepitem_step ON aa_stepitem(stepid);

-- Dictionary lists: house states, payment methods, charge sections,
-- receipt remarks (typeflag 0) and notes (typeflag 1), common SMS phrases.
CREATE TABLE aa_housestatus (
  housestatusid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  defaultflag INTEGER DEFAULT 0,
  useflag INTEGER DEFAULT 0
);

CREATE TABLE aa_chargetype (
  chargetypeid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  defaultflag INTEGER DEFAULT 0,
  useflag INTEGER DEFAULT 0
);

CREATE TABLE aa_section (
  sectionid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  defaultflag INTEGER DEFAULT 0,
  useflag INTEGER DEFAULT 0
);

CREATE TABLE aa_remark (
  remarkid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  typeflag INTEGER DEFAULT 0,
  defaultflag INTEGER DEFAULT 0,
  useflag INTEGER DEFAULT 0
);

CREATE TABLE aa_phrase (
  phraseid INTEGER PRIMARY KEY,
  name TEXT COLLATE NOCASE,
  namecode TEXT COLLATE NOCASE,
  defaultflag INTEGER DEFAULT 0,
  useflag INTEGER DEFAULT 0
);

-- ------------------------------------------------------------- receipts --

-- The key stays the first column of the line table: the change-set builder
-- takes the first column as the key.
CREATE TABLE ss_sale (
  saleid INTEGER PRIMARY KEY,
  billcode TEXT COLLATE NOCASE,
  billdate DATE,
  billsource INTEGER DEFAULT 0,
  billtype INTEGER DEFAULT 0,
  op_name TEXT COLLATE NOCASE,
  houseid INTEGER,
  linkman TEXT COLLATE NOCASE,
  phone TEXT COLLATE NOCASE,
  zg_name TEXT COLLATE NOCASE,
  kj_name TEXT COLLATE NOCASE,
  skr_name TEXT COLLATE NOCASE,
  ywy_name TEXT COLLATE NOCASE,
  department_name TEXT COLLATE NOCASE,
  skfs_name TEXT COLLATE NOCASE,
  section_name TEXT COLLATE NOCASE,
  m_remark TEXT COLLATE NOCASE,
  totalamt REAL DEFAULT 0,
  cnamt TEXT COLLATE NOCASE,
  f1 TEXT COLLATE NOCASE, j1 TEXT COLLATE NOCASE, y1 TEXT COLLATE NOCASE, s1 TEXT COLLATE NOCASE,
  b1 TEXT COLLATE NOCASE, q1 TEXT COLLATE NOCASE, w1 TEXT COLLATE NOCASE, sw1 TEXT COLLATE NOCASE,
  bw1 TEXT COLLATE NOCASE, qw1 TEXT COLLATE NOCASE, yy1 TEXT COLLATE NOCASE, sy1 TEXT COLLATE NOCASE,
  by1 TEXT COLLATE NOCASE, qy1 TEXT COLLATE NOCASE,
  billstate INTEGER NOT NULL DEFAULT 0,
  zf_name TEXT COLLATE NOCASE,
  zfdate DATETIME,
  printqty INTEGER NOT NULL DEFAULT 0,
  dj_smsqty INTEGER NOT NULL DEFAULT 0,
  dj_smsdate DATETIME
);
CREATE INDEX ss_sale_house ON ss_sale(houseid);
CREATE INDEX ss_sale_code ON ss_sale(billcode);
CREATE INDEX ss_sale_date ON ss_sale(billdate);
-- The statistics' 作废日期 condition finds the receipts voided in a period.
CREATE INDEX ss_sale_zfdate ON ss_sale(zfdate);

CREATE TABLE ss_saledetail (
  saledetailid INTEGER PRIMARY KEY,
  saleid INTEGER,
  chargeitemid INTEGER,
  startdate DATE,
  enddate DATE,
  startqty REAL DEFAULT 0,
  endqty REAL DEFAULT 0,
  qty REAL DEFAULT 0,
  price REAL DEFAULT 0,
  amt REAL DEFAULT 0,
  d_remark TEXT COLLATE NOCASE,
  f1 TEXT COLLATE NOCASE, j1 TEXT COLLATE NOCASE, y1 TEXT COLLATE NOCASE, s1 TEXT COLLATE NOCASE,
  b1 TEXT COLLATE NOCASE, q1 TEXT COLLATE NOCASE, w1 TEXT COLLATE NOCASE, sw1 TEXT COLLATE NOCASE,
  bw1 TEXT COLLATE NOCASE, qw1 TEXT COLLATE NOCASE, yy1 TEXT COLLATE NOCASE, sy1 TEXT COLLATE NOCASE,
  by1 TEXT COLLATE NOCASE, qy1 TEXT COLLATE NOCASE,
  -- The house's charge-item row (aa_housechargeitem) the line pays: each row
  -- of an item the house holds twice is paid by its own lines. NULL: a line
  -- written before the rows were named (version 15), or of an item the house
  -- does not hold; it follows the item's rule without a row.
  housechargeitemid INTEGER,
  -- When the line was written (xt_writtenorder): stamped when it is saved
  -- new and again when its period, readings, quantity, item or row change
  -- (修改单据; a price, amount or 说明 alone keeps its place); a row's history
  -- replays its lines in this order.
  writtenorder INTEGER,
  -- 1: the clerk confirmed at the save that this meter line starts a new
  -- meter (it starts below the reading its row stands at).
  newmeter INTEGER NOT NULL DEFAULT 0,
  -- What the meter line does to its row, decided once when it is written and
  -- kept: 0 a back payment (it changes no reading); 1, 2, … it moves the
  -- meter, read in that place among its receipt's lines of the row (the
  -- meter's order, fixed at the save). NULL: not a meter line, or none
  -- decided (judged by its readings where it meets the row).
  meterplace INTEGER
);
-- A receipt's lines, and its lines of one item (the recompute walks a house's
-- receipts and looks each one's line of the item up); also serves saleid alone.
CREATE INDEX ss_saledetail_sale_item ON ss_saledetail(saleid, chargeitemid);
CREATE INDEX ss_saledetail_item ON ss_saledetail(chargeitemid);
-- The folder's written order: a counter that only goes up (a delete never
-- gives a number back; 刷新主键值 never touches it). One row.
CREATE TABLE xt_writtenorder (
  writtenorderid INTEGER PRIMARY KEY CHECK (writtenorderid = 1),
  lastorder INTEGER NOT NULL
);
INSERT INTO xt_writtenorder(writtenorderid, lastorder) VALUES (1, 0);
CREATE TRIGGER ss_saledetail_written_insert AFTER INSERT ON ss_saledetail
WHEN EXISTS (SELECT 1 FROM xt_writtenorder WHERE writtenorderid = 1) BEGIN
  UPDATE xt_writtenorder SET lastorder = lastorder + 1 WHERE writtenorderid = 1;
  UPDATE ss_saledetail SET writtenorder = (SELECT lastorder FROM xt_writtenorder WHERE writtenorderid = 1) WHERE saledetailid = new.saledetailid;
END;
CREATE TRIGGER ss_saledetail_written_update
AFTER UPDATE OF chargeitemid, startdate, enddate, startqty, endqty, qty, housechargeitemid ON ss_saledetail
WHEN EXISTS (SELECT 1 FROM xt_writtenorder WHERE writtenorderid = 1) AND (old.chargeitemid IS NOT new.chargeitemid
  OR old.startdate IS NOT new.startdate OR old.enddate IS NOT new.enddate OR old.startqty IS NOT new.startqty
  OR old.endqty IS NOT new.endqty OR old.qty IS NOT new.qty
  OR old.housechargeitemid IS NOT new.housechargeitemid) BEGIN
  UPDATE xt_writtenorder SET lastorder = lastorder + 1 WHERE writtenorderid = 1;
  UPDATE ss_saledetail SET writtenorder = (SELECT lastorder FROM xt_writtenorder WHERE writtenorderid = 1) WHERE saledetailid = new.saledetailid;
END;

CREATE TABLE pr_printcfg (
  printcfgid INTEGER PRIMARY KEY,
  stylename TEXT COLLATE NOCASE,
  DefaultName TEXT COLLATE NOCASE,
  MydefineName TEXT COLLATE NOCASE,
  remark TEXT COLLATE NOCASE,
  PrintFile TEXT COLLATE NOCASE,
  curno INTEGER DEFAULT 0,
  flag INTEGER DEFAULT 0,
  defaultstyle BOOLEAN DEFAULT 0
);

-- ------------------------------------------------------------------ SMS --

CREATE TABLE sm_sms (
  smsid INTEGER PRIMARY KEY,
  opname TEXT COLLATE NOCASE,
  createdate TEXT COLLATE NOCASE,
  billstate INTEGER NOT NULL DEFAULT 0,
  sendtimes INTEGER NOT NULL DEFAULT 0,
  billtype INTEGER DEFAULT 0,
  content TEXT COLLATE NOCASE,
  mobile TEXT COLLATE NOCASE,
  linkman TEXT COLLATE NOCASE,
  billcode TEXT COLLATE NOCASE,
  referbilltype INTEGER DEFAULT 0,
  referbillid INTEGER DEFAULT 0,
  senddate TEXT COLLATE NOCASE
);
CREATE INDEX sm_sms_state ON sm_sms(billstate);
CREATE INDEX sm_sms_createdate ON sm_sms(createdate);

-- webpwd holds the gateway password sealed with the installation key.
CREATE TABLE sm_smsconfig (
  smsconfigid INTEGER PRIMARY KEY,
  sendtype INTEGER DEFAULT 0,
  defaulttemplet INTEGER DEFAULT 0,
  webname TEXT COLLATE NOCASE,
  webpwd TEXT,
  templet1 TEXT COLLATE NOCASE,
  templet2 TEXT COLLATE NOCASE,
  templet3 TEXT COLLATE NOCASE,
  templet4 TEXT COLLATE NOCASE,
  templet5 TEXT COLLATE NOCASE,
  templet6 TEXT COLLATE NOCASE
);

-- ------------------------------------------------------- factory rows --

-- Numbering schemes: 1 house numbers, 3 staff numbers, 4 receipt numbers,
-- 5 charge-item numbers.
INSERT INTO xt_billconfig(billconfigid,billtype,billmark,codetype,separator,startno,tablename,dateseparator,notype,departmentlimit,example) VALUES
  (1,'业主资料','','自定义','','00001','aa_house',0,0,0,'00001'),
  (3,'员工资料','YG','自定义','','001','aa_staff',0,0,0,'YG001'),
  (4,'收款收据','SK','年月日','','0001','ss_sale',0,1,0,'SK202401010001'),
  (5,'收费项目','SF','自定义','','001','aa_chargeitem',0,0,0,'SF001');

-- Options (typeflag 0) and system values (typeflag 1).
INSERT INTO xt_accountset(accountsetid,cfgkey,name,cfgvalues,typeflag,remark) VALUES
  (1,'pagesize','每页显示记录数','30',0,'列表分页时每页的记录数'),
  (2,'softname','软件名称','物业收费管理系统',0,'主窗口标题显示的名称'),
  (3,'amtminus','允许负数金额','0',0,'1---是   0---否'),
  (4,'amtunit','金额货币符号','￥',0,'打印金额位数时最高位前的符号'),
  (5,'printfixed','多张单据合并打印','0',0,'1---是   0---否'),
  (6,'repeatprint','允许重复打印','1',0,'1---是   0---否'),
  (7,'lower2upper','金额自动转大写','1',0,'1---是   0---否'),
  (8,'editbillcode','允许修改单据编号','0',0,'1---是   0---否'),
  (9,'editbilldate','允许修改开单日期','1',0,'1---是   0---否'),
  (10,'smstate','启用短信功能','0',0,'1---是   0---否'),
  (11,'sfahead','收费提醒提前天数','7',0,'收费到期前多少天开始提醒'),
  (12,'htahead','合同提醒提前天数','30',0,'合同到期前多少天开始提醒'),
  (13,'srahead','生日提醒提前天数','3',0,'生日前多少天开始提醒'),
  (14,'printzero','不打印零金额明细','0',0,'1---是   0---否'),
  (15,'limit_department','业务部门必填','0',0,'1---是   0---否'),
  (16,'limit_chargetype','收款方式必填','0',0,'1---是   0---否'),
  (17,'limit_section','收费区间必填','0',0,'1---是   0---否'),
  (18,'autoadd_enddays','截止日期调整天数','-1',0,'计算出的截止日期加上的天数'),
  (19,'autoadd_startdays','起始日期调整天数','0',0,'计算起始日期时加上的天数'),
  (20,'point_qty','数量小数位数','2',0,'数量显示的小数位数'),
  (21,'point_price','单价小数位数','2',0,'单价显示的小数位数'),
  (22,'point_amt','金额小数位数','2',0,'金额显示及舍入的小数位数'),
  (23,'comma_qty','数量千分位','1',0,'1---是   0---否'),
  (24,'comma_price','单价千分位','1',0,'1---是   0---否'),
  (25,'comma_amt','金额千分位','1',0,'1---是   0---否'),
  (26,'dbver','数据库版本','22',1,'数据库结构版本，由升级程序维护');

-- The factory company entry: the first administrator login asks for the
-- office's own name while it still says 朔禾.
INSERT INTO xt_userinfo(userinfoid,username,linkman,phone,fax,zip,adr,remark) VALUES
  (1,'朔禾软件（请填写您的公司名称）','','','','','','');

-- One administrator, who logs in with an empty password until one is set.
INSERT INTO aa_staff(staffid,tablecode,name,namecode,sex,useflag,loginflag,zg_flag,kj_flag,sk_flag,ywy_flag,gly_flag,loginpwd,idlemin,printpreview,defaultprint,startdate,updatetime,updateop) VALUES
  (1,'YG001','管理员','GLY','未知',0,1,0,0,1,0,1,'',0,1,1,date('now','localtime'),datetime('now','localtime'),'管理员');

INSERT INTO xt_userloginpwd(userloginpwdid,name,staffid,pwd) VALUES (1,'',0,'');

INSERT INTO sm_smsconfig(smsconfigid,sendtype,defaulttemplet,webname,webpwd,templet1,templet2,templet3,templet4,templet5,templet6) VALUES
  (1,0,0,'','','','','','','','');

-- The factory print styles: one default per kind. Their template files
-- (Print/ss_receipt1.fr3 ...) are copies of the samples in Print_bak, which
-- the creation step installs (InstallFactoryPrintTemplates).
INSERT INTO pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,remark,PrintFile,curno,flag,defaultstyle) VALUES
  (1,'收据','收据','收据','','ss_receipt1.fr3',1,0,1),
  (2,'收押金','收押金','收押金','','ss_deposit_s1.fr3',1,1,1),
  (3,'退押金','退押金','退押金','','ss_deposit_t1.fr3',1,2,1);

INSERT INTO xt_tablekey(tablename,maxkey) VALUES
  ('pr_printcfg',3),
  ('xt_billconfig',5),
  ('xt_accountset',26),
  ('xt_userinfo',1),
  ('aa_staff',1),
  ('sm_smsconfig',1);
