#pragma once
#include <QString>

class MemTable;
class QWidget;

// Editor windows label their fields with the captions of their list's grid
// layout, so that an operator who renames or hides a column sees the same
// in the editor (see LoadLabelConfig).

// The caption for a label text "<system caption>：": the row whose
// d_colcaption matches gives its m_colcaption + "："; no row gives "".
QString LabelCaptionFor(const MemTable &labels, const QString &text);

// Relabels every visible plain QLabel below parent (at any depth) by
// LabelCaptionFor, except the fixed labels (LB_UpdateLog, LB_GoodsItem,
// LB_BillTitle, LB_RightMsg and names containing LB_Fixed); the font shrinks
// to 7 pt for a six-character caption and to 6 pt for longer ones (9 pt
// otherwise).
void ApplyLabelCaptions(QWidget *parent, const MemTable &labels);
