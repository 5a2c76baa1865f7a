// The fields of a settings file that were ignored while it was read, for
// the one warning that names them all.
#pragma once

#include <QString>
#include <QStringList>

class IgnoredFields {
  public:
    void Add(const QString& key, const QString& why) {
        items_.append(key + QStringLiteral(" (") + why + u')');
    }
    void Note(const QString& what) { items_.append(what); }
    bool Empty() const { return items_.isEmpty(); }
    QString Text() const { return items_.join(QStringLiteral(", ")); }

  private:
    QStringList items_;
};
