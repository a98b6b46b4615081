#pragma once
// Small helpers shared by the registry window tests.
#include "shell/lookup/lookuppopup.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

// Writes what the widget shows to <build>/screenshots/<name>.
inline void SaveScreenshot(QWidget &widget, const char *name)
{
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    widget.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + QString::fromLatin1(name));
}

// A popup box whose drop-down panel holds one lookup frame, as the editors
// build their look-ups: the test connects `box`'s initPopup to the frame's
// InitLookup, then shows `host` and opens the popup.
template <class Frame> struct LookupBoxHost {
    explicit LookupBoxHost(int panelWidth)
    {
        auto *layout = new QVBoxLayout(&host);
        box = new PopupEditBox(&host);
        layout->addWidget(box);
        panel = new QWidget(&host);
        auto *panelLayout = new QVBoxLayout(panel);
        frame = new Frame(panel);
        panelLayout->addWidget(frame);
        panel->resize(panelWidth, 300);
        panel->hide();
        box->setPopupControl(panel);
    }

    QWidget host;
    PopupEditBox *box = nullptr;
    QWidget *panel = nullptr;
    Frame *frame = nullptr;
};
