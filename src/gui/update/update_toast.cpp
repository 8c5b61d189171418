/*
 * A "new version" card drawn as a child frame of the main window. The constructor builds a title,
 * a note and two buttons, shown as plain text under a style sheet of their own. show_toast sizes
 * the card, pins it to the parent's bottom-right corner and closes it after close_after_ms. Every
 * close deletes the card, and the download button emits download_requested with the stored link
 * before closing.
 */
#include "gui/update/update_toast.h"

#include "core/app_info.h"
#include "core/update/update_reply.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace morvane {

namespace {

// The width is fixed, so adjustSize in show_toast only decides the height, which grows with the
// wrapped note.
constexpr int TOAST_WIDTH = 330;
constexpr int TOAST_MARGIN = 18;
// Room kept free for the status bar under the toast.
constexpr int STATUS_BAR_ALLOWANCE = 24;

const char* const TOAST_STYLE = R"(
QFrame#UpdateToast { background: #0f172a; border: 1px solid #38bdf8; border-radius: 12px; }
QLabel#UpdateToastTitle { color: #ffffff; font-size: 14px; font-weight: 900; }
QLabel#UpdateToastText { color: #cbd5e1; font-size: 12px; line-height: 1.5; }
QPushButton { border-radius: 7px; padding: 6px 12px; font-weight: 800; }
QPushButton#ToastDownloadButton { background: #0ea5e9; color: #020617; border: 1px solid #38bdf8; }
QPushButton#ToastLaterButton { background: transparent; color: #cbd5e1; border: 1px solid #334155; }
)";

} // namespace

UpdateToast::UpdateToast(QWidget* parent, const QString& latest, const QString& notes,
                         const QString& download_link)
    : QFrame(parent), download_link(download_link) {
    setObjectName(QStringLiteral("UpdateToast"));
    // Every route that closes the toast deletes it, whether the timer, "稍后" or download, which in
    // turn clears the controller's QPointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    // The sheet is set on the toast alone, so its QPushButton rule reaches only the toast's own
    // buttons.
    setStyleSheet(QString::fromLatin1(TOAST_STYLE));
    setFixedWidth(TOAST_WIDTH);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    // The texts come from the version service: shown as plain text, never as markup.
    auto* title = new QLabel(tr("发现新版本 v%1").arg(shown_text(latest)), this);
    title->setObjectName(QStringLiteral("UpdateToastTitle"));
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);

    auto* text =
        new QLabel(tr("%1\n当前版本 v%2").arg(toast_note(notes), QLatin1String(APP_VERSION)), this);
    text->setObjectName(QStringLiteral("UpdateToastText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* later = new QPushButton(tr("稍后"), this);
    later->setObjectName(QStringLiteral("ToastLaterButton"));
    buttons->addWidget(later);
    auto* download = new QPushButton(tr("立即下载"), this);
    download->setObjectName(QStringLiteral("ToastDownloadButton"));
    buttons->addWidget(download);
    layout->addLayout(buttons);

    connect(later, &QPushButton::clicked, this, &QWidget::close);
    // The signal is emitted before close() because the deletion that close() triggers is deferred,
    // so the link member is still readable here.
    connect(download, &QPushButton::clicked, this, [this] {
        Q_EMIT download_requested(this->download_link);
        close();
    });
}

void UpdateToast::show_toast() {
    adjustSize();
    if (QWidget* p = parentWidget()) {
        // For a 1000x700 parent and a 330x120 toast, x = 1000-330-18 = 652 and y = 700-120-18-24 =
        // 538. A parent narrower than 366 pixels clamps x to 18.
        const int x = std::max(TOAST_MARGIN, p->width() - width() - TOAST_MARGIN);
        const int y =
            std::max(TOAST_MARGIN, p->height() - height() - TOAST_MARGIN - STATUS_BAR_ALLOWANCE);
        move(x, y);
    }
    show();
    // raise() lifts the toast above sibling widgets that share its parent.
    raise();
    // The toast is the timer's context: once it has been closed and deleted, nothing fires.
    QTimer::singleShot(close_after_ms, this, &QWidget::close);
}

} // namespace morvane
