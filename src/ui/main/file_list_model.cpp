/*
 * Backs a one-column Qt table with a vector of rows, each holding a path, an optional display
 * label, a result mark and a reason. AppendRows and RemoveRows wrap their edits in insert and
 * remove notifications, so attached views refresh once per batch or once per run of adjacent rows.
 * SetOutcomes and ClearMarks change only marks and reasons, then emit a single dataChanged over
 * all rows for the icon and tooltip roles. The three status icons are taken from the application
 * style on the first SetOutcomes call and reused after that.
 */
#include "ui/main/file_list_model.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <unordered_map>

#include "engine/run/input_list.h"
#include "persist/language.h"

namespace tessaro {
namespace {

// An outcome with an empty reason gets the localized "No reason" text, so a failed or skipped
// tooltip never ends blank.
std::string ReasonText(const FileOutcome& outcome) {
    return outcome.reason.empty() ? GetText("Dialog", "No reason") : outcome.reason;
}

}  // namespace

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Child indexes, rows past the end and any column other than 0 give an empty QVariant.
    if (!index.isValid() || index.row() >= Count() || index.column() != 0) {
        return {};
    }
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            // The label is empty for a plain file, so the path is shown instead.
            return row.label.isEmpty() ? row.path : row.label;
        case Qt::ToolTipRole:
            // The reason goes on a second line of the tooltip only when one is set.
            return row.reason.isEmpty() ? row.path : row.path + QLatin1Char('\n') + row.reason;
        case Qt::DecorationRole:
            switch (row.mark) {
                case Mark::Failed:
                    return failedIcon_;
                case Mark::Skipped:
                    return skippedIcon_;
                case Mark::Converted:
                    return convertedIcon_;
                case Mark::None:
                    return {};
            }
            // Reached only for a mark value outside the enumerators.
            return {};
        default:
            return {};
    }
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
    // The inserted range is inclusive: with 5 rows present and 3 paths, the rows are 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    rows_.reserve(rows_.size() + paths.size());
    for (const std::string& path : paths) {
        // An item inside a container reads as "Glider PRO.bin › PICT 128 ‘Title’".
        const std::string label = QueuedItemLabel(path);
        // The label is stored only when QueuedItemLabel changes the text, which keeps data()
        // falling back to the path for ordinary files.
        rows_.push_back({QString::fromStdString(path),
                         label == path ? QString() : QString::fromStdString(label),
                         Mark::None,
                         {}});
    }
    endInsertRows();
}

void FileListModel::RemoveRows(std::vector<int> rows) {
    // Sorting makes adjacent indexes form runs. For rows {7, 2, 3}, the first pass removes 7 on
    // its own, then 2 to 3. Working from the highest run down keeps the lower indexes still
    // pointing at the same rows.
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
        endRemoveRows();
        end = begin;
    }
}

void FileListModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void FileListModel::SetOutcomes(const std::vector<FileOutcome>& outcomes) {
    // The icons start out null, so this check loads all three from the style once and reuses them
    // on later calls.
    if (failedIcon_.isNull()) {
        const QStyle* style = QApplication::style();
        failedIcon_ = style->standardIcon(QStyle::SP_MessageBoxCritical);
        skippedIcon_ = style->standardIcon(QStyle::SP_MessageBoxInformation);
        convertedIcon_ = style->standardIcon(QStyle::SP_DialogApplyButton);
    }
    // When two outcomes share an input path, the later one wins. The pointers refer into outcomes
    // and are used only during this call.
    std::unordered_map<std::string, const FileOutcome*> byPath;
    for (const FileOutcome& outcome : outcomes) {
        byPath[outcome.input] = &outcome;
    }
    for (Row& row : rows_) {
        const auto found = byPath.find(row.path.toStdString());
        // Every row is reset before the lookup, so a row that has no outcome in this run drops any
        // mark left from an earlier run.
        row.mark = Mark::None;
        row.reason.clear();
        if (found == byPath.end()) {
            continue;
        }
        const FileOutcome& outcome = *found->second;
        switch (outcome.result) {
            case FileOutcome::Result::Converted:
                row.mark = Mark::Converted;
                break;
            case FileOutcome::Result::Failed:
                row.mark = Mark::Failed;
                row.reason = QString::fromStdString(
                    FillPlaceholders(GetText("Dialog", "Row failed"), ReasonText(outcome)));
                break;
            case FileOutcome::Result::Skipped:
                row.mark = Mark::Skipped;
                row.reason = QString::fromStdString(
                    FillPlaceholders(GetText("Dialog", "Row skipped"), ReasonText(outcome)));
                break;
        }
    }
    if (!rows_.empty()) {
        // A single change signal covers every row, and only the icon and tooltip roles are named,
        // because paths and labels stay the same.
        emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::DecorationRole, Qt::ToolTipRole});
    }
}

void FileListModel::ClearMarks() {
    for (Row& row : rows_) {
        row.mark = Mark::None;
        row.reason.clear();
    }
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::DecorationRole, Qt::ToolTipRole});
    }
}

}  // namespace tessaro
