/*
 * Stands in for the Prompter interface in tests: each dialog method appends a Box with its kind,
 * title and text to `boxes`, in call order, so a test can check what would have been shown. The
 * answer is the one the test set beforehand. `answer` serves questions, `choices` is used up front
 * to back, and `files_to_open` serves every file and folder picker. In each optional answer field,
 * the empty state means cancel. The *_offered and integer_min/max fields keep what the code under
 * test passed in.
 */
#pragma once

// A prompter that records every box instead of showing it, and answers from a script.
#include "gui/ui/prompter.h"

#include <QStringList>
#include <optional>

namespace morvane::test {

struct FakePrompter : Prompter {
    // One recorded dialog; kind names the method that made it.
    struct Box {
        QString kind;
        QString title;
        QString text;
    };
    QList<Box> boxes;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QStringList files_to_open;

    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton) override {
        boxes.append({QStringLiteral("question"), title, text});
        return answer;
    }
    QList<int> choices; // the answers to choose(), in order; closed (-1) when none are left
    int choose(QWidget*, const QString& title, const QString& text, const QStringList& buttons,
               int) override {
        // The button labels follow the text after a newline, joined with '/', so a test can match
        // the offered buttons too.
        boxes.append({QStringLiteral("choose"), title, text + u'\n' + buttons.join(u'/')});
        return choices.isEmpty() ? -1 : choices.takeFirst();
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("information"), title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("warning"), title, text});
    }
    void critical(QWidget*, const QString& title, const QString& text) override {
        boxes.append({QStringLiteral("critical"), title, text});
    }
    QStringList open_file_names(QWidget*, const QString&, const QString&, const QString&) override {
        return files_to_open;
    }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override {
        // First entry only; an empty list gives an empty string, as a cancelled picker would.
        return files_to_open.value(0);
    }
    std::optional<int> integer_answer; // none: cancel
    int integer_offered = 0;
    int integer_min = 0;
    int integer_max = 0;
    int integer(QWidget*, const QString& title, const QString& label, int value, int min, int max,
                int, bool* ok) override {
        boxes.append({QStringLiteral("integer"), title, label});
        integer_offered = value;
        integer_min = min;
        integer_max = max;
        *ok = integer_answer.has_value();
        return integer_answer.value_or(0);
    }
    std::optional<FarmFields> farm_answer; // none: cancel
    FarmFields farm_offered;
    std::optional<FarmFields> farm_settings(QWidget*, const FarmFields& current) override {
        // farm_settings takes no title, so the box gets a fixed one and records the farm folder
        // offered as its text.
        boxes.append({QStringLiteral("farm"), QStringLiteral("农场设置"), current.farm_dir});
        farm_offered = current;
        return farm_answer;
    }
    std::optional<QString> text_answer; // none: cancel
    QString text_offered;
    std::optional<QString> text(QWidget*, const QString& title, const QString& label,
                                const QString& value) override {
        boxes.append({QStringLiteral("text"), title, label});
        text_offered = value;
        return text_answer;
    }
    // Shares files_to_open with the file pickers, so one list serves either kind of picker.
    QString existing_directory(QWidget*, const QString&, const QString&) override {
        return files_to_open.value(0);
    }
};

} // namespace morvane::test
