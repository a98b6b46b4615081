#pragma once
// The pictures of the clerk's guide that are rendered from its office
// (guideoffice.h) and what ties each to its caption: every picture carries,
// inside its PNG, the facts it shows (the house, dates, readings, amounts,
// each as the phrase the caption writes) and the program folder its
// status bar shows; the guide's caption of the picture must hold every one
// of those phrases.
#include <QImage>
#include <QString>
#include <QStringList>

// The PNG text keys.
inline const QString kGuideFactsKey = QStringLiteral("Guide-Facts");
inline const QString kGuideFolderKey = QStringLiteral("Guide-Folder");

// The guide's pictures that are rendered from the office, by file name.
inline const QStringList kGuidePictures{
    QStringLiteral("guide-main-window.png"),       QStringLiteral("guide-house-editor.png"),
    QStringLiteral("guide-receipt-house-picked.png"), QStringLiteral("guide-receipt-code-list.png"),
    QStringLiteral("guide-receipt-preview.png"),
};

// The picture in at most 256 colours (an indexed PNG is a third of the
// size): a window's own colours kept exactly, the rarest shades drawn in
// the nearest of the palette.
QImage FewColours(const QImage &picture);

// The facts and the folder a picture carries (empty when it carries none).
QStringList GuidePictureFacts(const QImage &picture);
QString GuidePictureFolder(const QImage &picture);

// The caption the guide's source gives the picture named `file` (its
// figcaption, as plain text without the marks), or a null string when the
// guide shows no such picture.
QString GuideCaptionOf(const QString &guide, const QString &file);

// Whether a folder is one a clerk could not have: a temporary folder.
bool IsTemporaryFolder(const QString &folder);

// The phrases of the captions, built from what a window shows.
QString HousePhrase(const QString &code, const QString &owner);            // "1-101 王秀英"
QString PaidUpPhrase(const QString &label, const QString &paidUpTo);       // "东区车位 A-12 交到 2026-11-30"
QString ReadingPhrase(const QString &label, const QString &reading);       // "厨房水表 止码 135"
QString PeriodPhrase(const QString &label, const QString &start, const QString &end); // "物业费 2026-11-30 至 2026-12-29"
// "90 × 1.80 × 1 = 162.00"
QString AreaAmountPhrase(const QString &area, const QString &price, const QString &qty, const QString &amount);
// "厨房水表 起数 135，止数 150：(150 − 135) × 3.20 = 48.00"
QString MeterAmountPhrase(const QString &label, const QString &start, const QString &end, const QString &price,
                          const QString &amount);
QString StartReadingPhrase(const QString &label, const QString &start);    // "卫生间水表 起数 52"
QString TotalPhrase(const QString &total);                                 // "合计 410.00"
