#pragma once
// The DI_DATAS and DI_DATAS2 texts as the drawing document writes and reads them: the pipe
// directions of an item's cell and its extra label ("IP(4)OP(2~3)LABELS(text~5~-3~1)"), and
// the remote-control group ("RCSGRP(group~code)"). The small part the document needs until
// the item-text classes of the selection engine's drawing texts take over.

#include <QString>

struct TCellText {
  int InputPipe = 0;
  quint8 OutputPipes = 0;  // bit n for direction n
  QString LabelText;
  int LabelX = 0, LabelY = 0;
  bool LabelVisible = true;

  QString BuildText() const;
  // Reads the IP, OP and LABELS parts; false when an IP or OP item is not an integer.
  bool ParseText(const QString& text);
};

// DI_DATAS2 of empty remote-control fields.
QString EmptyData2Text();
