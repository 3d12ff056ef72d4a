#pragma once
// Control-system layouts of graphic objects for the canvas tests and benchmarks: an outdoor
// unit, a change-over box and rows of indoor units wired together, with a controller, a
// remote sensor, a fresh-air kit, a comment and a control-line end.

#include "canvas/objects/uGO_Manager.h"

#include <QImage>

namespace qvtest {

struct GO_Layout {
  TGO_Entity* Outdoor = nullptr;
  TGO_Entity* ChangeOverBox = nullptr;
  QList<TGO_Entity*> Indoor;
  TGO_Entity* Controller = nullptr;  // attached to the first indoor unit
  TGO_Entity* Comment = nullptr;     // of the second indoor unit
  int UnitPicture = -1, OutdoorPicture = -1, ControllerPicture = -1, SensorPicture = -1, KitPicture = -1;
};

// The pictures the layouts use, drawn in code on white (the transparent colour).
const QImage& IndoorUnitPicture();
const QImage& OutdoorUnitPicture();
const QImage& ControllerPicture();

// indoorCount indoor units in rows of columns, identifiers 101, 102, ...; the outdoor unit has
// identifier 1 and the change-over box 2.
GO_Layout BuildControlLayout(TGO_Manager& manager, int indoorCount, int columns = 8);

}  // namespace qvtest
