// Graphic-object manager: cable numbers, deep copies, selection by identifier, pictures.
#include "app/uManager.h"
#include "canvas/objects/uGO_Painter.h"
#include "platform/data/TMemTable.h"
#include "tests/support/GO_Layouts.h"
#include "tests/support/CoreServicesStub.h"
#include "tests/support/FirebirdTest.h"
#include "tests/support/TestManager.h"
#include "tests/support/ShippedLanguages.h"
#include "platform/i18n/LangManager.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QScopeGuard>
#include <QPainter>

namespace {

// AddCable takes the highest number still in use and adds one, so a number freed at the top comes
// back while a hole lower down stays open. With 1, 2 and 3 in place, dropping 3 leaves a maximum
// of 2 and 3 is given again; dropping 2 then leaves 3 as the maximum, so the next cable is 4.
TEST(GO_Manager, NewCableTakesTheHighestNumberPlusOne) {
  TGO_Manager manager;
  TGO_Connector* a = manager.AddConnector(1, true, 0, 0, 64, 25, false, 0, -1);
  TGO_Connector* b = manager.AddConnector(6, false, 0, 200, 64, 25, false, 0, -1);
  EXPECT_EQ(manager.GetMaxCableNumber(), 0);
  // The 6 is a set of pins, 2 | 4: bit 1 stands for pin 0 and bit 2 for pin 1, at both ends of the
  // cable.
  EXPECT_EQ(manager.AddCable(a, 6, b, 6, Qt::black, true)->Number, 1);
  EXPECT_EQ(manager.AddCable(a, 6, b, 6, Qt::black, true)->Number, 2);
  EXPECT_EQ(manager.AddCable(a, 6, b, 6, Qt::black, true)->Number, 3);
  manager.RemoveCable(3);
  EXPECT_EQ(manager.AddCable(a, 6, b, 6, Qt::black, true)->Number, 3);
  manager.RemoveCable(2);
  EXPECT_EQ(manager.FindCable(2), nullptr);
  EXPECT_EQ(manager.AddCable(a, 6, b, 6, Qt::black, true)->Number, 4);
  // Both ends list their cables by number as text, in the order they were added, and RemoveCable
  // has to strip the number from both. A 2 left behind would name a cable that FindCable no longer
  // knows.
  EXPECT_EQ(a->CableNumbers, QStringList({"1", "3", "4"}));
  EXPECT_EQ(b->CableNumbers, QStringList({"1", "3", "4"}));
  manager.RemoveCable(99);  // nothing
  EXPECT_EQ(manager.Cables.size(), 3);
}

TEST(GO_Manager, ClearFreesEverything) {
  TGO_Manager manager;
  TGO_Painter painter;
  manager.Painter = &painter;
  painter.ObjectManager = &manager;
  qvtest::BuildControlLayout(manager, 8);
  // Selection holds plain pointers to the manager's objects. Without something selected here, the
  // last check would pass without showing that Clear drops those pointers too.
  manager.SelectByIdentifier(101, true);
  ASSERT_FALSE(painter.Selection.isEmpty());
  manager.Clear();
  EXPECT_TRUE(manager.Objects.isEmpty());
  EXPECT_TRUE(manager.Cables.isEmpty());
  EXPECT_TRUE(manager.Images.isEmpty());
  EXPECT_TRUE(painter.Selection.isEmpty());
}

// Paints the manager's drawing at scale 1 into a bitmap, so that two managers can be compared
// pixel by pixel. It leaves Painter null afterwards, so a caller that had set one must set it
// again.
QImage render(TGO_Manager& manager) {
  TGO_Painter painter;
  painter.ObjectManager = &manager;
  manager.Painter = &painter;
  const std::unique_ptr<QPicture> picture = painter.ExportMetafile(false, 1);
  QImage image(picture->boundingRect().size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  picture->play(&p);
  p.end();
  // The local painter dies on return while the manager lives on, so the link is cut first.
  manager.Painter = nullptr;
  return image;
}

TEST(GO_Manager, AssignMakesADeepCopyThatKeepsPictureIndexes) {
  TGO_Manager source;
  const qvtest::GO_Layout layout = qvtest::BuildControlLayout(source, 8);
  TGO_Manager copy;
  copy.Assign(source);

  ASSERT_EQ(copy.Images.size(), source.Images.size());
  for (int i = 0; i < source.Images.size(); ++i) {
    // Units refer to pictures by their place in Images, so the copy needs new TGO_Image objects in
    // the same order; another order would give units the wrong picture.
    EXPECT_NE(copy.Images[i], source.Images[i]);
    EXPECT_EQ(copy.Images[i]->Source, source.Images[i]->Source) << i;
  }
  TGO_Entity* outdoor = copy.FindEntity(1);
  ASSERT_NE(outdoor, nullptr);
  EXPECT_NE(outdoor, layout.Outdoor);
  EXPECT_EQ(outdoor->ImageIndex, layout.OutdoorPicture);
  EXPECT_EQ(copy.FindEntity(101)->ImageIndex, layout.UnitPicture);
  EXPECT_EQ(copy.FindEntity(101)->ControllerSymbol->ImageIndex, layout.ControllerPicture);
  EXPECT_EQ(copy.FindEntity(102)->CommentBox->Text1, layout.Comment->Text1);
  EXPECT_EQ(copy.Objects.size(), source.Objects.size());

  // Cables keep their numbers and join the copies of their connectors.
  ASSERT_EQ(copy.Cables.size(), source.Cables.size());
  for (int i = 0; i < source.Cables.size(); ++i) EXPECT_EQ(copy.Cables[i]->Number, source.Cables[i]->Number);
  // Pointers between objects have to be mapped to the copies. A cable still pointing at the
  // source's connectors would follow the wrong units when the copy is moved.
  EXPECT_EQ(copy.Cables[0]->Connector1, outdoor->Connector1);
  EXPECT_EQ(copy.Cables[0]->Connector2, copy.FindEntity(2)->Connector1);

  // The copy paints as the source does, and moving a copied unit carries its cables along.
  EXPECT_EQ(render(copy), render(source));
  TGO_Entity* indoor = copy.FindEntity(103);
  TGO_Cable* cable = copy.FindCable(source.Cables[3]->Number);
  ASSERT_EQ(cable->Connector2, indoor->Connector1);
  const TExtended before = cable->Route.last().X;
  indoor->X += 20;
  indoor->Changed();
  EXPECT_NEAR(double(cable->Route.last().X - before), 20, 1e-9);

  // The source is untouched by changes of the copy.
  EXPECT_DOUBLE_EQ(double(layout.Indoor[2]->X), double(indoor->X - 20));
}

// The unit itself is selected without a report, although OnSelect is set. An identifier that no
// object has changes nothing, and a second request for the same unit adds no second entry to
// Selection.
TEST(GO_Manager, SelectByIdentifierRaisesNoSelectionEvent) {
  TGO_Manager manager;
  TGO_Painter painter;
  manager.Painter = &painter;
  painter.ObjectManager = &manager;
  const qvtest::GO_Layout layout = qvtest::BuildControlLayout(manager, 3);
  QList<std::pair<int, bool>> events;
  manager.OnSelect = [&](int id, bool selected) { events.append({id, selected}); };

  manager.SelectByIdentifier(999, true);
  EXPECT_TRUE(painter.Selection.isEmpty());

  manager.SelectByIdentifier(101, true);
  manager.SelectByIdentifier(101, true);
  EXPECT_EQ(painter.Selection, QList<TGO*>({layout.Indoor[0]}));
  EXPECT_TRUE(layout.Indoor[0]->Selected);
  EXPECT_TRUE(layout.Indoor[0]->Connector1->Pin(0)->Selected);
  // Silent mutes an object's reports, so it must be off again afterwards or the unit's later
  // selections would go unreported.
  EXPECT_FALSE(layout.Indoor[0]->Silent);
  EXPECT_TRUE(events.isEmpty());

  // A comment box is a top-level child: it reports its own change.
  manager.SelectByIdentifier(102, true);
  EXPECT_EQ(events, (QList<std::pair<int, bool>>{{102, true}}));
  EXPECT_TRUE(layout.Comment->Selected);

  manager.SelectByIdentifier(101, false);
  EXPECT_EQ(painter.Selection, QList<TGO*>({layout.Indoor[1]}));
}

TEST(GO_Manager, FindsUnitsByIdentifierAndKind) {
  TGO_Manager manager;
  const qvtest::GO_Layout layout = qvtest::BuildControlLayout(manager, 2);
  EXPECT_EQ(manager.FindEntity(102), layout.Indoor[1]);
  EXPECT_EQ(manager.FindEntity(5000), nullptr);
  EXPECT_EQ(manager.FindEntityByKind(14), layout.ChangeOverBox);
  EXPECT_EQ(manager.FindEntityByKind(8), layout.Indoor[0]);
  EXPECT_EQ(manager.FindEntityByKind(4), nullptr);
}

class GO_ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.FieldDefs().Add("PICTURE", ftBlob);
    table_.CreateTable();
    table_.Append();
  }
  qvtest::CoreServicesStub services_;
  QStringList& messages_ = services_.Informations;
  TMemTable table_;
};

// AddImage gets up to three sources: a path, a blob field and a fallback picture. A field that
// does not load raises one message and the fallback is taken; with no usable source the entry is
// still added, with a null picture.
TEST_F(GO_ImageTest, PictureComesFromTheFirstSourceThatLoads) {
  TGO_Manager manager;
  const QImage& fallback = qvtest::ControllerPicture();

  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    qvtest::IndoorUnitPicture().save(&buffer, "PNG");
  }
  TField* field = table_.FieldByName("PICTURE");
  field->SetAsBytes(png);
  TGO_Image* fromField = manager.AddImage(QString(), 5, 6, 0, 0, field, false, false, &fallback);
  EXPECT_EQ(fromField->Source.size(), qvtest::IndoorUnitPicture().size());
  EXPECT_EQ(fromField->Source.format(), QImage::Format_RGB888);
  // The third and fourth numbers are the size. Given as 0 they yield to the picture's own, here
  // 100 wide.
  EXPECT_DOUBLE_EQ(double(fromField->Width), 100);
  EXPECT_TRUE(messages_.isEmpty());

  field->SetAsBytes(QByteArray("not a picture at all"));
  TGO_Image* broken = manager.AddImage(":/missing/picture", 0, 0, 0, 0, field, false, false, &fallback);
  EXPECT_EQ(messages_, QStringList({"wrong bitmap format !"}));
  EXPECT_EQ(broken->Source.size(), fallback.size());

  TGO_Image* none = manager.AddImage(":/missing/picture", 0, 0, 7, 8, nullptr, false, false, nullptr);
  EXPECT_TRUE(none->Source.isNull());
  EXPECT_DOUBLE_EQ(double(none->Width), 7);  // keeps its size
  EXPECT_EQ(manager.Images.size(), 3);
  // Deleting an image takes it out of its manager's list. The later ones move up, here from index
  // 2 to 1, so indexes kept elsewhere would no longer fit.
  delete broken;
  EXPECT_EQ(manager.Images, QList<TGO_Image*>({fromField, none}));
}

// The message about a picture that is not one, in the user's language.
TEST_F(GO_ImageTest, TheWrongFormatMessageSpeaksTheUsersLanguage) {
  qvtest::TestManager();
  const qvtest::ShippedLanguages languages;
  i18n::TLanguageManager& lang = *languages;
  const struct {
    quint32 id;
    const char* message;
  } cases[] = {{i18n::DefaultLanguageID, "wrong bitmap format !"},
               {1036, "format d'image incorrect !"},
               {1031, "falsches Bildformat!"}};
  TField* field = table_.FieldByName("PICTURE");
  field->SetAsBytes(QByteArray("not a picture at all"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(lang.SetLanguageID(c.id));
    messages_.clear();
    TGO_Manager manager;
    manager.AddImage(QString(), 0, 0, 0, 0, field, false, false, nullptr);
    // Joining the list makes a missing or a second message fail as well; as a std::string it is
    // compared with the expected text by content, not by address.
    EXPECT_EQ(messages_.join('|').toStdString(), c.message);
  }
}

}  // namespace
