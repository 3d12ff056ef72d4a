#pragma once
// XML that comes from outside the program (a document the user chooses, a word-processor
// template) is read under bounds of its shape, not only of its size: a parser's work on one start
// tag grows with the square of its attributes, its lookups with the namespace declarations in
// scope, its memory with the depth, and the internal subset of a document type declaration may
// define entities that expand far past what the bytes say, and a comment, a CDATA section or a
// processing instruction is read again from its start each time more of the text arrives. A few
// megabytes of such markup hold a parser for minutes.
//
// The guard reads the bytes before the parser sees them and refuses, at once, markup that opens
// more elements at a time, gives one element more attributes, keeps more namespace declarations in
// scope or writes a longer comment, CDATA section or instruction than the bounds allow, or that
// declares a document type with an internal subset (no word-processor document has one; an older
// one may name an outside definition, which stands). Real documents stay far below the bounds
// (tens of levels, attributes and namespaces; no comment or CDATA section in a word processor's
// main text). Within them the parser's work grows with the bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QXmlStreamReader>

#include <vector>

namespace sys {

struct TXmlBounds {
  int Depth = 256;       // elements open at once
  int Attributes = 256;  // attributes of one start tag, namespace declarations counted
  int Namespaces = 256;  // namespace declarations in scope at once
  int Section = 256 << 10;  // characters of a comment, CDATA section or instruction, its end counted
};

// Why a text was refused.
enum class TXmlRefusal { None, Depth, Attributes, Namespaces, Section, DocumentType, Malformed };

// Counts the markup of a text fed in pieces of any size, in UTF-8, a one-byte encoding, UTF-16 or
// UTF-32 (told by the byte-order mark or by how "<" is written). It only counts: whether the text
// is well-formed is the parser's to say.
class TXmlMarkupGuard {
 public:
  explicit TXmlMarkupGuard(TXmlBounds bounds = {});
  // False once the text seen so far passes a bound; it stays refused.
  bool Scan(QByteArrayView bytes);
  // The text ends: what the first bytes held back is counted.
  bool Finish();
  TXmlRefusal Refusal() const { return refusal_; }

 private:
  enum class State { Text, Open, Tag, Value, EndTag, Bang, DocumentType, Comment, CData, Pi };
  void decideEncoding();
  void step(char32_t c);
  void openElement();
  void closeElement();
  void refuse(TXmlRefusal why) { refusal_ = why; }

  TXmlBounds bounds_;
  TXmlRefusal refusal_ = TXmlRefusal::None;
  // The encoding, once the first four bytes are known: the width of a code unit and its order.
  QByteArray head_;
  int width_ = 0;
  bool bigEndian_ = false;
  char32_t unit_ = 0;
  int unitBytes_ = 0;

  State state_ = State::Text;
  int depth_ = 0;
  int attributes_ = 0;
  int namespaces_ = 0;
  std::vector<int> declared_;  // namespace declarations of each open element, by depth
  // The name being read in a start tag: its length (counted up to 6) and whether it is "xmlns" or
  // starts with "xmlns:".
  bool inName_ = false;
  int nameLength_ = 0;
  bool xmlnsName_ = false;
  bool slash_ = false;  // a "/" just before, which makes the next ">" close an empty element
  char32_t quote_ = 0;  // the quote of the value or identifier being read
  int bang_ = 0;  // characters of "--" or "[CDATA[" read after "<!"
  char32_t bangFirst_ = 0;
  // Inside a comment, a CDATA section or an instruction: its length and its last two characters.
  int section_ = 0;
  char32_t last_ = 0, beforeLast_ = 0;
};

// Whether a text fed in pieces is well-formed XML within the bounds: each piece passes the guard
// before the parser reads it, so that a refused text costs no more than its bytes.
class TBoundedXmlCheck {
 public:
  explicit TBoundedXmlCheck(TXmlBounds bounds = {});
  // False once the text is refused (past a bound, or not well-formed so far); it stays refused.
  bool AddData(QByteArrayView piece);
  // The text is all there: true when it is well-formed, whole and within the bounds.
  bool Finish();
  TXmlRefusal Refusal() const { return refusal_; }

 private:
  TXmlMarkupGuard guard_;
  QXmlStreamReader reader_;
  TXmlRefusal refusal_ = TXmlRefusal::None;
};

// The whole text at once.
bool IsWellFormedXml(QByteArrayView xml, TXmlBounds bounds = {});

}  // namespace sys
