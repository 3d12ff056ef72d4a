// The bounds of an outside XML text's shape: what a real document holds passes, one step past a
// bound is refused with its reason, whatever the pieces the text arrives in and its encoding.
#include "platform/sys/XmlGuard.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using sys::IsWellFormedXml;
using sys::TBoundedXmlCheck;
using sys::TXmlBounds;
using sys::TXmlRefusal;

namespace {

QByteArray Nested(int depth, const QByteArray& inner = {}) {
  return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
}

// One element with the attributes, named in turn by the prefix ("a" gives a0, a1, ...).
QByteArray Attributes(int count, const QByteArray& prefix = "a") {
  QByteArray tag = "<e";
  for (int i = 0; i < count; ++i) tag += ' ' + prefix + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
  return tag + "/>";
}

// Each level declares the namespaces (n0_0, n0_1, ... at the first level).
QByteArray DeclaringLevels(int levels, int each) {
  QByteArray open, close;
  for (int l = 0; l < levels; ++l) {
    open += "<e";
    for (int k = 0; k < each; ++k)
      open += " xmlns:n" + QByteArray::number(l) + '_' + QByteArray::number(k) + "=\"urn:" + QByteArray::number(k) + '"';
    open += '>';
    close += "</e>";
  }
  return open + close;
}

// The verdict and its reason, the text fed whole, then byte by byte.
std::pair<bool, TXmlRefusal> Check(const QByteArray& xml, bool byteByByte = false, TXmlBounds bounds = {}) {
  TBoundedXmlCheck check(bounds);
  bool ok = true;
  if (byteByByte) {
    for (qsizetype i = 0; ok && i < xml.size(); ++i) ok = check.AddData(QByteArrayView(xml.constData() + i, 1));
  } else {
    ok = check.AddData(xml);
  }
  ok = ok && check.Finish();
  return {ok, check.Refusal()};
}

// A text shaped as a word processor writes one: namespaces on the root, styles with many
// attributes, and the markup characters where XML lets them stand for themselves.
const QByteArray kDocument = [] {
  QByteArray root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
  for (int i = 0; i < 40; ++i) root += " xmlns:ns" + QByteArray::number(i) + "=\"urn:x:" + QByteArray::number(i) + '"';
  root += " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.3\">";
  return root +
         "<!-- a comment with <markup a=\"1\"> and - dashes - -->"
         "<?processing instruction with <b> and ?> "
         "<office:body><office:text>"
         "<ns1:p ns2:style = 'a > b / c = d' ns3:x=\"&lt;&quot;'\"/>"
         "<ns1:p><![CDATA[<not an=\"element\"><![CDATA[ ]] ]>]]>text &amp; more > </ns1:p>" +
         Attributes(50, "ns4:s") + Nested(30, "<ns1:span/>") +
         "</office:text></office:body></office:document-content>\n";
}();

TEST(XmlGuard, RealShapesPassAndOneStepPastABoundIsRefusedWithItsReason) {
  const TXmlBounds bounds;
  ASSERT_EQ(bounds.Depth, 256);
  ASSERT_EQ(bounds.Attributes, 256);
  ASSERT_EQ(bounds.Namespaces, 256);
  ASSERT_EQ(bounds.Section, 256 * 1024);
  const struct {
    const char* label;
    QByteArray xml;
    TXmlRefusal refusal;
  } cases[] = {
      {"a word processor's document", kDocument, TXmlRefusal::None},
      {"as deep as allowed", Nested(256), TXmlRefusal::None},
      {"a level deeper", Nested(257), TXmlRefusal::Depth},
      {"empty elements close as they open", "<r>" + QByteArray("<a/><b x='/'/>").repeated(1000) + "</r>",
       TXmlRefusal::None},
      {"empty elements at the deepest level", Nested(255, QByteArray("<a />").repeated(10)), TXmlRefusal::None},
      {"as many attributes as allowed", Attributes(256), TXmlRefusal::None},
      {"one attribute more", Attributes(257), TXmlRefusal::Attributes},
      {"many elements with many attributes", "<r>" + Attributes(200).repeated(50) + "</r>", TXmlRefusal::None},
      {"namespaces in scope as allowed", DeclaringLevels(16, 16), TXmlRefusal::None},
      {"one namespace more in scope", "<e xmlns='urn:d'>" + DeclaringLevels(16, 16) + "</e>", TXmlRefusal::Namespaces},
      {"namespaces leave scope with their element",
       "<r>" + QByteArray("<e xmlns:a='urn:a' xmlns:b='urn:b'/>").repeated(1000) + DeclaringLevels(16, 16) + "</r>",
       TXmlRefusal::None},
      {"a name that starts as a declaration is none", "<r xmlnsx='1' xmlns_y='2'>" + DeclaringLevels(16, 16) + "</r>",
       TXmlRefusal::None},
      {"a document type naming an outside definition",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE r PUBLIC \"-//Firm//DTD r 1.0//EN\" 'r[1].dtd'>\n<r/>", TXmlRefusal::None},
      {"a document type with an empty internal subset", "<?xml version=\"1.0\"?><!DOCTYPE r []><r/>",
       TXmlRefusal::DocumentType},
      {"entities of a document type",
       "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]><r>" + QByteArray("&e;").repeated(1000) + "</r>",
       TXmlRefusal::DocumentType},
      {"cut short", kDocument.left(kDocument.size() / 2), TXmlRefusal::Malformed},
      {"a declaration of no kind", "<r><!ELEMENT r ANY></r>", TXmlRefusal::Malformed},
      {"an end tag that opens nothing", "<r></r></a>", TXmlRefusal::Malformed},
      {"not XML", "Check list\r\n", TXmlRefusal::Malformed},
      {"nothing", "", TXmlRefusal::Malformed},
  };
  for (const auto& c : cases) {
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (byteByByte ? ", byte by byte" : ", whole"));
      const auto [ok, refusal] = Check(c.xml, byteByByte);
      EXPECT_EQ(ok, c.refusal == TXmlRefusal::None);
      EXPECT_EQ(int(refusal), int(c.refusal));
    }
    EXPECT_EQ(IsWellFormedXml(c.xml), c.refusal == TXmlRefusal::None) << c.label;
  }
}

// A comment, a CDATA section or an instruction is read again from its start as more of it arrives:
// a longer one than the bound is refused. Its closing characters count, its opening ones do not.
TEST(XmlGuard, ALongCommentCDataSectionOrInstructionIsRefused) {
  TXmlBounds bounds;
  bounds.Section = 1000;
  const QByteArray x(997, 'x');
  const struct {
    const char* label;
    QByteArray xml;
    TXmlRefusal refusal;
  } cases[] = {
      {"a comment as long as allowed", "<r><!--" + x + "--></r>", TXmlRefusal::None},
      {"a character longer", "<r><!--" + x + "x--></r>", TXmlRefusal::Section},
      {"a CDATA section as long as allowed", "<r><![CDATA[" + x + "]]></r>", TXmlRefusal::None},
      {"a character longer", "<r><![CDATA[" + x + "x]]></r>", TXmlRefusal::Section},
      {"an instruction as long as allowed, its target counted", "<r><?p" + x + "?></r>", TXmlRefusal::None},
      {"a character longer", "<r><?p" + x + "x?></r>", TXmlRefusal::Section},
      {"many of them, each as long as allowed",
       "<r>" + ("<!--" + x + "-->" + "<![CDATA[" + x + "]]>").repeated(10) + "</r>", TXmlRefusal::None},
      {"text and values are no section", "<r a='" + QByteArray(5000, 'v') + "'>" + QByteArray(5000, 't') + "</r>",
       TXmlRefusal::None},
  };
  for (const auto& c : cases) {
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (byteByByte ? ", byte by byte" : ", whole"));
      EXPECT_EQ(Check(c.xml, byteByByte, bounds), std::make_pair(c.refusal == TXmlRefusal::None, c.refusal));
    }
  }
}

// The guard alone over a text fed whole, then byte by byte: its verdict and reason.
std::pair<bool, TXmlRefusal> Guard(const QByteArray& text, bool byteByByte) {
  sys::TXmlMarkupGuard guard;
  bool ok = true;
  if (byteByByte) {
    for (qsizetype i = 0; ok && i < text.size(); ++i) ok = guard.Scan(QByteArrayView(text.constData() + i, 1));
  } else {
    ok = guard.Scan(text);
  }
  ok = ok && guard.Finish();
  return {ok, guard.Refusal()};
}

// A text in UTF-16 or UTF-32 is counted by its characters, not its bytes: its empty elements close
// and its depth is what it says, whatever pieces it arrives in.
TEST(XmlGuard, WideEncodingsAreCountedByCharacter) {
  const QByteArray shallow = "<?xml version=\"1.0\" encoding=\"%1\"?>" + Nested(200, QByteArray("<e a='1'/>").repeated(300));
  const QByteArray deep = "<?xml version=\"1.0\" encoding=\"%1\"?>" + Nested(300);
  const struct {
    QStringConverter::Encoding encoding;
    const char* name;
    const char* label;
  } encodings[] = {{QStringConverter::Utf16LE, "UTF-16", "UTF-16 little-endian"},
                   {QStringConverter::Utf16BE, "UTF-16", "UTF-16 big-endian"},
                   {QStringConverter::Utf32LE, "UTF-32", "UTF-32 little-endian"},
                   {QStringConverter::Utf32BE, "UTF-32", "UTF-32 big-endian"}};
  for (const auto& e : encodings) {
    for (const bool mark : {true, false}) {
      const auto encode = [&](const QByteArray& text) {
        QStringEncoder encoder(e.encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(QString::fromLatin1(QByteArray(text).replace("%1", e.name))));
      };
      for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(std::string(e.label) + (mark ? " with its mark" : " without") + (byteByByte ? ", byte by byte" : ""));
        EXPECT_EQ(Guard(encode(shallow), byteByByte), std::make_pair(true, TXmlRefusal::None));
        EXPECT_EQ(Guard(encode(deep), byteByByte), std::make_pair(false, TXmlRefusal::Depth));
      }
    }
  }
  // The parser reads such a text as the guard lets it through.
  QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
  EXPECT_TRUE(IsWellFormedXml(QByteArray(utf16.encode(QString::fromLatin1(QByteArray(shallow).replace("%1", "UTF-16"))))));
}

// The shapes that held a parser for minutes are refused from their first bytes: once refused, the
// rest of the text is not read.
TEST(XmlGuard, ARefusedTextStaysRefused) {
  TBoundedXmlCheck check;
  EXPECT_FALSE(check.AddData("<e" + QByteArray(" a=''").repeated(2000000) + "/>"));
  EXPECT_EQ(check.Refusal(), TXmlRefusal::Attributes);
  EXPECT_FALSE(check.AddData("<r/>"));
  EXPECT_FALSE(check.Finish());
  EXPECT_EQ(check.Refusal(), TXmlRefusal::Attributes);

  TBoundedXmlCheck deep;
  EXPECT_FALSE(deep.AddData(QByteArray("<a>").repeated(20000000)));
  EXPECT_EQ(deep.Refusal(), TXmlRefusal::Depth);
}

}  // namespace
