#pragma once
// Pictures stored once in an exported SVG drawing. While the drawing is exported, each unit
// symbol draws a tiny stand-in instead of its picture (cheap to record and to write); the SVG
// written from that export then gets each distinct picture once, in its <defs>, and every
// stand-in becomes a reference to it. A drawing of 64 units of one model carries, and prints
// to PDF, that model's picture once instead of 64 times.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>

class TGO_SharedPictures {
 public:
  // The stand-in to draw in place of picture, into the picture's target rectangle.
  QImage StandIn(const QImage& picture);
  // svg, written by Qt's SVG generator from a drawing that drew stand-ins, with each distinct
  // picture defined once and every stand-in's <image> element made a <use> of it, scaled onto
  // the same rectangle. Other <image> elements are kept as they are.
  QByteArray Resolve(const QByteArray& svg) const;
  int Count() const { return int(pictures_.size()); }

 private:
  QList<QImage> pictures_;
  QHash<qint64, int> byKey_;  // picture's cache key -> index
};
