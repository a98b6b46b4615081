-- Starter entries of a new program folder: a few everyday payment methods
-- (现金 is the default of a new receipt), house states and the three charge
-- formulas most items need (per area and months, quantity times price, the
-- step-price amount), so that a new office can issue its first receipt
-- before it fills the dictionary. Only a newly created database gets them;
-- an upgrade adds none.
INSERT INTO aa_chargetype(chargetypeid,name,namecode,defaultflag,useflag) VALUES
  (1,'现金','XJ',1,0),
  (2,'微信','WX',0,0),
  (3,'支付宝','ZFB',0,0),
  (4,'银行转账','YHZZ',0,0);

INSERT INTO aa_housestatus(housestatusid,name,namecode,defaultflag,useflag) VALUES
  (1,'已入住','YRZ',0,0),
  (2,'空置','KZ',0,0);

-- 数量 is the number of periods of a periodic item: an item per area paid
-- for three months charges three months.
INSERT INTO aa_calcformula(calcformulaid,name,namecode,defaultflag,useflag) VALUES
  (1,'面积*单价*数量','MJ*DJ*SL',0,0),
  (2,'数量*单价','SL*DJ',0,0),
  (3,'阶梯金额','JTJE',0,0);

INSERT INTO xt_tablekey(tablename,maxkey) VALUES
  ('aa_chargetype',4),
  ('aa_housestatus',2),
  ('aa_calcformula',3);
