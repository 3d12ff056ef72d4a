// The about box: program logo, version and links; any key or a click on the box (not on a
// link, which opens its address) closes it.
#pragma once

#include <QDialog>

class QLabel;
class TImage;

class TForm_About : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_About(QWidget* parent = nullptr);
  TImage* Image_Background = nullptr;
  QLabel* Label_YBX_Version = nullptr;
  QLabel* Label_ByORV = nullptr;
  QLabel* Label_Link_Maker = nullptr;
  QLabel* Label_Link_Firm = nullptr;
  QLabel* Label_Link_Product = nullptr;

  // The links' addresses: settings "About/MakerUrl", "About/FirmUrl", "About/ProductUrl".
  static QString LinkAddress(const QString& key);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the about box modally over the main window.
void ShowAbout();
