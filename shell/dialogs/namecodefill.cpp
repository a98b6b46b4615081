/*
 * One filter object, parented to the name box, watches both boxes and on each focus loss of either
 * runs FillNameCode, which fills only an empty code and only from a non-empty name.
 */
#include "shell/dialogs/namecodefill.h"

#include "core/db/records.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

class NameCodeFiller : public QObject {
public:
    NameCodeFiller(QLineEdit *name, QLineEdit *nameCode) : QObject(name), name_(name), code_(nameCode)
    {
        name->installEventFilter(this);
        nameCode->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::FocusOut)
            return false;
        // (a box being destroyed is no QLineEdit any more)
        auto *name = qobject_cast<QLineEdit *>(name_.data());
        auto *code = qobject_cast<QLineEdit *>(code_.data());
        if (name && code)
            FillNameCode(name, code);
        // Returns false so the box still handles its own focus loss.
        return false;
    }

private:
    // Guarded pointers: the code box may be destroyed before the name box that owns this filter.
    QPointer<QWidget> name_, code_;
};

} // namespace

void FillNameCodeOnExit(QLineEdit *name, QLineEdit *nameCode)
{
    new NameCodeFiller(name, nameCode);
}

void FillNameCode(QLineEdit *name, QLineEdit *nameCode)
{
    if (nameCode->text().isEmpty() && !name->text().isEmpty())
        nameCode->setText(MakeNameCode(name->text()));
}
