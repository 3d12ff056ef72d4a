#include "Comp/ui/ExRichEdit.h"

#include <QScrollBar>

TExRichEdit::TExRichEdit(QWidget* parent) : QTextEdit(parent) {
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::sliderPressed, this, [this] { scrolling_ = true; });
  connect(bar, &QScrollBar::sliderReleased, this, [this] { ScrollEnded(); });
  // Steps and pages end at once; a drag ends on release.
  connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
    if (bar->isSliderDown()) scrolling_ = true;
    else ScrollEnded();
  });
}

void TExRichEdit::ScrollEnded() {
  const QScrollBar* bar = verticalScrollBar();
  scrolling_ = false;
  atBottom_ = bar->maximum() <= bar->minimum() || bar->value() >= bar->maximum();
}

// moc's code for the classes of ExRichEdit.h, compiled in this unit rather than a unit of its own.
#include "moc_ExRichEdit.cpp"
