#pragma once
// What the electrical drawing pages, their popups and the drawing print setup take from the
// pages above them (the control-system page, the piping page, the technical-data popup): two
// services objects that start-up sets in one place each (WireSeams), so this library includes
// nothing above its layer. RegisterElectricalDrawingPages lists their members as seams.

#include <functional>
#include <optional>

class TDataSet;
class TDrawingObject;
class TMemTable;
class QWidget;

// The control-system page's popups and the page's technical-data button.
struct TElectricalDrawingServices {
  // The table shown by the properties popup and the selection of units in the drawing (the
  // page's manager and painter).
  std::function<TMemTable*(TDrawingObject*)> PropertiesOf;
  std::function<void(int id, bool selected)> SelectUnit;
  // Split-system mode: the properties grid edits length and height, the legend shows only the
  // safety notice (unset: the properties popup asks IsSplitSystemDrawing, the legend says no).
  std::function<bool(TDrawingObject*)> SplitSystemMode;
  // The legend's count of central-control stations.
  std::function<int(TDrawingObject*)> CentralControlCount;
  // Whether the technical-data popup has something to show.
  std::function<bool(TDrawingObject*)> HasTechnicalData;
  // Opens the technical-data popup of the document; when it is open, closes it if asked to
  // toggle, else leaves it. And closes it.
  std::function<void(TDrawingObject*, bool toggle)> OpenTechnicalData;
  std::function<void()> CloseTechnicalData;
};
TElectricalDrawingServices& ElectricalDrawingServices();

// A drawing's movable cut line (the piping page's splitter). A document without one shows only
// the paper choice.
struct TDrawingCutLine {
  std::function<void(double)> SetCutPosition;  // and moves the line there
  std::function<double()> CutPosition;
  std::function<void(bool)> SetCutVisible;
  std::function<double()> DefaultPosition;  // where the line goes when the row holds none
};

// The drawing print setup popup and the drawing report.
struct TDrawingPrintServices {
  // The cut line of a document (null: none). The piping page answers for its own.
  std::function<std::optional<TDrawingCutLine>(TDrawingObject*)> CutLineOf;
  // The control panel hidden while a document prints (the piping page's; null: none).
  std::function<QWidget*(TDrawingObject*)> PanelHiddenWhilePrinting;
  // Whether the document's drawing counts the first multikit's extended length (the piping page
  // answers for its own document; no answer: the document is not the page's, and the legend has
  // no available-piping text).
  std::function<std::optional<bool>(TDrawingObject&)> ExtendedLengthOf;
  // Overrides for tests, not seams: the drawing row the popup stores into (unset: the drawing
  // module's current DRAWING row) and the print of the document's drawing report at a quality
  // (unset: PrintDrawingReport with preview).
  std::function<TDataSet*()> DrawingRow;
  std::function<void(TDrawingObject*, int quality)> PrintHandler;
};
TDrawingPrintServices& DrawingPrintServices();
