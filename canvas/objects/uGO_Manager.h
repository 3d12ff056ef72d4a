#pragma once
// Owner of the graphic objects of one free-placement drawing: every object, the pictures, the
// cables, the link to the painter that shows them and the two notifications of the page.

#include "canvas/objects/uGO_Entity.h"

#include <QHash>
#include <QPointer>

#include <functional>

class TGO_Painter;

// Options of a new unit symbol; TGO_Manager::AddEntity sets them in the order the kind's
// connector needs (pin count and owner number before the kind).
struct TGO_EntityOptions {
  enum Class { Entity, Stopper };
  Class EntityClass = Entity;
  std::uint8_t Kind = 0;
  TExtended X = 0, Y = 0, Width = 130, Height = 120;
  int Identifier = 0;
  int ImageIndex = -1;
  QString Text1, Text2, Text3, Text4;
  bool Downward = false;
  bool TopLevel = true;
  QString Text6, Text5;
  TExtended ValueB = 0, ValueA = 0;
  QString Text7;
  TExtended ImageOffsetX = 0, ImageOffsetY = 0, ImageWidth = 0, ImageHeight = 0;
  int PinCount = 0;
  int OwnerNumber = -1;
  bool Visible = true;
};

class TGO_Manager {
 public:
  TGO_Manager();
  ~TGO_Manager();
  TGO_Manager(const TGO_Manager&) = delete;
  TGO_Manager& operator=(const TGO_Manager&) = delete;

  QList<TGO*> Objects;       // every object, creation order; frees what Clear reaches
  QList<TGO_Image*> Images;  // ImageIndex refers to this order
  QPointer<TGO_Painter> Painter;  // not owned; forgotten when the painter goes first
  QList<TGO_Cable*> Cables;
  std::function<void(int identifier, bool selected)> OnSelect;
  std::function<void(int identifier, bool selected)> OnChange;
  // Counts every object added or taken out, so a pass over a copy of Objects can tell that
  // a notification changed the drawing under it.
  quint64 Revision = 0;

  void Clear();
  void AddObject(TGO* object);
  void ExtractObject(TGO* object);
  void RemoveCable(int number);
  TGO_Cable* FindCable(int number) const;
  int GetMaxCableNumber() const;
  void Assign(const TGO_Manager& source);
  void UpdateAll();

  TGO_Connector* AddConnector(int kind, bool downward, TExtended x, TExtended y, TExtended width, TExtended height,
                              bool topLevel, int pinCount, int ownerNumber);
  TGO_Cable* AddCable(TGO_Connector* connector1, TGO_PinSet pinSet1, TGO_Connector* connector2, TGO_PinSet pinSet2,
                      const QColor& color, bool topLevel, std::uint8_t style1 = 0, std::uint8_t style2 = 0);
  TGO_Entity* AddEntity(const TGO_EntityOptions& options);
  TGO_Image* AddImage(const QString& resourceName, TExtended x, TExtended y, TExtended width, TExtended height,
                      TField* field, bool downward, bool topLevel, const QImage* picture);

  void SelectByIdentifier(int identifier, bool selected);
  TGO_Entity* FindEntity(int identifier) const;
  TGO_Entity* FindEntityByKind(int kind) const;

  // While Assign copies a drawing: source object -> its copy, so copied cables join the
  // copies of their connectors.
  const QHash<const TGO*, TGO*>* CopyMap() const { return copyMap_; }

 private:
  const QHash<const TGO*, TGO*>* copyMap_ = nullptr;
};
