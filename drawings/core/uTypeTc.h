#pragma once
// The structured texts of DRAWING_ITEMS that have no columns of their own: DI_DATAS (a piping
// cell's pipe directions and its extra label), DI_DATAS2 (an indoor unit's remote-control
// group) and DI_DATAS3 (places of the free-placement objects, connection numbers, comment
// boxes). One writer and one reader for each, shared by every module that touches them.

#include <QString>

#include <bitset>

class TDiDataCell {
 public:
  // Directions: 0 none, 1 north, 2 east, 3 south, 4 west.
  quint8 InputPipe = 0;
  std::bitset<8> OutputPipes;
  // The cell's extra label (label index 9): text, offsets at zoom 1, visibility.
  QString LabelText;
  int LabelX = 0;
  int LabelY = 0;
  bool LabelVisible = true;

  // "IP(n)", "OP(a~b)" when an output 0..4 is set, "LABELS(text~x~y~1|0)".
  QString BuildText() const;
  // Fills the fields from a DI_DATAS text. An IP or OP item that is not an integer raises
  // EConvertError; the fields set before stay set.
  void ParseText(const QString& text);
  // One value of the indoor unit's controls line ("RCS:", "IR:", "Timer:", "RS:", "DK:"):
  // from after the key to the next "/", trimmed; empty when the key is absent.
  QString GetLabelPart(const QString& key) const;
  // Pipes from a drawing cell and the extra label from its label 9 (made when missing). Any cell
  // type with InputPipe(), OutputPipes() (a bit set) and GetLabel(index) will do.
  template <class Cell>
  void ReadFromCell(Cell* cell) {
    InputPipe = cell->InputPipe();
    OutputPipes = std::bitset<8>(static_cast<unsigned long long>(cell->OutputPipes()));
    const auto* label = cell->GetLabel(9);
    LabelText = label->Value();
    LabelX = label->XOffset;
    LabelY = label->YOffset;
    LabelVisible = label->Visible;
  }
  // The controls line of an indoor unit, each key present and each value possibly empty.
  static QString ControlsLine(const QString& rcs, const QString& ir, const QString& timer, const QString& rs,
                              const QString& dk);
};

class TDiData2 {
 public:
  QString RcsGroup;  // IS_RCS_GROUP of the line
  QString RcCode;    // IS_RC_CODE of the line

  // "RCSGRP(group~code)", always whole.
  QString BuildText() const;
  // Fills both fields from the "RCSGRP" part; a missing or empty part changes nothing.
  void ParseText(const QString& text);
};

// A DI_DATAS text whose input or output pipe is not a number.
class EConvertError : public std::exception {
 public:
  explicit EConvertError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
  const char* what() const noexcept override { return m_utf8.constData(); }
  const QString& Message() const { return m_message; }

 private:
  QString m_message;
  QByteArray m_utf8;
};

// ---- DI_DATAS3 ----
// The value of the first occurrence of the key (case-sensitive, anywhere) up to the next ";";
// empty when the key is missing or has no ";" after it.
QString GetTaggedValue(const QString& text, const QString& key);
// Readers of the value: integers (empty or unreadable 0), decimals with "." or "," (0 when
// unreadable), Booleans (0 false, any other integer true, "true"/"false"; unreadable false).
int TaggedInteger(const QString& text, const QString& key);
double TaggedDecimal(const QString& text, const QString& key);
bool TaggedBoolean(const QString& text, const QString& key);

// Writers: one entry "#KEY" + value + ";". Decimals in the shortest general form with ".".
QString TaggedEntry(const QString& key, int value);
QString TaggedEntry(const QString& key, double value);
QString TaggedEntry(const QString& key, const QString& value);
// The place of a graphic object: "#INDEX", "#X", "#Y".
QString PlaceEntries(int index, double x, double y);
// The comment block, after one empty entry: "#X_COMMENT", "#Y_COMMENT", "#SHOWCOMMENT" (-1 or 0)
// and "#COMMENT" (its first 300 characters with every ";" removed).
QString CommentEntries(double x, double y, bool shown, const QString& comment);
// The connection number added to a text: alone into an empty text; after a ";" otherwise.
QString AppendConnectionNumber(const QString& text, int number);
// The text without the key's first entry (the key, its value and the ";" after it).
QString RemoveTaggedEntry(const QString& text, const QString& key);
