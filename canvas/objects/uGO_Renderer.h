#pragma once
// The drawing of one TGO_Manager painted without a widget: laid out at zoom 1 and exported, at a
// scale, as a vector picture (to replay on a printer or PDF), onto an active painter (a report's
// page) or as an SVG file, through the objects' own paint routines. The on-screen control
// (TGO_Painter) exports through it; the report component that prints a drawing owns one.

#include <QFont>
#include <QPicture>
#include <QSize>

#include <memory>

#include "canvas/objects/uGO.h"

class QPainter;
class TGO_Manager;
class TGO_SharedPictures;

class TGO_Renderer {
 public:
  TGO_Renderer();

  TGO_Manager* ObjectManager = nullptr;  // not owned
  QFont Font;                            // the texts' font (the control's)
  // The extents of the last layout, in pixels at zoom 1.
  int MaxX = 0, MaxY = 0, MinX = 999999999, MinY = 999999999;

  // Lays the objects out on screen pixels at zoom 1; the extents follow.
  void LayoutObjects();
  // The whole drawing at zoom 1 times scale, as a picture the caller owns. With sharedPictures,
  // the picture holds stand-ins for the unit pictures, which sharedPictures collects
  // (uGO_SharedPictures.h).
  std::unique_ptr<QPicture> ExportMetafile(bool transparentImages, TExtended scale,
                                           TGO_SharedPictures* sharedPictures = nullptr);
  // The same drawing painted on an active painter, in the picture's coordinates; false when the
  // painter is not active.
  bool ExportTo(QPainter& canvas, bool transparentImages, TExtended scale);
  // The same drawing written as an SVG file; false when the file cannot be written.
  bool ExportSvg(const QString& fileName, bool transparentImages, TExtended scale);

  // Background symbol first (the first unit of kind 4, else 5), then every other top-level object.
  static void PaintDrawing(TGO_Manager* objects, QPainter& canvas, TGO_View& view);
  // Lays the manager's objects out for the view; the view's extents follow.
  static void Layout(TGO_Manager* objects, TGO_View& view);

 private:
  QSize exportSize(TExtended scale);
  bool render(QPaintDevice& device, const QSize& size, bool transparentImages, TExtended scale,
              TGO_SharedPictures* sharedPictures);
  void paint(QPainter& canvas, const QSize& size, bool transparentImages, TExtended scale,
             TGO_SharedPictures* sharedPictures, Qt::ClipOperation clip);
};
