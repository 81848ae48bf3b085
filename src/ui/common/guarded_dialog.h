// A dialog whose close box and Escape key ask its owner first: the progress windows use it to
// put their stop question before a worker is left to finish.
#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <functional>

namespace tessaro {

class GuardedDialog : public QDialog {
  public:
    using QDialog::QDialog;
    // Called on a close request; the dialog closes only when it returns true. Unset: closes.
    std::function<bool()> onCloseRequest;

    void reject() override {
        if (!onCloseRequest || onCloseRequest()) {
            QDialog::reject();
        }
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (onCloseRequest && !onCloseRequest()) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }
};

}  // namespace tessaro
