// Templates made by other programs: code-page bytes, backward lines, band
// order and nesting, newer spellings, band fonts, Latin fonts, what a save
// keeps, and what is kept but not printed. Each case has its own small file
// in receipts/tests/templates.
#include "receipts/testing/fixtures.h"
#include "receipts/report/export.h"
#include "receipts/report/fonts.h"
#include "receipts/report/layout.h"
#include "receipts/report/templatechecks.h"
#include "receipts/report/templateio.h"
#include "receipts/reportfunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace report;

namespace {

// Returns an empty array when the file cannot be opened, so a missing fixture reaches the parser
// as empty input and the test fails there rather than here.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Resolves the name inside the fixtures' template folder and loads it through loadTemplate, which
// takes a path; the tests that hold bytes call parseTemplate instead.
LoadResult loadFixture(const char *name)
{
    return loadTemplate(fixtures::templateFile(QLatin1String(name)));
}

// Searches band by band, object by object, and returns the first object with that name. The
// pointer points into the template, so an assignment through it edits the template itself. It
// returns null when no object has the name.
ReportObject *objectNamed(Template &t, const QString &name)
{
    for (Band *b : t.bands())
        for (ReportObject &o : b->objects)
            if (o.name == name)
                return &o;
    return nullptr;
}

// Prepares the template against the r1 fixture data unless other sources are given, with the
// receipt report functions, and returns the prepared pages.
PreparedReport prepare(const Template &t, const DataSources &data = fixtures::sources(fixtures::r1()))
{
    PreparedReport rep;
    prepareReport(t, data, &ReceiptReportFunctions(), rep, true);
    return rep;
}

// Looks at one page only and returns the first drawn item whose object has the name. A null result
// means the object did not print on that page, which the title and header test relies on for the
// second page.
const DrawItem *drawn(const PreparedPage &page, const QString &name)
{
    for (const DrawItem &it : page.items)
        if (it.object->name == name)
            return &it;
    return nullptr;
}

// Collects the text of memo items only, page by page in drawing order. Lines, pictures and shapes
// are skipped, so the expected lists in the tests give memo texts in exactly the order they are
// drawn.
QStringList texts(const PreparedReport &rep)
{
    QStringList out;
    for (const PreparedPage &p : rep.pages)
        for (const DrawItem &it : p.items)
            if (it.object->kind == ObjectKind::Memo)
                out.append(it.text);
    return out;
}

// Samples a single pixel, truncating the coordinates to whole pixels; any grey level under 128
// counts as dark. Example: the fill colour (0,0,128) has qGray (0*11+0*16+128*5)/32 = 20, so it
// counts as dark.
bool dark(const QImage &img, double x, double y)
{
    return qGray(img.pixel(int(x), int(y))) < 128;
}

// The elements of a template file as read, for comparing files.
XmlNode xmlTree(const QByteArray &bytes)
{
    // Parses the bytes as UTF-8 without converting them, so bytes from a code page reach
    // readXmlNode unchanged.
    pugi::xml_document doc;
    doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
    XmlNode root;
    int count = 0;
    // Chooses the decoding from the document and its raw bytes together, so both trees in a
    // comparison are decoded the same way the loader decodes them.
    const TextDecoding decoding = TextDecoding::forDocument(doc, bytes);
    QString error;
    // The error string is not checked. A tree that failed to read shows up as a mismatch in the
    // names or the child counts that the caller compares.
    readXmlNode(doc.document_element(), root, 0, XmlLimits(), count, decoding, &error);
    return root;
}

// Every attribute of every element of `original` stands in `saved` with the
// same text; `changed` names the attributes ("Element/Name:Attribute") that
// an edit may have changed.
void expectAttributesKept(const XmlNode &original, const XmlNode &saved, const QStringList &changed = {})
{
    // An ASSERT inside a void helper returns only from this call. The checks of sibling elements
    // still run.
    ASSERT_EQ(saved.name, original.name);
    // Builds a key such as "TfrxPictureView/Logo", which together with ":Left" matches an entry in
    // `changed`.
    const QString element = original.name + QLatin1Char('/') + original.attribute(QStringLiteral("Name"));
    // Checks only that attributes of the original are still present. Extra attributes in the saved
    // file pass here; the tests that care about additions check the saved bytes directly.
    for (const Attribute &a : original.attributes) {
        if (changed.contains(element + QLatin1Char(':') + a.first))
            continue;
        bool found = false;
        // Compares every saved attribute that has this name, so a duplicate that carries different
        // text also fails.
        for (const Attribute &b : saved.attributes)
            if (b.first == a.first) {
                found = true;
                EXPECT_EQ(b.second, a.second) << element.toStdString() << " " << a.first.toStdString();
            }
        EXPECT_TRUE(found) << element.toStdString() << " lost " << a.first.toStdString();
    }
    // Children are matched by position, so their order must survive as well. A count mismatch
    // stops this branch before the loop indexes past the end of the shorter list.
    ASSERT_EQ(saved.children.size(), original.children.size()) << element.toStdString();
    for (int i = 0; i < original.children.size(); ++i)
        expectAttributesKept(original.children[i], saved.children[i], changed);
}

// The model as the writer sees it, apart from how the file was spelt.
QByteArray modelForm(Template t)
{
    // Takes the template by value, so clearing `source` here leaves the caller's template
    // untouched. The field is reset on the template, its page, every band and every object before
    // serializing, so two models compare only by their other fields.
    t.source = {};
    t.page.source = {};
    for (Band *b : t.bands()) {
        b->source = {};
        for (ReportObject &o : b->objects)
            o.source = {};
    }
    return serializeTemplate(t);
}

} // namespace

// Prefers the data field over the text when the field is non-empty. A missing object yields a
// "<missing name>" string, so the test reports which object is absent instead of dereferencing
// null.
static QString memoText(Template &t, const char *name)
{
    const ReportObject *o = objectNamed(t, QLatin1String(name));
    return o ? (o->dataField.isEmpty() ? o->text : o->dataField) : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// A template written by one program holds one code page, decided for the
// whole file: Ukrainian and Russian in 1251 (і ї є ґ included), Portuguese in
// 1252 (Latin-1 letters are not Cyrillic), Chinese in 936. Each reads right,
// prints right, and its texts survive load, save, load unchanged.
TEST(ForeignTemplates, EachFileIsReadInTheOneCodePageItWasWrittenIn)
{
    struct Case {
        const char *file;
        TextDecoding::CodePage codePage;
        // Each entry pairs an object name with the exact text it must hold after decoding.
        QList<QPair<const char *, QString>> memos; // name, text
    };
    const QList<Case> cases{
        {"uk_cp1251.fr3", TextDecoding::Cp1251,
         {{"mNote", QStringLiteral("Примітка")}, {"mSign", QStringLiteral("(підпис)")}, {"mPrice", QStringLiteral("Ціна")},
          {"mUnified", QStringLiteral("Єдиний рахунок")}, {"mLand", QStringLiteral("Ґрунтова ділянка, їхня")}}},
        {"pt_cp1252.fr3", TextDecoding::Cp1252,
         {{"mStandard", QStringLiteral("Padrão")}, {"mTitle", QStringLiteral("Relação de Produtos")},
          {"mNo", QStringLiteral("Nº da fatura")}, {"mNote", QStringLiteral("Observações")}, {"mPrice", QStringLiteral("Preço")}}},
        {"ru_cp1251.fr3", TextDecoding::Cp1251,
         {{"mNote", QStringLiteral("Примечание")}, {"mSign", QStringLiteral("(подпись)")}, {"mSum", QStringLiteral("Сумма")},
          {"mTotal", QStringLiteral("Итого к оплате")}, {"mPrice", QStringLiteral("Цена")}}},
        {"zh_cp936.fr3", TextDecoding::Cp936,
         {{"mTitle", QStringLiteral("收据")}, {"mOwner", QStringLiteral("业主姓名")}, {"mName", QStringLiteral("名称")},
          {"mAmt", QStringLiteral("金额：[frxDBDataset2.\"金额\"]")}}},
    };
    // For each file the steps are: detect the code page, parse, compare texts, check warnings,
    // print, then save and reload.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray original = fileBytes(fixtures::templateFile(QLatin1String(c.file)));
        pugi::xml_document doc;
        doc.load_buffer(original.constData(), size_t(original.size()), pugi::parse_default, pugi::encoding_utf8);
        // The code page is detected from the parsed document and the raw bytes together, apart
        // from the loader, so the detection can be checked on its own.
        EXPECT_EQ(TextDecoding::forDocument(doc, original).codePage(), c.codePage);
        LoadResult r = parseTemplate(original);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        for (const auto &[name, text] : c.memos)
            EXPECT_EQ(memoText(r.tmpl, name), text) << name;
        const QString warnings = r.tmpl.warnings.join(QLatin1Char('\n'));
        // A decoded file must carry the code-page warning and must not carry the kept-bytes
        // warning. With rawBytes false, this shows the texts were decoded rather than kept.
        EXPECT_TRUE(warnings.contains(QStringLiteral("代码页"))) << warnings.toStdString();
        EXPECT_FALSE(warnings.contains(QStringLiteral("原字节"))) << warnings.toStdString();
        EXPECT_FALSE(r.tmpl.rawBytes);

        const PreparedReport rep = prepare(r.tmpl);
        const QStringList printed = texts(rep);
        for (const auto &[name, text] : c.memos) {
            // mAmt prints with its field reference replaced by a value, and that is checked after
            // the loop. mName is also left out of the printed check.
            if (QLatin1String(name) != QLatin1String("mName") && QLatin1String(name) != QLatin1String("mAmt")) {
                EXPECT_TRUE(printed.contains(text)) << name << ": " << printed.join(u'|').toStdString();
            }
        }
        // The rendered first page is only saved to the output folder for viewing; nothing compares
        // it.
        renderPage(rep.pages.first()).save(fixtures::outputDir() + QLatin1Char('/') + QLatin1String(c.file) + QStringLiteral(".png"));

        const QByteArray saved = serializeTemplate(r.tmpl);
        LoadResult back = parseTemplate(saved);
        ASSERT_TRUE(back.ok());
        for (const auto &[name, text] : c.memos)
            EXPECT_EQ(memoText(back.tmpl, name), text) << name;
        // Saving the reloaded template gives the same bytes as the first save, so serialization is
        // stable after one round trip.
        EXPECT_EQ(serializeTemplate(back.tmpl), saved);
    }
    // Beyond memo texts, the printer name and the page font name must also decode in 936. The
    // field expression prints as the value from the r1 data.
    LoadResult zh = loadFixture("zh_cp936.fr3");
    EXPECT_EQ(zh.tmpl.printer, QStringLiteral("财务室打印机"));
    EXPECT_EQ(zh.tmpl.page.font.name, QStringLiteral("宋体"));
    EXPECT_TRUE(texts(prepare(zh.tmpl)).contains(QStringLiteral("金额：117.3")));
}

// A file no code page reads cleanly (Chinese in 936 beside Cyrillic in 1251
// and bytes of neither) is not guessed at: its texts keep their bytes on
// save, with one warning.
TEST(ForeignTemplates, AFileNoCodePageReadsKeepsItsBytesOnSave)
{
    const QByteArray original = fileBytes(fixtures::templateFile(QStringLiteral("gbk_values.fr3")));
    LoadResult r = parseTemplate(original);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Here the loader keeps the bytes instead of decoding, and exactly one warning carries the
    // kept-bytes marker.
    EXPECT_TRUE(r.tmpl.rawBytes);
    EXPECT_EQ(r.tmpl.warnings.filter(QStringLiteral("原字节")).size(), 1) << r.tmpl.warnings.join(u'\n').toStdString();
    const QByteArray saved = serializeTemplate(r.tmpl);
    EXPECT_FALSE(saved.contains("\xEF\xBF\xBD")) << "U+FFFD written";
    // every text with bytes above ASCII stands in the saved file as in the original
    for (const QByteArray &value : {QByteArray("PrintOptions.Printer=\"\xB2\xC6\xCE\xF1\xCA\xD2\xB4\xF2\xD3\xA1\xBB\xFA\""),
                                    QByteArray("DataField=\"\xC3\xFB\xB3\xC6\""), QByteArray("Text=\"\xCF\xF0\xE8\xE2\xE5\xF2\""),
                                    QByteArray("Text=\"x\x81 \xffy\"")}) {
        EXPECT_TRUE(original.contains(value)) << value.toStdString();
        EXPECT_TRUE(saved.contains(value)) << value.toStdString();
    }
    // The saved file loads again, and a second save of it is byte-identical to the first.
    LoadResult back = parseTemplate(saved);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(serializeTemplate(back.tmpl), saved);
}

// The decision for a file from all its texts, not text by text.
TEST(ForeignTemplates, TheCodePageIsDecidedFromAllTextsOfAFile)
{
    struct Case {
        const char *what;
        QList<QByteArray> texts;
        // The code page the caller passes as declared, such as one read from the XML declaration.
        TextDecoding::CodePage declared;
        TextDecoding::CodePage expected;
    };
    const QList<Case> cases{
        {"ASCII only", {"Arial", "[Page#]"}, TextDecoding::Utf8, TextDecoding::Utf8},
        {"UTF-8", {QStringLiteral("收据").toUtf8(), QStringLiteral("Примітка").toUtf8()}, TextDecoding::Utf8, TextDecoding::Utf8},
        {"GBK names", {"\xD5\xC5\xC8\xFD", "\xCB\xCE\xCC\xE5", "\xBD\xF0\xB6\xEE\xA3\xBA"}, TextDecoding::Utf8, TextDecoding::Cp936},
        {"Russian", {"\xCF\xF0\xE8\xE2\xE5\xF2", "\xD1\xF3\xEC\xEC\xE0", "\xCC\xEE\xF1\xEA\xE2\xE0 1"}, TextDecoding::Utf8, TextDecoding::Cp1251},
        {"Ukrainian i", {"\xD6\xB3\xED\xE0", "(\xEF\xB3\xE4\xEF\xE8\xF1)"}, TextDecoding::Utf8, TextDecoding::Cp1251},
        {"Portuguese", {"Padr\xE3o", "Rela\xE7\xE3o de Produtos"}, TextDecoding::Utf8, TextDecoding::Cp1252},
        {"French capitals", {"R\xC9SUM\xC9", "\xC0 payer"}, TextDecoding::Utf8, TextDecoding::Cp1252},
        {"declared GBK", {"\xC8\xCF"}, TextDecoding::Cp936, TextDecoding::Cp936},
        {"declared 1251", {"\xC8\xCF"}, TextDecoding::Cp1251, TextDecoding::Cp1251},
        {"mixed", {"\xB2\xC6\xCE\xF1\xCA\xD2", "\xCF\xF0\xE8\xE2\xE5\xF2", "x\x81 \xffy"}, TextDecoding::Utf8, TextDecoding::Kept},
    };
    // All texts of a case go to forTexts in one call. The two "declared" cases pass identical
    // bytes and get different results, so when the texts alone do not settle the code page, the
    // declared one decides.
    for (const Case &c : cases)
        EXPECT_EQ(TextDecoding::forTexts(c.texts, c.declared).codePage(), c.expected) << c.what;
    // a UTF-8 memo text in a GBK file stays UTF-8; a GBK text is read in GBK
    const TextDecoding gbk = TextDecoding::forTexts({"\xCB\xCE\xCC\xE5", QStringLiteral("收据").toUtf8()});
    EXPECT_EQ(gbk.codePage(), TextDecoding::Cp936);
    EXPECT_EQ(gbk.decode(QStringLiteral("收据").toUtf8()), QStringLiteral("收据"));
    EXPECT_EQ(gbk.decode(QByteArray("\xCB\xCE\xCC\xE5")), QStringLiteral("宋体"));
    // a short Ukrainian word that is also valid UTF-8 is read in the file's code page
    const TextDecoding uk = TextDecoding::forTexts({"\xD6\xB3\xED\xE0", "\xCD\xB3"});
    // The two bytes decode by the file's 1251 reading, not as a UTF-8 character.
    EXPECT_EQ(uk.decode(QByteArray("\xCD\xB3")), QStringLiteral("Ні"));
    // declaredIn reads the encoding from the XML declaration with either quote style. GB2312 maps
    // to Cp936.
    EXPECT_EQ(TextDecoding::declaredIn("<?xml version=\"1.0\" encoding=\"GB2312\"?>"), TextDecoding::Cp936);
    EXPECT_EQ(TextDecoding::declaredIn("<?xml version='1.0' encoding='windows-1251'?>"), TextDecoding::Cp1251);
    EXPECT_EQ(TextDecoding::declaredIn("<?xml version='1.0' encoding='windows-1252'?>"), TextDecoding::Cp1252);
}

// One value of a code-page file that is valid UTF-8 and reads as clean text
// of the file's script is read as UTF-8 (a Portuguese "COMISSÕES" beside
// 1252 texts, which 1252 reads as "COMISSÃ•ES"); the file's own texts stay
// in its code page. Chinese in 936 beside Cyrillic in 1251 is no one code
// page: the bytes are kept with the warning, whichever script has more texts.
TEST(ForeignTemplates, AUtf8ValueInACodePageFileAndAMixOfCodePages)
{
    const QByteArray utf8 = QStringLiteral("COMISSÕES").toUtf8();
    // The literal is split after the escape because 'e' is a hex digit; without the split, \xF5e
    // would be read as a single hex escape.
    const TextDecoding pt = TextDecoding::forTexts({"Padr\xE3o", "Rela\xE7\xE3o de Produtos", "Observa\xE7\xF5" "es", utf8});
    // Three texts that are only valid in the code page outweigh the one UTF-8 value, so the file
    // is still 1252.
    ASSERT_EQ(pt.codePage(), TextDecoding::Cp1252);
    EXPECT_EQ(pt.decode(utf8), QStringLiteral("COMISSÕES"));
    // A UTF-8 value holding several non-ASCII letters and a dash also decodes as UTF-8 in this
    // 1252 file.
    EXPECT_EQ(pt.decode(QStringLiteral("Nº São Paulo – Preço").toUtf8()), QStringLiteral("Nº São Paulo – Preço"));
    EXPECT_EQ(pt.decode(QByteArray("Observa\xE7\xF5" "es")), QStringLiteral("Observações"));
    EXPECT_EQ(pt.decode(QByteArray("N\xBA" " da fatura")), QStringLiteral("Nº da fatura"));

    // the template as a clerk's program wrote it: the value prints as typed
    // and its bytes are written back unchanged
    QByteArray file = fileBytes(fixtures::templateFile(QStringLiteral("pt_cp1252.fr3")));
    const QByteArray standard("Text=\"Padr\xE3o\"");
    // Guards the replace below: if the fixture no longer held these exact bytes, replace would
    // silently change nothing and the checks after it would test the unmodified file.
    ASSERT_TRUE(file.contains(standard));
    file.replace(standard, "Text=\"" + utf8 + "\"");
    LoadResult r = parseTemplate(file);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(memoText(r.tmpl, "mStandard"), QStringLiteral("COMISSÕES"));
    EXPECT_EQ(memoText(r.tmpl, "mNote"), QStringLiteral("Observações"));
    EXPECT_TRUE(texts(prepare(r.tmpl)).contains(QStringLiteral("COMISSÕES")));
    // The UTF-8 bytes of the replaced value are written back exactly as they were in the modified
    // file.
    EXPECT_TRUE(serializeTemplate(r.tmpl).contains("Text=\"" + utf8 + "\""));

    const QByteArray chinese[] = {"\xB2\xC6\xCE\xF1\xCA\xD2", "\xC3\xFB\xB3\xC6"}; // 财务室 名称
    const QByteArray cyrillic[] = {"\xCF\xF0\xE8\xE2\xE5\xF2", "\xD1\xF3\xEC\xEC\xE0", "\xC8\xF2\xEE\xE3\xEE \xEA \xEE\xEF\xEB\xE0\xF2\xE5",
                                   "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5", "\xCC\xEE\xF1\xEA\xE2\xE0"};
    // Two Chinese texts beside one to five Cyrillic ones. At one Cyrillic text the Chinese
    // outnumber them; from three on the Cyrillic do. Every count still gives Kept.
    for (int cyr = 1; cyr <= 5; ++cyr) {
        QList<QByteArray> mix{chinese[0], chinese[1]};
        for (int i = 0; i < cyr; ++i)
            mix.append(cyrillic[i]);
        const TextDecoding d = TextDecoding::forTexts(mix);
        EXPECT_EQ(d.codePage(), TextDecoding::Kept) << cyr << " Cyrillic texts";
        EXPECT_TRUE(d.warning().contains(QStringLiteral("原字节")));
        // Decoding a kept text and then restoring its UTF-8 form gives back the original bytes, so
        // kept bytes survive a pass through a QString.
        EXPECT_EQ(restoreKeptBytes(d.decode(chinese[0]).toUtf8()), chinese[0]);
    }
    // one rare Chinese character no other code page reads cleanly stays GBK
    EXPECT_EQ(TextDecoding::forTexts({"\xE9\xD5", "\xCB\xCE\xCC\xE5", "\xC3\xFB\xB3\xC6"}).codePage(), TextDecoding::Cp936);
}

// A sub-detail band is kept but not printed; the header above it and the
// footer under it belong to it and are not printed either (before, the
// footer printed once at the end, under the last master row), and the
// warnings name them. The detail's and the master's footers print where
// they belong.
TEST(ForeignTemplates, HeadersAndFootersOfSubDetailBandsAreNotPrinted)
{
    LoadResult r = loadFixture("subdetail_footer.fr3");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QStringList printed = texts(prepare(r.tmpl));
    // The whole list is compared, so an extra band, a missing band or a change of order fails the
    // test.
    EXPECT_EQ(printed, (QStringList{QStringLiteral("Orders"), QStringLiteral("Customer 张三"), QStringLiteral("物业费"),
                                    QStringLiteral("水费"), QStringLiteral("停车费"), QStringLiteral("Orders of this customer"),
                                    QStringLiteral("All customers")}))
        << printed.join(u'|').toStdString();
    const QString warnings = r.tmpl.warnings.join(QLatin1Char('\n'));
    // The warnings must name the sub-detail band and both bands attached to it. A footer that does
    // print must not be named.
    for (const char *name : {"SubdetailData1", "Footer1", "Header2"})
        EXPECT_TRUE(warnings.contains(QLatin1String(name))) << name << "\n" << warnings.toStdString();
    EXPECT_FALSE(warnings.contains(QStringLiteral("Footer2"))) << warnings.toStdString();
    QStringList unprinted;
    // Each unprinted band is listed with the data band that owns it, formatted as "band>owner";
    // the header comes before the footer.
    for (const UnprintedBand &u : bandsOfUnprintedDataBands(r.tmpl))
        unprinted << u.band->name + QLatin1Char('>') + u.owner;
    EXPECT_EQ(unprinted, (QStringList{QStringLiteral("Header2>SubdetailData1"), QStringLiteral("Footer1>SubdetailData1")}));
}

// "Page [Page] of [TotalPages]" prints like "[Page#]" and "[TotalPages#]": the
// page number and the page count of the receipt, on every page.
TEST(ForeignTemplates, PageAndTotalPagesWithoutHashAreThePageNumberAndCount)
{
    LoadResult r = loadFixture("page_variables.fr3");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The r4 data makes the receipt long enough for at least two pages, so the page count can
    // differ from one.
    const PreparedReport rep = prepare(r.tmpl, fixtures::sources(fixtures::r4()));
    const int total = int(rep.pages.size());
    ASSERT_GE(total, 2);
    for (int p = 0; p < total; ++p) {
        const DrawItem *plain = drawn(rep.pages[p], QStringLiteral("mPlain"));
        const DrawItem *hash = drawn(rep.pages[p], QStringLiteral("mHash"));
        ASSERT_TRUE(plain && hash);
        // p is a zero-based index. For example, index 0 of three pages must print "Page 1 of 3".
        EXPECT_EQ(plain->text, QStringLiteral("Page %1 of %2").arg(p + 1).arg(total));
        EXPECT_EQ(hash->text, QStringLiteral("第%1页 共%2页").arg(p + 1).arg(total));
    }
    // No prepare warning may carry the marker text for these names.
    EXPECT_TRUE(rep.warnings.filter(QStringLiteral("变量")).isEmpty()) << rep.warnings.join(u'\n').toStdString();
    // With no data sources, the names in lower case, in upper case and with or without "#" are
    // still all recognised.
    EXPECT_TRUE(unknownNames(QStringLiteral("Page [Page] of [TotalPages], [page#]/[TOTALPAGES]"), fixtures::emptySources(),
                             nullptr)
                    .isEmpty());
    renderPage(rep.pages.last()).save(fixtures::outputDir() + QStringLiteral("/page_variables.png"));
}

TEST(ForeignTemplates, LinesDrawnUpwardOrLeftwardKeepTheirDirection)
{
    LoadResult r = loadFixture("negative_lines.fr3");
    ASSERT_TRUE(r.ok());
    // Negative sizes are kept in the model exactly as read, not made positive.
    EXPECT_DOUBLE_EQ(objectNamed(r.tmpl, QStringLiteral("Up"))->height, -22.68);
    EXPECT_DOUBLE_EQ(objectNamed(r.tmpl, QStringLiteral("Back"))->width, -100);
    const PreparedReport rep = prepare(r.tmpl);
    const QImage img = renderPage(rep.pages.first());
    // The margins in millimetres are converted to pixels; the offsets added below are already in
    // pixels.
    const double x0 = 10 * kPxPerMm, y0 = 10 * kPxPerMm; // the page header sits at the margins
    EXPECT_TRUE(dark(img, x0 + 75, y0 + 11)) << "upward line";
    EXPECT_TRUE(dark(img, x0 + 250, y0 + 40)) << "leftward line";
    // The diagonal is dark above the header's lower part and light near the bottom at the same x,
    // so it rises rather than lying flat along its band.
    EXPECT_TRUE(dark(img, x0 + 420, y0 + 30)) << "rising diagonal";
    EXPECT_FALSE(dark(img, x0 + 420, y0 + 49)) << "not drawn flat";
    // Only the top 160 pixel rows are saved, which is enough to show the header lines.
    img.copy(0, 0, img.width(), 160).save(fixtures::outputDir() + QStringLiteral("/negative_lines.png"));
    const QByteArray saved = serializeTemplate(r.tmpl);
    // The negative values are written back in the same spelling they were read in.
    EXPECT_TRUE(saved.contains("Height=\"-22.68\""));
    EXPECT_TRUE(saved.contains("Width=\"-100\""));
}

TEST(ForeignTemplates, TheReportTitleComesBeforeThePageHeader)
{
    LoadResult r = loadFixture("title_and_header.fr3");
    ASSERT_TRUE(r.ok());
    // Sixty lines make the report run onto a second page, where only the header should repeat.
    const PreparedReport rep = prepare(r.tmpl, fixtures::sources(fixtures::lines(60)));
    ASSERT_GE(rep.pages.size(), 2);
    const double top = 10 * kPxPerMm;
    const DrawItem *title = drawn(rep.pages[0], QStringLiteral("mTitle"));
    const DrawItem *header = drawn(rep.pages[0], QStringLiteral("mHeader"));
    ASSERT_TRUE(title && header);
    EXPECT_NEAR(title->rect.top(), top, 0.01);
    // The header starts exactly where the title ends, with no gap between them.
    EXPECT_NEAR(header->rect.top(), top + title->rect.height(), 0.01);
    EXPECT_FALSE(drawn(rep.pages[1], QStringLiteral("mTitle")));
    EXPECT_NEAR(drawn(rep.pages[1], QStringLiteral("mHeader"))->rect.top(), top, 0.01);

    // A copy is edited, so r.tmpl keeps its title-first order.
    Template headerFirst = r.tmpl; // the page's own TitleBeforeHeader="False"
    headerFirst.page.titleBeforeHeader = false;
    const PreparedReport rep2 = prepare(headerFirst);
    EXPECT_NEAR(drawn(rep2.pages[0], QStringLiteral("mHeader"))->rect.top(), top, 0.01);
    // With the header first, the header takes the margin and the title moves below it.
    EXPECT_GT(drawn(rep2.pages[0], QStringLiteral("mTitle"))->rect.top(), top);
    // The flag must survive a save and reload as false.
    LoadResult back = parseTemplate(serializeTemplate(headerFirst));
    EXPECT_FALSE(back.tmpl.page.titleBeforeHeader);
}

TEST(ForeignTemplates, HeadersAndFootersBelongToTheDataBandTheyStandNextTo)
{
    LoadResult r = loadFixture("master_detail.fr3");
    ASSERT_TRUE(r.ok());
    DataSources data;
    ReportDataset customers;
    customers.name = QStringLiteral("Customers");
    customers.fields = {QStringLiteral("name")};
    customers.kinds = {FieldKind::Text};
    // Two customers with two sales each. The detail is not filtered by customer, so both sales
    // print under each customer: 1 header line + 2 × (customer, sales header, 2 sales, footer) + 1
    // footer line = 12 lines.
    customers.rows = {{Value::text(QStringLiteral("Ann"))}, {Value::text(QStringLiteral("Bob"))}};
    ReportDataset sales;
    sales.name = QStringLiteral("Sales");
    sales.fields = {QStringLiteral("amount")};
    sales.kinds = {FieldKind::Integer};
    sales.rows = {{Value::integer(1)}, {Value::integer(2)}};
    data.datasets = {customers, sales};
    const QStringList expected{
        QStringLiteral("Customers"),
        QStringLiteral("C Ann"), QStringLiteral("Sales of Ann"), QStringLiteral("sale 1"), QStringLiteral("sale 2"),
        QStringLiteral("Total sales this customer: Ann"),
        QStringLiteral("C Bob"), QStringLiteral("Sales of Bob"), QStringLiteral("sale 1"), QStringLiteral("sale 2"),
        QStringLiteral("Total sales this customer: Bob"),
        QStringLiteral("All customers")};
    EXPECT_EQ(texts(prepare(r.tmpl, data)), expected);

    // a detail without rows prints neither its header nor its footer
    data.datasets[1].rows.clear();
    EXPECT_EQ(texts(prepare(r.tmpl, data)),
              QStringList({QStringLiteral("Customers"), QStringLiteral("C Ann"), QStringLiteral("C Bob"), QStringLiteral("All customers")}));
}

TEST(ForeignTemplates, NewerFillsBandFontsAndLatinFonts)
{
    LoadResult r = loadFixture("fill_and_fonts.fr3");
    ASSERT_TRUE(r.ok());
    // The stored fill value draws as the (0,0,128) pixel checked below.
    EXPECT_EQ(objectNamed(r.tmpl, QStringLiteral("mFilled"))->fill, 8388608);
    const PreparedReport rep = prepare(r.tmpl);
    const PreparedPage &page = rep.pages.first();
    const DrawItem *fromBand = drawn(page, QStringLiteral("mBandFont"));
    ASSERT_TRUE(fromBand);
    // mBandFont is expected to take its font from its band: family, height, bold style and colour.
    const FontSpec &f = page.fontOf(*fromBand);
    EXPECT_EQ(f.name, QStringLiteral("Times New Roman"));
    EXPECT_EQ(f.height, -21);
    EXPECT_EQ(f.style, int(FontBold));
    EXPECT_EQ(f.color, 8388608);

    const QImage img = renderPage(page);
    const QRectF filled = drawn(page, QStringLiteral("mFilled"))->rect;
    // The pixel is sampled 3 pixels inside the bottom-right corner of the filled memo.
    EXPECT_EQ(QColor(img.pixel(int(filled.right()) - 3, int(filled.bottom()) - 3)), QColor(0, 0, 128)) << "Fill.BackColor";
    img.copy(0, 0, img.width(), 160).save(fixtures::outputDir() + QStringLiteral("/fill_and_fonts.png"));

    struct FamilyCase {
        const char *templateFamily;
        const char *drawnFamily;
    };
    // QFontInfo reports the family that was actually resolved, so each template family must map to
    // the Liberation family shown.
    for (const FamilyCase &c : {FamilyCase{"Times New Roman", "Liberation Serif"}, FamilyCase{"Arial", "Liberation Sans"},
                                FamilyCase{"Courier New", "Liberation Mono"}}) {
        FontSpec spec;
        spec.name = QLatin1String(c.templateFamily);
        EXPECT_EQ(QFontInfo(reportFont(spec)).family(), QLatin1String(c.drawnFamily)) << c.templateFamily;
    }
    // Han glyphs still come from a CJK font
    FontSpec song;
    // A default FontSpec must not resolve to Liberation Serif.
    EXPECT_NE(QFontInfo(reportFont(song)).family(), QStringLiteral("Liberation Serif"));
}

TEST(ForeignTemplates, WhatTheEngineDoesNotRenderIsWrittenBackAsItWas)
{
    const QString path = fixtures::templateFile(QStringLiteral("kept_content.fr3"));
    LoadResult r = loadTemplate(path);
    ASSERT_TRUE(r.ok());
    Template &t = r.tmpl;
    // Picture binding, frame type, frame style and shape must all be read from the file.
    const ReportObject *logo = objectNamed(t, QStringLiteral("Logo"));
    EXPECT_EQ(logo->dataField, QStringLiteral("Logo"));
    EXPECT_EQ(logo->dataSet, QStringLiteral("frxDBDataset1"));
    EXPECT_EQ(objectNamed(t, QStringLiteral("Rule"))->frame.typ, int(FrameTop));
    EXPECT_EQ(objectNamed(t, QStringLiteral("Boxed"))->frame.style, FrameStyle::Double);
    EXPECT_EQ(objectNamed(t, QStringLiteral("Diamond"))->shape, ShapeKind::Diamond);

    // an edit elsewhere keeps every attribute the edit did not touch
    objectNamed(t, QStringLiteral("Logo"))->left = 10;
    objectNamed(t, QStringLiteral("Star"))->frame.width = 2;
    const QByteArray saved = serializeTemplate(t);
    expectAttributesKept(xmlTree(fileBytes(path)), xmlTree(saved),
                         {QStringLiteral("TfrxPictureView/Logo:Left")});
    // A frame style and a shape that are not drawn here must be written back exactly as they were
    // spelt.
    EXPECT_TRUE(saved.contains("Frame.Style=\"fsAltDot\""));
    EXPECT_TRUE(saved.contains("Shape=\"skStar\""));

    // made in the designer: the binding and the line's colour are written too
    ReportObject pic;
    pic.kind = ObjectKind::Picture;
    pic.name = QStringLiteral("NewPic");
    pic.dataSet = QStringLiteral("frxDBDataset1");
    pic.dataField = QStringLiteral("Logo");
    pic.fill = 255;
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.name = QStringLiteral("NewLine");
    line.fill = 255;
    line.frame.typ = FrameTop;
    t.bands().first()->objects << pic << line;
    LoadResult back = parseTemplate(serializeTemplate(t));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(objectNamed(back.tmpl, QStringLiteral("NewPic"))->dataField, QStringLiteral("Logo"));
    EXPECT_EQ(objectNamed(back.tmpl, QStringLiteral("NewPic"))->fill, 255);
    EXPECT_EQ(objectNamed(back.tmpl, QStringLiteral("NewLine"))->fill, 255);
    EXPECT_EQ(objectNamed(back.tmpl, QStringLiteral("NewLine"))->frame.typ, int(FrameTop));

    // r.tmpl now includes the edits and the two added objects.
    const PreparedReport rep = prepare(r.tmpl);
    const QImage img = renderPage(rep.pages.first());
    const QRectF diamond = drawn(rep.pages.first(), QStringLiteral("Diamond"))->rect;
    // A diamond inscribed in its rectangle leaves the corners empty. The point halfway between the
    // top-left corner and the centre, ((left+cx)/2, (top+cy)/2), is the midpoint of the edge from
    // (left, cy) to (cx, top).
    EXPECT_FALSE(dark(img, diamond.left() + 2, diamond.top() + 2)) << "a diamond has no corners";
    EXPECT_TRUE(dark(img, (diamond.left() + diamond.center().x()) / 2, (diamond.top() + diamond.center().y()) / 2))
        << "the middle of its upper left edge";
    img.copy(0, 0, img.width(), 160).save(fixtures::outputDir() + QStringLiteral("/kept_content.png"));
}

TEST(ForeignTemplates, MemoUtf8IsDecodedOnce)
{
    LoadResult r = loadFixture("memo_utf8.fr3");
    ASSERT_TRUE(r.ok());
    // Both memos must read to the same text, so a value is not decoded a second time.
    EXPECT_EQ(objectNamed(r.tmpl, QStringLiteral("mOnce"))->text, QStringLiteral("Relação"));
    EXPECT_EQ(objectNamed(r.tmpl, QStringLiteral("mTwice"))->text, QStringLiteral("Relação"));
}

TEST(ForeignTemplates, ASaveAddsNothingTheOfficeDidNotEdit)
{
    const QString path = fixtures::templateFile(QStringLiteral("untouched.fr3"));
    const QByteArray original = fileBytes(path);
    LoadResult r = loadTemplate(path);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(objectNamed(r.tmpl, QStringLiteral("Seal"))->pictureData.isEmpty());
    const QByteArray saved = serializeTemplate(r.tmpl);
    // The data set name is written exactly as spelt in the file, twice, and is never rewritten to
    // the frx-prefixed spelling.
    EXPECT_EQ(saved.count("DataSet=\"DBDataset2\""), 2);
    EXPECT_FALSE(saved.contains("DataSet=\"frxDBDataset2\""));
    EXPECT_FALSE(saved.contains("Font.Name")) << "no font added to the page";
    EXPECT_FALSE(saved.contains("Picture.Data")) << "the picture is stored once";
    EXPECT_FALSE(saved.contains("PrintOptions.Copies"));
    // Uses integer arithmetic: for a 10000-byte original, the saved file must stay under 11000
    // bytes.
    EXPECT_LT(saved.size(), original.size() * 11 / 10);
    // an edit is written, and only it
    objectNamed(r.tmpl, QStringLiteral("mName"))->text = QStringLiteral("新");
    const QByteArray edited = serializeTemplate(r.tmpl);
    // The new text is written as UTF-8 characters.
    EXPECT_TRUE(edited.contains("Text=\"新\""));
    expectAttributesKept(xmlTree(original), xmlTree(edited));
}

TEST(ForeignTemplates, InheritedReportsAreRefusedByName)
{
    LoadResult r = loadFixture("inherited.fr3");
    // An inherited report fails to load as Malformed, and the error message names the base file it
    // inherits from.
    EXPECT_EQ(r.status, LoadResult::Malformed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("继承的报表"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("base.fr3"))) << r.error.toStdString();
}

TEST(ForeignTemplates, WarningsNameWhatIsKeptButNotPrintedAndOnlyRealScripts)
{
    LoadResult r = loadFixture("kept_not_printed.fr3");
    ASSERT_TRUE(r.ok());
    // The format's default script counts as no script, so there is no script warning either.
    EXPECT_FALSE(r.tmpl.hasScript()) << "the format's empty default script";
    const QString warnings = r.tmpl.warnings.join(QLatin1Char('\n'));
    EXPECT_FALSE(warnings.contains(QStringLiteral("脚本"))) << warnings.toStdString();
    QStringList named;
    for (const TemplateIssue &i : keptButNotPrinted(r.tmpl))
        named.append(i.object);
    // Each of these objects must appear both in the kept-but-not-printed list and in the joined
    // warnings.
    for (const char *n : {"Loose", "GroupHeader1", "Table1", "Child1", "SubdetailData1", "Columns", "Page2", "Dialog1", "mHtml"}) {
        EXPECT_TRUE(named.contains(QLatin1String(n))) << n;
        EXPECT_TRUE(warnings.contains(QLatin1String(n))) << n;
    }
    const QStringList printed = texts(prepare(r.tmpl));
    // A memo's two lines print joined by a newline, with the ampersand as plain text.
    EXPECT_TRUE(printed.contains(QStringLiteral("合计\nA & B"))) << printed.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("vertical")));
    EXPECT_FALSE(printed.contains(QStringLiteral("on the page")));

    Template scripted = r.tmpl;
    // A script counts when it holds a statement or a procedure. Empty begin/end blocks, with or
    // without comments in either style and in any letter case, do not count.
    for (const char *script : {"begin\r\n  mName.Visible := False;\r\nend.", "procedure X; begin end;\r\nbegin\r\nend."}) {
        scripted.scriptText = QLatin1String(script);
        EXPECT_TRUE(scripted.hasScript()) << script;
    }
    for (const char *empty : {"", "begin\r\n\r\nend.", "  BEGIN { nothing } END.  // done", "(* none *) begin end."}) {
        scripted.scriptText = QLatin1String(empty);
        EXPECT_FALSE(scripted.hasScript()) << empty;
    }
    // In C++Script, empty braces are not a script, but a call inside braces is.
    scripted.scriptLanguage = QStringLiteral("C++Script");
    scripted.scriptText = QStringLiteral("{\r\n\r\n}");
    EXPECT_FALSE(scripted.hasScript());
    scripted.scriptText = QStringLiteral("{ DeleteFile(\"x\"); }");
    EXPECT_TRUE(scripted.hasScript());
}

// Every fixture and the three factory samples: load, save, load gives the
// same model; the saved file holds every attribute of the original as it
// stood; a second save is byte-identical.
TEST(ForeignTemplates, RoundTripKeepsTheModelAndEveryAttribute)
{
    QStringList files = fixtures::templateFiles();
    for (const char *n : {"Sample_Receipt.fr3", "Sample_Deposit_S.fr3", "Sample_Deposit_T.fr3"})
        files.append(fixtures::sampleFile(QLatin1String(n)));
    // Twelve is the lower bound on the fixtures plus the three samples, so a fixture folder that
    // failed to list its files does not pass as empty.
    ASSERT_GE(files.size(), 12);
    for (const QString &path : files) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const QByteArray original = fileBytes(path);
        LoadResult first = parseTemplate(original);
        // The inherited fixture must fail to load, so it is skipped here.
        if (path.endsWith(QLatin1String("inherited.fr3"))) {
            EXPECT_FALSE(first.ok());
            continue;
        }
        ASSERT_TRUE(first.ok()) << first.error.toStdString();
        const QByteArray saved = serializeTemplate(first.tmpl);
        LoadResult second = parseTemplate(saved);
        ASSERT_TRUE(second.ok()) << second.error.toStdString();
        // The models are compared through modelForm, so they must agree in every field other than
        // `source`.
        EXPECT_EQ(modelForm(second.tmpl), modelForm(first.tmpl));
        expectAttributesKept(xmlTree(original), xmlTree(saved));
        // A second save must give the same bytes as the first.
        EXPECT_EQ(serializeTemplate(second.tmpl), saved);
    }
}
