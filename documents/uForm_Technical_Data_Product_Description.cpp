/*
 * Finds the product documents of a revision's outdoor units by file name, offers each in a popup
 * row, and exports them as copies or through PDF printing. FindProductDocuments matches model
 * codes to files, and BuildRows turns the result into Documents, the rows and the reasons in
 * LeftOut. ExportDocuments goes through Documents by index, so BuildRows has to run first. Both
 * methods start LeftOut afresh, so a caller must read it before calling the other.
 */
#include "documents/uForm_Technical_Data_Product_Description.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>

#include "Comp/AA_Fonctions.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCommonRoutines.h"
#include "app/uDataModule_Project.h"
#include "app/uManager.h"
#include "app/uTextOr.h"
#include "app/uProjectFolders.h"
#include "app/uQ.h"
#include "app/ui/uClick.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uMessageDialog.h"
#include "app/ui/uUiServices.h"
#include "documents/core/uCommissionDocuments.h"
#include "documents/core/uDocuments.h"
#include "platform/sys/System.h"

QPointer<TForm_Technical_Data_Product_Description> Form_Technical_Data_Product_Description;

namespace {

// The capacities a document's name lists between its prefix and its series, split at "-" or blanks.
QStringList namedCapacities(const QString& middle) {
  // "20-25 35" gives 20, 25 and 35. Callers compare whole entries, so a capacity of 5 does not
  // match 25.
  return middle.split(QRegularExpression(QStringLiteral("[- ]")), Qt::SkipEmptyParts);
}

// The file that should describe the code in the language: named as the code's document in another
// language is, with this language's code. Empty when no language has a document for the code.
QString expectedProductDocument(const QString& folder, const QString& code, const QString& languageCode) {
  QString prefix, capacity, series;
  SplitModelCode(code, prefix, capacity, series);
  // With prefix AB, capacity 25 and series C, the file AB_20-25_C_de.odt has the head "AB_" and
  // the tail "_C_". Its language starts at 11, the middle is 11 - 3 - 3 = 5 characters, "20-25",
  // and for "en" the result is AB_20-25_C_en.odt.
  const QString head = prefix + u'_', tail = u'_' + series + u'_';
  const QStringList files = QDir(folder).entryList(
      {head + u'*' + tail + QStringLiteral("*.odt"), head + u'*' + tail + QStringLiteral("*.doc")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const QFileInfo info(file);
    const QString base = info.completeBaseName();
    const qsizetype language = base.lastIndexOf(u'_') + 1;
    const qsizetype middle = language - tail.size() - head.size();
    // The pattern alone would also accept AB_25_C_D_de.odt for series C. The tail check demands
    // that the series stands directly before the language.
    if (language <= 0 || language == base.size() || middle < 0 || !base.left(language).endsWith(tail)) continue;
    if (!namedCapacities(base.mid(head.size(), middle)).contains(capacity)) continue;
    return QDir(folder).filePath(base.left(language) + languageCode + u'.' + info.suffix());
  }
  return {};
}

}  // namespace

// Documents come in the order of the first code that uses them. Codes without a matching file go
// to undescribed, which may be null.
QList<TProductDocument> FindProductDocuments(const QString& folder, const QStringList& outdoorCodes,
                                             const QString& languageCode, QStringList* undescribed) {
  QList<TProductDocument> documents;
  for (const QString& code : outdoorCodes) {
    QString prefix, capacity, series;
    SplitModelCode(code, prefix, capacity, series);
    // Such a code is passed over entirely and does not reach undescribed either.
    if (prefix.isEmpty()) continue;
    const QString head = prefix + u'_';
    const QStringList files = QDir(folder).entryList({head + QStringLiteral("*_") + series + u'_' + languageCode + QStringLiteral(".odt"),
                                                      head + QStringLiteral("*_") + series + u'_' + languageCode + QStringLiteral(".doc")},
                                                     QDir::Files, QDir::Name);
    bool found = false;
    for (const QString& file : files) {
      // Built from the file's own suffix, so that only the capacities remain between head and
      // tail: AB_20-25_C_en.odt has 17 characters, less 3 and 9 leaves "20-25".
      const QString tail = u'_' + series + u'_' + languageCode + u'.' + QFileInfo(file).suffix();
      const QString middle = file.mid(head.size(), file.size() - head.size() - tail.size());
      if (!namedCapacities(middle).contains(capacity)) continue;
      const QString path = QDir(folder).filePath(file);
      bool shared = false;
      // Codes described by the same file share one entry, their names joined as "X / Y", so the
      // file is listed and exported once.
      for (TProductDocument& d : documents)
        if (d.Path == path) {
          d.Codes += QStringLiteral(" / ") + code;
          shared = true;
        }
      if (!shared) documents.append({path, code});
      found = true;
      // The first match in name order wins; a code never gets two documents.
      break;
    }
    if (!found && undescribed) undescribed->append(code);
  }
  return documents;
}

TForm_Technical_Data_Product_Description::TForm_Technical_Data_Product_Description(QWidget* owner)
    : TForm_Ancestor_Popup(owner) {
  setObjectName("Form_Technical_Data_Product_Description");
  SetCaption(TextOr("_Caption_Product_Description", "PRODUCT DESCRIPTION"));
  // The icon of the page's technical-data button, before the title.
  if (const QPixmap* icon = FormResource()->Picture(QStringLiteral("ImageIdle_Tech"))) {
    // Only the top left square of the picture is used, scaled down to 28 pixels. The title moves
    // to 44, which leaves 8 pixels after the icon.
    Image_Icon->setPixmap(icon->copy(0, 0, kSkinIconSize, kSkinIconSize)
                              .scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image_Icon->setGeometry(8, 8, 28, 28);
    Label_Title->move(44, Label_Title->y());
  }
  resize(420, 60);
}

int TForm_Technical_Data_Product_Description::InitPopup(QObject* owner) {
  TForm_Ancestor_Popup::InitPopup(owner);
  // 0 means that there is no document to offer; LeftOut then still holds the reasons for the
  // units.
  return BuildRows() ? 1 : 0;
}

bool TForm_Technical_Data_Product_Description::BuildRows() {
  // The old rows are deleted at once, so this must not be called from a row's own click handler.
  qDeleteAll(rowWidgets_);
  rowWidgets_.clear();
  // A RevisionId other than 0 takes precedence over the project's current revision.
  const int revision = RevisionId ? RevisionId : (DataModule_Project ? DataModule_Project->CurrentRevisionId() : 0);
  const QStringList codes = RevisionOutdoorUnitCodes(revision);
  const QString folder = Manager ? Manager->ProductDescDir : QString();
  // No language chosen yet is English, as the documents' own look-up takes it.
  const QString language = DocumentLanguageCode();
  QStringList undescribed;
  Documents = FindProductDocuments(folder, codes, language, &undescribed);
  LeftOut.clear();
  // A folder that is gone leaves every document out: said, not passed over as units without one.
  if (!codes.isEmpty() && !QFileInfo(folder).isDir()) {
    LeftOut.append({codes.join(QStringLiteral(" / ")),
                    TextOr("_MsgErr_Product_Folder_Missing", "the folder of the product documents %1 does not exist")
                        .replace(QStringLiteral("%1"), QDir::toNativeSeparators(folder))});
  } else {
    // Every outdoor unit has its document: one that is not there is said, by its name when the
    // unit's document in another language gives it; codes missing the same document share a line.
    QList<TProductDocument> absent;
    for (const QString& code : std::as_const(undescribed)) {
      const QString expected = expectedProductDocument(folder, code, language);
      // Codes without an expected name are not merged, so an entry with an empty path holds
      // exactly one code. SplitModelCode below relies on that.
      if (!expected.isEmpty()) {
        auto same = std::find_if(absent.begin(), absent.end(), [&](const TProductDocument& d) { return d.Path == expected; });
        if (same != absent.end()) {
          same->Codes += QStringLiteral(" / ") + code;
          continue;
        }
      }
      absent.append({expected, code});
    }
    for (const TProductDocument& d : std::as_const(absent)) {
      if (!d.Path.isEmpty()) {
        LeftOut.append({d.Codes, TextOr("_MsgErr_Document_Missing", "%1 does not exist.")
                                     .replace(QStringLiteral("%1"), QDir::toNativeSeparators(d.Path))});
        continue;
      }
      QString prefix, capacity, series;
      SplitModelCode(d.Codes, prefix, capacity, series);
      LeftOut.append({d.Codes, TextOr("_MsgErr_Product_Document_None",
                                      "no product document describes it: the folder %1 holds no file %2.odt or %2.doc")
                                   .arg(QDir::toNativeSeparators(folder), prefix + QStringLiteral("_*_") + series + u'_' + language)});
    }
  }
  for (int i = 0; i < Documents.size(); ++i) {
    // The click keeps the index, not the document, so rows and Documents must be rebuilt together.
    auto click = [this, i] { ExportDocuments(i, false); };
    TAA_ButtonEx* button =
        NewPictureButton(this, QStringLiteral("AA_Button_Document_%1").arg(i), 6, QRect(30, 40 * i + 50, 28, 28));
    button->setCursor(Qt::PointingHandCursor);
    button->SetOneShot(true);
    button->OnClick = [click](QObject*) { click(); };
    const int left = button->geometry().right() + 1 + 15;
    QLabel* label = NewLabel(this, QStringLiteral("Label_Document_%1").arg(i), Documents[i].Codes,
                             QRect(left, button->y() + 4, width() - left - 4, 28), TTextLook().Wrapped());
    OnLeftClick(label, click);
    // Widgets added to a parent that is already visible stay hidden until they are shown.
    button->show();
    label->show();
    rowWidgets_ << button << label;
  }
  resize(width(), 40 * Documents.size() + 60);
  return !Documents.isEmpty();
}

// A row of 0 or more exports that document alone and opens it; a negative row takes them all. With
// pdfMode failures are only collected in LeftOut, without it each is also shown as a message.
void TForm_Technical_Data_Product_Description::ExportDocuments(int row, bool pdfMode) {
  ExpectedWordPdf.clear();
  LeftOut.clear();
  const bool oneRow = row >= 0;
  QString folder, revisionName, exportName;
  // A run over all documents in pdfMode works with temporary files and needs no revision folder.
  if (oneRow || !pdfMode) {
    revisionName = GetRevisionFolderName();
    exportName = TextOr("_Text_Export_ProductDesc", "Product Description").replace(u' ', u'_');
    folder = GetRevisionFolder(nullptr, nullptr, exportName);
  }
  for (int i = 0; i < Documents.size(); ++i) {
    if (oneRow && i != row) continue;
    const TProductDocument& d = Documents[i];
    QString target;
    if (pdfMode && !oneRow) {
      target = MakeTempFileName(QStringLiteral("YBX"));
      // The name is only a stem to which the copy adds its suffix, so no file of the bare name is
      // to stay behind.
      QFile::remove(target);
    } else {
      // A slash would act as a folder separator: "A25 / A35" becomes "A25_A35".
      target = folder + revisionName + u'_' + exportName + u'_' + QString(d.Codes).replace(u'/', u'_').remove(u' ');
    }
    const QString copy = target + u'.' + QFileInfo(d.Path).suffix();
    // Checked as an imported document is: a file that is gone, unreadable or no whole document is
    // left out with its cause instead of being printed as garbled text or passed over.
    QString reason;
    QByteArray bytes;
    if (QFileInfo::exists(d.Path))
      bytes = ReadWordDocument(d.Path, &reason);
    else
      reason = TextOr("_MsgErr_Document_Missing", "%1 does not exist.")
                   .replace(QStringLiteral("%1"), QDir::toNativeSeparators(d.Path));
    // An empty result is not written; the reason then decides below.
    if (!bytes.isEmpty()) {
      QString why;
      if (!sys::WriteWholeFile(copy, {bytes}, &why)) reason = NotWrittenText(copy, bytes.size(), why);
    }
    if (!reason.isEmpty()) {
      LeftOut.append({d.Codes, reason});
      if (!pdfMode) ShowLoggedMessage(reason, mtError);
      ProcessMessages();
      // One failed document does not stop the others.
      continue;
    }
    // A single row ends with its copy open in its own format, whatever pdfMode says; only a run
    // over all documents goes on to PDF.
    if (oneRow) {
      // Its folder first, then the document, as the user will want both.
      ShowDocumentToUser(QFileInfo(copy).absolutePath());
      ShowDocumentToUser(copy);
    } else
      PrintWordDocumentToPdf(target, copy, d.Codes, AppendixList, pdfMode);
  }
}
