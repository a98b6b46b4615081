-- Grid database TP_gridcfg<version>.db: the default layout of every grid,
-- one row per column (the program only reads it; an operator's changes go to
-- aa_stafflvcfg of the main database).


CREATE TABLE xt_gridcfg (
  gridcfgid INTEGER PRIMARY KEY,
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
CREATE INDEX xt_gridcfg_grid ON xt_gridcfg(gridname);
