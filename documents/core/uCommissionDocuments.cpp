#include "documents/core/uCommissionDocuments.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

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
#include "platform/sys/System.h"
#include "platform/sys/XmlGuard.h"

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

quint32 le32(const QByteArray& bytes, qint64 at) {
  if (at < 0 || at + 4 > bytes.size()) return 0xFFFFFFFFu;
  return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16 |
         quint32(quint8(bytes[at + 3])) << 24;
}

// Word's older compound file: every sector its tables name lies in the file, and the chains of
// the directory and of each large stream are as long as their sizes say. A file cut short loses
// sectors that these name.
bool wholeCompoundFile(const QByteArray& bytes) {
  constexpr quint32 kEnd = 0xFFFFFFFEu, kFree = 0xFFFFFFFFu;
  const int shift = int(le32(bytes, 30) & 0xFFFF);
  if (shift != 9 && shift != 12) return false;
  const qint64 sector = qint64(1) << shift;
  if (bytes.size() < sector + sector) return false;
  const quint32 sectors = quint32((bytes.size() - sector + sector - 1) / sector);
  auto offset = [&](quint32 s) { return sector + qint64(s) * sector; };
  // The allocation table, from the sectors the header lists (the first 109; a larger file's
  // further list is not followed).
  const quint32 fatSectors = le32(bytes, 44);
  if (fatSectors == 0 || qint64(fatSectors) * (sector / 4) < sectors) return false;
  QList<quint32> fat;
  for (quint32 i = 0; i < qMin<quint32>(fatSectors, 109); ++i) {
    const quint32 s = le32(bytes, 76 + 4 * i);
    if (s >= sectors || offset(s) + sector > bytes.size()) return false;
    for (qint64 k = 0; k < sector / 4; ++k) fat << le32(bytes, offset(s) + 4 * k);
  }
  // A chain from its first sector: every link inside the file, no loop; its length in sectors.
  auto chain = [&](quint32 first, QList<quint32>* links) {
    QSet<quint32> seen;
    for (quint32 s = first; s != kEnd;) {
      if (s >= sectors || s >= quint32(fat.size()) || seen.contains(s) || offset(s) + sector > bytes.size())
        return false;
      seen.insert(s);
      links->append(s);
      s = fat.at(s);
      if (s == kFree) return false;
    }
    return true;
  };
  QList<quint32> directory;
  if (!chain(le32(bytes, 48), &directory) || directory.isEmpty()) return false;
  const quint32 miniCutoff = le32(bytes, 56);
  for (const quint32 d : directory) {
    for (qint64 e = offset(d); e + 128 <= offset(d) + sector; e += 128) {
      const int type = quint8(bytes[e + 66]);
      if (type != 2 && type != 5) continue;  // streams, and the root's store of small streams
      const quint64 size = quint64(le32(bytes, e + 120)) | (shift == 12 ? quint64(le32(bytes, e + 124)) << 32 : 0);
      if (type == 2 && size < miniCutoff) continue;
      QList<quint32> links;
      if (size > 0 && (!chain(le32(bytes, e + 116), &links) || quint64(links.size()) * quint64(sector) < size))
        return false;
    }
  }
  return true;
}

// Reads an entry to its end (the archive checks its checksum then): false when it cannot.
bool readWhole(QuaZipFile& file, qint64* budget) {
  char chunk[1 << 16];
  qint64 n = 0;
  while ((n = file.read(chunk, sizeof chunk)) > 0)
    if ((*budget -= n) < 0) return false;
  return n == 0;
}

// The main text parsed as it unpacks, under the same budget as every other entry (a huge text
// node is refused once the budget is spent instead of being gathered whole in memory) and under
// the bounds of its shape (depth, attributes, namespaces, no document type), which a parser's work
// can grow past its bytes with.
bool wellFormedXml(QuaZipFile& file, qint64* budget) {
  sys::TBoundedXmlCheck xml;
  QByteArray chunk(1 << 16, Qt::Uninitialized);
  qint64 n = 0;
  while ((n = file.read(chunk.data(), chunk.size())) > 0) {
    if ((*budget -= n) < 0) return false;
    if (!xml.AddData(QByteArrayView(chunk.constData(), n))) return false;
  }
  return n == 0 && xml.Finish();
}

// An archive read through its directory: every entry unpacks whole with its checksum, and the
// main text (content.xml, word/document.xml) is well-formed XML.
bool wholeArchive(const QByteArray& bytes, const QString& mainPart) {
  // The archive ends with its directory's end record and the record's comment, exactly.
  const qsizetype end = bytes.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
  if (end < 0 || end + 22 > bytes.size() ||
      end + 22 + (qsizetype(quint8(bytes[end + 20])) | qsizetype(quint8(bytes[end + 21])) << 8) != bytes.size())
    return false;
  QBuffer buffer;
  buffer.setData(bytes);
  QuaZip zip(&buffer);
  if (!zip.open(QuaZip::mdUnzip)) return false;
  // Unpacked, a document is seldom ten times its size: more is refused rather than read.
  qint64 budget = qMax<qint64>(bytes.size() * 20, 64 << 20);
  bool mainFound = false;
  int entries = 0;
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    ++entries;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bool ok = true;
    if (zip.getCurrentFileName() == mainPart) {
      mainFound = true;
      ok = wellFormedXml(file, &budget);
    } else {
      ok = readWhole(file, &budget);
    }
    file.close();
    if (!ok || file.getZipError() != UNZ_OK) return false;
  }
  return zip.getZipError() == UNZ_OK && entries == zip.getEntriesCount() && mainFound;
}

QString withFile(const char* key, const char* fallback, const QString& fileName) {
  return TextOr(key, fallback).replace(QStringLiteral("%1"), QDir::toNativeSeparators(fileName));
}

}  // namespace

bool IsWholeWordDocument(const QByteArray& bytes) {
  const QString extension = WordDocumentExtension(bytes);
  if (extension == QLatin1String("doc")) return wholeCompoundFile(bytes);
  if (extension == QLatin1String("odt")) return wholeArchive(bytes, QStringLiteral("content.xml"));
  if (extension == QLatin1String("docx")) return wholeArchive(bytes, QStringLiteral("word/document.xml"));
  return false;
}

namespace {
QByteArray readWordDocument(const QString& fileName, QString* error, const char* damagedKey, const char* damaged) {
  auto fail = [&](const QString& reason) {
    if (error) *error = reason;
    return QByteArray();
  };
  const QFileInfo info(fileName);
  if (info.isDir()) return fail(withFile("_MsgErr_Import_Is_Folder", "%1 is a folder. Choose a file.", fileName));
  if (!info.exists())
    return fail(withFile("_MsgErr_Import_File_Missing", "%1 does not exist. Choose an existing file.", fileName));
  if (info.size() > MaxStoredDocumentBytes)
    return fail(withFile("_MsgErr_Document_Too_Large",
                         "%1 is too large (%2 MB): a stored document may weigh at most %3 MB.", fileName)
                    .replace(QStringLiteral("%2"), FormatFloat(QStringLiteral("#0.0"), double(info.size()) / (1 << 20)))
                    .replace(QStringLiteral("%3"), QString::number(MaxStoredDocumentBytes >> 20)));
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return fail(withFile("_MsgErr_Import_Cant_Read", "%1 cannot be read: %2", fileName)
                    .replace(QStringLiteral("%2"), file.errorString()));
  // Read up to one byte past the limit: a file that grew since it was measured is still refused.
  const QByteArray bytes = file.read(MaxStoredDocumentBytes + 1);
  if (bytes.size() > MaxStoredDocumentBytes)
    return fail(withFile("_MsgErr_Document_Too_Large",
                         "%1 is too large (%2 MB): a stored document may weigh at most %3 MB.", fileName)
                    .replace(QStringLiteral("%2"), FormatFloat(QStringLiteral("#0.0"), double(bytes.size()) / (1 << 20)))
                    .replace(QStringLiteral("%3"), QString::number(MaxStoredDocumentBytes >> 20)));
  if (bytes.isEmpty() || WordDocumentExtension(bytes).isEmpty())
    return fail(withFile("_MsgErr_Not_A_Document",
                         "%1 is not a document of the word processor (OpenDocument text or Word).", fileName));
  if (!IsWholeWordDocument(bytes))
    return fail(withFile(damagedKey, damaged, fileName));
  return bytes;
}
}  // namespace

QByteArray ReadDocumentToStore(const QString& fileName, QString* error) {
  return readWordDocument(fileName, error, "_MsgErr_Document_Damaged",
                          "%1 is damaged or cut short: the word processor cannot open it. Nothing was stored.");
}

QByteArray ReadWordDocument(const QString& fileName, QString* error) {
  return readWordDocument(fileName, error, "_MsgErr_Document_Cant_Open",
                          "%1 is damaged or cut short: the word processor cannot open it.");
}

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

QString WriteStoredGroupDocument(TDataSet* grouping, const QString& column, const QString& fileName, QString* why) {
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
  QString error;
  if (!sys::WriteWholeFile(target, {bytes}, &error)) {
    WritePdfLog(QStringLiteral("cannot write ") + target + QStringLiteral(" : ") + error);
    if (why) *why = error;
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
  // "YBX….tmp.<kind>" and "YBX….tmp.pdf": names that start-up's clean-up knows, should a run be
  // killed before it removes them.
  const QString name = QStringLiteral("YBX") + SafeFolderName(CommissionDocumentName(fields.get(), *document)) +
                       QStringLiteral(".tmp");
  const QString written = WriteStoredGroupDocument(grouping, column, folder + name + QStringLiteral(".doc"));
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
