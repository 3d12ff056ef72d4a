// Rich-text edit that tracks whether its last vertical scroll ended at the bottom.
#pragma once

#include <QTextEdit>

class TExRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TExRichEdit(QWidget* parent = nullptr);
  bool isScrolling() const { return scrolling_; }
  bool atBottom() const { return atBottom_; }

 private:
  void ScrollEnded();

  bool scrolling_ = false;
  bool atBottom_ = true;
};
