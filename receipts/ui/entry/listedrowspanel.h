#pragma once
// The strip of 收据开单 and 修改单据 under the lines that shows what an upgrade
// listed of the house and of the rows the lines pay ("数据升级（…）列出请核对：
// …"), with 已核对: the office confirms them once and the marks go
// (receipts/listedrows.h). Hidden where no mark applies. Its height is
// bounded (it scrolls): the receipt's lines above it stay in sight.
#include "receipts/listedrows.h"
#include "shell/window/windowworkers.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;

class ListedRowsPanel : public QFrame {
    Q_OBJECT
public:
    explicit ListedRowsPanel(QWidget *parent = nullptr);

    // Shows the marks of house `houseId` and of the rows `rowIds` (read on a
    // worker); hidden without any. A newer call replaces the one before.
    void showRows(qint64 houseId, const QList<qint64> &rowIds);
    QList<qint64> shownRows() const;
    QString text() const;
    // Reading or confirming.
    bool isLoading() const { return workers_.running() > 0; }

private:
    void showMarks(const QList<ListedHouseRow> &marks);
    void confirm();

    QLabel *text_ = nullptr;
    QPushButton *checked_ = nullptr;
    QList<ListedHouseRow> marks_;
    WindowWorkers workers_{this};
};
