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

// Copies the style sheet, script and pictures that `folder` lacks from the
// program's own set; returns the relative names of the files written.
// Throws std::runtime_error when a file cannot be written.
QStringList InstallNavigatorAssets(const QString &folder);

// Writes the page to WelcomePagePath() in code page 936, overwriting it, and
// installs the missing assets next to it. Throws std::runtime_error when the
// folder or the file cannot be written.
void WriteWelcomePage(const QString &page);
