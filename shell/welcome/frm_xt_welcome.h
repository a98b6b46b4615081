#pragma once
#include "charging/remindercounts.h"
#include "shell/window/windowworkers.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TFrm_XT_Welcome;
}
class ActivityIndicator;
class WelcomeBrowser;

// The welcome page "导航窗口": the main window's first child window. It
// counts the reminders on a worker, writes the filled page to
// Navigator/index.html and shows it. A picture link runs its command of the
// main window (with the command's rights check); a reminder link opens the
// reminder list of its kind.
//
// The numbered controls of forms/TFrm_XT_Welcome.ui:
//   CppWebBrowser1  WelcomeBrowser
class TFrm_XT_Welcome : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_XT_Welcome(QWidget *parent = nullptr);
    ~TFrm_XT_Welcome() override;

    // Runs a main window command by its button's name; by default the shown
    // main window's RunCommand.
    std::function<void(const QString &command)> RunMainCommand;

    // Opens the reminder list of the kind (5-9) modally.
    void OpenReminderList(int kind);

    // What a click on the page's address does (the page view's link signal
    // lands here).
    void DispatchLink(const QUrl &address);

    const ReminderCounts &counts() const { return counts_; }
    bool isBuilding() const { return building_; }
    WelcomeBrowser *browser() const;
    ActivityIndicator *busyIndicator() const;

signals:
    // The build has ended (the page shown, or the failure swallowed).
    void buildFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void StartBuildPage();
    void RenderPage();
    void ShowBusy(bool on);

    std::unique_ptr<Ui::TFrm_XT_Welcome> ui;
    ReminderCounts counts_;
    bool building_ = false;
    WindowWorkers workers_{this};
};

// Registers the welcome page with the main window (its start-up load opens
// it). Called once at start-up.
void RegisterWelcomePage();
