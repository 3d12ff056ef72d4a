/*
 * Builds a frameless box whose background picture fills it, with the version and three links on
 * top. The picture and the two plain labels send their mouse presses through the dialog's event
 * filter, which closes the box; the link labels have no filter, so a press there can follow the
 * link.
 */
#include "app/ui/uForm_About.h"

#include "app/ui/uSkinManager.h"
#include "app/ui/uUiServices.h"
#include "app/ui/uControlFactory.h"
#include "platform/sys/System.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSettings>

QString TForm_About::LinkAddress(const QString& key) {
  static const QHash<QString, QString> defaults = {{"MakerUrl", "https://www.quarvelon.example/authors"},
                                                   {"FirmUrl", "https://www.veltora.example/"},
                                                   {"ProductUrl", "https://www.quarvelon.example/"}};
  QSettings settings("Veltora", "Quarvelon");
  // A stored setting wins over the built-in address; a key found in neither gives an empty string.
  return settings.value("About/" + key, defaults.value(key)).toString();
}

TForm_About::TForm_About(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("Form_About");
  // The box is deleted once closed, so its pointer must not be used after exec returns.
  setAttribute(Qt::WA_DeleteOnClose);
  Image_Background = new TImage(this);
  Image_Background->setObjectName("Image_Background");
  Image_Background->installEventFilter(this);
  Label_YBX_Version = NewLabel(this, "Label_YBX_Version", "v" + UiDisplayVersion(), QRect(24, 80, 300, 20));
  Label_YBX_Version->installEventFilter(this);
  Label_ByORV = NewLabel(this, "Label_ByORV", QRect(70, 240, 200, 20));
  Label_ByORV->installEventFilter(this);
  auto link = [this](const char* name, const QString& key, int top) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    const QString address = LinkAddress(key);
    // Escaping keeps a quote or an ampersand in a configured address from breaking the markup.
    label->setText(QString("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Opened with the desktop's default program; the box stays open.
    connect(label, &QLabel::linkActivated, this, [](const QString& address) { sys::ShellOpen(address); });
    label->setGeometry(24, top, 400, 20);
    return label;
  };
  Label_Link_Product = link("Label_Link_Product", "ProductUrl", 120);
  Label_Link_Firm = link("Label_Link_Firm", "FirmUrl", 145);
  Label_Link_Maker = link("Label_Link_Maker", "MakerUrl", 170);
  resize(480, 300);
  UiApplyLanguage();
}

void TForm_About::resizeEvent(QResizeEvent*) {
  Image_Background->setGeometry(rect());
  // Lowered, the picture stays behind the labels instead of covering them.
  Image_Background->lower();
  SkinManager()->PaintBackground(Image_Background, 8, 0, 3);
  SetRoundRegionInset(this, 19);
}

void TForm_About::keyPressEvent(QKeyEvent*) { close(); }

bool TForm_About::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    close();
    // The press is consumed here, so the closing box does not handle it further.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void ShowAbout() {
  auto* about = new TForm_About(UiMainWindow());
  // Without a main window the box has no parent and keeps its default place. Otherwise the centres
  // are matched: a main window of 1280 by 800 at 0,0 has its centre at 639,399, the box of 480 by
  // 300 at 239,149, so the box moves to 400,250.
  if (QWidget* main = UiMainWindow()) about->move(main->geometry().center() - about->rect().center());
  about->exec();
}

// moc's code for the classes of uForm_About.h, compiled in this unit rather than a unit of its own.
#include "moc_uForm_About.cpp"
