// Small title-area button (close, help, maximise, minimise, restore) of the borderless windows.
#pragma once

#include <QWidget>

#include <functional>

enum class TCaptionButtonType { cbtClose, cbtHelp, cbtMax, cbtMin, cbtRestore };

class TCaptionButton : public QWidget {
  Q_OBJECT
 public:
  explicit TCaptionButton(QWidget* parent = nullptr);

  std::function<void(QObject* sender)> OnClick;

  TCaptionButtonType ButtonType() const { return type_; }
  void SetButtonType(TCaptionButtonType value);
  // Changes only the drawing: a "disabled" button still raises its clicks.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool ForceSystemMetrics() const { return forceSystemMetrics_; }
  void SetForceSystemMetrics(bool value);
  bool UseRegionRoundCorner() const { return roundCorner_; }
  void SetUseRegionRoundCorner(bool value);
  bool Hot() const { return hot_; }

  // The size the system metrics give a caption button.
  static QSize SystemSize();

 signals:
  void Click();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void ApplySystemMetrics();
  void ApplyRegion();

  TCaptionButtonType type_ = TCaptionButtonType::cbtClose;
  bool enabled_ = true;
  bool forceSystemMetrics_ = true;
  bool roundCorner_ = false;
  bool hot_ = false;
  bool captured_ = false;
};
