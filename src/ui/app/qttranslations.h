#pragma once

#include <QObject>
#include <QString>

class QTranslator;

namespace tavelo {

// Qt's own texts (standard buttons such as Cancel, the file dialogs' labels) in the catalog's
// language: the "qtbase_<lang>" translations that come with Qt are loaded with the language and
// replaced when it changes. Without them installed Qt speaks English, as before.
class QtTranslations : public QObject
{
    Q_OBJECT

public:
    explicit QtTranslations(QObject *parent = nullptr);
    ~QtTranslations() override;

    // Loads the translations for "ja" or "en" (English needs none); true when a file was loaded.
    bool setLanguage(const QString &language);
    // The file that was loaded; empty when none is in use.
    QString loadedFile() const;

private:
    QTranslator *m_translator = nullptr;
    bool m_installed = false;
};

} // namespace tavelo
