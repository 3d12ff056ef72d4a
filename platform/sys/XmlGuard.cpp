/*
 * Counts the markup of an XML text as its bytes arrive and lets Qt's stream reader judge whether
 * the text is well-formed. Scan joins the bytes into code units of one, two or four bytes and
 * hands each to step, a state machine that refuses once a bound is passed. State, counters and
 * half-read units live in the object, so a piece may end inside a tag or a character.
 * TBoundedXmlCheck gives each piece to the guard first and to the reader second. In both classes
 * Finish must follow the last piece.
 */
#include "platform/sys/XmlGuard.h"

namespace sys {

namespace {

bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

}  // namespace

// Depth n uses slot n, so slots up to bounds.Depth are written and one is spare. A negative Depth
// is sized as zero, and the first element is then refused.
TXmlMarkupGuard::TXmlMarkupGuard(TXmlBounds bounds) : bounds_(bounds), declared_(size_t(qMax(bounds.Depth, 0)) + 2, 0) {}

// As the XML recommendation's appendix on encodings tells them: a byte-order mark, or "<" in the
// first code unit; anything else is read byte by byte (UTF-8 and the one-byte encodings write
// markup in ASCII).
void TXmlMarkupGuard::decideEncoding() {
  const auto starts = [this](const char* bytes, int n) { return head_.startsWith(QByteArrayView(bytes, n)); };
  width_ = 1;
  // The four-byte patterns come before the two-byte ones: FF FE 00 00 also starts with FF FE and
  // would otherwise pass for UTF-16.
  if (starts("\xFF\xFE\x00\x00", 4) || starts("\x3C\x00\x00\x00", 4)) {
    width_ = 4;
  } else if (starts("\x00\x00\xFE\xFF", 4) || starts("\x00\x00\x00\x3C", 4)) {
    width_ = 4;
    bigEndian_ = true;
  } else if (starts("\xFF\xFE", 2) || starts("\x3C\x00", 2)) {
    width_ = 2;
  } else if (starts("\xFE\xFF", 2) || starts("\x00\x3C", 2)) {
    width_ = 2;
    bigEndian_ = true;
  }
}

bool TXmlMarkupGuard::Scan(QByteArrayView bytes) {
  if (refusal_ != TXmlRefusal::None) return false;
  // The first four bytes wait in head_. Pieces "<a" and "b/>" fill it with "<ab/"; the inner Scan
  // counts those, now that width_ is set, and the loop below goes on with ">".
  if (width_ == 0) {
    const qsizetype taken = qMin<qsizetype>(4 - head_.size(), bytes.size());
    head_ += bytes.first(taken).toByteArray();
    bytes = bytes.sliced(taken);
    if (head_.size() < 4) return true;
    decideEncoding();
    const QByteArray head = head_;
    if (!Scan(head)) return false;
  }
  for (const char byte : bytes) {
    if (width_ == 1) {
      step(char32_t(quint8(byte)));
    } else {
      // 3C 00 in little-endian and 00 3C in big-endian order both give "<". A unit cut off by the
      // end of a piece stays in unit_ until the next call.
      unit_ = bigEndian_ ? (unit_ << 8) | quint8(byte) : unit_ | char32_t(quint8(byte)) << (8 * unitBytes_);
      if (++unitBytes_ < width_) continue;
      step(unit_);
      unit_ = 0;
      unitBytes_ = 0;
    }
    if (refusal_ != TXmlRefusal::None) return false;
  }
  return true;
}

bool TXmlMarkupGuard::Finish() {
  // A text shorter than four bytes has not left head_ yet, so it is counted only here.
  if (width_ == 0 && refusal_ == TXmlRefusal::None) {
    decideEncoding();
    const QByteArray head = head_;
    return Scan(head);
  }
  return refusal_ == TXmlRefusal::None;
}

void TXmlMarkupGuard::openElement() {
  if (++depth_ > bounds_.Depth) return refuse(TXmlRefusal::Depth);
  // The slot may still hold the count of an earlier sibling at this depth.
  declared_[size_t(depth_)] = 0;
  attributes_ = 0;
}

void TXmlMarkupGuard::closeElement() {
  if (depth_ == 0) return;  // an end tag that opens nothing: the parser says so
  // With 3 declarations on the root and 2 on its child, namespaces_ falls from 5 to 3 when the
  // child ends.
  namespaces_ -= declared_[size_t(depth_)];
  --depth_;
}

void TXmlMarkupGuard::step(char32_t c) {
  switch (state_) {
    case State::Text:
      if (c == U'<') state_ = State::Open;
      return;
    case State::Open:
      if (c == U'/') {
        state_ = State::EndTag;
      } else if (c == U'!') {
        state_ = State::Bang;
        bang_ = 0;
      } else if (c == U'?') {
        state_ = State::Pi;
        section_ = 0;
        // Cleared so that the opening "?" cannot serve as part of the end: "<?>" leaves the
        // instruction open.
        last_ = beforeLast_ = 0;
      } else {
        openElement();
        if (refusal_ != TXmlRefusal::None) return;
        state_ = State::Tag;
        inName_ = slash_ = false;
        step(c);  // the element's name
      }
      return;
    case State::Tag:
      // Inside quotes "=", "/" and ">" are plain text, so Value ignores everything but the same
      // quote.
      if (c == U'"' || c == U'\'') {
        quote_ = c;
        state_ = State::Value;
        inName_ = slash_ = false;
      } else if (c == U'=') {
        // One "=" outside the values for each attribute.
        if (++attributes_ > bounds_.Attributes) return refuse(TXmlRefusal::Attributes);
        // A name such as "xml" matches as far as it goes, hence the length test: "xmlns" and
        // "xmlns:a" count, "xmlnsa" does not.
        if (xmlnsName_ && nameLength_ >= 5) {
          ++declared_[size_t(depth_)];
          if (++namespaces_ > bounds_.Namespaces) return refuse(TXmlRefusal::Namespaces);
        }
        inName_ = slash_ = false;
        xmlnsName_ = false;
      } else if (c == U'>') {
        if (slash_) closeElement();
        state_ = State::Text;
      } else if (c == U'/') {
        slash_ = true;
        inName_ = false;
      } else if (isSpace(c)) {
        // nameLength_ and xmlnsName_ are kept, so that a declaration with a blank before its "="
        // is still counted.
        inName_ = slash_ = false;
      } else {
        slash_ = false;
        if (!inName_) {
          inName_ = true;
          nameLength_ = 0;
          xmlnsName_ = true;
        }
        if (nameLength_ < 5)
          xmlnsName_ = xmlnsName_ && c == char32_t("xmlns"[nameLength_]);
        else if (nameLength_ == 5)
          xmlnsName_ = xmlnsName_ && c == U':';
        nameLength_ = qMin(nameLength_ + 1, 6);
      }
      return;
    case State::Value:
      if (c == quote_) state_ = State::Tag;
      return;
    case State::EndTag:
      if (c == U'>') {
        closeElement();
        state_ = State::Text;
      }
      return;
    case State::Bang: {
      // "<!" opens a comment, a CDATA section or a document type declaration; nothing else.
      if (bang_ == 0 && c == U'D') {
        state_ = State::DocumentType;
        // quote_ keeps the last attribute's quote after its value ends; left set, the declaration
        // would seem to begin inside an identifier.
        quote_ = 0;
        return;
      }
      if (bang_ == 0) bangFirst_ = c;
      const char* expected = bangFirst_ == U'-' ? "--" : "[CDATA[";
      if (c != char32_t(expected[bang_])) return refuse(TXmlRefusal::Malformed);
      if (expected[++bang_] == '\0') {
        state_ = bangFirst_ == U'-' ? State::Comment : State::CData;
        section_ = 0;
        last_ = beforeLast_ = 0;
      }
      return;
    }
    case State::DocumentType:
      // Its external identifier may stand (no parser here reads what it names); an internal
      // subset, where entities are declared, may not.
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (c == U'"' || c == U'\'') {
        quote_ = c;
      } else if (c == U'[') {
        return refuse(TXmlRefusal::DocumentType);
      } else if (c == U'>') {
        state_ = State::Text;
      }
      return;
    case State::Comment:
    case State::CData:
    case State::Pi: {
      // The end is counted too: "<!--abc-->" makes section_ 6, which a bound of 6 still accepts.
      if (++section_ > bounds_.Section) return refuse(TXmlRefusal::Section);
      const bool ends = c == U'>' && (state_ == State::Comment ? beforeLast_ == U'-' && last_ == U'-'
                                      : state_ == State::CData ? beforeLast_ == U']' && last_ == U']'
                                                               : last_ == U'?');
      if (ends) state_ = State::Text;
      beforeLast_ = last_;
      last_ = c;
      return;
    }
  }
}

TBoundedXmlCheck::TBoundedXmlCheck(TXmlBounds bounds) : guard_(bounds) {}

bool TBoundedXmlCheck::AddData(QByteArrayView piece) {
  if (refusal_ != TXmlRefusal::None) return false;
  if (!guard_.Scan(piece)) {
    refusal_ = guard_.Refusal();
    return false;
  }
  reader_.addData(piece.toByteArray());
  while (!reader_.atEnd()) reader_.readNext();
  // A premature end only says that more text is to come; the reader goes on from there after the
  // next addData.
  if (reader_.hasError() && reader_.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
    refusal_ = TXmlRefusal::Malformed;
    return false;
  }
  return true;
}

bool TBoundedXmlCheck::Finish() {
  if (refusal_ != TXmlRefusal::None) return false;
  if (!guard_.Finish()) {
    refusal_ = guard_.Refusal();
    return false;
  }
  while (!reader_.atEnd() && !reader_.hasError()) reader_.readNext();
  // No more text can come now, so a premature end, an empty text included, is an error like the
  // others.
  if (reader_.hasError()) refusal_ = TXmlRefusal::Malformed;
  return refusal_ == TXmlRefusal::None;
}

bool IsWellFormedXml(QByteArrayView xml, TXmlBounds bounds) {
  TBoundedXmlCheck check(bounds);
  return check.AddData(xml) && check.Finish();
}

}  // namespace sys
