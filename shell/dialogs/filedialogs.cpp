#include "shell/dialogs/filedialogs.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QWindow>

namespace {

// Icons and types of the listed files from their names alone: no file is
// opened (see ProgramFileDialog). Qt's default provider matches the content
// where the name does not tell, and its platform themes ask the desktop,
// which reads the content as well. Lives as long as the dialog it serves.
class NameOnlyIconProvider : public QObject, public QFileIconProvider {
public:
    using QObject::QObject;

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QFileIconProvider::icon(Drive);
        if (info.isDir())
            return QFileIconProvider::icon(Folder);
        const QMimeType type = typeByName(info);
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        return icon.isNull() ? QFileIconProvider::icon(File) : icon;
    }

    QString type(const QFileInfo &info) const override
    {
        // folders, drives, devices and broken links: Qt names them without
        // reading anything; a file by its name
        if (!info.isFile() || info.isRoot())
            return QFileIconProvider::type(info);
        const QMimeType type = typeByName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    QMimeType typeByName(const QFileInfo &info) const
    {
        return mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase mimes_;
};

// The columns of Qt's file model.
enum FileColumn { NameColumn = 0, SizeColumn = 1, TypeColumn = 2, DateColumn = 3 };

// Qt's file model with its size, type and date texts in the default locale.
class ProgramLocaleFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid() || index.column() == NameColumn)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case SizeColumn:
            return info.isDir() ? QIdentityProxyModel::data(index, role)
                                : QVariant(QLocale().formattedDataSize(info.size()));
        case TypeColumn:
            return info.isDir() ? QVariant(QStringLiteral("文件夹"))
                                : QIdentityProxyModel::data(index, role);
        case DateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// The widest texts the size, type and date columns show: a size of four
// digits and two decimals, a folder, a date with two-digit month, day and
// hour.
QStringList WidestColumnTexts(int column)
{
    const QLocale locale;
    if (column == SizeColumn)
        return {locale.formattedDataSize(qint64(1023.99 * 1024 * 1024)), locale.formattedDataSize(1023 * 1024 + 1000)};
    if (column == DateColumn)
        return {locale.toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QLocale::ShortFormat)};
    if (column == TypeColumn)
        return {QStringLiteral("文件夹")};
    return {};
}

// The details list's columns as wide as their texts (their captions, the
// widest texts they can show, what the folder holds), and the dialog wide
// enough to show them all beside the side bar, inside the screen's available
// area; where the area is too narrow for a long name, the name column gives
// way (its names shortened with "…"), never the size, type or date.
class DetailColumnsFit : public QObject {
public:
    DetailColumnsFit(QFileDialog &dialog, QTreeView *details)
        : QObject(&dialog), dialog_(dialog), details_(details), shortestName_(details->header()->sectionSize(NameColumn))
    {
        dialog.installEventFilter(this);
        fitColumns();
    }

    void fitColumns()
    {
        QHeaderView *header = details_->header();
        const QFontMetrics metrics(details_->font());
        const int padding = 2 * details_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details_) + 16;
        const auto *view = static_cast<const QAbstractItemView *>(details_);
        for (int column : {NameColumn, SizeColumn, TypeColumn, DateColumn}) {
            int width = qMax(header->sectionSizeHint(column), view->sizeHintForColumn(column));
            for (const QString &text : WidestColumnTexts(column))
                width = qMax(width, metrics.horizontalAdvance(text) + padding);
            needed_[column] = column == NameColumn ? qMax(width, shortestName_) : width;
            if (column != NameColumn)
                header->resizeSection(column, width);
        }
    }

    // Grows the dialog (never shrinks it) so that every column ends inside
    // the list, bounded by the available area; then gives the name column
    // what is left.
    void fitDialog()
    {
        QHeaderView *header = details_->header();
        int others = 0;
        for (int column : {SizeColumn, TypeColumn, DateColumn})
            if (!header->isSectionHidden(column))
                others += needed_[column];
        int list = details_->viewport()->width();
        const int missing = needed_[NameColumn] + others - list;
        if (missing > 0) {
            const QScreen *screen = dialog_.parentWidget() && dialog_.parentWidget()->isVisible()
                                        ? dialog_.parentWidget()->screen()
                                        : dialog_.screen();
            const int available = screen ? screen->availableGeometry().width() - 16 : dialog_.width() + missing;
            const int width = qMin(dialog_.width() + missing, qMax(dialog_.width(), available));
            list += width - dialog_.width();
            if (width > dialog_.width())
                dialog_.resize(width, dialog_.height());
        }
        header->resizeSection(NameColumn, qMin(needed_[NameColumn], qMax(40, list - others)));
    }

    // After the folder's texts came: at once before the dialog shows or once
    // it is on the screen; while the window manager is still taking the
    // shown dialog on (mapped, not yet exposed), only when it has: a resize
    // asked in between can be lost, the dialog then cut on the screen while
    // the program takes it as widened.
    void fitWhenShown()
    {
        fitColumns();
        const QWindow *window = dialog_.windowHandle();
        if (dialog_.isVisible() && window && !window->isExposed()) {
            pending_ = true;
            return;
        }
        fitDialog();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &dialog_ && event->type() == QEvent::Show && !event->spontaneous()) {
            if (QWindow *window = dialog_.windowHandle())
                window->installEventFilter(this);
            fitDialog();
        } else if (pending_ && watched == dialog_.windowHandle() && event->type() == QEvent::Expose &&
                   dialog_.windowHandle()->isExposed()) {
            pending_ = false;
            // once the exposure is handled (the placement's check of the frame runs on it)
            QMetaObject::invokeMethod(this, [this] { fitDialog(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QFileDialog &dialog_;
    QTreeView *details_;
    const int shortestName_; // the dialog's own width of the name column
    int needed_[4] = {0, 0, 0, 0};
    bool pending_ = false; // a fit waits for the dialog's exposure
};

// The dialog's list: icons and types from names, the texts in the
// program's locale, the columns fitted.
void UseProgramFileList(QFileDialog &dialog)
{
    dialog.setIconProvider(new NameOnlyIconProvider(&dialog));
    dialog.setProxyModel(new ProgramLocaleFileModel(&dialog));
    auto *files = dialog.findChild<QFileSystemModel *>();
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!files || !details)
        return;
    auto *fit = new DetailColumnsFit(dialog, details);
    QObject::connect(files, &QFileSystemModel::directoryLoaded, fit, [fit] { fit->fitWhenShown(); });
}

} // namespace

ProgramFileDialog::ProgramFileDialog(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
    : QFileDialog(parent, caption)
{
    // The base has only listed Qt's default folder so far (on a thread of
    // its model that reads no file); its list is filled from here on, by
    // this thread, after the provider is in place. A file is looked at only
    // once it is selected below.
    setOption(QFileDialog::DontUseNativeDialog);
    UseProgramFileList(*this);
    if (!filter.isEmpty())
        setNameFilter(filter);
    if (start.isEmpty())
        return;
    // as QFileDialog takes its directory argument
    const QFileInfo at(start);
    if (at.isDir()) {
        setDirectory(at.absoluteFilePath());
        return;
    }
    if (QFileInfo(at.absolutePath()).isDir())
        setDirectory(at.absolutePath());
    selectFile(at.fileName());
}

QString FilterSuffix(const QString &nameFilter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*?]+)"));
    const QRegularExpressionMatch m = pattern.match(nameFilter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString ChooseFileName(QWidget *parent, QFileDialog::AcceptMode mode, const QString &caption, const QString &start,
                       const QString &filter)
{
    ProgramFileDialog dialog(parent, caption, start, filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave) {
        // a name typed without a suffix gets the chosen type's
        dialog.setDefaultSuffix(FilterSuffix(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString &chosen) { dialog.setDefaultSuffix(FilterSuffix(chosen)); });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
