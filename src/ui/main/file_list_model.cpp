#include "ui/main/file_list_model.h"

#include <algorithm>

#include "engine/run/input_list.h"

namespace tessaro {

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count() || index.column() != 0) {
        return {};
    }
    const auto row = static_cast<size_t>(index.row());
    if (role == Qt::DisplayRole && !labels_[row].isEmpty()) {
        return labels_[row];
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return rows_[row];
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) {
        return header_;
    }
    return {};
}

void FileListModel::AppendRows(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    const int first = Count();
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    rows_.reserve(rows_.size() + paths.size());
    labels_.reserve(rows_.size() + paths.size());
    for (const std::string& path : paths) {
        rows_.push_back(QString::fromStdString(path));
        // An item inside a container reads as "Glider PRO.bin › PICT 128 ‘Title’".
        const std::string label = QueuedItemLabel(path);
        labels_.push_back(label == path ? QString() : QString::fromStdString(label));
    }
    endInsertRows();
}

void FileListModel::RemoveRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    // From the bottom up, one model update per run of adjacent rows.
    size_t end = rows.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1) {
            --begin;
        }
        const int first = rows[begin];
        const int last = rows[end - 1];
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        labels_.erase(labels_.begin() + first, labels_.begin() + last + 1);
        endRemoveRows();
        end = begin;
    }
}

void FileListModel::Clear() {
    beginResetModel();
    rows_.clear();
    labels_.clear();
    endResetModel();
}

}  // namespace tessaro
