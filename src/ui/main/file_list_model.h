// The rows of file list 3: one column holding each queued file's full path, in the order the
// files were added, marked with the result of the last run. Rows arrive in batches, so a scan
// of many files costs one model update per batch instead of one widget item per file.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <string>
#include <vector>

#include "app/run_state.h"

namespace tessaro {

class FileListModel : public QAbstractTableModel {
  public:
    // What the last run made of a row's file: nothing yet, or its outcome.
    enum class Mark : int8_t { None, Converted, Failed, Skipped };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetHeader(const QString& header) { header_ = header; }
    // Appends the paths as rows, in order, with one model update.
    void AppendRows(const std::vector<std::string>& paths);
    // Removes the rows at the given indexes (any order, each at most once).
    void RemoveRows(std::vector<int> rows);
    void Clear();
    const QString& Text(int row) const { return rows_[static_cast<size_t>(row)].path; }
    int Count() const { return static_cast<int>(rows_.size()); }

    // Marks each row whose file has an outcome with it (failed and skipped rows show an icon
    // and the reason in their tooltip); rows without one are unmarked.
    void SetOutcomes(const std::vector<FileOutcome>& outcomes);
    void ClearMarks();
    Mark MarkOf(int row) const { return rows_[static_cast<size_t>(row)].mark; }
    const QString& ReasonOf(int row) const { return rows_[static_cast<size_t>(row)].reason; }

  private:
    struct Row {
        QString path;
        QString label;  // how an item inside a container reads; empty for a file
        Mark mark = Mark::None;
        QString reason;
    };
    std::vector<Row> rows_;
    QString header_;
    QIcon failedIcon_;
    QIcon skippedIcon_;
    QIcon convertedIcon_;
};

}  // namespace tessaro
