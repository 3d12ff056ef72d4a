#include "app/ui/uDebug.h"

#include "app/uManager.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfDebug::TfDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("fDebug");
  setWindowTitle("Debug");
  resize(655, 608);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  TopPanel = new QWidget(this);
  TopPanel->setObjectName("TopPanel");
  TopPanel->setFixedHeight(33);
  ButtonClose = new QPushButton("Close", TopPanel);
  ButtonClose->setObjectName("ButtonClose");
  ButtonClose->setGeometry(4, 4, 75, 25);
  connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
  AA_DBGrid = new QTableView(this);
  AA_DBGrid->setObjectName("AA_DBGrid");
  AA_DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(TopPanel);
  layout->addWidget(AA_DBGrid);
}

void TfDebug::closeEvent(QCloseEvent* event) {
  // Closing hides the window; it lives until the program ends.
  Closed = true;
  hide();
  event->ignore();
}

std::array<TfDebug*, 3> CreateDebugWindows(const QStringList& arguments) {
  std::array<TfDebug*, 3> windows{};
  if (!arguments.contains(QStringLiteral("debug"))) return windows;
  try {
    EnsureManager();
    windows[0] = new TfDebug;
    windows[1] = new TfDebug;
    windows[1]->move(0, windows[1]->y());
    windows[2] = new TfDebug;
    windows[2]->move(windows[2]->x(), 100);
  } catch (...) {
    // The debug windows are for developers only: the program runs without them.
  }
  return windows;
}

// moc's code for the classes of uDebug.h, compiled in this unit rather than a unit of its own.
#include "moc_uDebug.cpp"
