#pragma once
// Answers the program's message dialogs in a widget test: records each dialog's text and, on the
// next turn of the event loop, gives it the answer queued for it (Sequence, in order) or else the
// default answer. One per fixture or test; the hook is free again when it goes.
//   qvtest::MessageDialogAnswerer dialogs(qvtest::MessageDialogAnswerer::Close(mrYes));

#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/ui/uMessageDialog.h"
#include "app/ui/uUiServices.h"

namespace qvtest {

class MessageDialogAnswerer {
 public:
  using Answer = std::function<void(TMessageForm& dialog)>;

  explicit MessageDialogAnswerer(Answer answer = Close(mrOk)) : Default(std::move(answer)) {
    UiServices().OnMessageDialogShown = [this](TMessageForm& dialog) {
      Texts << dialog.MessageLabel->text();
      const int index = Shown++;
      const Answer answer = index < int(Sequence.size()) ? Sequence[index] : Default;
      if (answer) QTimer::singleShot(0, &dialog, [answer, &dialog] { answer(dialog); });
    };
  }
  ~MessageDialogAnswerer() { UiServices().OnMessageDialogShown = nullptr; }
  MessageDialogAnswerer(const MessageDialogAnswerer&) = delete;
  MessageDialogAnswerer& operator=(const MessageDialogAnswerer&) = delete;

  // Closes the dialog with a result.
  static Answer Close(int result) {
    return [result](TMessageForm& dialog) { dialog.done(result); };
  }

  Answer Default;               // for a dialog with no queued answer; empty leaves it open
  std::vector<Answer> Sequence;  // the answers of the first dialogs, in order
  QStringList Texts;             // what every dialog showed
  int Shown = 0;
};

}  // namespace qvtest
