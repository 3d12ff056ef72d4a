#pragma once
// The data-aware switch bank: shows the bank held as a value text in a field ("8,0,5") and,
// when it names a position field, lets the user set the switches with the mouse: a press and
// every move with the button held set the switch under the pointer (dragging along a row sets
// every switch it passes), then the position field and the value text are written back. The
// record grid can hold it: every paint reads the field again, so each record shows its own bank.

#include <QImage>
#include <QWidget>

#include <functional>

#include "Comp/AA_DBControls/AA_DBCtrls.h"
#include "controls/core/AA_DipSwitch_Common.h"

class TAA_DipSwitch : public QWidget, public TFieldControlBase {
  Q_OBJECT
 public:
  // Asked before an edit is written; setting accept to false refuses it.
  using TChangeSwitchEvent = std::function<void(QObject* sender, quint32 position, bool& accept)>;
  // Told of each point of a drag over the control (device pixels); a control with a position
  // field accepts its own drag whatever the handler answers.
  using TDragOverEvent = std::function<void(QObject* sender, QPoint at, bool& accept)>;

  explicit TAA_DipSwitch(QWidget* parent = nullptr);
  ~TAA_DipSwitch() override;

  int NumberOfDipSwitch() const { return m_bank.NumberOfDipSwitch(); }
  void SetNumberOfDipSwitch(int count);
  qint32 Position() const { return m_bank.Position(); }
  void SetPosition(qint32 position);
  TSwitchStyle SwitchStyle() const { return m_bank.SwitchStyle(); }
  void SetSwitchStyle(TSwitchStyle style);
  const TDipSwitchs& Switches() const { return m_bank.Switches(); }

  void SetDataField(const QString& name) { dataLink_.SetFieldName(name); }
  // The integer field of the same data set that receives the position; empty: display only.
  QString DataField_Position() const { return m_positionField; }
  void SetDataField_Position(const QString& name) { m_positionField = name; }

  TNotifyEvent OnPaint;
  TChangeSwitchEvent OnChangeSwitch;
  TDragOverEvent OnDragOver;

  // Reads the bound field's value text (reset values without a field or with a null value).
  void ReadSwitchField();
  // Writes the switches back: asks OnChangeSwitch, then the position field and the value text.
  void WriteSwitchField();
  // One point of a drag: the switch under it changes and the record is updated.
  void DragOverAt(QPoint at);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const QImage* Dial() const;

  TDipSwitchBank m_bank;
  QString m_positionField;
  QImage m_rotary, m_rotary10;
  bool m_dragging = false;
};
