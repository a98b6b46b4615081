#pragma once

class QWidget;

// 编辑样式 and 预览样式 of one print style (its printcfgid): the designer on
// the style's template, whose two datasets have their fields and no rows,
// or the preview of the empty template with the style's title. A template
// that cannot be loaded is refused with its text. Nothing is counted or
// logged.
void DesignPrintStyle(QWidget *parent, int printcfgid);
void PreviewPrintStyle(QWidget *parent, int printcfgid);
