#pragma once
#include <QString>

struct ReminderCounts;
struct SystemSettings;

// The welcome page as a file: the template built into the program, its
// figures filled in, written to Navigator/index.html of the program folder
// in code page 936 (the page declares gb2312). The Navigator folder also
// holds the page's style sheet, script and pictures; the program puts its
// own there when they are missing and never overwrites the office's.

// The template with its placeholders $xt_warn2$, $xt_warn2_01$, $xt_warn3$ …
// $xt_warn6$.
QString WelcomePageTemplate();

// The page with every placeholder replaced, case-sensitively, in this order:
// $xt_warn2$ by the whole part of the deposit total, $xt_warn2_01$ by its
// point and decimals, $xt_warn3$ to $xt_warn6$ by the charge-due, contract,
// birthday and owner counts; each with a blank on either side.
QString FillWelcomePage(QString page, const ReminderCounts &counts, const QString &depositWholePart,
                        const QString &depositDecimalPart);

// The filled page: the deposit total split by the amount display format
// of the settings (thousands separators when they are set).
QString BuildWelcomePage(const ReminderCounts &counts, const SystemSettings &settings);

QString NavigatorFolder(); // gExeDir + "/Navigator"
QString WelcomePagePath(); // NavigatorFolder() + "/index.html"

// What the welcome page says when a file of it cannot be written; the files
// follow, a line each ("无法写入“sfxm.png”：磁盘空间不足").
inline const QString kWelcomeFilesUnwrittenText = QStringLiteral("导航页的文件未能写入：\n");

// Whether a file of the page's set is there whole: not empty and, for a
// picture, one that reads as a whole picture (a file cut short by a full
// disk does not).
bool NavigatorAssetIsWhole(const QString &path);

// Copies the style sheet, script and pictures that `folder` lacks, or holds
// empty or (a picture) not whole, from the program's own set; returns the
// relative names of the files written. The office's own files are kept.
// Every file is tried; then throws std::runtime_error (kWelcomeFilesUnwrittenText
// and a line for each) when one could not be written.
QStringList InstallNavigatorAssets(const QString &folder);

// Writes the page to WelcomePagePath() in code page 936, replacing it whole
// (the old page stays when the new one cannot be written), and installs the
// missing assets next to it. Throws std::runtime_error (kWelcomeFilesUnwrittenText
// and a line for each file) when the folder or a file cannot be written.
void WriteWelcomePage(const QString &page);
