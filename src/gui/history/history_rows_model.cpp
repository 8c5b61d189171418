#include "gui/history/history_rows_model.h"

namespace morvane {

namespace {

// A text read from the history file, cut for the view.
QString shown(const QString& text, int most) {
    return text.size() <= most ? text : text.left(most) + QStringLiteral("…");
}

} // namespace

HistoryRowsModel::HistoryRowsModel(const QStringList& headers, int colour_column, QObject* parent)
    : QAbstractTableModel(parent), headers_(headers), colour_column_(colour_column) {}

void HistoryRowsModel::set_rows(QList<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int HistoryRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant HistoryRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return QVariant();
    const Row& r = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return shown(r.cells.value(index.column()), 1000);
    case Qt::ToolTipRole:
        return r.tip.isEmpty() ? QVariant() : QVariant(shown(r.tip, 4000));
    case Qt::BackgroundRole:
        if (index.column() == colour_column_ && r.colour.isValid())
            return r.colour;
        return QVariant();
    case Qt::ForegroundRole:
        // The status colours are light: dark text on them in any theme.
        if (index.column() == colour_column_ && r.colour.isValid())
            return QColor(0x0f, 0x17, 0x2a);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant HistoryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers_.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace morvane
