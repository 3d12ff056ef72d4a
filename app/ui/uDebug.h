// Debug windows of the debug mode: a data set's rows in a grid; closing only hides them.
#pragma once

#include <QWidget>

#include <array>

class QPushButton;
class QTableView;

class TfDebug : public QWidget {
  Q_OBJECT
 public:
  explicit TfDebug(QWidget* parent = nullptr);
  QWidget* TopPanel = nullptr;
  QPushButton* ButtonClose = nullptr;
  // Shows the rows of the data set it is given (a read-only view).
  QTableView* AA_DBGrid = nullptr;
  bool Closed = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// Creates the three hidden debug windows when one argument is exactly "debug"; errors are ignored.
std::array<TfDebug*, 3> CreateDebugWindows(const QStringList& arguments);
