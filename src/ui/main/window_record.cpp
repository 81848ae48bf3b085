/*
 * Gives the main window's frame its event hooks and fills its output-folder and output-format
 * boxes. The frame forwards close, resize and drop events to the std::function members set on it,
 * leaving the decisions to them. The fill functions rebuild a box from the settings with its
 * signals blocked, so handlers on its selection do not run for the intermediate states.
 */
#include "ui/main/window_record.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

#include "app/formats.h"
#include "app/text.h"
#include "ui/common/qt_text.h"
#include "ui/main/recent_folders.h"

namespace tessaro {

QIcon IconOf(const MainWindow& mw, ImageSet set, std::string_view key, int size) {
    const QImage& image = SlotImage(mw.pictures, set, key);
    if (image.isNull()) {
        return {};
    }
    // A picture already of the asked size is used as it is, without scaling.
    if (image.width() == size && image.height() == size) {
        return QIcon(QPixmap::fromImage(image));
    }
    // A picture of another size (the built-in 16 x 16 icons on a larger toolbar) is scaled.
    return QIcon(QPixmap::fromImage(
        image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // Without an onClose hook the window closes; a hook returning false keeps it open by ignoring
    // the event.
    if (onClose && !onClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (onResize) {
        onResize();
    }
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted; others are left unaccepted, so no drop follows for
    // them.
    if (event->mimeData()->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void MainFrame::dropEvent(QDropEvent* event) {
    // The drop is accepted as a copy whatever it holds; TakeDroppedData then ignores data that
    // names no local file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    TakeDroppedData(*event->mimeData());
}

bool MainFrame::TakeDroppedData(const QMimeData& data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        // URLs that are not local files are skipped.
        if (url.isLocalFile()) {
            paths.push_back(FromQt(url.toLocalFile()));
        }
    }
    // Without an onDrop hook nothing is handed on, even when local paths were found.
    if (!onDrop || paths.empty()) {
        return false;
    }
    // The drop is answered first; the scans run after, so the file manager is not kept
    // waiting for them.
    QTimer::singleShot(0, this, [this, paths] { onDrop(paths); });
    // The lambda holds its own copy of the paths, and with the frame as its context it is dropped
    // if the frame is destroyed first.
    return true;
}

void FillOutputFolderBox(MainWindow& mw) {
    // An empty list leaves the box's items and selection as they were.
    if (mw.settings.RecentOutFolders.empty()) {
        return;
    }
    // The blocker holds the box's signals until the function returns, so clearing and refilling
    // report no selection changes.
    const QSignalBlocker block(mw.folderBox);
    mw.folderBox->clear();
    const QIcon icon = IconOf(mw, ImageSet::Icons, "FavFolder", kSmallIconSize);
    for (const std::string& folder : RecentOutFolderEntries(mw.settings)) {
        mw.folderBox->addItem(icon, ToQt(folder));
    }
    const int found = mw.folderBox->findText(ToQt(mw.state.OutputFolder), Qt::MatchExactly);
    // An OutputFolder that is not in the list selects row 0, the most recent folder.
    mw.folderBox->setCurrentIndex(found >= 0 ? found : 0);
}

void FillOutputFormatBox(MainWindow& mw) {
    const QSignalBlocker block(mw.formatBox);
    mw.formatBox->clear();
    const QIcon icon = IconOf(mw, ImageSet::Icons, "New", kSmallIconSize);
    const auto extensions = OutputExtensions();
    int selected = 0;
    // Item data is the position in OutputExtensions, counting skipped empty entries, so it can
    // differ from the row number.
    for (size_t i = 0; i < extensions.size(); ++i) {
        const std::string ext = extensions[i];
        if (ext.empty()) {
            continue;
        }
        const OutputFormatInfo* info = FindOutputFormat(ext);
        // An extension without format info shows as its upper-case name followed by empty
        // brackets.
        const std::string text =
            UpperAscii(ext) + " (" + (info != nullptr ? info->description : "") + ")";
        if (ext == mw.settings.OutputFormatExt) {
            // count() before addItem is the row the item is about to take.
            selected = mw.formatBox->count();
        }
        mw.formatBox->addItem(icon, ToQt(text), static_cast<int>(i));
    }
    // Row 0 when OutputFormatExt matches no extension.
    mw.formatBox->setCurrentIndex(selected);
}

void SetStatusText(MainWindow& mw, const std::string& text) { mw.status->setText(ToQt(text)); }
std::string StatusText(const MainWindow& mw) { return FromQt(mw.status->text()); }
std::string OutputFolderText(const MainWindow& mw) { return FromQt(mw.folderBox->currentText()); }

}  // namespace tessaro
