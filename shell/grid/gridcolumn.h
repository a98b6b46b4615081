#pragma once
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// One column of a DataGrid as a window sets it up (usually from a stored
// layout row, see gridlayout.h), and the summary items of its footer and its
// group footers.

// Editor kinds of the layout rows (d_colproperties).
enum class EditorKind {
    Text = 0,
    Image = 1,
    CheckBox = 2,
    ImageCombo = 3, // stored codes shown by their names
    Currency = 4,   // number with decimal places and a display format
    Popup = 5,      // drop-down panel of the host window (a button edit)
    Date = 6,
    Calc = 7,       // number with a display format
    Combo = 8,      // text with a list filled by the host window
    ProgressBar = 9
};

EditorKind EditorKindFromCode(int code); // unknown codes give Text

struct GridColumn {
    QString field;   // the bound column of the source (case-insensitive)
    QString caption;
    int width = 80;  // pixels
    EditorKind kind = EditorKind::Text;
    bool readOnly = true;
    int decimals = -1;     // Currency: decimal places of the editor (-1: from the format)
    QString displayFormat; // Currency/Calc and summaries: FormatFloat format
    int popupPanel = 0;    // Popup: which of the host's panels (0 or 1)
    QList<QPair<QVariant, QString>> valueNames; // ImageCombo: code -> name
    QList<QPair<QVariant, QIcon>> valueIcons;   // ImageCombo: code -> picture before the name
    QStringList comboItems;                     // Combo: the list
    bool groupCandidate = false;                // may serve as the grouping column
};

// A column set up in code (windows without a stored layout, tests).
GridColumn MakeGridColumn(const QString &field, const QString &caption, int width,
                          EditorKind kind = EditorKind::Text, const QString &displayFormat = {},
                          bool readOnly = true);

// SummaryKindFromCode: 0 average, 1 count, 2 maximum, 3 minimum, 4 none, 5 sum.
enum class SummaryKind { Average, Count, Max, Min, None, Sum };
// SummaryPositionFromCode: 0 in the group footer, 1 in the group row.
enum class SummaryPosition { GroupFooter, GroupRow };

SummaryKind SummaryKindFromCode(int code);         // outside 0-5: None
SummaryPosition SummaryPositionFromCode(int code); // outside 0-1: GroupFooter

struct SummaryItem {
    int column = 0; // view column
    SummaryKind kind = SummaryKind::Sum;
    QString format{};    // display format of the value (FormatFloat)
    QString fixedText{}; // shown instead of the value: "合计", "小计"
    SummaryPosition position = SummaryPosition::GroupFooter; // group summaries only
};
