/*
 * Fills a popup with rows for the documents that suit the drawing and the language, and opens them
 * one by one or merged. InitPopup resets the counters, takes the drawing from its owner and the
 * language from Manager, then calls AddRow, which places the controls and records the files it
 * finds in Files. The click handlers read Files later, through OpenRowDocument and PrintAll.
 * AppendixList has to be set before InitPopup, since AddRow fills it while the rows are made.
 */
#include "drawings/ui/uForm_Technical_Data.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QUrl>

#include "Comp/AA_Fonctions.h"
#include "Comp/AA_Process.h"
#include "Comp/ui/AA_ButtonEx.h"
#include "app/uCommonRoutines.h"
#include "app/uCoreServices.h"
#include "app/uTextOr.h"
#include "app/uManager.h"
#include "app/ui/uClick.h"
#include "app/ui/uControlFactory.h"
#include "app/ui/uForm_Resource.h"
#include "app/ui/uUiServices.h"
#include "canvas/AA_DrawingManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "drawings/core/uDrawingDocument.h"
#include "drawings/uDrawingObject.h"
#include "platform/ibx/IBQuery.h"

QPointer<TForm_Technical_Data> Form_Technical_Data;

QString TechnicalDataLinkAddress() {
  return QSettings().value(QStringLiteral("TechnicalData/FrenchLink"),
                           QStringLiteral("https://www.veltora.example/fr/documentation"))
      .toString();
}

TForm_Technical_Data::TForm_Technical_Data(QWidget* owner) : TForm_Ancestor_Popup(owner) {
  setObjectName("Form_Technical_Data");
  setAttribute(Qt::WA_DeleteOnClose);
  SetCaption(TextOr("_Caption_Technical_Data", "TECHNICAL DATA"));
  AA_ButtonEx_Print_TechData = new TAA_ButtonEx(this);
  AA_ButtonEx_Print_TechData->setObjectName("AA_ButtonEx_Print_TechData");
  AA_ButtonEx_Print_TechData->SetAutoSize(false);
  AA_ButtonEx_Print_TechData->setGeometry(8, 8, 28, 28);
  AA_ButtonEx_Print_TechData->setToolTip(TextOr("_Hint_Print", "Print"));
  SkinButton(AA_ButtonEx_Print_TechData, 10);
  AA_ButtonEx_Print_TechData->SetOneShot(true);
  AA_ButtonEx_Print_TechData->OnClick = [this](QObject*) { PrintAll(); };
  // The print button ends at 8 + 28 = 36, so a title at 44 stands 8 pixels clear of it.
  Label_Title->move(44, Label_Title->y());
  OpenFile = [](const QString& file) { OpenDocument(file, false); };
  resize(320, 60);
}

int TForm_Technical_Data::InitPopup(QObject* owner) {
  const int base = TForm_Ancestor_Popup::InitPopup(owner);
  Files.clear();
  RowCount = 0;
  ContentWidth = width();
  // An owner that is null or no TDrawingObject leaves view_ and drawing_ null: the drawing's rows
  // are then left out, while the French link can still appear.
  auto* view = dynamic_cast<TDrawingObject*>(owner);
  view_ = view;
  drawing_ = view ? &view->Document() : nullptr;
  language_ = Manager ? Manager->LanguageCode : QString();
  AddRow(language_ == QLatin1String("FR"), QStringLiteral("URL"), TechnicalDataLinkAddress());
  if (drawing_ && drawing_->DrawingType == 1 && language_ != QLatin1String("RU")) {
    AddRow(drawing_->PressFitted, QStringLiteral("VULKAN_LOKRING_"), QStringLiteral("VULKAN LOKRING"));
    AddRow(drawing_->PressFitted, QStringLiteral("LOKRING_ASSEMBLY_INSTRUCTIONS_"),
           TextOr("_Data_LOKRING_Assembly", "VULKAN LOKRING Assembly Instructions"));
    TIBQuery* recap = drawing_->IBQ_Lokring_Recap;
    if (recap && recap->Active() && !recap->IsEmpty())
      AddRow(true, QStringLiteral("LOKRING_RECAP"),
             TextOr("_Data_LOKRING_Recapitulative_Tab", "VULKAN LOKRING recapitulative table"));
  }
  // Row n's button starts at 40 * n + 10 and is 28 high. Two rows give a height of 140, and the
  // second button, from 90 to 118, leaves 22 pixels below it.
  resize(ContentWidth, 40 * RowCount + 60);
  return RowCount > 0 ? 1 : base;
}

// A row is counted just before its controls are placed, so a document that isn't found returns
// early and leaves no gap. The URL key makes a text link, LOKRING_RECAP an action on the drawing,
// and another key is the first part of a PDF's name.
void TForm_Technical_Data::AddRow(bool enabled, const QString& key, const QString& caption) {
  if (key.isEmpty() || !enabled) return;
  QLabel* label = nullptr;
  if (key == QLatin1String("URL")) {
    ++RowCount;
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("Label_Link_%1").arg(RowCount));
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    label->setText(caption);
    label->adjustSize();
    label->move(73, 40 * RowCount + 17);
    label->setProperty("row", RowCount);
    QPointer<QLabel> link(label);
    const QString address = caption;
    OnLeftClick(label, [link, address] {
      // The link stays off a moment so that a double click opens one browser window.
      if (!link) return;
      link->setEnabled(false);
      QDesktopServices::openUrl(QUrl(address));
      // Messages are handled during this second, so the popup may be closed and the label deleted
      // meanwhile; that is why link is tested again afterwards.
      WaitAndProcessMessages(1000, true, {});
      if (link) link->setEnabled(true);
    });
    ContentWidth = qMax(ContentWidth, label->geometry().right() + 10);
    return;
  }
  std::function<void()> click;
  if (key == QLatin1String("LOKRING_RECAP")) {
    ++RowCount;
    click = [this] { PrintConnectionRecap(); };
  } else {
    const QString folder = Manager ? Manager->PDFDir : QString();
    // No separator is put between folder and key, so PDFDir has to end with its own. With language
    // DE the first try is VULKAN_LOKRING_DE, the second VULKAN_LOKRING_EN.
    QString file = ForcePdfExtension(folder + key + language_);
    // French documents have no English stand-in.
    if (!QFileInfo::exists(file) && language_ != QLatin1String("FR"))
      file = ForcePdfExtension(folder + key + QStringLiteral("EN"));
    if (!QFileInfo::exists(file)) return;
    ++RowCount;
    // The row number is stored because it can differ from the place in the list: in French the
    // link takes row 1, so the first document is row 2 at index 0.
    Files.append({file, RowCount});
    if (AppendixList) {
      bool listed = false;
      // Files are compared by path alone, so a file already listed keeps its first caption.
      for (const auto& entry : *AppendixList) listed = listed || entry.first == file;
      if (!listed) AppendixList->append({file, caption});
    }
    const int row = RowCount;
    click = [this, row] { OpenRowDocument(row); };
  }
  TAA_ButtonEx* button = NewPictureButton(this, QStringLiteral("AA_Button_Row_%1").arg(RowCount), 6,
                                          QRect(30, 40 * RowCount + 10, 28, 28));
  button->setCursor(Qt::PointingHandCursor);
  button->SetOneShot(true);
  button->OnClick = [click](QObject*) { click(); };
  button->setProperty("row", RowCount);
  label = NewFittedLabel(this, QStringLiteral("Label_Row_%1").arg(RowCount), caption,
                         QPoint(button->geometry().right() + 1 + 15, button->y() + 7));
  label->setProperty("row", RowCount);
  OnLeftClick(label, click);
  ContentWidth = qMax(ContentWidth, label->geometry().right() + 10);
}

void TForm_Technical_Data::PrintAll() {
  QStringList files;
  for (const auto& entry : Files) files << entry.first;
  // Only a link (or nothing) to show: joining no document would open an empty file.
  if (files.isEmpty()) {
    CoreServices().ShowInformation(TextOr("_MsgInfo_Nothing_To_Print", "There is no document to print."));
    return;
  }
  ProcessMessages();
  const QString merged = PDFManager().MergePdfFiles(files, QStringLiteral("YBX"));
  ProcessMessages();
  // The merge is judged by whether the returned file exists, not by a status.
  if (QFileInfo::exists(merged)) {
    if (OpenFile) OpenFile(merged);
  } else {
    CoreServices().ShowError(TextOr("_Error_Merge_Pdf", "The documents could not be joined into one PDF file."));
  }
  ProcessMessages();
}

void TForm_Technical_Data::OpenRowDocument(int row) {
  for (const auto& entry : Files)
    if (entry.second == row) {
      if (OpenFile) OpenFile(entry.first);
      return;
    }
}

void TForm_Technical_Data::PrintConnectionRecap() {
  // view_ turns null if the drawing object is destroyed while the popup is open, and a click then
  // does nothing.
  if (!drawing_ || !view_) return;
  // Until the drawing pages can print the recap, the row says so rather than doing nothing.
  if (!OnPrintConnectionRecap) {
    CoreServices().ShowInformation(TextOr("_MsgInfo_Recap_Not_Available",
                                          "The recapitulative table of the connection pieces cannot be printed yet."));
    return;
  }
  OnPrintConnectionRecap(view_);
}
