#pragma once
#include <QString>

// The select lists behind the two report datasets of a printed receipt.
// Every item is a column or expression followed by " as " and the Chinese
// name under which the report templates address it; the templates stored in
// Print/ depend on these names, their order and their expressions, so the
// texts must not change.
//
// gPrintMasterFields is selected from the receipt view (ss_sale a left join
// aa_house b) for one saleid; gPrintDetailFields from the receipt-line view
// (ss_saledetail a left join aa_chargeitem b, aa_calcformula c).

inline const QString gPrintMasterFields = QStringLiteral(
    "billdate as 收款日期,billcode as 单据编号,op_name as 开单人,b.tablecode as 门牌号,"
    "b.name as 业主姓名,a.linkman as 联系人,a.phone as 联系电话,b.marea as 面积,"
    "b.units as 单元,b.floors as 楼层,b.htstartdate as 合同起始,b.htenddate as 合同截止,"
    "b.housestatus_name as 物业状态,zg_name as 主管,kj_name as 会计,skr_name as 收款人,"
    "ywy_name as 业务员,department_name as 业务部门,skfs_name as 收款方式,"
    "section_name as 收费区间,m_remark as 备注,totalamt as 总金额,cnamt as 大写人民币,"
    "zf_name as 作废人,zfdate as 作废时间,format(billdate,'yyyy') as 年,"
    "format(billdate,'mm') as 月,format(billdate,'dd') as 日,printqty as 打印次数,"
    "qy1 as 千亿,by1 as 百亿,sy1 as 十亿,yy1 as 亿,qw1 as 千万,bw1 as 百万,sw1 as 十万,"
    "w1 as 万,q1 as 千,b1 as 百,s1 as 十,y1 as 元,j1 as 角,f1 as 分");

inline const QString gPrintDetailFields = QStringLiteral(
    "b.tablecode as 编号,b.name as 名称,b.chargeflag,b.cycleflag,b.dfrate as 电费倍率,"
    "qty as 数量,a.price as 单价,amt as 金额,d_remark as 说明,a.startdate as 起始日期,"
    "a.enddate as 截止日期,startqty as 起码,endqty as 止码,"
    "qy1 as 千亿,by1 as 百亿,sy1 as 十亿,yy1 as 亿,qw1 as 千万,bw1 as 百万,sw1 as 十万,"
    "w1 as 万,q1 as 千,b1 as 百,s1 as 十,y1 as 元,j1 as 角,f1 as 分");
