#pragma once
#include "core/util/secretstore.h"

class QLineEdit;

// A password box showing a stored secret: the clear secret (masked by the
// box) when it was unsealed; otherwise nothing, with "无法解密：<reason>" as
// the box's prompt and the whole reason with what to do as its tooltip, so
// that the empty box is never taken for "no password". The box's own prompt
// and tooltip come back once the secret can be read.
void ShowStoredSecret(QLineEdit *box, const QString &plain, const UnsealedSecret &state);
