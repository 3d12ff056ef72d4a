#pragma once
// Fields of a dataset: one typed column with its display properties. A field reads and
// writes the dataset's active record buffer; values are QVariants, null is an invalid
// QVariant.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <array>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/NumberText.h"

class QIODevice;
class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField*)>;

class TField {
 public:
  // A field created with a dataset is owned by it (persistent: it survives Close).
  TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size = 0,
         TFieldKind kind = fkData);
  ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return m_dataSet; }
  const QString& FieldName() const { return m_fieldName; }
  TFieldType DataType() const { return m_dataType; }
  int Size() const { return m_size; }
  void SetSize(int size) { m_size = size; }
  TFieldKind FieldKind() const { return m_kind; }
  int Index() const;  // position in the dataset's Fields
  bool IsBlob() const;
  bool IsNumeric() const;

  // Values. Reading a null gives the type's empty value (0, "", false, invalid date).
  QVariant Value() const;
  void SetValue(const QVariant& value);
  QVariant AsVariant() const { return Value(); }
  void SetAsVariant(const QVariant& value) { SetValue(value); }
  bool IsNull() const;
  void Clear() { SetValue(QVariant()); }
  // The value of the record as stored, before the pending edit.
  QVariant OldValue() const;

  QString AsString() const;  // numbers with "." whatever the locale
  void SetAsString(const QString& value);
  int AsInteger() const;
  void SetAsInteger(int value) { SetValue(value); }
  qint64 AsLargeInt() const;
  void SetAsLargeInt(qint64 value) { SetValue(QVariant::fromValue<qlonglong>(value)); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetValue(value); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(value); }
  QDateTime AsDateTime() const;
  void SetAsDateTime(const QDateTime& value) { SetValue(value); }
  QByteArray AsBytes() const;
  void SetAsBytes(const QByteArray& value) { SetValue(value); }

  // Blob contents.
  int BlobSize() const { return AsBytes().size(); }
  void LoadFromFile(const QString& fileName);
  void SaveToFile(const QString& fileName) const;
  void LoadFromStream(QIODevice& stream);
  void SaveToStream(QIODevice& stream) const;

  // Text for editing (no display format) and for showing (with DisplayFormat), numbers with the
  // user's separators. SetText takes what a user entered: a number with the user's separators
  // (TypedNumber), a whole one for an integer field; a text longer than a sized text field raises
  // (a translated message) instead of being cut as SetAsString cuts it.
  QString Text() const;
  void SetText(const QString& text);
  QString DisplayText() const;
  // Replace the texts above: OnGetText gives the text shown (display true) or edited; OnSetText
  // takes an entered text instead of the plain conversion.
  std::function<void(TField* field, QString& text, bool display)> OnGetText;
  std::function<void(TField* field, const QString& text)> OnSetText;
  const QString& DisplayFormat() const { return m_displayFormat; }
  void SetDisplayFormat(const QString& format) { m_displayFormat = format; PropertyChanged(false); }
  const QString& EditMask() const { return m_editMask; }
  void SetEditMask(const QString& mask) { m_editMask = mask; }
  bool IsValidChar(QChar ch) const;

  QString DisplayLabel() const;
  void SetDisplayLabel(const QString& label);
  // A label in the language in use: looked up by its key (DataText) each time it is read, so
  // it follows a change of language made after the field was created. Both texts are literals.
  void SetDisplayLabel(const char* key, const char* english);
  // The other field's label as it was set: a translated one stays translated.
  void AssignDisplayLabel(const TField& source);
  QString DisplayName() const { return DisplayLabel(); }
  bool HasDisplayLabel() const { return !m_displayLabel.isEmpty() || m_labelKey; }
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { m_displayWidth = width; PropertyChanged(true); }
  TAlignment Alignment() const;
  void SetAlignment(TAlignment alignment) {
    m_alignment = alignment;
    m_alignmentSet = true;
    PropertyChanged(true);
  }
  bool Visible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; PropertyChanged(true); }
  bool Required() const { return m_required; }
  void SetRequired(bool required) { m_required = required; }
  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
  bool CanModify() const;
  // An empty text assigned to a string field stores null.
  bool EmptyAsNull() const { return m_emptyAsNull; }
  void SetEmptyAsNull(bool on) { m_emptyAsNull = on; }
  int Tag() const { return m_tag; }
  void SetTag(int tag) { m_tag = tag; }

  // The values a numeric field takes. A field named after a stored column gets the column's
  // bound (StoredBounds.h) when it is made; a field that holds a stored column under another
  // name takes it with SetBoundsOf. Every write outside them is refused (1e-4 tolerance; a
  // value equal to the record's stored one passes, so that old rows still load), in the user's
  // language naming the range; the earlier value stays.
  void SetBounds(double minimum, double maximum);
  bool SetBoundsOf(const QString& column);
  void ClearBounds() { m_bounded = false; }
  bool HasBounds() const { return m_bounded; }
  double MinValue() const { return m_minValue; }
  double MaxValue() const { return m_maxValue; }
  // How a bound's end is written in the refusal, for a field shown in another unit than it
  // stores (the stored number by default).
  std::function<QString(double value)> OnBoundText;
  // Raises the refusal when the value (already converted to the field's type) is outside.
  void CheckBounds(const QVariant& value) const;
  // The refusal of a value out of the range, named with the field's bound texts.
  [[noreturn]] void RaiseOutOfRange(const QString& value, double minimum, double maximum) const;

  // Lookup fields: KeyFields of this dataset matched against LookupKeyFields of
  // LookupDataSet give LookupResultField.
  const QString& KeyFields() const { return m_keyFields; }
  void SetKeyFields(const QString& names) {
    m_keyFields = names;
    m_lookupPlan.reset();
  }
  TDataSet* LookupDataSet() const { return m_lookupDataSet.data(); }
  void SetLookupDataSet(TDataSet* dataSet);
  const QString& LookupKeyFields() const { return m_lookupKeyFields; }
  void SetLookupKeyFields(const QString& names) {
    m_lookupKeyFields = names;
    m_lookupPlan.reset();
  }
  const QString& LookupResultField() const { return m_lookupResultField; }
  void SetLookupResultField(const QString& name) {
    m_lookupResultField = name;
    m_lookupPlan.reset();
  }
  bool Lookup() const { return m_kind == fkLookup; }

  TFieldNotifyEvent OnChange;

  // Converts a value to this field's storage type; raises EDatabaseError when it cannot.
  QVariant Convert(const QVariant& value) const;

 private:
  friend class TDataSet;
  QVariant ConvertText(const QString& text) const;
  // True when Convert would give the value back as it is: rows read in bulk skip the copy.
  bool Holds(const QVariant& value) const;
  // Tells the controls of an open dataset: their layout (columns) or only the shown texts.
  void PropertyChanged(bool layout);
  // The stored form (AsString: "." whatever the locale), the edit text and the shown text (both
  // with the user's separators; the shown one with DisplayFormat).
  enum class TextUse { Stored, Edit, Display };
  QString FormatValue(const QVariant& v, TextUse use) const;

  TDataSet* m_dataSet;
  QString m_fieldName;
  TFieldType m_dataType;
  int m_size;
  TFieldKind m_kind;
  int m_bufferIndex = -1;   // slot in a record's values
  bool m_autoCreated = false;  // made from FieldDefs at Open, dropped at Close
  QString m_displayFormat;
  QString m_editMask;
  QString m_displayLabel;
  const char* m_labelKey = nullptr;  // with m_labelEnglish, a translated label
  const char* m_labelEnglish = nullptr;
  int m_displayWidth = -1;
  TAlignment m_alignment = taLeftJustify;
  bool m_alignmentSet = false;
  bool m_visible = true;
  bool m_required = false;
  bool m_readOnly = false;
  bool m_emptyAsNull = true;
  int m_tag = 0;
  bool m_bounded = false;
  double m_minValue = 0;
  double m_maxValue = 0;
  QString m_keyFields;
  // A lookup field's names resolved to fields, for as long as neither dataset's field list
  // changes (built and used by TDataSet::LookupValue).
  struct LookupPlan {
    quint64 ownFields = 0;  // TFields generation the key fields were found in
    std::vector<TField*> keys;
    const TDataSet* lookup = nullptr;
    quint64 lookupFields = 0;
    std::vector<TField*> lookupKeys;
    std::vector<TField*> results;  // null where the lookup dataset has no such field
    bool calcResult = false;
  };
  mutable std::unique_ptr<LookupPlan> m_lookupPlan;
  QPointer<TDataSet> m_lookupDataSet;
  QString m_lookupKeyFields;
  QString m_lookupResultField;
};

// The fields of a dataset in order.
class TFields {
 public:
  int Count() const { return int(m_list.size()); }
  TField* operator[](int index) const { return m_list.at(index); }
  TField* Fields(int index) const { return m_list.at(index); }
  TField* FindField(const QString& name) const;  // case-insensitive; null when absent
  TField* FieldByName(const QString& name) const;  // raises when absent
  int IndexOf(const TField* field) const;
  auto begin() const { return m_list.begin(); }
  auto end() const { return m_list.end(); }

 private:
  friend class TDataSet;
  void Changed() {  // after every change of m_list
    m_found.assign(m_found.size(), {});
    m_namesChecked = false;
    m_generation = NewGeneration();
  }
  static quint64 NewGeneration();

  std::vector<TField*> m_list;
  // Changes with every change of m_list; never the same for two lists.
  quint64 m_generation = NewGeneration();
  // Names asked for again and again (mostly literals, the same text at the same address) find
  // their field without a scan: each slot holds a name's address, size and field position.
  // Made at the first search, so a table never searched by name holds none.
  struct Found {
    const QChar* name = nullptr;
    qsizetype size = 0;
    int position = 0;
  };
  static constexpr std::size_t kFoundSlots = 256;
  mutable std::vector<Found> m_found;
  // No two names differ only in case (checked when first needed): a name written exactly as
  // the field's is then its only match.
  mutable bool m_namesChecked = false;
  mutable bool m_namesDistinct = false;
};

struct TFieldDef {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
};

class TFieldDefs {
 public:
  TFieldDef& Add(const QString& name, TFieldType dataType, int size = 0, bool required = false);
  void Clear() { m_defs.clear(); }
  int Count() const { return int(m_defs.size()); }
  const TFieldDef& operator[](int index) const { return m_defs.at(index); }
  TFieldDef& Items(int index) { return m_defs[index]; }
  int IndexOf(const QString& name) const;  // case-insensitive; -1 when absent
  const TFieldDef* Find(const QString& name) const;

 private:
  std::vector<TFieldDef> m_defs;
};

// Splits "A;B" field lists (blanks around names are ignored). The list is shared with a cache of
// recent splits; const, so that walking it never copies it.
const QStringList SplitFieldNames(const QString& names);

// Number pictures and texts: platform/data/NumberText.h.
// Date pictures: "dd/mm/yyyy hh:nn" ("nn" is minutes).
QString FormatDateTime(const QString& format, const QDateTime& value);
// Parses a number written with "." or "," as decimal separator; false when not a number.
bool ParseNumber(const QString& text, double* value);
// A number the user typed, read with the user's separators (ParseTypedNumber): a text that is
// none, or that reads two ways, raises a message in the user's language that shows how numbers
// are typed. Null for a blank text.
QVariant TypedNumber(const QString& text);
