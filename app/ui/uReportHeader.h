#pragma once
// The firm's report header and footer live in app/uReportLayout.h (no widgets); here the one
// part that follows a form: report labels renewed at every language change.

#include <QList>
#include <QPair>
#include <QString>

#include "app/uReportLayout.h"

class TFormTexts;
class TppCustomReport;

// Each label of the report and its sub-reports whose caption is one of the English texts of
// `keys` ({English text, constant key}), or the header's "PUBLISHED BY", takes that constant's text (the English one when the
// language has none), renewed at every language change through the form's texts.
void TranslateReportLabels(TFormTexts& texts, TppCustomReport* report, const QList<QPair<QString, QString>>& keys);
