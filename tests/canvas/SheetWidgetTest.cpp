// The bar and the sheet driven by real mouse and key events on the offscreen platform:
// dragging cells and labels, the in-place editor, and the painted sheet.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "tests/canvas/CanvasFixture.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"

namespace qvtest {
namespace {

class SheetWidgetTest : public CanvasTest {
 protected:
  // Presses on from (in from's coordinates), moves in steps to to (in to's coordinates)
  // and releases there; the events go to from, which holds the mouse.
  void drag(QWidget* from, QPoint start, QWidget* to, QPoint end) {
    const QPoint target = from->mapFromGlobal(to->mapToGlobal(end));
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(from, start + (target - start) * i / 4);
    QTest::mouseRelease(from, Qt::LeftButton, {}, target);
  }
  QPoint centre(const TAA_Label* l) const { return l->Bounds().center(); }
  TAA_Label* editable(TAA_CellObject* cell, int index, const QString& value) {
    TAA_Label* l = cell->GetLabel(index);
    l->SetValue(value);
    l->OffsetOrigin = ooTopLeft;
    l->UpdatePosition(true);
    return l;
  }
  bool waitEditor(TAA_Label* l, bool open) {
    return QTest::qWaitFor([&] { return l->EditorOpen() == open; }, qvtest::kWaitCeilingMs);
  }
};

TEST_F(SheetWidgetTest, CellDraggedFromTheBarToTheSheetAsksTheOwner) {
  ShowWindow();
  TAA_CellObject* cell = Place(1, 0, 0, 7);
  cell->ValveGlyph = 2;
  struct Ask {
    TAA_CellObject* target;
    int kind, column, row;
    bool hasData;
  };
  std::vector<Ask> asked;
  int dropped = 0;
  bool ownerAccepts = false;
  manager->OnDragDropCanAccept = [&](TAA_CellObject* dragged, TAA_CellObject* target, bool& accept) {
    EXPECT_EQ(dragged, cell);
    asked.push_back({target, target->ContainerKind(), target->GridX(), target->GridY(), target->Data.isValid()});
    accept = ownerAccepts && target->ContainerKind() == 2;
  };
  manager->OnDragDropped = [&](TAA_CellObject* dragged, TAA_CellObject* target) {
    ++dropped;
    // The owner performs the drop.
    dragged->SetContainerKind(2);
    dragged->SetGridX(target->GridX());
    dragged->SetGridY(target->GridY());
  };

  // Refused: the cell stays on the bar and nothing is dropped.
  drag(bar, {75, 56}, sheet, {2 * 150 + 20, 112 + 30});
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(cell->Parent(), bar);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().kind, 2);
  EXPECT_EQ(asked.back().column, 2);
  EXPECT_EQ(asked.back().row, 1);
  EXPECT_FALSE(asked.back().hasData);  // an empty place
  EXPECT_FALSE(manager->Dragging());
  EXPECT_EQ(manager->GetCellCount(), 1);  // the temporary places are gone

  // Accepted: the owner moves it.
  ownerAccepts = true;
  drag(bar, {75, 56}, sheet, {2 * 150 + 20, 112 + 30});
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(cell->Parent(), sheet);
  EXPECT_EQ(cell->GridX(), 2);
  EXPECT_EQ(cell->GridY(), 1);
  EXPECT_EQ(manager->GetCellCount(), 1);
}

TEST_F(SheetWidgetTest, SheetCellOverABarCellIsRefusedBeforeTheOwnerIsAsked) {
  ShowWindow();
  Place(2, 0, 0, 1);
  TAA_CellObject* onBar = Place(1, 3, 0, 2);
  std::optional<bool> answerSeen;
  bool turn = false;
  int dropped = 0;
  manager->OnDragDropCanAccept = [&](TAA_CellObject*, TAA_CellObject* target, bool& accept) {
    if (target != onBar) return;
    answerSeen = accept;
    if (turn) accept = true;
  };
  manager->OnDragDropped = [&](TAA_CellObject*, TAA_CellObject* target) { dropped += target == onBar; };
  drag(sheet, {75, 56}, bar, {3 * 150 + 75, 50});
  ASSERT_TRUE(answerSeen.has_value());
  EXPECT_FALSE(*answerSeen);
  EXPECT_EQ(dropped, 0);
  EXPECT_FALSE(onBar->LastDragAnswer);

  turn = true;  // the handler may still turn it
  answerSeen.reset();
  drag(sheet, {75, 56}, bar, {3 * 150 + 75, 50});
  EXPECT_EQ(answerSeen, std::optional<bool>(false));
  EXPECT_EQ(dropped, 1);
}

TEST_F(SheetWidgetTest, DropOnAnEmptyPlaceWithMarginsReportsTheGridPlace) {
  ShowWindow();
  sheet->HMargin = sheet->VMargin = 20;
  TAA_CellObject* cell = Place(1, 0, 0);
  QPoint place(-1, -1);
  manager->OnDragDropped = [&](TAA_CellObject*, TAA_CellObject* target) {
    if (!target->Data.isValid()) place = {target->GridX(), target->GridY()};
  };
  drag(bar, {75, 56}, sheet, {20 + 160, 20 + 10});
  EXPECT_EQ(place, QPoint(1, 0));
  EXPECT_EQ(cell->Parent(), bar);  // the canvas itself never moves a cell
}

TEST_F(SheetWidgetTest, ContextMenuOfASheetCellGoesToTheOwner) {
  ShowWindow();
  TAA_CellObject* onSheet = Place(2, 1, 1, 5);
  Place(1, 0, 0, 6);
  std::vector<std::pair<int, QPoint>> popups;
  manager->OnPopupMenu = [&](TAA_CellObject* cell, const QPoint& at) { popups.emplace_back(cell->Data.toInt(), at); };
  auto rightClick = [](QWidget* w, QPoint pos) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(rightClick(sheet, onSheet->Bounds().center()));
  EXPECT_TRUE(rightClick(bar, {75, 56}));  // handled, but the bar's cells have no menu
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].first, 5);
  EXPECT_EQ(popups[0].second, sheet->mapToGlobal(onSheet->Bounds().center()));
}

TEST_F(SheetWidgetTest, LabelDraggedAtHalfZoomMovesItsOffsetsAndItsGroup) {
  ShowWindow();
  TAA_CellObject* cell = Place(2, 2, 2);
  TAA_CellObject* other = Place(2, 4, 2);
  TAA_Label* label = editable(cell, 0, QStringLiteral("QJX-1.0KVL3"));
  TAA_Label* mate = editable(cell, 1, QStringLiteral("12.0 m"));
  mate->OffsetOrigin = ooBottomLeft;
  TAA_Label* stranger = editable(other, 1, QStringLiteral("3.0 m"));
  manager->SetZoom(0.5);
  std::vector<int> moved;
  manager->OnTextMoved = [&](TAA_CellObject* c, int index) { moved.push_back(c == cell ? index : -1); };

  const QPoint start = centre(label);
  const int left = label->Left();
  QTest::mousePress(sheet, Qt::LeftButton, {}, start);
  QTest::mouseMove(sheet, start + QPoint(4, 0));
  QTest::mouseMove(sheet, start + QPoint(10, 0));
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, start + QPoint(10, 0));
  EXPECT_EQ(label->XOffset, 20);
  EXPECT_EQ(label->XOffsetZoomed, 10);
  EXPECT_EQ(label->YOffset, 0);
  EXPECT_EQ(label->Left(), left + 10);
  EXPECT_EQ(moved, std::vector<int>{0});
  EXPECT_FALSE(label->EditorOpen());  // a drag is not a click

  // A group moves together; labels of another cell in the same group stay.
  label->AA_Group = mate->AA_Group = stranger->AA_Group = 7;
  const int mateLeft = mate->Left(), strangerLeft = stranger->Left();
  QTest::mousePress(sheet, Qt::LeftButton, {}, centre(label));
  QTest::mouseMove(sheet, centre(label) + QPoint(-6, 8));
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, centre(label));
  EXPECT_EQ(label->XOffset, 8);
  EXPECT_EQ(mate->XOffset, -12);
  EXPECT_EQ(mate->YOffset, 16);
  EXPECT_EQ(mate->Left(), mateLeft - 6);
  EXPECT_EQ(stranger->Left(), strangerLeft);
  EXPECT_EQ(stranger->XOffset, 0);

  // Not allowed beyond the visible part of the scroll box.
  manager->EnableLabelDrag = true;
  box->horizontalScrollBar()->setValue(0);
  QTest::mousePress(sheet, Qt::LeftButton, {}, centre(stranger));
  QTest::mouseMove(sheet, centre(stranger) + QPoint(5000, 0));
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, centre(stranger));
  EXPECT_EQ(stranger->Left() + stranger->Width(), sheet->VisibleArea().right() + 1);
  // Against that edge a move goes nowhere and is still a move: the owner hears of it, and the
  // release opens no editor.
  moved.clear();
  const int strangerX = stranger->XOffset;
  QTest::mousePress(sheet, Qt::LeftButton, {}, centre(stranger));
  QTest::mouseMove(sheet, centre(stranger) + QPoint(40, 0));
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, centre(stranger));
  EXPECT_EQ(stranger->XOffset, strangerX);
  EXPECT_EQ(moved, std::vector<int>{-1});
  EXPECT_FALSE(stranger->EditorOpen());

  // Switched off, the mouse leaves labels where they are.
  manager->EnableLabelDrag = false;
  const int x = label->XOffset;
  QTest::mousePress(sheet, Qt::LeftButton, {}, centre(label));
  QTest::mouseMove(sheet, centre(label) + QPoint(30, 0));
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, centre(label) + QPoint(30, 0));
  EXPECT_EQ(label->XOffset, x);
}

TEST_F(SheetWidgetTest, EditorCommitsWithEnterMovesWithTabAndKeepsARefusedText) {
  ShowWindow();
  TAA_CellObject* first = Place(2, 0, 0, 1);
  TAA_CellObject* second = Place(2, 1, 0, 2);
  TAA_Label* a = editable(first, 2, QStringLiteral("5"));
  a->SetPrefix(QStringLiteral("L="));
  a->SetSuffix(QStringLiteral(" m"));
  TAA_Label* b = editable(second, 2, QStringLiteral("7"));
  QStringList changes;
  manager->OnTextChanged = [&](TAA_CellObject* cell, int index, const QString& text, bool& accept) {
    changes << QStringLiteral("%1/%2/%3").arg(cell->Data.toInt()).arg(index).arg(text);
    accept = text != QLatin1String("bad");
  };

  // A click opens the editor on the value, all selected.
  QTest::mouseClick(sheet, Qt::LeftButton, {}, centre(a));
  ASSERT_TRUE(waitEditor(a, true));
  QPlainTextEdit* edit = a->Editor()->Edit();
  EXPECT_EQ(edit->toPlainText(), "5");
  EXPECT_EQ(a->Editor()->PrefixLabel()->text(), "L=");
  EXPECT_EQ(a->Editor()->SuffixLabel()->text(), " m");
  QTest::keyClicks(edit, QStringLiteral("12"));
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(waitEditor(a, false));
  EXPECT_EQ(a->Value(), "12");
  EXPECT_EQ(a->Caption(), "L=12 m");
  EXPECT_EQ(changes, QStringList{"1/2/12"});

  // Tab moves to the next label in reading order; Shift+Tab from the first wraps to the last.
  QTest::mouseClick(sheet, Qt::LeftButton, {}, centre(a));
  ASSERT_TRUE(waitEditor(a, true));
  QTest::keyClick(a->Editor()->Edit(), Qt::Key_Tab);
  ASSERT_TRUE(waitEditor(b, true));
  ASSERT_TRUE(waitEditor(a, false));
  QTest::keyClick(b->Editor()->Edit(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(waitEditor(a, true));
  ASSERT_TRUE(waitEditor(b, false));
  QTest::keyClick(a->Editor()->Edit(), Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_TRUE(waitEditor(b, true));
  EXPECT_EQ(changes.size(), 1);  // unchanged texts ask nothing

  // Refused: the editor stays open, the change undone, Value equal to the editor's text.
  QPlainTextEdit* editB = b->Editor()->Edit();
  editB->selectAll();
  QTest::keyClicks(editB, QStringLiteral("bad"));
  QTest::keyClick(editB, Qt::Key_Return);
  qvtest::Flush();  // the deferred calls (a focus change commits later) have their turn
  EXPECT_TRUE(b->EditorOpen());
  EXPECT_EQ(changes.last(), "2/2/bad");
  EXPECT_EQ(b->Value(), editB->toPlainText());
  EXPECT_NE(b->Value(), "bad");
  EXPECT_TRUE(QTest::qWaitFor([&] { return editB->hasFocus(); }, qvtest::kWaitCeilingMs));
  // A second try is taken.
  editB->selectAll();
  QTest::keyClicks(editB, QStringLiteral("9"));
  QTest::keyClick(editB, Qt::Key_Enter);
  ASSERT_TRUE(waitEditor(b, false));
  EXPECT_EQ(b->Value(), "9");
}

// A page deleted while one of its labels is being typed in (the window's NEXT or CLOSE takes no
// keyboard, so the editor is still open): the window keeps no focus on any freed control, and
// coming back to the window after another gives the keyboard to a living one.
TEST_F(SheetWidgetTest, APageFreedWhileALabelIsTypedInLeavesTheWindowNoFreedFocus) {
  QWidget main;
  main.resize(1300, 900);
  window->setParent(&main);
  ASSERT_TRUE(qvtest::ShowActive(&main));
  TAA_Label* a = editable(Place(2, 0, 0, 1), 2, QStringLiteral("5"));
  QTest::mouseClick(sheet, Qt::LeftButton, {}, centre(a));
  ASSERT_TRUE(waitEditor(a, true));
  QTest::keyClicks(a->Editor()->Edit(), QStringLiteral("12"));
  ASSERT_TRUE(a->Editor()->Edit()->hasFocus());

  // As a page frees its children: the panel holding the sheet before the drawing manager.
  delete box;
  window.reset();
  QWidget* focus = main.focusWidget();
  EXPECT_TRUE(focus == nullptr || focus == &main || main.findChildren<QWidget*>().contains(focus))
      << "the window's focus is on a freed control";
  // Another window and back: the window hands its keyboard to its focus control.
  {
    QWidget other;
    ASSERT_TRUE(qvtest::ShowActive(&other));
  }
  EXPECT_TRUE(qvtest::ShowActive(&main));
}

TEST_F(SheetWidgetTest, EditorOfASingleLabelAndOfReadOnlyLabels) {
  ShowWindow();
  TAA_CellObject* cell = Place(2, 1, 1);
  TAA_Label* only = editable(cell, 0, QStringLiteral("__"));
  TAA_Label* fixed = editable(cell, 1, QStringLiteral("fixed"));
  fixed->OffsetOrigin = ooBottomLeft;
  fixed->AA_ReadOnly = true;
  fixed->UpdatePosition(true);
  QTest::mouseClick(sheet, Qt::LeftButton, {}, centre(fixed));
  qvtest::Flush();  // the deferred calls (a focus change commits later) have their turn
  EXPECT_FALSE(fixed->EditorOpen());
  QTest::mouseClick(sheet, Qt::LeftButton, {}, centre(only));
  ASSERT_TRUE(waitEditor(only, true));
  EXPECT_EQ(only->Editor()->Edit()->toPlainText(), "");  // "__" stands for empty
  QTest::keyClick(only->Editor()->Edit(), Qt::Key_Tab);
  qvtest::Flush();  // the deferred calls (a focus change commits later) have their turn
  EXPECT_TRUE(only->EditorOpen());  // nothing else to go to
  // Left unchanged, its value is empty and it still shows "__": the caption is rebuilt only
  // when a text changes.
  QTest::keyClick(only->Editor()->Edit(), Qt::Key_Return);
  ASSERT_TRUE(waitEditor(only, false));
  EXPECT_EQ(only->Value(), "");
  EXPECT_EQ(only->Caption(), "__");
  QTest::mouseClick(sheet, Qt::LeftButton, {}, centre(only));
  ASSERT_TRUE(waitEditor(only, true));
  QTest::keyClicks(only->Editor()->Edit(), QStringLiteral("4"));
  QTest::keyClick(only->Editor()->Edit(), Qt::Key_Return);
  ASSERT_TRUE(waitEditor(only, false));
  EXPECT_EQ(only->Caption(), "4");
}

TEST_F(SheetWidgetTest, EditorScrollsItsLabelIntoViewAndGrowsWhileTyping) {
  ShowWindow();
  TAA_CellObject* cell = Place(2, 12, 1);  // beyond the right edge of the scroll box
  TAA_Label* label = editable(cell, 0, QStringLiteral("1"));
  ASSERT_GT(label->Left(), sheet->VisibleArea().right());
  label->OpenEditor();
  ASSERT_TRUE(label->EditorOpen());
  const QRect visible = sheet->VisibleArea();
  EXPECT_GT(box->horizontalScrollBar()->value(), 0);
  EXPECT_TRUE(visible.contains(label->Bounds())) << visible.x() << " " << label->Left();
  QPlainTextEdit* edit = label->Editor()->Edit();
  const int width = label->Editor()->width();
  ASSERT_LT(width, 100);
  QTest::keyClicks(edit, QStringLiteral("123456"));
  EXPECT_GE(label->Editor()->width(), width + 30);
  EXPECT_EQ(label->Editor()->width() % 30, width % 30);
}

// A small piping layout with every glyph, painted at zoom 1 and 0.5. Set QV_CANVAS_GRABS
// to a folder to keep the pictures.
TEST_F(SheetWidgetTest, PaintedSheetShowsEveryGlyph) {
  sheet->resize(8 * 150 + 40, 6 * 112 + 40);
  sheet->HMargin = sheet->VMargin = 20;
  QImage unit(120, 70, QImage::Format_RGB32);
  unit.fill(Qt::white);
  {
    QPainter p(&unit);
    p.setPen(Qt::darkGray);
    p.setBrush(QColor(0xD3, 0xD4, 0xD5));
    p.drawRect(5, 5, 110, 60);
    p.drawText(QRect(5, 5, 110, 60), Qt::AlignCenter, QStringLiteral("OU"));
  }
  auto item = [&](int x, int y, quint8 in, TPipeSet out) {
    TAA_CellObject* c = Place(2, x, y);
    c->SetInputPipe(in);
    c->SetOutputPipes(out);
    return c;
  };
  const TPipeSet E = PipeBit(PipeEast), S = PipeBit(PipeSouth), W = PipeBit(PipeWest), N = PipeBit(PipeNorth);
  TAA_CellObject* ou = item(0, 0, 0, S);
  ou->SetPicture(unit);
  TAA_Label* ref = ou->GetLabel(0);
  ref->SetValue(QStringLiteral("VRO-8KVL2"));
  ref->OffsetOrigin = ooTop;
  ref->UpdatePosition(true);
  item(0, 1, PipeNorth, E);  // elbow
  // Input and outputs of each branch code.
  const std::pair<quint8, TPipeSet> branches[12] = {{PipeNorth, E | S}, {PipeNorth, W | S}, {PipeNorth, E | W},
                                                    {PipeEast, N | W},  {PipeEast, S | W},  {PipeEast, N | S},
                                                    {PipeSouth, E | N}, {PipeSouth, W | N}, {PipeSouth, E | W},
                                                    {PipeWest, N | E},  {PipeWest, S | E},  {PipeWest, N | S}};
  for (int code = 1; code <= 12; ++code) {
    const auto [in, out] = branches[code - 1];
    TAA_CellObject* c = item((code - 1) % 6 + 1, (code - 1) / 6 + 1, in, out);
    c->BranchGlyph = static_cast<quint8>(code);
    c->MainBranch = code % 4 == 0;
    TAA_Label* len = c->GetLabel(2);
    len->SetValue(QString::number(code * 1.5, 'f', 1));
    len->SetSuffix(QStringLiteral(" m"));
    len->OffsetOrigin = ooInputPipe;
    len->UpdatePosition(true);
  }
  for (int code = 1; code <= 4; ++code) {
    TAA_CellObject* v = item(code, 3, code == 1 || code == 3 ? PipeNorth : PipeWest, code % 2 ? S : E);
    v->ValveGlyph = static_cast<quint8>(code);
    TAA_CellObject* s = item(code, 4, static_cast<quint8>(code), 0);
    s->StopperGlyph = static_cast<quint8>(code);
  }
  for (int code = 1; code <= 5; ++code) {
    TAA_CellObject* h = item(code + 1, 5, code == 1 ? PipeNorth : PipeWest, S | (code < 4 ? E : 0));
    h->HeaderGlyph = static_cast<quint8>(code);
  }
  TAA_CellObject* iu = item(0, 5, PipeNorth, 0);
  iu->SetPicture(unit);
  TAA_Label* comment = iu->GetLabel(10);
  comment->OffsetOrigin = ooComment;
  comment->ShowRect = true;
  comment->SetValue(QStringLiteral("Ceiling void"));
  comment->XOffset = comment->XOffsetZoomed = 30;
  comment->UpdatePosition(true);
  item(0, 2, 0, N | S);
  item(0, 3, 0, N | S);
  item(0, 4, 0, N | S);

  const QString folder = qEnvironmentVariable("QV_CANVAS_GRABS");
  for (const double zoom : {1.0, 0.5}) {
    manager->SetZoom(zoom);
    const QImage img = Paint(sheet);
    // Something of every kind shows: grid grey, pipe blue, glyph black and red, picture.
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 1)
      for (int x = 0; x < img.width(); x += 1) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    for (QRgb c : {QRgb(0xB1B2B5), QRgb(0x0000FF), QRgb(0x000000), QRgb(0xFF0000), QRgb(0xD3D4D5)})
      EXPECT_TRUE(colours.contains(c)) << zoom << " " << std::hex << c;
    if (!folder.isEmpty()) {
      QDir().mkpath(folder);
      img.save(QStringLiteral("%1/sheet_zoom_%2.png").arg(folder).arg(zoom == 1.0 ? "1" : "0.5"));
    }
  }
  // The same routines paint a printer page at a larger scale.
  QImage print(sheet->width() * 2, sheet->height() * 2, QImage::Format_RGB32);
  QPainter p(&print);
  sheet->Render(p, 2.0, {false, false});
  p.end();
  if (!folder.isEmpty()) print.save(folder + QStringLiteral("/sheet_print_x2.png"));
  EXPECT_EQ(print.pixelColor(0, 0), QColor(Qt::white));
}

}  // namespace
}  // namespace qvtest
