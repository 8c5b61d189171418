#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>

namespace morvane {

// The rows of one of the history window's lists, made whole by the window from the store's
// records: texts per column, a tooltip per row, and a coloured column.
class HistoryRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QStringList cells;
        QString tip;
        QColor colour; // the background of `colour_column`, none when invalid
        qint64 id = 0; // the record the row shows
    };

    HistoryRowsModel(const QStringList& headers, int colour_column, QObject* parent = nullptr);

    void set_rows(QList<Row> rows);
    const Row& row(int r) const { return rows_[r]; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    int colour_column_;
    QList<Row> rows_;
};

} // namespace morvane
