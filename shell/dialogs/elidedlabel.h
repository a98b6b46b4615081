#pragma once
#include <QLabel>

// A one-line label that never cuts its text silently: a text wider than the
// label is drawn shortened with "…" (at its end, or in its middle for a
// path, so that the folder's own name stays in view). text() stays the whole
// text; a status-bar panel gives it as its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    // The text as it is drawn at the label's present width.
    QString shownText() const;
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode mode_;
};
