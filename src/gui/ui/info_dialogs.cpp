/*
 * Builds the usage and about message boxes from translated rich text and runs them modally. The
 * about text is put together from fixed lines and the contact list, with each contact escaped.
 */
#include "gui/ui/info_dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

namespace morvane {

namespace {

std::unique_ptr<QMessageBox> make_info_box(QWidget* parent, const QString& title,
                                           const QString& text) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(title);
    // Rich text is needed because both texts are marked up with bold tags and line breaks.
    box->setTextFormat(Qt::RichText);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // Esc also answers with OK, the only button.
    box->setEscapeButton(QMessageBox::Ok);
    // With a parent only that window is blocked; without one the whole application is.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace

QList<ContactLine> about_contacts() {
    // The public channels come first; the others point users there rather than at a person.
    return {
        {QCoreApplication::translate("morvane::InfoDialogs", "微信公众号"),
         QStringLiteral("Ostrevan")},
        {QCoreApplication::translate("morvane::InfoDialogs", "淘宝店铺"),
         QStringLiteral("Ostrevan")},
        {QCoreApplication::translate("morvane::InfoDialogs", "QQ 交流群"),
         QCoreApplication::translate("morvane::InfoDialogs", "关注公众号获取群号")},
        {QCoreApplication::translate("morvane::InfoDialogs", "问题反馈"),
         QCoreApplication::translate("morvane::InfoDialogs", "公众号后台留言")},
    };
}

QString usage_text() {
    return QCoreApplication::translate(
        "morvane::InfoDialogs",
        "<b>基础用法</b><br>"
        "1. 将 <b>NukeX.exe</b> 或其快捷方式拖入顶部输入框（或点击“浏览…”选择）。<br>"
        "2. 将 .nk 脚本 / 文件夹拖入表格，或使用工具栏「添加任务」批量选择脚本。<br>"
        "3. 在表格中可直接修改起始/结束帧，或在「节点」列选择 / 手动输入写节点。<br>"
        "4. 右键单击某一任务行，可快速：仅渲染该行、移除选中任务、清空所有任务、打开输出目录、"
        "打开脚本目录、复制脚本完整路径；右键单击表格空白处，可快速清空所有任务。<br>"
        "5. 点击顶部「开始渲染」，在底部状态栏和任务行里可实时查看进度、CPU/MEM 占用。<br>"
        "6. 若勾选“自动关机”，全部任务渲染完成后 60 秒自动关机。<br>"
        "7. 底部日志区域右键可清空日志或直接打开当前日志文件。");
}

QString about_text() {
    // The empty string becomes a blank line between the description and the author heading once
    // the lines are joined with <br>.
    QStringList lines = {
        QStringLiteral("<b>Morvane v3.6</b>"),
        QCoreApplication::translate(
            "morvane::InfoDialogs",
            "免费 Nuke 批量渲染工具。支持多脚本并行/顺序渲染、拖拽添加任务、右键菜单"
            "快速打开输出目录/脚本目录、托盘提醒、自动关机和在线检查更新。"),
        QString(),
        QCoreApplication::translate("morvane::InfoDialogs", "<b>作者信息</b>"),
    };
    // Labels and values are escaped because the box renders rich text, so a translation containing
    // < or & shows literally.
    for (const ContactLine& c : about_contacts())
        //: A contact line of the about box: the channel, then where to find it.
        lines.append(QCoreApplication::translate("morvane::InfoDialogs", "%1：%2")
                         .arg(c.label.toHtmlEscaped(), c.value.toHtmlEscaped()));
    return lines.join(QStringLiteral("<br>"));
}

std::unique_ptr<QMessageBox> make_usage_dialog(QWidget* parent) {
    return make_info_box(parent, QCoreApplication::translate("morvane::InfoDialogs", "使用说明"),
                         usage_text());
}

std::unique_ptr<QMessageBox> make_about_dialog(QWidget* parent) {
    return make_info_box(parent, QCoreApplication::translate("morvane::InfoDialogs", "关于软件"),
                         about_text());
}

namespace {

void exec_box(std::unique_ptr<QMessageBox> box) {
    // The QPointer turns null if the box is deleted during exec, which happens when its parent is
    // destroyed meanwhile.
    const QPointer<QMessageBox> alive(box.get());
    box->exec();
    // A parent closed while the box was open has already deleted it.
    if (!alive)
        (void)box.release();
}

} // namespace

// Returns once the box is closed; the box is deleted here unless its parent already deleted it.
void show_usage_dialog(QWidget* parent) {
    exec_box(make_usage_dialog(parent));
}

void show_about_dialog(QWidget* parent) {
    exec_box(make_about_dialog(parent));
}

} // namespace morvane
