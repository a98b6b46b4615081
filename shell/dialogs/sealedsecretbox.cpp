#include "shell/dialogs/sealedsecretbox.h"

#include <QLineEdit>
#include <QVariant>

namespace {

// The box's own prompt and tooltip, kept while a reason stands in for them.
const char *const kOwnPrompt = "propfeeOwnPrompt";
const char *const kOwnTip = "propfeeOwnTip";

} // namespace

void ShowStoredSecret(QLineEdit *box, const QString &plain, const UnsealedSecret &state)
{
    if (!box->property(kOwnPrompt).isValid()) {
        box->setProperty(kOwnPrompt, box->placeholderText());
        box->setProperty(kOwnTip, box->toolTip());
    }
    box->setText(plain);
    box->setPlaceholderText(state.unreadable() ? UnreadableSecretPrompt(state) : box->property(kOwnPrompt).toString());
    box->setToolTip(state.unreadable() ? state.advice : box->property(kOwnTip).toString());
}
