#!/usr/bin/env python3
"""Writes the three factory print-style templates (Print_bak samples).

Run from this folder; then let the test suite bring them into the writer's
canonical form:  PROPFEE_REWRITE_SAMPLES=1 receipts_tests --gtest_filter='Samples.*Canonical*'
Sizes are given in mm and written in px at 96 dpi, as the format wants.
"""
from xml.sax.saxutils import quoteattr

PX = 96 / 25.4
RED, GREY, BLACK = 255, 8421504, 0
H1 = '<frxDBDataset1."%s">'


def px(mm):
    return round(mm * PX, 2)


def f1(name):
    return '[frxDBDataset1."%s"]' % name


def f2(name):
    return '[frxDBDataset2."%s"]' % name


class Band:
    def __init__(self, kind, name, top, height, dataset=None, reprint=False):
        self.kind, self.name, self.top, self.height = kind, name, top, height
        self.dataset, self.reprint, self.objects = dataset, reprint, []

    def memo(self, name, left, top, width, height, text, **kw):
        self.objects.append(('TfrxMemoView', name, left, top, width, height, text, kw))

    def line(self, name, left, top, width, height, frame_width=1):
        self.objects.append(('TfrxLineView', name, left, top, width, height, None, {'frame_width': frame_width}))


def memo_xml(name, left, top, width, height, text, kw):
    a = [('Name', name), ('Left', px(left)), ('Top', px(top)), ('Width', px(width)), ('Height', px(height))]
    if kw.get('fmt'):
        a.append(('DisplayFormat.FormatStr', kw['fmt']))
        a.append(('DisplayFormat.Kind', 'fkNumeric'))
    font = kw.get('font')
    if font:
        h, style, color = font
        a += [('Font.Color', color), ('Font.Height', h), ('Font.Name', '宋体'), ('Font.Style', style)]
    if kw.get('frame'):
        a.append(('Frame.Typ', 15))
    if 'gapx' in kw:
        a.append(('GapX', kw['gapx']))
    if kw.get('align'):
        a.append(('HAlign', kw['align']))
    if kw.get('hidezeros'):
        a.append(('HideZeros', 'True'))
    if font:
        a.append(('ParentFont', 'False'))
    a.append(('VAlign', kw.get('valign', 'vaCenter')))
    if kw.get('nowrap'):
        a.append(('WordWrap', 'False'))
    a.append(('Text', text))
    return '<TfrxMemoView ' + ' '.join('%s=%s' % (k, quoteattr(str(v))) for k, v in a) + '/>'


def line_xml(name, left, top, width, height, kw):
    a = [('Name', name), ('Left', px(left)), ('Top', px(top)), ('Width', px(width)), ('Height', px(height))]
    if kw['frame_width'] != 1:
        a.append(('Frame.Width', kw['frame_width']))
    return '<TfrxLineView ' + ' '.join('%s=%s' % (k, quoteattr(str(v))) for k, v in a) + '/>'


def write(path, paper_w, paper_h, margins, bands):
    l, r, t, b = margins
    body_w = paper_w - l - r
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<TfrxReport Version="1.0" ScriptLanguage="PascalScript" PrintOptions.Printer="Default" PrintOptions.Copies="1">',
           '<Datasets><item DataSet="frxDBDataset1" DataSetName="frxDBDataset1"/>'
           '<item DataSet="frxDBDataset2" DataSetName="frxDBDataset2"/></Datasets>',
           '<TfrxReportPage Name="Page1" PaperWidth="%s" PaperHeight="%s" PaperSize="256" Orientation="poPortrait" '
           'LeftMargin="%s" RightMargin="%s" TopMargin="%s" BottomMargin="%s" Font.Color="0" Font.Height="-13" '
           'Font.Name="宋体" Font.Style="0">' % (paper_w, paper_h, l, r, t, b)]
    for band in bands:
        attrs = 'Name="%s" Left="0" Top="%s" Width="%s" Height="%s"' % (band.name, px(band.top), px(body_w), px(band.height))
        if band.dataset:
            attrs += ' DataSet="%s" DataSetName="%s"' % (band.dataset, band.dataset)
        if band.reprint:
            attrs += ' ReprintOnNewPage="True"'
        out.append('<%s %s>' % (band.kind, attrs))
        for kind, name, left, top, width, height, text, kw in band.objects:
            out.append(memo_xml(name, left, top, width, height, text, kw) if kind == 'TfrxMemoView'
                       else line_xml(name, left, top, width, height, kw))
        out.append('</%s>' % band.kind)
    out.append('</TfrxReportPage></TfrxReport>')
    with open(path, 'w', encoding='utf-8') as fh:
        fh.write('\n'.join(out) + '\n')


VOID = "[IIF(<frxDBDataset1.\"作废人\"> <> '', '作废', '')]"
BOLD = 1


def title_block(ph, kind, body_w, title_h=10):
    ph.memo('mVoid', 0, 1, 30, 9, VOID, font=(-21, BOLD, RED), align='haCenter')
    ph.memo('Title', 40, 0, body_w - 80, title_h, kind, font=(-24, BOLD, BLACK), align='haCenter', nowrap=True)
    ph.line('TitleLine', 60, title_h + 0.5, body_w - 120, 0, frame_width=2)
    ph.memo('mBillCode', body_w - 55, 2, 55, 7, 'No.' + f1('单据编号'), font=(-16, 0, RED), align='haRight', nowrap=True)


# The amount-digit boxes, highest place first: 亿 … 分 hold every amount below
# 1,000,000,000 (the box above the highest digit shows the currency sign).
DIGITS = ['亿', '千万', '百万', '十万', '万', '千', '百', '十', '元', '角', '分']


def digit_boxes(band, prefix, names, left, top, caption_h, box_h, source, width=8, caption_font=None):
    for i, n in enumerate(names):
        x = left + i * width
        if caption_h:
            band.memo('%sCap%d' % (prefix, i), x, top, width, caption_h, n, frame=True, align='haCenter', gapx=0,
                      **({'font': caption_font} if caption_font else {}))
        band.memo('%s%d' % (prefix, i), x, top + caption_h, width, box_h, source(n), frame=True,
                  align='haCenter', gapx=0, font=(-16, BOLD, BLACK))


def receipt():
    W = 211
    ph = Band('TfrxPageHeader', 'PageHeader1', 0, 27)
    title_block(ph, '收据', W)
    ph.memo('mDate', 0, 13, 70, 6, '收款日期：%s年%s月%s日' % (f1('年'), f1('月'), f1('日')))
    ph.memo('mPayKind', 75, 13, 60, 6, '收款方式：' + f1('收款方式'))
    ph.memo('mSection', 140, 13, 71, 6, '收费区间：' + f1('收费区间'))
    ph.memo('mHouse', 0, 20, 55, 6, '门牌号：' + f1('门牌号'))
    ph.memo('mOwner', 55, 20, 55, 6, '业主姓名：' + f1('业主姓名'))
    ph.memo('mArea', 110, 20, 40, 6, '面积：' + f1('面积') + '㎡', fmt='0.##')
    ph.memo('mPhone', 150, 20, 61, 6, '联系电话：' + f1('联系电话'))

    cols = [('序号', 8, '[Line#]', {}), ('收费项目', 34, f2('名称'), {}),
            ('起始日期', 22, f2('起始日期'), {'align': 'haCenter'}), ('截止日期', 22, f2('截止日期'), {'align': 'haCenter'}),
            ('起码', 16, f2('起码'), {'align': 'haRight', 'hidezeros': True}),
            ('止码', 16, f2('止码'), {'align': 'haRight', 'hidezeros': True}),
            ('数量', 15, f2('数量'), {'align': 'haRight', 'fmt': '0.##'}),
            ('单价', 16, f2('单价'), {'align': 'haRight', 'fmt': '0.00'}),
            ('金额', 22, f2('金额'), {'align': 'haRight', 'fmt': '%2.2n'}),
            ('说明', 40, f2('说明'), {})]
    hd = Band('TfrxHeader', 'Header1', 40, 7, reprint=True)
    md = Band('TfrxMasterData', 'MasterData1', 60, 6, dataset='frxDBDataset2')
    x = 0
    for i, (cap, w, expr, kw) in enumerate(cols):
        hd.memo('h%d' % i, x, 0, w, 7, cap, frame=True, align='haCenter', gapx=1, font=(-13, BOLD, BLACK))
        md.memo('d%d' % i, x, 0, w, 6, expr, frame=True, **({'align': 'haCenter'} if i == 0 else {}), **kw)
        x += w

    ft = Band('TfrxFooter', 'Footer1', 80, 20)
    ft.memo('fCapCaption', 0, 0, 42, 7, '合计人民币（大写）', frame=True, align='haCenter', font=(-13, BOLD, BLACK))
    ft.memo('fCapitals', 42, 0, 107, 7, f1('大写人民币'), frame=True, font=(-13, BOLD, BLACK))
    ft.memo('fTotal', 149, 0, 62, 7, '¥' + f1('总金额'), frame=True, align='haRight', fmt='%2.2n',
            font=(-13, BOLD, BLACK))
    ft.memo('fRemark', 0, 8, 132, 11, '备注：' + f1('备注'), valign='vaTop')
    digit_boxes(ft, 'fDigit', DIGITS, W - 7 * len(DIGITS), 8, 5, 7, f1, width=7, caption_font=(-11, 0, BLACK))

    pf = Band('TfrxPageFooter', 'PageFooter1', 120, 8)
    for i, (cap, fld) in enumerate([('主管', '主管'), ('会计', '会计'), ('收款人', '收款人'), ('开单人', '开单人')]):
        pf.memo('pSign%d' % i, i * 44, 1, 44, 6, '%s：%s' % (cap, f1(fld)))
    pf.memo('pPrintCount', 176, 1, 35, 6, '第[%s + 1]次打印' % (H1 % '打印次数'), align='haRight',
            font=(-11, 0, GREY))
    write('Sample_Receipt.fr3', 241, 140, (15, 15, 8, 8), [ph, hd, md, ft, pf])


def deposit(refund):
    W = 211
    kind = '退押金' if refund else '收押金'
    ph = Band('TfrxPageHeader', 'PageHeader1', 0, 23)
    title_block(ph, kind, W, title_h=9)
    ph.memo('mDate', 0, 11, 70, 5.5, '收款日期：%s年%s月%s日' % (f1('年'), f1('月'), f1('日')))
    ph.memo('mPayKind', 75, 11, 60, 5.5, '收款方式：' + f1('收款方式'))
    ph.memo('mHouse', 0, 17, 60, 5.5, '门牌号：' + f1('门牌号'))
    ph.memo('mOwner', 65, 17, 65, 5.5, '业主姓名：' + f1('业主姓名'))
    ph.memo('mPhone', 135, 17, 76, 5.5, '联系电话：' + f1('联系电话'))

    digits = DIGITS
    dl = W - 8 * len(digits)  # the digit columns' left edge
    hd = Band('TfrxHeader', 'Header1', 40, 7, reprint=True)
    hd.memo('hItem', 0, 0, 50, 7, '退还押金' if refund else '收费项目', frame=True, align='haCenter',
            font=(-13, BOLD, BLACK))
    hd.memo('hRemark', 50, 0, dl - 50, 7, '说明', frame=True, align='haCenter', font=(-13, BOLD, BLACK))
    md = Band('TfrxMasterData', 'MasterData1', 60, 6, dataset='frxDBDataset2')
    md.memo('dItem', 0, 0, 50, 6, f2('名称'), frame=True)
    md.memo('dRemark', 50, 0, dl - 50, 6, f2('说明'), frame=True)
    for i, n in enumerate(digits):
        hd.memo('hDigit%d' % i, dl + i * 8, 0, 8, 7, n, frame=True, align='haCenter', gapx=0,
                font=(-13, BOLD, BLACK))
        md.memo('dDigit%d' % i, dl + i * 8, 0, 8, 6, f2(n), frame=True, align='haCenter', gapx=0)

    ft = Band('TfrxFooter', 'Footer1', 80, 7)
    caption = '退还押金合计（大写）：' if refund else '合计人民币（大写）：'
    ft.memo('fCapitals', 0, 0, dl, 7, caption + '[AmtToCN(%s)]' % (H1 % '总金额'), frame=True,
            font=(-13, BOLD, BLACK))
    digit_boxes(ft, 'fDigit', digits, dl, 0, 0, 7, f1)

    pf = Band('TfrxPageFooter', 'PageFooter1', 120, 7)
    if refund:
        pf.memo('pSign0', 0, 1, 55, 5.5, '经手人：' + f1('开单人'))
        pf.memo('pSign1', 55, 1, 70, 5.5, '领款人（签字）：________')
        pf.memo('pRemark', 125, 1, 86, 5.5, '备注：' + f1('备注'))
    else:
        pf.memo('pSign0', 0, 1, 50, 5.5, '收款人：' + f1('收款人'))
        pf.memo('pSign1', 50, 1, 50, 5.5, '开单人：' + f1('开单人'))
        pf.memo('pRemark', 100, 1, 111, 5.5, '备注：' + f1('备注'))
    write('Sample_Deposit_T.fr3' if refund else 'Sample_Deposit_S.fr3', 241, 93, (15, 15, 6, 6), [ph, hd, md, ft, pf])


receipt()
deposit(False)
deposit(True)
