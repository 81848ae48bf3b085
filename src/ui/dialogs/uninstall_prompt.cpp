/*
 * Builds the uninstall prompt as a dialog without an owner: a pre-checked box and a default Next
 * button at fixed positions, fitted to their captions afterwards. RunUninstallPrompt owns the
 * dialog for the length of one modal exec().
 */
#include "ui/dialogs/uninstall_prompt.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <memory>

#include "ui/dialogs/dialog_support.h"
#include "web/addresses.h"

namespace tessaro {

QDialog* CreateUninstallPrompt() {
    auto* prompt = new QDialog(nullptr, kCloseBoxOnly);
    prompt->setObjectName("uninstallPrompt");
    prompt->setWindowTitle(DialogText("Uninstall", "Title"));

    auto* visit = new QCheckBox(DialogText("Uninstall", "Uninstall Text"), prompt);
    visit->setObjectName("uninstallVisit");
    visit->setGeometry(30, 20, 250, 20);
    visit->setChecked(true);

    auto* next = new QPushButton(DialogText("Uninstall", "Next"), prompt);
    next->setObjectName("uninstallNext");
    next->setGeometry(200, 60, 80, 25);
    next->setDefault(true);
    // The lambda keeps raw pointers. Both are owned by the prompt, and the prompt is the
    // connection's context, so the lambda cannot run once they are deleted.
    QObject::connect(next, &QPushButton::clicked, prompt, [prompt, visit] {
        if (visit->isChecked()) {
            OpenAddress(UninstallPageUrl());
        }
        prompt->accept();
    });

    FitWindowToCaptions(*prompt, QSize(300, 100));
    return prompt;
}

void RunUninstallPrompt() {
    // Deleting the prompt after exec() returns also deletes the box and the button it owns.
    const std::unique_ptr<QDialog> prompt(CreateUninstallPrompt());
    // exec() shows the prompt; a prompt shown before would not become modal.
    prompt->exec();
}

}  // namespace tessaro
