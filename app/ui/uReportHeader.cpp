/*
 * Ties report labels to the form's texts by their English caption, so that a language change
 * rewrites the captions in place.
 */
#include "app/ui/uReportHeader.h"

#include <QHash>
#include <QPointer>

#include "app/ui/uFormTexts.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppText.h"

void TranslateReportLabels(TFormTexts& texts, TppCustomReport* report, const QList<QPair<QString, QString>>& keys) {
  if (!report) return;
  QHash<QString, QString> keyOf{{QStringLiteral("PUBLISHED BY"), QStringLiteral("_Report_Published_By")}};
  // A key given for a caption already in the table, "PUBLISHED BY" included, replaces the earlier
  // one.
  for (const auto& [english, key] : keys) keyOf.insert(english, key);
  for (TppComponent* component : report->AllComponents()) {
    auto* label = dynamic_cast<TppLabel*>(component);
    if (!label || !keyOf.contains(label->Caption)) continue;
    // A guarded pointer, so the callback does nothing once the label is deleted.
    const QPointer<TppLabel> target(label);
    texts.AddConstant(keyOf.value(label->Caption), label->Caption, [target](const QString& text) {
      if (target) target->Caption = text;
    });
  }
}

