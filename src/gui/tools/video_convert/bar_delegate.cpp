/*
 * Draws any cell whose display value is an Int as a progress bar from 0 to 100, labelled with that
 * value and a percent sign; any other value is painted the default way.
 */
#include "gui/tools/video_convert/bar_delegate.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace morvane {

void BarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    // Only an Int variant gets a bar, so an empty cell or a text left in the column is still
    // painted normally.
    if (value.typeId() != QMetaType::Int) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int v = value.toInt();
    QStyleOptionProgressBar bar;
    bar.rect = option.rect;
    bar.state = option.state | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    bar.palette = option.palette;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = v;
    bar.text = QStringLiteral("%1%").arg(v);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
}

} // namespace morvane
