#pragma once
// The current project and its revisions for every page, the lock that keeps an open project
// away from other workstations, the step a revision has reached, new revisions with a free
// label, and the deletion of a project or revision with every row under it. The chain
// statements that walk a project's or revision's rows (one per table) serve the exchange files
// too.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "app/uDataModule_Ancestor.h"

class TDataSet;
class TDataSource;
class TIBQuery;
class TIBTransaction;
class TIBUpdateSQL;

// The statements that walk the ownership chain of a project (level 0) or one revision
// (level 1). Each statement takes the key as the parameter ChainKeyParam; the delete of the
// groupings takes their keys (read first, while the lines still exist) as literals instead.
struct TProjectChainSQL {
  enum Kind { None = 0, Select = 1, Delete = 2 };

  // kind 1: "SELECT DISTINCT X.* FROM <table> X <join path> WHERE <condition>";
  // kind 2: "DELETE FROM <table> WHERE <key> IN (SELECT DISTINCT X.<key> FROM ... )".
  QString LoadCalculation3Room, LoadCalculation2Room, LoadCalculation1Room;
  QString IndoorUnitSelection, Groups, DipSwitch, LokringRecap, DrawingItems, Drawing;
  QString Room, Selection, Revision;
  QString Project;  // level 0 only
  // kind 2 only: clears DI_PARENT of the drawing items so that no item still points to another.
  QString DrawingItemsParent;
  // kind 2 only: the keys of the groupings reached through the lines (one column, GR_ID).
  QString GroupKeys;
};

// The name of the key parameter in every chain statement.
inline constexpr const char* ChainKeyParam = "CHAIN_KEY";

// Fills the chain statements of a kind (0 none: every text empty) and level (0 project,
// 1 revision). A level other than 0 or 1 gives empty texts.
void BuildProjectSQL(int kind, int level, TProjectChainSQL& sql);
// Formats a template whose arguments are written "%0:s", "%1:s", ...; a missing argument is
// an empty text.
QString FormatSQL(const QString& format, const QStringList& arguments);

// A revision with its project and the project's user, as stored (REVISION, PROJECT, USERS): what
// the book's cover and the commissioning documents' merge fields print. Found is false for a
// revision that does not exist; the user's texts are empty for a project without one.
struct TRevisionProjectUser {
  bool Found = false;
  QString RevisionLabel;  // RE_SHORT_LABEL
  QString ProjectLabel, ProjectAddress, ProjectPostalCode, ProjectCity;
  QString UserName, UserFirstName, UserPhone, UserFax, UserEMail;
};
TRevisionProjectUser ReadRevisionProjectUser(int revisionId);

class TDataModule_Project : public TDataModule_Ancestor {
 public:
  // With create: DataModuleCreate (the module follows the program's language).
  explicit TDataModule_Project(QObject* owner = nullptr, bool create = true);
  // Adds the global module to the objects start-up makes (uStartupRegistry.h).
  static void Register();
  // DataModuleDestroy: commits the search and lock transactions when they are active.
  ~TDataModule_Project() override;

  // In DataModule_Main's user transaction.
  TIBQuery* IBQuery_Project;  // one PROJECT row, parameter PROJECT_ID
  TIBUpdateSQL* IBUpdateSQL_Project;
  TDataSource* DataSource_Project;
  TIBQuery* IBQuery_Revision;  // the REVISION rows of parameter PR_ID, by RE_ID
  TIBUpdateSQL* IBUpdateSQL_Revision;
  TIBQuery* IBQ_lkup_Revision;  // the same rows, read only: where free labels are sought
  // In the module's own transactions.
  TIBQuery* IBQuery_Project_Search;  // the open-project page sets its statement
  TIBTransaction* IBTransaction_Project_Search;  // read_committed, rec_version, nowait
  TIBQuery* IBQuery_Project_Lock;
  TIBUpdateSQL* IBUpdateSQL_Project_Lock;
  TIBTransaction* IBTransaction_Project_Lock;  // read_committed, no_rec_version, nowait

  void DataModuleCreate();
  void DataModuleDestroy();

  // Records the step (0..255) a revision has reached. Without force the stored value only
  // rises; with force it is set even when lower, and the visited marks of the later steps are
  // cleared first (also when no revision is open). Commits the user transaction retaining.
  void SetLastUsedStep(int step, bool force);

  // Takes the lock of project PR_ID (-1: the current row of IBQuery_Project): an unchanged,
  // uncommitted update of its row in IBTransaction_Project_Lock. A key without a row takes no
  // lock. A row another workstation holds raises the server's lock conflict (EIBError).
  void LockProject(int projectId = -1);
  // Releases this workstation's lock (rolls the lock transaction back).
  void UnlockProject();
  // Runs a write of this workstation that must lock the PROJECT row (a new revision, the
  // project row itself, deleting the project): the lock transaction lets go of the row and the
  // user transaction holds it instead until the write is committed, so no other workstation
  // opens the project meanwhile; then the lock of project PR_ID (-1: the current project) is
  // taken again. The write runs in the user transaction and leaves the commit to this routine
  // (commit retaining); a write that raises is undone, its error passes on and the lock is
  // taken again all the same. Without a lock held the write just runs (nothing committed).
  void RunWithLockReleased(const std::function<void()>& write, int projectId = -1);
  // True while this workstation holds a lock (the lock transaction is active).
  bool HoldsLock() const;
  // True when another transaction holds the lock of the project (this workstation's own lock
  // counts too: it is another transaction). Key 0 or less: false, no database touched. Unless
  // silent, a locked project shows "_MsgErr_Project_Already_Open". Errors other than the lock
  // conflict pass on.
  bool IsProjectLocked(int projectId, bool silent);

  // The first "Revision N" (translated "_Text_Revision", N from 1) that no revision of the
  // current project carries; refreshes IBQ_lkup_Revision first.
  QString GetNewRevisionLabel();
  // New-record event of IBQuery_Revision: project, today, status 0, a free label.
  void IBQuery_RevisionNewRecord(TDataSet* dataSet);

  // Deletes a project (level 0) or a revision (level 1) with every row under it, the owner row
  // (PROJECT or REVISION) too when withOwnerRow. All of it or nothing: a failure undoes the
  // statements already run, shows "_MsgErr_Delete_Project" / "_MsgErr_Delete_Revision" and
  // gives false. On success the revisions are refreshed (level 1) or the project closed
  // (level 0) when the owner row went. The work stays in the user transaction for the caller
  // to commit. Ends with RefreshRevisionLookup in every case.
  [[nodiscard]] bool Delete(int level, int key, bool withOwnerRow);
  // The statements behind Delete, run in order under a savepoint of the user transaction;
  // false at the first failure (the savepoint undone, the error text in LastDeleteError).
  [[nodiscard]] bool DeleteRows(int level, int key, bool withOwnerRow);
  QString LastDeleteError;

  // Makes project PR_ID current: IBQuery_Project, IBQuery_Revision and the label list open on
  // it (project 0 is the stand-alone edition's).
  void OpenProject(int projectId);
  void CloseProject();
  void RefreshRevisions();
  void RefreshRevisionLookup();

  // Keys and labels of the current rows; 0 and empty when there is none.
  int CurrentProjectId() const;
  int CurrentRevisionId() const;
  QString ProjectLongLabel() const;
  QString RevisionShortLabel() const;

 private:
  bool runChainStatement(const QString& sql, int key);

  std::unique_ptr<TIBTransaction> searchTransaction_, lockTransaction_;
  std::unique_ptr<TIBUpdateSQL> projectUpdate_, revisionUpdate_, lockUpdate_;
};

extern TDataModule_Project* DataModule_Project;

