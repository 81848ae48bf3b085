// The rows of file list 3: one column holding each queued file's full path, in the order the
// files were added. Rows arrive in batches, so a scan of many files costs one model update
// per batch instead of one widget item per file.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

namespace tessaro {

class FileListModel : public QAbstractTableModel {
  public:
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
    const QString& Text(int row) const { return rows_[static_cast<size_t>(row)]; }
    int Count() const { return static_cast<int>(rows_.size()); }

  private:
    std::vector<QString> rows_;
    std::vector<QString> labels_;  // how an item inside a container reads; empty for a file
    QString header_;
};

}  // namespace tessaro
