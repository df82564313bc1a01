#include "qttranslations.h"
#include "core/i18n/catalog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tavelo {

QtTranslations::QtTranslations(QObject *parent)
    : QObject(parent)
    , m_translator(new QTranslator(this))
{
    setLanguage(Catalog::instance().language());
    connect(&Catalog::instance(), &Catalog::languageChanged, this,
            [this](const QString &language) { setLanguage(language); });
}

QtTranslations::~QtTranslations()
{
    if (m_installed)
        QCoreApplication::removeTranslator(m_translator);
}

bool QtTranslations::setLanguage(const QString &language)
{
    if (m_installed) {
        QCoreApplication::removeTranslator(m_translator);
        m_installed = false;
    }
    // Qt's texts are English already.
    if (language == Catalog::English)
        return false;
    if (!m_translator->load(QStringLiteral("qtbase_") + language,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    m_installed = QCoreApplication::installTranslator(m_translator);
    return m_installed;
}

QString QtTranslations::loadedFile() const
{
    return m_installed ? m_translator->filePath() : QString();
}

} // namespace tavelo
