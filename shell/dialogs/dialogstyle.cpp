/*
 * StyleFormDialog marks the primary button with a dynamic property that the sheet's
 * [primary="true"] rules match, then fixes the frame and size; StyleTypedText keeps a field's own
 * sheet on only while it holds text.
 */
#include "shell/dialogs/dialogstyle.h"

#include <QDialog>
#include <QLineEdit>
#include <QLayout>
#include <QPushButton>

void StyleFormDialog(QDialog *dialog, QPushButton *primary)
{
    // Set before the sheet is applied, so the first polish already matches the button to the
    // primary rules.
    primary->setProperty("primary", true);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // A dialog with no layout keeps its own sizing; with SetFixedSize the dialog takes the
    // layout's size hint.
    if (dialog->layout())
        dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
    dialog->setStyleSheet(QStringLiteral(R"(
QDialog { background: white; }
QLabel { color: #475669; }
QLineEdit, QTextEdit {
    border: 1px solid #c8d0da; border-radius: 4px; padding: 0 6px; background: white; color: #1f2d3d;
}
QLineEdit:focus, QTextEdit:focus { border-color: #1e6fd9; }
QLineEdit:read-only { background: #f2f4f7; }
QPushButton { border-radius: 4px; padding: 0 16px; background: #f2f4f7; color: #475669; border: 1px solid #dde3ea; }
QPushButton:hover { background: #e8ecf1; }
QPushButton:focus { border-color: #1e6fd9; }
QPushButton[primary="true"] { background: #1e6fd9; color: white; border: none; }
QPushButton[primary="true"]:hover { background: #2b7be6; }
QPushButton[flat="true"] { background: transparent; border: none; color: #1e6fd9; padding: 0 4px; }
QPushButton[flat="true"]:hover { text-decoration: underline; }
QGroupBox { color: #1f2d3d; }
)"));
}

void StyleTypedText(QLineEdit *edit, const QString &style)
{
    const auto apply = [edit, style] {
        // Empty text gives an empty sheet, so the field falls back to the dialog's sheet and its
        // placeholder keeps the usual look.
        const QString wanted = edit->text().isEmpty() ? QString() : style;
        // Skips an identical sheet, so typing a second character does not repolish the field.
        if (edit->styleSheet() != wanted)
            edit->setStyleSheet(wanted);
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, apply);
    // Run once now, because a field filled before the call sends no textChanged.
    apply();
}
