#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace pugi {
class xml_node;
}

namespace report {

// How the texts of one template file are read. Files made by older programs
// declare UTF-8 but hold their texts in the Windows code page of the office
// that wrote them, and one program writes one code page. So the code page is
// decided once per file, from all its texts that are not plain ASCII: UTF-8
// when every one of them is valid UTF-8, otherwise the code page among 936
// (GBK), 1251 (Cyrillic) and 1252 (Western) that reads all of them and reads
// them most like text of its own script. A file that declares one of these
// code pages is read in it when it reads every text.
//
// A text that is valid UTF-8 in a file of a code page is read as UTF-8 when
// the code page would read it oddly or when its UTF-8 reading is clean text
// of the code page's own script (a UTF-8 memo text "COMISSÕES" in a 1252
// file). When no code page reads the file cleanly, or its texts are of two
// code pages (Chinese in 936 beside Cyrillic in 1251), nothing is guessed:
// each byte above 0x7F of a text that is not valid UTF-8 becomes the
// private-use character U+F700 + byte, which restoreKeptBytes turns back into
// the byte on save, so the file keeps its bytes.
class TextDecoding {
public:
    enum CodePage { Utf8, Cp936, Cp1251, Cp1252, Kept };

    // Decides from the texts of a file (element and attribute names, values,
    // element texts); `declared` is what its XML declaration names.
    static TextDecoding forTexts(const QList<QByteArray> &texts, CodePage declared = Utf8);
    // The same from a parsed file; `head` holds its first bytes.
    static TextDecoding forDocument(const pugi::xml_node &root, const QByteArray &head);
    // The code page an XML declaration names, from the first bytes of a file
    // (Utf8 for none or another).
    static CodePage declaredIn(const QByteArray &head);

    CodePage codePage() const { return codePage_; }
    QString decode(const char *bytes, size_t length) const;
    QString decode(const QByteArray &bytes) const { return decode(bytes.constData(), size_t(bytes.size())); }

    // The one load warning that tells how the file's texts were read; empty
    // for a UTF-8 file.
    QString warning() const;

private:
    CodePage codePage_ = Utf8;
};

QByteArray restoreKeptBytes(const QByteArray &utf8);

} // namespace report
