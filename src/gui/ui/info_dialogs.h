#pragma once

#include <QList>
#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace morvane {

// One contact line of the about box: a label and its value, shown as "label：value".
struct ContactLine {
    QString label;
    QString value;
};

// The maker's contact lines, in the order the about box shows them.
QList<ContactLine> about_contacts();

// Rich texts of the two information boxes.
QString usage_text();
QString about_text();

// The boxes, built but not shown: an information box with its rich text and one OK button.
std::unique_ptr<QMessageBox> make_usage_dialog(QWidget* parent);
std::unique_ptr<QMessageBox> make_about_dialog(QWidget* parent);

// Shows the usage box modally over the parent (which may be absent).
void show_usage_dialog(QWidget* parent);
// Shows the about box modally over the parent (which may be absent).
void show_about_dialog(QWidget* parent);

} // namespace morvane
