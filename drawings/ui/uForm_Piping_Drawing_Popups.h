#pragma once
// The piping drawing's popups: the legend, the piping-rule properties and the recommendations.
// Each is made with the drawing document as owner, initialised from it and freed on closing.

#include <QPointer>

#include "app/ui/uForm_Ancestor_Popup.h"
#include "drawings/ui/uPipingDrawingRules.h"

class QFrame;
class QLabel;
class QTimer;
class TDrawingDocument;
class TDrawingObject;

// The drawing's first-multikit limit stands above the outdoor unit's balance-rule length.
bool FirstMultikitLimitRaised(TDrawingDocument* doc);
// The recommendation popup's input from a drawing's last calculation.
TRecommendationInput RecommendationInputOf(TDrawingObject& doc);

class TForm_Piping_Drawing_Popup : public TForm_Ancestor_Popup {
 public:
  explicit TForm_Piping_Drawing_Popup(QWidget* owner);
  // Closes the popup after 5000 ms once started.
  QTimer* Timer_Close = nullptr;
};

class TForm_Piping_Drawing_Legend : public TForm_Piping_Drawing_Popup {
 public:
  explicit TForm_Piping_Drawing_Legend(QWidget* owner = nullptr);
  int InitPopup(QObject* owner) override;
  // The popup and its frame at their heights with or without the main-branch line.
  void ShowMainBranch(bool shown);
  QPointer<QFrame> Frame_Legend;
  QLabel* Label_Main_Branch = nullptr;
};

class TForm_Piping_Drawing_Properties : public TForm_Piping_Drawing_Popup {
 public:
  explicit TForm_Piping_Drawing_Properties(QWidget* owner = nullptr);
  int InitPopup(QObject* owner) override;
  // The value texts "lblControl<n>Cur"/"lblControl<n>Max" and captions "lbl_Control<n>Max".
  QLabel* Current(int n) const;
  QLabel* Max(int n) const;
  QLabel* Caption(int n) const;
  QLabel *lblMaxL = nullptr, *lblMaxH = nullptr, *lbl_OilTrap = nullptr, *lblOilTrap = nullptr,
         *Label_Oil_Provided = nullptr;
  static const char* Column(int n);
};

class TForm_Piping_Recommendation : public TForm_Piping_Drawing_Popup {
 public:
  explicit TForm_Piping_Recommendation(QWidget* owner = nullptr);
  int InitPopup(QObject* owner) override;
  // The top-right corner at the main window's top-right corner.
  void PlacePopup() override;
};

extern QPointer<TForm_Piping_Drawing_Legend> Form_Piping_Drawing_Legend;
extern QPointer<TForm_Piping_Drawing_Properties> Form_Piping_Drawing_Properties;
extern QPointer<TForm_Piping_Recommendation> Form_Piping_Recommendation;
