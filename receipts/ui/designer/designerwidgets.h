#pragma once
#include <QString>

class QBoxLayout;
class QDialog;

// Small pieces the designer's windows share.

// "收据主表 (frxDBDataset1)", "收据明细 (frxDBDataset2)", else the name.
QString datasetCaption(const QString &name);

// 确定 / 取消 buttons at the bottom of a dialog, wired to accept and reject.
void addOkCancelButtons(QDialog *dialog, QBoxLayout *layout);
