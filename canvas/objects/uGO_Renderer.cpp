/*
 * Exports a drawing in two layout passes over the objects: one at zoom 1 fixes the output size, a
 * second in export mode places the objects for the painter. The three exports differ in their
 * target and meet in paint(), which sets clip and font, lays out and paints. Since a layout
 * changes the objects themselves, paint() ends by laying them out for the screen again.
 */
#include "canvas/objects/uGO_Renderer.h"

#include <QPainter>
#include <QScopeGuard>
#include <QSvgGenerator>

#include <algorithm>

#include "canvas/objects/uGO_Entity.h"
#include "canvas/objects/uGO_Manager.h"

TGO_Renderer::TGO_Renderer() : Font(QStringLiteral("DejaVu Sans")) {}

void TGO_Renderer::Layout(TGO_Manager* objects, TGO_View& view) {
  // Reset before the null check, so a view used again without a manager does not keep old extents.
  view.ResetExtents();
  if (!objects) return;
  for (TGO* object : objects->Objects)
    if (object->TopLevel || dynamic_cast<TGO_Image*>(object)) object->Layout(view);
}

void TGO_Renderer::PaintDrawing(TGO_Manager* objects, QPainter& canvas, TGO_View& view) {
  if (!objects) return;
  // Painted first so that it lies beneath the rest; the loop below skips it, or it would cover
  // what was painted before it.
  TGO_Entity* background = objects->FindEntityByKind(4);
  if (!background) background = objects->FindEntityByKind(5);
  if (background) background->Paint(canvas, view);
  // The copy keeps the loop valid should a Paint change the manager's own list.
  const QList<TGO*> list = objects->Objects;
  for (TGO* object : list)
    if (object->TopLevel && object != background) object->Paint(canvas, view);
}

void TGO_Renderer::LayoutObjects() {
  TGO_View view;
  Layout(ObjectManager, view);
  MinX = view.MinX, MinY = view.MinY, MaxX = view.MaxX, MaxY = view.MaxY;
}

QSize TGO_Renderer::exportSize(TExtended scale) {
  LayoutObjects();
  // Only the right and bottom extents count, so the space left of and above the drawing stays in
  // the export: MaxX 800 at scale 1.5 gives a width of 1200. Negative extents give 0.
  return QSize(GO_Round(scale * std::max(0, MaxX)), GO_Round(scale * std::max(0, MaxY)));
}

bool TGO_Renderer::render(QPaintDevice& device, const QSize& size, bool transparentImages, TExtended scale,
                          TGO_SharedPictures* sharedPictures) {
  QPainter canvas;
  if (!canvas.begin(&device)) return false;
  paint(canvas, size, transparentImages, scale, sharedPictures, Qt::ReplaceClip);
  return canvas.end();
}

void TGO_Renderer::paint(QPainter& canvas, const QSize& size, bool transparentImages, TExtended scale,
                         TGO_SharedPictures* sharedPictures, Qt::ClipOperation clip) {
  // The screen's pixel places again afterwards.
  const auto restore = qScopeGuard([this] { LayoutObjects(); });
  TGO_View view;
  view.ExportMode = true;
  view.TransparentImages = transparentImages;
  view.ExportScale = scale;
  view.ExportOrigin = QPoint(0, 0);
  canvas.setClipRect(QRect(QPoint(0, 0), size), clip);
  canvas.setFont(Font);
  Layout(ObjectManager, view);
  // These values last only until the guard above runs LayoutObjects on return.
  MinX = view.MinX, MinY = view.MinY, MaxX = view.MaxX, MaxY = view.MaxY;
  // Painting gets a fresh view without the extents of the layout pass, and only this one carries
  // the shared pictures.
  TGO_View paintView;
  paintView.ExportMode = true;
  paintView.TransparentImages = transparentImages;
  paintView.ExportScale = scale;
  paintView.SharedPictures = sharedPictures;
  PaintDrawing(ObjectManager, canvas, paintView);
}

bool TGO_Renderer::ExportTo(QPainter& canvas, bool transparentImages, TExtended scale) {
  if (!canvas.isActive()) return false;
  const QSize size = exportSize(scale);
  canvas.save();
  // Intersecting respects a clip the caller has already set on its page, whereas render() has a
  // painter of its own and may replace it.
  paint(canvas, size, transparentImages, scale, nullptr, Qt::IntersectClip);
  canvas.restore();
  return true;
}

std::unique_ptr<QPicture> TGO_Renderer::ExportMetafile(bool transparentImages, TExtended scale,
                                                       TGO_SharedPictures* sharedPictures) {
  const QSize size = exportSize(scale);
  auto picture = std::make_unique<QPicture>();
  picture->setBoundingRect(QRect(QPoint(0, 0), size));
  render(*picture, size, transparentImages, scale, sharedPictures);
  // The picture reports the full drawing size, not the bounds of what happened to be painted.
  picture->setBoundingRect(QRect(QPoint(0, 0), size));
  return picture;
}

bool TGO_Renderer::ExportSvg(const QString& fileName, bool transparentImages, TExtended scale) {
  const QSize size = exportSize(scale);
  QSvgGenerator generator;
  generator.setFileName(fileName);
  // Size and view box are equal, so one SVG unit is one pixel of the scaled drawing.
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setResolution(96);
  generator.setTitle(QStringLiteral("Quarvelon drawing"));
  return render(generator, size, transparentImages, scale, nullptr);
}
