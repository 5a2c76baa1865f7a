// The warnings of the settings' logging category, caught while one of
// these lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstring>

class SettingsWarnings {
  public:
    // Installs Note and keeps the handler it replaced; the destructor puts that handler back, so
    // nested instances must end in the reverse order. Lines is cleared here, so it holds only what
    // this instance caught.
    SettingsWarnings() : previous_(qInstallMessageHandler(Note)) { Lines().clear(); }
    ~SettingsWarnings() { qInstallMessageHandler(previous_); }
    SettingsWarnings(const SettingsWarnings&) = delete;
    SettingsWarnings& operator=(const SettingsWarnings&) = delete;

    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }

  private:
    // Keeps only warnings in the "aviwriter.settings" category. Every other message is dropped
    // here and is not passed on to previous_.
    static void Note(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && context.category != nullptr &&
            std::strcmp(context.category, "aviwriter.settings") == 0) {
            Lines().append(message);
        }
    }
    QtMessageHandler previous_;
};
