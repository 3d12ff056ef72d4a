#pragma once
// A document page hosted in the real main window over the test's seeded databases: project 1
// open, the selection and drawing modules made, the document pages registered, the working
// folder in a temporary one, and every document page freed afterwards.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QMap>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/pages/uForm_Project.h"
#include "app/uDataModule_Project.h"
#include "app/ui/uForm_Draw.h"
#include "documents/uDocumentPages.h"
#include "documents/uForm_Lokring_Quotation.h"
#include "documents/uForm_Product_Description.h"
#include "documents/uForm_Quotation.h"
#include "drawings/core/uDataModule_Drawing.h"
#include "selection/uDataModule_Selection.h"
#include "tests/support/MessageDialogAnswerer.h"
#include "tests/support/ReferenceDbFixture.h"
#include "tests/support/Waits.h"

namespace qvtest {

// The product-description documents the build ships, where the program of this build looks for
// them: ProductDesc/ beside its bin/ folder.
inline QString ShippedProductDocuments() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../ProductDesc")) + u'/';
}

// The bytes of a whole shipped product document: a copy into the book or the revision's folder is
// checked as an imported document is, so a stand-in must be a real one.
inline QByteArray WholeProductDocument() {
  const QStringList shipped = QDir(ShippedProductDocuments()).entryList({QStringLiteral("*.odt")});
  if (shipped.isEmpty()) return {};
  QFile file(ShippedProductDocuments() + shipped.first());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The committed user database: each table's row count and a checksum of its rows, and each
// generator's value. A refused input leaves it as it was. Read at one moment, through the reader
// (a test that takes many keeps one reader: its connection loads the tables' metadata once).
inline QMap<QString, QString> UserDatabaseFingerprint(AppDbTest::CommittedReader& reader) {
  QMap<QString, QString> out;
  reader.Renew();
  for (const QVariantList& t : reader.Rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL")) {
    const QString table = t.value(0).toString();
    QStringList rows;
    for (const QVariantList& row : reader.Rows("SELECT * FROM " + table)) {
      QStringList values;
      for (const QVariant& v : row)
        values << (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString());
      rows << values.join(u'|');
    }
    rows.sort();
    out[table] = QString::number(rows.size()) + u' ' +
                 QCryptographicHash::hash(rows.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex();
  }
  for (const QVariantList& g : reader.Rows("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE "
                                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0")) {
    const QString name = g.value(0).toString();
    out["GEN " + name] = reader.Rows("SELECT GEN_ID(" + name + ", 0) FROM RDB$DATABASE").value(0).value(0).toString();
  }
  reader.Renew();
  return out;
}
inline QMap<QString, QString> UserDatabaseFingerprint(const QString& userPath) {
  AppDbTest::CommittedReader reader(userPath);
  return UserDatabaseFingerprint(reader);
}

class DocumentPageTest : public ReferenceDbTest {
 protected:
  void SetUp() override {
    ReferenceDbTest::SetUp();
    if (HasFatalFailure()) return;
    project = std::make_unique<TDataModule_Project>(nullptr, false);
    DataModule_Project = project.get();
    project->OpenProject(1);
    savedServices = SelectionServices();
    SelectionServices().CurrentRevisionId = [] { return DataModule_Project->CurrentRevisionId(); };
    selection = std::make_unique<TDataModule_Selection>();
    DataModule_Selection = selection.get();
    drawings = std::make_unique<TDatamodule_Drawing>();
    Datamodule_Drawing = drawings.get();
    RegisterDocumentPages();
    savedWorkingDir = manager->WorkingDir;
    manager->WorkingDir = work.path() + u'/';
    draw = new TForm_Draw;
    draw->resize(1024, 743);
    draw->show();
  }
  void TearDown() override {
    delete Form_Product_Description.data();
    delete Form_Quotation.data();
    delete Form_Lokring_Quotation.data();
    delete Form_Commission.data();
    delete Form_Project_End.data();
    delete draw;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Datamodule_Drawing = nullptr;
    drawings.reset();
    DataModule_Selection = nullptr;
    selection.reset();
    SelectionServices() = savedServices;
    DataModule_Project = nullptr;
    project.reset();
    manager->WorkingDir = savedWorkingDir;
    ReferenceDbTest::TearDown();
  }
  // Opens the page as the main window does; no message may come up on the way.
  template <class Page>
  Page* Open(QPointer<Page>& page) {
    EXPECT_TRUE(draw->OpenPage(page, nullptr, true));
    EXPECT_TRUE(qvtest::ChildTimersFired(page.data()));
    EXPECT_TRUE(messages.Texts.isEmpty()) << messages.Texts.join(u'\n').toStdString();
    return page;
  }
  // The window as the screen shows it (under a window manager, else as Qt paints it), when
  // QV_GRAB_DIR names a folder.
  static void Grab(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("QV_GRAB_DIR");
    if (dir.isEmpty()) return;
    // A real interval: the window system paints the window, and nothing here tells when it has.
    QTest::qWait(200);
    QScreen* screen = w->screen();
    const QPixmap shot = screen ? screen->grabWindow(w->winId()) : QPixmap();
    (shot.isNull() ? w->grab() : shot).save(dir + "/" + name + ".png");
  }

  QString savedWorkingDir;
  QTemporaryDir work;
  std::unique_ptr<TDataModule_Project> project;
  std::unique_ptr<TDataModule_Selection> selection;
  std::unique_ptr<TDatamodule_Drawing> drawings;
  TSelectionServices savedServices;
  TForm_Draw* draw = nullptr;
  MessageDialogAnswerer messages;
};

}  // namespace qvtest
