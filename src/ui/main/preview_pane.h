// The preview beside the file list: the picture of the current row, decoded by the program's
// own PICT decoder on a thread of its own, scaled into the pane, with its size and resolution
// below it. Only the current row is decoded, and a row left before its picture is ready is
// not decoded at all, so moving through a long list costs the list nothing.
#pragma once

#include <QImage>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>

namespace tessaro {

class PreviewPane : public QWidget {
  public:
    explicit PreviewPane(QWidget* parent);
    // Waits for a decode in progress, whose result is then dropped.
    ~PreviewPane() override;
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    // Shows the picture of the file at `path` once decoded; "" empties the pane. A decode of
    // an earlier file still waiting is dropped; one already running finishes unseen.
    void ShowFile(const QString& path);

    // What the pane shows: the picture (scaled to at most kPreviewSide pixels a side) and the
    // lines below it; both empty while the file is being decoded or when there is none.
    const QImage& Picture() const { return picture_; }
    const QString& Caption() const { return caption_; }
    const QString& File() const { return path_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Decoded(uint64_t generation, const QImage& picture, const QString& caption);

    QThreadPool pool_;
    uint64_t generation_ = 0;
    QString path_;
    QImage picture_;
    QString caption_;
};

// The largest side of a preview picture kept in memory.
inline constexpr int kPreviewSide = 320;

}  // namespace tessaro
