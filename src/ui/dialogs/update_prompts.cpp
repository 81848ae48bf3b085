/*
 * Runs the update check around FetchVersionText. CheckForUpdate sets the module-wide checkRunning
 * flag and pushes a busy override cursor, then returns. The callback pops the cursor, sorts the
 * answer into one of three outcomes and shows that outcome's box. Only after the box is closed
 * does it clear the flag and call `finished`. ScheduledUpdateCheck comes in front of this path:
 * when the interval has passed, it asks first, records today's date and starts the same check.
 * Because of the flag, at most one request and one result box are pending at any time.
 */
#include "ui/dialogs/update_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/product.h"
#include "platform/file_times.h"
#include "ui/dialogs/dialog_support.h"
#include "web/addresses.h"

namespace tessaro {
namespace {

// Only one check talks to the server at a time.
bool checkRunning = false;

// The callers count anything other than Yes as a no.
QMessageBox::StandardButton Ask(QWidget* parent, std::string_view titleKey,
                                std::string_view textKey) {
    QMessageBox box(QMessageBox::Question, DialogText("Msg", titleKey), DialogText("Msg", textKey),
                    QMessageBox::Yes | QMessageBox::No, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowOutcome(QWidget* parent, UpdateOutcome outcome) {
    switch (outcome) {
        case UpdateOutcome::ConnectionProblem:
            ShowDialogError(parent, DialogText("Msg", "Internet connection problems"));
            break;
        case UpdateOutcome::NoUpdate: {
            QMessageBox box(QMessageBox::Information, DialogText("Msg", "No Update"),
                            DialogText("Msg", "No Update Text"), QMessageBox::Ok, parent);
            box.exec();
            break;
        }
        case UpdateOutcome::NewVersion:
            if (Ask(parent, "New Update", "New Update Text") == QMessageBox::Yes) {
                OpenAddress(HomePageUrl());
            }
            break;
    }
}

}  // namespace

UpdateSource DefaultUpdateSource() {
    // The values follow the order of UpdateSource's fields: url, userAgent, idleLimit, ownVersion.
    return {UpdateDataUrl(), ProductTitle(), kUpdateIdleLimit, kVersionNumber};
}

bool CheckForUpdate(QWidget* window, UpdateFinished finished, const UpdateSource& source) {
    if (checkRunning) {
        return false;
    }
    checkRunning = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The QPointer turns null if the window is destroyed before the answer comes, so the boxes
    // then get a null parent instead of a dangling one.
    QPointer<QWidget> owner(window);
    // The lambda runs after this call has returned, and `source` may be a temporary default
    // argument, so the version is copied out now.
    const int ownVersion = source.ownVersion;
    FetchVersionText(
        source.url, source.userAgent,
        [owner, ownVersion, finished = std::move(finished)](const std::string& versionText) {
            // This pops the cursor pushed at the start of CheckForUpdate. Override cursors stack,
            // so each check must restore exactly once.
            QApplication::restoreOverrideCursor();
            const UpdateOutcome outcome = ClassifyVersionText(versionText, ownVersion);
            ShowOutcome(owner.data(), outcome);
            // ShowOutcome returns only when its box is closed, so a second check started while the
            // box is open is refused.
            checkRunning = false;
            if (finished) {
                finished(outcome);
            }
        },
        source.idleLimit);
    return true;
}

bool ScheduledUpdateCheck(QWidget* window, ConverterSettings& settings,
                          const UpdateSource& source) {
    if (!ScheduledCheckDue(settings.UpdateRange, settings.UpdateDate, CurrentLocalDate())) {
        return false;
    }
    const bool yes = Ask(window, "Check for Updates", "Ask check for updates") == QMessageBox::Yes;
    // Whatever the answer, the next question comes one interval later.
    settings.UpdateDate = static_cast<int32_t>(CurrentLocalDate());
    // If another check is already running, CheckForUpdate refuses this one. The function still
    // returns true, because it did ask the question.
    if (yes) {
        CheckForUpdate(window, {}, source);
    }
    return true;
}

}  // namespace tessaro
