#pragma once

// A temporary folder whose files hold their own original names, so a test can tell where every
// file went and that none was overwritten.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace morvane::test {

struct Folder {
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }
    bool make(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(name.toUtf8()) == name.toUtf8().size();
    }
    QString content(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("-");
    }
    QStringList names() const {
        return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

} // namespace morvane::test
