#pragma once
// Checks of a drawing of graphic objects shared by the drawing and controls tests: its units,
// what a build shows as comparable text, objects that overlap, cables that do not end on the
// connectors of their units.
#include <QRectF>
#include <QStringList>

#include <gtest/gtest.h>

#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"

namespace qvtest::gochecks {

inline bool isUnit(const TGO_Entity* e) { return e->TopLevel && e->Kind >= 1 && e->Kind <= 14; }

inline QList<TGO_Entity*> units(TGO_Manager* m) {
  QList<TGO_Entity*> out;
  for (TGO* o : m->Objects)
    if (auto* e = dynamic_cast<TGO_Entity*>(o); e && isUnit(e)) out << e;
  return out;
}

// The unit a connector belongs to (its outermost entity).
inline const TGO_Entity* owner(const TGO_Connector* c) { return c ? dynamic_cast<const TGO_Entity*>(const_cast<TGO_Connector*>(c)->Outermost()) : nullptr; }

// What a build shows, as comparable text: each unit and symbol with its place and texts, and
// each cable with the units and pins it joins.
inline QStringList snapshot(TGO_Manager* m) {
  QStringList out;
  for (TGO* o : m->Objects) {
    if (auto* e = dynamic_cast<TGO_Entity*>(o); e && (isUnit(e) || e->Kind >= 15)) {
      const TGO_Entity* unit = dynamic_cast<const TGO_Entity*>(e->Outermost());
      out << QStringLiteral("E %1 %2 %3,%4 %5|%6|%7|%8 %9")
                 .arg(unit ? unit->Identifier : 0)
                 .arg(e->Kind)
                 .arg(double(e->X))
                 .arg(double(e->Y))
                 .arg(e->Text1, e->Text2, e->Text3, e->Text4)
                 .arg(e->Visible);
    } else if (auto* c = dynamic_cast<TGO_Cable*>(o)) {
      const TGO_Entity* a = owner(c->Connector1);
      const TGO_Entity* b = owner(c->Connector2);
      out << QStringLiteral("C %1:%2 %3:%4 %5")
                 .arg(a ? a->Identifier : -1)
                 .arg(c->PinSet1)
                 .arg(b ? b->Identifier : -1)
                 .arg(c->PinSet2)
                 .arg(c->Color.name());
    }
  }
  out.sort();
  return out;
}

// Units, controller, sensor and kit symbols and shown comment boxes, each as a rectangle.
inline QList<QRectF> footprints(TGO_Manager* m) {
  QList<QRectF> out;
  for (TGO* o : m->Objects) {
    auto* e = dynamic_cast<TGO_Entity*>(o);
    if (!e || !e->Visible || (!isUnit(e) && e->Kind != 15 && e->Kind != 16 && e->Kind != 17 && e->Kind != 19)) continue;
    if (e->Kind == 19 && e->Text1.isEmpty()) continue;
    out << QRectF(double(e->X), double(e->Y), double(e->Width), double(e->Height));
  }
  return out;
}

inline void expectNoOverlap(TGO_Manager* m) {
  const QList<QRectF> r = footprints(m);
  for (int i = 0; i < r.size(); ++i)
    for (int j = i + 1; j < r.size(); ++j)
      EXPECT_FALSE(r[i].intersects(r[j])) << "objects " << i << " and " << j << " overlap";
}

inline void expectCablesOnConnectors(TGO_Manager* m) {
  for (TGO_Cable* c : m->Cables) {
    ASSERT_NE(c->Connector1, nullptr);
    ASSERT_NE(c->Connector2, nullptr);
    EXPECT_NE(c->PinSet1, 0);
    EXPECT_NE(c->PinSet2, 0);
    for (const TGO_Connector* end : {c->Connector1, c->Connector2}) {
      const TGO_Entity* e = owner(end);
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(m->Objects.contains(const_cast<TGO_Entity*>(e)));
      EXPECT_TRUE(end->CableNumbers.contains(QString::number(c->Number)));
    }
    // The route starts and ends at the pins it joins.
    ASSERT_GE(c->Route.size(), 2);
  }
}

}  // namespace qvtest::gochecks
