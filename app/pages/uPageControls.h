// Small pieces the project section's pages and dialogs share: making their labelled controls,
// the delete questions, and counting a project's or revision's indoor-unit lines.
#pragma once

#include <QRect>
#include <QString>
#include <QVariant>

#include "Comp/AA_DBControls/AA_DBControls.h"

class QWidget;
class TAA_DBGrid;
class TDataSource;

TAA_DBEdit* NewDBEdit(QWidget* parent, const char* name, TDataSource* source, const char* field,
                      const QRect& geometry, TCaseMode caseMode = cmNormal);
TAA_DBLookupComboBox* NewDBLookup(QWidget* parent, const char* name, TDataSource* source, const char* field,
                                  const QRect& geometry);

// A grid's titles in the narrow font, the rest of their look left as it is.
void NarrowTitleFont(TAA_DBGrid* grid);
// The titles of a list of the project pages: the pages' grid title font (white, bold, 11 px,
// narrow) on a dark band that lets it be read.
void ListTitles(TAA_DBGrid* grid);

// The delete question: without lines the single question once (OK and Cancel); with lines
// "_MsgConf_Erase_Group_Groups" until three OK answers in a row. True when confirmed.
bool ConfirmDelete(bool hasLines, const char* singleKey);

// Whether the statement (on the user database, in its shared transaction, the key bound as
// :KEY) returns a row.
bool UserQueryHasRows(const QString& sql, const QVariant& key);

// Whether the user database holds at least one project; read in a short transaction of its own
// that waits for nothing.
bool ProjectsExist();
