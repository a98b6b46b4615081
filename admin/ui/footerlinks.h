#pragma once
// The maker's footer of the admin dialogs: the short notice (a click shows
// the whole notice) and the official address (a click opens it in the web
// browser).

#include "shell/dialogs/labelclick.h"

class QLabel;

// Fills the two labels with the short notice and the official address and
// makes them clickable.
void SetUpFooterLinks(QLabel *notice, QLabel *officialUrl);
