#pragma once
// The indoor-unit step opened on a stored selection, with helpers that read its grid and answer
// the questions it asks.
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

#include "Comp/AA_DBControls/AA_DBGridEdit.h"
#include "tests/selection_ui/SelectionUiFixture.h"
#include "tests/support/GridClicks.h"
#include "tests/support/UserGestures.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowActivation.h"

namespace qvtest {

class IndoorStepTest : public SelectionUiTest {
 protected:
  // Stores the selection and opens the indoor-unit step.
  void enter(int mode, int bits, const QStringList& sql = {}) {
    storeSelection(mode, bits);
    if (!sql.isEmpty()) qvtest::AppDbTest::Exec(user(), sql);
    openTypePage();
    next();
    ASSERT_EQ(Form_Draw->CurrentPage.data(), Form_Selection.data()) << dialogs.join('|').toStdString();
    ASSERT_TRUE(qvtest::TimersFired({&Form_Selection->Timer_SetFocus}));  // the focus timer
  }
  // A by-load line's loads typed (2500 W each) and its unit type, the first of its list, taken by
  // keys: its range list then names each range with its capacities.
  void loadsTypedAndFirstUnitTypeChosen() {
    enter(1, 1);
    ASSERT_TRUE(goToRoomLine(0));
    typeInto("IS_HEAT_LOAD", "2500");
    typeInto("IS_TOTAL_COOLING_LOAD", "2500");
    ASSERT_TRUE(goToRoomLine(0));
    qvtest::ClickGridCell(grid(), QStringLiteral("lkup_Picture"), 1);
    auto* typeEditor = qobject_cast<TDBGridInplaceEdit*>(grid()->Editor());
    ASSERT_TRUE(typeEditor && typeEditor->isVisible());
    if (!typeEditor->ListVisible()) qvtest::UserKey(typeEditor, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(typeEditor, Qt::Key_Down);
    QTest::keyClick(typeEditor, Qt::Key_Return);
    // The type's change clears the unit, whose change runs on the page's timer: till then the
    // grid holds its input.
    ASSERT_TRUE(qvtest::TimersFired({&Form_Selection->Timer_Event_Change_IS_IU_CODE, &Form_Selection->Timer_SetFocus}));
    ASSERT_FALSE(lines()->FieldByName("IS_IU_TYPE")->AsString().isEmpty());
  }
  int visibleLines() const {
    int n = 0;
    TMemTable* m = lines();
    const TBookmark mark = m->GetBookmark();
    for (m->First(); !m->Eof(); m->Next()) ++n;
    if (m->BookmarkValid(mark)) m->GotoBookmark(mark);
    return n;
  }
  bool goToRoomLine(int index) {
    TMemTable* m = lines();
    m->First();
    for (int i = 0; i < index && !m->Eof(); ++i) m->Next();
    return !m->Eof();
  }
  bool columnVisible(const char* field) const {
    for (int i = 0; i < grid()->Columns().Count(); ++i)
      if (grid()->Columns()[i]->FieldName() == QLatin1String(field)) return grid()->Columns()[i]->GetVisible();
    return false;
  }
  // The answers of the next message dialogs, in order (Yes, No, OK...); later ones get the default.
  void answerNext(const std::vector<int>& results) {
    answerer.Sequence.resize(answerer.Shown);
    for (auto& a : answerer.Sequence)
      if (!a) a = answerer.Default;
    for (int r : results) answerer.Sequence.push_back(MessageDialogAnswerer::Close(r));
  }
  // Runs `action` on the dialog of class D once it runs modally (looked for every 20 ms until the
  // common ceiling, however late a busy machine fires the look; a later call replaces a wait still
  // running); `seen` counts the dialogs met.
  template <class D>
  void whenDialog(std::function<void(D*)> action) {
    delete waiting_;
    auto* timer = new QTimer(Form_Draw);
    waiting_ = timer;
    const QDeadlineTimer deadline(kWaitCeilingMs);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, deadline, action] {
      D* d = qobject_cast<D*>(QApplication::activeModalWidget());
      if (!d && !deadline.hasExpired()) return;
      timer->stop();
      timer->deleteLater();
      if (!d) return;
      ++seen;
      const auto answer = [&] {
        // The window system's answer to the activation comes first: left pending, it would arrive
        // once the action has closed the dialog and give the keyboard to a hidden window.
        EXPECT_TRUE(qvtest::ShowActive(d));
        action(d);
      };
      // However long the answer takes on a busy machine, the watch leaves the dialog to it.
      if (modals) modals->Answering(d, answer);
      else answer();
    });
    timer->start(20);
  }
  static void press(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }
  int seen = 0;
  QPointer<QTimer> waiting_;
  // The texts of the message dialogs shown since `from`.
  QStringList dialogsSince(int from) const { return dialogs.mid(from); }
};

}  // namespace qvtest
