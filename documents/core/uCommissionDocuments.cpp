#include "documents/core/uCommissionDocuments.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

#include "app/uDataModule_Identification.h"
#include "app/uDataModule_Project.h"
#include "app/uDataModule_Reference.h"
#include "app/uManager.h"
#include "app/uProjectFolders.h"
#include "app/uQ.h"
#include "app/uTextOr.h"
#include "platform/data/TField.h"
#include "platform/data/TMemTable.h"
#include "platform/ibx/IBQuery.h"

namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

// The merge fields: name and size.
const std::pair<const char*, int> kMergeColumns[] = {
    {"COMPANY_NAME", 200},    {"COMPANY_ADDRESS", 200}, {"COMPANY_POSTAL_CODE", 10}, {"COMPANY_CITY", 200},
    {"USER_FULL_NAME", 400},  {"PROJECT_NAME", 200},    {"PROJECT_ADDRESS", 200},    {"PROJECT_POSTAL_CODE", 10},
    {"PROJECT_CITY", 200},    {"GROUP_NAME", 50},       {"REVISION_NUMBER", 50}};

QString text(TDataSet* d, const char* column) {
  TField* f = d && d->Active() && !d->IsEmpty() ? d->FindField(S(column)) : nullptr;
  return f ? f->AsString() : QString();
}

// The first entry's name and content of a zip archive's local header: enough to tell the
// OpenDocument type (its stored "mimetype" entry) from a Word document.
bool zipEntry(const QByteArray& bytes, int at, QByteArray* name, QByteArray* stored) {
  if (bytes.size() < at + 30 || !bytes.mid(at, 4).startsWith("PK\x03\x04")) return false;
  auto le16 = [&](int p) { return int(quint8(bytes[p])) | int(quint8(bytes[p + 1])) << 8; };
  const int method = le16(at + 8);
  const int nameLength = le16(at + 26), extraLength = le16(at + 28);
  const qint64 size = qint64(le16(at + 18)) | qint64(le16(at + 20)) << 16;
  *name = bytes.mid(at + 30, nameLength);
  *stored = method == 0 ? bytes.mid(at + 30 + nameLength + extraLength, int(std::min<qint64>(size, 100))) : QByteArray();
  return true;
}

}  // namespace

const QList<TCommissionDocument>& CommissionDocuments() {
  static const QList<TCommissionDocument> documents = {
      {"GR_CHECKLIST", "TD_CHECK_LIST_MODELE", "_Text_Export_CheckList", "Check List", "_Export_Checklist_Dialog_Title",
       "Export Checklist File As", "_Import_Checklist_Dialog_Title", "Import Checklist File From",
       "_MsgInfo_Import_CheckList_Ok", "Check List imported successfully."},
      {"GR_COMMISSION_REPORT", "TD_COMMISSIONING_MODELE", "_Text_Export_CommisioningReport", "Commissioning Report",
       "_Export_Commission_Dialog_Title", "Export Commission Report File As", "_Import_Commission_Dialog_Title",
       "Import Commission Report File From", "_MsgInfo_Import_Commission_Ok",
       "Commissioning report imported successfully."}};
  return documents;
}

const TCommissionDocument* CommissionDocumentOf(const QString& column) {
  for (const TCommissionDocument& d : CommissionDocuments())
    if (column.compare(QLatin1String(d.Column), Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

QString WordDocumentExtension(const QByteArray& bytes) {
  if (bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) return QStringLiteral("doc");
  QByteArray name, stored;
  if (!zipEntry(bytes, 0, &name, &stored)) return QString();
  if (name == "mimetype") {
    if (stored == "application/vnd.oasis.opendocument.text") return QStringLiteral("odt");
    return QString();
  }
  // Word's own archives name their parts; the type list is usually first.
  if (bytes.contains("word/document.xml") && bytes.contains("[Content_Types].xml")) return QStringLiteral("docx");
  return QString();
}

TMemTable* CreateMergeFields(QObject* owner) {
  auto* table = new TMemTable(owner);
  table->setObjectName(QStringLiteral("MergeFields"));
  for (const auto& [name, size] : kMergeColumns) table->FieldDefs().Add(S(name), ftString, size);
  table->CreateTable();
  return table;
}

bool FillMergeFields(TMemTable* fields, int revisionId, const QString& groupName) {
  if (!fields->Active()) fields->Open();
  if (!fields->IsEmpty()) fields->EmptyTable();
  const TRevisionProjectUser revision = ReadRevisionProjectUser(revisionId);
  if (!revision.Found) return false;
  TQ_User company;
  company.SQL().SetText(QStringLiteral(
      "SELECT FIRST 1 CO_LONG_NAME, CO_ADDRESS_LINE_1, CO_POSTAL_CODE, CO_CITY FROM COMPANY ORDER BY CO_ID"));
  company.Open();
  // The user at the keyboard when one is identified; else the project's.
  TDataSet* keyboard = DataModule_Identification && DataModule_Identification->IBQuery_User->Active() &&
                               !DataModule_Identification->IBQuery_User->IsEmpty()
                           ? DataModule_Identification->IBQuery_User
                           : nullptr;
  const QString userName = keyboard ? text(keyboard, "US_NAME") + text(keyboard, "US_FIRST_NAME")
                                    : revision.UserName + revision.UserFirstName;
  const std::pair<const char*, QString> values[] = {
      {"COMPANY_NAME", text(&company, "CO_LONG_NAME")},
      {"COMPANY_ADDRESS", text(&company, "CO_ADDRESS_LINE_1")},
      {"COMPANY_POSTAL_CODE", text(&company, "CO_POSTAL_CODE")},
      {"COMPANY_CITY", text(&company, "CO_CITY")},
      {"USER_FULL_NAME", userName},
      {"PROJECT_NAME", revision.ProjectLabel.toUpper()},
      {"PROJECT_ADDRESS", revision.ProjectAddress},
      {"PROJECT_POSTAL_CODE", revision.ProjectPostalCode},
      {"PROJECT_CITY", revision.ProjectCity},
      {"GROUP_NAME", groupName},
      {"REVISION_NUMBER", revision.RevisionLabel}};
  fields->Append();
  for (const auto& [column, value] : values) {
    TField* f = fields->FieldByName(S(column));
    f->SetValue(value.left(f->Size()));
  }
  fields->Post();
  return true;
}

QString CommissionDocumentName(TDataSet* mergeFields, const TCommissionDocument& document) {
  QStringList parts;
  for (const char* column : {"COMPANY_NAME", "PROJECT_NAME", "REVISION_NUMBER", "GROUP_NAME"})
    parts << text(mergeFields, column).left(20);
  QString name = parts.join(u'_') + u'_' + TextOr(document.LabelKey, document.LabelText);
  name.replace(u' ', u'_');
  return name;
}

QByteArray CommissionTemplate(const QString& technologyCode, const QString& languageCode,
                              const TCommissionDocument& document) {
  if (technologyCode.isEmpty()) return {};
  TQ_Reference q;
  q.SQL().SetText(QStringLiteral("SELECT %1 FROM TECHNO_CAT_DOCUMENT WHERE TC_CODE = :TC_CODE AND "
                                 "TL_LANGUAGE_CODE = :TL_LANGUAGE_CODE")
                      .arg(S(document.TemplateColumn)));
  q.ParamByName(QStringLiteral("TC_CODE")).SetValue(technologyCode);
  q.ParamByName(QStringLiteral("TL_LANGUAGE_CODE")).SetValue(languageCode);
  q.Open();
  return q.IsEmpty() ? QByteArray() : q.Fields()[0]->AsBytes();
}

QString WriteStoredGroupDocument(TDataSet* grouping, const QString& column, const QString& fileName) {
  TField* field = grouping && grouping->Active() && !grouping->IsEmpty() ? grouping->FindField(column) : nullptr;
  if (!field || field->IsNull()) return QString();
  const QByteArray bytes = field->AsBytes();
  if (bytes.isEmpty()) return QString();
  // The stored document's own kind names the file, so that the word processor and the desktop
  // recognise it; a document of an unknown kind keeps the name it was given.
  QString target = fileName;
  const QString extension = WordDocumentExtension(bytes);
  if (!extension.isEmpty()) {
    const QFileInfo info(fileName);
    target = info.path() + u'/' + info.completeBaseName() + u'.' + extension;
  }
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    WritePdfLog(QStringLiteral("cannot write ") + target + QStringLiteral(" : ") + file.errorString());
    return QString();
  }
  return target;
}

QString ProduceGroupDocument(TDataSet* grouping, int revisionId, const QString& column, const QString& title,
                             bool pdfMode, TTitledFileList* appendix) {
  const TCommissionDocument* document = CommissionDocumentOf(column);
  TField* field = grouping && grouping->Active() && !grouping->IsEmpty() ? grouping->FindField(column) : nullptr;
  if (!document || !field || field->IsNull() || field->AsBytes().isEmpty()) return QString();
  const QString folder = PrivateTempDir();
  if (folder.isEmpty()) {
    WritePdfLog(QStringLiteral("no private temporary folder ") + PrivateTempDirName());
    return QString();
  }
  std::unique_ptr<TMemTable> fields(CreateMergeFields(nullptr));
  FillMergeFields(fields.get(), revisionId, text(grouping, "GR_SHORT_NAME"));
  const QString name = QStringLiteral("YBX") + SafeFolderName(CommissionDocumentName(fields.get(), *document));
  const QString written = WriteStoredGroupDocument(grouping, column, folder + name + QStringLiteral(".tmp"));
  if (written.isEmpty()) return QString();
  // Only a PDF that was made joins the appendix: a listed file that is missing would stop the
  // whole book's join.
  TTitledFileList printed;
  if (PrintWordDocumentToPdf(folder + name, written, title, &printed, pdfMode) && appendix) *appendix += printed;
  return written;
}

QStringList ProduceCommissionDocuments(int revisionId, const QStringList& columns, bool pdfMode,
                                       TTitledFileList* appendix) {
  // The groupings as the selection lists them: those with a line in the revision.
  TQ_User groups;
  groups.SQL().SetText(QStringLiteral(
      "SELECT G.GR_ID, G.GR_SHORT_NAME, G.GR_CHECKLIST, G.GR_COMMISSION_REPORT FROM GROUPS G WHERE EXISTS "
      "(SELECT 1 FROM INDOOR_UNIT_SELECTION I JOIN ROOM R ON R.RO_ID = I.RO_ID JOIN SELECTION S ON S.SE_ID = R.SE_ID "
      "WHERE I.GR_ID = G.GR_ID AND S.RE_ID = :RE_ID) ORDER BY G.GR_SORT_ORDER, G.GR_ID"));
  groups.ParamByName(QStringLiteral("RE_ID")).SetValue(revisionId);
  groups.Open();
  QStringList written;
  for (; !groups.Eof(); groups.Next()) {
    for (const QString& column : columns) {
      const TCommissionDocument* document = CommissionDocumentOf(column);
      if (!document) continue;
      const QString title = TextOr(document->LabelKey, document->LabelText) + u' ' + text(&groups, "GR_SHORT_NAME");
      const QString file = ProduceGroupDocument(&groups, revisionId, column, title, pdfMode, appendix);
      if (!file.isEmpty()) written << file;
    }
  }
  return written;
}
