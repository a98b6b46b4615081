#pragma once
// The text of config.ini as the program reads and edits it. Lines are kept
// as their bytes, so that a write changes only the lines of the keys it sets
// and every other byte stays: comments, keys of other programs, blank lines,
// order, line ends, a UTF-8 signature.
//
// Reading: a line ends with LF, CR LF or a lone CR; sections "[name]" and
// keys "key=value" are case-insensitive; key and value are trimmed of
// blanks; lines starting with ';' or '#' are comments; a key set twice in a
// section gives its last value.
//
// Encoding: a file that is valid UTF-8 (with or without the signature) is
// UTF-8. Any other file is read in code page 936 only when it is valid in
// it throughout, holds no NUL and no signature, and its bytes that are no
// UTF-8 outnumber its UTF-8 characters beyond ASCII: a UTF-8 file with a
// stray byte is never read in code page 936 (its Chinese would come out
// garbled). Any other file is damaged: the lines that hold a NUL or bytes
// that are no UTF-8 are skipped (their keys give the defaults; a damaged
// section line opens a section no key is found in), every other line is
// read, and damage() names the skipped lines. A damaged text is never to be
// written back.
//
// Writing: set() changes the value on the key's line (everything up to the
// value stays), or adds the key after the last key of its section, or adds
// the section at the end; a new line ends as the file's first line does (LF
// in an empty file). A file read in code page 936 stays in it while every
// new section, key and value can be held there; otherwise, before any new
// byte is made, each line is turned into UTF-8, its text unchanged: a file
// is never left in two encodings.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class IniText {
public:
    explicit IniText(const QByteArray &raw = {});

    // Which lines could not be read and why ("第 3 行含 NUL 字节"); empty when
    // the whole file was read faithfully.
    QString damage() const { return damage_; }
    bool readAsCodePage936() const { return cp936_; }

    std::optional<QString> value(const QString &section, const QString &key) const;
    // Whether `test` holds for any value of any key.
    bool anyValue(const std::function<bool(const QString &)> &test) const;

    // Line breaks and NUL in `value` become spaces: they would end the value
    // and start keys of their own.
    void set(const QString &section, const QString &key, const QString &value);

    // The file with the changes.
    QByteArray bytes() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray raw; // without its end
        QByteArray end; // "\n", "\r\n", "\r" or "" (the last line)
        Kind kind = Kind::Other;
        QString section; // folded; a key's section, or a section line's own name
        QString key;     // folded
        QString value;
        qsizetype valueAt = 0; // where the value's bytes begin in raw
    };

    QString decode(const QByteArray &bytes) const;
    QByteArray encode(const QString &text) const;
    // Turns the file UTF-8 when code page 936 cannot hold one of `texts`.
    void holdInEncoding(std::initializer_list<QString> texts);
    void turnUtf8();
    void keepReadable();
    void parse(Line &line, const QString &section) const;
    void index();
    static QString slot(const QString &section, const QString &key);

    QByteArray signature_;
    QList<Line> lines_;
    QHash<QString, qsizetype> keys_; // slot -> the line whose value is read
    QByteArray eol_ = "\n";
    bool cp936_ = false;
    QString damage_;
};
