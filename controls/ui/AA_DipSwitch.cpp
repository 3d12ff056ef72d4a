#include "controls/ui/AA_DipSwitch.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "platform/data/TDataSet.h"
#include "platform/data/TField.h"
#include "platform/sys/ErrorBoundary.h"

TAA_DipSwitch::TAA_DipSwitch(QWidget* parent)
    : QWidget(parent),
      m_rotary(DipSwitchPicture(QStringLiteral("TAA_DIPSWITCH_ROTARY_SCREEN"))),
      m_rotary10(DipSwitchPicture(QStringLiteral("TAA_DIPSWITCH_ROTARY10_SCREEN"))) {
  dataLink_.OnDataChange = [this](TFieldDataLink* link) {
    ReadSwitchField();
    if (link->Field()) update();
  };
  dataLink_.OnUpdateData = [this](TFieldDataLink*) { WriteSwitchField(); };
  dataLink_.OnEditingChange = nullptr;
  resize(sizeHint());
}

TAA_DipSwitch::~TAA_DipSwitch() {
  dataLink_.OnDataChange = nullptr;
  dataLink_.OnUpdateData = nullptr;
}

void TAA_DipSwitch::SetNumberOfDipSwitch(int count) {
  m_bank.SetNumberOfDipSwitch(count);
  update();
}

void TAA_DipSwitch::SetPosition(qint32 position) {
  m_bank.SetPosition(position);
  update();
}

void TAA_DipSwitch::SetSwitchStyle(TSwitchStyle style) {
  m_bank.SetSwitchStyle(style);
  update();
}

const QImage* TAA_DipSwitch::Dial() const {
  if (m_bank.SwitchStyle() == TSwitchStyle::ssRotary) return &m_rotary;
  if (m_bank.SwitchStyle() == TSwitchStyle::ssRotaryAndDip) return &m_rotary10;
  return nullptr;
}

void TAA_DipSwitch::ReadSwitchField() {
  TField* field = Field();
  m_bank.ReadValue(field && !field->IsNull() ? QVariant(field->AsString()) : QVariant());
}

void TAA_DipSwitch::WriteSwitchField() {
  if (m_positionField.isEmpty() || !Field()) return;
  const qint32 position = m_bank.PositionFromSwitches();
  bool accept = true;
  if (OnChangeSwitch) OnChangeSwitch(this, quint32(position), accept);
  if (!accept) {
    ReadSwitchField();  // the switches return to the stored value
    update();
    return;
  }
  m_bank.SetPosition(position);
  dataLink_.DataSet()->FieldByName(m_positionField)->SetAsInteger(position);
  Field()->SetAsString(FormatSwitchValue(m_bank.NumberOfDipSwitch(), m_bank.SwitchStyle(), position));
  update();
}

void TAA_DipSwitch::DragOverAt(QPoint at) {
  if (m_positionField.isEmpty()) return;  // display only
  // The handler is told of the point; the control's own drag is accepted whatever it answers.
  bool accept = true;
  if (OnDragOver) OnDragOver(this, at, accept);
  if (dataLink_.CanModify()) dataLink_.Edit();
  // A record that cannot be edited keeps its bank: nothing changes on screen either.
  if (!dataLink_.Editing()) return;
  // In a record grid the last paint may have been another record's copy: start from this one.
  ReadSwitchField();
  const QImage* dial = Dial();
  if (!DrawSwitch(nullptr, m_bank.NumberOfDipSwitch(), m_bank.SwitchStyle(), m_bank.Switches(), 0, 0, 1, dial,
                  kRotaryPictureSize, kRotaryPictureSize, true, at.x(), at.y()))
    return;  // no switch under the pointer changed: nothing to write
  dataLink_.SetModified();
  dataLink_.UpdateRecord();
}

QSize TAA_DipSwitch::sizeHint() const {
  QFont small = font();
  small.setPointSize(8);
  const QSizeF s = SwitchLogicalSize(m_bank.NumberOfDipSwitch(), m_bank.SwitchStyle(), QFontMetricsF(small, this).height());
  return QSize(int(std::ceil(s.width())) + 1, int(std::ceil(s.height())) + 1);
}

void TAA_DipSwitch::paintEvent(QPaintEvent*) {
  sys::RunInBoundary([&] {
    if (OnPaint) OnPaint(this);
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    ReadSwitchField();  // each copy in a record grid shows its own record
    DrawSwitch(&p, m_bank.NumberOfDipSwitch(), m_bank.SwitchStyle(), m_bank.Switches(), 0, 0, 1, Dial(),
               kRotaryPictureSize, kRotaryPictureSize, false, 0, 0);
  });
}

void TAA_DipSwitch::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_positionField.isEmpty()) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_dragging = true;
  setCursor(Qt::PointingHandCursor);
  sys::RunInBoundary([&] { DragOverAt(event->position().toPoint()); });
}

void TAA_DipSwitch::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  sys::RunInBoundary([&] { DragOverAt(event->position().toPoint()); });
}

void TAA_DipSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  m_dragging = false;
  unsetCursor();
}

// moc's code for the classes of AA_DipSwitch.h, compiled in this unit rather than a unit of its own.
#include "moc_AA_DipSwitch.cpp"
