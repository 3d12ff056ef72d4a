// The forms' check boxes, radio buttons, panels and group boxes; the first three can stop painting
// while a form rebuilds them.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPaintEvent>
#include <QRadioButton>

template <class Base>
class TPaintSwitch : public Base {
 public:
  using Base::Base;
  bool PaintStopped() const { return stopped_; }
  void SetPaintStopped(bool value) {
    stopped_ = value;
    if (!value) this->update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!stopped_) Base::paintEvent(event);
  }

 private:
  bool stopped_ = false;
};

class TAA_CheckBox : public TPaintSwitch<QCheckBox> {
  Q_OBJECT
 public:
  explicit TAA_CheckBox(QWidget* parent = nullptr) : TPaintSwitch<QCheckBox>(parent) {}
};

class TAA_RadioButton : public TPaintSwitch<QRadioButton> {
  Q_OBJECT
 public:
  explicit TAA_RadioButton(QWidget* parent = nullptr) : TPaintSwitch<QRadioButton>(parent) {}
};

// Panels of the forms have no bevel.
class TAA_PanelStd : public TPaintSwitch<QFrame> {
  Q_OBJECT
 public:
  explicit TAA_PanelStd(QWidget* parent = nullptr) : TPaintSwitch<QFrame>(parent) {
    setFrameShape(QFrame::NoFrame);
  }
};

class TAA_GroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit TAA_GroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
};
