#include "app/ui/uQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "Comp/AA_Log.h"
#include "platform/i18n/LangManager.h"

namespace {

QPointer<QTranslator> installed;

// Qt's own texts that its catalogue of a language leaves out (the printer's properties in
// French): the language file's section [Qt] holds them as "context|source text=translation".
// Asked after the catalogue, it answers only what the language file has.
class TQtTextsOfLanguageFile : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (!context || !sourceText) return {};
    return i18n::LangManager().TranslateProperty(QStringLiteral("Qt"),
                                                  QString::fromUtf8(context) + u'|' + QString::fromUtf8(sourceText));
  }
  bool isEmpty() const override { return false; }
};

// Qt's translation for the current language in place of the previous one.
void applyQtTranslation() {
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  const QString language = QtLanguageOf(i18n::LangManager().LanguageID());
  if (language.isEmpty() || !QCoreApplication::instance()) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_") + language, folder)) {
    AA_Log().WriteMessage(QStringLiteral("Qt's texts in \"%1\" not found in %2: its dialogs stay in English").arg(language, folder), 1, 1);
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
}

}  // namespace

QString QtLanguageOf(quint32 languageId) {
  // The primary language of a language identifier is its low ten bits.
  switch (languageId & 0x3ff) {
    case 0x07: return QStringLiteral("de");
    case 0x0a: return QStringLiteral("es");
    case 0x0c: return QStringLiteral("fr");
    case 0x10: return QStringLiteral("it");
    case 0x13: return QStringLiteral("nl");
    default: return {};
  }
}

void InstallQtTranslations() {
  static bool listening = false;
  if (!listening && QCoreApplication::instance()) {
    listening = true;
    i18n::LangManager().AddLanguageChangeListener(applyQtTranslation);
    // Installed first: Qt asks the catalogue, installed after it, before it.
    QCoreApplication::installTranslator(new TQtTextsOfLanguageFile(QCoreApplication::instance()));
  }
  applyQtTranslation();
}
