#pragma once
#include <QByteArray>
#include <QString>

// A minimal OLE2 compound file (version 3, 512-byte sectors) holding one
// stream below the root storage, as Excel 97-2003 workbooks need ("Workbook").
// The stream is padded to the 4096-byte mini-stream cutoff, so no mini stream
// is needed; files beyond 109 FAT sectors (about 7 MB) get DIFAT sectors.
QByteArray BuildCompoundFile(const QString &streamName, QByteArray stream);
